/*
 * Describes the main window as data for the runtime: a font, the period list, the event bindings
 * and nine control templates. Each handler bound here is implemented in src/app/. These bindings
 * are the only link between a control's event and the code that runs for it.
 */
#include <array>

#include "forms/forms.h"
#include "forms/handlers.h"

namespace {

// A negative height asks for a character height of 12 rather than a cell height, and weight 400 is
// normal.
constexpr FontTemplate kChoiceFont{
    .Face = "微软雅黑",
    .Height = -12,
    .Weight = 400,
    .CharSet = GB2312_CHARSET,
    .OutPrecision = 3,
    .ClipPrecision = 2,
    .Quality = 1,
    .PitchAndFamily = 0x22,
};

// The blink periods in milliseconds offered by 组合框1. BlinkPeriodFromText converts the chosen text,
// so every entry added here needs to be a number.
constexpr std::array<const char*, 8> kPeriods{"100", "200", "300", "400", "500", "600", "700", "800"};

// Each binding array is attached to one control below through its Events field.
constexpr std::array kClientEvents{EventBinding(EventKind::DataArrived, OnConfigReplyReceived)};
constexpr std::array kButtonEvents{EventBinding(EventKind::Clicked, OnStartStopClicked)};
constexpr std::array kBlinkCheckEvents{EventBinding(EventKind::Clicked, OnBlinkCheckClicked)};
constexpr std::array kFrameEvents{EventBinding(EventKind::SkinFrameEvent, OnSkinFrameEvent)};
constexpr std::array kKeepOnTopEvents{EventBinding(EventKind::Clicked, OnKeepOnTopClicked)};

// Settings for 窗口EX1, which itself sits hidden at 48 by 48 in the window's corner.
const SkinFrameSettings kFrameSettings{
    .Title = "Diffhawk 辅助工具",
    .FontFace = "宋体",
    .FontSize = 12,
    .CloseButtonSize = 30,
    .CloseHoverColor = RGB(0xD4, 0x40, 0x27),
    .ClosePressedColor = RGB(0xA6, 0x2A, 0x15),
    .BorderColorOuter = 0x96808080,
    .BorderColorInner = 0x8CFFFFFF,
};

// 按钮1 starts disabled, and its caption must equal kStoppedCaption, because OnStartStopClicked
// compares against it to decide whether to start. 美女找茬 starts checked, so ChosenGameLayout returns
// BeautyGameLayout until the player picks the other game. 置顶 starts checked, but its handler runs
// only on clicks, which is why start-up sets the main window topmost itself. 客户1 and 窗口EX1 are
// invisible.
const std::array<ControlTemplate, 9> kControls{{
    {.Id = 客户1, .Name = "客户1", .Type = ControlType::TcpClient,
     .Left = 176, .Top = 24, .Width = 26, .Height = 26, .Visible = false, .Disabled = false, .TabStop = false,
     .Events = kClientEvents},
    {.Id = 组合框1, .Name = "组合框1", .Type = ControlType::ComboBox,
     .Left = 133, .Top = 47, .Width = 46, .Height = 21, .Visible = true, .Disabled = false, .TabStop = true,
     .Items = kPeriods, .ComboType = 1, .CurrentItem = 0, .Sorted = false, .MaxTextLength = 0,
     .ExtraItemHeight = 1, .EditText = "", .TextColor = RgbColor(0, 0, 0), .BackColor = RgbColor(255, 255, 255)},
    {.Id = 标签1, .Name = "标签1", .Type = ControlType::Label,
     .Left = 107, .Top = 45, .Width = 24, .Height = 24, .Visible = true, .Disabled = false, .TabStop = false,
     .Caption = "频率", .BorderStyle = 0, .TextEffect = 0, .GradientMode = 0,
     .HAlign = HorizontalAlign::Left, .VAlign = VerticalAlign::Middle, .WordWrap = false,
     .TextColor = RgbColor(0, 0, 0), .BackColor = RgbColor(255, 255, 255)},
    {.Id = 按钮1, .Name = "按钮1", .Type = ControlType::PushButton,
     .Left = 16, .Top = 96, .Width = 176, .Height = 32, .Visible = true, .Disabled = true, .TabStop = true,
     .Caption = "快捷：F3 开启找茬", .ButtonType = 0,
     .HAlign = HorizontalAlign::Centre, .VAlign = VerticalAlign::Middle, .WordWrap = true,
     .Events = kButtonEvents},
    {.Id = 选择框1, .Name = "选择框1", .Type = ControlType::CheckBox,
     .Left = 39, .Top = 99, .Width = 80, .Height = 24, .Visible = true, .Disabled = true, .TabStop = true,
     .Caption = "游戏开启", .Checked = false,
     .HAlign = HorizontalAlign::Left, .VAlign = VerticalAlign::Middle,
     .TextColor = RgbColor(0, 0, 0), .BackColor = RgbColor(255, 255, 255),
     .Events = kBlinkCheckEvents},
    {.Id = 窗口EX1, .Name = "窗口EX1", .Type = ControlType::SkinFrame,
     .Left = 0, .Top = 0, .Width = 48, .Height = 48, .Visible = false, .Disabled = false, .TabStop = false,
     .SkinFrame = &kFrameSettings, .Events = kFrameEvents},
    {.Id = 大家来找茬, .Name = "大家来找茬", .Type = ControlType::RadioButton,
     .Left = 16, .Top = 43, .Width = 88, .Height = 29, .Visible = true, .Disabled = false, .TabStop = true,
     .Caption = "大家来找茬", .Checked = false,
     .HAlign = HorizontalAlign::Left, .VAlign = VerticalAlign::Middle,
     .TextColor = RgbColor(0, 0, 0), .BackColor = RgbColor(255, 255, 255), .Font = &kChoiceFont},
    {.Id = 美女找茬, .Name = "美女找茬", .Type = ControlType::RadioButton,
     .Left = 16, .Top = 64, .Width = 88, .Height = 29, .Visible = true, .Disabled = false, .TabStop = true,
     .Caption = "美女来找茬", .Checked = true,
     .HAlign = HorizontalAlign::Left, .VAlign = VerticalAlign::Middle,
     .TextColor = RgbColor(0, 0, 0), .BackColor = RgbColor(255, 255, 255), .Font = &kChoiceFont},
    {.Id = 置顶, .Name = "置顶", .Type = ControlType::CheckBox,
     .Left = 109, .Top = 67, .Width = 72, .Height = 24, .Visible = true, .Disabled = false, .TabStop = true,
     .Caption = "窗口置顶", .Checked = true,
     .HAlign = HorizontalAlign::Left, .VAlign = VerticalAlign::Middle,
     .TextColor = RgbColor(0, 0, 0), .BackColor = RgbColor(255, 255, 255), .Font = &kChoiceFont,
     .Events = kKeepOnTopEvents},
}};

// Destroying stops the worker and takes the overlay down while the main window still exists.
constexpr std::array kWindowEvents{
    EventBinding(EventKind::Created, OnMainWindowCreated),
    EventBinding(EventKind::Destroying, OnMainWindowClosing),
};

}  // namespace

// 211 by 137 holds the lowest control: 按钮1 ends at 16 + 176 = 192 across and 96 + 32 = 128 down.
const WindowTemplate MainWindowTemplate{
    .Id = MainWindow,
    .Name = "MainWindow",
    .Title = "Diffhawk",
    .Left = 50,
    .Top = 50,
    .Width = 211,
    .Height = 137,
    .BorderStyle = 1,
    .ControlBox = false,
    .MinButton = false,
    .MaxButton = false,
    .StartPosition = 1,
    .Movable = true,
    .EnterMovesFocus = false,
    .EscCloses = true,
    .F1OpensHelp = false,
    .ShowInTaskbar = true,
    .DragAnywhere = false,
    .Shape = 0,
    .AlwaysOnTop = false,
    .KeepTitleActive = false,
    .WindowClassName = "\"kelvora\"",
    .BackColor = SystemColor(COLOR_BTNFACE),
    .BackPictureMode = 1,
    .Visible = false,
    .Disabled = false,
    .NeverActivates = false,
    .Controls = kControls,
    .Events = kWindowEvents,
};
