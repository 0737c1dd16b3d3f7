#include "process_resources.h"

#include <psapi.h>
#include <winternl.h>

#include <cstring>
#include <vector>

namespace {

// GetGuiResources' count where the system keeps one. Wine reports 0 there; it keeps a GDI
// handle table per process, pointed to by the PEB's GdiSharedHandleTable (offset 0xF8 on
// x64), 24-byte entries with the type byte at 14 (0 for a free entry) and the owner's
// process id at 8, which Wine leaves 0. The table is read out of the other process.
int GdiObjectsOf(HANDLE process, DWORD processId) {
  if (const DWORD counted = GetGuiResources(process, GR_GDIOBJECTS)) return static_cast<int>(counted);
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0 ||
      !basic.PebBaseAddress)
    return -1;
  std::uint64_t table = 0;
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<const std::uint8_t*>(basic.PebBaseAddress) + 0xF8, &table,
                         sizeof table, &read) ||
      read != sizeof table || table == 0)
    return -1;
  constexpr std::size_t kEntries = 0x10000;
  constexpr std::size_t kEntryBytes = 24;
  std::vector<std::uint8_t> entries(kEntries * kEntryBytes);
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(), entries.size(), &read) ||
      read != entries.size())
    return -1;
  const auto owner = static_cast<std::uint16_t>(processId);
  int count = 0;
  for (std::size_t i = 0; i < kEntries; ++i) {
    const std::uint8_t* entry = entries.data() + i * kEntryBytes;
    std::uint16_t entryOwner = 0;
    std::memcpy(&entryOwner, entry + 8, sizeof entryOwner);
    if (entry[14] != 0 && (entryOwner == 0 || entryOwner == owner)) ++count;
  }
  return count;
}

}  // namespace

std::optional<ProcessResources> ResourcesOf(DWORD processId) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
  if (!process) return std::nullopt;
  ProcessResources resources;
  // Reading the handle table brings its pages (1.5 MB) into the process's working set the
  // first time, so the working set is read after it: every reading then includes them.
  resources.GdiObjects = GdiObjectsOf(process, processId);
  PROCESS_MEMORY_COUNTERS memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(process, &memory, sizeof memory)) resources.WorkingSetBytes = memory.WorkingSetSize;
  CloseHandle(process);
  return resources;
}
