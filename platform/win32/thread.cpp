/*
 * Runs Win32-style threads on detached std::threads and answers process and processor queries
 * through Linux calls. CreateThread ties a handle to a ThreadObject, and the running thread keeps
 * its own reference to that object, so the state lasts until the thread has ended. After creation
 * the suspend count, exit code and exited flag are touched only under KernelLock(), which
 * ResumeThread and GetExitCodeThread take after looking the handle up.
 */
#include "platform/win32/thread.h"

#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <condition_variable>
#include <thread>

namespace {

class ThreadObject : public win32::KernelObject {
 public:
  bool Ready(DWORD) override { return exited_; }

  // Under KernelLock().
  bool exited_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD suspendCount_ = 0;
  std::condition_variable resumed_;  // a suspended thread sleeps on it until ResumeThread
};

}  // namespace

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

BOOL IsProcessRunning(DWORD processId) {
  if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) return FALSE;  // kill() would take a group
  if (processId == GetCurrentProcessId()) return TRUE;
  // EPERM: it runs, under another user.
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno != ESRCH ? TRUE : FALSE;
}

DWORD GetActiveProcessorCount(WORD groupNumber) {
  if (groupNumber != 0 && groupNumber != ALL_PROCESSOR_GROUPS) return 0;
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<DWORD>(count) : 0;
}

BOOL GetProcessAffinityProcessorCount(DWORD* count) {
  if (count == nullptr) return FALSE;
  cpu_set_t mask;
  CPU_ZERO(&mask);
  // The mask has a fixed size; when the kernel needs a larger one the call fails and *count is
  // left as it was.
  if (sched_getaffinity(0, sizeof(mask), &mask) != 0) return FALSE;
  *count = static_cast<DWORD>(CPU_COUNT(&mask));
  return TRUE;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  // Set before the thread starts, so a CREATE_SUSPENDED thread cannot slip into start(); with a
  // count of 1, one ResumeThread call releases it.
  object->suspendCount_ = (creationFlags & CREATE_SUSPENDED) != 0 ? 1 : 0;
  HANDLE handle = win32::AddHandle(object);

  // The new thread reports its id before it may be suspended, so the caller gets it at once.
  DWORD newId = 0;
  bool idKnown = false;
  std::condition_variable idReported;
  try {
    std::thread([object, start, parameter, &newId, &idKnown, &idReported] {
      {
        std::unique_lock<std::mutex> lock(win32::KernelLock());
        newId = GetCurrentThreadId();
        idKnown = true;
        // Notified with the lock held: the creator cannot leave its wait, and so destroy these
        // three locals, until this thread has finished with them.
        idReported.notify_one();
        // No time-out here, so the clock is not involved.
        object->resumed_.wait(lock, [&] { return object->suspendCount_ == 0; });
      }
      const DWORD code = start(parameter);
      std::lock_guard<std::mutex> lock(win32::KernelLock());
      object->exitCode_ = code;
      object->exited_ = true;
      object->WakeWaiters();
    }).detach();
  } catch (const std::system_error&) {
    // Closed before the error is set, so nothing CloseHandle does to the last error can replace
    // the one reported.
    CloseHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(win32::KernelLock());
    idReported.wait(lock, [&] { return idKnown; });
  }
  if (threadId != nullptr) *threadId = newId;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

DWORD ResumeThread(HANDLE thread) {
  auto object = win32::LookupHandleAs<ThreadObject>(thread);
  if (!object) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(win32::KernelLock());
  const DWORD previous = object->suspendCount_;
  // Only the step from 1 to 0 wakes the thread. A count of 1 returns 1 and releases it; a count of
  // 0 returns 0 and stays 0 instead of wrapping.
  if (previous > 0 && --object->suspendCount_ == 0) object->resumed_.notify_one();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = win32::LookupHandleAs<ThreadObject>(thread);
  if (!object || exitCode == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(win32::KernelLock());
  *exitCode = object->exitCode_;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, INT) { return win32::LookupHandleAs<ThreadObject>(thread) ? TRUE : FALSE; }
