// Property access from a worker thread while the UI thread (the test thread) works, waits,
// resizes and destroys: the worker's reads answer at once and follow what the player does,
// its writes reach the UI thread in order and never wait, nothing touches a window that is
// gone, and nothing is done once the program's end has begun.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "bmp_builder.h"
#include "desktop_probe.h"
#include "forms/forms.h"
#include "runtime/program.h"
#include "runtime/window_runtime.h"
#include "test_forms.h"
#include "win_test_support.h"

namespace {

using P = PropertyKind;

class Worker {
 public:
  template <class F>
  explicit Worker(F body) : body_(std::move(body)) {
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~Worker() {
    if (thread_) {
      stop.store(true);
      WaitForSingleObject(thread_, 30000);
      CloseHandle(thread_);
    }
  }
  // A plain wait, dispatching nothing: the worker must not need the UI thread to finish.
  bool Ends(DWORD timeoutMs = 30000) const { return WaitForSingleObject(thread_, timeoutMs) == WAIT_OBJECT_0; }
  std::atomic<bool> stop{false};

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<Worker*>(self)->body_(static_cast<Worker*>(self)->stop);
    return 0;
  }
  std::function<void(std::atomic<bool>&)> body_;
  HANDLE thread_ = nullptr;
};

// Runs `read` on a worker thread and returns what it read.
template <class T>
T ReadOnWorker(std::function<T()> read) {
  T value{};
  Worker worker([&](std::atomic<bool>&) { value = read(); });
  EXPECT_TRUE(worker.Ends());
  return value;
}

RECT ScreenRectOf(UnitId unit) {
  RECT r{};
  GetWindowRect(WindowHandleOf(unit), &r);
  return r;
}

POINT CentreOf(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class CrossThreadTest : public ::testing::Test {
 protected:
  TestForms forms{ProgramWindows};
  void SetUp() override {
    forms.KeepOriginal(OverlayWindow, EventKind::Resized);
    forms.KeepOriginal(MainWindow, EventKind::Destroying);
    InitRuntime(forms.Windows());
    ASSERT_TRUE(LoadWindow(MainWindow));
    ASSERT_TRUE(LoadWindow(OverlayWindow));
    WriteControlProperty(MainWindow, 组合框1, P::CurrentItem, 0);
  }
  void TearDown() override {
    UnloadWindow(OverlayWindow, true);
    UnloadWindow(MainWindow, true);
    PumpFor(20);
  }
};

TEST_F(CrossThreadTest, AWorkersReadsAnswerWhileTheUiThreadDispatchesNothing) {
  // The UI thread is busy (here: blocked in a plain wait) for the whole time.
  int checked = -1, onTop = -1;
  Text edit;
  std::int32_t width = -1;
  HWND canvas = nullptr;
  Worker worker([&](std::atomic<bool>&) {
    for (int i = 0; i < 1000; ++i) {
      checked = ReadControlProperty(MainWindow, 美女找茬, P::Checked);
      onTop = ReadControlProperty(MainWindow, 置顶, P::Checked);
      edit = ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText);
      width = ReadControlProperty(OverlayWindow, 画板1, P::Width);
      canvas = WindowHandleOf(画板1);
    }
  });
  ASSERT_TRUE(worker.Ends(10000)) << "a read waited for the UI thread";
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(onTop, 1);
  EXPECT_EQ(edit, "100");
  EXPECT_EQ(width, 380);
  EXPECT_EQ(canvas, WindowHandleOf(画板1));
}

TEST_F(CrossThreadTest, AWorkersWritesNeverWaitAndAreCarriedOutInOrderOnTheUiThread) {
  std::vector<std::int32_t> widths;
  std::vector<DWORD> threads;
  forms.On(OverlayWindow, EventKind::Resized, [&](std::int32_t) {
    widths.push_back(ReadControlProperty(OverlayWindow, P::Width));
    threads.push_back(GetCurrentThreadId());
  });
  const ByteString picture = MakeBmp24(2, 1, {0x112233, 0x445566});
  Worker worker([&](std::atomic<bool>&) {
    for (std::int32_t w = 101; w <= 150; ++w) WriteControlProperty(OverlayWindow, P::Width, w);
    WriteControlProperty(MainWindow, 按钮1, P::Caption, Text("第一"));
    WriteControlProperty(MainWindow, 按钮1, P::Caption, Text("第二"));
    WriteControlProperty(OverlayWindow, 画板1, P::BackPicture, ByteString(picture));
  });
  ASSERT_TRUE(worker.Ends(10000)) << "a write waited for the UI thread";
  // Nothing has happened yet: the UI thread has dispatched nothing.
  EXPECT_TRUE(widths.empty());
  EXPECT_EQ(ReadControlProperty(OverlayWindow, P::Width), 380);

  PumpFor(50);
  std::vector<std::int32_t> expected;
  for (std::int32_t w = 101; w <= 150; ++w) expected.push_back(w);
  EXPECT_EQ(widths, expected);
  EXPECT_EQ(threads, std::vector<DWORD>(expected.size(), GetCurrentThreadId()));
  EXPECT_EQ(ReadControlProperty<Text>(MainWindow, 按钮1, P::Caption), "第二");
  EXPECT_EQ(ReadControlProperty<ByteString>(OverlayWindow, 画板1, P::BackPicture), picture);
  // And a worker now reads what the UI thread carried out.
  EXPECT_EQ(ReadOnWorker<std::int32_t>([] { return ReadControlProperty(OverlayWindow, 画板1, P::Width); }), 150);
  EXPECT_EQ(ReadOnWorker<ByteString>([] { return ReadControlProperty<ByteString>(OverlayWindow, 画板1, P::BackPicture); }),
            picture);
}

TEST_F(CrossThreadTest, AWorkersReadsFollowTheUiThreadsOwnWritesAndTheRadioGroup) {
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<std::int32_t()> read;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"check written", [] { WriteControlProperty(MainWindow, 选择框1, P::Checked, 1); },
       [] { return ReadControlProperty(MainWindow, 选择框1, P::Checked); }, 1},
      {"the other radio written",
       [] { SendMessageW(WindowHandleOf(大家来找茬), BM_CLICK, 0, 0); },
       [] { return ReadControlProperty(MainWindow, 美女找茬, P::Checked) * 10 +
                   ReadControlProperty(MainWindow, 大家来找茬, P::Checked); },
       1},
      {"item selected", [] { WriteControlProperty(MainWindow, 组合框1, P::CurrentItem, 4); },
       [] { return ToInt(ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText)) * 10 +
                   ReadControlProperty(MainWindow, 组合框1, P::CurrentItem); },
       5004},
      {"overlay shown", [] { WriteControlProperty(OverlayWindow, P::Visible, 1); },
       [] { return ReadControlProperty(OverlayWindow, P::Visible); }, 1},
      {"overlay hidden", [] { WriteControlProperty(OverlayWindow, P::Visible, 0); },
       [] { return ReadControlProperty(OverlayWindow, P::Visible); }, 0},
      {"button enabled", [] { WriteControlProperty(MainWindow, 按钮1, P::Disabled, 0); },
       [] { return ReadControlProperty(MainWindow, 按钮1, P::Disabled); }, 0},
      {"overlay moved", [] { WriteControlProperty(OverlayWindow, P::Left, 321); },
       [] { return ReadControlProperty(OverlayWindow, P::Left); }, 321},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(ReadOnWorker<std::int32_t>(c.read), c.expected) << c.what;
  }
}

TEST_F(CrossThreadTest, AWorkersReadsFollowThePlayer) {
  WriteControlProperty(MainWindow, P::Visible, 1);
  SetForegroundWindow(WindowHandleOf(MainWindow));
  PumpFor(100);
  auto readOnWorker = [](UnitId control) {
    return ReadOnWorker<std::int32_t>([control] { return ReadControlProperty(MainWindow, control, P::Checked); });
  };
  ASSERT_EQ(readOnWorker(美女找茬), 1);

  // The player chooses the other game: the radio group clears the first choice.
  ClickAt(CentreOf(ScreenRectOf(大家来找茬)));
  ASSERT_TRUE(PumpUntil([] { return ReadControlProperty(MainWindow, 大家来找茬, P::Checked) == 1; }, 5000));
  EXPECT_EQ(readOnWorker(大家来找茬), 1);
  EXPECT_EQ(readOnWorker(美女找茬), 0);

  // Unchecks keep-on-top.
  ClickAt(CentreOf(ScreenRectOf(置顶)));
  ASSERT_TRUE(PumpUntil([] { return ReadControlProperty(MainWindow, 置顶, P::Checked) == 0; }, 5000));
  EXPECT_EQ(readOnWorker(置顶), 0);

  // Types a period of their own into the combo box's field.
  const RECT combo = ScreenRectOf(组合框1);
  ClickAt({combo.left + 8, (combo.top + combo.bottom) / 2});
  PumpFor(100);
  SendMessageW(WindowHandleOf(组合框1), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  for (WORD key : {WORD{'3'}, WORD{'7'}, WORD{'5'}}) PressKey(key);
  ASSERT_TRUE(
      PumpUntil([] { return ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText) == "375"; }, 5000))
      << "typing did not reach the field";
  EXPECT_EQ(ReadOnWorker<Text>([] { return ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText); }), "375");

  // Picks an item of the list with the keyboard.
  PressKey(VK_DOWN);
  ASSERT_TRUE(PumpUntil(
      [] { return ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText) != "375"; }, 5000));
  const Text picked = ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText);
  EXPECT_EQ(ReadOnWorker<Text>([] { return ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText); }), picked);
}

TEST_F(CrossThreadTest, AWorkerHammeringWhileTheUiResizesAndDestroysNeverHangsOrCrashes) {
  const ByteString pictures[2] = {MakeBmp24(4, 4, std::vector<std::uint32_t>(16, 0xFF0000)),
                                  MakeBmp24(4, 4, std::vector<std::uint32_t>(16, 0x0000FF))};
  std::atomic<int> rounds{0}, badReads{0}, readsAfterGone{0}, nonEmptyAfterGone{0};
  std::atomic<bool> gone{false};
  // Writes are not waited for: a worker that never paused would fill the UI thread's queue
  // faster than it is emptied, and a pump that empties it would never return. This one
  // makes one round per turn of the UI thread.
  std::atomic<int> uiTurns{0};
  Worker worker([&](std::atomic<bool>& stop) {
    for (int i = 0; !stop.load(); ++i) {
      while (uiTurns.load() <= i && !gone.load() && !stop.load()) Sleep(1);
      const bool goneBefore = gone.load();
      WriteControlProperty(OverlayWindow, P::Visible, i % 2);
      WriteControlProperty(OverlayWindow, 画板1, P::BackPicture, pictures[i % 2]);
      const std::int32_t checked = ReadControlProperty(MainWindow, 选择框1, P::Checked);
      const Text edit = ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText);
      const ByteString picture = ReadControlProperty<ByteString>(OverlayWindow, 画板1, P::BackPicture);
      if (checked != 0 && checked != 1) ++badReads;
      if (goneBefore) {
        ++readsAfterGone;
        if (checked != 0 || !edit.empty() || !picture.empty()) ++nonEmptyAfterGone;
      } else if (!edit.empty() && edit != "100") {
        ++badReads;
      } else if (!picture.empty() && picture != pictures[0] && picture != pictures[1]) {
        ++badReads;
      }
      ++rounds;
    }
  });

  // The UI thread resizes the overlay while carrying out the worker's writes.
  for (int i = 0; i < 200; ++i) {
    WriteControlProperty(OverlayWindow, P::Width, 100 + i);
    WriteControlProperty(OverlayWindow, P::Height, 50 + i);
    WriteControlProperty(MainWindow, 选择框1, P::Checked, i % 2);
    PumpMessages();
    ++uiTurns;
  }
  ASSERT_TRUE(PumpUntil(
      [&] {
        ++uiTurns;
        return rounds.load() > 50;
      },
      30000))
      << "the worker made no progress";

  // Then the windows go, the way the program ends: the main window first.
  UnloadWindow(MainWindow, true);
  PumpMessages();
  UnloadWindow(OverlayWindow, true);
  gone = true;
  const int roundsAtDestruction = rounds.load();
  ASSERT_TRUE(PumpUntil([&] { return rounds.load() > roundsAtDestruction + 50; }, 30000))
      << "the worker hangs once the windows are gone";

  worker.stop = true;
  EXPECT_TRUE(worker.Ends());
  PumpFor(50);  // what the worker handed over before the end is dropped, not carried out
  EXPECT_EQ(badReads, 0);
  EXPECT_GT(readsAfterGone, 0);
  EXPECT_EQ(nonEmptyAfterGone, 0) << "reads of a window that is gone give 0 and empty";
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
}

TEST_F(CrossThreadTest, OnceTheProgramsEndHasBegunAWorkersReadsGiveNothingAndItsWritesAreDropped) {
  WriteControlProperty(OverlayWindow, P::Width, 200);
  // Handed over before the end, carried out after it began: dropped.
  Worker early([](std::atomic<bool>&) { WriteControlProperty(OverlayWindow, P::Width, 300); });
  ASSERT_TRUE(early.Ends());
  BeginProgramEnd();
  std::int32_t read = -1;
  bool loaded = true;
  Worker late([&](std::atomic<bool>&) {
    WriteControlProperty(OverlayWindow, P::Width, 400);
    read = ReadControlProperty(MainWindow, 置顶, P::Checked) + 10;
    loaded = IsWindowLoaded(MainWindow);
  });
  ASSERT_TRUE(late.Ends(10000));
  EXPECT_EQ(read, 10) << "0, with nothing done";
  EXPECT_FALSE(loaded);
  PumpFor(50);
  EXPECT_EQ(ReadControlProperty(OverlayWindow, P::Width), 200);
}

TEST_F(CrossThreadTest, AWorkersCallForAWindowThatIsGoneDoesNothing) {
  UnloadWindow(OverlayWindow, true);
  std::atomic<int> visible{-1}, width{-1};
  std::atomic<bool> handleIsNull{false}, loaded{true};
  Worker worker([&](std::atomic<bool>&) {
    WriteControlProperty(OverlayWindow, P::Visible, 1);
    WriteControlProperty(OverlayWindow, 画板1, P::BackPicture, MakeBmp24(1, 1, {0}));
    visible = ReadControlProperty(OverlayWindow, P::Visible);
    width = ReadControlProperty(OverlayWindow, 画板1, P::Width);
    handleIsNull = WindowHandleOf(画板1) == nullptr;
    loaded = IsWindowLoaded(OverlayWindow);
  });
  EXPECT_TRUE(worker.Ends());
  PumpFor(20);
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(handleIsNull);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
}

}  // namespace
