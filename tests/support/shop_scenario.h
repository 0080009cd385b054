// The scenario that whole runs share: web.shop.test has the address 192.0.2.10 and an HTTPS record
// that advertises ECH, served by the fixture servers, which run with the test certificates.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/harness.h"

namespace testSupport {

// The "answers" for dns_server.js and doh_server.js that give web.shop.test the A record
// 192.0.2.10 and one HTTPS record: priority 1, target ".", parameters 1 (alpn "026832") and
// 5 (ech, echHex in hex), in that order.
[[nodiscard]] nlohmann::json shopAnswers(const std::string& echHex);

// The plain DNS server on port 53 of 127.0.0.1 and ::1, answering from answers.
[[nodiscard]] std::vector<std::string> dnsServerFixture(const nlohmann::json& answers);

// The DNS-over-HTTPS server started with options, whose "cert" and "key" become the server
// certificate that the test CA signed, or the self-signed pair when selfSigned.
[[nodiscard]] std::vector<std::string> dohServerFixture(nlohmann::json options,
                                                        bool selfSigned = false);

// The requests that the DNS-over-HTTPS server logged ("request <json>" lines), in order.
[[nodiscard]] std::vector<nlohmann::json> dohRequestsSeen(const std::string& log);

// The RDAP bootstrap service (127.0.0.2) and registry (127.0.0.3) started with options, whose
// "cert" and "key" become the server certificate that the test CA signed. A run reaches them only
// through the host lines that addRdapHosts adds.
[[nodiscard]] std::vector<std::string> rdapServiceFixture(nlohmann::json options);

// Adds to box.hosts the lines that send rdap-bootstrap.arin.net and rdap.registry.test to the
// RDAP service's addresses.
void addRdapHosts(sandbox& box);

// A whole run's surroundings: dns.resolver.test in the hosts file, the plain DNS server and the
// DNS-over-HTTPS server answering shopAnswers("00"), the RDAP service serving record, the test CA
// as SSL_CERT_FILE and TZ at UTC.
[[nodiscard]] sandbox shopRunSandbox(const nlohmann::json& record);

}  // namespace testSupport
