// The CryptoAPI calls of HashHexText, in one table: the system's own, which tests replace
// to reach the failure paths that no real provider takes.
#pragma once

#include <windows.h>
#include <wincrypt.h>

struct DigestCryptoCalls {
  decltype(&CryptAcquireContextA) AcquireContext = CryptAcquireContextA;
  decltype(&CryptCreateHash) CreateHash = CryptCreateHash;
  decltype(&CryptHashData) HashData = CryptHashData;
  decltype(&CryptGetHashParam) GetHashParam = CryptGetHashParam;
  decltype(&CryptDestroyHash) DestroyHash = CryptDestroyHash;
  decltype(&CryptReleaseContext) ReleaseContext = CryptReleaseContext;
};

extern DigestCryptoCalls DigestCrypto;
