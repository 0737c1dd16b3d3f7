#include "runtime/text.h"

#include <gtest/gtest.h>

TEST(Smoke, Builds) { EXPECT_EQ(TextLength("abc"), 3); }
