// The canvas control: a window of our own class that fills itself with its background
// colour and draws its BMP picture tiled from its top-left corner.
#pragma once

#include <windows.h>

#include "runtime/text.h"

inline constexpr const wchar_t* kCanvasClass = L"DiffhawkCanvas";

void RegisterCanvasClass();

// The canvas draws the bytes at `picture` (owned by the caller, alive as long as the
// canvas) on `backColor`. A picture that is empty or not a valid BMP is not drawn.
void SetCanvasPicture(HWND canvas, const ByteString* picture, COLORREF backColor);
