// A small spot-the-difference game window: a title band and two generated pictures side by
// side that differ only at the spots listed in sample_game_layout.h. Everything is drawn
// with plain GDI from fixed numbers, so every run shows the same pixels.
#include <windows.h>

#include <string>

#include "sample_game_layout.h"

namespace {

using namespace sample_game;

constexpr int kBandHeight = 44;

COLORREF Rgb(unsigned rrggbb) { return RGB((rrggbb >> 16) & 0xFF, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

std::wstring WideFromGbk(const char* text) {
  int n = MultiByteToWideChar(936, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(936, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Solid shapes without an outline in another colour, so a spot has one colour throughout.
void FillEllipse(HDC dc, int left, int top, int right, int bottom, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Ellipse(dc, left, top, right, bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void FillPolygon(HDC dc, const POINT* points, int count, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Polygon(dc, points, count);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

void Line(HDC dc, int x1, int y1, int x2, int y2, int width, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, width, color);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Row by row, so the colours do not depend on the display's dithering.
void VerticalGradient(HDC dc, int left, int top, int right, int bottom, COLORREF from, COLORREF to) {
  int rows = bottom - top;
  for (int y = 0; y < rows; ++y) {
    auto mix = [&](int a, int b) { return a + (b - a) * y / (rows > 1 ? rows - 1 : 1); };
    FillBox(dc, left, top + y, right, top + y + 1,
            RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                mix(GetBValue(from), GetBValue(to))));
  }
}

void DrawDifference(HDC dc, const Difference& d, bool right, bool round) {
  COLORREF color = Rgb(right ? d.RightColor : d.LeftColor);
  if (round) {
    FillEllipse(dc, d.Left, d.Top, d.Left + d.Width, d.Top + d.Height, color);
  } else {
    FillBox(dc, d.Left, d.Top, d.Left + d.Width, d.Top + d.Height, color);
  }
}

// One picture, kPictureWidth x kPictureHeight at 0,0 of dc; `right` picks the right one.
void DrawScene(HDC dc, bool right) {
  const int w = kPictureWidth;
  const int horizon = 190;
  VerticalGradient(dc, 0, 0, w, horizon, RGB(62, 124, 214), RGB(196, 228, 250));
  FillEllipse(dc, kSameX - 28, kSameY - 28, kSameX + 28, kSameY + 28, Rgb(kSameColor));

  // Clouds.
  const COLORREF cloud = RGB(250, 252, 255);
  FillEllipse(dc, 140, 30, 200, 62, cloud);
  FillEllipse(dc, 168, 20, 224, 58, cloud);
  FillEllipse(dc, 196, 34, 246, 64, cloud);

  // Distant hills and the meadow.
  FillEllipse(dc, -80, 150, 200, 260, RGB(120, 176, 96));
  FillEllipse(dc, 150, 160, 460, 270, RGB(104, 164, 86));
  VerticalGradient(dc, 0, horizon, w, kPictureHeight, RGB(126, 192, 84), RGB(70, 140, 50));

  // The balloon and its string.
  Line(dc, kDifferences[0].CenterX(), kDifferences[0].Top + kDifferences[0].Height,
       kDifferences[0].CenterX() + 4, kDifferences[0].Top + kDifferences[0].Height + 26, 1, RGB(60, 60, 60));
  DrawDifference(dc, kDifferences[0], right, true);

  // A tree.
  FillBox(dc, 24, 200, 34, 250, RGB(110, 72, 40));
  FillEllipse(dc, 4, 150, 54, 210, RGB(46, 120, 52));

  // The first house: wall, roof, a small window, the door.
  FillBox(dc, 60, 180, 150, 252, RGB(236, 206, 160));
  const POINT roof1[] = {{52, 182}, {105, 140}, {158, 182}};
  FillPolygon(dc, roof1, 3, RGB(180, 58, 46));
  FillBox(dc, 68, 194, 86, 212, RGB(150, 206, 240));
  FillBox(dc, 124, 194, 142, 212, RGB(150, 206, 240));
  DrawDifference(dc, kDifferences[1], right, false);

  // The second house with a chimney, its window and its door.
  FillBox(dc, 220, 170, 322, 250, RGB(214, 226, 236));
  FillBox(dc, 296, 128, 308, 160, RGB(120, 90, 80));
  const POINT roof2[] = {{210, 172}, {271, 126}, {332, 172}};
  FillPolygon(dc, roof2, 3, RGB(70, 84, 140));
  DrawDifference(dc, kDifferences[2], right, false);
  FillBox(dc, 232, 196, 246, 224, RGB(150, 206, 240));
  FillBox(dc, 290, 212, 310, 250, RGB(120, 80, 50));

  // A path from the first door.
  const POINT path[] = {{92, 252}, {116, 252}, {150, 300}, {96, 300}};
  FillPolygon(dc, path, 4, RGB(210, 190, 140));

  // The flower: stem, leaves, blossom.
  const Difference& flower = kDifferences[3];
  Line(dc, flower.CenterX(), flower.Top + flower.Height - 2, flower.CenterX(), kPictureHeight, 3, RGB(30, 100, 30));
  FillEllipse(dc, flower.CenterX() - 14, flower.Top + flower.Height, flower.CenterX() - 2,
              flower.Top + flower.Height + 6, RGB(40, 120, 40));
  DrawDifference(dc, flower, right, true);

  // Grass tufts, the same in both pictures.
  for (int x = 170; x < 300; x += 22) Line(dc, x, 276, x + 4, 266, 2, RGB(50, 110, 40));
}

struct Game {
  HDC pictures[2] = {nullptr, nullptr};
  HBITMAP bitmaps[2] = {nullptr, nullptr};
  HGDIOBJ previous[2] = {nullptr, nullptr};
  HFONT titleFont = nullptr;
  HFONT hintFont = nullptr;
};
Game g_game;

void MakePictures() {
  HDC screen = GetDC(nullptr);
  for (int i = 0; i < 2; ++i) {
    g_game.pictures[i] = CreateCompatibleDC(screen);
    g_game.bitmaps[i] = CreateCompatibleBitmap(screen, kPictureWidth, kPictureHeight);
    g_game.previous[i] = SelectObject(g_game.pictures[i], g_game.bitmaps[i]);
    DrawScene(g_game.pictures[i], i == 1);
  }
  ReleaseDC(nullptr, screen);
  g_game.titleFont = CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"微软雅黑");
  g_game.hintFont = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"微软雅黑");
}

void FreePictures() {
  for (int i = 0; i < 2; ++i) {
    if (!g_game.pictures[i]) continue;
    SelectObject(g_game.pictures[i], g_game.previous[i]);
    DeleteObject(g_game.bitmaps[i]);
    DeleteDC(g_game.pictures[i]);
  }
  DeleteObject(g_game.titleFont);
  DeleteObject(g_game.hintFont);
}

void PaintText(HDC dc, const std::wstring& text, RECT box, HFONT font, COLORREF color, UINT format) {
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
}

void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  FillBox(dc, 0, kBandHeight, kWindowWidth, kWindowHeight, RGB(246, 238, 220));
  VerticalGradient(dc, 0, 0, kWindowWidth, kBandHeight, RGB(34, 92, 110), RGB(20, 60, 76));
  PaintText(dc, WideFromGbk(kTitle), RECT{16, 0, kWindowWidth - 16, kBandHeight}, g_game.titleFont,
           RGB(255, 255, 255), DT_LEFT | DT_VCENTER);
  PaintText(dc, L"Esc 退出", RECT{16, 0, kWindowWidth - 16, kBandHeight}, g_game.hintFont, RGB(190, 220, 228),
           DT_RIGHT | DT_VCENTER);
  PaintText(dc, L"左右两幅图有 " + std::to_wstring(kDifferenceCount) + L" 处不同，你能全部找出来吗？",
           RECT{kRightPictureLeft - 160, 70, kWindowWidth - 20, 120}, g_game.hintFont, RGB(90, 70, 50),
           DT_RIGHT | DT_VCENTER);

  const int lefts[2] = {kLeftPictureLeft, kRightPictureLeft};
  for (int i = 0; i < 2; ++i) {
    FillBox(dc, lefts[i] - 3, kPictureTop - 3, lefts[i] + kPictureWidth + 3, kPictureTop + kPictureHeight + 3,
            RGB(110, 84, 60));
    BitBlt(dc, lefts[i], kPictureTop, kPictureWidth, kPictureHeight, g_game.pictures[i], 0, 0, SRCCOPY);
  }
  EndPaint(window, &ps);
}

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_NCHITTEST: {
      // The title band drags the window, like a caption.
      POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ScreenToClient(window, &p);
      return p.y < kBandHeight ? HTCAPTION : HTCLIENT;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = GameWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"SampleGameWindow";
  if (!RegisterClassExW(&wc)) return 1;

  MakePictures();
  HWND window = CreateWindowExW(0, wc.lpszClassName, WideFromGbk(kTitle).c_str(), WS_POPUP, kWindowLeft, kWindowTop,
                                kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
  if (!window) {
    FreePictures();
    return 1;
  }
  ShowWindow(window, showCommand == SW_HIDE ? SW_SHOWNORMAL : showCommand);
  UpdateWindow(window);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  FreePictures();
  return 0;
}
