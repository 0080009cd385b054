// Owning handles for ldns objects, and the error text of an ldns status.
#pragma once

// Without this first, ldns defines bool, true and false as macros in C++ and breaks standard
// headers included after it (<optional>'s comparisons, for one). Include ldns only through here.
// clang-format off
#include <stdbool.h>  // NOLINT(modernize-deprecated-headers)
#include <ldns/ldns.h>
// clang-format on

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/ascii_text.h"

namespace kelvaro {

struct ldnsPktDeleter {
  void operator()(ldns_pkt* p) const noexcept { ldns_pkt_free(p); }
};
struct ldnsRrDeleter {
  void operator()(ldns_rr* p) const noexcept { ldns_rr_free(p); }
};
struct ldnsRdfDeleter {
  void operator()(ldns_rdf* p) const noexcept { ldns_rdf_deep_free(p); }
};

// A text that ldns made with malloc (ldns_rdf2str, ldns_rr_type2str and the like).
struct ldnsTextDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};

using ldnsPkt = std::unique_ptr<ldns_pkt, ldnsPktDeleter>;
using ldnsRr = std::unique_ptr<ldns_rr, ldnsRrDeleter>;
using ldnsRdf = std::unique_ptr<ldns_rdf, ldnsRdfDeleter>;
using ldnsText = std::unique_ptr<char, ldnsTextDeleter>;

// Returns "dns: " and the library's description of the status with its first letter in lower
// case, or "dns: error " and the code when the library has no description.
[[nodiscard]] inline std::string ldnsStatusText(ldns_status status) {
  const char* description = ldns_get_errorstr_by_id(status);
  if (description == nullptr || *description == '\0') {
    return fmt::format("dns: error {}", static_cast<int>(status));
  }
  return "dns: " + lowerFirst(description);
}

}  // namespace kelvaro
