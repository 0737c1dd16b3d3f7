// Fuzz target for the configuration reply parser: arbitrary bytes, arrived in arbitrary
// pieces. Checks that collecting in pieces changes nothing and that a partial text never
// yields a value that the whole text does not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/config_reply.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckConsistent(const ConfigReplyFields& reply, bool closed, const Text& text) {
  Check(reply.Usable >= 0 && reply.Usable <= kConfigReplyMinFields - 1);
  Check(reply.Usable <= (reply.Fields.Count() > 0 ? reply.Fields.Count() - 1 : 0));
  if (reply.Usable >= 1) Check(reply.Title == reply.Fields[2]);
  for (std::int32_t field = 2; field <= reply.Usable; ++field)
    Check(reply.Numbers[static_cast<std::size_t>(field - 2)] == ToInt(reply.Fields[field + 1]));
  if (!closed && reply.Complete()) Check(ParseConfigReply(text, true).Complete());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 16 + 1;
  const ByteString bytes(data + 1, data + size);

  ConfigReplyBuffer whole;
  AppendConfigArrival(whole, bytes);
  ConfigReplyBuffer pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + piece));
    AppendConfigArrival(pieces, ByteString(bytes.begin() + static_cast<std::ptrdiff_t>(at), end));
    // What a partial collection lets the program store must match the whole text.
    const ConfigReplyFields partial = ParseConfigReply(pieces.Collected, pieces.EndedByNul);
    const ConfigReplyFields full = ParseConfigReply(whole.Collected, whole.EndedByNul);
    CheckConsistent(partial, pieces.EndedByNul, pieces.Collected);
    if (!whole.Truncated && partial.Usable > full.Usable) std::abort();
    if (partial.Usable >= 1) Check(partial.Title == full.Title || whole.Truncated);
    for (std::int32_t field = 2; field <= std::min(partial.Usable, full.Usable); ++field)
      Check(partial.Numbers[static_cast<std::size_t>(field - 2)] == full.Numbers[static_cast<std::size_t>(field - 2)]);
  }
  Check(pieces.Collected == whole.Collected);
  Check(pieces.EndedByNul == whole.EndedByNul && pieces.Truncated == whole.Truncated);
  for (const bool closed : {false, true})
    CheckConsistent(ParseConfigReply(whole.Collected, closed), closed, whole.Collected);
  // An open last field is exactly what closing the text would add.
  Check(ConfigReplyLastFieldOpen(whole.Collected) ==
        (ParseConfigReply(whole.Collected, true).Usable > ParseConfigReply(whole.Collected, false).Usable));
  return 0;
}
