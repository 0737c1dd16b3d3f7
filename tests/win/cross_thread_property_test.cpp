// Property access from a worker thread while the UI thread (the test thread) resizes,
// destroys and waits: no deadlock, no crash, nothing done to a window that is gone.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "bmp_builder.h"
#include "forms/forms.h"
#include "runtime/runtime_internal.h"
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
      WaitForWorker(thread_, 30000);
      CloseHandle(thread_);
    }
  }
  HANDLE Handle() const { return thread_; }
  std::atomic<bool> stop{false};

 private:
  static DWORD WINAPI Run(void* self) {
    static_cast<Worker*>(self)->body_(static_cast<Worker*>(self)->stop);
    return 0;
  }
  std::function<void(std::atomic<bool>&)> body_;
  HANDLE thread_ = nullptr;
};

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

TEST_F(CrossThreadTest, AWorkersCallsRunOnTheUiThreadAndSeeItsWrites) {
  DWORD ui = GetCurrentThreadId();
  DWORD resizedOn = 0;
  forms.On(OverlayWindow, EventKind::Resized, [&](std::int32_t) { resizedOn = GetCurrentThreadId(); });
  std::atomic<int> checked{-1}, width{-1};
  Text edit;
  Worker worker([&](std::atomic<bool>&) {
    WriteControlProperty(MainWindow, 选择框1, P::Checked, 1);
    checked = ReadControlProperty(MainWindow, 选择框1, P::Checked);
    edit = ReadControlProperty<Text>(MainWindow, 组合框1, P::EditText);
    WriteControlProperty(OverlayWindow, P::Width, 123);
    width = ReadControlProperty(OverlayWindow, 画板1, P::Width);
  });
  ASSERT_TRUE(WaitForWorker(worker.Handle(), 30000));
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(edit, "100");
  EXPECT_EQ(width, 123) << "the worker's size write refitted the canvas before it returned";
  EXPECT_EQ(resizedOn, ui);
}

TEST_F(CrossThreadTest, AWorkerHammeringWhileTheUiResizesAndDestroysNeverHangsOrCrashes) {
  const ByteString pictures[2] = {MakeBmp24(4, 4, std::vector<std::uint32_t>(16, 0xFF0000)),
                                  MakeBmp24(4, 4, std::vector<std::uint32_t>(16, 0x0000FF))};
  std::atomic<int> rounds{0}, badReads{0}, readsAfterGone{0}, nonEmptyAfterGone{0};
  std::atomic<bool> gone{false};
  Worker worker([&](std::atomic<bool>& stop) {
    for (int i = 0; !stop.load(); ++i) {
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
      }
      ++rounds;
    }
  });

  // The UI thread resizes the overlay while serving the worker's calls.
  for (int i = 0; i < 200; ++i) {
    WriteControlProperty(OverlayWindow, P::Width, 100 + i);
    WriteControlProperty(OverlayWindow, P::Height, 50 + i);
    WriteControlProperty(MainWindow, 选择框1, P::Checked, i % 2);
    PumpMessages();
  }
  ASSERT_TRUE(PumpUntil([&] { return rounds.load() > 50; }, 30000)) << "the worker made no progress";

  // Then the windows go, the way the program ends: the main window first.
  UnloadWindow(MainWindow, true);
  PumpMessages();
  UnloadWindow(OverlayWindow, true);
  gone = true;
  const int roundsAtDestruction = rounds.load();
  ASSERT_TRUE(PumpUntil([&] { return rounds.load() > roundsAtDestruction + 50; }, 30000))
      << "the worker hangs once the windows are gone";

  worker.stop = true;
  EXPECT_TRUE(WaitForWorker(worker.Handle(), 30000));
  EXPECT_EQ(badReads, 0);
  EXPECT_GT(readsAfterGone, 0);
  EXPECT_EQ(nonEmptyAfterGone, 0) << "reads of a window that is gone give 0 and empty";
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
}

TEST_F(CrossThreadTest, WaitForWorkerServesTheCallsOfTheWorkerItWaitsFor) {
  // A plain wait here would deadlock: the worker waits for the UI thread.
  std::atomic<int> done{0};
  Worker worker([&](std::atomic<bool>&) {
    for (int i = 0; i < 100; ++i) {
      WriteControlProperty(OverlayWindow, P::Visible, i % 2);
      if (ReadControlProperty(MainWindow, 置顶, P::Checked) == 1) ++done;
    }
  });
  EXPECT_TRUE(WaitForWorker(worker.Handle(), 30000));
  EXPECT_EQ(done, 100);
}

TEST_F(CrossThreadTest, WaitForWorkerTimesOut) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_FALSE(WaitForWorker(never, 100));
  SetEvent(never);
  EXPECT_TRUE(WaitForWorker(never, 100));
  CloseHandle(never);
}

TEST_F(CrossThreadTest, TheProgramsEndReleasesAWorkerWaitingForTheUiThread) {
  std::atomic<bool> calling{false};
  std::atomic<int> read{-1};
  Worker worker([&](std::atomic<bool>&) {
    calling = true;
    read = ReadControlProperty(MainWindow, 置顶, P::Checked);
  });
  while (!calling.load()) Sleep(1);
  Sleep(200);  // the worker now waits for a UI thread that dispatches nothing
  EXPECT_EQ(read.load(), -1);
  BeginProgramEnd();
  EXPECT_EQ(WaitForSingleObject(worker.Handle(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(read.load(), 0) << "released with nothing done";
  // Calls made after the end has begun return at once.
  Worker late([&](std::atomic<bool>&) { read = ReadControlProperty(MainWindow, 置顶, P::Checked) + 10; });
  EXPECT_EQ(WaitForSingleObject(late.Handle(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(read.load(), 10);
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
  EXPECT_TRUE(WaitForWorker(worker.Handle(), 30000));
  EXPECT_EQ(visible, 0);
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(handleIsNull);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(IsWindowLoaded(OverlayWindow));
}

}  // namespace
