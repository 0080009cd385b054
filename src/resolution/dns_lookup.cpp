/*
 * Asks the run's resolver one question per call through queryResolver, using the TLS context and
 * kept connections that the questions share. The address question picks A or AAAA from
 * settings::_ipv. The ECH probe asks for type 65 and searches the answer's text for "ech=".
 */
#include "resolution/dns_lookup.h"

#include "resolution/message/presentation.h"
#include "resolution/resolver_query.h"
#include "settings.h"

namespace kelvaro {

namespace {
constexpr std::uint16_t typeA = 1;
constexpr std::uint16_t typeAAAA = 28;
constexpr std::uint16_t typeHTTPS = 65;
}  // namespace

Result<dnsResponse> dnsLookup(dnsQuestions& questions) {
  const auto response =
      queryResolver(settings::_ipv == 6 ? typeAAAA : typeA, questions.tls, questions.kept);
  if (!response) return std::unexpected(response.error());
  return summarizeResponse(*response);
}

Result<bool> dnsLookupECH(dnsQuestions& questions) {
  const auto response = queryResolver(typeHTTPS, questions.tls, questions.kept);
  if (!response) return std::unexpected(response.error());
  return presentationText(*response).find("ech=") != std::string::npos;
}

}  // namespace kelvaro
