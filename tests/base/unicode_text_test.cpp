#include "base/unicode_text.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(LowerCase, TurnsEveryInvalidByteIntoReplacementCharacter) {
  // A truncated three-byte sequence, a lone continuation byte and an encoded surrogate.
  EXPECT_EQ(lowerCase("A\xe2\x82Z"), "a\xef\xbf\xbd\xef\xbf\xbdz");
  EXPECT_EQ(lowerCase("\x80"), "\xef\xbf\xbd");
  EXPECT_EQ(lowerCase("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}
