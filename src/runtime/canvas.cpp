#include "runtime/canvas.h"

#include <cstring>
#include <vector>

#include "runtime/bmp_layout.h"
#include "runtime/handles.h"

namespace {

struct CanvasState {
  const ByteString* Picture = nullptr;
  COLORREF BackColor = 0;
};

CanvasState* StateOf(HWND canvas) { return reinterpret_cast<CanvasState*>(GetWindowLongPtrW(canvas, 0)); }

void DrawTiled(HDC dc, const RECT& client, const ByteString& bytes) {
  const std::optional<BmpLayout> layout = ReadBmpLayout(bytes);
  if (!layout) return;
  // The information header is read through an aligned copy: in the file it starts at byte 14.
  std::vector<std::uint32_t> info((layout->InfoLength + 3) / 4);
  std::memcpy(info.data(), bytes.data() + layout->InfoOffset, layout->InfoLength);
  const auto* bitmapInfo = reinterpret_cast<const BITMAPINFO*>(info.data());
  const void* bits = bytes.data() + layout->BitsOffset;
  for (int y = 0; y < client.bottom; y += layout->Height)
    for (int x = 0; x < client.right; x += layout->Width)
      SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(layout->Width), static_cast<DWORD>(layout->Height), 0, 0, 0,
                        static_cast<UINT>(layout->Height), bits, bitmapInfo, DIB_RGB_COLORS);
}

LRESULT CALLBACK CanvasProc(HWND canvas, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      SetWindowLongPtrW(canvas, 0, reinterpret_cast<LONG_PTR>(new CanvasState));
      break;
    case WM_NCDESTROY:
      delete StateOf(canvas);
      SetWindowLongPtrW(canvas, 0, 0);
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(canvas, &ps);
      RECT client;
      GetClientRect(canvas, &client);
      if (CanvasState* state = StateOf(canvas)) {
        UniqueBrush back(CreateSolidBrush(state->BackColor));
        FillRect(dc, &client, back.get());
        if (state->Picture) DrawTiled(dc, client, *state->Picture);
      }
      EndPaint(canvas, &ps);
      return 0;
    }
    default: break;
  }
  return DefWindowProcW(canvas, message, wParam, lParam);
}

}  // namespace

void RegisterCanvasClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CanvasProc;
  wc.cbWndExtra = sizeof(CanvasState*);
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kCanvasClass;
  RegisterClassExW(&wc);
}

void SetCanvasPicture(HWND canvas, const ByteString* picture, COLORREF backColor) {
  if (CanvasState* state = StateOf(canvas)) {
    state->Picture = picture;
    state->BackColor = backColor;
    InvalidateRect(canvas, nullptr, TRUE);
  }
}
