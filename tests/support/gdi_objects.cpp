#include "gdi_objects.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>

int GdiObjectsInUse() {
  if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<int>(counted);
  // The PEB's GdiSharedHandleTable (offset 0xF8 on x64): 24-byte entries, the type byte at
  // 14, the owning process id at 8. Wine keeps the table per process and leaves the owner 0.
  const auto* peb = reinterpret_cast<const std::uint8_t*>(NtCurrentTeb()->ProcessEnvironmentBlock);
  const std::uint8_t* table = nullptr;
  std::memcpy(&table, peb + 0xF8, sizeof table);
  if (!table) return -1;
  const auto self = static_cast<std::uint16_t>(GetCurrentProcessId());
  int count = 0;
  for (int i = 0; i < 0x10000; ++i) {
    const std::uint8_t* entry = table + i * 24;
    std::uint16_t owner = 0;
    std::memcpy(&owner, entry + 8, sizeof owner);
    if (entry[14] != 0 && (owner == 0 || owner == self)) ++count;
  }
  return count;
}
