// The printed form of a kept vCard value, written from its kept text as it is read.
#pragma once

#include <cstddef>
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
// printing holds little beside the kept text: four bytes for each member of an object whose members
// are not written in name order and eight for each such object, while the outermost object around
// them is printed. The text is read once from start to end, and each object that is inside no other
// once or twice more beforehand, for the order of the members: returns the bytes read, counted each
// time they are read, which stay under about three times the text's size whatever its nesting.
// Never fails.
std::size_t writeVcardText(std::string_view keptJson,
                           const std::function<void(std::string_view)>& write);

// The same printed form, whole.
[[nodiscard]] std::string vcardText(std::string_view keptJson);

}  // namespace kelvaro
