// Where a decoded JSON value goes: a field of the record, of an event or of an entity, a list
// element, a kept generic value, or nowhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "registration/record/whois_record.h"

enum class slotKind { skip, root, text, events, entities, values, event, entity, generic };

// The pointers stay valid while the object that owns them is open. field and wantType name the
// place for messages ("whoisRecord.handle", "string").
struct slot {
  slotKind kind = slotKind::skip;
  std::string* text = nullptr;
  std::vector<whoisEvents>* events = nullptr;
  std::vector<whoisEntities>* entities = nullptr;
  std::vector<keptValue>* values = nullptr;
  std::string_view field;
  std::string_view wantType;
};

// A slot with no target, for the top level and for list elements.
[[nodiscard]] slot makeSlot(slotKind kind, std::string_view field, std::string_view wantType = {});

// The slot of the member of that name (matched without regard to letter case) in a network, an
// event or an entity; a skip slot when the member fills no field.
[[nodiscard]] slot recordSlot(whoisRecord& record, std::string_view member);
[[nodiscard]] slot eventSlot(whoisEvents& event, std::string_view member);
[[nodiscard]] slot entitySlot(whoisEntities& entity, std::string_view member);
