#include "utility/hex_text.h"

#include <array>
#include <cstring>

#include "runtime/pump.h"

namespace {

// The value of a hex digit byte, or -1 for any other byte.
int HexDigitValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - 48;
  if (c >= 'A' && c <= 'F') return c - 55;
  if (c >= 'a' && c <= 'f') return c - 87;
  return -1;
}

}  // namespace

std::int64_t HexTextToInt64(const Text& text) {
  const ByteString bytes = ToBytes(text);
  // Slot 1 holds the most significant of 16 digits, slot 16 the least.
  std::array<std::uint8_t, 17> slots{};
  int k = 16;
  for (std::size_t p = bytes.size(); p >= 1 && k >= 1; --p) {
    const int digit = HexDigitValue(bytes[p - 1]);
    if (digit >= 0) slots[static_cast<std::size_t>(k--)] = static_cast<std::uint8_t>(digit);
  }
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  for (int s = 1; s <= 8; ++s) high = high * 16u + slots[static_cast<std::size_t>(s)];
  for (int s = 9; s <= 16; ++s) low = low * 16u + slots[static_cast<std::size_t>(s)];
  // Bytes 0..3 of the result are the low word, bytes 4..7 the high word.
  const std::uint64_t pattern = (static_cast<std::uint64_t>(high) << 32) | low;
  std::int64_t result;
  std::memcpy(&result, &pattern, sizeof result);
  return result;
}

ByteString HexTextToBytes(const Text& text) {
  const std::int32_t n = TextLength(text);
  ByteString result;
  result.reserve(static_cast<std::size_t>(n / 2 + 1));
  for (std::int32_t i = 1; i <= n; i += 2) {
    result.push_back(ToByte(HexTextToInt64(TextMid(text, i, 2))));
    PumpMessages();
  }
  return result;
}
