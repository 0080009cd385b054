/*
 * Builds the JSON answers and the node commands for the shop scenario's fixtures, and assembles
 * them into the sandbox that whole runs use.
 */
#include "support/shop_scenario.h"

#include <sstream>

namespace testSupport {

using nlohmann::json;

json shopAnswers(const std::string& echHex) {
  // The params value is built as an array of [key, value] pairs, which keeps parameter 1 before
  // parameter 5.
  return {{"web.shop.test. A",
           {{"answer", {{{"name", "web.shop.test."}, {"type", "A"}, {"data", "192.0.2.10"}}}}}},
          {"web.shop.test. HTTPS",
           {{"answer",
             {{{"name", "web.shop.test."},
               {"type", "HTTPS"},
               {"data",
                {{"priority", 1}, {"target", "."}, {"params", {{1, "026832"}, {5, echHex}}}}}}}}}}};
}

std::vector<std::string> dnsServerFixture(const json& answers) {
  // The answers travel as a single JSON argument on the fixture's command line.
  return nodeFixture("dns_server.js", {json{{"answers", answers}}.dump()});
}

std::vector<std::string> dohServerFixture(json options, bool selfSigned) {
  const auto& certs = certificates();
  // The key follows the same choice as the certificate, so each pair matches.
  options["cert"] = selfSigned ? certs.selfSignedCertFile : certs.certFile;
  options["key"] = selfSigned ? certs.selfSignedKeyFile : certs.keyFile;
  return nodeFixture("doh_server.js", {options.dump()});
}

std::vector<json> dohRequestsSeen(const std::string& log) {
  std::vector<json> seen;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // Lines without the eight-character "request " prefix are skipped; json::parse throws on a
    // remainder that is not valid JSON.
    if (line.starts_with("request ")) seen.push_back(json::parse(line.substr(8)));
  }
  return seen;
}

std::vector<std::string> rdapServiceFixture(json options) {
  const auto& certs = certificates();
  options["cert"] = certs.certFile;
  options["key"] = certs.keyFile;
  return nodeFixture("rdap_service.js", {options.dump()});
}

void addRdapHosts(sandbox& box) {
  box.hosts += "127.0.0.2 rdap-bootstrap.arin.net\n127.0.0.3 rdap.registry.test\n";
}

sandbox shopRunSandbox(const json& record) {
  sandbox box;
  box.hosts += "127.0.0.1 dns.resolver.test\n";
  addRdapHosts(box);
  // Both DNS servers answer shopAnswers("00"), whose ECH value is the single byte 00.
  box.fixtures = {dnsServerFixture(shopAnswers("00")),
                  dohServerFixture({{"answers", shopAnswers("00")}}),
                  rdapServiceFixture({{"record", record}})};
  // SSL_CERT_FILE lets the binary trust the test CA that signed the fixtures' certificates.
  box.environment = {{"SSL_CERT_FILE", certificates().caFile}, {"TZ", "UTC"}};
  return box;
}

}  // namespace testSupport
