#include "platform/mfc/ui/wnd_class.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "platform/user/window.h"
#include "platform/win32/utf.h"

LPCWSTR AfxRegisterWndClass(UINT classStyle) {
  // Names live as long as the process: the map's nodes never move.
  static std::mutex lock;
  static std::map<UINT, std::u16string> names;
  std::lock_guard<std::mutex> hold(lock);
  auto found = names.find(classStyle);
  if (found != names.end()) return found->second.c_str();
  char name[32];
  std::snprintf(name, sizeof name, "Afx:%x", classStyle);
  std::u16string wide = Utf8ToUtf16(name);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = classStyle;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = wide.c_str();
  // Registered already (by a module that kept its own map): the class is the same.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return names.emplace(classStyle, std::move(wide)).first->second.c_str();
}
