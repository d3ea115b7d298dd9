// Worker-thread base: a derived class supplies Run; Start, Stop and an interruptible sleep
// come from here.
#pragma once

#include "platform/win32/types.h"

namespace KORVAN::THREAD {

// 1 for a 32-bit program on a 64-bit system. Always 0 here: the program has the system's own
// width, so Sleep never takes the 64-bit branch unless a test sets the flag.
INT IsWow64();

class ZelkThread {
 public:
  ZelkThread() = default;
  // Stops a thread that still runs. A derived class whose Run reads its own members must call
  // Stop in its own destructor: by the time this one runs, the derived part is gone.
  virtual ~ZelkThread();
  ZelkThread(const ZelkThread&) = delete;
  ZelkThread& operator=(const ZelkThread&) = delete;

  // 1 when a worker was started, 0 when one already runs or the start failed.
  INT Start();
  // Asks the worker to end and waits until it has; 1. Safe to call at any time and repeatedly.
  INT Stop();

  // Each test consumes the signal it reports.
  bool IsWakeSet();
  bool IsDone();
  bool IsStopRequested();

 protected:
  // The worker's job. It should end when Sleep returns 1 or IsStopRequested is true.
  virtual void Run() = 0;

  // Waits `milliseconds`; 0 when the time has passed, 1 when a stop was requested.
  INT Sleep(DWORD milliseconds);

  HANDLE m_timer = nullptr;      // manual-reset waitable timer, one per thread
  HANDLE m_doneEvent = nullptr;  // auto-reset; set when Run has returned
  HANDLE m_stopEvent = nullptr;  // auto-reset; set to ask Run to end
  INT m_is64 = 0;                // set at Start
  HANDLE m_wakeEvent = nullptr;  // auto-reset; set together with the stop event
  HANDLE m_thread = nullptr;

 private:
  static DWORD ThreadProc(LPVOID self);
  void CloseHandles();
  // Waits for the ended or ending worker and releases it and the handles.
  void Reap();

  DWORD m_threadId = 0;
};

}  // namespace KORVAN::THREAD
