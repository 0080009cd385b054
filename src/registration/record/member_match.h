// Matching of JSON member names to record fields without regard to letter case.
#pragma once

#include <span>
#include <string_view>

// Returns the position in names of the field that the member fills: an exact match first, else a
// match under Unicode simple case folding (so "HANDLE" and "Handle" fill handle). Returns -1 when
// no name matches. The names are plain ASCII.
[[nodiscard]] int matchMember(std::string_view member, std::span<const std::string_view> names);
