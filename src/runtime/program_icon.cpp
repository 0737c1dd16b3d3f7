#include "runtime/program_icon.h"

UniqueIcon LoadProgramIcon(int size) {
  if (auto icon = static_cast<HICON>(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_DEFAULTCOLOR)))
    return UniqueIcon(icon);
  // System icons come shared; the copy is the caller's to destroy like the program's own.
  auto shared = static_cast<HICON>(LoadImageW(nullptr, IDI_APPLICATION, IMAGE_ICON, size, size, LR_SHARED));
  return UniqueIcon(shared ? static_cast<HICON>(CopyImage(shared, IMAGE_ICON, size, size, 0)) : nullptr);
}
