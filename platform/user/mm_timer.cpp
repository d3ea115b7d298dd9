// Multimedia timers: one timer thread waits on the one clock and runs every due callback.
#include <algorithm>
#include <map>
#include <thread>

#include "platform/user/message.h"
#include "platform/win32/clock.h"

namespace {

struct MmTimer {
  UINT delay;
  bool periodic;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
  uint64_t due;
};

struct TimerThread {
  ClockCondition condition;
  std::map<UINT, MmTimer> timers;
  UINT nextId = 1;
  UINT running = 0;  // id of the callback in flight, 0 when none
  std::thread::id threadId;
  bool started = false;

  void Run() {
    std::unique_lock<std::mutex> lock(condition.Mutex());
    for (;;) {
      uint64_t next = kClockForever;
      for (auto& [id, t] : timers) next = std::min(next, t.due);
      condition.WaitUntil(lock, next, [&] {
        uint64_t now = ClockTickMs();
        for (auto& [id, t] : timers) {
          if (t.due <= now || t.due < next) return true;
        }
        return false;
      });
      uint64_t now = ClockTickMs();
      for (auto it = timers.begin(); it != timers.end();) {
        if (it->second.due > now) {
          ++it;
          continue;
        }
        UINT id = it->first;
        MmTimer timer = it->second;
        if (timer.periodic) {
          it->second.due += timer.delay;
          // A timer far behind does not fire a burst to catch up.
          if (it->second.due <= now) it->second.due = now + timer.delay;
          ++it;
        } else {
          it = timers.erase(it);
        }
        running = id;
        lock.unlock();
        timer.callback(id, 0, timer.user, 0, 0);
        lock.lock();
        running = 0;
        condition.NotifyAll();
        it = timers.upper_bound(id);
      }
    }
  }
};

TimerThread& Timers() {
  static auto* timers = new TimerThread;  // its thread runs to process exit
  return *timers;
}

}  // namespace

UINT timeSetEvent(UINT delayMs, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (!callback || delayMs == 0 || delayMs > 1000000) return 0;
  TimerThread& t = Timers();
  std::lock_guard<std::mutex> lock(t.condition.Mutex());
  if (!t.started) {
    t.started = true;
    std::thread thread([&t] { t.Run(); });
    t.threadId = thread.get_id();
    thread.detach();
  }
  UINT id = t.nextId++;
  if (t.nextId == 0) t.nextId = 1;
  t.timers[id] = MmTimer{delayMs, (flags & TIME_PERIODIC) != 0, callback, user, ClockTickMs() + delayMs};
  t.condition.NotifyAll();
  return id;
}

UINT timeKillEvent(UINT timerId) {
  TimerThread& t = Timers();
  std::unique_lock<std::mutex> lock(t.condition.Mutex());
  bool known = t.timers.erase(timerId) > 0;
  if (!known && t.running != timerId) return MMSYSERR_INVALPARAM;
  // Outside the timer thread, wait for a tick of this timer in flight so its data can go.
  if (std::this_thread::get_id() != t.threadId) {
    t.condition.WaitUntil(lock, kClockForever, [&] { return t.running != timerId; }, 5);
  }
  t.condition.NotifyAll();
  return TIMERR_NOERROR;
}

UINT timeBeginPeriod(UINT) { return TIMERR_NOERROR; }
UINT timeEndPeriod(UINT) { return TIMERR_NOERROR; }
