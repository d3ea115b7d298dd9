// Waits that sleep on their own wait block: a change wakes the threads waiting on that object,
// so these pin that nobody is lost, that releases wake the right number, and that time-outs and
// timers still follow the clock when nothing else would wake the waiter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/mutex.h"
#include "platform/win32/sync.h"

namespace {

// Real-time patience for a thread to reach a state; a test fails instead of hanging.
constexpr DWORD kPatienceMs = 10000;

// The predicate runs before the deadline is looked at, so a state already reached returns true
// without a sleep. After that it is polled about once a millisecond until kPatienceMs of
// steady-clock time has passed.
template <class Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Gives blocked threads a moment to (wrongly) wake.
void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Closes what a test created when the test's scope ends. The tests join their threads in the body,
// so by then no thread is still waiting on a handle in the list.
struct Handles {
  std::vector<HANDLE> list;
  ~Handles() {
    for (HANDLE h : list) CloseHandle(h);
  }
  HANDLE Add(HANDLE h) {
    list.push_back(h);
    return h;
  }
};

}  // namespace

TEST(WaitBlocks, PingPongBetweenTwoThreadsLosesNoWakeUp) {
  Handles handles;
  HANDLE ping = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE pong = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  constexpr int kRounds = 20000;
  std::atomic<int> answered{0};
  // A lost wake-up shows as a wait that runs out of patience: the partner returns early and its
  // count stays below kRounds.
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (WaitForSingleObject(ping, kPatienceMs) != WAIT_OBJECT_0) return;
      SetEvent(pong);
      ++answered;
    }
  });
  int completed = 0;
  // The next ping is set only after the pong was taken, so at most one signal per event is
  // pending. That matters because an auto-reset event set twice before a wait holds just one
  // signal.
  for (; completed < kRounds; ++completed) {
    SetEvent(ping);
    if (WaitForSingleObject(pong, kPatienceMs) != WAIT_OBJECT_0) break;
  }
  // The partner counts a round after setting pong, so this thread can finish the last round before
  // the last increment. Joining first makes the count final.
  partner.join();
  EXPECT_EQ(completed, kRounds);
  EXPECT_EQ(answered.load(), kRounds);
}

TEST(WaitBlocks, ReleasesWakeExactlyAsManyWaitersAsTheyAllow) {
  struct Case {
    const char* name;
    bool semaphore;
  };
  for (const Case& c : {Case{"auto-reset event", false}, Case{"semaphore", true}}) {
    SCOPED_TRACE(c.name);
    Handles handles;
    HANDLE object = handles.Add(c.semaphore ? CreateSemaphoreW(nullptr, 0, 10, nullptr)
                                            : CreateEventW(nullptr, FALSE, FALSE, nullptr));
    constexpr int kWaiters = 5;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.emplace_back([&] {
        if (WaitForSingleObject(object, kPatienceMs) == WAIT_OBJECT_0) ++woken;
      });
    }
    // Lets the five threads block before anything is released, so the releases have to wake
    // sleeping waiters.
    Settle();
    auto release = [&](LONG n) {
      if (c.semaphore) {
        ASSERT_TRUE(ReleaseSemaphore(object, n, nullptr));
      } else {
        // A semaphore adds up its count and can release n at once. Two quick SetEvent calls could
        // merge into one signal, so each one has to be seen waking a thread before the next is
        // sent.
        for (LONG i = 0; i < n; ++i) {
          const int before = woken.load();
          ASSERT_TRUE(SetEvent(object));
          ASSERT_TRUE(Eventually([&] { return woken.load() > before; }));
        }
      }
    };
    release(2);
    ASSERT_TRUE(Eventually([&] { return woken.load() == 2; }));
    // Reaching 2 does not rule out a surplus wake-up; the pause gives a third thread time to show
    // itself before the count is checked again.
    Settle();
    EXPECT_EQ(woken.load(), 2);
    // Frees the other three of the five, so that every waiter returns and the joins end.
    release(kWaiters - 2);
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), kWaiters);
  }
}

TEST(WaitBlocks, WaitAllTakesNothingFromAnObjectAnotherThreadGrabbedMeanwhile) {
  Handles handles;
  HANDLE first = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE second = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE both[] = {first, second};
  // 0xFFFF marks a wait that has not returned yet; it differs from the success and time-out
  // results checked here.
  std::atomic<DWORD> allResult{0xFFFF};
  std::thread waiter([&] { allResult = WaitForMultipleObjects(2, both, TRUE, kPatienceMs); });
  Settle();
  SetEvent(first);
  // Another thread takes the first event before the second is set: the wait-all must keep waiting
  // and must not have consumed the first.
  EXPECT_EQ(WaitForSingleObject(first, kPatienceMs), WAIT_OBJECT_0);
  // The main thread's wait has just reset the first event, so only the second is signalled and the
  // pair is still incomplete.
  SetEvent(second);
  Settle();
  EXPECT_EQ(allResult.load(), 0xFFFFu);
  // Still set: the blocked wait-all did not consume it on its own.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // The check above consumed the second event, so both are set again; the wait-all can end once
  // the two are signalled together.
  SetEvent(second);
  SetEvent(first);
  waiter.join();
  EXPECT_EQ(allResult.load(), WAIT_OBJECT_0);
  // A successful wait-all resets both auto-reset events, so a zero time-out finds neither
  // signalled.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
}

TEST(WaitBlocks, IdleWaitersOnOtherObjectsStayAsleepWhileOneTimesOut) {
  VirtualClock clock;
  Handles handles;
  constexpr int kIdle = 50;
  std::vector<HANDLE> idleEvents;
  for (int i = 0; i < kIdle; ++i) idleEvents.push_back(handles.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
  std::atomic<int> idleDone{0};
  std::vector<std::thread> idle;
  for (HANDLE e : idleEvents) {
    // The handle is captured by value because the loop variable changes before the thread may run;
    // the counter is shared by reference.
    idle.emplace_back([&, e] {
      if (WaitForSingleObject(e, INFINITE) == WAIT_OBJECT_0) ++idleDone;
    });
  }
  HANDLE timed = handles.Add(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<DWORD> timedResult{0xFFFF};
  std::atomic<bool> started{false};
  std::thread timedWaiter([&] {
    started = true;
    timedResult = WaitForSingleObject(timed, 100);
  });
  // The wait's time-out counts from when it starts on the virtual clock: advance only once the
  // thread is there, however late a loaded machine runs it.
  while (!started) std::this_thread::yield();
  // The flag is raised just before the wait call, so this pause gives the thread time to enter the
  // wait and fix its start time.
  Settle();
  // 99 of the 100 ms pass here and the wait must hold; the single millisecond added below reaches
  // the time-out exactly.
  clock.Advance(99);
  Settle();
  EXPECT_EQ(timedResult.load(), 0xFFFFu);
  clock.Advance(1);
  // Polls for up to 500 pauses of 50 ms, about 25 seconds, because a plain join would hang if the
  // time-out never came.
  for (int i = 0; i < 500 && timedResult.load() == 0xFFFFu; ++i) Settle();
  if (timedResult.load() == 0xFFFFu) {
    clock.Advance(1000);  // never leave the waiter behind
    ADD_FAILURE() << "the timed wait did not end at its time-out";
  }
  timedWaiter.join();
  EXPECT_EQ(timedResult.load(), WAIT_TIMEOUT);
  // The idle waits are INFINITE, so neither the clock's advance nor the end of the timed wait may
  // finish one of them.
  EXPECT_EQ(idleDone.load(), 0);
  for (HANDLE e : idleEvents) SetEvent(e);
  for (auto& t : idle) t.join();
  EXPECT_EQ(idleDone.load(), kIdle);
}

TEST(WaitBlocks, TimerRearmedEarlierWakesItsBlockedWaiterAtTheNewTime) {
  VirtualClock clock;
  Handles handles;
  HANDLE timer = handles.Add(CreateWaitableTimerW(nullptr, TRUE, nullptr));
  LARGE_INTEGER tenSeconds{};
  // A negative due time is relative and counts 100 ns units, 10000 to the millisecond: 10000 ms
  // times 10000 is ten seconds.
  tenSeconds.QuadPart = -10000LL * 10000;
  ASSERT_TRUE(SetWaitableTimer(timer, &tenSeconds, 0, nullptr, nullptr, FALSE));
  std::atomic<DWORD> result{0xFFFF};
  std::thread waiter([&] { result = WaitForSingleObject(timer, INFINITE); });
  Settle();
  LARGE_INTEGER oneSecond{};
  oneSecond.QuadPart = -1000LL * 10000;
  // Replaces the due time while the waiter is already blocked on the ten-second one. If the waiter
  // kept the old time, advancing the clock by one second in total would not wake it.
  ASSERT_TRUE(SetWaitableTimer(timer, &oneSecond, 0, nullptr, nullptr, FALSE));
  Settle();
  clock.Advance(999);
  Settle();
  EXPECT_EQ(result.load(), 0xFFFFu);
  clock.Advance(1);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

TEST(WaitBlocks, WaitAllOnEventAndPassedTimerEndsWhenEventIsSet) {
  VirtualClock clock;
  Handles handles;
  HANDLE event = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE timer = handles.Add(CreateWaitableTimerW(nullptr, FALSE, nullptr));
  LARGE_INTEGER due{};
  due.QuadPart = -500LL * 10000;
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  HANDLE both[] = {event, timer};
  std::atomic<DWORD> result{0xFFFF};
  // The due time is 500 ms and the time-out 5000 ms, so advancing by 1000 ms passes the first but
  // not the second.
  std::thread waiter([&] { result = WaitForMultipleObjects(2, both, TRUE, 5000); });
  Settle();
  clock.Advance(1000);  // the timer is due, the event is not set: keep waiting
  Settle();
  EXPECT_EQ(result.load(), 0xFFFFu);
  SetEvent(event);
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(timer, 0), WAIT_TIMEOUT) << "auto-reset timer taken by the wait-all";
}

TEST(WaitBlocks, MutexReleasedWakesOnlyAfterFullRelease) {
  Handles handles;
  // The mutex is created already owned by this thread, so the wait that follows nests instead of
  // blocking.
  HANDLE mutex = handles.Add(CreateMutexW(nullptr, TRUE, nullptr));
  ASSERT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion 2
  std::atomic<DWORD> result{0xFFFF};
  std::thread waiter([&] {
    result = WaitForSingleObject(mutex, kPatienceMs);
    if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
  });
  Settle();
  // Drops the recursion from 2 to 1: the mutex is still owned and the waiter must stay blocked.
  ASSERT_TRUE(ReleaseMutex(mutex));
  Settle();
  EXPECT_EQ(result.load(), 0xFFFFu);
  ASSERT_TRUE(ReleaseMutex(mutex));
  waiter.join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
}

// Layers above the kernel (message queues, clock advises) make their own waitable objects.
namespace {
// Behaves like an auto-reset event: Take clears the flag that Raise set, so one raise satisfies
// one wait. Raise locks the kernel mutex itself, so its caller must not already hold it.
class Flag : public win32::KernelObject {
 public:
  bool Ready(DWORD) override { return raised_; }
  bool Take(DWORD) override {
    raised_ = false;
    return false;
  }
  void Raise() {
    std::lock_guard<std::mutex> lock(win32::KernelLock());
    // Set before the wake-up and under the same lock, so that a woken waiter finds Ready true.
    raised_ = true;
    WakeWaiters();
  }

 private:
  bool raised_ = false;
};
}  // namespace

TEST(WaitBlocks, ObjectMadeOutsideTheKernelIsWaitableBesideKernelObjects) {
  Handles handles;
  auto flag = std::make_shared<Flag>();
  HANDLE flagHandle = handles.Add(win32::AddHandle(flag));
  HANDLE event = handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  HANDLE both[] = {event, flagHandle};
  std::atomic<DWORD> result{0xFFFF};
  std::thread waiter([&] { result = WaitForMultipleObjects(2, both, FALSE, kPatienceMs); });
  Settle();
  EXPECT_EQ(result.load(), 0xFFFFu);
  flag->Raise();
  waiter.join();
  // A wait for any object returns the index of the one that ended it, and the flag is second in
  // the array.
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(flagHandle, 0), WAIT_TIMEOUT) << "the wait took the flag";
}
