/*
 * Tests how a configuration reply, fields joined by '|', is collected from arrivals and parsed
 * into a title and sixteen integers. AppendConfigArrival gathers bytes into a ConfigReplyBuffer
 * until a NUL or kConfigReplyMaxBytes. ParseConfigReply then takes the collected text and whether
 * its last field is closed, and counts the usable fields after field 0; 17 of them, the title and
 * sixteen numbers, make the reply complete. Several tests use double-byte text whose trail byte is
 * '|' to show it never splits a field, and that no cut prefix yields a wrong value.
 */
#include "app/config_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The sixteen numbers of a reply that fits no real game, each one different, so a value
// stored in the wrong member shows.
const std::vector<std::string> kNumbers = {"101", "102", "103", "104", "105", "106", "107", "108",
                                           "201", "202", "203", "204", "205", "206", "207", "208"};
// Numbers[i] comes from field i + 2, the title being field 1.
const std::array<std::int32_t, 16> kNumberValues = {101, 102, 103, 104, 105, 106, 107, 108,
                                                    201, 202, 203, 204, 205, 206, 207, 208};

// No trailing delimiter is added, so whether the last field counts as closed is up to each test.
Text Join(const std::vector<std::string>& fields) {
  Text out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '|';
    out += fields[i];
  }
  return out;
}

// Field 0, the title and the first `numbers` of the sixteen numbers.
std::vector<std::string> ReplyFields(const std::string& title = "Game", std::size_t numbers = 16) {
  // Field 0 holds "OK"; the parser does not count it as usable.
  std::vector<std::string> fields = {"OK", title};
  fields.insert(fields.end(), kNumbers.begin(), kNumbers.begin() + static_cast<std::ptrdiff_t>(numbers));
  return fields;
}

ByteString Bytes(const std::string& s) { return ByteString(s.begin(), s.end()); }

// One table row: the text, the caller's claim that its last field is closed, the expected usable
// count, and what ConfigReplyLastFieldOpen should report.
struct FieldCountCase {
  const char* name;
  Text text;
  bool lastFieldClosed;
  std::int32_t usable;
  bool lastFieldOpen;
};

void PrintTo(const FieldCountCase& c, std::ostream* os) { *os << c.name; }

class ConfigReplyFieldCount : public testing::TestWithParam<FieldCountCase> {};

TEST_P(ConfigReplyFieldCount, CountsOnlyWholeFields) {
  const FieldCountCase& c = GetParam();
  const ConfigReplyFields reply = ParseConfigReply(c.text, c.lastFieldClosed);
  EXPECT_EQ(reply.Usable, c.usable);
  EXPECT_EQ(reply.Complete(), c.usable == 17);
  // ConfigReplyLastFieldOpen looks only at the text: it is true when the text ends inside a field
  // after field 0 with no real delimiter after it, so "OK", "" and any text ending in '|' give
  // false.
  EXPECT_EQ(ConfigReplyLastFieldOpen(c.text), c.lastFieldOpen);
  // Whatever is usable holds the reply's values, never a cut or shifted one.
  if (reply.Usable >= 1) EXPECT_EQ(reply.Title, "Game");
  // A value differing from kNumberValues here would mean a cut or shifted field was stored.
  for (std::int32_t field = 2; field <= reply.Usable; ++field)
    EXPECT_EQ(reply.Numbers[static_cast<std::size_t>(field - 2)], kNumberValues[static_cast<std::size_t>(field - 2)])
        << "field " << field;
}

// A last field without a delimiter after it counts only when lastFieldClosed is true: 18 fields
// give 17 closed but 16 open, and anything past field 17 leaves the count at 17.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigReplyFieldCount,
    testing::Values(
        FieldCountCase{"Exactly18Closed", Join(ReplyFields()), true, 17, true},
        // While the connection is open "...|208" may still become "...|2080".
        FieldCountCase{"Exactly18StillOpen", Join(ReplyFields()), false, 16, true},
        FieldCountCase{"DelimiterAfterField17", Join(ReplyFields()) + "|", false, 17, false},
        FieldCountCase{"DelimiterAfterField16", Join(ReplyFields("Game", 15)) + "|", true, 16, false},
        FieldCountCase{"SeventeenFieldsClosed", Join(ReplyFields("Game", 15)), true, 16, true},
        FieldCountCase{"NineteenFields", Join(ReplyFields()) + "|extra", false, 17, false},
        FieldCountCase{"ManyExtraFields", Join(ReplyFields()) + "|a|b|c|d|", false, 17, false},
        FieldCountCase{"OneField", "OK", true, 0, false},
        FieldCountCase{"OneFieldAndDelimiter", "OK|", false, 0, false},
        FieldCountCase{"TitleStillOpen", "OK|Ga", false, 0, true},
        FieldCountCase{"TitleClosed", "OK|Game|", false, 1, false},
        FieldCountCase{"Empty", "", true, 0, false}),
    [](const testing::TestParamInfo<FieldCountCase>& info) { return std::string(info.param.name); });

TEST(ConfigReply, StoresFieldsInLayoutOrder) {
  // Fields keeps all 18 pieces one-based, so Fields[1] is field 0 and Fields[18] is field 17.
  const ConfigReplyFields reply = ParseConfigReply(Join(ReplyFields("找茬示例游戏")), true);
  ASSERT_TRUE(reply.Complete());
  EXPECT_EQ(reply.Title, "找茬示例游戏");
  EXPECT_EQ(reply.Numbers, kNumberValues);
  ASSERT_EQ(reply.Fields.Count(), 18);
  EXPECT_EQ(reply.Fields[1], "OK");
  EXPECT_EQ(reply.Fields[18], "208");
}

struct NumberCase {
  const char* name;
  std::string field;
  std::int32_t value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class ConfigReplyNumber : public testing::TestWithParam<NumberCase> {};

// Every integer field goes through the same conversion; field 9 sits between the two games.
TEST_P(ConfigReplyNumber, ConvertsLikeToInt) {
  // fields[9] lands in Numbers[7]; Numbers[8] comes from field 10, the first of the 2xx group.
  std::vector<std::string> fields = ReplyFields();
  fields[9] = GetParam().field;
  // The appended '|' closes field 17 even though lastFieldClosed is false.
  const ConfigReplyFields reply = ParseConfigReply(Join(fields) + "|", false);
  ASSERT_TRUE(reply.Complete());
  EXPECT_EQ(reply.Numbers[7], GetParam().value);
  EXPECT_EQ(reply.Numbers[8], 201) << "the next field must not shift";
}

// The rules are ToInt's: leading blanks including the ideographic space, one sign, full-width
// digits, a stop at any other character, and only the low 32 bits kept.
INSTANTIATE_TEST_SUITE_P(Table, ConfigReplyNumber,
                         testing::Values(NumberCase{"TrailingLetters", "12px", 12},
                                         NumberCase{"BlankThenMinus", " -8", -8},
                                         NumberCase{"Plus", "+5", 5},
                                         NumberCase{"LettersOnly", "abc", 0},
                                         NumberCase{"Empty", "", 0},
                                         NumberCase{"FullWidthDigits", "１２", 12},
                                         NumberCase{"IdeographicSpaceThenDigits", "　7", 7},
                                         NumberCase{"Beyond32BitsKeepsLowBits", "4294967297", 1},
                                         NumberCase{"Negative32BitLimit", "-2147483648", INT32_MIN}),
                         [](const testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(ConfigReply, EmptyTitleIsStoredAsEmpty) {
  const ConfigReplyFields reply = ParseConfigReply(Join(ReplyFields("")) + "|", false);
  ASSERT_TRUE(reply.Complete());
  EXPECT_EQ(reply.Title, "");
  EXPECT_EQ(reply.Numbers, kNumberValues);
}

TEST(ConfigReply, FieldZeroMayHoldAnything) {
  std::vector<std::string> fields = ReplyFields();
  fields[0] = " 状态 \x81";  // ends in a lone lead byte, which takes the "|" after it
  // ...so that "|" no longer splits, and field 0 swallows the title.
  EXPECT_EQ(ParseConfigReply(Join(fields), true).Title, "101");
  fields[0] = " 状态 ";
  const ConfigReplyFields reply = ParseConfigReply(Join(fields), true);
  ASSERT_TRUE(reply.Complete());
  EXPECT_EQ(reply.Title, "Game");
}

TEST(ConfigReply, TitleWithDelimiterTrailByteStaysWhole) {
  const Text title = "觸摸找茬";  // 觸 is D3 7C in GBK: its second byte is "|"
  ASSERT_NE(title.find('|'), Text::npos);
  const ConfigReplyFields reply = ParseConfigReply(Join(ReplyFields(title)), true);
  ASSERT_TRUE(reply.Complete());
  EXPECT_EQ(reply.Title, title);
  EXPECT_EQ(reply.Numbers, kNumberValues);
}

TEST(ConfigReply, TrailByteDelimiterDoesNotCloseTheLastField) {
  std::vector<std::string> fields = ReplyFields();
  fields[17] = "208觸";
  const Text text = Join(fields);
  ASSERT_EQ(text.back(), '|');
  // The text ends in 0x7C only as a trail byte, so field 17 stays open and 16 fields are usable
  // until a real '|' follows.
  EXPECT_EQ(ParseConfigReply(text, false).Usable, 16);
  EXPECT_TRUE(ConfigReplyLastFieldOpen(text));
  EXPECT_EQ(ParseConfigReply(text + "|", false).Numbers[15], 208);
}

// A reply may be cut anywhere; no prefix of it may give a value the whole reply does not.
TEST(ConfigReply, NoPrefixGivesAWrongValue) {
  const Text whole = Join(ReplyFields("觸摸找茬"));
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    // With lastFieldClosed false a field counts only once a delimiter follows it; the whole text
    // has no trailing '|', so even n equal to its size stays incomplete.
    const ConfigReplyFields reply = ParseConfigReply(whole.substr(0, n), false);
    if (reply.Usable >= 1) EXPECT_EQ(reply.Title, "觸摸找茬") << "prefix " << n;
    for (std::int32_t field = 2; field <= reply.Usable; ++field)
      ASSERT_EQ(reply.Numbers[static_cast<std::size_t>(field - 2)], kNumberValues[static_cast<std::size_t>(field - 2)])
          << "prefix " << n << " field " << field;
    EXPECT_FALSE(reply.Complete()) << "prefix " << n;
  }
  EXPECT_TRUE(ParseConfigReply(whole, true).Complete());
}

TEST(ConfigReplyBuffer, JoinsArrivalsInOrder) {
  const Text whole = Join(ReplyFields("找茬示例游戏"));
  ConfigReplyBuffer buffer;
  // One byte per arrival, splitting double-byte characters; the final empty arrival must change
  // nothing.
  for (char c : whole) AppendConfigArrival(buffer, ByteString{static_cast<std::uint8_t>(c)});
  AppendConfigArrival(buffer, ByteString{});
  EXPECT_EQ(buffer.Collected, whole);
  EXPECT_FALSE(buffer.EndedByNul);
  EXPECT_FALSE(buffer.Truncated);
}

TEST(ConfigReplyBuffer, NulEndsTheTextForGood) {
  const std::vector<std::string> fields = ReplyFields();
  ConfigReplyBuffer buffer;
  AppendConfigArrival(buffer, Bytes(Join({fields.begin(), fields.begin() + 5}) + "|"));
  AppendConfigArrival(buffer, Bytes(std::string("10") + '\0' + "5|106"));
  AppendConfigArrival(buffer, Bytes("|107|108|201|202|203|204|205|206|207|208|"));
  EXPECT_TRUE(buffer.EndedByNul);
  // Everything after the NUL, in that arrival and in later ones, is dropped.
  EXPECT_EQ(buffer.Collected, "OK|Game|101|102|103|10");
  // The NUL closes field 5 ("10"); the fields after it are missing.
  const ConfigReplyFields reply = ParseConfigReply(buffer.Collected, buffer.EndedByNul);
  // The NUL closes field 5, so Numbers[3] holds the cut value 10, not 105.
  EXPECT_EQ(reply.Usable, 5);
  EXPECT_EQ(reply.Numbers[3], 10);
  EXPECT_FALSE(reply.Complete());
}

TEST(ConfigReplyBuffer, NulRightAfterField17CompletesTheReply) {
  ConfigReplyBuffer buffer;
  AppendConfigArrival(buffer, Bytes(Join(ReplyFields()) + std::string(1, '\0') + "|junk"));
  ASSERT_TRUE(buffer.EndedByNul);
  EXPECT_TRUE(ParseConfigReply(buffer.Collected, buffer.EndedByNul).Complete());
}

TEST(ConfigReplyBuffer, StopsGrowingAtTheLimit) {
  ConfigReplyBuffer buffer;
  // Each arrival is a third of the limit plus one, so the third crosses it; Collected is clipped
  // to exactly the limit.
  const ByteString garbage(kConfigReplyMaxBytes / 3 + 1, 'x');
  for (int i = 0; i < 5; ++i) AppendConfigArrival(buffer, garbage);
  EXPECT_TRUE(buffer.Truncated);
  EXPECT_EQ(buffer.Collected.size(), kConfigReplyMaxBytes);
  // A NUL that comes after the cut changes nothing.
  AppendConfigArrival(buffer, ByteString{0});
  EXPECT_FALSE(buffer.EndedByNul);
  EXPECT_EQ(buffer.Collected.size(), kConfigReplyMaxBytes);
}

TEST(ConfigReplyBuffer, ReplyAfterLongFieldZeroFitsUnderTheLimit) {
  // A long but finite field 0 still leaves the reply whole.
  std::vector<std::string> fields = ReplyFields();
  // The rest of the reply is well under the 200 bytes left.
  fields[0] = std::string(kConfigReplyMaxBytes - 200, 'z');
  ConfigReplyBuffer buffer;
  AppendConfigArrival(buffer, Bytes(Join(fields) + "|"));
  EXPECT_FALSE(buffer.Truncated);
  EXPECT_TRUE(ParseConfigReply(buffer.Collected, false).Complete());
}

}  // namespace
