#include "platform/win32/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace {

class ThreadObject : public win32::KernelObject {
 public:
  bool Ready(DWORD) override { return exited_; }

  // Under the kernel lock.
  bool exited_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD suspendCount_ = 0;
};

}  // namespace

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  object->suspendCount_ = (creationFlags & CREATE_SUSPENDED) != 0 ? 1 : 0;
  HANDLE handle = win32::AddHandle(object);

  // The new thread reports its id before it may be suspended, so the caller gets it at once.
  DWORD newId = 0;
  bool idKnown = false;
  ClockCondition& condition = win32::KernelCondition();
  try {
    std::thread([object, start, parameter, &newId, &idKnown, &condition] {
      {
        std::unique_lock<std::mutex> lock(condition.Mutex());
        newId = GetCurrentThreadId();
        idKnown = true;
        condition.NotifyAll();
        // A suspended thread waits here for ResumeThread; no time-out, so the clock is not involved.
        condition.WaitUntil(lock, kClockForever, [&] { return object->suspendCount_ == 0; });
      }
      const DWORD code = start(parameter);
      std::lock_guard<std::mutex> lock(condition.Mutex());
      object->exitCode_ = code;
      object->exited_ = true;
      condition.NotifyAll();
    }).detach();
  } catch (const std::system_error&) {
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(condition.Mutex());
    condition.WaitUntil(lock, kClockForever, [&] { return idKnown; });
  }
  if (threadId != nullptr) *threadId = newId;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

DWORD ResumeThread(HANDLE thread) {
  auto object = win32::LookupHandleAs<ThreadObject>(thread);
  if (!object) return static_cast<DWORD>(-1);
  ClockCondition& condition = win32::KernelCondition();
  std::lock_guard<std::mutex> lock(condition.Mutex());
  const DWORD previous = object->suspendCount_;
  if (previous > 0 && --object->suspendCount_ == 0) condition.NotifyAll();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = win32::LookupHandleAs<ThreadObject>(thread);
  if (!object || exitCode == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(win32::KernelCondition().Mutex());
  *exitCode = object->exitCode_;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, INT) { return win32::LookupHandleAs<ThreadObject>(thread) ? TRUE : FALSE; }
