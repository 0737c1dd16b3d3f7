/*
 * Observes the desktop from outside the program under test. It reads single screen pixels through
 * a DIB section, finds windows by owning process id, reads window text across processes, waits by
 * polling, and sends mouse and keyboard input through SendInput. StartSampleGame ties these
 * together: it launches the game, waits for a visible window with the expected title, and then
 * polls a pixel until the picture has been painted.
 */
#include "desktop_probe.h"

#include "sample_game/sample_game_layout.h"
#include "win_test_support.h"

unsigned ScreenPixel(int x, int y) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = 1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, 1, 1, screen, x, y, SRCCOPY);
  // Flushes batched GDI calls so that BitBlt has written the bits before they are read.
  GdiFlush();
  const unsigned pixel = bits ? (*static_cast<const unsigned*>(bits) & 0xFFFFFFu) : 0;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixel;
}

bool ColorNear(unsigned a, unsigned b, int tolerance) {
  // Checks blue, green and red in turn (shifts 0, 8, 16). For example, 0x102030 against 0x283030
  // with tolerance 40 differs by 24 in red, 16 in green and 0 in blue, so it passes.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (ca - cb > tolerance || cb - ca > tolerance) return false;
  }
  return true;
}

std::vector<HWND> ProcessTopWindows(DWORD processId) {
  struct Search {
    DWORD processId;
    std::vector<HWND> found;
  } search{processId, {}};
  // The callback never returns FALSE, so every top-level window is visited and all matches are
  // collected.
  EnumWindows(
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == s->processId) s->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ProcessWindows(DWORD processId) {
  auto ownedBy = [processId](HWND window) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    return owner == processId;
  };
  std::vector<HWND> parents = ProcessTopWindows(processId);
  // EnumWindows leaves out the message-only windows.
  for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, nullptr, nullptr)) != nullptr;)
    if (ownedBy(w)) parents.push_back(w);
  std::vector<HWND> all = parents;
  for (HWND parent : parents) {
    std::vector<HWND> children;
    // EnumChildWindows already descends to every depth; the owner check then drops children that
    // belong to another process.
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM param) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    for (HWND child : children)
      if (ownedBy(child)) all.push_back(child);
  }
  return all;
}

HWND FindProcessWindowByClass(DWORD processId, const std::wstring& className) {
  for (HWND window : ProcessTopWindows(processId)) {
    wchar_t name[256] = {};
    // A class name longer than 255 characters is truncated and so never matches.
    GetClassNameW(window, name, 256);
    if (className == name) return window;
  }
  return nullptr;
}

HWND FindChildWindow(HWND parent, const std::wstring& className, const std::wstring& text) {
  struct Search {
    const std::wstring& className;
    const std::wstring& text;
    HWND found;
  } search{className, text, nullptr};
  EnumChildWindows(
      parent,
      [](HWND window, LPARAM param) -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        wchar_t name[256] = {};
        GetClassNameW(window, name, 256);
        // The class comparison ignores case; the text must match exactly and is ignored when
        // empty. Returning FALSE stops at the first match.
        if (_wcsicmp(name, s->className.c_str()) != 0) return TRUE;
        if (!s->text.empty() && WindowText(window) != s->text) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring WindowText(HWND window) {
  wchar_t text[512] = {};
  DWORD_PTR length = 0;
  // SMTO_ABORTIFHUNG with a 5-second limit keeps a hung target from blocking the test, and failure
  // yields an empty string. The buffer holds at most 511 characters.
  if (!SendMessageTimeoutW(window, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                           5000, &length))
    return {};
  return std::wstring(text, length);
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  // done is checked before the deadline, so it runs at least once even with a zero time-out.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(10);
  }
}

std::wstring Wide(const char* gbk) {
  // The first call only measures; n counts the terminating null, so an n of 1 or less means empty
  // input or a failed conversion.
  const int n = MultiByteToWideChar(936, 0, gbk, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, gbk, -1, wide.data(), n);
  // Drops the terminator that the conversion wrote.
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

namespace {

INPUT MouseInput(DWORD flags, POINT at) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    // Rounded up: the system maps the normalised point back down to this very pixel.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // For example, x = 1 on a 1920-pixel screen gives 35 rather than the truncated 34.
    input.mi.dx = static_cast<LONG>((static_cast<long long>(at.x) * 65536 + width - 1) / width);
    input.mi.dy = static_cast<LONG>((static_cast<long long>(at.y) * 65536 + height - 1) / height);
  }
  input.mi.dwFlags = flags;
  return input;
}

}  // namespace

void SendMouse(DWORD flags, POINT at) {
  INPUT input = MouseInput(flags, at);
  SendInput(1, &input, sizeof input);
}

void ClickAt(POINT screen) {
  constexpr DWORD kAt = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  // A single SendInput call inserts the move, press and release as one unbroken sequence, and each
  // event carries the same absolute point.
  INPUT in[3] = {MouseInput(kAt, screen), MouseInput(MOUSEEVENTF_LEFTDOWN | kAt, screen),
                 MouseInput(MOUSEEVENTF_LEFTUP | kAt, screen)};
  SendInput(3, in, sizeof(INPUT));
}

void PressKey(WORD virtualKey) {
  INPUT input[2] = {};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = virtualKey;
  // The release is the press with KEYEVENTF_KEYUP added.
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

bool StartSampleGame(ChildProcess& game, HWND* window) {
  using namespace sample_game;
  if (!game.Start(SiblingPath(L"sample_game.exe"))) return false;
  const std::wstring title = Wide(kTitle);
  HWND found = nullptr;
  // The window must exist and be visible; found keeps the handle last seen.
  if (!WaitUntil([&] { return (found = FindWindowW(nullptr, title.c_str())) != nullptr && IsWindowVisible(found); },
                 10000))
    return false;
  if (window) *window = found;
  // An exact match of this pixel of the left picture shows that the game has painted its window,
  // not just created it.
  return WaitUntil(
      [] { return ScreenPixel(kWindowLeft + kLeftPictureLeft + kSameX, kWindowTop + kPictureTop + kSameY) == kSameColor; },
      10000);
}
