// The RC4 stream cipher under a text key (the key's GBK bytes, not prepared in any way).
// Symmetric: one operation enciphers and deciphers. Empty data gives an empty result; an
// empty key runs the keystream on the identity permutation. Of a key longer than 256
// bytes only the first 256 count. Every call starts the keystream afresh.
#pragma once

#include "runtime/text.h"

ByteString Rc4Crypt(const ByteString& data, const Text& key);

// The same operation under the name used where the program deciphers.
ByteString Rc4Decrypt(const ByteString& data, const Text& key);
