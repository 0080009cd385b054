// Owning handles for ldns objects.
#pragma once

// Without this first, ldns defines bool, true and false as macros in C++ and breaks standard
// headers included after it (<optional>'s comparisons, for one). Include ldns only through here.
// clang-format off
#include <stdbool.h>  // NOLINT(modernize-deprecated-headers)
#include <ldns/ldns.h>
// clang-format on

#include <cstdlib>
#include <memory>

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

}  // namespace kelvaro
