/*
 * Converts between GBK bytes and UTF-16 in two passes each: the first call measures the output
 * length, and the second writes into a buffer of exactly that size.
 */
#include "runtime/codepage.h"

namespace {
constexpr UINT kGbk = 936;
}

std::wstring WideFromGbk(std::string_view text) {
  // Empty input returns at once, because a zero length makes the conversion call fail.
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(kGbk, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(kGbk, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

Text GbkFromWide(std::wstring_view text) {
  if (text.empty()) return Text();
  const int n = WideCharToMultiByte(kGbk, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  Text gbk(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kGbk, 0, text.data(), static_cast<int>(text.size()), gbk.data(), n, nullptr, nullptr);
  return gbk;
}

Text WindowTextGbk(HWND window) {
  // Adding one leaves room for the NUL that GetWindowTextW writes. The buffer is then cut to the
  // characters copied, or to nothing on failure.
  const int n = GetWindowTextLengthW(window) + 1;
  std::wstring buffer(static_cast<std::size_t>(n), L'\0');
  const int copied = GetWindowTextW(window, buffer.data(), n);
  buffer.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
  return GbkFromWide(buffer);
}
