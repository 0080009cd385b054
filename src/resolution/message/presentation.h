// The presentation text of a whole DNS message: header, EDNS pseudo-section and the four sections.
#pragma once

#include <string>

#include "resolution/message/dns_wire.h"

namespace kelvaro {

// Returns the presentation text of a whole message: header, EDNS pseudo-section, question, answer,
// authority and additional sections. HTTPS and SVCB records print each service parameter as
// ` key="value"`, with the value of key 5 (ech) in base64 and "" when empty.
[[nodiscard]] std::string presentationText(const dnsMessage& whole);

}  // namespace kelvaro
