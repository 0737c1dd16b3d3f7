// The sample game's geometry, in one place for the sample game itself, the reference
// configuration server (which serves layouts that fit it) and the end-to-end tests.
// No Windows header: the Linux server includes it too.
#pragma once

namespace sample_game {

// GBK bytes of the window title (the sources are compiled to GBK).
inline constexpr const char* kTitle = "找茬示例游戏";

// A borderless window (no system caption, so its window rectangle is its client area).
inline constexpr int kWindowLeft = 100;
inline constexpr int kWindowTop = 120;
inline constexpr int kWindowWidth = 820;
inline constexpr int kWindowHeight = 480;

// The two pictures, relative to the window's top-left corner. The band above them is
// free, since the assistant's main window moves to the game window's corner.
inline constexpr int kPictureTop = 160;
inline constexpr int kLeftPictureLeft = 20;
inline constexpr int kRightPictureLeft = 420;
inline constexpr int kPictureWidth = 380;
inline constexpr int kPictureHeight = 300;

// One game's layout as the configuration reply carries it, in reply order.
struct Layout {
  int OverlayWidth, OverlayHeight, OverlayTop, OverlayLeft;
  int SnapshotTop, SnapshotLeft, SnapshotWidth, SnapshotHeight;
};

// "美女找茬": snapshot of the left picture, overlay over the right one.
inline constexpr Layout kBeautyLayout{kPictureWidth, kPictureHeight, kPictureTop, kRightPictureLeft,
                                      kPictureTop,   kLeftPictureLeft, kPictureWidth, kPictureHeight};
// "大家来找茬": snapshot of the right picture, overlay over the left one.
inline constexpr Layout kEveryoneLayout{kPictureWidth, kPictureHeight, kPictureTop, kLeftPictureLeft,
                                        kPictureTop,   kRightPictureLeft, kPictureWidth, kPictureHeight};

}  // namespace sample_game
