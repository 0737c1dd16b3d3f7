/*
 * Looks up processes through a Toolhelp process snapshot and windows through the system's
 * top-level window walk, converting between wide text and GBK. FindWindowOfExecutable chains the
 * two: a process id from FindProcessIdByExeName, then FindProcessWindow's polled walk with a 100
 * ms limit. FindProcessWindow measures time only through the replaceable FindProcessWindowClock.
 * The remaining routines each wrap one system call.
 */
#include "utility/window_lookup.h"

#include <tlhelp32.h>

#include "runtime/codepage.h"
#include "runtime/handles.h"
#include "runtime/program.h"

namespace {

// 8 h 45 min 36 s: the limit when none is given.
constexpr std::int64_t kDefaultLimitMs = 31536000;

// The first `maxBytes` bytes of a GBK text, without leaving half of a double-byte character
// at the end (the system's own narrow conversion never splits one either).
Text CutGbk(const Text& text, std::size_t maxBytes) {
  // A byte of 0x80 or above counts as a two-byte character. The loop stops before any character
  // that would pass maxBytes or the text's end. Example: "a", a two-byte character, "b" with
  // maxBytes 2 gives "a".
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t next = end + (static_cast<unsigned char>(text[end]) >= 0x80 ? 2 : 1);
    if (next > maxBytes || next > text.size()) break;
    end = next;
  }
  return text.substr(0, end);
}

bool Contains(const Text& text, const Text& part) { return FindText(text, part) != -1; }

}  // namespace

std::uint32_t (*FindProcessWindowClock)() = UptimeMs;

DWORD FindProcessIdByExeName(const Text& exeName, bool caseSensitive) {
  UniqueSnapshot snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  const Text wanted = caseSensitive ? exeName : ToLowerAscii(exeName);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  // Entries are read in snapshot order, and the first match wins among processes sharing a name.
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    const Text name = GbkFromWide(entry.szExeFile);
    if ((caseSensitive ? name : ToLowerAscii(name)) == wanted) return entry.th32ProcessID;
  }
  return 0;
}

HWND FindProcessWindow(DWORD processId, const std::optional<Text>& titlePart, const std::optional<Text>& classPart,
                       std::optional<std::int32_t> timeoutMs, bool noPumpForHidden) {
  const std::uint32_t start = FindProcessWindowClock();
  // Any other given value, 0 and negatives included, is the limit as it stands; one of 0 or below
  // returns null on the first check.
  const std::int64_t limit = timeoutMs && *timeoutMs != -1 ? *timeoutMs : kDefaultLimitMs;
  HWND previous = nullptr;
  for (;;) {
    // Unsigned difference: a wrap of the 32-bit uptime between the readings still gives
    // the real elapsed time.
    const std::uint32_t elapsed = FindProcessWindowClock() - start;
    if (static_cast<std::int64_t>(elapsed) >= limit) return nullptr;

    // With a null parent this walks top-level windows in z-order after `previous`. At the end it
    // returns null, and the next pass then restarts from the first window.
    HWND h = FindWindowExW(nullptr, previous, nullptr, nullptr);
    previous = h;
    if (IsWindow(h) != TRUE) {
      PumpMessages();
      continue;
    }
    if (!IsWindowVisible(h)) {
      if (!noPumpForHidden) PumpMessages();
      continue;
    }
    if (GetWindowProcessId(h) != processId) {
      PumpMessages();
      continue;
    }

    const Text title = GetWindowTitleText(h);
    const Text className = GetWindowClassText(h);
    // Only the first visible window of the process is tested: a failed filter returns null instead
    // of trying its later windows.
    if (titlePart && !Contains(title, *titlePart)) return nullptr;
    if (classPart && !Contains(className, *classPart)) return nullptr;
    return h;
  }
}

std::intptr_t FindWindowOfExecutable(const Text& exeName) {
  const DWORD processId = FindProcessIdByExeName(exeName);
  // -1 keeps "no such process" apart from 0, "no window seen".
  if (processId == 0) return -1;
  return reinterpret_cast<std::intptr_t>(FindProcessWindow(processId, std::nullopt, std::nullopt, 100, false));
}

HWND LocateWindow(HWND parent, HWND childAfter, const Text& className, const Text& title) {
  const std::wstring wideClass = WideFromGbk(className);
  const std::wstring wideTitle = WideFromGbk(title);
  // Empty texts become null pointers, which FindWindowEx matches against any class or title.
  return FindWindowExW(parent, childAfter, className.empty() ? nullptr : wideClass.c_str(),
                       title.empty() ? nullptr : wideTitle.c_str());
}

WindowRect GetWindowRectRecord(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return WindowRect{};
  // Right and bottom become width and height: left 10, right 110 gives width 100.
  return WindowRect{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

bool RaiseWindowToTop(HWND window, bool activate) {
  const UINT flags = SWP_NOSIZE | SWP_NOMOVE | (activate ? 0 : SWP_NOACTIVATE);
  return SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, flags) != 0;
}

DWORD GetWindowProcessId(HWND window) {
  DWORD processId = 0;
  // The id starts at 0, and stays 0 when the call does not fill it in.
  GetWindowThreadProcessId(window, &processId);
  return processId;
}

Text GetWindowTitleText(HWND window) { return WindowTextGbk(window); }

Text GetWindowClassText(HWND window) {
  // Class names are at most 256 characters; the result keeps the first 49 bytes of GBK.
  wchar_t buffer[257] = {};
  // 257 slots hold the longest class name plus its terminator; a non-positive count is read as an
  // empty name.
  const int copied = GetClassNameW(window, buffer, static_cast<int>(std::size(buffer)));
  return CutGbk(GbkFromWide(std::wstring_view(buffer, static_cast<std::size_t>(copied > 0 ? copied : 0))), 49);
}

bool IsWindowMinimized(HWND window) { return IsIconic(window) != 0; }

bool RestoreWindowFromIcon(HWND window) { return OpenIcon(window) != 0; }

DWORD GetOwnProcessId() { return GetCurrentProcessId(); }
