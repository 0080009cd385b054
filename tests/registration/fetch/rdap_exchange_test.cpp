// How failed RDAP requests are named.
#include "registration/fetch/rdap_exchange.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(RequestError, QuotesTheUrl) {
  struct {
    std::string_view url, want;
  } const cases[] = {
      {"https://reg.test/ip/1", R"(Get "https://reg.test/ip/1": cause)"},
      {"https://user:***@reg.test/ip/1", R"(Get "https://user:***@reg.test/ip/1": cause)"},
      {"https://reg.test/\x1b[2J", R"(Get "https://reg.test/\x1b[2J": cause)"},
  };
  for (const auto& c : cases) EXPECT_EQ(requestError(c.url, "cause").text, c.want) << c.url;
}
