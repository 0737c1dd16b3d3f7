// Window descriptions: constant data from which the runtime builds a window and its
// controls. Texts are GBK literals (the sources compile to GBK).
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "runtime/skin_frame.h"
#include "runtime/unit.h"

// A handler bound to an event. Every event but the skinned frame's takes no argument.
struct EventBinding {
  using Handler = void (*)();
  using HandlerWithCode = void (*)(std::int32_t);

  constexpr EventBinding(EventKind event, Handler handler) : Event(event), Plain(handler) {}
  constexpr EventBinding(EventKind event, HandlerWithCode handler) : Event(event), WithCode(handler) {}

  EventKind Event;
  Handler Plain = nullptr;
  HandlerWithCode WithCode = nullptr;
};

// A colour: a system colour by its COLOR_ index, or an RGB value.
struct ColorSpec {
  bool IsSystem = true;
  std::uint32_t Value = COLOR_BTNFACE;
};
constexpr ColorSpec SystemColor(int index) { return {true, static_cast<std::uint32_t>(index)}; }
constexpr ColorSpec RgbColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {false, RGB(r, g, b)}; }

// A font as CreateFontIndirect takes it.
struct FontTemplate {
  const char* Face;
  std::int32_t Height;
  std::int32_t Weight = FW_NORMAL;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  std::uint8_t CharSet = DEFAULT_CHARSET;
  std::uint8_t OutPrecision = OUT_DEFAULT_PRECIS;
  std::uint8_t ClipPrecision = CLIP_DEFAULT_PRECIS;
  std::uint8_t Quality = DEFAULT_QUALITY;
  std::uint8_t PitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
};

enum class ControlType : std::int32_t {
  TcpClient,    // no visible area: a hidden window that receives the client's messages
  ComboBox,
  Label,
  PushButton,
  CheckBox,
  RadioButton,  // consecutive radio buttons in z-order form one auto group
  SkinFrame,    // replaces its window's frame (AttachSkinFrame); its own window stays hidden
  Canvas,       // draws its BackPicture tiled from 0,0 on its BackColor
};

enum class HorizontalAlign : std::int32_t { Left = 0, Centre = 1, Right = 2 };
enum class VerticalAlign : std::int32_t { Top = 0, Middle = 1, Bottom = 2 };

struct ControlTemplate {
  UnitId Id;
  const char* Name;
  ControlType Type;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  bool Visible = true;
  bool Disabled = false;
  bool TabStop = false;
  std::int32_t TabOrder = 0;
  const char* Caption = "";
  std::span<const char* const> Items = {};  // combo box list, in this order
  std::int32_t ComboType = 1;               // 1: editable drop-down
  std::int32_t CurrentItem = -1;
  bool Sorted = false;
  std::int32_t MaxTextLength = 0;  // 0: no limit
  std::int32_t ExtraItemHeight = 0;
  const char* EditText = "";
  bool Checked = false;
  std::int32_t BorderStyle = 0;
  std::int32_t ButtonType = 0;
  std::int32_t TextEffect = 0;
  std::int32_t GradientMode = 0;
  HorizontalAlign HAlign = HorizontalAlign::Left;
  VerticalAlign VAlign = VerticalAlign::Middle;
  bool WordWrap = false;
  bool PushLike = false;
  bool Flat = false;
  bool TextOnLeft = false;
  ColorSpec TextColor = RgbColor(0, 0, 0);
  ColorSpec BackColor = SystemColor(COLOR_BTNFACE);
  std::int32_t BackPictureMode = 1;        // canvas: 1 tiles from the top-left corner
  const FontTemplate* Font = nullptr;      // null: the default GUI font
  const SkinFrameSettings* SkinFrame = nullptr;
  std::span<const EventBinding> Events = {};
};

struct WindowTemplate {
  UnitId Id;
  const char* Name;
  const char* Title = "";
  std::int32_t Left = 0;  // as stored; StartPosition 1 replaces them
  std::int32_t Top = 0;
  std::int32_t Width = 0;  // outer size
  std::int32_t Height = 0;
  std::int32_t BorderStyle = 0;  // 0 none, 1 sizable frame
  bool ControlBox = false;
  bool MinButton = false;
  bool MaxButton = false;
  std::int32_t StartPosition = 0;  // 1: centred on the screen
  bool Movable = true;
  bool EnterMovesFocus = false;
  bool EscCloses = false;
  bool F1OpensHelp = false;
  bool ShowInTaskbar = true;
  bool DragAnywhere = false;
  std::int32_t Shape = 0;
  bool AlwaysOnTop = false;
  bool KeepTitleActive = false;
  const char* WindowClassName = "";  // empty: the runtime's default class "WTWindow"
  ColorSpec BackColor = SystemColor(COLOR_BTNFACE);
  std::int32_t BackPictureMode = 1;
  bool Visible = false;
  bool Disabled = false;
  // Never takes the keyboard focus or activation (so Esc never reaches it either).
  bool NeverActivates = false;
  // Closes only when the program unloads it: a close request from anywhere else (another
  // program's WM_CLOSE or SC_CLOSE, Alt+F4, Esc) is refused.
  bool ClosesOnlyWhenUnloaded = false;
  std::span<const ControlTemplate> Controls = {};  // z-order, top first
  std::span<const EventBinding> Events = {};
};
