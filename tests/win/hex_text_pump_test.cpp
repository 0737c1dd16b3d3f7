// Decoding hex text dispatches the calling thread's pending messages after every byte.
#include <windows.h>

#include <gtest/gtest.h>

#include "utility/hex_text.h"

namespace {

constexpr UINT kProbe = WM_APP + 1;
int probesHandled = 0;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProbe) {
    ++probesHandled;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeProbeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"HexPumpProbe";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

TEST(HexTextToBytesPump, RunsHandlersQueuedBeforeTheCall) {
  HWND window = MakeProbeWindow();
  ASSERT_NE(window, nullptr);
  probesHandled = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostMessageW(window, kProbe, 0, 0));

  EXPECT_EQ(HexTextToBytes("3F41"), (ByteString{0x3F, 0x41}));
  EXPECT_EQ(probesHandled, 3);
  DestroyWindow(window);
}

// A handler that runs between two bytes sees the decoding under way: here it rewrites the
// rest of the text, so only the bytes after the first come from the new text.
Text* textToRewrite = nullptr;
LRESULT CALLBACK RewriteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProbe && textToRewrite) {
    *textToRewrite = "FFFFFFFF";
    textToRewrite = nullptr;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(HexTextToBytesPump, PumpsAfterEachByteNotOnlyAtTheEnd) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = RewriteProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"HexPumpRewrite";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  Text text = "00000000";
  textToRewrite = &text;
  ASSERT_TRUE(PostMessageW(window, kProbe, 0, 0));

  EXPECT_EQ(HexTextToBytes(text), (ByteString{0x00, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(textToRewrite, nullptr) << "the handler never ran";
  DestroyWindow(window);
}

TEST(HexTextToBytesPump, LeavesAQueuedQuitMessageQueued) {
  HWND window = MakeProbeWindow();
  ASSERT_NE(window, nullptr);
  probesHandled = 0;
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessageW(window, kProbe, 0, 0));

  EXPECT_EQ(HexTextToBytes("00112233").size(), 4u);

  // The quit message is still there for the message loop, with its exit value.
  MSG msg;
  bool sawQuit = false;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      sawQuit = true;
      EXPECT_EQ(msg.wParam, 7u);
    } else {
      DispatchMessageW(&msg);
    }
  }
  EXPECT_TRUE(sawQuit);
  DestroyWindow(window);
}

}  // namespace
