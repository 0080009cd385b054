/*
 * Lower-cases the text, drops the schemes and keeps the part before the first slash.
 */
#include "command_line/extract_domain.h"

#include "command_line/text_ops.h"

std::string extractDomain(std::string_view url) {
  const auto text = removeSchemes(lowerCase(url));
  return std::string(segments(text).front());
}
