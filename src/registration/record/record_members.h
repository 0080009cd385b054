// Where a decoded JSON value goes: a field of the network, of an event or of an entity, one of
// their lists or list elements, a kept generic value, or nowhere; and the objects and arrays that
// are open while a body is read. The members of each object are found by name in a table.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "registration/record/whois_record.h"

namespace kelvaro {

// Each place names itself for messages: field ("whoisRecord.handle") and want, the type expected
// ("string"; empty for the top level). Pointers stay valid while the object that owns them is open.
struct skipPlace {};
struct rootPlace {
  static constexpr std::string_view field = "whoisRecord", want = "";
};
struct textPlace {
  std::string* text;
  std::string_view field;
  static constexpr std::string_view want = "string";
};
struct eventsPlace {
  packedList<whoisEvents>* list;
  static constexpr std::string_view field = "whoisRecord.events", want = "list of whoisEvents";
};
struct entitiesPlace {
  packedList<whoisEntities>* list;
  static constexpr std::string_view field = "whoisRecord.entities", want = "list of whoisEntities";
};
struct vcardPlace {
  keptList* list;
  static constexpr std::string_view field = "whoisEntities.vcardArray", want = "list of values";
};
struct eventPlace {  // an element of the events list
  packedList<whoisEvents>* list;
  static constexpr std::string_view field = "whoisRecord.events", want = "whoisEvents";
};
struct entityPlace {  // an element of the entities list
  packedList<whoisEntities>* list;
  static constexpr std::string_view field = "whoisRecord.entities", want = "whoisEntities";
};
struct keptPlace {};  // inside the vcardArray: any value is kept as it is

using place = std::variant<skipPlace, rootPlace, textPlace, eventsPlace, entitiesPlace, vcardPlace,
                           eventPlace, entityPlace, keptPlace>;

// The place of the member of that name in a network, an event or an entity: an exact match
// first, else a match under Unicode simple case folding (so "HANDLE" and "Handle" fill handle);
// skipPlace when the member fills no field.
[[nodiscard]] place memberPlace(whoisRecord& record, std::string_view member);
[[nodiscard]] place memberPlace(whoisEvents& event, std::string_view member);
[[nodiscard]] place memberPlace(whoisEntities& entity, std::string_view member);

// The open objects and arrays, one type for each kind of place.
struct skipFrame {};  // a value that fills no field, read past
struct networkFrame {
  place next;  // where the member being read goes
};
struct eventFrame {  // an element of the events list, kept when it closes
  packedList<whoisEvents>* list;
  whoisEvents event;
  place next;
};
struct entityFrame {  // an element of the entities list, kept when it closes
  packedList<whoisEntities>* list;
  whoisEntities entity;
  place next;
};
struct eventListFrame {
  packedList<whoisEvents>* list;
};
struct entityListFrame {
  packedList<whoisEntities>* list;
};
struct vcardFrame {  // the vcardArray: each element is a kept value
  keptList* list;
};
struct keptFrame {    // a list or object inside a kept value
  std::string* text;  // the text it is written to
  bool object;        // an object, whose members' names put the commas
  bool first = true;  // nothing written in it yet
};
using frame = std::variant<skipFrame, networkFrame, eventFrame, entityFrame, eventListFrame,
                           entityListFrame, vcardFrame, keptFrame>;

}  // namespace kelvaro
