// Fuzz target for the text operations: each one against a plain reference form written
// here, with the character boundaries worked out up front instead of walked.
// Input: byte 0 the length (0..7) of the searched or delimiter text, bytes 1-2 and 3-4 a
// start and a count (16-bit, signed), then that text, then the text itself.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/blink_period.h"
#include "runtime/text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Where characters start: a byte of 0x80 or above takes the next byte with it, unless it is last.
std::vector<bool> CharacterStarts(const Text& text) {
  std::vector<bool> starts(text.size(), false);
  for (std::size_t i = 0; i < text.size();) {
    starts[i] = true;
    i += static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
  }
  return starts;
}

// Full-width A3 A1..A3 FE as the ASCII character, A1 A1 as a space, any other double-byte
// character (or a lead byte left alone at the end) as a byte no number contains.
std::string NumberCharacters(const Text& text) {
  std::string out;
  const std::vector<bool> starts = CharacterStarts(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!starts[i]) continue;
    const auto c = static_cast<unsigned char>(text[i]);
    const bool pair = c >= 0x80 && i + 1 < text.size();
    const auto trail = pair ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c < 0x80) out += static_cast<char>(c);
    else if (pair && c == 0xA3 && trail >= 0xA1 && trail <= 0xFE) out += static_cast<char>(trail - 0x80);
    else if (pair && c == 0xA1 && trail == 0xA1) out += ' ';
    else out += '#';
  }
  return out;
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::int32_t ReferenceToInt(const Text& text) {
  const std::string s = NumberCharacters(text);
  std::size_t i = 0;
  while (i < s.size() && Space(s[i])) ++i;
  int sign = 1;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) sign = s[i++] == '-' ? -1 : 1;
  std::uint64_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = (value * 10 + static_cast<unsigned>(s[i] - '0')) & 0xFFFFFFFF;
  if (sign < 0) value = (0x100000000 - value) & 0xFFFFFFFF;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// strtod over the longest start made only of white space and the characters a decimal
// number can hold: no hex form, no inf, no nan can get through.
double ReferenceToNumber(const Text& text) {
  const std::string s = NumberCharacters(text);
  std::size_t end = 0;
  while (end < s.size() && Space(s[end])) ++end;
  while (end < s.size() && s[end] != '\0' && std::strchr("0123456789.eE+-", s[end])) ++end;
  return std::strtod(s.substr(0, end).c_str(), nullptr);
}

// The text is scanned from its start, and again from just after each delimiter found.
std::vector<Text> ReferenceSplit(const Text& text, const Text& delimiter) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  if (delimiter.empty()) return {text};
  Text rest = text;
  for (;;) {
    const std::vector<bool> starts = CharacterStarts(rest);
    std::size_t at = 0;
    while (at < rest.size() && !(starts[at] && rest.compare(at, delimiter.size(), delimiter) == 0)) ++at;
    if (at == rest.size()) break;
    pieces.push_back(rest.substr(0, at));
    rest = rest.substr(at + delimiter.size());
  }
  if (!rest.empty()) pieces.push_back(rest);
  return pieces;
}

std::int32_t ReferenceFind(const Text& text, const Text& what, std::int32_t start) {
  if (text.empty() || start < 1 || start > static_cast<std::int64_t>(text.size())) return -1;
  const std::vector<bool> starts = CharacterStarts(text);
  for (std::size_t i = static_cast<std::size_t>(start - 1); i < text.size(); ++i)
    if (starts[i] && text.compare(i, what.size(), what) == 0) return static_cast<std::int32_t>(i + 1);
  return -1;
}

Text ReferenceLower(const Text& text) {
  Text out = text;
  const std::vector<bool> starts = CharacterStarts(text);
  for (std::size_t i = 0; i < out.size(); ++i)
    if (starts[i] && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  return out;
}

Text ReferenceMid(const Text& text, std::int32_t start, std::int32_t count) {
  if (start < 1 || count <= 0) return Text();
  const std::int64_t last = std::min<std::int64_t>(std::int64_t{start} + count - 1, static_cast<std::int64_t>(text.size()));
  Text out;
  for (std::int64_t p = start; p <= last; ++p) out += text[static_cast<std::size_t>(p - 1)];
  return out;
}

// The blink period: the number's whole part, its low 32 bits when it fits 64 bits, else 0;
// negative periods are 0.
std::int32_t ReferencePeriod(double number) {
  if (!(std::fabs(number) < 9223372036854775808.0) && number != -9223372036854775808.0) return 0;
  const long double whole = std::trunc(static_cast<long double>(number));
  const long double wrapped = std::fmod(whole, 4294967296.0L);
  const auto low = static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped < 0 ? wrapped + 4294967296.0L : wrapped));
  const auto period = static_cast<std::int32_t>(low);
  return period < 0 ? 0 : period;
}

std::int32_t Signed16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

// The extremes of 32 bits are reached by the two smallest 16-bit values.
std::int32_t Widen(std::int32_t v) {
  if (v == -32768) return INT32_MIN;
  if (v == 32767) return INT32_MAX;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::size_t whatLength = std::min<std::size_t>(data[0] % 8, size - 5);
  const std::int32_t start = Widen(Signed16(data + 1));
  const std::int32_t count = Widen(Signed16(data + 3));
  const Text what(reinterpret_cast<const char*>(data + 5), whatLength);
  const Text text(reinterpret_cast<const char*>(data + 5 + whatLength), size - 5 - whatLength);

  Check(ToInt(text) == ReferenceToInt(text));
  const double number = ToNumber(text);
  const double expected = ReferenceToNumber(text);
  Check(number == expected || (std::isnan(number) && std::isnan(expected)));
  Check(BlinkPeriodFromText(text) == ReferencePeriod(number));

  const TextArray pieces = SplitText(text, what);
  const std::vector<Text> expectedPieces = ReferenceSplit(text, what);
  Check(pieces.Count() == static_cast<std::int32_t>(expectedPieces.size()));
  for (std::int32_t i = 1; i <= pieces.Count(); ++i) Check(pieces[i] == expectedPieces[static_cast<std::size_t>(i - 1)]);

  Check(FindText(text, what) == ReferenceFind(text, what, 1));
  Check(FindText(text, what, start) == ReferenceFind(text, what, start));
  Check(FindText(text, what, start, true) == ReferenceFind(ReferenceLower(text), ReferenceLower(what), start));
  Check(ToLowerAscii(text) == ReferenceLower(text));

  Check(TextMid(text, start, count) == ReferenceMid(text, start, count));
  Check(TextLength(text) == static_cast<std::int32_t>(text.size()));
  return 0;
}
