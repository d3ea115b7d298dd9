// CCritSec / CAutoLock: the base classes' re-entrant lock and its scope guard.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <mutex>

class CCritSec {
 public:
  void Lock() { m_mutex.lock(); }
  void Unlock() { m_mutex.unlock(); }
  // Filters call their own methods under the lock, so it must be re-entrant.
  std::recursive_mutex& Native() { return m_mutex; }

 private:
  std::recursive_mutex m_mutex;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* lock) : m_lock(lock) { m_lock->Lock(); }
  ~CAutoLock() { m_lock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_lock;
};

CORVEXA_EXPORT_END
