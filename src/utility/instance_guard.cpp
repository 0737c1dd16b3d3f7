#include "utility/instance_guard.h"

#include <windows.h>

#include "runtime/codepage.h"
#include "runtime/program.h"
#include "utility/digest.h"
#include "utility/window_lookup.h"

namespace {

[[noreturn]] void EndAsSecondInstance(bool showMessage, const Text* message, std::int32_t style, bool raiseOther) {
  if (showMessage) ShowMessageBox(message ? *message : Text("对不起,该进程已打开!"), style, "友情提醒:");
  if (raiseOther) {
    // The lookup's -1 and 0 are passed on as they are: the calls then change nothing.
    HWND other = reinterpret_cast<HWND>(FindWindowOfExecutable(ExecutableName()));
    if (IsWindowMinimized(other)) RestoreWindowFromIcon(other);
    RaiseWindowToTop(other, true);
  }
  EndProgram(0);
}

}  // namespace

void GuardSingleInstance(Text* name, bool showMessage, const Text* message, std::int32_t style, bool raiseOther) {
  Text omittedName;
  Text& eventName = name ? *name : omittedName;
  if (eventName.empty()) eventName = Md5HexText(ToBytes(Text("你懒得输入，我就写死，略略")));

  const std::wstring wideName = WideFromGbk(eventName);
  const wchar_t* namePointer = wideName.empty() ? nullptr : wideName.c_str();

  // No handle is closed: the event must exist for as long as the first instance runs, and
  // a second instance ends at once.
  if (OpenEventW(EVENT_ALL_ACCESS, FALSE, namePointer)) EndAsSecondInstance(showMessage, message, style, raiseOther);
  SetLastError(ERROR_SUCCESS);
  if (CreateEventW(nullptr, FALSE, FALSE, namePointer) && GetLastError() == ERROR_ALREADY_EXISTS) {
    // Another instance created it between the open and the create: both starting at once
    // must not both run.
    EndAsSecondInstance(showMessage, message, style, raiseOther);
  }
}
