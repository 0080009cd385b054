// Where a decoded JSON value goes: a field of the network, of an event or of an entity, one of
// their lists or list elements, a kept generic value, or nowhere. The members of each object are
// found by name in a table.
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

}  // namespace kelvaro
