// Every private window message number and every hot-key and timer id of the program.
#pragma once

#include <windows.h>

#include "runtime/messages.h"

// The blink loop's snapshot and flip of the overlay are ready for the UI thread to take; the
// message carries nothing.
inline constexpr UINT kBlinkFlipMessage = kFirstProgramMessage;

// The start/stop hot key F3.
inline constexpr int kStartStopHotKeyId = 1;
// Waits for the rest of a configuration reply's last field (on 客户1's window).
inline constexpr UINT_PTR kConfigReplyQuietTimerId = 1;
