// The decoded RDAP network object: the few members the registration report prints. The lists are
// packed, so that a body of millions of small events or entities keeps about the bytes it holds.
#pragma once

#include <string>
#include <string_view>

#include "registration/record/kept_value.h"
#include "registration/record/packed_list.h"

namespace kelvaro {

// One life-cycle event of the network; the date is kept as the server wrote it.
struct whoisEvents {
  std::string EventAction;
  std::string EventDate;

  bool operator==(const whoisEvents&) const = default;
};

// One entity named for the network. Each element of the jCard keeps its JSON form: text, number
// (read as a 64-bit float), truth value, null, list or object, held as compact text until it is
// read.
struct whoisEntities {
  std::string Handle;
  keptList VCardArray;

  bool operator==(const whoisEntities&) const = default;
};

// An empty text or list means that the member was absent, null or empty. Events and entities are
// read back by value, in order.
struct whoisRecord {
  std::string Handle;
  std::string Country;
  std::string Name;
  std::string Type;
  packedList<whoisEvents> Events;
  packedList<whoisEntities> Entities;

  bool operator==(const whoisRecord&) const = default;
};

// The packed form of events and entities (see packedList).
void pack(std::string& out, const whoisEvents& event);
void unpack(std::string_view& from, whoisEvents& event);
void pack(std::string& out, const whoisEntities& entity);
void unpack(std::string_view& from, whoisEntities& entity);

}  // namespace kelvaro
