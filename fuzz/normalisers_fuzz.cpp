// Any text as a name or a resolver option: both normalisers, resolver client creation, and the
// question that a name gives, which must ask for the labels of the name's IDNA conversion or for
// the name as written.
#include <idn2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/quote.h"
#include "command_line/normalise.h"
#include "resolution/client/upstream.h"
#include "resolution/message/dns_query.h"

using namespace kelvaro;

namespace {

// The labels of the name in a packed query.
std::vector<std::string> questionLabels(const std::vector<std::uint8_t>& wire) {
  std::vector<std::string> labels;
  for (std::size_t at = 12; at < wire.size() && wire[at] != 0; at += 1 + wire[at]) {
    labels.emplace_back(reinterpret_cast<const char*>(wire.data() + at + 1), wire[at]);
  }
  return labels;
}

// The labels of the text's IDNA conversion, cut at its dots, without the empty one after a final
// dot (a lone dot is the root, with no label); none when the text does not convert.
std::optional<std::vector<std::string>> convertedLabels(std::string_view text) {
  const std::string whole(text);
  char* converted = nullptr;
  const int status = idn2_to_ascii_8z(whole.c_str(), &converted, IDN2_NONTRANSITIONAL);
  const std::string ascii = status == IDN2_OK && converted ? converted : "";
  idn2_free(converted);
  if (status != IDN2_OK) return std::nullopt;
  std::vector<std::string> labels;
  if (ascii == ".") return labels;  // the root
  std::size_t start = 0;
  for (auto dot = ascii.find('.'); dot != std::string::npos; dot = ascii.find('.', start)) {
    labels.push_back(ascii.substr(start, dot - start));
    start = dot + 1;
  }
  if (start < ascii.size()) labels.push_back(ascii.substr(start));
  return labels;
}

// A question that can be sent asks for the text as written (read in presentation form) or for the
// labels of its conversion, never for a re-reading of the converted text.
void checkQuestion(std::string_view text) {
  const auto query = queryForName(text, 1);
  if (!query) return;
  const auto wire = packQuery(*query, 0);
  if (!wire) return;
  const auto written = packQuery(dnsQuery{.Id = 0, .Name = fullyQualified(text), .Type = 1}, 0);
  if (written && *written == *wire) return;
  const auto converted = convertedLabels(text);
  if (converted && *converted == questionLabels(*wire)) return;
  std::fprintf(stderr, "the name %s is asked for as %s\n", quoted(text).c_str(),
               quoted(query->Name).c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)extractDomain(text);
  const auto resolver = cleanDnsURL(text);
  (void)createUpstream(resolver, upstreamOptions{});
  (void)createUpstream(text, upstreamOptions{});
  checkQuestion(text);
  checkQuestion(extractDomain(text));
  return 0;
}
