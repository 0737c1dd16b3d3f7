// What another process holds: its working set and its GDI objects.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

struct ProcessResources {
  std::uint64_t WorkingSetBytes = 0;  // under Wine the process's resident set (VmRSS)
  int GdiObjects = -1;  // -1 when they cannot be counted
};

std::optional<ProcessResources> ResourcesOf(DWORD processId);
