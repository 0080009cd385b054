// Any bytes as a DNS answer: decoding, the address summary, the presentation text and the ECH
// search.
#include <cstddef>
#include <cstdint>
#include <span>

#include "resolution/message/dns_summary.h"
#include "resolution/message/dns_wire.h"
#include "resolution/message/presentation.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = unpackMessage(std::span(data, size));
  if (!message) return 0;
  const auto summary = summarizeResponse(*message);
  if (summary) {
    (void)returnSingularIP(*summary, 4);
    (void)returnSingularIP(*summary, 6);
  }
  // The ECH stage's search; what it finds does not matter here.
  (void)presentationText(*message).find("ech=");
  return 0;
}
