/*
 * Checks the compiled-in configuration endpoint: the key's fixed shape, and that hex decoding
 * followed by RC4 deciphering gives text of the form host|port with a port from 1 to 65535.
 * DecipheredEndpoint repeats the start-up reading, so each test sees what the program would. When
 * the build keeps the default endpoint, one test also pins the exact plaintext, its NUL padding
 * and the default port.
 */
#include "app/config_endpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/text.h"
#include "utility/hex_text.h"
#include "utility/rc4.h"

namespace {

// The start-up sequence's reading of the endpoint: hex, RC4, text up to the first NUL.
ByteString DecipheredEndpoint() { return Rc4Decrypt(HexTextToBytes(kConfigEndpointText), kConfigEndpointKey); }

// Only the form is checked: 111 characters, upper-case letters and digits, and exactly one comma.
TEST(ConfigEndpoint, KeyHasItsFixedForm) {
  const std::string key = kConfigEndpointKey;
  EXPECT_EQ(key.size(), 111u);
  EXPECT_EQ(std::count(key.begin(), key.end(), ','), 1);
  EXPECT_TRUE(std::all_of(key.begin(), key.end(),
                          [](char c) { return c == ',' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }));
}

TEST(ConfigEndpoint, DeciphersToHostAndPort) {
  const TextArray pieces = SplitText(ToText(DecipheredEndpoint()), "|");
  ASSERT_GE(pieces.Count(), 2);
  EXPECT_FALSE(pieces[1].empty());
  // TextArray is one-based, so pieces[2] is the port after the host in pieces[1]; text with no
  // number reads as 0 and fails the lower bound.
  const double port = ToNumber(pieces[2]);
  EXPECT_GE(port, 1);
  EXPECT_LE(port, 65535);
}

TEST(ConfigEndpoint, DefaultIsTheReferenceServerOnThisMachine) {
  if (!kConfigEndpointIsDefault) GTEST_SKIP() << "the build points at another configuration server";
  const ByteString plain = DecipheredEndpoint();
  // ToText stops at the first NUL, so the padding drops out of the text comparison and is checked
  // byte by byte below.
  ASSERT_EQ(plain.size(), 20u);
  const Text expected = "127.0.0.1|" + std::to_string(kDefaultConfigPort);
  EXPECT_EQ(ToText(plain), expected);
  EXPECT_TRUE(std::all_of(plain.begin() + static_cast<std::ptrdiff_t>(expected.size()), plain.end(),
                          [](std::uint8_t b) { return b == 0; }))
      << "padding after the port must be NUL bytes";
  const TextArray pieces = SplitText(ToText(plain), "|");
  ASSERT_EQ(pieces.Count(), 2);
  EXPECT_EQ(static_cast<std::int32_t>(ToNumber(pieces[2])), kDefaultConfigPort);
}

}  // namespace
