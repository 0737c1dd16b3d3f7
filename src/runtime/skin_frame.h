// The skinned frame of the main window, drawn by the runtime itself: no system caption and
// no resizing edges; a title area with an icon and the title that drags the window; one
// close button that sends the window a close request. Attaching never shows the window.
#pragma once

#include <windows.h>

#include <cstdint>

#include "runtime/text.h"

struct SkinFrameSettings {
  Text Title;                         // shown in the title area
  Text FontFace;                      // face of the title
  std::int32_t FontSize = 12;         // in points
  std::int32_t TitleHeight = 30;      // in pixels, from the window's top edge
  std::int32_t CloseButtonSize = 30;  // square, in pixels
  COLORREF CloseHoverColor = RGB(0xD4, 0x40, 0x27);
  COLORREF ClosePressedColor = RGB(0xA6, 0x2A, 0x15);
  std::uint32_t BorderColorOuter = 0x96808080;  // ARGB
  std::uint32_t BorderColorInner = 0x8CFFFFFF;  // ARGB
};

// The frame's event; its argument is the frame's own event code.
using SkinFrameEventHandler = void (*)(std::int32_t);

// The frame's event codes.
enum SkinFrameEventCode : std::int32_t {
  kSkinFrameCloseClicked = 1,  // the close button was clicked; the close request follows
};

// Takes over the frame of `window`, which must belong to the calling thread, by laying a
// procedure over the window's own. Returns false for a window of another thread. Attaching
// again replaces the settings.
bool AttachSkinFrame(HWND window, const SkinFrameSettings& settings, SkinFrameEventHandler onEvent);
