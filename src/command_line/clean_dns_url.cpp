/*
 * Strips the leading prefix characters and lower-cases the rest, keeping "system" as it is. Then
 * it removes the schemes and splits at "/".
 */
#include "command_line/clean_dns_url.h"

#include "command_line/text_ops.h"
#include "settings.h"

std::string cleanDnsURL(std::string_view url) {
  const auto start = url.find_first_not_of(settings::ArgPrefix);
  const auto lowered = lowerCase(start == std::string_view::npos ? "" : url.substr(start));
  if (lowered == "system") return lowered;

  const auto text = removeSchemes(lowered);
  const auto parts = segments(text);
  if (parts.front().find(':') != std::string_view::npos) return std::string(parts.front());
  if (parts.size() == 1) return "https://" + text + "/dns-query";
  return "https://" + text;
}
