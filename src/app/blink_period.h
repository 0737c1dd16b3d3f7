// Numbers the program reads from texts: the blink period from the combo box's edit field
// and the port of the configuration endpoint.
#pragma once

#include <cstdint>

#include "runtime/text.h"

// The number truncated toward zero, its low 32 bits as a signed integer; 0 for a number
// outside the range of a 64-bit integer (or not a number at all).
std::int32_t TruncateToInt32(double value);

// The period in milliseconds that a text asks for: ToNumber of it, truncated as above;
// a negative period is 0.
std::int32_t BlinkPeriodFromText(const Text& text);
