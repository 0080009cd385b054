// Turns a resolver option into a resolver text.
#pragma once

#include <string>
#include <string_view>

// Returns "system", a plain DNS server address (the first segment, when it holds a ":"), or an
// "https://" URL ("/dns-query" added when no path was given). The option prefix characters are
// stripped from the front; the rest is lower-cased and its schemes removed. Never fails.
[[nodiscard]] std::string cleanDnsURL(std::string_view url);
