/*
 * Converts between the runtime's GBK text and byte strings, parses numbers, and splits, slices and
 * searches text. ToInt and ToNumber first run the text through NarrowForms, so full-width digits
 * and signs parse like ASCII ones. Each then reads only a leading number and ignores what follows.
 * SplitText, ToLowerAscii and FindText step by CharLength, so a double-byte character is never cut
 * in two or matched from its trail byte. Positions given and returned are 1-based byte offsets,
 * and FindText returns -1 when nothing is found.
 */
#include "runtime/text.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every byte with the high bit set counts as the lead of a double-byte character; CharLength still
// gives 1 for such a byte at the text's end.
bool IsLeadByte(unsigned char c) { return c >= 0x80; }

// The text with GBK full-width forms of ASCII characters (A3 A1..A3 FE) replaced by those
// characters and the ideographic space (A1 A1) by a space. Any other double-byte character
// becomes one byte that no number parser accepts.
std::string NarrowForms(const Text& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!IsLeadByte(c)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A lead byte at the very end has no trail byte, so it becomes the unparseable byte and ends
    // the loop.
    if (i + 1 >= text.size()) {
      out.push_back('\x80');
      break;
    }
    const auto trail = static_cast<unsigned char>(text[i + 1]);
    if (c == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
      // Example: A3 B1 (full-width '1') gives B1 - 80 = 0x31, which is '1'.
      out.push_back(static_cast<char>(trail - 0x80));
    } else if (c == 0xA1 && trail == 0xA1) {
      out.push_back(' ');
    } else {
      out.push_back('\x80');
    }
    ++i;
  }
  return out;
}

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipSpace(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && IsSpace(s[i])) ++i;
  return i;
}

// Length in bytes of the character that starts at `i`.
std::size_t CharLength(const Text& text, std::size_t i) {
  return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

Text ToText(const ByteString& bytes) {
  const auto* data = reinterpret_cast<const char*>(bytes.data());
  // The text ends at the first NUL byte: bytes 41 00 42 give the one-character text "A".
  const void* nul = bytes.empty() ? nullptr : std::memchr(data, 0, bytes.size());
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : bytes.size();
  return Text(data, n);
}

ByteString ToBytes(const Text& text) { return ByteString(text.begin(), text.end()); }

ByteString ToBytes(std::uint8_t byte) { return ByteString{byte}; }

// Little-endian: 1 gives 01 00 00 00, and -1 gives FF FF FF FF.
ByteString ToBytes(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  return ByteString{static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                    static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
}

std::uint8_t ToByte(std::int64_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Leading spaces are skipped, then an optional sign and digits are read; text with no digits gives
// 0. Digits accumulate modulo 2^32, so "4294967297" gives 1.
std::int32_t ToInt(const Text& text) {
  const std::string s = NarrowForms(text);
  std::size_t i = SkipSpace(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::uint32_t value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) value = value * 10u + static_cast<std::uint32_t>(s[i] - '0');
  // Negating in unsigned arithmetic lets "-2147483648" yield the lowest int32 without signed
  // overflow.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

double ToNumber(const Text& text) {
  const std::string s = NarrowForms(text);
  std::size_t i = SkipSpace(s);
  const std::size_t begin = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t mantissa = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  std::size_t digits = i - mantissa;
  if (i < s.size() && s[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    digits += i - fraction;
  }
  // A sign or dot without any digit, such as "-.", gives 0 without calling strtod.
  if (digits == 0) return 0.0;
  // An exponent is kept only when digits follow it: "1e+" reads as 1, while "2e3" reads as 2000.
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && IsDigit(s[j])) {
      while (j < s.size() && IsDigit(s[j])) ++j;
      i = j;
    }
  }
  // The prefix is a plain decimal number now, which strtod reads the same in every locale
  // that uses '.' (the program never changes the C locale).
  return std::strtod(s.substr(begin, i - begin).c_str(), nullptr);
}

TextArray SplitText(const Text& text, const Text& delimiter) {
  TextArray pieces;
  if (text.empty()) return pieces;
  if (delimiter.empty()) {
    pieces.Append(text);
    return pieces;
  }
  std::size_t pieceStart = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, delimiter.size(), delimiter) == 0) {
      pieces.Append(text.substr(pieceStart, i - pieceStart));
      i += delimiter.size();
      pieceStart = i;
    } else {
      i += CharLength(text, i);
    }
  }
  // A trailing delimiter adds no empty last piece, but a leading one does add an empty first
  // piece: "a,b," gives "a","b", and ",a" gives "","a".
  if (pieceStart < text.size()) pieces.Append(text.substr(pieceStart));
  return pieces;
}

std::int32_t TextLength(const Text& text) { return static_cast<std::int32_t>(text.size()); }

std::int32_t BytesLength(const ByteString& bytes) { return static_cast<std::int32_t>(bytes.size()); }

Text TextMid(const Text& text, std::int32_t start, std::int32_t count) {
  const auto length = static_cast<std::int64_t>(text.size());
  // Start and count are in bytes, and substr clamps a count that runs past the end:
  // TextMid("abcdef", 2, 9) gives "bcdef".
  if (start < 1 || start > length || count <= 0) return Text();
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

ByteString ZeroBytes(std::int32_t n) { return n > 0 ? ByteString(static_cast<std::size_t>(n), 0) : ByteString(); }

Text SpaceText(std::int32_t n) { return n > 0 ? Text(static_cast<std::size_t>(n), ' ') : Text(); }

Text ToLowerAscii(const Text& text) {
  Text out = text;
  // Only the first byte of each character is folded, so a trail byte in the range 'A' to 'Z' keeps
  // its case.
  for (std::size_t i = 0; i < out.size(); i += CharLength(out, i)) out[i] = FoldAscii(out[i]);
  return out;
}

std::int32_t FindText(const Text& text, const Text& what, std::optional<std::int32_t> start, bool ignoreCase) {
  if (ignoreCase) return FindText(ToLowerAscii(text), ToLowerAscii(what), start, false);
  if (text.empty()) return -1;
  const std::int32_t from = start.value_or(1);
  if (from < 1 || from > TextLength(text)) return -1;
  // Walk character by character from the text's start, so that no match begins on a trail byte.
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    // A match must begin on a character boundary at byte position `from` or later; with from = 2
    // in "abab", the search for "ab" returns 3.
    if (static_cast<std::int64_t>(i) + 1 < from) continue;
    if (text.compare(i, what.size(), what) == 0) return static_cast<std::int32_t>(i + 1);
  }
  return -1;
}
