/*
 * Maps a member name of a network, event or entity object to the place its value fills. Each of
 * three tables pairs a name with a function that builds the place from the object being filled, so
 * the tables stay constant while the objects vary. find searches a table for an exact name before
 * any case-folded one, so an exact match wins over an earlier folded match, and returns skipPlace
 * when neither finds the name. foldEqual decodes the member's UTF-8 and compares it code point by
 * code point with the ASCII name after case folding.
 */
#include "registration/record/record_members.h"

#include <utf8proc.h>

#include <cstdint>
#include <span>

#include "base/unicode_text.h"

namespace kelvaro {

namespace {

// One member of an object: its name (plain ASCII) and where its value goes.
template <typename Object>
struct member {
  std::string_view name;
  place (*target)(Object&);
};

const member<whoisRecord> networkMembers[] = {
    {"handle",
     [](whoisRecord& r) -> place {
       return textPlace{&r.Handle, "whoisRecord.handle"};
     }},
    {"country",
     [](whoisRecord& r) -> place {
       return textPlace{&r.Country, "whoisRecord.country"};
     }},
    {"name",
     [](whoisRecord& r) -> place {
       return textPlace{&r.Name, "whoisRecord.name"};
     }},
    {"type",
     [](whoisRecord& r) -> place {
       return textPlace{&r.Type, "whoisRecord.type"};
     }},
    {"events", [](whoisRecord& r) -> place { return eventsPlace{&r.Events}; }},
    {"entities", [](whoisRecord& r) -> place { return entitiesPlace{&r.Entities}; }},
};

const member<whoisEvents> eventMembers[] = {
    {"eventAction",
     [](whoisEvents& e) -> place {
       return textPlace{&e.EventAction, "whoisEvents.eventAction"};
     }},
    {"eventDate",
     [](whoisEvents& e) -> place {
       return textPlace{&e.EventDate, "whoisEvents.eventDate"};
     }},
};

const member<whoisEntities> entityMembers[] = {
    {"handle",
     [](whoisEntities& e) -> place {
       return textPlace{&e.Handle, "whoisEntities.handle"};
     }},
    {"vcardArray", [](whoisEntities& e) -> place { return vcardPlace{&e.VCardArray}; }},
};

// The code point that case folding maps one code point to. A code point whose folding is several
// code points keeps its own value: none of those folds to a single ASCII letter.
std::int32_t foldCodePoint(std::int32_t codePoint) {
  utf8proc_int32_t folded[4];
  int boundary = 0;
  // A count other than one, an error included, leaves the code point as it is.
  const auto count = utf8proc_decompose_char(codePoint, folded, 4, UTF8PROC_CASEFOLD, &boundary);
  return count == 1 ? folded[0] : codePoint;
}

bool foldEqual(std::string_view member, std::string_view name) {
  std::size_t pos = 0;
  for (const char letter : name) {
    // The member ended before the name did.
    if (pos == member.size()) return false;
    const auto step = decodeUtf8At(member, pos);
    // A byte that does not decode ends the match.
    if (step.codePoint < 0) return false;
    if (foldCodePoint(step.codePoint) != foldCodePoint(static_cast<unsigned char>(letter)))
      return false;
    pos += step.width;
  }
  // Every byte of the member must be used, so "handles" does not match "handle".
  return pos == member.size();
}

template <typename Object>
place find(Object& object, std::string_view name, std::span<const member<Object>> members) {
  for (const auto& m : members) {
    if (name == m.name) return m.target(object);
  }
  // Reached only when no name in the table matches exactly.
  for (const auto& m : members) {
    if (foldEqual(name, m.name)) return m.target(object);
  }
  return skipPlace{};
}

}  // namespace

place memberPlace(whoisRecord& record, std::string_view member) {
  return find<whoisRecord>(record, member, networkMembers);
}

place memberPlace(whoisEvents& event, std::string_view member) {
  return find<whoisEvents>(event, member, eventMembers);
}

place memberPlace(whoisEntities& entity, std::string_view member) {
  return find<whoisEntities>(entity, member, entityMembers);
}

}  // namespace kelvaro
