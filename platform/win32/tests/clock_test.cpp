#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "platform/testing/scoped_time_zone.h"

namespace {

// 2024-03-31 00:59:59.500 UTC: half a second before Central Europe moves to summer time.
constexpr int64_t kBeforeDstChangeMs = 1711846799500;

// Advances the clock in steps until `done` turns true (the waiter may not be blocked yet when we
// start, so one big step could pass before it begins to wait).
void AdvanceUntil(VirtualClock& clock, const std::atomic<bool>& done, uint64_t stepMs) {
  while (!done.load()) {
    clock.Advance(stepMs);
    std::this_thread::yield();
  }
}

}  // namespace

TEST(VirtualClock, TimeStandsStillUntilAdvanced) {
  VirtualClock clock(kBeforeDstChangeMs, 5000);
  EXPECT_EQ(GetTickCount64(), 5000u);
  EXPECT_EQ(GetTickCount(), 5000u);
  EXPECT_EQ(timeGetTime(), 5000u);
  EXPECT_EQ(ClockNow(), kBeforeDstChangeMs / 1000);
  clock.Advance(1500);
  EXPECT_EQ(GetTickCount64(), 6500u);
  EXPECT_EQ(ClockUnixMs(), kBeforeDstChangeMs + 1500);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  EXPECT_EQ(FileTimeToUnixMs(ft), kBeforeDstChangeMs + 1500);
}

TEST(VirtualClock, TickCountWrapsAt32Bits) {
  VirtualClock clock(kBeforeDstChangeMs, 0xFFFFFFFFull - 10);
  const DWORD before = GetTickCount();
  clock.Advance(20);
  EXPECT_EQ(GetTickCount(), 9u);
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - before), 20u);  // the usual wrap-safe difference
  EXPECT_EQ(GetTickCount64(), 0xFFFFFFFFull + 10);
}

TEST(VirtualClock, SleepEndsWhenVirtualTimePassesItsEnd) {
  VirtualClock clock;
  const uint64_t start = GetTickCount64();
  std::atomic<bool> done{false};
  uint64_t wokeAt = 0;
  std::thread sleeper([&] {
    Sleep(20000);
    wokeAt = GetTickCount64();
    done = true;
  });
  AdvanceUntil(clock, done, 500);
  sleeper.join();
  EXPECT_GE(wokeAt, start + 20000);
}

// An advance wakes a condition's waiter only once its deadline came: a waiter far from its
// deadline is not run at every step (a test's clock steps thousands of times a virtual second),
// and one whose deadline an advance reaches wakes at that advance.
TEST(VirtualClock, AnAdvanceWakesAConditionsWaiterOnlyWhenItsDeadlineCame) {
  VirtualClock clock;
  ClockCondition condition;
  std::atomic<int> looks{0};
  std::atomic<bool> done{false};
  const uint64_t deadline = GetTickCount64() + 1000;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(condition.Mutex());
    condition.WaitUntil(lock, deadline, [&] {
      ++looks;
      return false;
    });
    done = true;
  });
  while (looks.load() == 0) std::this_thread::yield();
  // Blocked now (its look came before the wait, under the mutex we take here).
  { std::lock_guard<std::mutex> blocked(condition.Mutex()); }
  for (int i = 0; i < 99; ++i) {
    clock.Advance(10);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_FALSE(done.load());
  // A spurious wake of the condition variable may add a look; a look a step would add 99.
  EXPECT_LE(looks.load(), 3);
  clock.Advance(10);
  waiter.join();
  EXPECT_EQ(GetTickCount64(), deadline);
}

TEST(VirtualClock, TimedEventWaitTimesOutOnVirtualTime) {
  VirtualClock clock;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const uint64_t start = GetTickCount64();
  std::atomic<bool> done{false};
  DWORD result = 0;
  uint64_t endedAt = 0;
  std::thread waiter([&] {
    result = WaitForSingleObject(event, 5000);
    endedAt = GetTickCount64();
    done = true;
  });
  AdvanceUntil(clock, done, 250);
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_GE(endedAt, start + 5000);
  CloseHandle(event);
}

TEST(VirtualClock, TimedEventWaitEndsWhenSignalledBeforeTimeOut) {
  VirtualClock clock;
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(event, 60000); });
  clock.Advance(30000);
  SetEvent(event);
  waiter.join();
  // The event may be set before or during the wait; either way no time-out, since time never reached 60 s.
  EXPECT_EQ(result, WAIT_OBJECT_0);
  CloseHandle(event);
}

TEST(WaitableTimer, SignalsAtRelativeDueTimeThenEveryPeriod) {
  VirtualClock clock;
  HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  ASSERT_NE(timer, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -10000LL * 10000;  // 10 s, relative, in 100 ns units
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 1000, nullptr, nullptr, FALSE));

  clock.Advance(9999);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  clock.Advance(1);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT) << "a synchronization timer resets when a wait takes it";
  clock.Advance(999);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  clock.Advance(1);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);

  ASSERT_TRUE(CancelWaitableTimer(timer));
  clock.Advance(5000);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  CloseHandle(timer);
}

TEST(WaitableTimer, BlockedWaiterWakesWhenVirtualTimeReachesDueTime) {
  VirtualClock clock;
  HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  LARGE_INTEGER due;
  due.QuadPart = -3000LL * 10000;
  const uint64_t start = GetTickCount64();
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  std::atomic<bool> done{false};
  DWORD result = 0;
  uint64_t wokeAt = 0;
  std::thread waiter([&] {
    result = WaitForSingleObject(timer, INFINITE);
    wokeAt = GetTickCount64();
    done = true;
  });
  AdvanceUntil(clock, done, 100);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_GE(wokeAt, start + 3000);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0) << "a manual-reset timer stays signalled";
  CloseHandle(timer);
}

TEST(WaitableTimer, AbsoluteDueTimeIsWallClock) {
  VirtualClock clock(kBeforeDstChangeMs);
  HANDLE timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  const FILETIME at = UnixMsToFileTime(kBeforeDstChangeMs + 2000);
  LARGE_INTEGER due;
  due.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(at.dwHighDateTime) << 32) | at.dwLowDateTime);
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  clock.Advance(1999);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT);
  clock.Advance(1);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_OBJECT_0);
  CloseHandle(timer);
}

TEST(TimeConversion, SystemTimeAndFileTimeRoundTrip) {
  struct Case {
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
    uint64_t fileTime;
  };
  const Case cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},
      {{2024, 3, 0, 31, 0, 59, 59, 500}, 133563203995000000ull},
  };
  for (const Case& c : cases) {
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime) << c.st.wYear;
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(0, std::memcmp(&back, &c.st, sizeof back)) << c.st.wYear << " (day of week " << back.wDayOfWeek << ")";
  }
}

TEST(TimeConversion, RejectsImpossibleDates) {
  const SYSTEMTIME bad[] = {
      {2023, 2, 0, 29, 0, 0, 0, 0},  // not a leap year
      {2024, 13, 0, 1, 0, 0, 0, 0},  {2024, 4, 0, 31, 0, 0, 0, 0}, {2024, 1, 0, 0, 0, 0, 0, 0},
      {2024, 1, 0, 1, 24, 0, 0, 0},  {2024, 1, 0, 1, 0, 60, 0, 0}, {2024, 1, 0, 1, 0, 0, 0, 1000},
      {1600, 12, 0, 31, 0, 0, 0, 0},
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
  }
}

TEST(LocalTime, FollowsTimeZoneAcrossDaylightSavingChange) {
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  VirtualClock clock(kBeforeDstChangeMs);
  SYSTEMTIME st{};
  GetLocalTime(&st);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 59);
  EXPECT_EQ(st.wSecond, 59);
  clock.Advance(500);
  GetLocalTime(&st);
  EXPECT_EQ(st.wHour, 3) << "clocks jump from 02:00 to 03:00";
  EXPECT_EQ(st.wMinute, 0);
  EXPECT_EQ(st.wSecond, 0);
  GetSystemTime(&st);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wDayOfWeek, 0);  // Sunday
}

TEST(LocalTime, FileTimeToLocalUsesOffsetOfThatInstant) {
  ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Case {
    int64_t utcMs;
    int64_t offsetMs;
  };
  const Case cases[] = {
      {kBeforeDstChangeMs, 3600000},        // winter time, an hour ahead of UTC
      {kBeforeDstChangeMs + 500, 7200000},  // summer time from 01:00 UTC
      {1719835200000, 7200000},             // 2024-07-01 12:00 UTC
  };
  for (const Case& c : cases) {
    const FILETIME utc = UnixMsToFileTime(c.utcMs);
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(FileTimeToUnixMs(local) - c.utcMs, c.offsetMs) << c.utcMs;
    FILETIME back{};
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(FileTimeToUnixMs(back), c.utcMs) << c.utcMs;
  }
}
