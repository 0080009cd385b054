// The name that a question asks for, read from the query that a fake plain DNS server received.
#include "resolution/dns_stages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "settings.h"
#include "support/failing_allocation.h"
#include "support/fake_dns_server.h"
#include "support/odd_files.h"

using namespace kelvaro;
using namespace testSupport;

namespace {

// The labels of the question of a query as it came in.
std::vector<std::string> questionLabels(const wireBytes& query) {
  std::vector<std::string> labels;
  for (std::size_t at = 12; at < query.size() && query[at] != 0; at += 1 + query[at]) {
    if (at + 1 + query[at] > query.size()) return {"<cut label>"};
    labels.emplace_back(query.begin() + static_cast<std::ptrdiff_t>(at + 1),
                        query.begin() + static_cast<std::ptrdiff_t>(at + 1 + query[at]));
  }
  return labels;
}

// Sets the name and the resolver for one test and puts the settings back afterwards.
struct scopedLookup {
  std::string resolver = settings::_resolver;
  std::string name = settings::_addrToResolve;
  std::int64_t timeout = settings::_timeout;
  ~scopedLookup() {
    settings::_resolver = resolver;
    settings::_addrToResolve = name;
    settings::_timeout = timeout;
  }
};

}  // namespace

// Running out of memory at any allocation of the resolver stage, reading /etc/resolv.conf
// included, ends it with an error that says so, never with another resolver: the full "DNS:" line
// or none.
TEST(ResolverStage, AllocationThatFailsAnywhereIsNeverAnotherResolver) {
  if (!allocationsCanFail()) GTEST_SKIP() << "sanitized build";
  const oddFiles folder("resolver-stage");
  const auto resolvConf = folder.dir / "resolv.conf";
  std::ofstream(resolvConf) << "# the host's\nnameserver 2001:db8::53\nnameserver 192.0.2.53\n";
  const scopedLookup restored;
  failEachAllocation(
      [&] {
        settings::_resolver = "system";
        return resolverStage(resolvConf);
      },
      [](const allocationRun<void>& run) {
        if (run.result) {
          EXPECT_EQ(run.printed, "DNS:\t192.0.2.53:53 (system)\n\n") << run.name();
          EXPECT_EQ(settings::_resolver, "192.0.2.53:53") << run.name();
        } else {
          EXPECT_TRUE(saysOutOfMemory(run.result.error()))
              << run.name() << ": " << run.result.error().text;
          EXPECT_EQ(run.printed, "") << run.name();
        }
        if (!run.happened) {
          EXPECT_TRUE(run.result.has_value()) << "no allocation failed";
        }
      });
}

// IDNA maps look-alikes onto ASCII: U+FE68 and U+FF3C onto the backslash, U+2100 onto "a/c". Such a
// name is asked for as written, never by a re-reading of the mapped text; the dots that IDNA reads
// as separators stay separators. Labels are judged one by one: an ASCII label, underscores and all,
// stays as written beside the A-labels of the others. (A \u escape takes exactly four hexadecimal
// digits.)
TEST(ResolverQuery, AsksForTheConvertedLabelsOrTheNameAsWritten) {
  std::mutex lock;
  wireBytes received;
  fakeDnsServer server;
  server.udp = [&](const wireBytes& query) {
    const std::scoped_lock held(lock);
    received = query;
    return std::vector<wireBytes>{answerTo(query)};
  };
  server.start();
  ASSERT_NE(server.port, 0);
  const scopedLookup restored;
  settings::_resolver = "127.0.0.1:" + std::to_string(server.port);
  settings::_timeout = 2;
  auto tls = newTlsContext();  // unused by plain DNS
  ASSERT_TRUE(tls) << tls.error().text;

  struct {
    std::string_view note;
    std::string name;
    std::vector<std::string> labels;
  } const cases[] = {
      {"U+FE68 before digits", "a\uFE68065.test", {"a\uFE68065", "test"}},
      {"U+FE68 before a dot", "www\uFE68.b\u00FCcher.test", {"www\uFE68", "b\u00FCcher", "test"}},
      {"U+FF3C before a dot", "a\uFF3C.b\u00FC.test", {"a\uFF3C", "b\u00FC", "test"}},
      {"two U+FF3C", "a\uFF3C\uFF3Cb.b\u00FC", {"a\uFF3C\uFF3Cb", "b\u00FC"}},
      {"U+2216 set minus", "a\u2216065.b\u00FC", {"a\u2216065", "b\u00FC"}},
      {"U+29F5 reverse solidus operator", "a\u29F5.b\u00FC", {"a\u29F5", "b\u00FC"}},
      {"U+2100 maps to a slash", "a\u2100b.b\u00FC", {"a\u2100b", "b\u00FC"}},
      {"a label that maps to nothing", "\uFE0E", {"\uFE0E"}},
      {"a label that maps to nothing inside a name",
       "b\u00FC.\uFE0E.test",
       {"b\u00FC", "\uFE0E", "test"}},
      {"a port after the name", "b\u00FC.test:53", {"xn--b-eha", "test:53"}},
      {"U+FE52 small full stop", "b\u00FC\uFE52test", {"b\u00FC\uFE52test"}},
      {"U+2024 one dot leader", "b\u00FC\u2024test", {"b\u00FC\u2024test"}},
      {"U+FE12 vertical full stop", "b\u00FC\uFE12test", {"b\u00FC\uFE12test"}},
      {"U+3002 ideographic full stop", "b\u00FCcher\u3002test", {"xn--bcher-kva", "test"}},
      {"U+FF0E full-width full stop", "b\u00FCcher\uFF0Etest", {"xn--bcher-kva", "test"}},
      {"U+FF61 half-width full stop", "b\u00FCcher\uFF61test", {"xn--bcher-kva", "test"}},
      {"U+3002 at the end", "b\u00FCcher.test\u3002", {"xn--bcher-kva", "test"}},
      {"full-width letters", "\uFF42\u00FCcher.test", {"xn--bcher-kva", "test"}},
      {"plain IDN", "b\u00FCcher.example", {"xn--bcher-kva", "example"}},
      {"ASCII with the user's own escapes", "a\\065\\.b.test", {"aA.b", "test"}},
      // ASCII labels are asked as written; only the others need a clean A-label.
      {"SRV owner name", "_srv.b\u00FCcher.test", {"_srv", "xn--bcher-kva", "test"}},
      {"DMARC owner name", "_dmarc.b\u00FCcher.test", {"_dmarc", "xn--bcher-kva", "test"}},
      {"underscore inside a label", "a_b.b\u00FCcher.test", {"a_b", "xn--bcher-kva", "test"}},
      {"underscore label beside a look-alike",
       "_srv.a\uFE68065.b\u00FC",
       {"_srv", "a\uFE68065", "b\u00FC"}},
  };
  keptConnections kept;
  for (const auto& c : cases) {
    settings::_addrToResolve = c.name;
    const auto answer = queryResolver(1, *tls, kept);
    EXPECT_TRUE(answer) << c.note << ": " << answer.error().text;
    const std::scoped_lock held(lock);
    EXPECT_EQ(questionLabels(received), c.labels) << c.note;
    received.clear();
  }
}
