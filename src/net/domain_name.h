// Domain names: as the resolver client accepts them for a server host, and as DNS questions ask
// for them.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvaro {

// Returns the ASCII form of the name: every label that holds characters outside ASCII is replaced
// by its Punycode "xn--" form. The name is valid when a label that begins with "xn--" decodes as
// Punycode, the ASCII form is 1 to 253 characters long, every label is 1 to 63 characters long, and
// the last label is made of ASCII letters, digits and inner hyphens and not of digits alone. A
// label begins with "xn--" as IDNA reads it: in any letter case, also after U+3002, U+FF0E or
// U+FF61, and after IDNA's mapping (full-width letters, hyphen look-alikes, ignored characters);
// one that holds characters outside ASCII never decodes. Fails with `bad domain name "<name>": ...`
// around the rule that broke, naming the label when a label rule broke.
[[nodiscard]] Result<std::string> domainNameAscii(std::string_view name);

// Returns the name as a DNS question asks for it, label by label (U+3002, U+FF0E and U+FF61
// separate labels like the full stop): a label that is ASCII as it is written stays so, underscores
// and all; a label with characters outside ASCII becomes its IDNA A-label (UTS #46 non-transitional
// processing), such as xn--bcher-kva for bücher. A name that is pure ASCII, that holds a backslash
// (the escapes of presentation form mean nothing to IDNA) or a NUL, or that has a label which does
// not convert or whose conversion holds anything but ASCII letters, digits and hyphens (U+FE68 maps
// to a backslash) is returned as it is. Never fails.
[[nodiscard]] std::string lookupName(std::string_view name);

}  // namespace kelvaro
