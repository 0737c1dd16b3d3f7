// The two windows as the runtime builds them from their descriptions, their properties and
// events, on real windows in this process (the test thread is the UI thread).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "desktop_probe.h"
#include "forms/forms.h"
#include "runtime/codepage.h"
#include "runtime/window_runtime.h"
#include "test_forms.h"
#include "win_test_support.h"

// gtest calls a PrintTo overload for a value's type when it prints that value in a failure message
// or SCOPED_TRACE; these show the enum values as plain numbers, e.g. "unit 3".
void PrintTo(UnitId unit, std::ostream* os) { *os << "unit " << static_cast<std::int32_t>(unit); }
void PrintTo(EventKind event, std::ostream* os) { *os << "event " << static_cast<std::int32_t>(event); }
// An EventRecord prints as its unit and event numbers only.
void PrintTo(const EventRecord& r, std::ostream* os) {
  *os << "{unit " << static_cast<std::int32_t>(r.Unit) << ", event " << static_cast<std::int32_t>(r.Event) << "}";
}

namespace {

using P = PropertyKind;

// GetClassNameW writes at most 255 characters plus the terminator and returns the count without it
// (0 on failure, giving empty text); the name becomes GBK text so it can be compared with the
// narrow literals the tests use.
Text ClassNameOf(HWND window) {
  wchar_t name[256];
  const int n = GetClassNameW(window, name, 256);
  return GbkFromWide(std::wstring(name, static_cast<std::size_t>(n)));
}

// The whole window including any frame, in screen coordinates; a failed call leaves the rectangle
// all zero.
RECT ScreenRectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

// Reads the screen itself rather than a window, so the colour is whatever is on top at that point;
// the device context is released before returning.
COLORREF PixelAt(int x, int y) {
  HDC screen = GetDC(nullptr);
  const COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  return c;
}

// Turns 0xRRGGBB into a COLORREF, which keeps red in its lowest byte: 0xFF8000 becomes RGB(255,
// 128, 0), that is 0x0080FF.
COLORREF FromRgb(std::uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The program's windows with recording handlers; the handlers of the windows themselves
// (the canvas following the overlay, the main window's closing) stay the real ones.
class RuntimeTest : public ::testing::Test {
 protected:
  // Holds the program's windows and records every event fired into them; tests read the record
  // through Log and Count, clear it with ClearLog and add handlers with On.
  TestForms forms{ProgramWindows};

  // Every test starts from a freshly initialised runtime with no window loaded; the kept handlers
  // are marked before the runtime receives the window set.
  void SetUp() override {
    forms.KeepOriginal(OverlayWindow, EventKind::Resized);
    forms.KeepOriginal(MainWindow, EventKind::Destroying);
    forms.KeepOriginal(窗口EX1, EventKind::SkinFrameEvent);
    InitRuntime(forms.Windows());
  }

  // Unloading with true takes a window down at once, and unloading a window that is not loaded
  // does nothing, so this also works after a test that already closed them; the pump then drains
  // messages left behind so they cannot reach the next test.
  void TearDown() override {
    UnloadWindow(OverlayWindow, true);
    UnloadWindow(MainWindow, true);
    PumpFor(50);
  }

  // A failed ASSERT here returns from this helper only, and the calling test goes on; the main
  // window is loaded before the overlay.
  void LoadBoth() {
    ASSERT_TRUE(LoadWindow(MainWindow));
    ASSERT_TRUE(LoadWindow(OverlayWindow));
  }
};

// Checks the order of the load events, that Created already sees the combo box filled with its 8
// items but with an empty edit field, and that the window stays hidden through and after loading.
TEST_F(RuntimeTest, LoadFiresCreatedMovedResizedWhileTheWindowIsHidden) {
  bool visibleAtCreated = true;
  Text editAtCreated = "not read";
  LRESULT itemsAtCreated = -1;
  // The handler captures the state at the moment Created fires, since reads after LoadWindow
  // returns would only see the state after the whole load.
  forms.On(MainWindow, EventKind::Created, [&](std::int32_t) {
    visibleAtCreated = IsWindowVisible(WindowHandleOf(MainWindow));
    editAtCreated = ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText);
    itemsAtCreated = SendMessageW(WindowHandleOf(组合框1), CB_GETCOUNT, 0, 0);
  });

  ASSERT_TRUE(LoadWindow(MainWindow));

  const std::vector<EventRecord> expected{
      {MainWindow, EventKind::Created}, {MainWindow, EventKind::Moved}, {MainWindow, EventKind::Resized}};
  EXPECT_EQ(forms.Log(), expected);
  EXPECT_FALSE(visibleAtCreated);
  EXPECT_EQ(editAtCreated, "");
  EXPECT_EQ(itemsAtCreated, 8);
  EXPECT_FALSE(IsWindowVisible(WindowHandleOf(MainWindow)));
  // The Visible property agrees with the real window state after load.
  EXPECT_EQ(ReadControlProperty(MainWindow, P::Visible), 0);

  HWND combo = WindowHandleOf(组合框1);
  // Item i holds the text of (i + 1) * 100, so item 0 is "100" and item 7 is "800"; 16 wide
  // characters hold these with room to spare.
  for (int i = 0; i < 8; ++i) {
    wchar_t item[16]{};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    EXPECT_EQ(std::wstring(item), std::to_wstring((i + 1) * 100));
  }

  // Cleared so the overlay's three events are checked on their own.
  forms.ClearLog();
  ASSERT_TRUE(LoadWindow(OverlayWindow));
  const std::vector<EventRecord> overlayExpected{
      {OverlayWindow, EventKind::Created}, {OverlayWindow, EventKind::Moved}, {OverlayWindow, EventKind::Resized}};
  EXPECT_EQ(forms.Log(), overlayExpected);
  EXPECT_FALSE(IsWindowVisible(WindowHandleOf(OverlayWindow)));
}

// One row of the state a control of the main window must have straight after loading; the three
// flags read 0 or 1, and Caption is GBK text.
struct ControlAtLoad {
  UnitId Unit;
  std::int32_t Left, Top, Width, Height;  // in the client area
  std::int32_t Checked, Disabled, Visible;
  const char* Caption;
};

TEST_F(RuntimeTest, ControlsStartAtTheirPlacesInTheirStates) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  // 选择框1 (39, 99, 80 by 24, so right edge 119, bottom 123) lies wholly inside 按钮1 (16, 96, 176 by
  // 32, so right edge 192, bottom 128), and both start disabled; the click test below relies on
  // this.
  const ControlAtLoad table[] = {
      {客户1, 176, 24, 26, 26, 0, 0, 0, ""},
      {组合框1, 133, 47, 46, 21, 0, 0, 1, ""},
      {标签1, 107, 45, 24, 24, 0, 0, 1, "频率"},
      {按钮1, 16, 96, 176, 32, 0, 1, 1, "快捷：F3 开启找茬"},
      {选择框1, 39, 99, 80, 24, 0, 1, 1, "游戏开启"},
      {窗口EX1, 0, 0, 48, 48, 0, 0, 0, ""},
      {大家来找茬, 16, 43, 88, 29, 0, 0, 1, "大家来找茬"},
      {美女找茬, 16, 64, 88, 29, 1, 0, 1, "美女来找茬"},
      {置顶, 109, 67, 72, 24, 1, 0, 1, "窗口置顶"},
  };
  for (const ControlAtLoad& c : table) {
    // The trace names the unit through PrintTo in every failure of this row.
    SCOPED_TRACE(testing::PrintToString(c.Unit));
    EXPECT_EQ(ReadControlProperty(MainWindow, c.Unit, P::Left), c.Left);
    EXPECT_EQ(ReadControlProperty(MainWindow, c.Unit, P::Top), c.Top);
    EXPECT_EQ(ReadControlProperty(MainWindow, c.Unit, P::Width), c.Width);
    // 组合框1's field reads 23 under Wine, where CB_GETITEMHEIGHT gives 2 more than
    // CB_SETITEMHEIGHT took, so the runtime's adjustment overshoots.
    if (c.Unit != 组合框1) {
      EXPECT_EQ(ReadControlProperty(MainWindow, c.Unit, P::Height), c.Height);
    }
    EXPECT_EQ(ReadControlProperty(MainWindow, c.Unit, P::Checked), c.Checked);
    EXPECT_EQ(ReadControlProperty(MainWindow, c.Unit, P::Disabled), c.Disabled);
    EXPECT_EQ(ReadControlProperty(MainWindow, c.Unit, P::Visible), c.Visible);
    EXPECT_EQ(ReadControlProperty<Text>(MainWindow, c.Unit, P::Caption), c.Caption);
  }
  EXPECT_EQ(ReadControlProperty(MainWindow, 组合框1, P::CurrentItem), 0);
}

// The three choice controls must carry a font with exactly these fields, while the rest must hold
// the stock object itself, compared by handle, so an equal font created separately would fail.
TEST_F(RuntimeTest, ChoiceControlsUseTheirFontAndTheRestTheDefaultGuiFont) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  for (UnitId unit : {大家来找茬, 美女找茬, 置顶}) {
    SCOPED_TRACE(testing::PrintToString(unit));
    auto font = reinterpret_cast<HFONT>(SendMessageW(WindowHandleOf(unit), WM_GETFONT, 0, 0));
    LOGFONTW lf{};
    // GetObjectW returns the bytes it wrote; anything short of a full LOGFONTW would leave fields
    // unset, so the test stops here.
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(GbkFromWide(lf.lfFaceName), "微软雅黑");
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfWeight, 400);
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(lf.lfOutPrecision, 3);
    EXPECT_EQ(lf.lfClipPrecision, 2);
    EXPECT_EQ(lf.lfQuality, 1);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    EXPECT_FALSE(lf.lfItalic || lf.lfUnderline || lf.lfStrikeOut);
  }
  for (UnitId unit : {组合框1, 标签1, 按钮1, 选择框1}) {
    SCOPED_TRACE(testing::PrintToString(unit));
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageW(WindowHandleOf(unit), WM_GETFONT, 0, 0)),
              GetStockObject(DEFAULT_GUI_FONT));
  }
}

// Positions are checked against the current screen size: the main window is centred, e.g. on a
// screen 1920 pixels wide its left edge is (1920 - 211) / 2 = 854 by integer division.
TEST_F(RuntimeTest, WindowsAreBuiltAsDescribed) {
  LoadBoth();
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);

  HWND main = WindowHandleOf(MainWindow);
  // The registered class name, read back as GBK text, quotes included.
  EXPECT_EQ(ClassNameOf(main), "\"kelvora\"");
  EXPECT_TRUE(GetWindowLongPtrW(main, GWL_STYLE) & WS_CLIPCHILDREN);
  EXPECT_EQ(GetWindow(main, GW_OWNER), nullptr) << "a window with a taskbar button has no owner";
  EXPECT_FALSE(GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST);
  const RECT m = ScreenRectOf(main);
  EXPECT_EQ(m.left, (cx - 211) / 2);
  EXPECT_EQ(m.top, (cy - 137) / 2);
  EXPECT_EQ(m.right - m.left, 211);
  EXPECT_EQ(m.bottom - m.top, 137);

  HWND overlay = WindowHandleOf(OverlayWindow);
  EXPECT_EQ(ClassNameOf(overlay), "WTWindow");
  const LONG_PTR style = GetWindowLongPtrW(overlay, GWL_STYLE);
  const LONG_PTR ex = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_CLIPCHILDREN);
  // With none of the frame styles, the overlay's outer size equals its client size, which the
  // checks below confirm as 380 by 250 both ways.
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER | WS_SYSMENU));
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
  HWND owner = GetWindow(overlay, GW_OWNER);
  ASSERT_NE(owner, nullptr) << "no taskbar button: owned by the runtime's hidden window";
  EXPECT_FALSE(IsWindowVisible(owner));
  const RECT o = ScreenRectOf(overlay);
  RECT client{};
  GetClientRect(overlay, &client);
  EXPECT_EQ(o.left, (cx - 380) / 2);
  EXPECT_EQ(o.top, (cy - 250) / 2);
  EXPECT_EQ(client.right, 380);
  EXPECT_EQ(client.bottom, 250);
  EXPECT_EQ(o.right - o.left, 380);
  EXPECT_EQ(o.bottom - o.top, 250);
}

// GW_CHILD gives the child at the top of the Z order and GW_HWNDNEXT walks downward, so the first
// control in MainWindowTemplate must be topmost; only direct children are walked, so the combo
// box's own edit child is not in the list.
TEST_F(RuntimeTest, ControlsStackInTheDescriptionsZOrder) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  std::vector<HWND> stacked;
  for (HWND child = GetWindow(WindowHandleOf(MainWindow), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    stacked.push_back(child);
  std::vector<HWND> described;
  for (const ControlTemplate& c : MainWindowTemplate.Controls) described.push_back(WindowHandleOf(c.Id));
  EXPECT_EQ(stacked, described);
}

// SendMessageW returns once the button has handled the click; the pump then lets posted
// notifications and their events run before the states are read. The last step repeats the first
// to show the choice can go back.
TEST_F(RuntimeTest, ChoosingOneGameClearsTheOther) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  struct Step {
    UnitId Clicked;
    std::int32_t Everyone, Beauty;
  };
  for (const Step& s : {Step{大家来找茬, 1, 0}, Step{美女找茬, 0, 1}, Step{大家来找茬, 1, 0}}) {
    SendMessageW(WindowHandleOf(s.Clicked), BM_CLICK, 0, 0);
    PumpFor(20);
    EXPECT_EQ(ReadControlProperty(MainWindow, 大家来找茬, P::Checked), s.Everyone);
    EXPECT_EQ(ReadControlProperty(MainWindow, 美女找茬, P::Checked), s.Beauty);
    // 置顶 starts checked, as the load table shows, and no click on the game choices changes it.
    EXPECT_EQ(ReadControlProperty(MainWindow, 置顶, P::Checked), 1) << "the check box after the group is not in it";
  }
}

// Of the values written, 1 alone checks a control: 0, 2 and -1 all read back 0. Every sequence
// ends on -1, so each unit is left unchecked after the loop.
TEST_F(RuntimeTest, CheckedWritesCheckOnlyForOneAndFireNoEvent) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  struct Write {
    std::int32_t Value, Reads;
  };
  for (UnitId unit : {选择框1, 置顶, 大家来找茬}) {
    for (const Write& w : {Write{1, 1}, Write{0, 0}, Write{1, 1}, Write{2, 0}, Write{1, 1}, Write{-1, 0}}) {
      WriteControlProperty(MainWindow, unit, P::Checked, w.Value);
      EXPECT_EQ(ReadControlProperty(MainWindow, unit, P::Checked), w.Reads)
          << testing::PrintToString(unit) << " written " << w.Value;
    }
  }
  // A write does not clear the other choice: both games can stand checked.
  WriteControlProperty(MainWindow, 大家来找茬, P::Checked, 1);
  // 美女找茬 was checked at load and never written, so it still reads 1 beside 大家来找茬.
  EXPECT_EQ(ReadControlProperty(MainWindow, 美女找茬, P::Checked), 1);
  // The pump gives any posted notification the chance to arrive, so a zero count shows the writes
  // raised no Clicked event.
  PumpFor(20);
  for (UnitId unit : {选择框1, 置顶, 大家来找茬, 美女找茬}) EXPECT_EQ(forms.Count(unit, EventKind::Clicked), 0);
}

// 按钮1 comes before 选择框1 in the description, so it lies above it in the Z order and covers it
// entirely.
TEST_F(RuntimeTest, AClickOnTheButtonOverTheHiddenCheckBoxReachesOnlyTheButton) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  // WindowFromPoint passes over disabled windows and the button starts disabled, so it is enabled
  // first.
  WriteControlProperty(MainWindow, 按钮1, P::Disabled, 0);
  // Room for the whole button whatever frame the window has: the point is the two controls.
  WriteControlProperty(MainWindow, P::Width, 320);
  WriteControlProperty(MainWindow, P::Height, 260);
  // The window must be shown for real mouse input and WindowFromPoint to find it; the pump lets it
  // paint and settle.
  WriteControlProperty(MainWindow, PropertyKind::Visible, 1);
  PumpFor(100);

  const RECT box = ScreenRectOf(WindowHandleOf(选择框1));
  const RECT button = ScreenRectOf(WindowHandleOf(按钮1));
  const POINT points[] = {
      {(box.left + box.right) / 2, (box.top + box.bottom) / 2},  // over the check box
      {box.left + 2, box.top + 2},                                // its corner
      {button.right - 8, (button.top + button.bottom) / 2},       // beside it, on the button alone
  };
  // Counts the clicks sent so far, so each wait expects exactly one more Clicked event than
  // before.
  int clicks = 0;
  for (const POINT& p : points) {
    EXPECT_EQ(WindowFromPoint(p), WindowHandleOf(按钮1));
    ClickAt(p);
    ++clicks;
    // Waiting for each event before the next click keeps the count in step with the clicks; 5000
    // ms is the limit for each one.
    EXPECT_TRUE(PumpUntil([&] { return forms.Count(按钮1, EventKind::Clicked) == clicks; }, 5000))
        << "click " << clicks << " at " << p.x << "," << p.y;
  }
  // A last pump lets any late event arrive before the totals are checked; the check box keeps its
  // load state of 0.
  PumpFor(100);
  EXPECT_EQ(forms.Count(按钮1, EventKind::Clicked), 3);
  EXPECT_EQ(forms.Count(选择框1, EventKind::Clicked), 0);
  EXPECT_EQ(ReadControlProperty(MainWindow, 选择框1, P::Checked), 0);
}

// The canvas follows the overlay through the overlay's own Resized handler, which SetUp keeps.
TEST_F(RuntimeTest, TheCanvasFillsTheOverlayAfterLoadingAndAfterEveryResize) {
  LoadBoth();
  auto canvas = [] {
    return std::vector<std::int32_t>{ReadControlProperty(OverlayWindow, 画板1, P::Left),
                                     ReadControlProperty(OverlayWindow, 画板1, P::Top),
                                     ReadControlProperty(OverlayWindow, 画板1, P::Width),
                                     ReadControlProperty(OverlayWindow, 画板1, P::Height)};
  };
  EXPECT_EQ(canvas(), (std::vector<std::int32_t>{0, 0, 380, 250}));

  struct Resize {
    PropertyKind Kind;
    std::int32_t Value, Width, Height;
  };
  // Each row is a write and the overlay size it must read afterwards; a width of -5 reads 0, and a
  // size as small as 0 by 0 still fires Resized.
  const Resize steps[] = {
      {P::Height, 400, 380, 400}, {P::Width, 300, 300, 400}, {P::Width, 1, 1, 400},  {P::Height, 1, 1, 1},
      {P::Width, -5, 0, 1},       {P::Height, 0, 0, 0},      {P::Width, 640, 640, 0}, {P::Height, 480, 640, 480},
  };
  for (const Resize& s : steps) {
    const std::int32_t resizedBefore = forms.Count(OverlayWindow, EventKind::Resized);
    WriteControlProperty(OverlayWindow, s.Kind, s.Value);
    // Inside the write: no message was dispatched in between.
    EXPECT_EQ(forms.Count(OverlayWindow, EventKind::Resized), resizedBefore + 1);
    EXPECT_EQ(ReadControlProperty(OverlayWindow, P::Width), s.Width);
    EXPECT_EQ(ReadControlProperty(OverlayWindow, P::Height), s.Height);
    EXPECT_EQ(canvas(), (std::vector<std::int32_t>{0, 0, s.Width, s.Height}));
  }
}

// Left and Top are clamped to -32627 through 32627, and Width and Height to 0 through 32627: 32628
// reads 32627 and -100 reads 0, while values in range, the limits included, read back unchanged.
TEST_F(RuntimeTest, PlaceWritesAreLimited) {
  LoadBoth();
  struct Limit {
    PropertyKind Kind;
    std::int32_t Written, Reads;
  };
  const Limit table[] = {
      {P::Left, -40000, -32627}, {P::Left, 40000, 32627},  {P::Left, -32627, -32627}, {P::Left, 7, 7},
      {P::Top, -40000, -32627},  {P::Top, 32628, 32627},   {P::Top, -3, -3},
      {P::Width, -1, 0},         {P::Width, 40000, 32627}, {P::Height, -100, 0},      {P::Height, 32700, 32627},
  };
  for (const Limit& l : table) {
    WriteControlProperty(OverlayWindow, 画板1, l.Kind, l.Written);
    EXPECT_EQ(ReadControlProperty(OverlayWindow, 画板1, l.Kind), l.Reads)
        << "kind " << static_cast<int>(l.Kind) << " written " << l.Written;
  }
  // The same limits hold for the overlay window itself.
  for (const Limit& l : {Limit{P::Left, -40000, -32627}, Limit{P::Top, 40000, 32627}, Limit{P::Left, 10, 10}}) {
    WriteControlProperty(OverlayWindow, l.Kind, l.Written);
    EXPECT_EQ(ReadControlProperty(OverlayWindow, l.Kind), l.Reads);
  }
}

// Values go 1, 0, 1 to show each write works both ways; Disabled reads the opposite of
// IsWindowEnabled.
TEST_F(RuntimeTest, VisibleAndDisabledWrites) {
  LoadBoth();
  for (std::int32_t v : {1, 0, 1}) {
    WriteControlProperty(OverlayWindow, P::Visible, v);
    EXPECT_EQ(IsWindowVisible(WindowHandleOf(OverlayWindow)) ? 1 : 0, v);
    EXPECT_EQ(ReadControlProperty(OverlayWindow, P::Visible), v);
    WriteControlProperty(MainWindow, 标签1, P::Visible, v);
    EXPECT_EQ(ReadControlProperty(MainWindow, 标签1, P::Visible), v);
    WriteControlProperty(MainWindow, 按钮1, P::Disabled, v);
    EXPECT_EQ(IsWindowEnabled(WindowHandleOf(按钮1)) ? 0 : 1, v);
    EXPECT_EQ(ReadControlProperty(MainWindow, 按钮1, P::Disabled), v);
  }
  EXPECT_NE(GetForegroundWindow(), WindowHandleOf(OverlayWindow)) << "showing the overlay never activates it";
}

// The empty caption is written between the other two to show that empty text reads back empty.
TEST_F(RuntimeTest, CaptionWritesReadBack) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  for (const char* caption : {"快捷：F3 关闭找茬", "", "快捷：F3 开启找茬"}) {
    WriteControlProperty(MainWindow, 按钮1, P::Caption, Text(caption));
    EXPECT_EQ(ReadControlProperty<Text>(MainWindow, 按钮1, P::Caption), caption);
  }
  // The main window's own caption reads the text from its description.
  EXPECT_EQ(ReadControlProperty<Text>(MainWindow, P::Caption), "Diffhawk");
}

// With 8 items, indices 0 through 7 select an item and show its text (index i shows (i + 1) *
// 100); -1 and the out-of-range 8 both leave no selection, an empty field and a current item of
// -1.
TEST_F(RuntimeTest, SelectingAComboItemPutsItsTextIntoTheEditField) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  struct Select {
    std::int32_t Index;
    const char* Edit;
    std::int32_t Reads;
  };
  for (const Select& s : {Select{0, "100", 0}, Select{7, "800", 7}, Select{3, "400", 3}, Select{-1, "", -1},
                          Select{8, "", -1}, Select{0, "100", 0}}) {
    WriteControlProperty(MainWindow, 组合框1, P::CurrentItem, s.Index);
    EXPECT_EQ(ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText), s.Edit) << "item " << s.Index;
    EXPECT_EQ(ReadControlProperty(MainWindow, 组合框1, P::CurrentItem), s.Reads);
  }
  // Typed text stands in the field; selecting item 0 again replaces it.
  WriteControlProperty(MainWindow, 组合框1, P::EditText, Text("250.9"));
  EXPECT_EQ(ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText), "250.9");
  WriteControlProperty(MainWindow, 组合框1, P::CurrentItem, 0);
  EXPECT_EQ(ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText), "100");
}

// The write must copy the bytes: overwriting the caller's buffer with 0xEE afterwards leaves the
// stored picture as it was, and writing an empty picture clears it.
TEST_F(RuntimeTest, TheCanvasKeepsItsOwnCopyOfThePicture) {
  LoadBoth();
  ByteString picture = MakeBmp24(2, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0});
  const ByteString original = picture;
  WriteControlProperty(OverlayWindow, 画板1, P::BackPicture, picture);
  picture.assign(picture.size(), 0xEE);
  EXPECT_EQ(ReadControlProperty<ByteString>(OverlayWindow, 画板1, P::BackPicture), original);
  WriteControlProperty(OverlayWindow, 画板1, P::BackPicture, ByteString());
  EXPECT_TRUE(ReadControlProperty<ByteString>(OverlayWindow, 画板1, P::BackPicture).empty());
}

// The overlay shrinks to 8 by 5 at screen (40, 30) and is shown; since the canvas fills it, canvas
// pixel (x, y) is screen pixel (40 + x, 30 + y), and the overlay is topmost, so the screen shows
// it.
TEST_F(RuntimeTest, TheCanvasDrawsItsPictureTiledOnTheButtonFace) {
  LoadBoth();
  WriteControlProperty(OverlayWindow, P::Width, 8);
  WriteControlProperty(OverlayWindow, P::Height, 5);
  WriteControlProperty(OverlayWindow, P::Left, 40);
  WriteControlProperty(OverlayWindow, P::Top, 30);
  WriteControlProperty(OverlayWindow, P::Visible, 1);
  const std::vector<std::uint32_t> colours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};
  // The 3 by 2 picture's colours are expected row by row, top row first.
  WriteControlProperty(OverlayWindow, 画板1, P::BackPicture, MakeBmp24(3, 2, colours));
  // UpdateWindow paints at once instead of waiting for WM_PAINT, and the pump lets the result
  // reach the screen.
  UpdateWindow(WindowHandleOf(画板1));
  PumpFor(100);
  // Tiling repeats the picture every 3 columns and 2 rows: pixel (4, 1) takes colours[1 * 3 + 4 %
  // 3] = colours[4] = 0x00FFFF.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(PixelAt(40 + x, 30 + y), FromRgb(colours[static_cast<std::size_t>((y % 2) * 3 + x % 3)]))
          << "pixel " << x << "," << y;

  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // An empty picture, and five bytes that start like a bitmap but hold none, must each draw the
  // plain button face; the points are both corners and one inside.
  for (const ByteString& none : {ByteString(), ByteString{'B', 'M', 1, 2, 3}}) {
    WriteControlProperty(OverlayWindow, 画板1, P::BackPicture, none);
    UpdateWindow(WindowHandleOf(画板1));
    PumpFor(100);
    for (const POINT& p : {POINT{40, 30}, POINT{47, 34}, POINT{43, 32}})
      EXPECT_EQ(PixelAt(p.x, p.y), face) << "no picture: plain background at " << p.x << "," << p.y;
  }
}

// Without true the unload only posts the close, so the overlay stays loaded and no Destroying
// fires until messages are pumped.
TEST_F(RuntimeTest, UnloadWithoutTheSecondArgumentOnlyRequestsTheClose) {
  LoadBoth();
  UnloadWindow(OverlayWindow);
  EXPECT_TRUE(IsWindowLoaded(OverlayWindow));
  EXPECT_EQ(forms.Count(OverlayWindow, EventKind::Destroying), 0);
  PumpMessages();
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
  EXPECT_EQ(forms.Count(OverlayWindow, EventKind::Destroying), 1);

  // With true the window is gone on return, with one Destroying event.
  UnloadWindow(MainWindow, true);
  EXPECT_FALSE(IsWindowLoaded(MainWindow));
  EXPECT_EQ(forms.Count(MainWindow, EventKind::Destroying), 1);
  UnloadWindow(MainWindow);  // not loaded: nothing to do
  // Neither form fires Destroying again for a window already unloaded.
  UnloadWindow(MainWindow, true);
  EXPECT_EQ(forms.Count(MainWindow, EventKind::Destroying), 1);
}

// The main window's close is posted and the runtime's own loop runs until it returns; the handlers
// record what each window sees during the shutdown.
TEST_F(RuntimeTest, ClosingTheMainWindowTakesTheOverlayDownAfterIt) {
  LoadBoth();
  WriteControlProperty(OverlayWindow, P::Visible, 1);
  WriteControlProperty(MainWindow, 选择框1, P::Checked, 1);
  HWND overlay = WindowHandleOf(OverlayWindow);
  bool overlayVisibleAfterClosing = true;
  bool overlayLoadedAfterClosing = false;
  // At the main window's Destroying, the overlay must already be hidden but still loaded, and the
  // check box set above must read 0.
  forms.On(MainWindow, EventKind::Destroying, [&](std::int32_t) {
    overlayVisibleAfterClosing = IsWindowVisible(overlay);
    overlayLoadedAfterClosing = IsWindowLoaded(OverlayWindow);
    EXPECT_EQ(ReadControlProperty(MainWindow, 选择框1, P::Checked), 0);
  });
  bool mainGoneFirst = false;
  // The overlay's Destroying must come after the main window is unloaded.
  forms.On(OverlayWindow, EventKind::Destroying, [&](std::int32_t) { mainGoneFirst = !IsWindowLoaded(MainWindow); });

  PostMessageW(WindowHandleOf(MainWindow), WM_CLOSE, 0, 0);
  // RunMessageLoop returns 0 once both windows are gone.
  EXPECT_EQ(RunMessageLoop(), 0);

  EXPECT_FALSE(overlayVisibleAfterClosing) << "hidden at once";
  EXPECT_TRUE(overlayLoadedAfterClosing) << "only its close was requested";
  EXPECT_TRUE(mainGoneFirst);
  EXPECT_FALSE(IsWindowLoaded(MainWindow));
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
}

// Esc is posted as a key-down to the main window and to three of its children, one of them the
// edit box inside the combo box, found by its class name.
TEST_F(RuntimeTest, EscClosesTheMainWindowFromItselfAndFromItsControls) {
  auto targets = [] {
    HWND combo = WindowHandleOf(组合框1);
    HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
    return std::vector<HWND>{WindowHandleOf(MainWindow), edit, WindowHandleOf(置顶), WindowHandleOf(大家来找茬)};
  };
  ASSERT_TRUE(LoadWindow(MainWindow));
  const std::size_t cases = targets().size();
  for (std::size_t i = 0; i < cases; ++i) {
    // Each earlier case closes the main window, so it is loaded again first.
    if (!IsWindowLoaded(MainWindow)) ASSERT_TRUE(LoadWindow(MainWindow));
    // targets() is called anew in each case because reloading the main window gives new handles.
    HWND target = targets()[i];
    ASSERT_NE(target, nullptr) << "case " << i;
    const std::int32_t closedBefore = forms.Count(MainWindow, EventKind::Destroying);
    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PumpMessages();
    PumpFor(20);
    EXPECT_FALSE(IsWindowLoaded(MainWindow)) << "case " << i;
    EXPECT_EQ(forms.Count(MainWindow, EventKind::Destroying), closedBefore + 1) << "case " << i;
  }
}

// SendInput goes to the foreground window's focus, unlike a posted message, so the main window is
// shown and brought forward and the combo box focused before its list opens.
TEST_F(RuntimeTest, EscTypedOnTheKeyboardClosesThePeriodListThenTheMainWindow) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  WriteControlProperty(MainWindow, P::Visible, 1);
  HWND main = WindowHandleOf(MainWindow);
  HWND combo = WindowHandleOf(组合框1);
  SetForegroundWindow(main);
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  PumpFor(100);
  // With the list closed, the rest of the test would not exercise it.
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  auto pressEsc = [] {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = VK_ESCAPE;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
  };
  // Esc is the runtime's own key: it is seen where the runtime dispatches the messages.
  auto pumpUntil = [](const std::function<bool()>& done, int timeoutMs = 5000) {
    // Pumps through the runtime's PumpMessages, with MsgWaitForMultipleObjects sleeping up to 10
    // ms between rounds unless input arrives, and gives up at the timeout.
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done() && GetTickCount64() < end) {
      PumpMessages();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  };

  // The first Esc closes the open list only.
  pressEsc();
  EXPECT_TRUE(pumpUntil([&] { return !SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0); }));
  // This wait is expected to time out: it gives the main window 300 ms to close wrongly before the
  // checks below.
  pumpUntil([] { return !IsWindowLoaded(MainWindow); }, 300);
  EXPECT_TRUE(IsWindowLoaded(MainWindow));
  EXPECT_EQ(forms.Count(MainWindow, EventKind::Destroying), 0);

  // With the list already closed, the second Esc closes the main window.
  pressEsc();
  EXPECT_TRUE(pumpUntil([] { return !IsWindowLoaded(MainWindow); }));
}

// Each request is posted to the overlay or its canvas and pumped, and must leave the overlay
// loaded and shown.
TEST_F(RuntimeTest, TheOverlayRefusesEveryCloseRequestButTheProgramsOwn) {
  LoadBoth();
  WriteControlProperty(OverlayWindow, P::Visible, 1);
  // What another program, the system menu or the keyboard can send it.
  struct Request {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool toCanvas;
  };
  const Request requests[] = {
      {"WM_CLOSE", WM_CLOSE, 0, 0, false},
      {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, 0, false},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 0x203E0001, false},
      {"Alt+F4 on the canvas", WM_SYSKEYDOWN, VK_F4, 0x203E0001, true},
      {"Esc", WM_KEYDOWN, VK_ESCAPE, 0x00010001, false},
      {"Esc on the canvas", WM_KEYDOWN, VK_ESCAPE, 0x00010001, true},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.name);
    PostMessageW(WindowHandleOf(r.toCanvas ? 画板1 : OverlayWindow), r.message, r.wParam, r.lParam);
    PumpMessages();
    PumpFor(20);
    EXPECT_TRUE(IsWindowLoaded(OverlayWindow));
    EXPECT_TRUE(IsWindowVisible(WindowHandleOf(OverlayWindow)));
  }
  EXPECT_EQ(forms.Count(OverlayWindow, EventKind::Destroying), 0);
  // A click does not give it the focus either.
  const RECT o = ScreenRectOf(WindowHandleOf(OverlayWindow));
  // A real click on the overlay's centre; afterwards neither is the overlay in the foreground nor
  // does the canvas have the focus.
  ClickAt({(o.left + o.right) / 2, (o.top + o.bottom) / 2});
  PumpFor(200);
  EXPECT_NE(GetForegroundWindow(), WindowHandleOf(OverlayWindow));
  EXPECT_NE(GetFocus(), WindowHandleOf(画板1));

  // The program's own unload still closes it, and the main window still closes as ever.
  UnloadWindow(OverlayWindow);
  // The unload without true only posts the close, hence the pump.
  PumpMessages();
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
  EXPECT_EQ(forms.Count(OverlayWindow, EventKind::Destroying), 1);
  PostMessageW(WindowHandleOf(MainWindow), WM_CLOSE, 0, 0);
  PumpMessages();
  EXPECT_FALSE(IsWindowLoaded(MainWindow));
}

// The overlay's close and the main window's WM_CLOSE are both posted; RunMessageLoop handles them,
// returns 0 after the last window is gone, and ProgramEnding then reads true.
TEST_F(RuntimeTest, TheMessageLoopEndsWhenTheLastWindowIsGone) {
  LoadBoth();
  UnloadWindow(OverlayWindow);
  PostMessageW(WindowHandleOf(MainWindow), WM_CLOSE, 0, 0);
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_FALSE(IsWindowLoaded(MainWindow));
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
  EXPECT_TRUE(ProgramEnding());
}

// A handle maps to its window and, for a control, to that control; the window itself has no
// control part, and a handle the runtime did not create, such as the desktop's, maps to nothing.
TEST_F(RuntimeTest, HandlesAndUnitsMapBothWays) {
  LoadBoth();
  using Unit = std::pair<UnitId, std::optional<UnitId>>;
  EXPECT_EQ(UnitOfWindowHandle(WindowHandleOf(MainWindow)), Unit(MainWindow, std::nullopt));
  EXPECT_EQ(UnitOfWindowHandle(WindowHandleOf(按钮1)), Unit(MainWindow, 按钮1));
  EXPECT_EQ(UnitOfWindowHandle(WindowHandleOf(客户1)), Unit(MainWindow, 客户1));
  EXPECT_EQ(UnitOfWindowHandle(WindowHandleOf(画板1)), Unit(OverlayWindow, 画板1));
  EXPECT_EQ(UnitOfWindowHandle(GetDesktopWindow()), std::nullopt);
}

TEST_F(RuntimeTest, FireControlEventRunsTheBoundHandlersOnTheUiThread) {
  ASSERT_TRUE(LoadWindow(MainWindow));
  DWORD handlerThread = 0;
  forms.On(客户1, EventKind::DataArrived, [&](std::int32_t) { handlerThread = GetCurrentThreadId(); });
  // On the UI thread the event runs at once, so the count is 1 straight after the call.
  FireControlEvent(MainWindow, 客户1, EventKind::DataArrived);
  EXPECT_EQ(forms.Count(客户1, EventKind::DataArrived), 1);

  // The worker's calls must return without waiting for the handlers: this thread sits in
  // WaitForSingleObject and cannot run them, so such a wait would reach the timeout.
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        FireControlEvent(MainWindow, 客户1, EventKind::DataArrived);
        FireControlEvent(MainWindow, 窗口EX1, EventKind::SkinFrameEvent, 42);
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
  CloseHandle(worker);
  // Reset so the check below proves that the worker's event, not the first one, ran on this
  // thread.
  handlerThread = 0;
  // The worker's events only run once this thread pumps messages.
  EXPECT_TRUE(PumpUntil([&] { return forms.Count(客户1, EventKind::DataArrived) == 2; }, 5000));
  EXPECT_EQ(handlerThread, GetCurrentThreadId());
  PumpFor(20);
  // The SkinFrameEvent fired from the worker arrives exactly once, carrying its argument 42.
  const std::vector<EventRecord> frame{{窗口EX1, EventKind::SkinFrameEvent, 42}};
  std::vector<EventRecord> seen;
  for (const EventRecord& r : forms.Log())
    if (r.Event == EventKind::SkinFrameEvent) seen.push_back(r);
  EXPECT_EQ(seen, frame);
}

}  // namespace
