// The printed form of a kept vCard value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kelvaro {

// A text as it is; a list as "[", its elements by these same rules joined by one blank, "]"; any
// other kind as a marker that names the kind and shows the value: "(number 12)", "(bool true)",
// "(null)", "(object {"kind":"individual"})". Never fails.
[[nodiscard]] std::string vcardText(const nlohmann::json& value);

}  // namespace kelvaro
