// The configuration reply: the server's answer to the request "99", one GBK text of
// "|"-separated fields (0 unused, 1 the game window's title, 2 to 17 the two games'
// layouts) with no length prefix and no end mark. TCP may deliver it in any number of
// pieces, so the arrivals are collected and the collected text is parsed each time.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/text.h"

inline constexpr char kConfigRequest[] = "99";
// Fields 0 to 17; a reply with fewer is incomplete.
inline constexpr std::int32_t kConfigReplyMinFields = 18;
// A whole reply is a few hundred bytes. Past this the collected text stops growing, so a
// server that streams without end cannot exhaust memory.
inline constexpr std::size_t kConfigReplyMaxBytes = 16 * 1024;

// The bytes received so far, as text.
struct ConfigReplyBuffer {
  Text Collected;
  // A NUL byte came: the text ends there, and everything after it is ignored.
  bool EndedByNul = false;
  // The size limit cut the text: its last field is not whole, and more bytes are ignored.
  bool Truncated = false;
};

// Adds one arrival's bytes to the buffer.
void AppendConfigArrival(ConfigReplyBuffer& buffer, const ByteString& arrival);

// The fields of a (possibly partial) reply text and the values they give.
struct ConfigReplyFields {
  // The text split at "|": field n is Fields[n + 1].
  TextArray Fields;
  // How many of fields 1 to 17, counted from field 1, are present and whole; storing
  // stops at the first one that is not.
  std::int32_t Usable = 0;
  // Field 1, unchanged (when Usable >= 1).
  Text Title;
  // Fields 2 to 17 through ToInt: field n is Numbers[n - 2] (when Usable >= n).
  std::array<std::int32_t, 16> Numbers{};

  bool Complete() const { return Usable == kConfigReplyMinFields - 1; }
};

// Splits the text and converts its fields. While more bytes may still come
// (`lastFieldClosed` false) the piece after the last "|" may be cut short, so it counts
// only once something closes it: a NUL, or a sender that has gone quiet.
ConfigReplyFields ParseConfigReply(const Text& text, bool lastFieldClosed);

// True when the piece after the text's last "|" is one of fields 1 to 17 and only the
// lack of an end keeps it from being stored.
bool ConfigReplyLastFieldOpen(const Text& text);
