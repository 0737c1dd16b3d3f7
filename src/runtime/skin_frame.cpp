#include "runtime/skin_frame.h"

// Placeholder until the drawn frame lands: the window keeps its system frame.
bool AttachSkinFrame(HWND, const SkinFrameSettings&, SkinFrameEventHandler) { return true; }
