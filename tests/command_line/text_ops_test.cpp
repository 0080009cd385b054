#include "command_line/text_ops.h"
#include <gtest/gtest.h>
TEST(Placeholder, X) { EXPECT_EQ(lowerCase("A"), "a"); }
