/*
 * Exercises last-error values, events, semaphores, threads, mutexes, critical sections,
 * interlocked operations and debug output, mostly through the return value of a wait. A timeout of
 * 0 polls an object's state without blocking, while INFINITE is used where another thread must do
 * the waking. Successful waits change auto-reset events, semaphores and mutexes, so the order of
 * the calls in a test is part of what it checks. Threads are joined or waited for before the
 * locals they use go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/mutex.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

// The new thread sees 0 and not the value set here, and what it sets itself does not come back.
// The start value 1234 shows that the thread really wrote its reading.
TEST(LastError, IsPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seenByOther = 1234;
  std::thread other([&] {
    seenByOther = GetLastError();
    SetLastError(ERROR_FILE_NOT_FOUND);
  });
  other.join();
  EXPECT_EQ(seenByOther, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// The second argument selects manual reset and the third the initial state. A successful wait
// consumes the auto-reset event, so the next poll times out; the manual one stays set until
// ResetEvent.
TEST(Event, AutoResetReleasesOneWaitManualResetStaysSet) {
  HANDLE autoEvent = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE manualEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(manualEvent));
  EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(autoEvent));
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  CloseHandle(autoEvent);
  CloseHandle(manualEvent);
}

// A name connects handles to one object. Creation succeeds for a new and for an existing name
// alike, so GetLastError is the only way to tell which it was, and it must be read straight after
// the call.
TEST(Event, SameNameOpensSameObjectUnnamedAreDistinct) {
  const std::u16string name = u"corvexa-test-event-" + std::u16string(1, u'a');
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

  // The name space is shared by all object types.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 1, 1, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  for (HANDLE h : {first, second, a, b}) EXPECT_TRUE(CloseHandle(h));

  // Once every handle is closed the name is free again.
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The old object had been set, so a timeout here proves that this is a fresh one and not the old
  // one found again.
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);
  CloseHandle(again);
}

// Works in either order: if the event is set before the wait begins, it stays set until the wait
// takes it.
TEST(Event, SetFromAnotherThreadWakesInfiniteWait) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([&] { SetEvent(event); });
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(event);
}

TEST(Handle, ClosedOrUnknownHandleFailsWithInvalidHandle) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_FALSE(SetEvent(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Starts at 2 of at most 3. After two waits the count is 0, so releasing 3 just reaches the
// maximum and one more is refused. Starting above the maximum is refused at creation.
TEST(Semaphore, CountsDownAndRefusesReleaseBeyondMaximum) {
  HANDLE semaphore = CreateSemaphoreW(nullptr, 2, 3, nullptr);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 3, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(CreateSemaphoreW(nullptr, 4, 3, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(semaphore);
}

// Event 2 is set before event 1, yet 1 is reported first: position in the array decides, not time.
// Each wait resets only the event it reports, which leaves 2 for the next call.
TEST(WaitForMultipleObjects, AnyReturnsLowestSignalledIndex) {
  HANDLE events[3];
  for (HANDLE& e : events) e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(events[2]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE e : events) CloseHandle(e);
}

TEST(WaitForMultipleObjects, AllTakesNothingUntilEveryObjectIsReady) {
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  HANDLE both[] = {event, semaphore};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the failed wait-all must not reset the event";
  // The check above consumed the event, so it is set again before the wait that should succeed.
  SetEvent(event);
  ReleaseSemaphore(semaphore, 1, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait took both objects together: the event is reset and the semaphore is back
  // at 0.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(0, both, TRUE, 0), WAIT_FAILED);
  CloseHandle(event);
  CloseHandle(semaphore);
}

// One object is ready from the start, so the wait must not end on it alone but only once the
// second is set.
TEST(WaitForMultipleObjects, AllWakesWhenLastObjectIsSignalledByAnotherThread) {
  HANDLE a = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[] = {a, b};
  std::thread setter([&] { SetEvent(b); });
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, INFINITE), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(a);
  CloseHandle(b);
}

namespace {

// Lives on the test's stack and is shared with the thread by pointer, so a test must wait for its
// thread before returning. The id is read only after that wait.
struct ThreadProbe {
  std::atomic<bool> ran{false};
  DWORD idInside = 0;
  HANDLE release = nullptr;
};

// Without a release event it ends at once; with one it stays alive until the test sets it. The
// result becomes the thread's exit code.
DWORD ProbeThread(LPVOID parameter) {
  auto* probe = static_cast<ThreadProbe*>(parameter);
  probe->idInside = GetCurrentThreadId();
  probe->ran = true;
  if (probe->release != nullptr) WaitForSingleObject(probe->release, INFINITE);
  return 42;
}

}  // namespace

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume) {
  ThreadProbe probe;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, ProbeThread, &probe, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(probe.ran.load());
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));

  // ResumeThread returns the suspend count from before the call: 1 for the suspended thread here,
  // 0 for the finished one below.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran.load());
  EXPECT_EQ(probe.idInside, id);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "a finished thread stays signalled";
  CloseHandle(thread);
}

TEST(Thread, HandleIsSignalledOnlyWhenThreadEnds) {
  ThreadProbe probe;
  // Must be set before the thread is created, as ProbeThread reads it without further
  // synchronisation.
  probe.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, ProbeThread, &probe, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // Holds whether the thread has not started yet or already waits for the release event.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(probe.release);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(probe.release);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  {
    CriticalSectionLock outer(section);
    // The second lock on the same thread raises the count to 2 instead of blocking. Both are
    // undone at the end of the scope, which must bring the count back to 0.
    CriticalSectionLock inner(section);
    EXPECT_EQ(section.RecursionCount, 2);
    EXPECT_EQ(section.OwningThread, GetCurrentThreadId());
    BOOL otherGotIt = TRUE;
    // The attempt needs another thread, since on this one it would succeed by recursion.
    std::thread other([&] {
      otherGotIt = TryEnterCriticalSection(&section);
      if (otherGotIt) LeaveCriticalSection(&section);
    });
    other.join();
    EXPECT_FALSE(otherGotIt);
  }
  EXPECT_EQ(section.RecursionCount, 0);
  BOOL otherGotIt = FALSE;
  std::thread other([&] {
    otherGotIt = TryEnterCriticalSection(&section);
    if (otherGotIt) LeaveCriticalSection(&section);
  });
  other.join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, OperationsAreAtomicAndReturnWin32Values) {
  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Each pass adds two and takes one away, so four threads with 10000 passes give 40000; a
      // lost update would change the sum.
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedIncrement(&counter);
        InterlockedDecrement(&counter);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);

  LONG volatile value = 5;
  // Increment and decrement return the new value, while the exchange, compare and add calls return
  // the old one.
  EXPECT_EQ(InterlockedIncrement(&value), 6);
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(value, 9);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 9), 9);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 10), 1);
  EXPECT_EQ(value, 11);
}

TEST(UnnamedMutex, OwnerMayReacquireOthersMustWait) {
  // TRUE makes the creating thread the owner, so the mutex is held once before the first wait. Two
  // releases are then needed, and the third fails.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion: now held twice
  DWORD otherResult = 0;
  BOOL otherRelease = TRUE;
  std::thread other([&] {
    otherResult = WaitForSingleObject(mutex, 0);
    otherRelease = ReleaseMutex(mutex);
  });
  other.join();
  EXPECT_EQ(otherResult, WAIT_TIMEOUT);
  EXPECT_FALSE(otherRelease);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  std::thread taker([&] { otherResult = WaitForSingleObject(mutex, 0); });
  taker.join();
  EXPECT_EQ(otherResult, WAIT_OBJECT_0);
  // The taker ended without releasing: the next owner learns it was abandoned.
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(UnnamedMutex, BlockedWaiterWakesWhenOwnerThreadEndsWithoutRelease) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE owned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    WaitForSingleObject(mutex, INFINITE);
    // Reports that the mutex is held. Without this step the waiter could get it first and end with
    // WAIT_OBJECT_0.
    SetEvent(owned);
    WaitForSingleObject(finish, INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(owned, INFINITE), WAIT_OBJECT_0);
  DWORD result = 0;
  std::thread waiter([&] { result = WaitForSingleObject(mutex, INFINITE); });
  // The waiter may or may not be blocked by now; the abandoned result is the same in both cases.
  SetEvent(finish);
  owner.join();
  waiter.join();
  EXPECT_EQ(result, WAIT_ABANDONED);
  for (HANDLE h : {mutex, owned, finish}) CloseHandle(h);
}

TEST(DebugOutput, SinkReceivesWideAndNarrowText) {
  std::u16string captured;
  // The sink holds a reference to the local string, so the previous one must be put back before
  // the test returns.
  DebugOutputSink previous = SetDebugOutputSink([&](std::u16string_view text) { captured += text; });
  OutputDebugStringW(u"Tuner 1: lock\n");
  // Narrow text is decoded as UTF-8: the two bytes C3 A4 arrive as the single unit U+00E4. The
  // null text after it adds nothing.
  OutputDebugStringA("Kan\xC3\xA4l 5\n");  // UTF-8 "Kanäl 5"
  OutputDebugStringW(nullptr);
  SetDebugOutputSink(std::move(previous));
  EXPECT_EQ(captured, u"Tuner 1: lock\nKan\u00E4l 5\n");
}
