// Finding processes and windows: a process by its executable's file name, the window a
// process shows, a window by class and title; a window's rectangle, raising it, and thin
// wrappers over the system's window queries. No state, no messages: every failure shows
// only in the result. Titles and class names are GBK texts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "runtime/text.h"

// A window's place and size in screen pixels.
struct WindowRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

// Id of the first process in a snapshot whose executable file name equals exeName (the
// whole name; ASCII letters without regard to case unless caseSensitive); 0 if none.
DWORD FindProcessIdByExeName(const Text& exeName, bool caseSensitive = false);

// The first visible top-level window of the process in z-order, polled until timeoutMs
// (omitted or -1: 31536000 ms) passes, pumping messages between tries. The first window
// that qualifies decides: with a filter given (even an empty one) its title / class name
// must contain the filter, or the result is 0. An omitted filter is no filter.
HWND FindProcessWindow(DWORD processId, const std::optional<Text>& titlePart = std::nullopt,
                       const std::optional<Text>& classPart = std::nullopt,
                       std::optional<std::int32_t> timeoutMs = std::nullopt, bool noPumpForHidden = false);

// The clock FindProcessWindow measures its limit by (UptimeMs). Tests replace it to reach a
// limit of hours without waiting for it.
extern std::uint32_t (*FindProcessWindowClock)();

// -1 when no process runs from an executable of that name; otherwise the process's first
// visible top-level window, or 0 when none is seen within 100 ms.
std::intptr_t FindWindowOfExecutable(const Text& exeName);

// One FindWindowEx call; an empty or omitted class name or title matches any.
HWND LocateWindow(HWND parent = nullptr, HWND childAfter = nullptr, const Text& className = Text(),
                  const Text& title = Text());

// The window's rectangle; {0, 0, 0, 0} when it cannot be read.
WindowRect GetWindowRectRecord(HWND window);

// Puts the window at the top of the z-order without moving or sizing it, activating it
// unless activate is false. True when the system call succeeded.
bool RaiseWindowToTop(HWND window, bool activate = true);

DWORD GetWindowProcessId(HWND window);
Text GetWindowTitleText(HWND window);
// The class name, cut to its first 49 bytes.
Text GetWindowClassText(HWND window);
bool IsWindowMinimized(HWND window);
bool RestoreWindowFromIcon(HWND window);
DWORD GetOwnProcessId();
