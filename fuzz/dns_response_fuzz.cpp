// Any bytes as a DNS answer: decoding, the address summary, the presentation text and the ECH search.
#include <cstddef>
#include <cstdint>
#include <span>

#include "resolution/message/dns_message.h"
#include "resolution/message/dns_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = unpackMessage(std::span(data, size));
  if (!message) return 0;
  const auto summary = summarizeResponse(**message);
  if (summary) {
    (void)returnSingularIP(*summary, 4);
    (void)returnSingularIP(*summary, 6);
  }
  const auto text = presentationText(**message);
  return text.find("ech=") == std::string::npos ? 0 : 0;
}
