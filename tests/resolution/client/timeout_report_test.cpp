/*
 * Checks the one-line ERROR report built from addr, proto and status: values with blanks, the URL
 * address and an empty status are quoted, with quotes and newlines escaped, while host:port forms
 * and a plain word like timeout stay bare.
 */
#include "resolution/client/timeout_report.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(ExchangeReport, QuotesOnlyValuesThatNeedIt) {
  struct {
    std::string_view addr, proto, status, want;
  } const cases[] = {
      {"192.0.2.53:53", "udp",
       "exchanging with 192.0.2.53:53 over udp: read udp 192.0.2.1:4000->192.0.2.53:53: i/o "
       "timeout",
       "ERROR response received addr=192.0.2.53:53 proto=udp status=\"exchanging with "
       "192.0.2.53:53 over udp: "
       "read udp 192.0.2.1:4000->192.0.2.53:53: i/o timeout\""},
      {"https://dns.resolver.test:443/dns-query?name=x", "tcp", "timeout",
       "ERROR response received addr=\"https://dns.resolver.test:443/dns-query?name=x\" proto=tcp "
       "status=timeout"},
      {"[::1]:53", "tcp", "", "ERROR response received addr=[::1]:53 proto=tcp status=\"\""},
      {"[::1]:53", "tcp", "a\"b\nc",
       "ERROR response received addr=[::1]:53 proto=tcp status=\"a\\\"b\\nc\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeoutReportLine(c.addr, c.proto, Error{std::string(c.status)}), c.want) << c.status;
  }
}
