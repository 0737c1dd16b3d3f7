#include <array>

#include "forms/forms.h"
#include "forms/handlers.h"

namespace {

const std::array<ControlTemplate, 1> kControls{{
    {.Id = 画板1, .Name = "画板1", .Type = ControlType::Canvas,
     .Left = 0, .Top = 0, .Width = 120, .Height = 100, .Visible = true, .Disabled = false, .TabStop = false,
     .BorderStyle = 0, .BackColor = SystemColor(COLOR_BTNFACE), .BackPictureMode = 1},
}};

constexpr std::array kWindowEvents{EventBinding(EventKind::Resized, OnOverlaySizeChanged)};

}  // namespace

// The overlay is addressed from start-up until shut-down, so it never takes the focus (Esc
// cannot reach it, and showing it never takes activation from the game) and it refuses
// every close request but the program's own at shut-down.
const WindowTemplate OverlayWindowTemplate{
    .Id = OverlayWindow,
    .Name = "OverlayWindow",
    .Title = "",
    .Left = 50,
    .Top = 50,
    .Width = 380,
    .Height = 250,
    .BorderStyle = 0,
    .ControlBox = true,
    .MinButton = true,
    .MaxButton = false,
    .StartPosition = 1,
    .Movable = true,
    .EnterMovesFocus = false,
    .EscCloses = true,
    .F1OpensHelp = false,
    .ShowInTaskbar = false,
    .DragAnywhere = false,
    .Shape = 0,
    .AlwaysOnTop = true,
    .KeepTitleActive = false,
    .WindowClassName = "",
    .BackColor = SystemColor(COLOR_BTNFACE),
    .BackPictureMode = 1,
    .Visible = false,
    .Disabled = false,
    .NeverActivates = true,
    .ClosesOnlyWhenUnloaded = true,
    .Controls = kControls,
    .Events = kWindowEvents,
};

const std::array<const WindowTemplate*, 2> ProgramWindows{&MainWindowTemplate, &OverlayWindowTemplate};
