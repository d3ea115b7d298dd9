// Kernel-object stand-ins behind HANDLE values (events, semaphores, waitable timers, mutexes,
// threads, files), the waits on them, critical sections and interlocked operations.
// GetLastError/SetLastError live here too: every call in this layer reports through them.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif

#define MAXIMUM_WAIT_OBJECTS 64u
#define STILL_ACTIVE 259u

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

DWORD GetLastError();
void SetLastError(DWORD error);

namespace win32 {

struct WaitBlock;

// State of one kernel object. Every call below runs with KernelLock() held.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Could `threadId` take the object now?
  virtual bool Ready(DWORD threadId) = 0;
  // Takes the object after Ready said yes (reset an auto event, count a semaphore down, own a
  // mutex). Returns true when the object was abandoned by its previous owner.
  virtual bool Take(DWORD /*threadId*/) { return false; }
  // Undoes side effects of a Ready that was not followed by Take (a wait-all that fell through).
  virtual void Untake(DWORD /*threadId*/) {}
  // Earliest tick at which the object may become ready by itself (timers).
  virtual uint64_t NextDueMs() { return kClockForever; }
  // Depends on state outside this process, so waits poll it.
  virtual bool NeedsPolling() { return false; }

  // After a change that may have made the object ready: wakes the threads blocked on this
  // object, and only them, so they look again.
  void WakeWaiters();

 private:
  friend class WaitList;
  // Wait blocks of the threads blocked on this object, oldest first.
  std::vector<WaitBlock*> waiters_;
};

// Guards the state of every kernel object, so a wait-all sees and takes its objects atomically.
// A blocked thread sleeps on its own wait block, registered on each object it waits for: a change
// to one object wakes only the threads waiting on it. Hold it only for short state changes.
std::mutex& KernelLock();

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null (and ERROR_INVALID_HANDLE) for an unknown handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Named objects share one name space within the process (events, semaphores, timers, mutexes).
// Both calls need KernelLock() held. Find returns null when no live object has the name.
std::shared_ptr<KernelObject> FindNamedObject(const std::u16string& name);
void RegisterNamedObject(const std::u16string& name, const std::shared_ptr<KernelObject>& object);

}  // namespace win32

BOOL CloseHandle(HANDLE handle);

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

using PTIMERAPCROUTINE = void (*)(LPVOID, DWORD, DWORD);
HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name);
// dueTime < 0: relative, in 100 ns units; dueTime >= 0: absolute FILETIME (UTC). periodMs 0 = once.
// Completion routines are not supported (must be null).
BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completion,
                      LPVOID completionArg, BOOL resume);
BOOL CancelWaitableTimer(HANDLE timer);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Recursive lock; the storage holds a std::recursive_mutex made by InitializeCriticalSection.
struct CRITICAL_SECTION {
  alignas(std::recursive_mutex) unsigned char storage[sizeof(std::recursive_mutex)];
  DWORD OwningThread;
  LONG RecursionCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// Holds a critical section for a scope.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~CriticalSectionLock() { LeaveCriticalSection(&section_); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

inline LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
// Returns the previous value; stores `exchange` only when it equalled `comparand`.
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

CORVEXA_EXPORT_END
