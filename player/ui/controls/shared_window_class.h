// A window class shared by the windows of one control family, registered with the first live
// window and unregistered once the last is gone and its object deleted. Buttons are also made
// on a CI worker thread, so the count, registration and unregistration go under one lock.
#pragma once

#include <mutex>

#include "platform/user/window.h"

class CWnd;

class SharedWindowClass {
 public:
  SharedWindowClass(const WCHAR* name, UINT style) : name_(name), style_(style) {}

  // Registers the class when no window of it lives and counts one more; false when it cannot.
  bool Acquire();
  // One window fewer; the class is marked for unregistration when none is left.
  void Release();
  // Unregisters the class when it is marked and still no window lives (an object's destructor).
  void UnregisterIfPending();
  int LiveWindows();
  // Creates `window` of this class, counted while `*counted` holds; a window that could not be
  // made leaves nothing counted (a WM_DESTROY on the way may already have given its place back).
  BOOL CreateCounted(CWnd* window, bool* counted, const WCHAR* caption, DWORD style, const RECT& rect, CWnd* parent,
                     UINT id);
  // The counted window was destroyed: its place is given back once.
  void Destroyed(bool* counted);
  const WCHAR* Name() const { return name_; }

 private:
  const WCHAR* name_;
  UINT style_;
  std::mutex lock_;
  int liveWindows_ = 0;
  bool unregisterPending_ = false;
};
