/*
 * Tests Rc4Crypt and Rc4Decrypt against known keystreams and text vectors, and pins the edge
 * behaviour: empty data, an empty key, keys over 256 bytes, NUL bytes in data and double-byte key
 * characters. Each call schedules the key afresh and starts at the first keystream byte, so
 * splitting data across calls does not continue the stream. Keys are Text, used byte by byte.
 */
#include "utility/rc4.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Test-only hex reader on std::stoi; an odd last character is ignored.
ByteString Hex(const std::string& hex) {
  ByteString out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Lets a key hold arbitrary bytes, not only printable text.
Text KeyOf(const std::string& hex) {
  const ByteString bytes = Hex(hex);
  return Text(bytes.begin(), bytes.end());
}

struct KeystreamCase {
  const char* name;
  std::string keyHex;
  std::string keystreamHex;  // first 16 keystream bytes
};

class Rc4Keystream : public ::testing::TestWithParam<KeystreamCase> {};

// Enciphering zeros yields the bare keystream.
TEST_P(Rc4Keystream, MatchesPublishedVectorsAtOffsetZero) {
  const auto& c = GetParam();
  EXPECT_EQ(Rc4Crypt(ByteString(16, 0), KeyOf(c.keyHex)), Hex(c.keystreamHex));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc6229, Rc4Keystream,
    ::testing::Values(KeystreamCase{"key40", "0102030405", "b2396305f03dc027ccc3524a0a1118a8"},
                      KeystreamCase{"key56", "01020304050607", "293f02d47f37c9b633f2af5285feb46b"},
                      KeystreamCase{"key64", "0102030405060708", "97ab8a1bf0afb96132f2f67258da15a8"},
                      KeystreamCase{"key128", "0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rc4, ClassicTextVectors) {
  EXPECT_EQ(Rc4Crypt(ToBytes(Text("Plaintext")), "Key"), Hex("bbf316e8d940af0ad3"));
  EXPECT_EQ(Rc4Crypt(ToBytes(Text("pedia")), "Wiki"), Hex("1021bf0420"));
  EXPECT_EQ(Rc4Crypt(ToBytes(Text("Attack at dawn")), "Secret"), Hex("4543cb48deea40ac797757fb1333"));
}

TEST(Rc4, EmptyDataGivesEmptyResultForEveryKey) {
  EXPECT_TRUE(Rc4Crypt(ByteString(), "Key").empty());
  EXPECT_TRUE(Rc4Crypt(ByteString(), "").empty());
}

TEST(Rc4, EmptyKeyRunsTheKeystreamOnTheIdentityPermutation) {
  // With an empty key the schedule leaves the identity permutation, and the expected bytes are the
  // keystream that table gives.
  EXPECT_EQ(Rc4Crypt(ByteString(8, 0), ""), Hex("0205070d0d171f28"));
  EXPECT_EQ(Rc4Crypt(ToBytes(Text("abc")), ""), Hex("636764"));
}

TEST(Rc4, OnlyTheFirst256KeyBytesCount) {
  Text key;
  for (int i = 0; i < 256; ++i) key.push_back(static_cast<char>(i * 7 + 3));
  // Long enough that a change to the last schedule step shows in the keystream.
  const ByteString data(4096, 0x5A);
  // Bytes past the 256th do not enter the schedule, while dropping the 256th changes the stream.
  EXPECT_EQ(Rc4Crypt(data, key + "tail that must not matter"), Rc4Crypt(data, key));
  EXPECT_NE(Rc4Crypt(data, key.substr(0, 255)), Rc4Crypt(data, key));
}

TEST(Rc4, RoundTripsAndKeepsZeroBytes) {
  const ByteString data{0x00, 0x41, 0x00, 0xFF, 0x7F, 0x00};
  const ByteString enciphered = Rc4Crypt(data, "K,1");
  EXPECT_EQ(enciphered.size(), data.size());
  EXPECT_EQ(Rc4Decrypt(enciphered, "K,1"), data);
}

// part1 matches the start of the one-call result, but part2 does not continue it.
TEST(Rc4, EveryCallStartsTheKeystreamAfresh) {
  const ByteString whole = ToBytes(Text("0123456789abcdef"));
  const ByteString first(whole.begin(), whole.begin() + 6);
  const ByteString second(whole.begin() + 6, whole.end());
  const ByteString inOne = Rc4Crypt(whole, "Key");
  const ByteString part1 = Rc4Crypt(first, "Key");
  const ByteString part2 = Rc4Crypt(second, "Key");
  EXPECT_EQ(part1, ByteString(inOne.begin(), inOne.begin() + 6));
  EXPECT_NE(part2, ByteString(inOne.begin() + 6, inOne.end()));
  // The second call enciphers with keystream bytes 0.., like a call of its own.
  ByteString keystream = Rc4Crypt(ByteString(second.size(), 0), "Key");
  // XORing the bare keystream with the plaintext rebuilds what a fresh call must give.
  for (std::size_t i = 0; i < second.size(); ++i) keystream[i] ^= second[i];
  EXPECT_EQ(part2, keystream);
}

TEST(Rc4, DoubleByteKeyCharactersUseBothBytes) {
  // "找" is two GBK bytes; a key of only its first byte must give another stream.
  const Text key = "找";
  ASSERT_EQ(key.size(), 2u);
  const ByteString data(8, 0);
  // Both bytes of the character go into the key, as if given as those raw bytes.
  EXPECT_EQ(Rc4Crypt(data, key), Rc4Crypt(data, KeyOf("D5D2")));
  EXPECT_NE(Rc4Crypt(data, key), Rc4Crypt(data, key.substr(0, 1)));
}

}  // namespace
