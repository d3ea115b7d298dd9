#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "player/base/zelk_thread.h"

namespace {

using KORVAN::THREAD::ZelkThread;

// A worker whose job is given by the test; `is64` (when set) overrides the flag Start chose.
class TestThread : public ZelkThread {
 public:
  explicit TestThread(std::function<void(TestThread&)> body, int is64 = -1) : body_(std::move(body)), is64_(is64) {}
  ~TestThread() override { Stop(); }

  INT SleepFor(DWORD ms) { return Sleep(ms); }
  bool StopRequested() { return IsStopRequested(); }
  // The worker thread has really ended (Run's return is not yet the thread's end).
  bool Ended() { return m_thread != nullptr && WaitForSingleObject(m_thread, 0) == WAIT_OBJECT_0; }

  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  std::atomic<INT> sleepResult{-1};
  std::atomic<uint64_t> sleptMs{0};

 protected:
  void Run() override {
    if (is64_ >= 0) m_is64 = is64_;
    entered = true;
    body_(*this);
    finished = true;
  }

 private:
  std::function<void(TestThread&)> body_;
  int is64_;
};

// Records how long one Sleep lasted on the clock and what it returned.
void TimedSleep(TestThread& thread, DWORD ms) {
  const uint64_t before = ClockTickMs();
  thread.sleepResult = thread.SleepFor(ms);
  thread.sleptMs = ClockTickMs() - before;
}

// Advances the virtual clock in small steps until the worker's job is over.
void AdvanceUntilFinished(VirtualClock& clock, TestThread& thread, uint64_t limitMs = 600000) {
  for (uint64_t advanced = 0; !thread.finished && advanced < limitMs; advanced += 10) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

TEST(ZelkThreadTest, SecondStartWhileRunningIsRefusedAndStopEndsTheWorker) {
  TestThread thread([](TestThread& self) {
    while (!self.StopRequested()) std::this_thread::yield();
  });
  EXPECT_EQ(thread.Start(), 1);
  EXPECT_EQ(thread.Start(), 0);
  EXPECT_EQ(thread.Stop(), 1);
  EXPECT_TRUE(thread.finished);
  EXPECT_EQ(thread.Stop(), 1);  // nothing left to stop
}

TEST(ZelkThreadTest, StartAgainAfterStopRunsANewWorker) {
  std::atomic<int> runs{0};
  TestThread thread([&](TestThread& self) {
    ++runs;
    self.SleepFor(INFINITE - 1);
  });
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(thread.Start(), 1);
    ASSERT_EQ(thread.Stop(), 1);
  }
  EXPECT_EQ(runs, 3);
}

TEST(ZelkThreadTest, StartAgainAfterRunReturnedByItself) {
  TestThread thread([](TestThread&) {});
  ASSERT_EQ(thread.Start(), 1);
  while (!thread.Ended()) std::this_thread::yield();
  ASSERT_TRUE(thread.finished);
  thread.finished = false;
  EXPECT_EQ(thread.Start(), 1);
  thread.Stop();
  EXPECT_TRUE(thread.finished);
}

// Stop right after Start must not return on a stale signal while the worker still runs, for
// either branch of the sleep and for a worker that has not reached its first check yet.
TEST(ZelkThreadTest, StopRightAfterStartWaitsForTheWorker) {
  for (int is64 = 0; is64 <= 1; ++is64) {
    for (int round = 0; round < 40; ++round) {
      TestThread thread([](TestThread& self) { TimedSleep(self, 3600000); }, is64);
      ASSERT_EQ(thread.Start(), 1);
      ASSERT_EQ(thread.Stop(), 1);
      ASSERT_TRUE(thread.finished) << "is64 " << is64 << " round " << round;
      EXPECT_EQ(thread.sleepResult, 1);
    }
  }
}

TEST(ZelkThreadTest, DestructorStopsARunningWorker) {
  std::atomic<bool> finished{false};
  {
    TestThread thread([&](TestThread& self) {
      self.SleepFor(3600000);
      finished = true;
    });
    ASSERT_EQ(thread.Start(), 1);
    while (!thread.entered) std::this_thread::yield();
  }
  EXPECT_TRUE(finished);
}

// The clock never moves: only the stop request can end these sleeps.
TEST(ZelkThreadTest, StopDuringSleepEndsItWithOne) {
  VirtualClock clock;
  for (int is64 = 0; is64 <= 1; ++is64) {
    TestThread thread([](TestThread& self) { TimedSleep(self, 60000); }, is64);
    ASSERT_EQ(thread.Start(), 1);
    while (!thread.entered) std::this_thread::yield();
    ASSERT_EQ(thread.Stop(), 1);
    EXPECT_TRUE(thread.finished);
    EXPECT_EQ(thread.sleepResult, 1) << "is64 " << is64;
    EXPECT_EQ(thread.sleptMs, 0u);
  }
}

TEST(ZelkThreadTest, SleepReturnsZeroWhenTheTimeHasPassed) {
  // 12:00:10 UTC: far from a minute boundary in any zone with whole-minute offsets.
  VirtualClock clock(1718193610000LL);
  for (int is64 = 0; is64 <= 1; ++is64) {
    TestThread thread([](TestThread& self) { TimedSleep(self, 3000); }, is64);
    ASSERT_EQ(thread.Start(), 1);
    AdvanceUntilFinished(clock, thread);
    ASSERT_TRUE(thread.finished);
    EXPECT_EQ(thread.sleepResult, 0) << "is64 " << is64;
    EXPECT_GE(thread.sleptMs, 3000u) << "is64 " << is64;
  }
}

// A sleep shorter than the 64-bit branch's first second must neither wrap round nor last a second.
TEST(ZelkThreadTest, ShortSleepOn64BitBranchLastsItsOwnLength) {
  for (DWORD ms : {0u, 1u, 300u, 999u, 1000u, 1001u}) {
    VirtualClock clock(1718193605000LL);  // 12:00:05 UTC
    TestThread thread([ms](TestThread& self) { TimedSleep(self, ms); }, 1);
    ASSERT_EQ(thread.Start(), 1);
    AdvanceUntilFinished(clock, thread, 120000);
    ASSERT_TRUE(thread.finished) << ms;
    EXPECT_EQ(thread.sleepResult, 0) << ms;
    EXPECT_GE(thread.sleptMs, ms) << ms;
    EXPECT_LT(thread.sleptMs, 30000u) << ms;  // a wrapped length would run to the next minute
  }
}

TEST(ZelkThreadTest, SleepAcrossAFullMinuteLastsItsWholeLength) {
  for (int is64 = 0; is64 <= 1; ++is64) {
    VirtualClock clock(1718193658500LL);  // 12:00:58.5 UTC: the sleep passes 12:01:00
    TestThread thread([](TestThread& self) { TimedSleep(self, 20000); }, is64);
    ASSERT_EQ(thread.Start(), 1);
    AdvanceUntilFinished(clock, thread);
    ASSERT_TRUE(thread.finished) << "is64 " << is64;
    EXPECT_EQ(thread.sleepResult, 0) << "is64 " << is64;
    EXPECT_GE(thread.sleptMs, 20000u) << "is64 " << is64;
  }
}

TEST(ZelkThreadTest, TwoWorkersSleepOnTheirOwnTimers) {
  VirtualClock clock(1718193610000LL);
  TestThread shortSleeper([](TestThread& self) { TimedSleep(self, 200); }, 0);
  TestThread longSleeper([](TestThread& self) { TimedSleep(self, 5000); }, 0);
  ASSERT_EQ(longSleeper.Start(), 1);
  ASSERT_EQ(shortSleeper.Start(), 1);
  AdvanceUntilFinished(clock, shortSleeper);
  AdvanceUntilFinished(clock, longSleeper);
  EXPECT_EQ(shortSleeper.sleepResult, 0);
  EXPECT_EQ(longSleeper.sleepResult, 0);
  EXPECT_GE(longSleeper.sleptMs, 5000u);  // the other worker's timer did not end it early
}

TEST(ZelkThreadTest, TheThreeTestsConsumeTheirSignals) {
  // Without a running worker the events are missing: done and stop answer true.
  TestThread idle([](TestThread&) {});
  EXPECT_TRUE(idle.IsDone());
  EXPECT_TRUE(idle.IsStopRequested());
  EXPECT_FALSE(idle.IsWakeSet());

  std::atomic<bool> release{false};
  TestThread thread([&](TestThread&) {
    while (!release) std::this_thread::yield();
  });
  ASSERT_EQ(thread.Start(), 1);
  EXPECT_FALSE(thread.IsDone());
  EXPECT_FALSE(thread.IsStopRequested());
  EXPECT_FALSE(thread.IsWakeSet());
  release = true;
  while (!thread.finished) std::this_thread::yield();
  while (!thread.IsDone()) std::this_thread::yield();
  EXPECT_FALSE(thread.IsDone());  // consumed
  thread.Stop();
}

// A 64-bit program is never a 32-bit one running on a 64-bit system, whatever the machine's name.
TEST(ZelkThreadTest, IsWow64ReportsAProgramOfTheSystemsOwnWidth) { EXPECT_EQ(KORVAN::THREAD::IsWow64(), 0); }

}  // namespace
