// The printed form of a kept vCard value, written from its kept text as it is read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvaro {

// Writes the printed form of a kept value, given as its compact JSON text: a text as it is; a list
// as "[", its elements by these same rules joined by one blank, "]"; any other kind as a marker
// that names the kind and shows the value: "(number 12)", "(bool true)", "(null)",
// "(object {"kind":"individual"})". A number shows as a 64-bit float would print, or as written
// when it is beyond that range; an object's members come in name order, the last of a name kept.
// The text goes to write in pieces of at most about 64 KiB, each made of whole characters, so that
// printing holds little beside the kept text (an object's members take four bytes each while it
// is printed). Never fails.
void writeVcardText(std::string_view keptJson, const std::function<void(std::string_view)>& write);

// The same printed form, whole.
[[nodiscard]] std::string vcardText(std::string_view keptJson);

}  // namespace kelvaro
