// Painting without a drawing layer yet: the default paint only validates.
#include "platform/user/paint.h"
#include "platform/user/window_table.h"

namespace user {
bool TakeUpdateLocked(HWND hwnd, RECT* area, bool* erase);
}

void DefaultPaint(HWND hwnd) {
  std::lock_guard<std::mutex> lock(user::TableMutex());
  RECT area;
  bool erase;
  user::TakeUpdateLocked(hwnd, &area, &erase);
}

LRESULT EraseWithClassBackground(HWND, void*) { return 0; }
