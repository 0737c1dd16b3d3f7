// Owners for the handles the runtime holds: each releases its handle on every path.
#pragma once

#include <windows.h>

#include <utility>

template <class H, auto Release>
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(H handle) : handle_(handle) {}
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, H())) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, H()));
    return *this;
  }
  ~UniqueHandle() { reset(); }

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != H(); }
  void reset(H handle = H()) {
    if (handle_ != H()) Release(handle_);
    handle_ = handle;
  }

 private:
  H handle_ = H();
};

inline void ReleaseGdiObject(HGDIOBJ object) { DeleteObject(object); }
inline void ReleaseKernelHandle(HANDLE handle) { CloseHandle(handle); }

using UniqueFont = UniqueHandle<HFONT, ReleaseGdiObject>;
using UniqueBrush = UniqueHandle<HBRUSH, ReleaseGdiObject>;
inline void ReleaseWindow(HWND window) { DestroyWindow(window); }

using UniqueEvent = UniqueHandle<HANDLE, ReleaseKernelHandle>;
using UniqueThread = UniqueHandle<HANDLE, ReleaseKernelHandle>;
using UniqueWindow = UniqueHandle<HWND, ReleaseWindow>;

// A device context's selected object, put back when the owner goes.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() { SelectObject(dc_, previous_); }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};
