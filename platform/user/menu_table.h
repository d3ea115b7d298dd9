// Internal to the window system: the menus behind their handles, shared by menu.cpp (the calls
// that build and query them) and menu_track.cpp (the popup loop).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/user/menu.h"

namespace user {

struct MenuItem {
  UINT type = 0;   // MF_SEPARATOR, MF_OWNERDRAW, MF_POPUP, MFT_RADIOCHECK, breaks
  UINT state = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE, MF_DEFAULT
  UINT id = 0;     // a sub-menu item's id is its handle
  HMENU sub = nullptr;
  std::u16string text;
  ULONG_PTR data = 0;
  HBITMAP checked = nullptr;
  HBITMAP unchecked = nullptr;
};

struct Menu {
  std::vector<MenuItem> items;
  bool popup = false;
};

std::mutex& MenuMutex();
// With the menu mutex held: the menu behind a handle, or null.
Menu* LookupMenu(HMENU menu);

}  // namespace user
