// The program's two windows and their controls: their unit numbers and descriptions.
#pragma once

#include <array>

#include "runtime/form.h"
#include "runtime/unit.h"

inline constexpr UnitId MainWindow{1};
inline constexpr UnitId 客户1{101};
inline constexpr UnitId 组合框1{102};
inline constexpr UnitId 标签1{103};
inline constexpr UnitId 按钮1{104};
inline constexpr UnitId 选择框1{105};
inline constexpr UnitId 窗口EX1{106};
inline constexpr UnitId 大家来找茬{107};
inline constexpr UnitId 美女找茬{108};
inline constexpr UnitId 置顶{109};

inline constexpr UnitId OverlayWindow{2};
inline constexpr UnitId 画板1{201};

extern const WindowTemplate MainWindowTemplate;
extern const WindowTemplate OverlayWindowTemplate;

// Every window of the program, for InitRuntime.
extern const std::array<const WindowTemplate*, 2> ProgramWindows;
