// Hidden windows that exist only to receive messages on the thread that makes them: the
// runtime's own window, the TCP client's notices, the program's hand-overs.
#pragma once

#include <windows.h>

#include "runtime/handles.h"

enum class HiddenWindowKind {
  MessageOnly,  // a child of HWND_MESSAGE: it receives messages and nothing else
  PopupOwner,   // a hidden tool popup, which can also own top-level windows
};

// Registers the class `className` when it is not registered yet, then makes a hidden window of
// it, with no title and no size, whose messages go to `procedure`. Only the program ends it: a
// close request or a word of its destruction from outside never reaches `procedure`. Empty
// when either fails.
UniqueWindow CreateHiddenWindow(const wchar_t* className, WNDPROC procedure,
                                HiddenWindowKind kind = HiddenWindowKind::MessageOnly);
