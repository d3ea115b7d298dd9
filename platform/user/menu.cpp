// Menus behind their handles: building, changing and querying items. Handles are never reused,
// so a destroyed menu's handle stays invalid.
#include <algorithm>
#include <map>

#include "platform/user/menu_table.h"
#include "platform/win32/errors.h"

namespace user {
namespace {

// Keeps the process's menus in one map from numeric handle to menu, and serves the calls that
// build, change, query and destroy them. A call takes the menu mutex, turns the handle into a Menu
// with LookupMenu, finds an item by position or command with FindItem, then reads or edits it in
// place. The flag-style calls and the MENUITEMINFOW calls both arrive at a MenuItem, through
// ItemFromFlags or ApplyInfo, and Insert places the new ones. The mutex is not recursive, so code
// that holds it must not call the exported functions.
struct MenuTable {
  std::map<uintptr_t, Menu> menus;
  uintptr_t next = 0x100;  // small, so a sub-menu's handle fits the 32-bit item id it doubles as
};

// Allocated once and not freed, so no static destructor removes the map under calls made while the
// process exits. Callers hold the menu mutex.
MenuTable& Table() {
  static auto* table = new MenuTable;
  return *table;
}

// The first handle is 0x100, the next 0x101. Indexing the map with the new key creates the empty
// menu.
HMENU NewMenu(bool popup) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  const uintptr_t handle = Table().next++;
  Table().menus[handle].popup = popup;
  return reinterpret_cast<HMENU>(handle);
}

// With the menu mutex held: the item by position, or by command anywhere under `menu`.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
  // The result points into a menu's item vector, so it holds until that vector changes or the
  // mutex is released. `owner` and `index` tell the caller which vector to edit, and stay
  // untouched when nothing is found.
  Menu* m = LookupMenu(menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &m->items[item];
  }
  // Direct items are tried before sub-menus, so when an id occurs at both depths the outer item
  // wins.
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].id == item) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &m->items[i];
    }
  }
  for (MenuItem& it : m->items) {
    // An item whose sub-menu is the menu being searched is skipped, since entering it would start
    // the same search again. A destroyed sub-menu gives null from the nested call and the search
    // goes on.
    if (it.sub && it.sub != menu) {
      if (MenuItem* found = FindItem(it.sub, item, flags, owner, index)) return found;
    }
  }
  return nullptr;
}

// The item the old-style calls describe.
MenuItem ItemFromFlags(UINT flags, UINT_PTR id, LPCWSTR text) {
  MenuItem item;
  // One flags word carries type, state and lookup bits; the two masks split it and drop bits such
  // as MF_BYPOSITION.
  item.type = flags & (MF_SEPARATOR | MF_OWNERDRAW | MF_POPUP | MF_BITMAP | MF_MENUBARBREAK | MF_MENUBREAK);
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  if (flags & MF_POPUP) {
    item.sub = reinterpret_cast<HMENU>(id);
    item.id = static_cast<UINT>(id);
  } else {
    item.id = static_cast<UINT>(id);
  }
  // For an owner-drawn item the text argument is an opaque value, stored as a number and not read
  // as a string.
  if (flags & MF_OWNERDRAW) {
    item.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && text) {
    item.text = text;
  }
  return item;
}

// Needs the menu mutex held. The entry leaves the map before the recursion, so menus that hold
// each other in a circle still end the walk: a handle met again is not found.
void DestroyLocked(uintptr_t handle) {
  auto it = Table().menus.find(handle);
  if (it == Table().menus.end()) return;
  // Moved out first, because erasing the entry destroys its vector and the loop still needs the
  // sub-menu handles.
  std::vector<MenuItem> items = std::move(it->second.items);
  Table().menus.erase(it);
  for (const MenuItem& item : items) {
    if (item.sub) DestroyLocked(reinterpret_cast<uintptr_t>(item.sub));
  }
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Copies just the fields named in fMask; the others keep their values, or their defaults in a new
// item.
void ApplyInfo(MenuItem& item, const MENUITEMINFOW& info) {
  if (info.fMask & (MIIM_TYPE | MIIM_FTYPE)) {
    // MF_POPUP is kept from the item and stripped from the caller's type, because it has to follow
    // whether `sub` is set.
    item.type = (item.type & MF_POPUP) | (info.fType & ~MF_POPUP);
  }
  if ((info.fMask & MIIM_TYPE) || (info.fMask & MIIM_STRING)) {
    // With MIIM_TYPE alone, dwTypeData is read as text just for items that are not separators,
    // owner-drawn or bitmaps. MIIM_STRING reads it regardless, and a null pointer clears the text.
    if (!(item.type & (MF_SEPARATOR | MF_OWNERDRAW | MF_BITMAP)) || (info.fMask & MIIM_STRING)) {
      item.text = info.dwTypeData ? std::u16string(info.dwTypeData) : std::u16string();
    }
  }
  if (info.fMask & MIIM_STATE) item.state = info.fState;
  if (info.fMask & MIIM_ID) item.id = info.wID;
  if (info.fMask & MIIM_SUBMENU) {
    item.sub = info.hSubMenu;
    if (item.sub) item.type |= MF_POPUP;
    else item.type &= ~MF_POPUP;
  }
  if (info.fMask & MIIM_DATA) item.data = info.dwItemData;
  if (info.fMask & MIIM_CHECKMARKS) item.checked = info.hbmpChecked, item.unchecked = info.hbmpUnchecked;
}

BOOL Insert(HMENU menu, UINT position, bool byPosition, MenuItem item) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  Menu* m = LookupMenu(menu);
  if (!m) return Fail(ERROR_INVALID_MENU_HANDLE);
  // A sub-menu handle must name a live menu, or nothing is inserted.
  if (item.sub && !LookupMenu(item.sub)) return Fail(ERROR_INVALID_MENU_HANDLE);
  if (byPosition) {
    // A position past the end appends.
    const size_t at = std::min<size_t>(position, m->items.size());
    m->items.insert(m->items.begin() + static_cast<ptrdiff_t>(at), std::move(item));
    return TRUE;
  }
  // By command, the new item goes just before the one found, in whichever sub-menu holds it. With
  // 0xFFFFFFFF or an unknown id it goes at the end of `menu` itself.
  Menu* owner = nullptr;
  size_t index = 0;
  if (position == 0xFFFFFFFFu || !FindItem(menu, position, MF_BYCOMMAND, &owner, &index)) {
    m->items.push_back(std::move(item));
    return TRUE;
  }
  owner->items.insert(owner->items.begin() + static_cast<ptrdiff_t>(index), std::move(item));
  return TRUE;
}

BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  Menu* owner = nullptr;
  size_t index = 0;
  if (!LookupMenu(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  MenuItem* item = FindItem(menu, position, flags, &owner, &index);
  if (!item) return Fail(ERROR_INVALID_PARAMETER);
  // Read before the erase, which destroys the item.
  const HMENU sub = item->sub;
  owner->items.erase(owner->items.begin() + static_cast<ptrdiff_t>(index));
  if (destroy && sub) DestroyLocked(reinterpret_cast<uintptr_t>(sub));
  return TRUE;
}

}  // namespace

std::mutex& MenuMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

// The pointer stays good while other menus come and go, because std::map does not move its
// entries.
Menu* LookupMenu(HMENU menu) {
  auto it = Table().menus.find(reinterpret_cast<uintptr_t>(menu));
  return it == Table().menus.end() ? nullptr : &it->second;
}

}  // namespace user

using namespace user;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  if (!LookupMenu(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  DestroyLocked(reinterpret_cast<uintptr_t>(menu));
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  return LookupMenu(menu) != nullptr;
}

// Passes the largest position, which Insert cuts down to the item count.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR item) {
  return Insert(menu, 0xFFFFFFFFu, true, ItemFromFlags(flags, id, item));
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR item) {
  return Insert(menu, position, flags & MF_BYPOSITION, ItemFromFlags(flags, id, item));
}

// Replaces the item instead of merging: a state flag left out of `flags` is cleared.
BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCWSTR item) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  if (!LookupMenu(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  MenuItem* found = FindItem(menu, position, flags);
  if (!found) return Fail(ERROR_INVALID_PARAMETER);
  MenuItem changed = ItemFromFlags(flags, id, item);
  // A sub-menu item changed without MF_POPUP loses its sub-menu, which the system destroys.
  if (found->sub && found->sub != changed.sub) DestroyLocked(reinterpret_cast<uintptr_t>(found->sub));
  // This call has no argument for the check-mark bitmaps, so they are carried over.
  changed.checked = found->checked;
  changed.unchecked = found->unchecked;
  *found = std::move(changed);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) return Fail(ERROR_INVALID_PARAMETER);
  MenuItem made;
  ApplyInfo(made, *info);
  // Without an explicit id, a sub-menu item takes its handle as id, as in ItemFromFlags.
  if (made.sub && !(info->fMask & MIIM_ID)) made.id = static_cast<UINT>(reinterpret_cast<uintptr_t>(made.sub));
  return Insert(menu, item, byPosition, std::move(made));
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(MenuMutex());
  if (!LookupMenu(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  const MenuItem* found = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!found) return Fail(ERROR_INVALID_PARAMETER);
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = found->type & ~MF_POPUP;
  if (info->fMask & MIIM_STATE) info->fState = found->state;
  if (info->fMask & MIIM_ID) info->wID = found->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = found->sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = found->data;
  if (info->fMask & MIIM_CHECKMARKS) info->hbmpChecked = found->checked, info->hbmpUnchecked = found->unchecked;
  if (info->fMask & (MIIM_TYPE | MIIM_STRING)) {
    // The copy leaves room for the terminator: "Open" with cch 3 writes "Op" and a null. cch then
    // becomes the full length, 4, with or without a buffer, so a caller can ask for the length
    // first.
    if (info->dwTypeData && info->cch > 0) {
      const size_t n = std::min<size_t>(found->text.size(), info->cch - 1);
      std::copy_n(found->text.data(), n, info->dwTypeData);
      info->dwTypeData[n] = 0;
    }
    info->cch = static_cast<UINT>(found->text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info) {
  if (!info || info->cbSize != sizeof(MENUITEMINFOW)) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(MenuMutex());
  if (!LookupMenu(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  MenuItem* found = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!found) return Fail(ERROR_INVALID_PARAMETER);
  ApplyInfo(*found, *info);
  return TRUE;
}

INT GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  const Menu* m = LookupMenu(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<INT>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, INT position) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  const Menu* m = LookupMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return 0xFFFFFFFFu;
  const MenuItem& item = m->items[static_cast<size_t>(position)];
  return item.sub ? 0xFFFFFFFFu : item.id;
}

HMENU GetSubMenu(HMENU menu, INT position) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  const Menu* m = LookupMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  // `check` does two jobs: its MF_BYPOSITION bit picks the lookup, its MF_CHECKED bit is the new
  // state.
  MenuItem* found = FindItem(menu, item, check);
  if (!found) return 0xFFFFFFFFu;
  const DWORD previous = found->state & MF_CHECKED;
  found->state = (found->state & ~MF_CHECKED) | (check & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  MenuItem* found = FindItem(menu, item, enable);
  if (!found) return -1;
  const BOOL previous = static_cast<BOOL>(found->state & (MF_GRAYED | MF_DISABLED));
  // Both bits are cleared before the new ones go in, so MF_ENABLED, which is 0, enables the item.
  found->state = (found->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  const MenuItem* found = FindItem(menu, item, flags);
  if (!found) return 0xFFFFFFFFu;
  if (found->sub) {
    // A sub-menu item: its item count in the high byte, as the system answers.
    const Menu* sub = LookupMenu(found->sub);
    // A destroyed sub-menu counts as empty. Three items and MF_CHECKED give 0x300 | 0x10 | 0x08 =
    // 0x318.
    const UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
    return (count << 8) | ((found->state | found->type) & 0xFF);
  }
  return found->state | found->type;
}

INT GetMenuStringW(HMENU menu, UINT item, LPWSTR text, INT maxCount, UINT flags) {
  std::lock_guard<std::mutex> lock(MenuMutex());
  const MenuItem* found = FindItem(menu, item, flags);
  if (!found) return 0;
  if (!text || maxCount <= 0) return static_cast<INT>(found->text.size());
  // With maxCount 3, "Open" gives "Op" and the answer 2; without a buffer the answer is the full
  // length, 4.
  const size_t n = std::min<size_t>(found->text.size(), static_cast<size_t>(maxCount - 1));
  std::copy_n(found->text.data(), n, text);
  text[n] = 0;
  return static_cast<INT>(n);
}
