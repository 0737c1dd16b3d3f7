// One running instance at a time, held through a named event that the first instance
// creates and keeps until it ends.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// Returns when no other instance holds the event, which this process then holds; otherwise
// ends the program with exit code 0, after an optional message box and after optionally
// raising the running instance's window.
//  name: the event's name, used as it is; when empty (or omitted) the default name is
//    derived and stored back into *name.
//  showMessage: show a box titled "友情提醒:" when another instance is found.
//  message: the box's text; when omitted (null), "对不起,该进程已打开!" is used. A given
//    empty text is shown empty. Untouched unless a box is shown.
//  style: MessageBox style flags, passed unchanged.
//  raiseOther: bring the window of the running program to the front before ending.
void GuardSingleInstance(Text* name = nullptr, bool showMessage = false, const Text* message = nullptr,
                         std::int32_t style = 0, bool raiseOther = false);
