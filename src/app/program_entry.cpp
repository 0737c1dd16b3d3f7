#include "app/program_entry.h"

#include "app/blink_loop.h"
#include "app/globals.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/window_runtime.h"

std::int32_t ProgramEntry() { return ProgramEntryWith(ProgramWindows); }

std::int32_t ProgramEntryWith(std::span<const WindowTemplate* const> windows) {
  InitRuntime(windows);
  InitGlobals();
  RegisterExitRoutine(FreeGlobals);
  StartRoutine();
  LoadStartWindow(MainWindow);
  RunMessageLoop();
  return 0;
}

std::int32_t StartRoutine() {
  ScratchRoutine();
  return 0;
}

void ScratchRoutine() {}

void OnMainWindowClosing() {
  // The worker goes first: after this nothing but the UI thread touches the windows and
  // globals that the end is about to take away.
  StopBlinkWorker();
  WriteControlProperty(MainWindow, 选择框1, PropertyKind::Checked, 0);
  if (!IsWindowLoaded(OverlayWindow)) return;
  WriteControlProperty(OverlayWindow, PropertyKind::Visible, 0);
  UnloadWindow(OverlayWindow);
}
