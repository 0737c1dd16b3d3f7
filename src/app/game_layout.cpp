/*
 * Picks the layout of whichever game radio button is checked, and adds layout offsets to the game
 * window's corner without 32-bit overflow.
 */
#include "app/game_layout.h"

#include <algorithm>
#include <limits>

#include "forms/forms.h"
#include "runtime/window_runtime.h"

const GameLayout* ChosenGameLayout() {
  if (ReadControlProperty(MainWindow, 美女找茬, PropertyKind::Checked) == 1) return &BeautyGameLayout;
  if (ReadControlProperty(MainWindow, 大家来找茬, PropertyKind::Checked) == 1) return &EveryoneGameLayout;
  return nullptr;
}

std::int32_t OffsetFrom(std::int32_t base, std::int32_t offset) {
  // Example: 2147483000 + 1000 is summed in 64 bits and clamps to 2147483647 instead of wrapping
  // to a negative place.
  const std::int64_t sum = std::int64_t{base} + offset;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}
