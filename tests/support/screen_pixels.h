// Keeping what the screen showed: capture of a screen rectangle and PNG files for looking
// at a window afterwards (single pixels: ScreenPixel in desktop_probe.h); text drawn here to
// compare with it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Pixels of a screen rectangle, top row first, each 0x00RRGGBB.
struct ScreenImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;

  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

// Copies the rectangle from the screen; an empty image when that fails.
ScreenImage CaptureScreen(const RECT& rect);

// The text drawn black on white in `font` at `at`, in an image of width × height: what
// captured text is held against. An empty image when it cannot be drawn.
ScreenImage RenderText(HFONT font, const std::wstring& text, int width, int height, POINT at);

// Writes the image as an 8-bit RGB PNG; false when the file cannot be written.
bool WritePng(const std::wstring& path, const ScreenImage& image);

// A file in the build's artefact folder (build/artifacts beside the build trees), made if missing.
std::wstring ArtifactPath(const std::wstring& fileName);
