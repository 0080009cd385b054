// Start-up: reading the command line into the settings, and the help text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvaro {

// Prints the empty first line, then shows the help (and exits with status 0) for no arguments,
// a single help word or four and more arguments; otherwise stores the name, the resolver and the
// family in the settings. programPath is empty when the process got no program path at all.
void startUp(std::optional<std::string_view> programPath, std::span<const std::string_view> args);

// Reads two or three user arguments into settings::_ipv, settings::_resolver and
// settings::_addrToResolve; a later argument of a kind overrides an earlier one.
void handleArgs(std::span<const std::string_view> args);

// Returns the four messages of the help text for the given program path (none: no path at all).
[[nodiscard]] std::string helpText(std::optional<std::string_view> programPath);

// Prints the help text and ends the process with status 0.
[[noreturn]] void showHelp(std::optional<std::string_view> programPath);

// Returns the last element of a path: trailing "/" removed first; "" gives "." and "///" gives "/".
[[nodiscard]] std::string baseName(std::string_view path);

}  // namespace kelvaro
