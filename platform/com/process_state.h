// Process-wide state shared by every copy of this library in the process.
//
// Modules link their own copy of the platform libraries. So that a module and the program see
// one class registry and one running object table, the state hangs off an exported anchor
// (`corvexa_com_*`, exported from executables by the link option in CMakeLists.txt): symbol
// interposition binds every copy's anchor to the executable's. Anchors are constant-initialised
// pointers, so no copy's static initialisation can reset another's.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>

// The instance behind `anchor`, created by whichever copy asks first.
template <class T>
T& ProcessWideInstance(std::atomic<void*>& anchor) {
  void* p = anchor.load(std::memory_order_acquire);
  if (!p) {
    T* fresh = new T;
    void* expected = nullptr;
    if (anchor.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
      p = fresh;
    } else {
      delete fresh;
      p = expected;
    }
  }
  return *static_cast<T*>(p);
}

CORVEXA_EXPORT_END
