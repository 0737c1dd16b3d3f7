// Texts cross the Windows boundary as UTF-16 converted with code page 936 (GBK), so the
// program's Chinese texts are right whatever the system's ANSI code page is.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "runtime/text.h"

std::wstring WideFromGbk(std::string_view text);
Text GbkFromWide(std::wstring_view text);

// The window's text (GetWindowTextW) as GBK.
Text WindowTextGbk(HWND window);
