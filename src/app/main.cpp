#include <windows.h>

#include "app/program_entry.h"
#include "runtime/callback_guard.h"
#include "runtime/program.h"

// The process stays DPI-unaware on purpose (the manifest declares no DPI awareness): the
// configured layouts are offsets and sizes in the game's own unscaled pixels, and the game
// client is DPI-unaware itself. Unaware, we read the game window's rectangle, place our
// windows and capture the screen all in that same virtualised space, so the layouts fit
// at any display scale; a DPI-aware process would get physical pixels and miss the picture.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  GuardCallback(kHandlerFailed, ProgramEntry);
  // The host's end processing: handlers blocked, exit routines run, exit code 0.
  EndProgram(0);
}
