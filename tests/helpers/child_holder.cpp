// Stands in for a test's own process: starts a program as the tests start one, sets the ready
// event, and runs until it is ended from outside.
// Arguments: <name of the ready event> <program file>.
// Exit code 2 for bad arguments, 3 when the program could not be started.
#include <windows.h>
#include <shellapi.h>

#include "win_test_support.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) return 2;
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (!ready) return 2;
  ChildProcess child;
  if (!child.Start(argv[2])) return 3;
  SetEvent(ready);
  Sleep(INFINITE);
  return 0;
}
