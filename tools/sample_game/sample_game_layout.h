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

// Where the two pictures differ, relative to a picture's top-left corner: a solid shape
// drawn into this rectangle (a box or an ellipse), in LeftColor in the left picture and
// in RightColor in the right one (0xRRGGBB). Sample at the centre.
struct Difference {
  int Left, Top, Width, Height;
  unsigned LeftColor, RightColor;
  constexpr int CenterX() const { return Left + Width / 2; }
  constexpr int CenterY() const { return Top + Height / 2; }
};

inline constexpr Difference kDifferences[] = {
    {64, 34, 30, 30, 0xE0202C, 0x20B040},    // the balloon in the sky: red / green
    {92, 216, 24, 36, 0x6A3A14, 0xF4F4F4},   // the first house's door: brown / white
    {252, 196, 28, 28, 0xFFD200, 0x1C2C90},  // the second house's window: yellow / dark blue
    {318, 262, 28, 26, 0xD000C0, 0xFF8C00},  // the flower in the grass: magenta / orange
};
inline constexpr int kDifferenceCount = sizeof(kDifferences) / sizeof(kDifferences[0]);

// A point where both pictures are the same: the middle of the sun.
inline constexpr int kSameX = 300;
inline constexpr int kSameY = 52;
inline constexpr unsigned kSameColor = 0xFFC828;

}  // namespace sample_game
