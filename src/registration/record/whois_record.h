// The decoded RDAP network object: the few members the registration report prints.
#pragma once

#include <string>
#include <vector>

#include "registration/record/kept_value.h"

// One life-cycle event of the network; the date is kept as the server wrote it.
struct whoisEvents {
  std::string EventAction;
  std::string EventDate;
};

// One entity named for the network. Each element of the jCard keeps its JSON form: text, number
// (as a 64-bit float), truth value, null, list or object, held as compact text until it is read.
struct whoisEntities {
  std::string Handle;
  std::vector<keptValue> VCardArray;
};

// An empty text or list means that the member was absent, null or empty.
struct whoisRecord {
  std::string Handle;
  std::string Country;
  std::string Name;
  std::string Type;
  std::vector<whoisEvents> Events;
  std::vector<whoisEntities> Entities;
};
