// Fuzz target for hex decoding: any bytes as text, against reference forms that take the
// digits as numbers rather than assembling the result's two 32-bit words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "utility/hex_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

int Digit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The last 16 digits, read as one unsigned number, as a two's-complement 64-bit value.
std::int64_t ReferenceInt64(const Text& text) {
  std::uint64_t value = 0;
  std::uint64_t weight = 1;
  int taken = 0;
  for (std::size_t i = text.size(); i-- > 0 && taken < 16;) {
    const int d = Digit(static_cast<unsigned char>(text[i]));
    if (d < 0) continue;
    value += static_cast<std::uint64_t>(d) * weight;
    weight *= 16;  // wraps to 0 after the 16th digit, when no more are taken
    ++taken;
  }
  return static_cast<std::int64_t>(value);
}

// One byte per two characters: both digits, or the one digit there is, or 0.
ByteString ReferenceBytes(const Text& text) {
  ByteString out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = Digit(static_cast<unsigned char>(text[i]));
    const int low = i + 1 < text.size() ? Digit(static_cast<unsigned char>(text[i + 1])) : -1;
    if (high >= 0 && low >= 0) out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    else out.push_back(static_cast<std::uint8_t>(high >= 0 ? high : low >= 0 ? low : 0));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Text text(reinterpret_cast<const char*>(data), size);
  Check(HexTextToInt64(text) == ReferenceInt64(text));
  const ByteString bytes = HexTextToBytes(text);
  Check(bytes.size() == (size + 1) / 2);
  Check(bytes == ReferenceBytes(text));
  return 0;
}
