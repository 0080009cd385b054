// The summary of an address response that the address stage reads, and the choice of one address.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "resolution/message/dns_wire.h"

namespace kelvaro {

struct dnsAnswer {
  std::string A;     // dotted IPv4 of an A record with four bytes of data, else empty
  std::string AAAA;  // RFC 5952 text of an AAAA record with sixteen bytes (IPv4-mapped as dotted)
};

struct dnsResponse {
  bool Response = false;          // the QR flag
  bool Zero = false;              // the reserved Z flag (mask 0x0040)
  std::vector<dnsAnswer> Answer;  // one entry per answer record, in section order
};

// Renders the message as a JSON object and decodes that object into a summary, matching member
// names without regard to letter case. Fails with "can't marshal json: ..." or "can't unmarshal
// json: ...".
[[nodiscard]] Result<dnsResponse> summarizeResponse(const dnsMessage& message);

// Decodes a JSON object into a fresh summary: "Response", "Zero" and "Answer" (with "A" and "AAAA"
// in each entry) fill the fields of the same name, matched exactly first, else without regard to
// letter case; other members are skipped and null leaves a field empty. Fails when the text is no
// JSON object or a member holds the wrong kind of value.
[[nodiscard]] Result<dnsResponse> summaryFromJson(const std::string& text);

// Returns the first non-empty A (ipv 4) or AAAA (ipv 6) text of the answers, or "" when none fits.
[[nodiscard]] std::string returnSingularIP(const dnsResponse& response, std::int64_t ipv);

}  // namespace kelvaro
