// Per-thread message queues: post, send across threads, get and peek with filters, dispatch
// and window timers on the one clock.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/user/remote_windows.h"
#include "platform/user/window_table.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/thread.h"

namespace user {
namespace {

// Carries messages between threads and their windows. Posts, sends, timers and the quit flag sit
// in a queue made on a thread's first use and guarded by its condition's mutex. TakeMessage serves
// them in a fixed order: sends, posts, quit, paint, hover, timers. A send to another thread queues
// a shared record, and the sender waits on its own condition until Complete fills in the answer.
// Window lookups use the table mutex, which is released before a queue's mutex is taken and before
// a window procedure runs.
constexpr UINT kMinimumTimerMs = 10;

struct QueueRegistry {
  std::mutex mutex;
  // Weak, so the registry does not keep an ended thread's queue alive; QueueOfThread gives null
  // once the last owner has let go.
  std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& Registry() {
  static auto* registry = new QueueRegistry;  // outlives thread-exit handlers
  return *registry;
}

// Ends the thread's queue when the thread ends: waiting senders get 0, and the thread's
// windows go away without messages (no procedure may run on a finished thread).
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    // Sends are moved here under the queue's lock and answered after it is released, so this
    // thread does not hold its own mutex while taking a sender's.
    std::deque<std::shared_ptr<SendRecord>> pending;
    {
      std::lock_guard<std::mutex> lock(queue->condition.Mutex());
      // Posting and sending test this flag under the same mutex, so nothing can be queued after
      // the swap and left without an answer.
      queue->alive = false;
      pending.swap(queue->sends);
      queue->posted.clear();
      queue->timers.clear();
    }
    for (auto& record : pending) {
      // A record without a sender has nobody waiting: it was a notify, or its sender has timed
      // out.
      if (!record->sender) continue;
      std::lock_guard<std::mutex> lock(record->sender->condition.Mutex());
      record->done = true;
      record->sender->condition.NotifyAll();
    }
    {
      std::lock_guard<std::mutex> lock(Registry().mutex);
      Registry().queues.erase(queue->threadId);
    }
  }
};

thread_local QueueHolder t_holder;

bool MatchesFilter(const MSG& msg, HWND hwnd, UINT minimum, UINT maximum) {
  // A filter of -1 accepts only thread messages, those with no window. Any other non-null filter
  // also accepts messages for the window's descendants.
  if (hwnd == reinterpret_cast<HWND>(-1)) {
    if (msg.hwnd) return false;
  } else if (hwnd && msg.hwnd != hwnd && !IsChild(hwnd, msg.hwnd)) {
    return false;
  }
  // Two zeros mean no range at all. Otherwise both ends are included, so a minimum above the
  // maximum matches nothing.
  if (minimum == 0 && maximum == 0) return true;
  return msg.message >= minimum && msg.message <= maximum;
}

// Gives a send its one answer. After an early ReplyMessage the record is marked replied, so the
// procedure's own return value, which arrives here later, is dropped.
void Complete(const std::shared_ptr<SendRecord>& record, LRESULT result) {
  if (record->replied || !record->sender) return;
  record->replied = true;
  // The sender reads `done` and `result` under its own mutex, so both are written under it, and
  // the notify wakes its wait in SendAcross.
  std::lock_guard<std::mutex> lock(record->sender->condition.Mutex());
  record->result = result;
  record->done = true;
  record->sender->condition.NotifyAll();
}

// Handles the sends queued to this thread; true when one was handled.
bool HandleIncomingSends(const std::shared_ptr<ThreadQueue>& queue) {
  bool any = false;
  for (;;) {
    std::shared_ptr<SendRecord> record;
    {
      std::lock_guard<std::mutex> lock(queue->condition.Mutex());
      if (queue->sends.empty()) return any;
      // The record leaves the queue before the procedure runs, so a nested call of this function
      // from inside that procedure cannot handle it twice.
      record = queue->sends.front();
      queue->sends.pop_front();
    }
    any = true;
    // `handling` is a stack: a procedure that sends to another thread may handle further sends
    // while it waits. The last entry is the send being handled now, which InSendMessage and
    // ReplyMessage look at.
    queue->handling.push_back(record);
    LRESULT result = CallWindow(record->hwnd, record->message, record->wParam, record->lParam);
    queue->handling.pop_back();
    Complete(record, result);
  }
}

// With the table mutex held: the first window of this thread that needs painting, parents
// before their children.
HWND FindPaintWindowLocked(DWORD threadId, HWND filter) {
  HWND found = nullptr;
  std::function<bool(HWND)> walk = [&](HWND h) {
    Window* w = Lookup(h);
    if (!w) return false;
    // A window with an empty update rectangle still counts when an internal paint was asked for.
    if (w->threadId == threadId && (w->update.right > w->update.left || w->internalPaint) &&
        (!filter || h == filter)) {
      found = h;
      return true;
    }
    for (HWND c : w->children) {
      if (walk(c)) return true;
    }
    return false;
  };
  walk(DesktopHandle());
  return found;
}

// The caller holds the queue's mutex. Due timers are not counted here; waiters use NextTimerDue as
// their deadline for those.
bool QueueHasInput(ThreadQueue& q) {
  return !q.sends.empty() || !q.posted.empty() || q.quit || q.paintCount.load() > 0;
}

uint64_t NextTimerDue(ThreadQueue& q) {
  // A pending hover counts as a timer, so a waiting thread also wakes for it.
  uint64_t due = q.hoverDue;
  for (const Timer& t : q.timers) due = std::min(due, t.due);
  return due;
}

// The message a get or peek returns now, if any. Handles incoming sends first.
bool TakeMessage(MSG* msg, HWND hwnd, UINT minimum, UINT maximum, bool remove, bool wait) {
  auto queue = CurrentQueue();
  ThreadQueue& q = *queue;
  for (;;) {
    HandleIncomingSends(queue);
    // Where a waiting key goes if taken now; found before the queue's lock, which the input
    // state's lock never waits under.
    const HWND keyTarget = KeyTarget();
    const bool keyTargetHere = keyTarget != nullptr && GetWindowThreadProcessId(keyTarget, nullptr) == q.threadId;
    std::unique_lock<std::mutex> lock(q.condition.Mutex());
    // A send may have arrived after the handling above and before the lock. Going round again
    // keeps sends ahead of posted messages.
    if (!q.sends.empty()) continue;
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      MSG taken = *it;
      if (taken.hwnd == kKeyFocusWindow) {
        // Stops rather than skips, so that messages posted after the key do not overtake it; the
        // key is handed on below.
        if (!keyTargetHere) break;
        taken.hwnd = keyTarget;
      }
      if (!MatchesFilter(taken, hwnd, minimum, maximum)) continue;
      *msg = taken;
      if (remove) {
        q.posted.erase(it);
        // Only a removed message changes the key state, so the state follows what the thread has
        // taken, not what a peek merely looked at.
        TrackKeyState(q, *msg);
      }
      q.lastTime = static_cast<LONG>(msg->time);
      q.lastPos = msg->pt;
      return true;
    }
    if (auto key = std::find_if(q.posted.begin(), q.posted.end(), [](const MSG& m) { return m.hwnd == kKeyFocusWindow; });
        key != q.posted.end() && !keyTargetHere) {
      // The focus has gone to another thread's window: the key follows it there. With no window
      // left to take it, it is dropped (still counted as pressed or let go).
      const MSG moved = *key;
      q.posted.erase(key);
      if (keyTarget == nullptr) {
        TrackKeyState(q, moved);
        continue;
      }
      // PostTo takes the target queue's mutex. Two threads passing keys to each other while
      // holding their own could otherwise block each other for good. The moved message keeps its
      // focus marker, so the receiving thread works out the window afresh.
      lock.unlock();
      PostTo(keyTarget, moved);
      continue;
    }
    // Quit is a flag, not a queued message, so matching posts come out first. It ignores the
    // filters, and a peek without removal leaves it set.
    if (q.quit) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {}};
      if (remove) q.quit = false;
      return true;
    }
    // The probe message carries the filter window itself, so only the range is really tested here.
    // A filter of -1 fails, since a paint always belongs to a window.
    bool paintWanted = q.paintCount.load() > 0 && MatchesFilter(MSG{hwnd, WM_PAINT, 0, 0, 0, {}},
                                                                hwnd == reinterpret_cast<HWND>(-1) ? hwnd : nullptr,
                                                                minimum, maximum);
    if (paintWanted) {
      lock.unlock();
      HWND target;
      {
        std::lock_guard<std::mutex> table(TableMutex());
        target = FindPaintWindowLocked(q.threadId, nullptr);
        if (target && hwnd && hwnd != reinterpret_cast<HWND>(-1) && target != hwnd) {
          Window* w = Lookup(target);
          bool under = false;
          // Walks up the parents: a window found below the filter window is as good as the filter
          // window itself.
          for (Window* a = w; a; a = Lookup(a->parent)) under = under || a->handle == hwnd;
          if (!under) target = FindPaintWindowLocked(q.threadId, hwnd);
        }
        if (!target) q.paintCount.store(0);
      }
      if (target) {
        *msg = MSG{target, WM_PAINT, 0, 0, GetTickCount(), {}};
        return true;
      }
      continue;
    }
    uint64_t now = ClockTickMs();
    if (q.hoverDue <= now) {
      HWND hover = q.hoverWindow;
      // Cleared before the lock is dropped, so one request gives at most one hover message.
      q.hoverDue = kClockForever;
      q.hoverWindow = nullptr;
      lock.unlock();
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(hover, &p);
      MSG m{hover, WM_MOUSEHOVER, 0, MAKELPARAM(p.x, p.y), GetTickCount(), {}};
      if (IsWindow(hover) && MatchesFilter(m, hwnd, minimum, maximum)) {
        *msg = m;
        return true;
      }
      continue;
    }
    for (Timer& t : q.timers) {
      if (t.due > now) continue;
      MSG m{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), static_cast<DWORD>(now), {}};
      if (!MatchesFilter(m, hwnd, minimum, maximum)) continue;
      // A late timer fires once, then keeps its period from now.
      if (remove) t.due = now + t.elapse;
      *msg = m;
      return true;
    }
    // Past this point only a waiting call goes on, so with `wait` set the function returns only
    // once it has a message.
    if (!wait) return false;
    q.condition.WaitUntil(lock, NextTimerDue(q), [&] { return QueueHasInput(q); });
  }
}

}  // namespace

// Keeps the thread's key state in step with the key messages it takes.
void TrackKeyState(ThreadQueue& q, const MSG& msg) {
  bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  bool up = msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP;
  if ((!down && !up) || msg.wParam > 0xFF || msg.wParam == 0xE7) return;
  BYTE& key = q.keys[msg.wParam];
  // Bit 0x01 flips only on the change from up to down, so a key held down and repeating toggles
  // once.
  if (down && !(key & 0x80)) key ^= 0x01;
  key = static_cast<BYTE>(down ? (key | 0x80) : (key & ~0x80));
  // Left and right keys also set the key both stand for.
  static const BYTE kSides[][3] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
                                   {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
                                   {VK_MENU, VK_LMENU, VK_RMENU}};
  for (const auto& side : kSides) {
    if (msg.wParam == side[1] || msg.wParam == side[2]) {
      // The shared key is down while either side is: letting go of left shift with right shift
      // still held leaves VK_SHIFT down. Its own toggle bit is kept.
      q.keys[side[0]] = static_cast<BYTE>((q.keys[side[0]] & 0x01) | ((q.keys[side[1]] | q.keys[side[2]]) & 0x80));
    }
  }
}

// Makes the queue on the thread's first call and registers it. Until then other threads cannot
// find this thread by its id.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_holder.queue) {
    auto queue = std::make_shared<ThreadQueue>();
    queue->threadId = GetCurrentThreadId();
    std::lock_guard<std::mutex> lock(Registry().mutex);
    Registry().queues[queue->threadId] = queue;
    t_holder.queue = queue;
  }
  return t_holder.queue;
}

std::shared_ptr<ThreadQueue> QueueOfThread(DWORD threadId) {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  auto it = Registry().queues.find(threadId);
  return it == Registry().queues.end() ? nullptr : it->second.lock();
}

LRESULT CallWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    Window* w = Lookup(hwnd);
    if (!w) return 0;
    // The procedure is copied out and called without the lock, since it may itself call functions
    // that take the table mutex.
    proc = w->proc;
  }
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

bool PostTo(HWND hwnd, const MSG& msg) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    Window* w = Lookup(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    queue = w->queue;
  }
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  if (!queue->alive) return false;
  auto& posted = queue->posted;
  auto at = posted.end();
  // A key a window hands on by a post keeps its place among the keys: ahead of those pressed
  // after it and not yet taken, which would otherwise act before it.
  if (msg.hwnd != kKeyFocusWindow && msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
    at = std::find_if(posted.begin(), posted.end(), [](const MSG& m) { return m.hwnd == kKeyFocusWindow; });
  // With two focus keys K1 and K2 waiting, a key posted to a window gives posted, K1, K2. With
  // none waiting, or for other messages, this appends.
  posted.insert(at, msg);
  queue->condition.NotifyAll();
  return true;
}

}  // namespace user

using namespace user;

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (user::IsRemoteWindow(hwnd)) return user::RemotePostMessage(hwnd, message, wParam, lParam);
  POINT pt{};
  GetCursorPos(&pt);
  MSG msg{hwnd, message, wParam, lParam, GetTickCount(), pt};
  // No window means a message to the calling thread itself, which comes out of the queue with a
  // null window.
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    // Each window gets its own copy with its own handle. The result is TRUE whether or not the
    // single posts succeed.
    EnumWindows([](HWND h, LPARAM p) {
      const MSG* m = reinterpret_cast<const MSG*>(p);
      MSG copy = *m;
      copy.hwnd = h;
      PostTo(h, copy);
      return TRUE;
    }, reinterpret_cast<LPARAM>(&msg));
    return TRUE;
  }
  return PostTo(hwnd, msg);
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // The calling thread gets a queue made if it has none; another thread must already have one, or
  // the call fails with ERROR_INVALID_THREAD_ID.
  auto queue = threadId == GetCurrentThreadId() ? CurrentQueue() : QueueOfThread(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  if (!queue->alive) return FALSE;
  queue->posted.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount(), {}});
  queue->condition.NotifyAll();
  return TRUE;
}

void PostQuitMessage(INT exitCode) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  // Calling again before the quit is taken replaces the exit code and still gives one WM_QUIT.
  queue->quit = true;
  queue->quitCode = exitCode;
  queue->condition.NotifyAll();
}

namespace {
LRESULT SendAcross(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, uint64_t deadline, bool* timedOut,
                   bool notifyOnly, std::shared_ptr<void> marshalled = nullptr) {
  std::shared_ptr<ThreadQueue> target;
  DWORD threadId;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    Window* w = Lookup(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    target = w->queue;
    threadId = w->threadId;
  }
  // A window of this thread is called directly, so the deadline has no effect and a notify has run
  // before this returns.
  if (threadId == GetCurrentThreadId()) return CallWindow(hwnd, message, wParam, lParam);
  auto self = CurrentQueue();
  // Shared by both threads, since either may let go last. It also holds `marshalled`, so a buffer
  // passed that way lives as long as the receiver may write to it.
  auto record = std::make_shared<SendRecord>();
  *record = SendRecord{hwnd, message, wParam, lParam, 0, false, false, notifyOnly, notifyOnly ? nullptr : self,
                       std::move(marshalled)};
  {
    std::lock_guard<std::mutex> lock(target->condition.Mutex());
    if (!target->alive) return 0;
    target->sends.push_back(record);
    target->condition.NotifyAll();
  }
  if (notifyOnly) return TRUE;
  // Keep handling sends made to this thread while waiting, so two threads sending to each
  // other never deadlock.
  for (;;) {
    HandleIncomingSends(self);
    std::unique_lock<std::mutex> lock(self->condition.Mutex());
    if (record->done) return record->result;
    if (!self->sends.empty()) continue;
    bool done = self->condition.WaitUntil(lock, deadline, [&] { return record->done || !self->sends.empty(); });
    // Looked at before the timeout, so an answer that arrives right at the deadline still counts.
    if (record->done) return record->result;
    if (!done) {
      if (timedOut) *timedOut = true;
      // Nobody waits any more: an answer that comes later goes nowhere.
      record->sender = nullptr;
      return 0;
    }
  }
}
}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendAcross(hwnd, message, wParam, lParam, kClockForever, nullptr, false);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
  bool timedOut = false;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LRESULT r = 0;
  if (message == WM_GETTEXT && lParam != 0 && wParam != 0) {
    // The text goes to a buffer the send owns and is copied out only when the answer came in
    // time: a window that answers after the caller gave up must not write into the caller's
    // stack, which by then holds something else.
    auto text = std::make_shared<std::vector<char16_t>>(wParam, u'\0');
    r = SendAcross(hwnd, message, wParam, reinterpret_cast<LPARAM>(text->data()), ClockDeadline(timeoutMs), &timedOut,
                   false, text);
    if (!timedOut) {
      // Leaves room for the terminator: with a buffer of 8, an answer of 5 copies 5 characters,
      // and an answer of 20 copies 7. A negative answer copies none.
      const size_t n = std::min<size_t>(static_cast<size_t>(std::max<LRESULT>(r, 0)), wParam - 1);
      std::copy_n(text->data(), n, reinterpret_cast<LPWSTR>(lParam));
      reinterpret_cast<LPWSTR>(lParam)[n] = 0;
    }
  } else {
    r = SendAcross(hwnd, message, wParam, lParam, ClockDeadline(timeoutMs), &timedOut, false);
  }
  if (timedOut) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  // The return value only says that the send was completed; the window's answer, which may be 0,
  // goes out through `result`.
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SendAcross(hwnd, message, wParam, lParam, kClockForever, nullptr, true);
  return TRUE;
}

BOOL InSendMessage() {
  auto queue = CurrentQueue();
  // A notify has no sender, so handling one gives FALSE.
  return !queue->handling.empty() && queue->handling.back()->sender != nullptr;
}

BOOL ReplyMessage(LRESULT result) {
  auto queue = CurrentQueue();
  if (queue->handling.empty()) return FALSE;
  auto record = queue->handling.back();
  if (record->replied || !record->sender) return FALSE;
  // Frees the sender at once while the procedure here carries on.
  Complete(record, result);
  return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  // The return value can be ignored because a waiting take comes back only with a message.
  TakeMessage(msg, hwnd, filterMin, filterMax, true, true);
  return msg->message != WM_QUIT;
}

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  MSG local;
  return TakeMessage(msg ? msg : &local, hwnd, filterMin, filterMax, removeFlags & PM_REMOVE, false);
}

BOOL WaitMessage() {
  auto queue = CurrentQueue();
  ThreadQueue& q = *queue;
  for (;;) {
    // Sends are handled inside the wait and do not end it; posts, quit, paint or a due timer do.
    if (HandleIncomingSends(queue)) continue;
    std::unique_lock<std::mutex> lock(q.condition.Mutex());
    if (!q.posted.empty() || q.quit || q.paintCount.load() > 0 || NextTimerDue(q) <= ClockTickMs()) return TRUE;
    q.condition.WaitUntil(lock, NextTimerDue(q), [&] { return QueueHasInput(q); });
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD) {
  // Polls the kernel objects in short slices on the clock; input wakes it at once.
  uint64_t deadline = ClockDeadline(milliseconds);
  auto queue = CurrentQueue();
  ThreadQueue& q = *queue;
  for (;;) {
    if (count > 0) {
      // A zero timeout only tests the handles. They come before the queue, so a ready handle wins
      // over waiting input.
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    {
      std::unique_lock<std::mutex> lock(q.condition.Mutex());
      // Sends count as input here but are not handled; the caller does that by getting or peeking.
      if (QueueHasInput(q) || NextTimerDue(q) <= ClockTickMs()) return WAIT_OBJECT_0 + count;
      uint64_t now = ClockTickMs();
      if (now >= deadline) return WAIT_TIMEOUT;
      // Nothing in this queue signals when a handle becomes ready, so with handles the wait is cut
      // short: at tick 100 it lasts until 105, or 103 if a timer is due then. Without handles it
      // runs to the deadline or the next timer.
      uint64_t slice = count > 0 ? std::min<uint64_t>(deadline, now + 5) : deadline;
      slice = std::min(slice, NextTimerDue(q));
      q.condition.WaitUntil(lock, slice, [&] { return QueueHasInput(q); }, count > 0 ? 5 : 0);
    }
  }
}

DWORD GetQueueStatus(UINT flags) {
  auto queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  DWORD status = 0;
  if (!queue->posted.empty()) status |= QS_POSTMESSAGE;
  if (!queue->sends.empty()) status |= QS_SENDMESSAGE;
  if (queue->paintCount.load() > 0) status |= QS_PAINT;
  if (NextTimerDue(*queue) <= ClockTickMs()) status |= QS_TIMER;
  // Both halves carry the same bits: a masked status of 0x28 gives 0x00280028.
  return (status & flags) << 16 | (status & flags);
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // TakeMessage puts the timer's procedure in lParam; it is called instead of the window's
  // procedure, and its timer needs no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return CallWindow(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LONG GetMessageTime() { return CurrentQueue()->lastTime; }

DWORD GetMessagePos() {
  POINT p = CurrentQueue()->lastPos;
  // Each coordinate is cut to 16 bits, x in the low half: x = -1, y = 5 gives 0x0005FFFF, so
  // readers must sign-extend the halves.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

UINT GetThreadTimers(ThreadTimerInfo* timers, UINT capacity) {
  std::vector<ThreadTimerInfo> all;
  {
    auto queue = CurrentQueue();
    std::lock_guard<std::mutex> lock(queue->condition.Mutex());
    for (const Timer& t : queue->timers) all.push_back(ThreadTimerInfo{t.hwnd, t.id, t.elapse, t.due});
  }
  // A destroyed window's timer never comes to anyone (looked up without the queue's mutex).
  UINT count = 0;
  for (const ThreadTimerInfo& t : all) {
    if (t.hwnd != nullptr && !IsWindow(t.hwnd)) continue;
    // Counting goes on past the capacity: with 5 live timers and room for 2, two are written and 5
    // is returned.
    if (count < capacity && timers != nullptr) timers[count] = t;
    ++count;
  }
  return count;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> queue;
  if (hwnd) {
    std::lock_guard<std::mutex> lock(TableMutex());
    Window* w = Lookup(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The timer belongs to the thread that owns the window, whichever thread sets it.
    queue = w->queue;
  } else {
    queue = CurrentQueue();
  }
  UINT elapse = std::max(elapseMs, kMinimumTimerMs);
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  auto& timers = queue->timers;
  if (!hwnd) {
    // A thread timer gets a fresh id unless it names one of its own.
    auto own = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; });
    if (id == 0 || own == timers.end()) {
      static std::atomic<UINT_PTR> next{0x7FFF};
      // The counter is shared by all threads, so fresh ids differ between them; the first is
      // 0x8000.
      id = ++next;
    }
  }
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  Timer timer{hwnd, id, elapse, proc, ClockTickMs() + elapse};
  // Setting a timer with the same window and id replaces it and starts its period again.
  if (it != timers.end()) *it = timer;
  else timers.push_back(timer);
  queue->condition.NotifyAll();
  // A window timer may have the id 0; 1 is returned so that success is nonzero, but KillTimer
  // still needs 0 for it.
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> queue;
  if (hwnd) {
    std::lock_guard<std::mutex> lock(TableMutex());
    Window* w = Lookup(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    queue = w->queue;
  } else {
    queue = CurrentQueue();
  }
  std::lock_guard<std::mutex> lock(queue->condition.Mutex());
  auto& timers = queue->timers;
  auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) {
    SetLastError(ERROR_TIMER_NOT_FOUND);
    return FALSE;
  }
  // WM_TIMER is made only when a message is taken, so removing the entry leaves none waiting in
  // the queue.
  timers.erase(it);
  return TRUE;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mutex mutex;
  static std::map<std::u16string, UINT> names;
  std::u16string key(name);
  // Names are compared without regard to case, so "Foo" and "FOO" share one number.
  for (auto& c : key) c = towlower16(c);
  std::lock_guard<std::mutex> lock(mutex);
  auto it = names.find(key);
  if (it != names.end()) return it->second;
  // Names are never removed, so the count gives the next unused number: 0xC000 for the first,
  // 0xC002 for the third. After 0xFFFF new names get 0, while known ones are still found.
  UINT value = 0xC000u + static_cast<UINT>(names.size());
  if (value > 0xFFFFu) return 0;
  names.emplace(key, value);
  return value;
}
