/*
 * Implements the canvas window class. Each canvas keeps a CanvasState in its window's extra bytes,
 * made at WM_NCCREATE and deleted at WM_NCDESTROY. The setters replace the colour or the shared
 * picture and invalidate the whole window. The next WM_PAINT fills only the on-screen part of the
 * dirty area, either with a pattern brush built lazily from the picture or, when there is none,
 * with a solid brush of the background colour. Every message passes through GuardCallback.
 */
#include "runtime/canvas.h"

#include <utility>

#include "runtime/bmp_layout.h"
#include "runtime/callback_guard.h"
#include "runtime/handles.h"
#include "runtime/window_life.h"

namespace {

struct CanvasState {
  std::shared_ptr<const ByteString> Picture;
  COLORREF BackColor = 0;
  // The picture as a pattern brush, made at the first paint after the picture changed: one
  // fill tiles any area, however large the canvas and however small the picture.
  UniqueBrush Tiles;
  // Tells "not tried yet" from "tried and failed": an invalid picture leaves Tiles empty but
  // TilesMade true, so the BMP is not parsed again on every paint.
  bool TilesMade = false;
};

// Null before WM_NCCREATE stores the state and after WM_NCDESTROY clears it; every caller here
// tests for that.
CanvasState* StateOf(HWND canvas) { return reinterpret_cast<CanvasState*>(GetWindowLongPtrW(canvas, 0)); }

// Returns null when there is no picture or it is not a valid BMP, and Paint then falls back to the
// solid colour.
HBRUSH TileBrush(CanvasState& state) {
  if (!state.TilesMade) {
    state.TilesMade = true;
    state.Tiles.reset();
    if (state.Picture) {
      if (const std::optional<BmpLayout> layout = ReadBmpLayout(*state.Picture)) {
        const ByteString dib = PackedDib(*state.Picture, *layout);
        state.Tiles.reset(CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS));
      }
    }
  }
  return state.Tiles.get();
}

// The part of `dirty` that lies on a screen, in the canvas's client coordinates: an overlay
// may be far larger than any screen.
bool VisiblePart(HWND canvas, const RECT& dirty, RECT* part) {
  // The virtual screen spans every monitor and may start at negative coordinates, so its left and
  // top edges come from the metrics rather than from 0.
  RECT screens{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  screens.right = screens.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  screens.bottom = screens.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // Maps both corners, turning the rectangle into the canvas's client coordinates.
  MapWindowPoints(HWND_DESKTOP, canvas, reinterpret_cast<POINT*>(&screens), 2);
  return IntersectRect(part, &dirty, &screens) != FALSE;
}

void Paint(HWND canvas, CanvasState& state) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(canvas, &ps);
  RECT part;
  if (dc && VisiblePart(canvas, ps.rcPaint, &part)) {
    if (HBRUSH tiles = TileBrush(state)) {
      // An origin of 0,0 anchors the tiles to the canvas's top-left corner, whichever part is
      // being repainted.
      SetBrushOrgEx(dc, 0, 0, nullptr);
      FillRect(dc, &part, tiles);
    } else {
      UniqueBrush back(CreateSolidBrush(state.BackColor));
      FillRect(dc, &part, back.get());
    }
  }
  // Pairs every BeginPaint, whether or not anything was drawn.
  EndPaint(canvas, &ps);
}

LRESULT CanvasMessage(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FalseDestruction(canvas, message)) return 0;
  switch (message) {
    case WM_NCCREATE:
      // Once: a later one is another program's.
      if (!StateOf(canvas)) SetWindowLongPtrW(canvas, 0, reinterpret_cast<LONG_PTR>(new CanvasState));
      break;
    case WM_NCDESTROY:
      delete StateOf(canvas);
      SetWindowLongPtrW(canvas, 0, 0);
      break;
    // Erasing is skipped because Paint covers every visible pixel of the dirty area itself.
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      // Without state, as before WM_NCCREATE or after WM_NCDESTROY, painting falls to
      // DefWindowProcW.
      if (CanvasState* state = StateOf(canvas)) {
        Paint(canvas, *state);
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcW(canvas, message, wParam, lParam);
}

LRESULT CALLBACK CanvasProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] { return CanvasMessage(canvas, message, wParam, lParam); });
}

}  // namespace

void RegisterCanvasClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CanvasProc;
  // Room for one pointer at offset 0, where StateOf reads the CanvasState.
  wc.cbWndExtra = sizeof(CanvasState*);
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kCanvasClass;
  RegisterClassExW(&wc);
}

void SetCanvasBackColor(HWND canvas, COLORREF backColor) {
  if (CanvasState* state = StateOf(canvas)) {
    state->BackColor = backColor;
    InvalidateRect(canvas, nullptr, TRUE);
  }
}

void SetCanvasPicture(HWND canvas, std::shared_ptr<const ByteString> picture) {
  if (CanvasState* state = StateOf(canvas)) {
    state->Picture = std::move(picture);
    // Clearing TilesMade makes the next paint rebuild the brush from the new picture.
    state->TilesMade = false;
    state->Tiles.reset();
    InvalidateRect(canvas, nullptr, TRUE);
  }
}
