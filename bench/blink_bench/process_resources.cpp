#include "process_resources.h"

#include <psapi.h>
#include <winternl.h>

#include <vector>

#include "gdi_objects.h"

namespace {

// GetGuiResources' count where the system keeps one. Wine reports 0 there and keeps a GDI
// handle table per process (gdi_objects.h), read here out of the other process.
int GdiObjectsOf(HANDLE process, DWORD processId) {
  if (const DWORD counted = GetGuiResources(process, GR_GDIOBJECTS)) return static_cast<int>(counted);
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0 ||
      !basic.PebBaseAddress)
    return -1;
  std::uint64_t table = 0;
  SIZE_T read = 0;
  const auto* peb = reinterpret_cast<const std::uint8_t*>(basic.PebBaseAddress);
  if (!ReadProcessMemory(process, peb + kPebGdiTableOffset, &table, sizeof table, &read) ||
      read != sizeof table || table == 0)
    return -1;
  std::vector<std::uint8_t> entries(kGdiTableEntries * kGdiTableEntryBytes);
  if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(), entries.size(), &read) ||
      read != entries.size())
    return -1;
  return CountGdiTableEntries(entries.data(), processId);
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
