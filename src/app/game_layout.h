// Where the overlay and the snapshot go: the layout of the game the player chose, and places
// offset from the game window's corner.
#pragma once

#include <cstdint>

#include "app/globals.h"

// The layout of the game chosen on the main window: 美女找茬's when it is checked, else
// 大家来找茬's when that one is; none when neither is. From any thread.
const GameLayout* ChosenGameLayout();

// base + offset exactly, limited to the 32-bit range (a place written to a window is then
// limited to the screen's range).
std::int32_t OffsetFrom(std::int32_t base, std::int32_t offset);
