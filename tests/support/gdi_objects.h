// Counting a process's GDI objects, to show that repeated drawing leaks none.
#pragma once

#include <cstddef>
#include <cstdint>

// GetGuiResources' count where the system keeps one; under Wine, which reports 0 there, the
// live entries of the process's GDI handle table. -1 when neither can be read.
int GdiObjectsInUse();

// The live entries of this process's GDI handle table (which Wine keeps per process); -1
// when there is none.
int GdiHandleTableCount();

// A GDI handle table, 0x10000 entries, as the PEB's GdiSharedHandleTable (offset 0xF8 on
// x64) points to it: 24-byte entries, the type byte at 14 (0 for a free entry), the owning
// process id at 8, which Wine leaves 0.
inline constexpr std::size_t kGdiTableEntries = 0x10000;
inline constexpr std::size_t kGdiTableEntryBytes = 24;
inline constexpr std::size_t kPebGdiTableOffset = 0xF8;
// The table's live entries that belong to the process `processId` (or to no process).
int CountGdiTableEntries(const std::uint8_t* table, std::uint32_t processId);
