// The main window as the player sees it, kept as build/artifacts/main-window.png.
#include <windows.h>

#include <gtest/gtest.h>

#include "runtime/codepage.h"
#include "runtime/skin_frame.h"
#include "screen_pixels.h"
#include "win_test_support.h"

namespace {

constexpr int kWidth = 211;
constexpr int kHeight = 137;

HWND AddControl(HWND parent, const wchar_t* cls, const char* text, DWORD style, int x, int y, int w, int h,
                HFONT font) {
  HWND control = CreateWindowExW(0, cls, WideFromGbk(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

TEST(MainWindowLook, Screenshot) {
  WNDCLASSEXW cls{sizeof cls};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  cls.lpszClassName = L"DiffhawkLookAlike";
  RegisterClassExW(&cls);
  HWND window = CreateWindowExW(0, cls.lpszClassName, L"Diffhawk", WS_CAPTION | WS_THICKFRAME | WS_CLIPCHILDREN,
                                (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2, (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2,
                                kWidth, kHeight, nullptr, nullptr, cls.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HFONT choice = CreateFontW(-12, 0, 0, 0, 400, FALSE, FALSE, FALSE, GB2312_CHARSET, 3, 2, 1, 0x22,
                             WideFromGbk("微软雅黑").c_str());
  HWND button = AddControl(window, L"BUTTON", "快捷：F3 开启找茬", BS_PUSHBUTTON | BS_MULTILINE | WS_DISABLED, 16, 96,
                           176, 32, gui);
  AddControl(window, L"COMBOBOX", "", CBS_DROPDOWN | WS_VSCROLL, 133, 47, 46, 160, gui);
  AddControl(window, L"STATIC", "频率", SS_LEFT | SS_CENTERIMAGE, 107, 45, 24, 24, gui);
  AddControl(window, L"BUTTON", "大家来找茬", BS_AUTORADIOBUTTON | WS_GROUP, 16, 43, 88, 29, choice);
  HWND beauty = AddControl(window, L"BUTTON", "美女来找茬", BS_AUTORADIOBUTTON, 16, 64, 88, 29, choice);
  HWND top = AddControl(window, L"BUTTON", "窗口置顶", BS_AUTOCHECKBOX | WS_GROUP, 109, 67, 72, 24, choice);
  SendMessageW(beauty, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(top, BM_SETCHECK, BST_CHECKED, 0);
  (void)button;

  SkinFrameSettings settings;
  settings.Title = "Diffhawk 辅助工具";
  settings.FontFace = "宋体";
  ASSERT_TRUE(AttachSkinFrame(window, settings, nullptr));
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  UpdateWindow(window);
  PumpFor(500);

  RECT rect{};
  GetWindowRect(window, &rect);
  const ScreenImage image = CaptureScreen(rect);
  ASSERT_EQ(image.Width, kWidth);
  EXPECT_TRUE(WritePng(ArtifactPath(L"main-window.png"), image));
  DestroyWindow(window);
  DeleteObject(choice);
}

}  // namespace
