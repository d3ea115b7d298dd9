#include "platform/user/cursor.h"

#include <atomic>

#include "platform/user/window_table.h"

namespace {
std::atomic<INT> g_displayCount{0};
// Stock cursors need a handle that is never null and never freed.
char g_arrow;
}  // namespace

INT ShowCursor(BOOL show) {
  const INT count = show ? g_displayCount.fetch_add(1) + 1 : g_displayCount.fetch_sub(1) - 1;
  // Crossing the line shows or hides it on the screen.
  if (count == 0 || count == -1) user::NoteScreenChanged();
  return count;
}

bool IsCursorShown() { return g_displayCount.load() >= 0; }

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr && name == IDC_ARROW) return &g_arrow;
  return nullptr;
}
