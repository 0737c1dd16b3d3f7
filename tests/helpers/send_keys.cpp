// Presses one key, with modifier keys held, through SendInput: a key press that reaches
// global hot keys whatever window has the focus.
// Arguments: [shift] [ctrl] [alt] [win] <virtual key in hex, e.g. 0x72>.
// Exit code 0 when every input event was inserted, 1 otherwise, 2 for bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

INPUT Key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 2;

  std::vector<WORD> modifiers;
  WORD key = 0;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"shift") modifiers.push_back(VK_SHIFT);
    else if (arg == L"ctrl") modifiers.push_back(VK_CONTROL);
    else if (arg == L"alt") modifiers.push_back(VK_MENU);
    else if (arg == L"win") modifiers.push_back(VK_LWIN);
    else key = static_cast<WORD>(std::wcstoul(arg.c_str(), nullptr, 16));
  }
  LocalFree(argv);
  if (key == 0) return 2;

  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(Key(m, false));
  inputs.push_back(Key(key, false));
  inputs.push_back(Key(key, true));
  for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) inputs.push_back(Key(*it, true));

  const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  return sent == inputs.size() ? 0 : 1;
}
