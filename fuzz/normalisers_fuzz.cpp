// Any text as a name or a resolver option: both normalisers, resolver client creation, and the
// question that a name gives, which must ask for the name as written or for its labels one by one,
// an ASCII label as written and any other by its IDNA conversion.
#include <idn2.h>

#include <algorithm>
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

// The text's labels as IDNA cuts them (at the full stop, U+3002, U+FF0E and U+FF61), without the
// empty one after a final separator (a lone separator is the root, with no label).
std::vector<std::string> idnaLabels(std::string_view text) {
  std::vector<std::string> labels(1);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t width = 0;
    for (const std::string_view dot : {".", "\u3002", "\uFF0E", "\uFF61"}) {
      if (text.substr(at).starts_with(dot)) width = dot.size();
    }
    if (width == 0) {
      labels.back() += text[at++];
      continue;
    }
    labels.emplace_back();
    at += width;
  }
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  if (labels.size() == 1 && labels[0].empty() && !text.empty()) labels.clear();
  return labels;
}

// The labels that the text's own labels are asked by: an ASCII label as written, any other by its
// IDNA conversion, each converted on its own; none when a label does not convert.
std::optional<std::vector<std::string>> convertedLabels(std::string_view text) {
  auto labels = idnaLabels(text);
  for (auto& label : labels) {
    if (std::all_of(label.begin(), label.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      continue;
    }
    char* converted = nullptr;
    const int status = idn2_to_ascii_8z(label.c_str(), &converted, IDN2_NONTRANSITIONAL);
    const std::string ascii = status == IDN2_OK && converted ? converted : "";
    idn2_free(converted);
    if (status != IDN2_OK) return std::nullopt;
    label = ascii;
  }
  return labels;
}

// A question that can be sent asks for the text as written (read in presentation form) or for the
// labels of its labels' conversions, never for a re-reading of a converted text: a conversion that
// holds a dot or an escape is never taken apart again.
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
