// Service parameters of HTTPS and SVCB records: the wire rules that a record must follow and the
// presentation text of its parameters.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvaro {

// Returns what is wrong with the service parameters (the record data after the priority and the
// target name), or nothing when they follow the wire rules: keys strictly increasing, no key
// 65535, no parameter running past the data, each value of the length and form that its key
// allows (any bytes for ech and for keys without a meaning).
[[nodiscard]] std::optional<std::string> svcParamsProblem(std::span<const std::uint8_t> params);

// Returns the parameters in their order as text: for each one a blank, the key's name (keyNNN for
// a key without a name), "=" and the value in double quotes; the ech value in padded base64. Stops
// at a parameter that runs past the data. Never fails.
[[nodiscard]] std::string svcParamsText(std::span<const std::uint8_t> params);

}  // namespace kelvaro
