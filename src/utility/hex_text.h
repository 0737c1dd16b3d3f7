// Hexadecimal text to numbers and bytes. Neither routine fails: bytes that are not hex
// digits are skipped.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// One byte per pair of characters from the start (the last character alone for an odd
// length). Within a pair a non-digit is skipped; a pair without a digit gives 0x00.
// Pumps the calling thread's messages after each byte.
ByteString HexTextToBytes(const Text& text);

// The value of the last (at most 16) hex digits of the text as the signed 64-bit integer
// with that bit pattern; 0 when the text holds no hex digit.
std::int64_t HexTextToInt64(const Text& text);
