// Native stand-ins for the runtime hooks that the portable code calls.
#include <cstdio>
#include <cstdlib>

#include "runtime/fatal.h"
#include "runtime/pump.h"
#include "runtime/text.h"

void PumpMessages() {}

void ReportRuntimeError(std::int32_t code, const Text& message) {
  std::fprintf(stderr, "runtime error %d: %s\n", static_cast<int>(code), message.c_str());
  std::fflush(stderr);
  std::_Exit(-1);
}
