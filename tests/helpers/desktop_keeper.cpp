// Holds one hidden window for the whole test session, so that Wine's desktop process starts
// here, with this program's standard handles (the test scripts give it /dev/null), and stays
// up. Started by a test instead, the desktop process would inherit that test's output pipe
// and keep the test runner waiting on it after the test has ended.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"DiffhawkDesktopKeeper";
  RegisterClassW(&wc);
  CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
