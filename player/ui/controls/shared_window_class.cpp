/*
 * Keeps one window class registered while windows of it live. CreateCounted takes a place through
 * Acquire before it creates the window, and Destroyed gives that place back through Release.
 * Release merely marks the class once the count reaches zero; UnregisterIfPending does the
 * unregistering later. The count and the mark change under one lock.
 */
#include "player/ui/controls/shared_window_class.h"

#include "platform/mfc/ui/cwnd.h"

bool SharedWindowClass::Acquire() {
  std::lock_guard<std::mutex> guard(lock_);
  WNDCLASSEXW existing{};
  if (liveWindows_ == 0 && !::GetClassInfoExW(nullptr, name_, &existing)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = style_;
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.lpszClassName = name_;
    if (!::RegisterClassExW(&wc)) return false;
  }
  // A window made while the class waits for unregistration keeps it registered.
  unregisterPending_ = false;
  ++liveWindows_;
  return true;
}

void SharedWindowClass::Release() {
  std::lock_guard<std::mutex> guard(lock_);
  if (liveWindows_ > 0 && --liveWindows_ == 0) unregisterPending_ = true;
}

void SharedWindowClass::UnregisterIfPending() {
  std::lock_guard<std::mutex> guard(lock_);
  if (unregisterPending_ && liveWindows_ == 0) {
    ::UnregisterClassW(name_, nullptr);
    unregisterPending_ = false;
  }
}

int SharedWindowClass::LiveWindows() {
  std::lock_guard<std::mutex> guard(lock_);
  return liveWindows_;
}

BOOL SharedWindowClass::CreateCounted(CWnd* window, bool* counted, const WCHAR* caption, DWORD style,
                                      const RECT& rect, CWnd* parent, UINT id) {
  if (!Acquire()) return FALSE;
  *counted = true;
  if (window->CreateEx(0, Name(), caption, style, rect, parent, id)) return TRUE;
  Destroyed(counted);
  return FALSE;
}

void SharedWindowClass::Destroyed(bool* counted) {
  if (!*counted) return;
  *counted = false;
  Release();
}
