// The configuration exchange of the real program: Diffhawk.exe started beside the
// reference server listening on the built-in endpoint.
#include <gtest/gtest.h>

#include <string>

#include "app/config_endpoint.h"
#include "config_server_process.h"
#include "desktop_probe.h"
#include "win_test_support.h"

namespace {

constexpr int kTimeoutMs = 20000;
// Longer than the program waits for the rest of an open last field.
constexpr int kSettleMs = 2000;

class ConfigStartup : public testing::Test {
 protected:
  void SetUp() override {
    if (!kConfigEndpointIsDefault) GTEST_SKIP() << "this build points at another configuration server";
  }

  // Starts the server on the built-in port with `options`, then the program, and waits
  // for the program's main window.
  void Start(const std::wstring& options) {
    ASSERT_TRUE(server_.Start(options + L" --once", kDefaultConfigPort)) << "port " << kDefaultConfigPort << " busy?";
    ASSERT_TRUE(app_.Start(SiblingPath(L"Diffhawk.exe")));
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (HWND w : ProcessTopWindows(app_.Id()))
            if (IsWindowVisible(w) && WindowText(w) == L"Diffhawk") main_ = w;
          return main_ != nullptr;
        },
        kTimeoutMs))
        << "no visible main window";
    button_ = FindChildWindow(main_, L"Button", Wide("快捷：F3 开启找茬"));
    ASSERT_NE(button_, nullptr);
  }

  // Waits for the program's request, after which the server answers at once: the settle
  // time then runs from the reply, however slowly the program came up.
  bool RequestArrived() {
    return WaitUntil([&] { return server_.Received().size() >= 2 || !server_.Process().Running(); }, kTimeoutMs) &&
           server_.Received() == "99";
  }

  bool Responsive() {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
  }

  // Closes the main window as the player would and returns the exit code (or 12345 when
  // the program did not end).
  DWORD CloseAndWait() {
    PostMessageW(main_, WM_CLOSE, 0, 0);
    DWORD code = 12345;
    if (!app_.WaitExit(kTimeoutMs, &code)) return 12345;
    return code;
  }

  ConfigServerProcess server_;
  ChildProcess app_;
  HWND main_ = nullptr;
  HWND button_ = nullptr;
};

TEST_F(ConfigStartup, RequestsOnceAndTakesTheReply) {
  Start(L"");
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(button_) != 0; }, kTimeoutMs)) << "按钮1 must be enabled";
  EXPECT_TRUE(server_.Process().WaitExit(kTimeoutMs)) << "客户1 must close the connection after the reply";
  EXPECT_EQ(server_.Received(), "99") << "exactly the two bytes 39 39";
  EXPECT_EQ(CloseAndWait(), 0u);
}

TEST_F(ConfigStartup, ReplyInOneByteChunksIsTaken) {
  Start(L"--chunk 1 --delay 10");
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(button_) != 0; }, kTimeoutMs));
  EXPECT_TRUE(server_.Process().WaitExit(kTimeoutMs));
  EXPECT_EQ(CloseAndWait(), 0u);
}

TEST_F(ConfigStartup, SeventeenFieldsLeaveTheButtonDisabled) {
  Start(L"--fields 17");
  ASSERT_TRUE(RequestArrived()) << "received: " << server_.Received();
  Sleep(kSettleMs);
  EXPECT_FALSE(IsWindowEnabled(button_));
  EXPECT_TRUE(server_.Process().Running()) << "客户1 stays connected while the reply is incomplete";
  EXPECT_EQ(CloseAndWait(), 0u);
}

TEST_F(ConfigStartup, ServerThatNeverAnswersLeavesTheProgramResponsiveAndClosable) {
  Start(L"--never-answer");
  ASSERT_TRUE(RequestArrived()) << "received: " << server_.Received();
  Sleep(kSettleMs);
  EXPECT_FALSE(IsWindowEnabled(button_));
  EXPECT_TRUE(Responsive());
  EXPECT_EQ(server_.Received(), "99") << "one request, not repeated";
  EXPECT_EQ(CloseAndWait(), 0u);
}

TEST_F(ConfigStartup, MegabyteOfGarbageDoesNotCrashTheProgram) {
  Start(L"--garbage 1048576");
  ASSERT_TRUE(RequestArrived()) << "received: " << server_.Received();
  Sleep(kSettleMs + 1000);
  EXPECT_TRUE(app_.Running());
  EXPECT_TRUE(Responsive());
  EXPECT_FALSE(IsWindowEnabled(button_));
  EXPECT_EQ(CloseAndWait(), 0u);
}

}  // namespace
