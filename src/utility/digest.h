// Digests of byte blocks as hexadecimal text, computed by the Windows cryptography
// services. Every failure gives the empty text.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// The digest of `data` under a CryptoAPI hash algorithm (e.g. CALG_MD5), in upper-case hex.
// `digestLength` is the size of the buffer the digest is read into: shorter than the
// algorithm's digest it fails; longer, only the digest's own bytes are written out. A length
// of 0 or less gives the empty text.
Text HashHexText(const ByteString& data, std::uint32_t algorithm, std::int32_t digestLength);

// The MD5 digest of `data`: 32 hex characters, a to f unless upperCase; with shortForm only
// characters 9 to 24 of them.
Text Md5HexText(const ByteString& data, bool upperCase = false, bool shortForm = false);
