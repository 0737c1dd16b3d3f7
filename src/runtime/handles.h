// Owners for every kind of handle the program holds: each releases its handle on every
// path. One template, with the value that means "no handle" and the release per kind; a
// release order that a routine must keep is kept by declaring its owners in that order.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <utility>

template <class H>
constexpr H NoHandle() {
  return H{};
}

template <class H, auto Release, auto Invalid = NoHandle<H>>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  H get() const { return handle_; }
  explicit operator bool() const { return !(handle_ == Invalid()); }
  void reset(H handle = Invalid()) {
    if (*this) Release(handle_);
    handle_ = handle;
  }
  // Gives the handle up without releasing it.
  H release() { return std::exchange(handle_, Invalid()); }
  // Where a call that makes a handle writes it; the handle held so far is released first.
  H* put() {
    reset();
    return &handle_;
  }

 private:
  H handle_ = Invalid();
};

inline HANDLE InvalidHandleValue() { return INVALID_HANDLE_VALUE; }
inline SOCKET InvalidSocket() { return INVALID_SOCKET; }

// A window's device context, released to the window it came from.
struct WindowDc {
  HWND Window = nullptr;
  HDC Dc = nullptr;
  friend bool operator==(const WindowDc&, const WindowDc&) = default;
};

// An object selected into a device context and the one it replaced there, which goes back
// when the owner goes: a bitmap is never deleted while still selected.
struct Selection {
  HDC Dc = nullptr;
  HGDIOBJ Previous = nullptr;
  friend bool operator==(const Selection&, const Selection&) = default;
};

inline void ReleaseWindowDc(WindowDc dc) { ReleaseDC(dc.Window, dc.Dc); }
inline void RestoreSelection(Selection selection) { SelectObject(selection.Dc, selection.Previous); }

using UniqueWindowDc = UniqueHandle<WindowDc, ReleaseWindowDc>;
using UniqueMemoryDc = UniqueHandle<HDC, DeleteDC>;
using UniqueSelection = UniqueHandle<Selection, RestoreSelection>;
using UniqueBitmap = UniqueHandle<HBITMAP, DeleteObject>;
using UniqueBrush = UniqueHandle<HBRUSH, DeleteObject>;
using UniqueFont = UniqueHandle<HFONT, DeleteObject>;
using UniquePen = UniqueHandle<HPEN, DeleteObject>;
using UniqueIcon = UniqueHandle<HICON, DestroyIcon>;
using UniqueWindow = UniqueHandle<HWND, DestroyWindow>;
using UniqueSocket = UniqueHandle<SOCKET, closesocket, InvalidSocket>;
using UniqueSnapshot = UniqueHandle<HANDLE, CloseHandle, InvalidHandleValue>;
using UniqueEvent = UniqueHandle<HANDLE, CloseHandle>;
using UniqueThread = UniqueHandle<HANDLE, CloseHandle>;

// GetDC(window); the screen's context for a null window. Empty when none could be had.
inline UniqueWindowDc GetWindowDc(HWND window) {
  HDC dc = GetDC(window);
  return dc ? UniqueWindowDc({window, dc}) : UniqueWindowDc();
}

// Selects `object` into `dc`; empty, with nothing to restore, when the selection failed.
inline UniqueSelection SelectInto(HDC dc, HGDIOBJ object) {
  HGDIOBJ previous = SelectObject(dc, object);
  if (!previous || previous == HGDI_ERROR) return UniqueSelection();
  return UniqueSelection({dc, previous});
}
