// Reduces a name or URL to the host part that the run resolves.
#pragma once

#include <string>
#include <string_view>

// Returns the text lower-cased, with every "http://" and "https://" removed, cut at the first "/".
// Ports, user information, queries and other schemes stay. Never fails.
[[nodiscard]] std::string extractDomain(std::string_view url);
