// The thread carets, and how they show on the composed screen.
#include "platform/user/caret.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/user/input.h"
#include "platform/user/window.h"
#include "platform/user/window_table.h"
#include "platform/win32/thread.h"

namespace user {
namespace {

struct Caret {
  HWND owner = nullptr;
  INT width = 0;
  INT height = 0;
  POINT pos{};
  int hideLevel = 1;  // a new caret is hidden until ShowCaret
};

// Lock order: the table mutex (when held) before this one.
struct Carets {
  std::mutex mutex;
  std::map<DWORD, Caret> byThread;
};

Carets& TheCarets() {
  static auto* carets = new Carets;
  return *carets;
}

// The caller's caret when `hwnd` is null or owns it.
Caret* CaretOf(Carets& c, HWND hwnd) {
  auto it = c.byThread.find(GetCurrentThreadId());
  if (it == c.byThread.end()) return nullptr;
  if (hwnd != nullptr && it->second.owner != hwnd) return nullptr;
  return &it->second;
}

}  // namespace

// With the table mutex held: inverts the shown carets of windows in `top`'s tree on `bits`
// (width x height pixels, BGRA), where `top`'s top-left corner lies at `at`.
void InvertCaretsLocked(const Window& top, uint32_t* bits, INT width, INT height, POINT at) {
  Carets& c = TheCarets();
  std::lock_guard<std::mutex> lock(c.mutex);
  for (const auto& [thread, caret] : c.byThread) {
    if (caret.hideLevel > 0) continue;
    Window* owner = Lookup(caret.owner);
    if (owner == nullptr || !IsShownLocked(*owner)) continue;
    Window* root = owner;
    while (root->parent != DesktopHandle()) root = Lookup(root->parent);
    if (root != &top) continue;
    const RECT screen = ScreenRectLocked(*owner);
    RECT shown{screen.left + caret.pos.x, screen.top + caret.pos.y, screen.left + caret.pos.x + caret.width,
               screen.top + caret.pos.y + caret.height};
    // The owner and its ancestors cut the caret.
    for (Window* w = owner; w != nullptr && w->handle != DesktopHandle(); w = Lookup(w->parent)) {
      const RECT r = ScreenRectLocked(*w);
      IntersectRect(&shown, &shown, &r);
    }
    OffsetRect(&shown, at.x - top.rect.left, at.y - top.rect.top);
    const INT x0 = std::max<INT>(0, shown.left), x1 = std::min<INT>(width, shown.right);
    const INT y0 = std::max<INT>(0, shown.top), y1 = std::min<INT>(height, shown.bottom);
    for (INT y = y0; y < y1; ++y) {
      uint32_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(width);
      for (INT x = x0; x < x1; ++x) row[x] ^= 0x00FFFFFFu;
    }
  }
}

}  // namespace user

using namespace user;

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, INT width, INT height) {
  if (!IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A bitmap gives the caret its size (1 stands for a grey caret of the given size).
  if (bitmap != nullptr && bitmap != reinterpret_cast<HBITMAP>(1)) {
    BITMAP info{};
    if (GetObjectW(bitmap, sizeof info, &info) == 0) return FALSE;
    width = info.bmWidth;
    height = std::abs(info.bmHeight);
  }
  Carets& c = TheCarets();
  std::lock_guard<std::mutex> lock(c.mutex);
  Caret& caret = c.byThread[GetCurrentThreadId()];
  caret = Caret{};
  caret.owner = hwnd;
  caret.width = std::max<INT>(1, width);
  caret.height = std::max<INT>(1, height);
  return TRUE;
}

BOOL DestroyCaret() {
  Carets& c = TheCarets();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.byThread.erase(GetCurrentThreadId()) == 0) return FALSE;
  NoteScreenChanged();
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  Carets& c = TheCarets();
  std::lock_guard<std::mutex> lock(c.mutex);
  Caret* caret = CaretOf(c, hwnd);
  if (caret == nullptr) return FALSE;
  if (caret->hideLevel > 0) --caret->hideLevel;
  NoteScreenChanged();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  Carets& c = TheCarets();
  std::lock_guard<std::mutex> lock(c.mutex);
  Caret* caret = CaretOf(c, hwnd);
  if (caret == nullptr) return FALSE;
  ++caret->hideLevel;
  NoteScreenChanged();
  return TRUE;
}

BOOL SetCaretPos(INT x, INT y) {
  Carets& c = TheCarets();
  std::lock_guard<std::mutex> lock(c.mutex);
  Caret* caret = CaretOf(c, nullptr);
  if (caret == nullptr) return FALSE;
  caret->pos = POINT{x, y};
  NoteScreenChanged();
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  if (point == nullptr) return FALSE;
  Carets& c = TheCarets();
  std::lock_guard<std::mutex> lock(c.mutex);
  Caret* caret = CaretOf(c, nullptr);
  if (caret == nullptr) return FALSE;
  *point = caret->pos;
  return TRUE;
}

BOOL GetGUIThreadInfo(DWORD threadId, GUITHREADINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(GUITHREADINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (threadId == 0) threadId = GetCurrentThreadId();
  *info = GUITHREADINFO{sizeof(GUITHREADINFO), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}};
  // Focus, capture and activation are one each here: reported for the thread that owns them.
  auto ofThread = [threadId](HWND h) { return h != nullptr && GetWindowThreadProcessId(h, nullptr) == threadId ? h : nullptr; };
  info->hwndActive = ofThread(GetActiveWindow());
  info->hwndFocus = ofThread(GetFocus());
  info->hwndCapture = ofThread(GetCapture());
  Caret caret;
  {
    Carets& c = TheCarets();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.byThread.find(threadId);
    if (it == c.byThread.end()) return TRUE;
    caret = it->second;
  }
  if (!IsWindow(caret.owner)) return TRUE;
  info->hwndCaret = caret.owner;
  info->rcCaret = RECT{caret.pos.x, caret.pos.y, caret.pos.x + caret.width, caret.pos.y + caret.height};
  if (caret.hideLevel == 0) info->flags |= GUI_CARETBLINKING;
  return TRUE;
}
