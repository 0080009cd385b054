// Header lines as libcurl hands them over: status lines, fields and the end of a block; the
// responses of a transfer and their bodies.
#include "https/response_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kelvaro;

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
      {"\r x\r\n", std::nullopt, true, std::nullopt},
      {" \r\n", std::nullopt, false, std::nullopt},
      {"\t\r\n", std::nullopt, false, std::nullopt},
  };
  // "HTTP/1.1" with no code gives status 0, while a field whose value holds "HTTP/1.1 302" gives
  // none. Any line that starts with CR or LF ends the block, but a line of blanks does not. Field
  // names match case-insensitively, the value loses the blanks around it, and "Content-Location"
  // is not "location".
  for (const auto& c : cases) {
    EXPECT_EQ(statusOf(c.line), c.status) << c.line;
    EXPECT_EQ(endsHeader(c.line), c.ends) << c.line;
    EXPECT_EQ(fieldValue(c.line, "location"), c.location) << c.line;
  }
}

TEST(ResponseHeader, RedirectsOnlyWithTheFiveRedirectStatuses) {
  // Every code from 100 to 599 is checked, so 300 and 304 are shown not to be redirects.
  for (long status = 100; status < 600; ++status) {
    const bool want =
        status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    EXPECT_EQ(isRedirectStatus(status), want) << status;
  }
}

namespace {

// In a list of header lines: libcurl follows a redirect here, before it hands over the next line.
constexpr std::string_view follows = "(libcurl follows)";

// The lines handed to a fresh track in turn, libcurl's count of followed redirects rising at each
// follows; what each line was to the track.
std::vector<headerStep> tracked(responseTrack& track, const std::vector<std::string_view>& lines) {
  // trackHeader gets libcurl's count of followed redirects with each line; a rise in it is how a
  // status line after a finished block can count as a new response rather than a trailer.
  std::vector<headerStep> steps;
  long followed = 0;
  for (const auto line : lines) {
    if (line == follows) {
      ++followed;
      continue;
    }
    steps.push_back(trackHeader(track, line, followed));
  }
  return steps;
}

}  // namespace

TEST(ResponseTrack, FindsTheFinalResponseOfATransfer) {
  struct {
    std::string_view name;
    std::vector<std::string_view> lines;
    long status;
    bool headerDone, redirect;
    int responses;     // how many lines began a response
    int finalHeaders;  // how many lines reported the end of the final header
  } const cases[] = {
      {"one response", {"HTTP/2 200\r\n", "Location: /x\r\n", "\r\n"}, 200, true, false, 1, 1},
      {"interim first",
       {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 404\r\n", "\r\n"},
       404,
       true,
       false,
       2,
       1},
      {"redirect", {"HTTP/1.1 302\r\n", "location: /next\r\n", "\r\n"}, 302, false, true, 1, 0},
      {"a field of blanks",
       {"HTTP/1.1 302\r\n", " \r\n", "Location: /next\r\n", "\r\n"},
       302,
       false,
       true,
       1,
       0},
      {"empty Location",
       {"HTTP/1.1 302\r\n", "Location: \r\n", "Location: /x\r\n", "\r\n"},
       302,
       true,
       false,
       1,
       1},
      {"followed by libcurl",
       {"HTTP/1.1 301\r\n", "Location: /a\r\n", "\r\n", follows, "HTTP/2 200\r\n", "\r\n"},
       200,
       true,
       false,
       2,
       1},
      {"a status that libcurl follows and the track does not",
       {"HTTP/1.1 300\r\n", "Location: /a\r\n", "\r\n", follows, "HTTP/2 404\r\n", "\r\n"},
       404,
       true,
       false,
       2,
       2},
      {"trailers", {"HTTP/2 200\r\n", "\r\n", "Location: /x\r\n", "\r\n"}, 200, true, false, 1, 1},
      {"trailers that look like a status line",
       {"HTTP/1.1 200\r\n", "\r\n", "HTTP/x: 1\r\n", "Location: /x\r\n", " \r\n"},
       200,
       true,
       false,
       1,
       1},
      {"trailers of a redirect that the program follows",
       {"HTTP/1.1 302\r\n", "Location: /next\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"},
       302,
       false,
       true,
       1,
       0},
      {"trailers of a redirect that libcurl follows",
       {"HTTP/1.1 302\r\n", "Location: /a\r\n", "\r\n", "HTTP/x: 200\r\n", "\r\n", follows,
        "HTTP/2 404\r\n", "\r\n"},
       404,
       true,
       false,
       2,
       1},
  };
  // With "interim first", the 100 and the 404 each begin a response, but only the 404's empty line
  // ends the final header. Under "empty Location" the first, empty Location leaves the 302 final
  // despite the later "/x". Status 300 is not one of the five, so both its block and the 404's
  // count as final headers. Once a block has ended, lines that come with no rise in the count are
  // trailers, so "HTTP/1.1 200 OK" after the 302 starts nothing.
  for (const auto& c : cases) {
    responseTrack track;
    const auto steps = tracked(track, c.lines);
    EXPECT_EQ(track.status, c.status) << c.name;
    EXPECT_EQ(track.headerDone, c.headerDone) << c.name;
    EXPECT_EQ(track.redirect, c.redirect) << c.name;
    EXPECT_EQ(std::ranges::count(steps, headerStep::newResponse), c.responses) << c.name;
    EXPECT_EQ(std::ranges::count(steps, headerStep::finalHeader), c.finalHeaders) << c.name;
  }
}

TEST(ResponseTrack, TrailerFieldsChangeNothing) {
  const std::vector<std::string_view> trailer = {
      "HTTP/x: 1\r\n",
      "HTTP/1.1 302 Found\r\n",
      "Location: /elsewhere\r\n",
      "Content-Encoding: br\r\n",
      " \r\n",
      "\r\n",
  };
  const std::vector<std::string_view> blocks[] = {
      {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip\r\n", "\r\n"},
      {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n", "\r\n"},
      {"HTTP/1.1 404\r\n", "\r\n"},
  };
  for (const auto& block : blocks) {
    responseTrack track;
    static_cast<void>(tracked(track, block));
    // A copy taken after the block, so the whole track can be compared after the trailer lines.
    const responseTrack before = track;
    for (const auto step : tracked(track, trailer)) EXPECT_EQ(step, headerStep::other) << block[0];
    EXPECT_EQ(track, before) << block[0];
  }
}

TEST(ResponseTrack, KeepsTheFinalBodyWithinItsLimit) {
  responseTrack track;
  std::string kept;
  const auto take = [&](std::string_view piece) {
    // Here 10 reads as the final body's limit and 6 as a redirect's: "moved" is 5 bytes and fits
    // under 6, but ".." would bring it to 7. A redirect's bytes are counted but never given to the
    // keeper.
    return takeBody(track, piece, kept.size(), 10, 6,
                    [&kept](std::string_view bytes) { kept += bytes; });
  };
  static_cast<void>(tracked(track, {"HTTP/1.1 302\r\n", "Location: /next\r\n", "\r\n"}));
  EXPECT_EQ(take("moved"), 5U) << "a redirect's body is skipped";
  EXPECT_EQ(take(".."), 0U) << "past the redirect's limit";

  // The follows marker raises the count, so the 200 begins a new response, and its body is the one
  // that is kept.
  static_cast<void>(tracked(track, {follows, "HTTP/1.1 200\r\n", "\r\n"}));
  // Ten bytes fill the limit exactly. The next byte is refused, and tooLarge is set.
  EXPECT_EQ(take("0123456789"), 10U);
  EXPECT_EQ(take("!"), 0U);
  EXPECT_EQ(kept, "0123456789");
  EXPECT_TRUE(track.tooLarge);
}

TEST(ResponseTrack, ReadsTheContentCodingsOfTheFinalResponse) {
  struct {
    std::string_view codings;
    bool gzip;
  } const cases[] = {
      {"gzip", true},        {"GZIP", true},
      {"x-gzip", true},      {" gzip , identity", true},
      {"none,gzip", true},   {"gzip,,", true},
      {"", false},           {"identity", false},
      {"br", false},         {"deflate, gzip", false},
      {"gzip, gzip", false}, {"gzip;q=1", false},
  };
  // Case aside, "gzip" or "x-gzip" must be the only real coding: "identity", "none" and empty
  // entries are passed over, a second coding or a parameter makes the result false, and so does an
  // empty value.
  for (const auto& c : cases) EXPECT_EQ(gzipCoded(c.codings), c.gzip) << c.codings;

  responseTrack track;
  static_cast<void>(
      tracked(track, {"HTTP/1.1 302\r\n", "Content-Encoding: br\r\n", "Location: /x\r\n", "\r\n",
                      follows, "HTTP/2 200\r\n", "content-encoding: identity\r\n",
                      "Content-Encoding:  gzip\r\n", "\r\n", "Content-Encoding: br\r\n"}));
  // The Content-Encoding values of the final block only, each trimmed and joined with commas. The
  // redirect's "br" and the trailer's "br" are both left out.
  EXPECT_EQ(track.codings, "identity,gzip") << "the final block's fields only, trailers aside";
}
