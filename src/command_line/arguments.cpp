/*
 * startUp picks the path by argument count: zero, or four and more, show the help and exit. A
 * single argument is a help word or the name to resolve, and two or three go to handleArgs. That
 * function sorts each argument by the option prefix into the settings globals.
 */
#include "command_line/arguments.h"

#include <fmt/format.h>

#include <array>
#include <cstdlib>

#include "command_line/normalise.h"
#include "report.h"
#include "settings.h"

namespace kelvaro {

namespace {

bool isHelpWord(std::string_view arg) {
  static constexpr std::array<std::string_view, 5> words = {"?", "-?", "-h", "-help", "--help"};
  for (const auto word : words) {
    if (arg == word) return true;
  }
  return false;
}

// The prefix test compares the one character whose code is the first byte with the prefix, so the
// lead byte of a multi-byte character never matches a one-byte prefix.
bool hasPrefix(std::string_view arg) {
  if (arg.empty()) return false;
  const auto first = static_cast<unsigned char>(arg.front());
  return first < 0x80 && settings::ArgPrefix.size() == 1 &&
         static_cast<unsigned char>(settings::ArgPrefix.front()) == first;
}

}  // namespace

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void handleArgs(std::span<const std::string_view> args) {
  for (const auto arg : args) {
    // An argument that is only the prefix, with size 1, is taken as the name.
    if (hasPrefix(arg) && arg.size() > 1) {
      if (arg == "+4" || arg == "+6") {
        // The digit's code minus '0' gives 4 or 6.
        settings::_ipv = arg[1] - '0';
      } else {
        // Any other prefixed argument becomes the resolver, with a later one replacing an earlier
        // one.
        settings::_resolver = cleanDnsURL(arg);
      }
    } else {
      settings::_addrToResolve = extractDomain(arg);
    }
  }
}

std::string helpText(std::optional<std::string_view> programPath) {
  // Without any program path the examples name the program by its installed name.
  const auto name = programPath ? baseName(*programPath) : std::string("kelvaro");
  std::string text;
  text +=
      fmt::format("\t{} v{} by {}\n\n", settings::PROGRAMNAME, settings::VERSION, settings::AUTHOR);
  text += "\tUSAGE: PROGRAMNAME +<IPv> +<RESOLVER> <ADDRESS TO RESOLVE>\n";
  text += fmt::format("\tEXAMPLE 1: {} +4 {}dns.quad9.net www.example.com\n", name,
                      settings::ArgPrefix);
  text += fmt::format("\tEXAMPLE 2: {} {}9.9.9.9:53 https://www.example.org/\n", name,
                      settings::ArgPrefix);
  return text;
}

void showHelp(std::optional<std::string_view> programPath) {
  report::message(helpText(programPath));
  std::exit(0);
}

void startUp(std::optional<std::string_view> programPath, std::span<const std::string_view> args) {
  report::line();
  if (args.empty() || args.size() >= 4) showHelp(programPath);
  if (args.size() == 1) {
    // Even a prefixed single argument such as "+4" is taken as the name here, because handleArgs
    // is skipped.
    if (isHelpWord(args.front())) showHelp(programPath);
    settings::_addrToResolve = extractDomain(args.front());
    return;
  }
  handleArgs(args);
}

}  // namespace kelvaro
