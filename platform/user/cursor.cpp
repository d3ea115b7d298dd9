#include "platform/user/cursor.h"

#include <atomic>

namespace {
std::atomic<HCURSOR> current{nullptr};
}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  const auto id = reinterpret_cast<ULONG_PTR>(name);
  if (instance != nullptr || id < 32512 || id > 32650) return nullptr;
  return reinterpret_cast<HCURSOR>(id);  // a system shape's handle is its id
}

HCURSOR SetCursor(HCURSOR cursor) { return current.exchange(cursor); }

HCURSOR GetCursor() { return current.load(); }
