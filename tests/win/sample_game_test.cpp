// The sample game is the stand-in for the real game in the end-to-end tests: its window
// must stand where its layout header says and show the listed differences exactly.
#include <windows.h>

#include <gtest/gtest.h>

#include "desktop_probe.h"
#include "sample_game/sample_game_layout.h"
#include "win_test_support.h"

namespace {

using namespace sample_game;

class SampleGame : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(StartSampleGame(game_, &window_)); }

  ChildProcess game_;
  HWND window_ = nullptr;
};

TEST_F(SampleGame, WindowStandsWhereTheLayoutSays) {
  RECT r{};
  ASSERT_TRUE(GetWindowRect(window_, &r));
  EXPECT_EQ(r.left, kWindowLeft);
  EXPECT_EQ(r.top, kWindowTop);
  EXPECT_EQ(r.right - r.left, kWindowWidth);
  EXPECT_EQ(r.bottom - r.top, kWindowHeight);
  DWORD owner = 0;
  GetWindowThreadProcessId(window_, &owner);
  EXPECT_EQ(owner, game_.Id());
  // No caption: the window rectangle is the client area, so layouts measure from it.
  EXPECT_EQ(GetWindowLongPtrW(window_, GWL_STYLE) & WS_CAPTION, 0);
}

TEST_F(SampleGame, PicturesDifferExactlyAtTheListedSpots) {
  const int leftX = kWindowLeft + kLeftPictureLeft;
  const int rightX = kWindowLeft + kRightPictureLeft;
  const int y0 = kWindowTop + kPictureTop;
  for (const Difference& d : kDifferences) {
    SCOPED_TRACE(testing::Message() << "difference at " << d.Left << "," << d.Top);
    EXPECT_EQ(ScreenPixel(leftX + d.CenterX(), y0 + d.CenterY()), d.LeftColor);
    EXPECT_EQ(ScreenPixel(rightX + d.CenterX(), y0 + d.CenterY()), d.RightColor);
    EXPECT_FALSE(ColorNear(d.LeftColor, d.RightColor, 80)) << "too alike to tell apart on screen";
    EXPECT_GE(d.Width, 20);
    EXPECT_GE(d.Height, 20);
  }
  EXPECT_EQ(ScreenPixel(leftX + kSameX, y0 + kSameY), kSameColor);
  EXPECT_EQ(ScreenPixel(rightX + kSameX, y0 + kSameY), kSameColor);
}

TEST_F(SampleGame, PicturesAreEqualAwayFromTheDifferences) {
  // A grid over both pictures: every point outside the spots shows the same colour twice.
  const int y0 = kWindowTop + kPictureTop;
  int compared = 0;
  for (int y = 5; y < kPictureHeight; y += 20) {
    for (int x = 5; x < kPictureWidth; x += 20) {
      bool inSpot = false;
      for (const Difference& d : kDifferences)
        inSpot |= x >= d.Left - 2 && x < d.Left + d.Width + 2 && y >= d.Top - 2 && y < d.Top + d.Height + 2;
      if (inSpot) continue;
      ++compared;
      ASSERT_EQ(ScreenPixel(kWindowLeft + kLeftPictureLeft + x, y0 + y),
                ScreenPixel(kWindowLeft + kRightPictureLeft + x, y0 + y))
          << "at " << x << "," << y;
    }
  }
  EXPECT_GT(compared, 200);
}

TEST_F(SampleGame, EscClosesIt) {
  SetForegroundWindow(window_);
  PostMessageW(window_, WM_KEYDOWN, VK_ESCAPE, 0);
  DWORD code = 1;
  ASSERT_TRUE(game_.WaitExit(10000, &code));
  EXPECT_EQ(code, 0u);
}

}  // namespace
