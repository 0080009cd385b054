#include "base/base64.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace kelvaro;

TEST(Base64, UrlFormLeavesThePaddingOff) {
  struct {
    std::vector<std::uint8_t> bytes;
    std::string_view want;
  } const cases[] = {
      {{}, ""},
      {{0xfb}, "-w"},
      {{0xfb, 0xff}, "-_8"},
      {{0xfb, 0xff, 0xbf}, "-_-_"},
      {{'D', 'N', 'S', '!'}, "RE5TIQ"},
  };
  for (const auto& c : cases) EXPECT_EQ(base64Url(c.bytes), c.want) << c.want;
}
