/*
 * Checks the blink period taken from text against a table of inputs, then the truncation of a
 * double to a signed 32-bit value at the edges of the 64-bit range, where a result comes from the
 * low 32 bits or is 0.
 */
#include "app/blink_period.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// One table row: name becomes the test's suffix, text is the input and expected is the period it
// must give.
struct PeriodCase {
  const char* name;
  Text text;
  std::int32_t expected;
};

class BlinkPeriodCases : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(BlinkPeriodCases, FromComboText) { EXPECT_EQ(BlinkPeriodFromText(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, BlinkPeriodCases,
    ::testing::Values(
        PeriodCase{"ListItem", "100", 100}, PeriodCase{"Fraction", "250.9", 250}, PeriodCase{"Exponent", "1e3", 1000},
        PeriodCase{"Negative", "-50", 0}, PeriodCase{"NegativeFraction", "-0.9", 0},
        PeriodCase{"FullWidthDigits", "\xA3\xB1\xA3\xB0\xA3\xB0", 100}, PeriodCase{"Empty", "", 0},
        PeriodCase{"Letters", "abc", 0}, PeriodCase{"TrailingUnit", " 300ms", 300}, PeriodCase{"Zero", "0", 0},
        // The low 32 bits decide: 2^32 + 100 is 100, 2^31 wraps to a negative period.
        PeriodCase{"LowBits", "4294967396", 100}, PeriodCase{"WrapsNegative", "2147483648", 0},
        PeriodCase{"LargestPeriod", "2147483647", 2147483647},
        PeriodCase{"BeyondInt64", "1e19", 0}, PeriodCase{"BeyondDouble", "1e999", 0},
        PeriodCase{"NegativeBeyondInt64", "-1e19", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Truncation is toward zero and keeps the low 32 bits as a signed value, so 4294967295 (2^32 - 1)
// gives -1, -1.5 gives -1, and -2147483649 wraps to 2^32 - 2^31 - 1 = 2147483647. NaN, the
// infinities and magnitudes of 2^63 and above give 0.
TEST(TruncateToInt32, EdgesOfTheInt64Range) {
  constexpr double kTwo63 = 9223372036854775808.0;
  EXPECT_EQ(TruncateToInt32(kTwo63), 0);
  EXPECT_EQ(TruncateToInt32(-kTwo63), 0);  // int64 minimum: its low 32 bits are 0
  EXPECT_EQ(TruncateToInt32(std::nextafter(kTwo63, 0.0)), -1024);  // 2^63 - 1024, the largest inside
  EXPECT_EQ(TruncateToInt32(4294967295.0), -1);
  EXPECT_EQ(TruncateToInt32(-1.5), -1);
  EXPECT_EQ(TruncateToInt32(-2147483649.0), 2147483647);
  EXPECT_EQ(TruncateToInt32(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(TruncateToInt32(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(TruncateToInt32(-std::numeric_limits<double>::infinity()), 0);
}

}  // namespace
