#include "runtime/skin_frame.h"

#include <windowsx.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>

#include "runtime/callback_guard.h"
#include "runtime/codepage.h"
#include "runtime/handles.h"
#include "runtime/program.h"
#include "runtime/program_icon.h"
#include "runtime/window_life.h"

namespace {

constexpr COLORREF kTitleBackColor = RGB(0x2B, 0x36, 0x45);
constexpr COLORREF kTitleTextColor = RGB(0xFF, 0xFF, 0xFF);
constexpr COLORREF kCrossColor = RGB(0xFF, 0xFF, 0xFF);
constexpr int kIconSize = 16;
constexpr int kIconLeft = 8;
constexpr int kTextGap = 6;
constexpr int kCrossHalf = 5;

// An ARGB colour laid over an opaque one. The frame computes its border pixels itself
// instead of blending on screen, so repainting a border never darkens it.
COLORREF Blend(std::uint32_t argb, COLORREF base) {
  const unsigned alpha = (argb >> 24) & 0xFF;
  auto channel = [alpha](unsigned over, unsigned under) {
    return static_cast<BYTE>((over * alpha + under * (255 - alpha) + 127) / 255);
  };
  return RGB(channel((argb >> 16) & 0xFF, GetRValue(base)), channel((argb >> 8) & 0xFF, GetGValue(base)),
             channel(argb & 0xFF, GetBValue(base)));
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
  SetBkColor(dc, color);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
}

// The colour the window's class erases its background with.
COLORREF WindowBackColor(HWND window) {
  const auto brush = static_cast<ULONG_PTR>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
  if (brush == 0) return GetSysColor(COLOR_BTNFACE);
  if (brush <= COLOR_MENUBAR + 1) return GetSysColor(static_cast<int>(brush - 1));
  LOGBRUSH info{};
  if (GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof info, &info) == sizeof info && info.lbStyle == BS_SOLID)
    return info.lbColor;
  return GetSysColor(COLOR_BTNFACE);
}

class SkinFrame;

// The framed windows, UI thread only. The frame lies over the window's procedure itself
// rather than through comctl32's subclassing, which looks its data up with GetProp for every
// message and, when it comes off, puts its saved procedure back over any laid since.
std::unordered_map<HWND, SkinFrame*> frames;

LRESULT CALLBACK SkinFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class SkinFrame {
 public:
  SkinFrame(HWND window, const SkinFrameSettings& settings, SkinFrameEventHandler onEvent)
      : window_(window), settings_(settings), onEvent_(onEvent), title_(WideFromGbk(settings.Title)) {
    settings_.TitleHeight = std::max(settings_.TitleHeight, 0);
    settings_.CloseButtonSize = std::max(settings_.CloseButtonSize, 0);
    const std::wstring face = WideFromGbk(settings_.FontFace);
    const UniqueWindowDc screen = GetWindowDc(nullptr);
    const int height = -MulDiv(settings_.FontSize, GetDeviceCaps(screen.get().Dc, LOGPIXELSY), 72);
    font_.reset(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            face.substr(0, LF_FACESIZE - 1).c_str()));
    icon_ = LoadProgramIcon(kIconSize);
  }

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_NCCALCSIZE:
        // No non-client area whatever styles come back later: the client is the whole window.
        return 0;
      case WM_NCHITTEST:
        return HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, wParam, lParam);
      case WM_NCLBUTTONDBLCLK:
        if (wParam == HTCAPTION) return 0;  // the window has a fixed size: no maximising
        break;
      case WM_ERASEBKGND: {
        const RECT title = TitleRect();
        ExcludeClipRect(reinterpret_cast<HDC>(wParam), title.left, title.top, title.right, title.bottom);
        break;
      }
      case WM_PAINT: {
        const LRESULT result = Previous(message, wParam, lParam);
        PaintFrame();
        return result;
      }
      case WM_SIZE:
      case WM_SYSCOLORCHANGE:
      case WM_THEMECHANGED:
        InvalidateRect(window_, nullptr, TRUE);
        break;
      case WM_MOUSEMOVE:
        OnMouseMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        break;
      case WM_MOUSELEAVE:
        tracking_ = false;
        if (!pressed_) SetHover(false);
        break;
      case WM_NCMOUSEMOVE:
        if (!pressed_) SetHover(false);
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (InCloseButton({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
          pressed_ = true;
          hover_ = true;
          SetCapture(window_);
          InvalidateCloseButton();
          return 0;
        }
        break;
      case WM_LBUTTONUP:
        if (pressed_) {
          OnCloseButtonReleased({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          return 0;
        }
        break;
      case WM_CAPTURECHANGED:
        if (pressed_ && reinterpret_cast<HWND>(lParam) != window_) {
          pressed_ = false;
          SetHover(false);
          InvalidateCloseButton();
        }
        break;
      case WM_NCDESTROY: {
        frames.erase(window_);
        LiftWindowProc(window_, SkinFrameProc, previous_);
        const LRESULT result = Previous(message, wParam, lParam);
        delete this;
        return result;
      }
    }
    return Previous(message, wParam, lParam);
  }

  // Lays the frame over the window's procedure.
  void Lay() {
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinFrameProc)));
  }

  LRESULT Previous(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(previous_, window_, message, wParam, lParam);
  }

  void Replace(const SkinFrameSettings& settings, SkinFrameEventHandler onEvent) {
    SkinFrame fresh(window_, settings, onEvent);
    settings_ = fresh.settings_;
    onEvent_ = onEvent;
    title_ = std::move(fresh.title_);
    font_ = std::move(fresh.font_);
    icon_ = std::move(fresh.icon_);
  }

 private:
  int Width() const {
    RECT rect{};
    GetWindowRect(window_, &rect);
    return rect.right - rect.left;
  }
  RECT TitleRect() const { return {0, 0, Width(), settings_.TitleHeight}; }
  RECT CloseButtonRect() const {
    const int width = Width();
    return {width - settings_.CloseButtonSize, 0, width, settings_.CloseButtonSize};
  }
  bool InCloseButton(POINT client) const {
    const RECT button = CloseButtonRect();
    return PtInRect(&button, client) != FALSE;
  }

  LRESULT HitTest(POINT screen, WPARAM wParam, LPARAM lParam) {
    RECT window{};
    GetWindowRect(window_, &window);
    if (!PtInRect(&window, screen)) return Previous(WM_NCHITTEST, wParam, lParam);
    const POINT local{screen.x - window.left, screen.y - window.top};
    if (InCloseButton(local)) return HTCLIENT;
    if (local.y < settings_.TitleHeight) return HTCAPTION;
    // Never a sizing edge, whatever the window procedure below would say.
    return HTCLIENT;
  }

  void OnMouseMove(POINT client) {
    const bool inside = InCloseButton(client);
    SetHover(inside);
    if (inside && !tracking_) {
      TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
      tracking_ = TrackMouseEvent(&track) != FALSE;
    }
  }

  void OnCloseButtonReleased(POINT client) {
    const bool inside = InCloseButton(client);
    pressed_ = false;
    ReleaseCapture();
    SetHover(inside);
    InvalidateCloseButton();
    if (!inside) return;
    if (onEvent_ && !HandlersBlocked()) onEvent_(kSkinFrameCloseClicked);
    // Posted, like a close from the system menu: the window is not destroyed underneath
    // this handler, and whatever subclasses the window later still sees the command.
    if (IsWindow(window_)) PostMessageW(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
  }

  void SetHover(bool hover) {
    if (hover_ == hover) return;
    hover_ = hover;
    InvalidateCloseButton();
  }

  void InvalidateCloseButton() {
    const RECT button = CloseButtonRect();
    InvalidateRect(window_, &button, FALSE);
  }

  COLORREF CloseButtonColor() const {
    if (pressed_ && hover_) return settings_.ClosePressedColor;
    if (hover_) return settings_.CloseHoverColor;
    return kTitleBackColor;
  }

  void PaintFrame() {
    RECT client{};
    GetClientRect(window_, &client);
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0) return;
    const UniqueWindowDc windowDc = GetWindowDc(window_);
    if (!windowDc) return;
    const HDC dc = windowDc.get().Dc;
    const COLORREF body = WindowBackColor(window_);
    const int titleHeight = std::min(settings_.TitleHeight, height);
    if (titleHeight > 0) {
      // The title strip is drawn off screen and copied in one piece, so hovering does not flicker.
      UniqueMemoryDc strip(CreateCompatibleDC(dc));
      UniqueBitmap bitmap(CreateCompatibleBitmap(dc, width, titleHeight));
      if (strip && bitmap) {
        const UniqueSelection keepBitmap = SelectInto(strip.get(), bitmap.get());
        DrawTitle(strip.get(), width, titleHeight);
        DrawBorder(strip.get(), width, height, 0, titleHeight, body);
        BitBlt(dc, 0, 0, width, titleHeight, strip.get(), 0, 0, SRCCOPY);
      }
    }
    DrawBorder(dc, width, height, titleHeight, height, body);
  }

  void DrawTitle(HDC dc, int width, int height) {
    FillSolid(dc, {0, 0, width, height}, kTitleBackColor);
    const RECT button = CloseButtonRect();
    int textLeft = kIconLeft;
    if (icon_) {
      DrawIconEx(dc, kIconLeft, (height - kIconSize) / 2, icon_.get(), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
      textLeft += kIconSize + kTextGap;
    }
    if (font_) {
      const UniqueSelection keepFont = SelectInto(dc, font_.get());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, kTitleTextColor);
      RECT text{textLeft, 0, button.left - kTextGap, height};
      DrawTextW(dc, title_.c_str(), static_cast<int>(title_.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    DrawCloseButton(dc, button);
  }

  void DrawCloseButton(HDC dc, const RECT& button) {
    FillSolid(dc, button, CloseButtonColor());
    const int cx = (button.left + button.right) / 2;
    const int cy = (button.top + button.bottom) / 2;
    UniquePen pen(CreatePen(PS_SOLID, 1, kCrossColor));
    if (!pen) return;
    const UniqueSelection keepPen = SelectInto(dc, pen.get());
    // Each stroke runs one pixel further, as LineTo leaves out its last point.
    MoveToEx(dc, cx - kCrossHalf, cy - kCrossHalf, nullptr);
    LineTo(dc, cx + kCrossHalf + 1, cy + kCrossHalf + 1);
    MoveToEx(dc, cx + kCrossHalf, cy - kCrossHalf, nullptr);
    LineTo(dc, cx - kCrossHalf - 1, cy + kCrossHalf + 1);
  }

  // The two border rings, the outer on the window's edge and the inner just inside it, in
  // the rows from `top` up to `bottom`; each colour is blended over what lies beneath it.
  void DrawBorder(HDC dc, int width, int height, int top, int bottom, COLORREF body) {
    const RECT button = CloseButtonRect();
    const std::uint32_t rings[] = {settings_.BorderColorOuter, settings_.BorderColorInner};
    for (int ring = 0; ring < 2; ++ring) {
      const std::uint32_t argb = rings[ring];
      const int left = ring;
      const int right = width - 1 - ring;
      const int ringTop = ring;
      const int ringBottom = height - 1 - ring;
      if (right < left || ringBottom < ringTop) break;
      auto under = [&](int x, int y) {
        if (y >= settings_.TitleHeight) return body;
        POINT point{x, y};
        return PtInRect(&button, point) ? CloseButtonColor() : kTitleBackColor;
      };
      auto line = [&](int x0, int y0, int x1, int y1) {  // inclusive, one colour underneath throughout
        const int from = std::max(y0, top);
        const int to = std::min(y1, bottom - 1);
        if (from > to) return;
        FillSolid(dc, {x0, from, x1 + 1, to + 1}, Blend(argb, under(x0, from)));
      };
      // Top edge: over the title, then over the close button.
      line(left, ringTop, std::min(right, static_cast<int>(button.left) - 1), ringTop);
      if (button.left <= right) line(std::max(left, static_cast<int>(button.left)), ringTop, right, ringTop);
      // Side edges: the part beside the title, then the part beside the body.
      const int split = std::clamp(settings_.TitleHeight, ringTop + 1, ringBottom);
      line(left, ringTop + 1, left, split - 1);
      line(left, split, left, ringBottom - 1);
      line(right, ringTop + 1, right, std::min(split - 1, static_cast<int>(button.bottom) - 1));
      line(right, std::max(ringTop + 1, static_cast<int>(button.bottom)), right, split - 1);
      line(right, split, right, ringBottom - 1);
      if (ringBottom > ringTop) line(left, ringBottom, right, ringBottom);
    }
  }

  HWND window_;
  WNDPROC previous_ = nullptr;
  SkinFrameSettings settings_;
  SkinFrameEventHandler onEvent_;
  std::wstring title_;
  UniqueFont font_;
  UniqueIcon icon_;
  bool hover_ = false;
  bool pressed_ = false;
  bool tracking_ = false;
};

LRESULT CALLBACK SkinFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardCallback(kHandlerFailed, [&] {
    const auto it = frames.find(window);
    if (it == frames.end()) return DefWindowProcW(window, message, wParam, lParam);
    // Another program's word that the window is destroyed would take the frame off.
    if (FalseDestruction(window, message)) return LRESULT{0};
    return it->second->Handle(message, wParam, lParam);
  });
}

}  // namespace

bool AttachSkinFrame(HWND window, const SkinFrameSettings& settings, SkinFrameEventHandler onEvent) {
  // Subclassing works only from the thread that owns the window.
  if (!IsWindow(window) || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) return false;
  if (const auto it = frames.find(window); it != frames.end()) {
    it->second->Replace(settings, onEvent);
    InvalidateRect(window, nullptr, TRUE);
    return true;
  }
  WatchWindowDestruction();
  auto frame = std::make_unique<SkinFrame>(window, settings, onEvent);
  frames[window] = frame.get();
  frame.release()->Lay();

  const auto style = GetWindowLongPtrW(window, GWL_STYLE);
  SetWindowLongPtrW(window, GWL_STYLE,
                    style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX |
                                                   WS_MAXIMIZEBOX));
  const auto exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  SetWindowLongPtrW(window, GWL_EXSTYLE,
                    exStyle & ~static_cast<LONG_PTR>(WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE |
                                                     WS_EX_STATICEDGE));
  // Recomputes the client area in place; no SWP_SHOWWINDOW, so a hidden window stays hidden.
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
  InvalidateRect(window, nullptr, TRUE);
  return true;
}
