#include <windows.h>

#include <gtest/gtest.h>

// Proves that the Windows tests really run as Windows programs (under Wine here).
TEST(WineSmoke, CreatesARealWindow) {
  HWND window = CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_NE(GetCurrentProcessId(), 0u);
  DestroyWindow(window);
}
