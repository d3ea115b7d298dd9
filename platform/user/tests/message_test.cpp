// Queues across threads, filters, timers on the virtual clock, multimedia timers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

namespace {

// A class whose procedure forwards WM_USER+1 to the window named in wParam and answers
// WM_USER with lParam + 1.
LRESULT PingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) return lParam + 1;
  if (message == WM_USER + 1) {
    // Sends back to the other thread while that thread is blocked sending to us.
    return SendMessageW(reinterpret_cast<HWND>(wParam), WM_USER, 0, lParam) * 10;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class MessageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PingProc;
    wc.lpszClassName = u"Ping";
    RegisterClassExW(&wc);
  }
  // Tests share the main thread's queue: each starts from an empty one, whatever the tests
  // before it (dialogs fed keys, for one) left behind.
  void SetUp() override {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  static HWND MakePing() {
    return CreateWindowExW(0, u"Ping", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
};

// A UI thread with one window, pumping until WM_QUIT.
class UiThread {
 public:
  UiThread() {
    thread_ = std::thread([this] {
      hwnd_ = MakePingWindow();
      ready_ = true;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      DestroyWindow(hwnd_);
    });
    while (!ready_) std::this_thread::yield();
  }
  ~UiThread() { Quit(); }
  void Quit() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(GetWindowThreadProcessId(hwnd_, nullptr), WM_QUIT, 0, 0);
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  static HWND MakePingWindow() {
    return CreateWindowExW(0, u"Ping", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }

 private:
  std::thread thread_;
  std::atomic<bool> ready_{false};
  HWND hwnd_ = nullptr;
};

TEST_F(MessageTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  UiThread other;
  HWND mine = MakePing();
  // Our send waits for the other thread, which sends back to us during that wait.
  EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER + 1, reinterpret_cast<WPARAM>(mine), 4), 50);
  EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER, 0, 1), 2);
  DestroyWindow(mine);
}

TEST_F(MessageTest, SendToAWindowWhoseThreadEndsReturnsZero) {
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<bool> go{false};
  std::thread owner([&] {
    hwnd = UiThread::MakePingWindow();
    while (!go) std::this_thread::yield();
    // Ends without ever pumping: a pending send must be answered 0, not hang.
  });
  while (!hwnd) std::this_thread::yield();
  std::thread release([&] {
    Sleep(20);
    go = true;
  });
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 5), 0);
  release.join();
  owner.join();
}

TEST_F(MessageTest, SendTimeoutGivesUpOnABusyThread) {
  std::atomic<HWND> hwnd{nullptr};
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    hwnd = UiThread::MakePingWindow();
    WaitForSingleObject(stop, INFINITE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    DestroyWindow(hwnd);
  });
  while (!hwnd) std::this_thread::yield();
  DWORD_PTR result = 0;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_USER, 0, 1, SMTO_NORMAL, 30, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  SetEvent(stop);
  owner.join();
  CloseHandle(stop);
}

TEST_F(MessageTest, TextAskedWithATimeoutIsNeverWrittenAfterTheCallerGaveUp) {
  std::atomic<HWND> hwnd{nullptr};
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    HWND window = UiThread::MakePingWindow();
    SetWindowTextW(window, u"late answer");
    hwnd = window;
    WaitForSingleObject(stop, INFINITE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    DestroyWindow(window);
  });
  while (!hwnd) std::this_thread::yield();
  char16_t text[32];
  std::fill(std::begin(text), std::end(text), u'x');
  DWORD_PTR length = 0;
  EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 30, &length), 0);
  SetEvent(stop);
  owner.join();  // the owner answers the abandoned send before it ends
  CloseHandle(stop);
  EXPECT_EQ(std::u16string(text, 32), std::u16string(32, u'x')) << "the late answer wrote into the caller's buffer";

  // An answer in time arrives whole, cut to the buffer with its terminator.
  HWND own = MakePing();
  SetWindowTextW(own, u"in time");
  char16_t got[5] = {u'x', u'x', u'x', u'x', u'x'};
  ASSERT_EQ(SendMessageTimeoutW(own, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(got), SMTO_ABORTIFHUNG, 30, &length), 1);
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(std::u16string(got), u"in t");
  DestroyWindow(own);
}

TEST_F(MessageTest, GetAndPeekHonourWindowAndRangeFilters) {
  HWND a = MakePing(), b = MakePing();
  PostMessageW(a, WM_USER + 5, 1, 0);
  PostMessageW(b, WM_USER + 6, 2, 0);
  PostMessageW(a, WM_USER + 7, 3, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_APP, 4, 0);
  struct Case {
    HWND window;
    UINT low, high;
    WPARAM expected;  // 0: nothing matches
  } cases[] = {
      {b, 0, 0, 2},
      {a, WM_USER + 7, WM_USER + 7, 3},
      {reinterpret_cast<HWND>(-1), 0, 0, 4},  // thread messages only
      {nullptr, WM_USER + 8, WM_USER + 9, 0},
      {nullptr, 0, 0, 1},
  };
  for (const Case& c : cases) {
    MSG msg{};
    BOOL got = PeekMessageW(&msg, c.window, c.low, c.high, PM_REMOVE);
    EXPECT_EQ(got != 0, c.expected != 0) << c.expected;
    if (got) {
      EXPECT_EQ(msg.wParam, c.expected);
    }
  }
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  PostQuitMessage(3);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(a);
  DestroyWindow(b);
}

// Keys go to the window focused when they are taken, as on the desktop: keys pressed before the
// focused window goes (a page changing under a quick hand) reach the window focused after it, in
// their order, and a key a window hands on to its parent by a post is taken before the keys
// pressed after it, so the two never swap.
std::vector<std::pair<HWND, WPARAM>> g_keysTaken;
LRESULT KeyRecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    g_keysTaken.emplace_back(hwnd, wParam);
    // A window marked so hands its keys on to its parent, by a post, and moves the focus on.
    if (GetWindowLongPtrW(hwnd, GWLP_USERDATA) == 1) {
      PostMessageW(GetParent(hwnd), message, wParam, lParam);
      if (HWND next = GetWindow(hwnd, GW_HWNDNEXT)) SetFocus(next);
    }
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST_F(MessageTest, KeysGoToTheWindowFocusedWhenTheyAreTaken) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = KeyRecordProc;
  wc.lpszClassName = u"KeyRecord";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, u"KeyRecord", u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  auto child = [&] {
    return CreateWindowExW(0, u"KeyRecord", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  };
  SetActiveWindow(top);
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  };
  using Taken = std::vector<std::pair<HWND, WPARAM>>;

  // The focused window goes with keys waiting; its successor takes them.
  HWND old = child();
  SetFocus(old);
  pump();
  g_keysTaken.clear();
  SendKeyStroke(VK_DOWN);
  SendKeyStroke(VK_RETURN);
  DestroyWindow(old);
  HWND fresh = child();
  SetFocus(fresh);
  pump();
  EXPECT_EQ(g_keysTaken, (Taken{{fresh, VK_DOWN}, {fresh, VK_RETURN}}));

  // A window that hands each key on to its parent and moves the focus to the next: the parent
  // takes each key before the next window takes the key pressed after it.
  HWND first = child(), second = child();
  SetWindowLongPtrW(first, GWLP_USERDATA, 1);
  SetFocus(first);
  pump();
  g_keysTaken.clear();
  SendKeyStroke(VK_DOWN);
  SendKeyStroke(VK_RETURN);
  pump();
  EXPECT_EQ(g_keysTaken, (Taken{{first, VK_DOWN}, {top, VK_DOWN}, {second, VK_RETURN}}));

  // The window goes with its children and no window is left to take the keys: they go, let go.
  SetFocus(second);
  pump();
  g_keysTaken.clear();
  SendKeyStroke(VK_DOWN);
  DestroyWindow(top);
  ASSERT_EQ(GetActiveWindow(), nullptr);
  pump();
  EXPECT_TRUE(g_keysTaken.empty());
  EXPECT_GE(GetKeyState(VK_DOWN), 0);
}

TEST_F(MessageTest, TimersRunOnTheVirtualClock) {
  VirtualClock clock;
  HWND h = MakePing();
  EXPECT_EQ(SetTimer(h, 9, 100, nullptr), 9u);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  clock.Advance(99);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  clock.Advance(1);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 9u);
  // A long stall gives one WM_TIMER, not a burst.
  clock.Advance(1000);
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // Posted messages come before a due timer.
  clock.Advance(100);
  PostMessageW(h, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_TRUE(KillTimer(h, 9));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(KillTimer(h, 9));
  // A GetMessage blocked on a timer wakes when another thread advances the clock.
  SetTimer(h, 1, 250, nullptr);
  std::thread advancer([&] {
    Sleep(0);
    clock.Advance(250);
  });
  EXPECT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  advancer.join();
  DestroyWindow(h);
}

TEST_F(MessageTest, GetThreadTimersListsTheLiveTimersOfThisThreadWithTheirPeriodAndDue) {
  VirtualClock clock;
  // The timers of this thread as "window id period due-from-now", ours only.
  HWND fast = MakePing(), slow = MakePing();
  auto listed = [&] {
    std::vector<ThreadTimerInfo> timers(GetThreadTimers(nullptr, 0) + 1);
    timers.resize(GetThreadTimers(timers.data(), static_cast<UINT>(timers.size())));
    std::vector<std::string> lines;
    for (const ThreadTimerInfo& t : timers) {
      if (t.hwnd != fast && t.hwnd != slow && t.hwnd != nullptr) continue;
      lines.push_back(std::string(t.hwnd == fast ? "fast" : t.hwnd == slow ? "slow" : "thread") + " " +
                      std::to_string(t.hwnd != nullptr ? t.id : 0) + " " + std::to_string(t.elapse) + " " +
                      std::to_string(t.due - ClockTickMs()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  SetTimer(fast, 1, 40, nullptr);
  SetTimer(slow, 2, 1000, nullptr);
  const UINT_PTR thread = SetTimer(nullptr, 0, 100, nullptr);
  UiThread other;  // another thread's timer is not this thread's
  SetTimer(other.hwnd(), 3, 10, nullptr);
  EXPECT_EQ(listed(), (std::vector<std::string>{"fast 1 40 40", "slow 2 1000 1000", "thread 0 100 100"}));
  // Set again later with another period: the new period and due; killed or its window gone: not listed.
  clock.Advance(30);
  SetTimer(fast, 1, 500, nullptr);
  KillTimer(nullptr, thread);
  EXPECT_EQ(listed(), (std::vector<std::string>{"fast 1 500 500", "slow 2 1000 970"}));
  DestroyWindow(slow);
  EXPECT_EQ(listed(), (std::vector<std::string>{"fast 1 500 500"}));
  DestroyWindow(fast);
  EXPECT_TRUE(listed().empty());
}

TEST_F(MessageTest, TimerProcedureRunsOnDispatch) {
  VirtualClock clock;
  static int calls;
  calls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  EXPECT_NE(id, 0u);
  clock.Advance(50);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_EQ(calls, 1);
  KillTimer(nullptr, id);
}

TEST_F(MessageTest, MultimediaTimerKillWaitsForTheTickInFlight) {
  struct State {
    std::atomic<int> ticks{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> finished{false};
  } state;
  UINT id = timeSetEvent(5, 1, [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<State*>(user);
    s->inside = true;
    ::Sleep(30);  // long tick
    s->ticks++;
    s->finished = true;
  }, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  while (!state.inside) std::this_thread::yield();
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_TRUE(state.finished) << "kill returned while the callback still ran";
  int ticks = state.ticks;
  ::Sleep(40);
  EXPECT_EQ(state.ticks, ticks) << "no tick after the kill";
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST_F(MessageTest, MultimediaTimerFollowsTheVirtualClockAndMayKillItself) {
  VirtualClock clock;
  struct State {
    std::atomic<int> ticks{0};
    UINT id = 0;
  } state;
  state.id = timeSetEvent(40, 1, [](UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* s = reinterpret_cast<State*>(user);
    if (++s->ticks == 2) timeKillEvent(id);  // from inside its own tick: no wait
  }, reinterpret_cast<DWORD_PTR>(&state), TIME_PERIODIC);
  for (int i = 0; i < 4; ++i) {
    clock.Advance(40);
    for (int spin = 0; spin < 200 && state.ticks < std::min(i + 1, 2); ++spin) ::usleep(1000);
  }
  EXPECT_EQ(state.ticks, 2);
}

}  // namespace
