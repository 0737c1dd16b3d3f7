// Runtime internals of the property access (the access itself is in window_runtime.h): what
// building a window and its window procedure ask of it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/loaded_windows.h"

// Selects a combo box's item by index, putting its text into the edit field; an index out of
// range selects nothing and empties the field.
void SelectComboItem(HWND combo, std::int32_t index);

// A window has been built whole: other threads see it and its controls from now on, and the
// mirror follows every change of their values.
void StartMirroring(LoadedWindow& window);

// A loaded window has handled `message`: the mirror follows when its values may have changed.
void MirrorWindowAfter(HWND window, UINT message, WPARAM wParam);
