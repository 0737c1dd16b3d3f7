#include "utility/digest.h"

#include "runtime/handles.h"
#include "utility/digest_crypto.h"

DigestCryptoCalls DigestCrypto;

namespace {

// Released through the table too, so a test that replaces the calls sees every release.
void ReleaseProvider(HCRYPTPROV provider) { DigestCrypto.ReleaseContext(provider, 0); }
void DestroyHash(HCRYPTHASH hash) { DigestCrypto.DestroyHash(hash); }
using UniqueCryptProvider = UniqueHandle<HCRYPTPROV, ReleaseProvider>;
using UniqueCryptHash = UniqueHandle<HCRYPTHASH, DestroyHash>;

bool AcquireProvider(UniqueCryptProvider& provider) {
  // Empty strings, not null pointers: no text crosses here, so the A form is harmless.
  char noName[] = "";
  if (DigestCrypto.AcquireContext(provider.put(), noName, noName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return true;
  return DigestCrypto.AcquireContext(provider.put(), noName, noName, PROV_RSA_FULL, 0) != 0;
}

}  // namespace

Text HashHexText(const ByteString& data, std::uint32_t algorithm, std::int32_t digestLength) {
  if (digestLength <= 0) return Text();

  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  ByteString digest(static_cast<std::size_t>(digestLength), 0);
  DWORD written = 0;
  {
    // Declared provider first, hash second: the hash is destroyed before the provider is released.
    UniqueCryptProvider provider;
    if (!AcquireProvider(provider)) return Text();
    UniqueCryptHash hash;
    if (!DigestCrypto.CreateHash(provider.get(), static_cast<ALG_ID>(algorithm), 0, 0, hash.put())) return Text();
    static const BYTE kNoBytes[1] = {0};
    const BYTE* bytes = data.empty() ? kNoBytes : data.data();
    if (!DigestCrypto.HashData(hash.get(), bytes, static_cast<DWORD>(data.size()), 0)) return Text();
    written = static_cast<DWORD>(digestLength);
    if (!DigestCrypto.GetHashParam(hash.get(), HP_HASHVAL, digest.data(), &written, 0)) return Text();
  }
  if (written > digest.size()) return Text();

  Text hex;
  hex.reserve(2 * written);
  for (DWORD i = 0; i < written; ++i) {
    hex.push_back(kHexDigits[digest[i] >> 4]);
    hex.push_back(kHexDigits[digest[i] & 15]);
  }
  return hex;
}

Text Md5HexText(const ByteString& data, bool upperCase, bool shortForm) {
  Text hex = HashHexText(data, CALG_MD5, 16);
  if (!upperCase) hex = ToLowerAscii(hex);
  if (shortForm) return TextMid(hex, 9, 16);
  return hex;
}
