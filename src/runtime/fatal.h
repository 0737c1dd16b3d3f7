// The runtime's fatal error: tells the player, skips the exit routines and ends the
// process with exit code -1. The Windows build shows a message box titled "错误" whose text
// begins "运行时出错!"; the native build (tests of the portable code) writes to stderr.
#pragma once

#include <cstdint>
#include <string>

// The message is a Text (GBK bytes); spelled std::string here, so that the texts and arrays
// below everything may report their own errors.
[[noreturn]] void ReportRuntimeError(std::int32_t code, const std::string& message);
