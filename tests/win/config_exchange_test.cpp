// The configuration exchange through the real client control against the real reference
// server (config_server.exe), in a window that holds just the controls the exchange uses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/config_reply.h"
#include "app/globals.h"
#include "config_server_process.h"
#include "forms/forms.h"
#include "forms/handlers.h"
#include "runtime/client_control.h"
#include "runtime/window_runtime.h"
#include "sample_game/sample_game_layout.h"
#include "win_test_support.h"

namespace {

constexpr int kTimeoutMs = 15000;
// Longer than the program waits for the rest of an open last field.
constexpr int kSettleMs = 1500;

// The handler under test is bound to the arrival event of 客户1. It is the only event this window
// needs.
const std::array kClientEvents{EventBinding(EventKind::DataArrived, OnConfigReplyReceived)};
// 按钮1 starts disabled, and the handler enables it only for a complete reply, so the tests read
// completeness from its Disabled property.
const std::array<ControlTemplate, 2> kControls{{
    {.Id = 客户1, .Name = "客户1", .Type = ControlType::TcpClient, .Visible = false, .Events = kClientEvents},
    {.Id = 按钮1, .Name = "按钮1", .Type = ControlType::PushButton, .Left = 10, .Top = 10, .Width = 160,
     .Height = 30, .Disabled = true, .Caption = "快捷：F3 开启找茬"},
}};
const WindowTemplate kExchangeWindow{.Id = MainWindow, .Name = "MainWindow", .Title = "Diffhawk", .Left = 40,
                                     .Top = 40, .Width = 240, .Height = 120, .Controls = kControls};
const std::array<const WindowTemplate*, 1> kWindows{&kExchangeWindow};

// Each byte becomes two uppercase digits, high half first: 0x9A gives L"9A". The bytes are
// unsigned char so that bytes of non-ASCII titles are not negative when shifted.
std::wstring Hex(const std::string& bytes) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

// Joins the fields with "|" between them and none after the last: {"OK", "T"} gives "OK|T".
std::string Join(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "|" : "") + fields[i];
  return out;
}

// Gives 11, 22, …, 176: sixteen distinct values, so a number stored in the wrong slot shows up in
// the comparison.
std::vector<std::string> Numbers() {
  std::vector<std::string> n;
  for (int i = 1; i <= 16; ++i) n.push_back(std::to_string(i * 11));
  return n;
}

// Builds "OK", the title, then the numbers; with the default sixteen numbers that is 18 fields.
std::vector<std::string> Reply(const std::string& title, std::vector<std::string> numbers = Numbers()) {
  std::vector<std::string> fields{"OK", title};
  fields.insert(fields.end(), numbers.begin(), numbers.end());
  return fields;
}

// Reads the Beauty layout and then the Everyone layout, eight values each, in the same order as
// the reply's numbers, so index i matches number i. Note that overlay Top comes before Left here.
std::array<std::int32_t, 16> StoredNumbers() {
  std::array<std::int32_t, 16> n{};
  std::size_t i = 0;
  for (const GameLayout* l : {&BeautyGameLayout, &EveryoneGameLayout})
    for (const auto* m : {&l->OverlayWidth, &l->OverlayHeight, &l->OverlayTop, &l->OverlayLeft, &l->SnapshotTop,
                          &l->SnapshotLeft, &l->SnapshotWidth, &l->SnapshotHeight})
      n[i++] = m->load();
  return n;
}

// The given values come first and the rest are 0, so Expected({}) is the all-zero state before any
// reply.
std::array<std::int32_t, 16> Expected(std::initializer_list<std::int32_t> first) {
  std::array<std::int32_t, 16> n{};
  std::copy(first.begin(), first.end(), n.begin());
  return n;
}

bool ButtonEnabled() { return ReadControlProperty(MainWindow, 按钮1, PropertyKind::Disabled) == 0; }

class ConfigExchange : public testing::Test {
 protected:
  void SetUp() override {
    InitRuntime(kWindows);
    InitGlobals();
    ASSERT_TRUE(LoadWindow(MainWindow));
    ASSERT_FALSE(ButtonEnabled());
  }
  void TearDown() override { UnloadWindow(MainWindow, true); }

  // Connects 客户1 to a server started with `options` and sends the request.
  void Exchange(const std::wstring& options) {
    // With --once the server exits after its single connection ends, and ClientClosed relies on
    // that exit.
    ASSERT_TRUE(server_.Start(options + L" --once"));
    ASSERT_TRUE(ClientConnect(客户1, "127.0.0.1", server_.Port()));
    // Not looked at, as in the program: a server that closes at once may make it fail.
    ClientSend(客户1, kConfigRequest);
  }

  // The server serves one connection and exits once the client has closed it.
  bool ClientClosed(int timeoutMs) {
    return PumpUntil([&] { return !server_.Process().Running(); }, timeoutMs);
  }

  ConfigServerProcess server_;
};

// ConfigFields is indexed from 1: field 1 is "OK", and the count of 18 means no extra field was
// made.
TEST_F(ConfigExchange, SampleGameReplyFillsTheRecordAndEnablesTheButton) {
  Exchange(L"");
  ASSERT_TRUE(PumpUntil(ButtonEnabled, kTimeoutMs));
  EXPECT_EQ(GameWindowTitle, sample_game::kTitle);
  const auto& b = sample_game::kBeautyLayout;
  const auto& e = sample_game::kEveryoneLayout;
  EXPECT_EQ(StoredNumbers(), (std::array<std::int32_t, 16>{
                                 b.OverlayWidth, b.OverlayHeight, b.OverlayTop, b.OverlayLeft, b.SnapshotTop,
                                 b.SnapshotLeft, b.SnapshotWidth, b.SnapshotHeight, e.OverlayWidth, e.OverlayHeight,
                                 e.OverlayTop, e.OverlayLeft, e.SnapshotTop, e.SnapshotLeft, e.SnapshotWidth,
                                 e.SnapshotHeight}));
  EXPECT_EQ(ConfigFields.Count(), 18);
  EXPECT_EQ(ConfigFields[1], "OK");
  EXPECT_TRUE(ClientClosed(kTimeoutMs)) << "客户1 must close its connection after the reply";
  EXPECT_EQ(server_.Received(), "99") << "exactly the two bytes 39 39";
}

// How the reply reaches the program, and what the program must have made of it.
struct ReplyCase {
  const char* name;
  std::string reply;         // the bytes the server answers
  std::wstring delivery;     // further server options
  bool complete;             // 按钮1 enabled and 客户1 closed
  std::string title;
  std::array<std::int32_t, 16> numbers;
};

// Makes gtest print only the case name, not the raw reply bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

const std::array<std::int32_t, 16> kAll = Expected({11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132, 143, 154, 165, 176});

std::vector<std::string> WithField(int field, const std::string& value) {
  std::vector<std::string> fields = Reply("Game");
  fields[static_cast<std::size_t>(field)] = value;
  return fields;
}

// Keeps the first count fields: Cut(Reply("Game"), 17) drops the sixteenth number, 176.
std::vector<std::string> Cut(std::vector<std::string> fields, std::size_t count) {
  fields.resize(count);
  return fields;
}

class ConfigExchangeReplies : public ConfigExchange, public testing::WithParamInterface<ReplyCase> {};

TEST_P(ConfigExchangeReplies, StoresWhatTheReplyHolds) {
  const ReplyCase& c = GetParam();
  Exchange(L"--reply-hex " + Hex(c.reply) + L" " + c.delivery);
  // A complete reply must enable the button and close the connection. Otherwise the test waits
  // until the partial data is stored, then waits longer than the program waits for more, before
  // checking that nothing else happened.
  if (c.complete) {
    ASSERT_TRUE(PumpUntil(ButtonEnabled, kTimeoutMs));
    EXPECT_TRUE(ClientClosed(kTimeoutMs));
  } else {
    // Wait until what came is stored, then longer than any wait for more.
    ASSERT_TRUE(PumpUntil(
        [&] { return !ConfigReplyText.empty() && GameWindowTitle == c.title && StoredNumbers() == c.numbers; },
        kTimeoutMs))
        << "received: " << ConfigReplyText.size() << " bytes";
    PumpFor(kSettleMs);
    EXPECT_FALSE(ButtonEnabled());
    EXPECT_TRUE(server_.Process().Running()) << "客户1 must stay connected";
  }
  EXPECT_EQ(GameWindowTitle, c.title);
  EXPECT_EQ(StoredNumbers(), c.numbers);
  EXPECT_EQ(server_.Received(), "99");
}

const std::string kSample = Join(Reply("Game"));

// In NulEndsTheText, byte 13 of "OK|Game|11|22|33…" is the "|" after "22", so the text ends there
// and only 11 and 22 are stored. In CutInsideField17, the first chunk stops one byte short, before
// the final "6". In IntegerForms, "4294967297" is 2^32+1, which the table expects to be stored as
// 1.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigExchangeReplies,
    testing::Values(
        ReplyCase{"Exactly18Fields", kSample, L"", true, "Game", kAll},
        ReplyCase{"DelimiterAfterField17", kSample + "|", L"", true, "Game", kAll},
        ReplyCase{"MoreFieldsIgnored", kSample + "|999|x|", L"", true, "Game", kAll},
        ReplyCase{"OneByteChunks", kSample, L"--chunk 1 --delay 5", true, "Game", kAll},
        // The last byte of field 17 comes later than the rest: "176", never "17".
        ReplyCase{"CutInsideField17", kSample, L"--chunk " + std::to_wstring(kSample.size() - 1) + L" --delay 200",
                  true, "Game", kAll},
        ReplyCase{"SeventeenFields", Join(Cut(Reply("Game"), 17)), L"", false, "Game",
                  Expected({11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132, 143, 154, 165})},
        ReplyCase{"EndsInDelimiterAfterField16", Join(Cut(Reply("Game"), 17)) + "|", L"", false, "Game",
                  Expected({11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132, 143, 154, 165})},
        ReplyCase{"NulEndsTheText", Join(Reply("Game")).replace(13, 1, std::string(1, '\0')), L"", false, "Game",
                  Expected({11, 22})},
        ReplyCase{"OneField", "OK", L"", false, "", Expected({})},
        ReplyCase{"TitleWithDelimiterTrailByte", Join(Reply("觸摸找茬")), L"", true, "觸摸找茬", kAll},
        ReplyCase{"EmptyTitle", Join(Reply("")), L"", true, "", kAll},
        ReplyCase{"IntegerForms",
                  Join(Reply("Game", {"12px", " -8", "+5", "abc", "", "１２", "4294967297", "8", "9", "10", "11", "12",
                                      "13", "14", "15", "16"})),
                  L"", true, "Game", Expected({12, -8, 5, 0, 0, 12, 1, 8, 9, 10, 11, 12, 13, 14, 15, 16})}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(ConfigExchange, ServerThatNeverAnswersLeavesTheButtonDisabled) {
  Exchange(L"--never-answer");
  // The settle time is counted from the moment the request is seen, so a slow start does not
  // shorten it.
  ASSERT_TRUE(PumpUntil([&] { return server_.Received() == "99"; }, kTimeoutMs));
  PumpFor(kSettleMs);
  EXPECT_FALSE(ButtonEnabled());
  EXPECT_EQ(GameWindowTitle, "");
  EXPECT_EQ(StoredNumbers(), Expected({}));
  EXPECT_EQ(server_.Received(), "99");
  // Still responsive: the window answers at once.
  DWORD_PTR result = 0;
  // SendMessageTimeoutW returns nonzero only if the window handled WM_NULL within the 5000 ms.
  EXPECT_NE(SendMessageTimeoutW(WindowHandleOf(MainWindow), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 0);
}

TEST_F(ConfigExchange, MegabyteOfGarbageIsSurvived) {
  // A megabyte of garbage fills the reply text up to kConfigReplyMaxBytes. The capped text then
  // yields one field, so the title stays empty, the button stays disabled and the connection stays
  // open.
  Exchange(L"--garbage 1048576");
  // Once the text is full every further byte is dropped: some more of them come meanwhile.
  ASSERT_TRUE(PumpUntil([] { return ConfigReplyText.size() >= kConfigReplyMaxBytes; }, kTimeoutMs))
      << ConfigReplyText.size() << " bytes";
  PumpFor(kSettleMs);
  EXPECT_FALSE(ButtonEnabled());
  EXPECT_LE(ConfigReplyText.size(), kConfigReplyMaxBytes);
  EXPECT_EQ(ConfigFields.Count(), 1);
  EXPECT_EQ(GameWindowTitle, "");
  EXPECT_TRUE(server_.Process().Running());
}

// Nothing arrives before the close, so no field is made at all and the count is 0.
TEST_F(ConfigExchange, ServerClosingAtOnceLeavesTheButtonDisabled) {
  Exchange(L"--close-at-once");
  // With --once the server ends right after its close.
  ASSERT_TRUE(PumpUntil([&] { return !server_.Process().Running(); }, kTimeoutMs));
  PumpFor(kSettleMs);
  EXPECT_FALSE(ButtonEnabled());
  EXPECT_EQ(ConfigFields.Count(), 0);
}

// The server's close right after its reply must not undo the reply: the button is still enabled
// and the title is taken.
TEST_F(ConfigExchange, ReplyFollowedByTheServersCloseIsTaken) {
  Exchange(L"--close-after-reply");
  ASSERT_TRUE(PumpUntil(ButtonEnabled, kTimeoutMs));
  EXPECT_EQ(GameWindowTitle, sample_game::kTitle);
}

}  // namespace
