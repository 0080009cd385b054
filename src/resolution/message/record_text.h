// Presentation text of types, classes and resource records.
#pragma once

#include <string>

#include "resolution/message/ldns_handles.h"

namespace kelvaro {

// Returns the mnemonic of a record type (TYPEnnn when it has none) and of a class (CLASSnnn).
[[nodiscard]] std::string typeText(ldns_rr_type type);
[[nodiscard]] std::string classText(ldns_rr_class rrClass);

// Returns the record's data in the zone-file form of its type; empty data as "\# 0". HTTPS and SVCB
// records print their priority, target name and service parameters as svcParamsText does.
[[nodiscard]] std::string rdataText(const ldns_rr& record);

// Returns one record line: owner name, TTL, class, type and data, separated by tabs.
[[nodiscard]] std::string recordText(const ldns_rr& record);

}  // namespace kelvaro
