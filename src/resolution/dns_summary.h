// The summary of an address response that the address stage reads, and the choice of one address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "error.h"
#include "resolution/ldns_handles.h"

struct dnsAnswer {
  std::string A;     // dotted IPv4 of an A record with four bytes of data, else empty
  std::string AAAA;  // RFC 5952 text of an AAAA record with sixteen bytes (IPv4-mapped as dotted)
};

struct dnsResponse {
  bool Response = false;           // the QR flag
  bool Zero = false;               // the reserved Z flag (mask 0x0040)
  std::vector<dnsAnswer> Answer;   // one entry per answer record, in section order
};

// Renders the message as a JSON object and decodes that object into a summary, matching member names
// without regard to letter case. Fails with "can't marshal json: ..." or "can't unmarshal json: ...".
[[nodiscard]] Result<dnsResponse> summarizeResponse(const ldns_pkt& message);

// Returns the first non-empty A (ipv 4) or AAAA (ipv 6) text of the answers, or "" when none fits.
[[nodiscard]] std::string returnSingularIP(const dnsResponse& response, std::int64_t ipv);
