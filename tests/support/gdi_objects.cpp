/*
 * Counts GDI objects in use. GetGuiResources is tried first, and its answer is used only when
 * nonzero; otherwise the count falls back to scanning the handle table that the PEB points to,
 * counting live entries owned by this process or by none.
 */
#include "gdi_objects.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>

int CountGdiTableEntries(const std::uint8_t* table, std::uint32_t processId) {
  const auto self = static_cast<std::uint16_t>(processId);
  int count = 0;
  for (std::size_t i = 0; i < kGdiTableEntries; ++i) {
    const std::uint8_t* entry = table + i * kGdiTableEntryBytes;
    std::uint16_t owner = 0;
    std::memcpy(&owner, entry + 8, sizeof owner);
    // Only the low 16 bits of the process id are compared, because the owner field holds 16 bits.
    if (entry[14] != 0 && (owner == 0 || owner == self)) ++count;
  }
  return count;
}

int GdiHandleTableCount() {
  const auto* peb = reinterpret_cast<const std::uint8_t*>(NtCurrentTeb()->ProcessEnvironmentBlock);
  const std::uint8_t* table = nullptr;
  std::memcpy(&table, peb + kPebGdiTableOffset, sizeof table);
  // A null table pointer yields -1.
  if (!table) return -1;
  return CountGdiTableEntries(table, GetCurrentProcessId());
}

int GdiObjectsInUse() {
  if (const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)) return static_cast<int>(counted);
  return GdiHandleTableCount();
}
