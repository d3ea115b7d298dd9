#include "player/base/zelk_thread.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

namespace KORVAN::THREAD {

namespace {
constexpr DWORD kPollMs = 500;
constexpr DWORD kFirstSleepMs = 1000;  // the 64-bit branch's plain first wait
}  // namespace

// The program is built for the system's own width, so it never runs under a 32-bit layer.
INT IsWow64() { return 0; }

ZelkThread::~ZelkThread() { Stop(); }

INT ZelkThread::Start() {
  if (m_thread != nullptr) {
    // A worker whose Run returned by itself leaves its handle behind; only a live one refuses.
    if (WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT) return 0;
    Reap();
  }
  m_is64 = IsWow64();
  // Fresh, unsignalled events: a stale signal would let Stop or Sleep end before their time.
  m_wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_stopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Unnamed: a shared named timer would let one worker cut another's sleep short.
  m_timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  if (m_wakeEvent == nullptr || m_doneEvent == nullptr || m_stopEvent == nullptr || m_timer == nullptr) {
    CloseHandles();
    return 0;
  }
  m_thread = CreateThread(nullptr, 0, &ZelkThread::ThreadProc, this, 0, &m_threadId);
  if (m_thread == nullptr) {
    CloseHandles();
    return 0;
  }
  SetThreadPriority(m_thread, THREAD_PRIORITY_NORMAL);
  return 1;
}

DWORD ZelkThread::ThreadProc(LPVOID self) {
  // The events are not reset here: a Stop issued before the worker got going must still count.
  // The thread field belongs to the owner; Stop or the next Start releases it.
  auto* thread = static_cast<ZelkThread*>(self);
  thread->Run();
  SetEvent(thread->m_doneEvent);
  return 0;
}

bool ZelkThread::IsWakeSet() { return m_wakeEvent != nullptr && WaitForSingleObject(m_wakeEvent, 0) == WAIT_OBJECT_0; }

bool ZelkThread::IsDone() { return m_doneEvent == nullptr || WaitForSingleObject(m_doneEvent, 0) == WAIT_OBJECT_0; }

bool ZelkThread::IsStopRequested() {
  return m_stopEvent == nullptr || WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0;
}

INT ZelkThread::Stop() {
  if (m_thread == nullptr) return 1;
  CancelWaitableTimer(m_timer);
  SetEvent(m_stopEvent);
  SetEvent(m_wakeEvent);
  // Run asking for its own stop cannot wait for itself; the owner's Stop reaps it later.
  if (GetCurrentThreadId() == m_threadId) return 1;
  Reap();
  return 1;
}

void ZelkThread::Reap() {
  // The thread handle, not the done event, tells that the worker has really left this object.
  while (WaitForSingleObject(m_thread, INFINITE) == WAIT_TIMEOUT) {
  }
  CloseHandle(m_thread);
  m_thread = nullptr;
  m_threadId = 0;
  CloseHandles();
}

void ZelkThread::CloseHandles() {
  for (HANDLE* handle : {&m_stopEvent, &m_wakeEvent, &m_doneEvent, &m_timer}) {
    if (*handle != nullptr) CloseHandle(*handle);
    *handle = nullptr;
  }
}

INT ZelkThread::Sleep(DWORD milliseconds) {
  DWORD remaining = milliseconds;
  if (m_is64 != 0) {
    // At most the whole sleep: a shorter one must not go below zero. The wake event cuts it short.
    const DWORD first = std::min(remaining, kFirstSleepMs);
    if (first > 0 && m_wakeEvent != nullptr) WaitForSingleObject(m_wakeEvent, first);
    if (IsStopRequested()) return 1;
    remaining -= first;
  }
  if (remaining == 0) return 0;

  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  LARGE_INTEGER due{};
  due.QuadPart = static_cast<LONGLONG>((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) +
                 static_cast<LONGLONG>(remaining) * 10000;
  if (m_timer == nullptr || !SetWaitableTimer(m_timer, &due, 0, nullptr, nullptr, FALSE)) {
    return IsStopRequested() ? 1 : 0;
  }
  const HANDLE handles[2] = {m_timer, m_wakeEvent};
  const DWORD count = m_wakeEvent != nullptr ? 2 : 1;
  for (;;) {
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, std::min(remaining, kPollMs));
    // Only the timer or a stop ends the wait; a full minute of the clock does not (that would
    // cut any sleep that crosses one short).
    if (result == WAIT_OBJECT_0) return 0;
    if (IsStopRequested()) return 1;
    if (result == WAIT_FAILED) return 0;
  }
}

}  // namespace KORVAN::THREAD
