/*
 * Enciphers or deciphers with RC4 under the key text's bytes: the identity permutation is shuffled
 * once by the key, then each data byte is XORed with the next keystream byte, so applying it twice
 * restores the data.
 */
#include "utility/rc4.h"

#include <array>
#include <numeric>
#include <utility>

ByteString Rc4Crypt(const ByteString& data, const Text& key) {
  const std::size_t n = data.size();
  if (n < 1) return ByteString();

  std::array<std::uint8_t, 256> s;
  std::iota(s.begin(), s.end(), std::uint8_t{0});

  const std::size_t keyLength = key.size();
  if (keyLength >= 1) {
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
      j = static_cast<std::uint8_t>(j + s[i] + static_cast<std::uint8_t>(key[i % keyLength]));
      std::swap(s[i], s[j]);
    }
  }

  ByteString out(n);
  std::uint8_t i = 0;
  std::uint8_t j = 0;
  for (std::size_t p = 0; p < n; ++p) {
    // The uint8_t wraparound keeps i and j in 0..255 with no modulo.
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    out[p] = data[p] ^ s[static_cast<std::uint8_t>(s[i] + s[j])];
  }
  return out;
}

ByteString Rc4Decrypt(const ByteString& data, const Text& key) { return Rc4Crypt(data, key); }
