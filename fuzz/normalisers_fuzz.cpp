// Any text as a name or a resolver option: both normalisers and resolver client creation.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command_line/normalise.h"
#include "resolution/client/upstream.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)extractDomain(text);
  const auto resolver = cleanDnsURL(text);
  (void)createUpstream(resolver, upstreamOptions{});
  (void)createUpstream(text, upstreamOptions{});
  return 0;
}
