// Header lines as libcurl hands them over: status lines, fields and the end of a block.
#include "https/response_header.h"

#include <gtest/gtest.h>

TEST(ResponseHeader, ReadsStatusLinesAndFields) {
  struct {
    std::string_view line;
    std::optional<long> status;
    bool ends;
    std::optional<std::string_view> location;
  } const cases[] = {
      {"HTTP/1.1 302 Found\r\n", 302, false, std::nullopt},
      {"HTTP/2 200 \r\n", 200, false, std::nullopt},
      {"HTTP/1.1\r\n", 0, false, std::nullopt},
      {"Location: https://reg.test/ip/x \r\n", std::nullopt, false, "https://reg.test/ip/x"},
      {"LOCATION:\t/next\r\n", std::nullopt, false, "/next"},
      {"location:\r\n", std::nullopt, false, ""},
      {"Content-Location: /other\r\n", std::nullopt, false, std::nullopt},
      {"X-Note: HTTP/1.1 302\r\n", std::nullopt, false, std::nullopt},
      {"\r\n", std::nullopt, true, std::nullopt},
      {"\n", std::nullopt, true, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusOf(c.line), c.status) << c.line;
    EXPECT_EQ(endsHeader(c.line), c.ends) << c.line;
    EXPECT_EQ(fieldValue(c.line, "location"), c.location) << c.line;
  }
}

TEST(ResponseHeader, RedirectsOnlyWithTheFiveRedirectStatuses) {
  for (long status = 100; status < 600; ++status) {
    const bool want =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    EXPECT_EQ(isRedirectStatus(status), want) << status;
  }
}
