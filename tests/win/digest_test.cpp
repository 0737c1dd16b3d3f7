/*
 * Tests that digests come out as hex text matching known values, and that HashHexText gives empty
 * text when the length it is told is too short or the algorithm is not offered. Md5HexText is
 * checked in lower case, upper case and a 16-character middle form. Several threads hashing at
 * once must all still match. The last test swaps the DigestCrypto table of function pointers for
 * recording wrappers, which read the global `script`; `script` must point at a live CryptoScript
 * while they are installed, and the saved system table is put back afterwards.
 */
#include "utility/digest.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "utility/digest_crypto.h"

namespace {

// Copies the string's chars as bytes with no terminating NUL, so Bytes("") is an empty block.
ByteString Bytes(const std::string& s) { return ByteString(s.begin(), s.end()); }

// Uppercases ASCII letters only and leaves digits alone, which is all hex text needs.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

struct Md5Case {
  ByteString data;
  const char* lowerHex;
};

// Builds a fresh vector on each call, so each thread in the concurrency test works on its own
// copy; the first seven entries are the ones that test cycles through.
std::vector<Md5Case> Md5Cases() {
  return {
      // RFC 1321, appendix A.5.
      {Bytes(""), "d41d8cd98f00b204e9800998ecf8427e"},
      {Bytes("a"), "0cc175b9c0f1b6a831c399e269772661"},
      {Bytes("abc"), "900150983cd24fb0d6963f7d28e17f72"},
      {Bytes("message digest"), "f96b697d7cb7938d525a2f31aaf161d0"},
      {Bytes("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b"},
      {Bytes("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"), "d174ab98d277d9f5a5611c2c9f419d9f"},
      {Bytes("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
       "57edf4a22be3c955ac49da2e2107b67a"},
      // NUL and high bytes are data like any other.
      {ByteString{0x00, 0xFF, 0x00}, "b2b237a1bbd9c57b93b952c24e7936a8"},
      // The GBK bytes of "你懒得输入，我就写死，略略", which name the single-instance event.
      {Bytes("你懒得输入，我就写死，略略"), "917b41c1b5ace220c8b4dcacd5857727"},
      // A large block goes through in one piece.
      {ByteString(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
}

}  // namespace

// The two flags select upper case and the short form, and both default to off. The short form is
// characters 8 to 23 of the 32-character text, the middle 8 digest bytes: for "" it is
// "8f00b204e9800998".
TEST(Md5HexText, MatchesKnownDigestsInEveryCaseAndForm) {
  for (const Md5Case& c : Md5Cases()) {
    const std::string lower = c.lowerHex;
    const std::string upper = Upper(lower);
    SCOPED_TRACE("expected " + lower);
    EXPECT_EQ(Md5HexText(c.data), lower);
    EXPECT_EQ(Md5HexText(c.data, false, false), lower);
    EXPECT_EQ(Md5HexText(c.data, true), upper);
    EXPECT_EQ(Md5HexText(c.data, false, true), lower.substr(8, 16));
    EXPECT_EQ(Md5HexText(c.data, true, true), upper.substr(8, 16));
  }
}

// Pins the literal's bytes, so the MD5 case built from the same literal above hashes exactly these
// 26 bytes.
TEST(Md5HexText, DefaultEventNameTextIsTheTwentySixGbkBytes) {
  const ByteString expected{0xC4, 0xE3, 0xC0, 0xC1, 0xB5, 0xC3, 0xCA, 0xE4, 0xC8, 0xEB, 0xA3, 0xAC, 0xCE,
                            0xD2, 0xBE, 0xCD, 0xD0, 0xB4, 0xCB, 0xC0, 0xA3, 0xAC, 0xC2, 0xD4, 0xC2, 0xD4};
  EXPECT_EQ(ToBytes(Text("你懒得输入，我就写死，略略")), expected);
}

// HashHexText gives upper-case hex when the length it is given is at least the digest's size. Any
// shorter length, zero and negative included, gives empty text, and so does an algorithm the
// provider lacks. Tracing MD5: 16 or 1000 give the 32 characters, while 15 gives "".
TEST(HashHexText, DigestLengthDecidesBetweenDigestAndEmptyText) {
  const ByteString abc = Bytes("abc");
  const struct {
    std::uint32_t algorithm;
    std::int32_t digestLength;
    const char* expected;
  } cases[] = {
      {CALG_MD5, 16, "900150983CD24FB0D6963F7D28E17F72"},
      // A longer buffer: only the digest's 16 bytes are written out.
      {CALG_MD5, 20, "900150983CD24FB0D6963F7D28E17F72"},
      {CALG_MD5, 1000, "900150983CD24FB0D6963F7D28E17F72"},
      // A buffer shorter than the digest fails.
      {CALG_MD5, 15, ""},
      {CALG_MD5, 8, ""},
      {CALG_MD5, 1, ""},
      {CALG_MD5, 0, ""},
      {CALG_MD5, -1, ""},
      {CALG_MD5, INT32_MIN, ""},
      // Any hash the provider offers: SHA-1 of "abc" (FIPS 180 example).
      {CALG_SHA1, 20, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {CALG_SHA1, 16, ""},
      // An algorithm this provider type does not offer, and no algorithm.
      {CALG_SHA_256, 32, ""},
      {0, 16, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + ", length " + std::to_string(c.digestLength));
    EXPECT_EQ(HashHexText(abc, c.algorithm, c.digestLength), c.expected);
  }
}

// A zero-length block still goes through hashing and yields the digest of the empty message, not
// empty text.
TEST(HashHexText, EmptyBlockHashesAsZeroBytes) {
  EXPECT_EQ(HashHexText(ByteString(), CALG_MD5, 16), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(HashHexText(ByteString(), CALG_SHA1, 20), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

// Six threads run 40 rounds each over cases (t + i) % 7, so different threads hash different
// inputs at the same moment. Each thread counts only into its own slot, so the counters need no
// lock.
TEST(HashHexText, CallsOnSeveralThreadsDoNotInterfere) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 40;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      const std::vector<Md5Case> cases = Md5Cases();
      for (int i = 0; i < kRounds; ++i) {
        const Md5Case& c = cases[static_cast<std::size_t>((t + i) % 7)];
        if (Md5HexText(c.data) != c.lowerHex) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  }
  // All threads are joined before the counts are read, so every count is final.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

namespace {

// The calls HashHexText makes, recorded; the step named in `failing` fails, the others
// go to the system. "acquire" fails both attempts, "acquire once" only the first.
struct CryptoScript {
  // Empty means no step fails.
  std::string failing;
  std::vector<std::string> log;
  // Counts attempts, so "acquire once" fails only when this is 1.
  int acquisitions = 0;
  // The handles the system returned, kept so later calls can log whether they were handed the same
  // ones.
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
};
// A global, because the wrappers have the system functions' signatures and take no context; each
// case points it at its own script.
CryptoScript* script = nullptr;

// Logs the flags and adds "(wrong names or type)" unless both names are non-null empty strings and
// the type is PROV_RSA_FULL. The expected logs carry no suffix, so they also check the arguments
// HashHexText passes.
BOOL WINAPI AcquireContext(HCRYPTPROV* provider, LPCSTR container, LPCSTR name, DWORD type, DWORD flags) {
  const bool emptyNames = container && !*container && name && !*name;
  script->log.push_back("acquire " + std::to_string(flags) + (emptyNames && type == PROV_RSA_FULL ? "" : " (wrong names or type)"));
  ++script->acquisitions;
  if (script->failing == "acquire" || (script->failing == "acquire once" && script->acquisitions == 1)) {
    SetLastError(static_cast<DWORD>(NTE_BAD_KEYSET));
    return FALSE;
  }
  // A usable provider whatever the flags, as the system's default container would give.
  const BOOL ok = CryptAcquireContextA(provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
  script->provider = *provider;
  return ok;
}
// A failing create returns before any hash exists, so the expected log for that case has no
// destroy.
BOOL WINAPI CreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags, HCRYPTHASH* hash) {
  script->log.push_back(provider == script->provider ? "create" : "create (other provider)");
  if (script->failing == "create") return FALSE;
  const BOOL ok = CryptCreateHash(provider, algorithm, key, flags, hash);
  script->hash = *hash;
  return ok;
}
BOOL WINAPI HashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
  script->log.push_back("hash " + std::to_string(length));
  if (script->failing == "hash") return FALSE;
  return CryptHashData(hash, data, length, flags);
}
// Logs the buffer size before the call, so "get 16" shows the length HashHexText offers.
BOOL WINAPI GetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags) {
  script->log.push_back("get " + std::to_string(*length));
  if (script->failing == "get") return FALSE;
  return CryptGetHashParam(hash, param, data, length, flags);
}
BOOL WINAPI DestroyHash(HCRYPTHASH hash) {
  script->log.push_back(hash == script->hash ? "destroy" : "destroy (other hash)");
  return CryptDestroyHash(hash);
}
BOOL WINAPI ReleaseContext(HCRYPTPROV provider, DWORD flags) {
  script->log.push_back(provider == script->provider ? "release " + std::to_string(flags) : "release (other provider)");
  return CryptReleaseContext(provider, flags);
}

}  // namespace

// Success acquires once with CRYPT_VERIFYCONTEXT, and a failed first attempt is retried with flags
// 0. A failed create releases only the provider. A failed hash or get destroys the hash and then
// releases the provider. Each failure gives empty text.
TEST(HashHexText, EachFailingStepReleasesWhatWasAcquiredHashFirst) {
  const std::string verify = std::to_string(CRYPT_VERIFYCONTEXT);
  const struct {
    const char* failing;
    std::vector<std::string> calls;
    const char* result;
  } cases[] = {
      {"", {"acquire " + verify, "create", "hash 3", "get 16", "destroy", "release 0"}, "900150983CD24FB0D6963F7D28E17F72"},
      {"acquire once", {"acquire " + verify, "acquire 0", "create", "hash 3", "get 16", "destroy", "release 0"},
       "900150983CD24FB0D6963F7D28E17F72"},
      {"acquire", {"acquire " + verify, "acquire 0"}, ""},
      {"create", {"acquire " + verify, "create", "release 0"}, ""},
      {"hash", {"acquire " + verify, "create", "hash 3", "destroy", "release 0"}, ""},
      {"get", {"acquire " + verify, "create", "hash 3", "get 16", "destroy", "release 0"}, ""},
  };
  // Saved so the real calls can be restored; only EXPECT checks run in the loop, so control always
  // reaches the restore.
  const DigestCryptoCalls system = DigestCrypto;
  DigestCrypto = {AcquireContext, CreateHash, HashData, GetHashParam, DestroyHash, ReleaseContext};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("failing: ") + c.failing);
    // A fresh script per case, so the log and attempt count start empty.
    CryptoScript recorded;
    recorded.failing = c.failing;
    script = &recorded;
    EXPECT_EQ(HashHexText(Bytes("abc"), CALG_MD5, 16), c.result);
    EXPECT_EQ(recorded.log, c.calls);
  }
  DigestCrypto = system;
  script = nullptr;
}
