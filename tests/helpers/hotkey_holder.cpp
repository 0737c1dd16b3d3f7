// Another program that holds a global hot key: registers it, sets the ready event and keeps
// it until it is ended.
// Arguments: <modifiers in hex> <virtual key in hex> <name of the ready event>.
// Exit code 3 when the hot key could not be registered, 2 for bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 4) return 2;
  const UINT modifiers = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 16));
  const UINT key = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 16));
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  LocalFree(argv);
  if (!ready) return 2;

  if (!RegisterHotKey(nullptr, 1, modifiers, key)) return 3;
  SetEvent(ready);
  CloseHandle(ready);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
