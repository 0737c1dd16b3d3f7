#include "app/blink_period.h"

std::int32_t TruncateToInt32(double value) {
  // 2^63: the first double above the int64 range. Converting anything outside it is
  // undefined, and NaN fails both comparisons.
  constexpr double kLimit = 9223372036854775808.0;
  if (!(value >= -kLimit && value < kLimit)) return 0;
  const auto whole = static_cast<std::int64_t>(value);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
}

std::int32_t BlinkPeriodFromText(const Text& text) {
  const std::int32_t period = TruncateToInt32(ToNumber(text));
  return period < 0 ? 0 : period;
}
