/*
 * Builds the slot, with its kind, target pointer and message names, for a member of a record,
 * event or entity. matchMember gives a position in one of three name arrays, and each switch turns
 * that position into a slot that points at the field. The case numbers therefore follow the array
 * order, and -1 for an unmatched member falls to the default, a skip slot.
 */
#include "registration/record/record_slots.h"

#include <array>

#include "registration/record/member_match.h"

namespace {

constexpr std::array<std::string_view, 6> recordMembers = {"handle", "country", "name",
                                                           "type",   "events",  "entities"};
constexpr std::array<std::string_view, 2> eventMembers = {"eventAction", "eventDate"};
constexpr std::array<std::string_view, 2> entityMembers = {"handle", "vcardArray"};

slot textSlot(std::string& text, std::string_view field) {
  // makeSlot sets the kind and the message names; only the string pointer is added here.
  slot made = makeSlot(slotKind::text, field, "string");
  made.text = &text;
  return made;
}

}  // namespace

slot makeSlot(slotKind kind, std::string_view field, std::string_view wantType) {
  slot made;
  made.kind = kind;
  made.field = field;
  made.wantType = wantType;
  return made;
}

slot recordSlot(whoisRecord& record, std::string_view member) {
  // Left as a skip slot when no case matches.
  slot made;
  switch (matchMember(member, recordMembers)) {
    case 0:
      return textSlot(record.Handle, "whoisRecord.handle");
    case 1:
      return textSlot(record.Country, "whoisRecord.country");
    case 2:
      return textSlot(record.Name, "whoisRecord.name");
    case 3:
      return textSlot(record.Type, "whoisRecord.type");
    case 4:
      made = makeSlot(slotKind::events, "whoisRecord.events", "list of whoisEvents");
      made.events = &record.Events;
      break;
    case 5:
      made = makeSlot(slotKind::entities, "whoisRecord.entities", "list of whoisEntities");
      made.entities = &record.Entities;
      break;
    default:
      break;
  }
  return made;
}

slot eventSlot(whoisEvents& event, std::string_view member) {
  switch (matchMember(member, eventMembers)) {
    case 0:
      return textSlot(event.EventAction, "whoisEvents.eventAction");
    case 1:
      return textSlot(event.EventDate, "whoisEvents.eventDate");
    default:
      // A value-initialized slot is a skip slot with every pointer null.
      return {};
  }
}

slot entitySlot(whoisEntities& entity, std::string_view member) {
  slot made;
  switch (matchMember(member, entityMembers)) {
    case 0:
      return textSlot(entity.Handle, "whoisEntities.handle");
    case 1:
      made = makeSlot(slotKind::values, "whoisEntities.vcardArray", "list of values");
      made.values = &entity.VCardArray;
      break;
    default:
      break;
  }
  return made;
}
