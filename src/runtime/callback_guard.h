// The boundary of every window procedure, timer routine and thread entry: no exception may
// cross into the system's code, so one that escapes ends the program as the runtime's fatal
// error (a failed allocation with the runtime's own message, anything else with `what`).
#pragma once

#include <new>
#include <utility>

#include "runtime/fatal.h"

template <class Work>
auto GuardCallback(const char* what, Work&& work) noexcept -> decltype(work()) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    ReportRuntimeError(0, "分配内存失败!");
  } catch (...) {
    ReportRuntimeError(0, what);
  }
}

// What the program's own callbacks report when one fails in a way the runtime cannot name.
inline constexpr const char* kHandlerFailed = "事件处理子程序出错";
