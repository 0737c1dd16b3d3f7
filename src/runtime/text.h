// Texts and byte strings of the runtime.
//
// A Text holds GBK (code page 936) bytes without a terminating NUL inside it; lengths and
// positions count bytes, positions start at 1. An empty Text and a "null" one are the same.
// A ByteString is a counted block of bytes that may hold NULs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/value_array.h"

using Text = std::string;
using ByteString = std::vector<std::uint8_t>;
using TextArray = ValueArray<Text>;

// The bytes of a ByteString up to its first NUL (all of them when there is none).
Text ToText(const ByteString& bytes);

// A Text's bytes without the terminating NUL.
ByteString ToBytes(const Text& text);
// One byte.
ByteString ToBytes(std::uint8_t byte);
// The four bytes of a 32-bit integer, little-endian.
ByteString ToBytes(std::int32_t value);

// The low 8 bits.
std::uint8_t ToByte(std::int64_t value);

// Decimal integer at the start of a text: full-width forms of ASCII characters count as
// those characters and the ideographic space as a space; leading white space is skipped,
// an optional sign read, digits taken up to the first other character; 0 when there are
// none; a value beyond 32 bits keeps its low 32 bits.
std::int32_t ToInt(const Text& text);

// Decimal number at the start of a text (same mapping of full-width forms and white
// space), with optional sign, fraction and exponent; 0 when the text does not begin with one.
double ToNumber(const Text& text);

// The pieces of a text between delimiters. A byte with its high bit set takes the byte
// after it as one character, so a delimiter byte inside a double-byte character does not
// split. Two delimiters in a row give an empty piece; the remainder after the last
// delimiter is a piece only if it is not empty; an empty text gives no pieces.
TextArray SplitText(const Text& text, const Text& delimiter);

std::int32_t TextLength(const Text& text);
std::int32_t BytesLength(const ByteString& bytes);

// The bytes from 1-based `start`, `count` long, clipped at the end of the text; empty when
// start lies outside 1..length or count is 0 or less. Bytes only, no regard to characters.
Text TextMid(const Text& text, std::int32_t start, std::int32_t count);

// n zero bytes; empty for n <= 0.
ByteString ZeroBytes(std::int32_t n);

// n spaces; empty for n <= 0.
Text SpaceText(std::int32_t n);

// A..Z become a..z; a byte of 0x80 or above and the byte after it stay unchanged.
Text ToLowerAscii(const Text& text);

// Forward search for `what` in `text`, byte for byte, stepping over double-byte
// characters as units so that no match begins on a trail byte. Returns the 1-based
// position of the first match at or after `start` (default 1), or -1. With ignoreCase the
// ASCII letters compare without regard to case. An empty `what` is found at the start
// position of any non-empty text and in no empty one.
std::int32_t FindText(const Text& text, const Text& what,
                      std::optional<std::int32_t> start = std::nullopt, bool ignoreCase = false);

// Bit operations on 32-bit integers, folded from left to right.
template <class... Rest>
constexpr std::int32_t BitAnd(std::int32_t first, Rest... rest) {
  return (first & ... & static_cast<std::int32_t>(rest));
}
template <class... Rest>
constexpr std::int32_t BitOr(std::int32_t first, Rest... rest) {
  return (first | ... | static_cast<std::int32_t>(rest));
}
template <class... Rest>
constexpr std::int32_t BitXor(std::int32_t first, Rest... rest) {
  return (first ^ ... ^ static_cast<std::int32_t>(rest));
}

// 32-bit shifts by count AND 31; the right shift is arithmetic.
constexpr std::int32_t ShiftLeft(std::int32_t value, std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << (count & 31));
}
constexpr std::int32_t ShiftRight(std::int32_t value, std::int32_t count) {
  return value >> (count & 31);
}
