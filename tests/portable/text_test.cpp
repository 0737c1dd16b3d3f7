/*
 * Tests the runtime text helpers, which work on bytes of double-byte text: conversion to 32-bit
 * integers and doubles, splitting, slicing, searching, byte conversion, bit operations and the
 * one-based TextArray. Several cases check that a trail byte is never taken as an ASCII character
 * or a delimiter, while the number converters read full-width digits, sign and ideographic space
 * like their ASCII forms. Positions and array indexes start at 1, and an out-of-range array index
 * ends the process.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies the pieces out so gtest can compare and print them as a vector.
std::vector<Text> Pieces(const TextArray& array) { return std::vector<Text>(array.begin(), array.end()); }

struct IntCase {
  const char* name;
  Text text;
  std::int32_t expected;
};

class ToIntCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(ToIntCases, Converts) { EXPECT_EQ(ToInt(GetParam().text), GetParam().expected); }

// ToInt skips leading blanks, takes one sign only if a digit follows at once, stops at the first
// other character and keeps the low 32 bits: "4294967297" gives 1, "2147483648" wraps to the
// minimum.
INSTANTIATE_TEST_SUITE_P(
    Table, ToIntCases,
    ::testing::Values(IntCase{"Empty", "", 0}, IntCase{"Plain", "380", 380}, IntCase{"DigitsThenLetters", "12px", 12},
                      IntCase{"BlankThenMinus", " -8", -8}, IntCase{"Plus", "+5", 5}, IntCase{"Letters", "abc", 0},
                      IntCase{"Tabs", "\t\n 42", 42}, IntCase{"SignAlone", "-", 0}, IntCase{"SignThenBlank", "- 4", 0},
                      IntCase{"FullWidthDigits", "１２", 12}, IntCase{"FullWidthSignAndDigits", "－３", -3},
                      IntCase{"IdeographicSpace", "　７", 7}, IntCase{"OtherDoubleByteStops", "9找9", 9},
                      IntCase{"Low32Bits", "4294967297", 1}, IntCase{"WrapsNegative", "2147483648", -2147483647 - 1},
                      IntCase{"MinusMin", "-2147483648", -2147483647 - 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
  const char* name;
  Text text;
  double expected;
};

class ToNumberCases : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ToNumberCases, Converts) { EXPECT_DOUBLE_EQ(ToNumber(GetParam().text), GetParam().expected); }

// ToNumber takes a sign, digits with an optional dot and exponent, and stops at anything else;
// "2e" gives 2, and hex, infinity and NaN spellings give 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ToNumberCases,
    ::testing::Values(NumberCase{"Empty", "", 0}, NumberCase{"Integer", "100", 100},
                      NumberCase{"Fraction", "250.9", 250.9}, NumberCase{"Exponent", "1e3", 1000},
                      NumberCase{"Negative", "-50", -50}, NumberCase{"FullWidth", "１００", 100},
                      NumberCase{"Letters", "abc", 0}, NumberCase{"LeadingDot", ".5", 0.5},
                      NumberCase{"TrailingDot", "7.", 7}, NumberCase{"ExponentWithoutDigits", "2e", 2},
                      NumberCase{"SignedExponent", "+1.5E-1x", 0.15}, NumberCase{"NoHex", "0x10", 0},
                      NumberCase{"NoInfinity", "inf", 0}, NumberCase{"NoNan", "nan", 0},
                      NumberCase{"BlankFirst", "  300ms", 300}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToNumber, HugeExponentsSaturateInsteadOfFailing) {
  // Overflow gives a value past 1e308 in the right direction rather than an error; underflow gives
  // 0.
  EXPECT_GT(ToNumber("1e400"), 1e308);
  EXPECT_LT(ToNumber("-1e400"), -1e308);
  EXPECT_EQ(ToNumber("1e-400"), 0.0);
}

struct SplitCase {
  const char* name;
  Text text;
  std::vector<Text> pieces;
};

class SplitTextCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextCases, Splits) { EXPECT_EQ(Pieces(SplitText(GetParam().text, "|")), GetParam().pieces); }

// A trailing delimiter adds no empty piece, but a leading one or two in a row do; empty text gives
// no pieces.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitTextCases,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"NoDelimiter", "abc", {"abc"}},
                      SplitCase{"Two", "a|b", {"a", "b"}}, SplitCase{"EmptyMiddle", "a||b", {"a", "", "b"}},
                      SplitCase{"TrailingDelimiterGivesNoEmptyPiece", "a|b|", {"a", "b"}},
                      SplitCase{"LeadingDelimiter", "|a", {"", "a"}}, SplitCase{"DelimiterOnly", "|", {""}},
                      SplitCase{"TwoTrailing", "a||", {"a", ""}},
                      // 0x7C ("|") as the trail byte of a GBK character does not split.
                      SplitCase{"TrailByteIsBar", "x|\x81\x7Cy|z", {"x", "\x81\x7Cy", "z"}},
                      SplitCase{"LeadByteAtEnd", "a|\x81", {"a", "\x81"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitText, MultiByteDelimiter) {
  EXPECT_EQ(Pieces(SplitText("a, b, c", ", ")), (std::vector<Text>{"a", "b", "c"}));
}

TEST(ToText, StopsAtTheFirstNul) {
  EXPECT_EQ(ToText(ByteString{'a', 'b', 0, 'c'}), "ab");
  EXPECT_EQ(ToText(ByteString{'a', 'b'}), "ab");
  EXPECT_EQ(ToText(ByteString{0, 'x'}), "");
  EXPECT_EQ(ToText(ByteString{}), "");
}

TEST(ToBytes, TextByteAndInteger) {
  EXPECT_EQ(ToBytes(Text("99")), (ByteString{0x39, 0x39}));
  EXPECT_EQ(ToBytes(Text()), ByteString{});
  EXPECT_EQ(ToBytes(std::uint8_t{0xAB}), ByteString{0xAB});
  // Integers become four little-endian bytes, in two's complement when negative.
  EXPECT_EQ(ToBytes(std::int32_t{0x11223344}), (ByteString{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(ToBytes(std::int32_t{-2}), (ByteString{0xFE, 0xFF, 0xFF, 0xFF}));
}

// The start is 1-based and the length in bytes; the result is clipped at the end, and a start of 0
// or less or past the end, or a length of 0 or less, gives empty text.
TEST(TextMid, ClipsAndRejects) {
  const Text text = "abcdef";
  EXPECT_EQ(TextMid(text, 1, 2), "ab");
  EXPECT_EQ(TextMid(text, 5, 10), "ef");
  EXPECT_EQ(TextMid(text, 6, 1), "f");
  EXPECT_EQ(TextMid(text, 7, 1), "");
  EXPECT_EQ(TextMid(text, 0, 3), "");
  EXPECT_EQ(TextMid(text, -1, 3), "");
  EXPECT_EQ(TextMid(text, 2, 0), "");
  EXPECT_EQ(TextMid(text, 2, -1), "");
  EXPECT_EQ(TextMid("", 1, 1), "");
  // Bytes only: half of a double-byte character is cut out as it stands.
  EXPECT_EQ(TextMid("找", 2, 1), "\xD2");
}

// Lengths count bytes, so two double-byte characters measure 4; negative sizes give empty results.
TEST(Lengths, CountBytes) {
  EXPECT_EQ(TextLength(""), 0);
  EXPECT_EQ(TextLength("找茬"), 4);
  EXPECT_EQ(BytesLength(ByteString{}), 0);
  EXPECT_EQ(BytesLength(ByteString{0, 0, 0}), 3);
  EXPECT_EQ(ZeroBytes(3), (ByteString{0, 0, 0}));
  EXPECT_TRUE(ZeroBytes(0).empty());
  EXPECT_TRUE(ZeroBytes(-4).empty());
  EXPECT_EQ(SpaceText(3), "   ");
  EXPECT_EQ(SpaceText(-1), "");
}

TEST(ToLowerAscii, LeavesDoubleByteCharactersAlone) {
  EXPECT_EQ(ToLowerAscii("ABC.Exe"), "abc.exe");
  // "\x81\x41": the trail byte 0x41 is the letter A in ASCII but part of a character here.
  EXPECT_EQ(ToLowerAscii("X\x81\x41Y"), "x\x81\x41y");
}

struct FindCase {
  const char* name;
  Text text;
  Text what;
  std::int32_t expected;
};

class FindTextCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextCases, Finds) { EXPECT_EQ(FindText(GetParam().text, GetParam().what), GetParam().expected); }

// The result is a 1-based byte position or -1; an empty pattern is found at 1 in non-empty text
// but not in empty text, and a match may begin only on a character's first byte.
INSTANTIATE_TEST_SUITE_P(
    Table, FindTextCases,
    ::testing::Values(FindCase{"AtStart", "Diffhawk", "Diff", 1}, FindCase{"Inside", "Diffhawk", "hawk", 5},
                      FindCase{"Missing", "Diffhawk", "Hawk", -1}, FindCase{"LongerThanText", "ab", "abc", -1},
                      FindCase{"EmptyInNonEmpty", "ab", "", 1}, FindCase{"EmptyInEmpty", "", "", -1},
                      FindCase{"AnyInEmpty", "", "a", -1}, FindCase{"Chinese", "美女找茬游戏", "找茬", 5},
                      // The trail byte 0x41 of "\x81\x41" is not a place a match may begin.
                      FindCase{"NotOnTrailByte", "\x81\x41" "BC", "ABC", -1},
                      FindCase{"AfterDoubleByte", "\x81\x41" "ABC", "ABC", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The start is 1-based, so 0 and a start past the end give -1; the fourth argument makes the match
// ignore case.
TEST(FindText, StartPositionAndCase) {
  EXPECT_EQ(FindText("abcabc", "abc", 2), 4);
  EXPECT_EQ(FindText("abcabc", "abc", 7), -1);
  EXPECT_EQ(FindText("abcabc", "abc", 0), -1);
  EXPECT_EQ(FindText("ABCabc", "abc", std::nullopt, true), 1);
  EXPECT_EQ(FindText("ABC", "abc"), -1);
}

// ShiftLeft(1, 33) gives 2, as if the count were taken modulo 32; ShiftRight keeps the sign of
// negative values.
TEST(BitOperations, FoldAndShift) {
  EXPECT_EQ(BitAnd(0x0F0F, 0x00FF), 0x000F);
  EXPECT_EQ(BitOr(1, 2, 4, 8), 15);
  EXPECT_EQ(BitXor(0xFF, 0x0F, 0x01), 0xF1);
  EXPECT_EQ(ShiftLeft(1, 33), 2);
  EXPECT_EQ(ShiftLeft(1, 31), -2147483647 - 1);
  EXPECT_EQ(ShiftRight(-16, 2), -4);
  EXPECT_EQ(ShiftRight(-1, 63), -1);
}

TEST(ValueArray, IsOneBased) {
  TextArray array;
  array.Append("first");
  array.Append("second");
  EXPECT_EQ(array.Count(), 2);
  EXPECT_EQ(array[1], "first");
  EXPECT_EQ(array[2], "second");
  EXPECT_FALSE(array.Has(0));
  EXPECT_FALSE(array.Has(3));
}

#ifndef _WIN32
// Under Windows the fatal error shows a message box; the program-level tests cover it there.
TEST(ValueArrayDeathTest, IndexOutOfRangeIsTheFatalRuntimeError) {
  TextArray array;
  array.Append("only");
  // Index 0 is as out of range as Count + 1; both end the process with code 255 and this message.
  EXPECT_EXIT(array[2], ::testing::ExitedWithCode(255), "runtime error 1");
  EXPECT_EXIT(array[0], ::testing::ExitedWithCode(255), "runtime error 1");
}
#endif

}  // namespace
