/*
 * Collects the configuration reply's arrivals into one bounded text and parses that text.
 * AppendConfigArrival cuts each arrival at a NUL and at the size limit. ParseConfigReply splits
 * the whole collected text at "|" and counts how many leading fields are whole.
 * ConfigReplyLastFieldOpen tells the caller whether waiting for more bytes could still complete
 * the last field. Parsing is redone on the whole text after every arrival, so no parse state is
 * kept between calls.
 */
#include "app/config_reply.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kDelimiter = '|';

// Whether the text's last character is the delimiter, scanning as SplitText does: a byte
// with its high bit set takes the next byte with it, so a "|" trail byte is no delimiter.
bool EndsWithDelimiter(const Text& text) {
  std::size_t i = 0;
  bool last = false;
  while (i < text.size()) {
    last = text[i] == kDelimiter;
    // A high byte in the last position has no next byte to take along, so it is checked as a
    // character of its own.
    const bool lead = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size();
    i += lead ? 2 : 1;
  }
  return last;
}

}  // namespace

void AppendConfigArrival(ConfigReplyBuffer& buffer, const ByteString& arrival) {
  // Once a NUL or the limit has ended the text, every later arrival is dropped whole.
  if (buffer.EndedByNul || buffer.Truncated || arrival.empty()) return;
  const auto* data = reinterpret_cast<const char*>(arrival.data());
  std::size_t n = arrival.size();
  if (const void* nul = std::memchr(data, 0, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(nul) - data);
    buffer.EndedByNul = true;
  }
  const std::size_t room = kConfigReplyMaxBytes - buffer.Collected.size();
  if (n > room) {
    n = room;
    buffer.Truncated = true;
    // When the NUL lies beyond the room left, the kept bytes no longer reach it. The text then
    // counts as cut by the limit, not as ended by a NUL.
    buffer.EndedByNul = false;
  }
  buffer.Collected.append(data, n);
}

ConfigReplyFields ParseConfigReply(const Text& text, bool lastFieldClosed) {
  ConfigReplyFields reply;
  reply.Fields = SplitText(text, Text(1, kDelimiter));
  std::int32_t whole = reply.Fields.Count();
  // Example: "x|Title|12" with the last field still open splits into 3 pieces, of which 2 count as
  // whole, so Usable becomes 1. Only the title is stored until a "|", a NUL or the quiet timer
  // closes "12".
  if (whole > 0 && !lastFieldClosed && !EndsWithDelimiter(text)) --whole;
  // Subtracting one drops field 0. The clamp keeps Usable between 0 and 17, even when a reply has
  // extra fields or none at all.
  reply.Usable = std::clamp(whole - 1, 0, kConfigReplyMinFields - 1);
  if (reply.Usable >= 1) reply.Title = reply.Fields[2];
  for (std::int32_t field = 2; field <= reply.Usable; ++field)
    reply.Numbers[static_cast<std::size_t>(field - 2)] = ToInt(reply.Fields[field + 1]);
  return reply;
}

bool ConfigReplyLastFieldOpen(const Text& text) {
  const std::int32_t pieces = SplitText(text, Text(1, kDelimiter)).Count();
  return pieces >= 2 && pieces <= kConfigReplyMinFields && !EndsWithDelimiter(text);
}
