/*
 * Table tests for the hex text decoders. HexTextToInt64 skips every character that is not a hex
 * digit and keeps the last sixteen digits it reads, so longer input wraps into the signed 64-bit
 * range. HexTextToBytes instead pairs characters by position, making one byte from whichever
 * characters of a pair are digits, and a byte of its own from a lone last character.
 */
#include "utility/hex_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct Int64Case {
  const char* name;
  Text text;
  std::int64_t expected;
};

class HexTextToInt64Cases : public ::testing::TestWithParam<Int64Case> {};

TEST_P(HexTextToInt64Cases, Decodes) { EXPECT_EQ(HexTextToInt64(GetParam().text), GetParam().expected); }

// The lead byte 0x81 is skipped, but its trail byte still reads as the digit A, giving 10; the
// full-width digits hold no hex-digit byte and give 0. "3F 41" splits as "3F", " 4", "1", hence
// three bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, HexTextToInt64Cases,
    ::testing::Values(
        Int64Case{"Empty", "", 0}, Int64Case{"Upper", "3F", 63}, Int64Case{"Lower", "3f", 63},
        Int64Case{"LeadingNonDigit", "G1", 1}, Int64Case{"TrailingNonDigit", "1G", 1}, Int64Case{"NoDigit", "GG", 0},
        Int64Case{"Prefix", "0x1F", 31}, Int64Case{"NoSign", "-5", 5}, Int64Case{"Spaces", "1 2 3", 0x123},
        Int64Case{"LowWordOnly", "FFFFFFFF", 4294967295LL}, Int64Case{"LowWordHighBit", "80000000", 2147483648LL},
        Int64Case{"Max", "7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
        Int64Case{"Min", "8000000000000000", std::numeric_limits<std::int64_t>::min()},
        Int64Case{"AllOnes", "FFFFFFFFFFFFFFFF", -1},
        Int64Case{"OnlyLast16Digits", "123456789ABCDEF01234", 0x56789ABCDEF01234LL},
        Int64Case{"SeventeenDigits", "00000000000000010", 16},
        Int64Case{"DoubleByteTrailIsADigit", "\x81\x41", 10},
        Int64Case{"FullWidthDigitsAreNot", "\xA3\xB1\xA3\xB2", 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct BytesCase {
  const char* name;
  Text text;
  ByteString expected;
};

class HexTextToBytesCases : public ::testing::TestWithParam<BytesCase> {};

TEST_P(HexTextToBytesCases, Decodes) { EXPECT_EQ(HexTextToBytes(GetParam().text), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, HexTextToBytesCases,
    ::testing::Values(BytesCase{"Empty", "", {}}, BytesCase{"OnePair", "3F", {0x3F}},
                      BytesCase{"OddLength", "ABC", {0xAB, 0x0C}}, BytesCase{"Lower", "a1b2c3", {0xA1, 0xB2, 0xC3}},
                      BytesCase{"DigitSecond", "G1", {0x01}}, BytesCase{"DigitFirst", "1G", {0x01}},
                      BytesCase{"ZeroThenNonDigit", "0G", {0x00}}, BytesCase{"NoDigits", "zz", {0x00}},
                      BytesCase{"PairsByPosition", "3F 41", {0x3F, 0x04, 0x01}},
                      BytesCase{"NulNeverStored", "00", {0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

// n characters give (n + 1) / 2 bytes whatever they are, e.g. 41 give 21 and the 40-digit text
// gives 20.
TEST(HexTextToBytes, ResultLengthIsHalfTheTextRoundedUp) {
  for (int n = 0; n <= 41; ++n) {
    const Text text(static_cast<std::size_t>(n), 'f');
    EXPECT_EQ(HexTextToBytes(text).size(), static_cast<std::size_t>((n + 1) / 2)) << n;
  }
  EXPECT_EQ(HexTextToBytes("000102030405060708090A0B0C0D0E0F10111213").size(), 20u);
}

// Mixed case decodes alike, and the caller's text is left as it was.
TEST(HexTextToBytes, LeavesTheTextUnchanged) {
  const Text text = "DEADbeef";
  const Text copy = text;
  EXPECT_EQ(HexTextToBytes(text), (ByteString{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(text, copy);
}

}  // namespace
