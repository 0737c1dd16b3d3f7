// The canvas control: a window of our own class that fills itself with its background
// colour and draws its BMP picture tiled from its top-left corner.
#pragma once

#include <windows.h>

#include <memory>

#include "runtime/text.h"

inline constexpr const wchar_t* kCanvasClass = L"DiffhawkCanvas";

void RegisterCanvasClass();

void SetCanvasBackColor(HWND canvas, COLORREF backColor);

// The canvas draws `picture` (shared, never changed) from now on; a picture that is empty,
// null or not a valid BMP is not drawn.
void SetCanvasPicture(HWND canvas, std::shared_ptr<const ByteString> picture);
