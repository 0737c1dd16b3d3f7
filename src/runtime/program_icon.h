// The program's own icon, for its windows' classes and the drawn frame's title.
#pragma once

#include "runtime/handles.h"

// The program's icon (icon resource 1 of the executable) at `size` × `size` pixels, or the
// system's application icon where the executable has none; empty when neither can be had.
UniqueIcon LoadProgramIcon(int size);
