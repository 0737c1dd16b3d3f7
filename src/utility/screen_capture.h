// Copying a rectangle of the screen into an in-memory BMP file (see utility/bmp_image.h).
#pragma once

#include <cstdint>

#include "runtime/text.h"

// The rectangle at (x, y) in screen coordinates, width x height pixels, as the display
// shows it now, at the display's own depth (24 bits for palette displays), rows bottom-up.
// Empty when width or height is below 1 or above 32767, when the image would be
// unreasonably large (see kMaxBmpImageBytes), or when the pixels cannot be read. Every device context and bitmap is released on return.
ByteString CaptureScreenRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
