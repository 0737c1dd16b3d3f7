// Runtime internals: keeping the property mirror current for the loaded windows and controls.
// UI thread only.
#pragma once

#include <windows.h>

#include "runtime/loaded_windows.h"

// A window has been built whole: other threads see it and its controls from now on, and the
// mirror follows every change of their values that reaches them as a message.
void StartMirroring(LoadedWindow& window);

// A loaded window has handled `message`: the mirror follows when its values may have changed.
void MirrorWindowAfter(HWND window, UINT message, WPARAM wParam);

// The control's values as they are now, for a change that sends it no message.
void MirrorControl(LoadedControl& control);
