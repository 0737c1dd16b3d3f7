#include "utility/digest.h"

#include "utility/digest_crypto.h"

DigestCryptoCalls DigestCrypto;

namespace {

class CryptProvider {
 public:
  CryptProvider() = default;
  CryptProvider(const CryptProvider&) = delete;
  CryptProvider& operator=(const CryptProvider&) = delete;
  ~CryptProvider() {
    if (handle_) DigestCrypto.ReleaseContext(handle_, 0);
  }
  HCRYPTPROV* Put() { return &handle_; }
  HCRYPTPROV Get() const { return handle_; }

 private:
  HCRYPTPROV handle_ = 0;
};

class CryptHash {
 public:
  CryptHash() = default;
  CryptHash(const CryptHash&) = delete;
  CryptHash& operator=(const CryptHash&) = delete;
  ~CryptHash() {
    if (handle_) DigestCrypto.DestroyHash(handle_);
  }
  HCRYPTHASH* Put() { return &handle_; }
  HCRYPTHASH Get() const { return handle_; }

 private:
  HCRYPTHASH handle_ = 0;
};

bool AcquireProvider(CryptProvider& provider) {
  // Empty strings, not null pointers: no text crosses here, so the A form is harmless.
  char noName[] = "";
  if (DigestCrypto.AcquireContext(provider.Put(), noName, noName, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return true;
  return DigestCrypto.AcquireContext(provider.Put(), noName, noName, PROV_RSA_FULL, 0) != 0;
}

}  // namespace

Text HashHexText(const ByteString& data, std::uint32_t algorithm, std::int32_t digestLength) {
  if (digestLength <= 0) return Text();

  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  ByteString digest(static_cast<std::size_t>(digestLength), 0);
  DWORD written = 0;
  {
    // Declared provider first, hash second: the hash is destroyed before the provider is released.
    CryptProvider provider;
    if (!AcquireProvider(provider)) return Text();
    CryptHash hash;
    if (!DigestCrypto.CreateHash(provider.Get(), static_cast<ALG_ID>(algorithm), 0, 0, hash.Put())) return Text();
    static const BYTE kNoBytes[1] = {0};
    const BYTE* bytes = data.empty() ? kNoBytes : data.data();
    if (!DigestCrypto.HashData(hash.Get(), bytes, static_cast<DWORD>(data.size()), 0)) return Text();
    written = static_cast<DWORD>(digestLength);
    if (!DigestCrypto.GetHashParam(hash.Get(), HP_HASHVAL, digest.data(), &written, 0)) return Text();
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
