// CMenu and its handle map.
#include "platform/mfc/ui/cmenu.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/mfc/ui/cwnd.h"

IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {

// Attached objects of the whole process, shared by threads under the mutex; the pointers are not
// owned.
struct MenuMap {
  std::mutex mutex;
  std::map<HMENU, CMenu*> permanent;
};

MenuMap& Map() {
  // Never deleted, so a CMenu destroyed during program exit can still lock it and remove itself.
  static auto* map = new MenuMap;
  return *map;
}

// Per thread, so it needs no lock; created on the first temporary lookup.
thread_local std::map<HMENU, std::unique_ptr<CMenu>>* t_temporary = nullptr;

}  // namespace

CMenu::~CMenu() { DestroyMenu(); }

CMenu* CMenu::FromHandlePermanent(HMENU menu) {
  std::lock_guard<std::mutex> lock(Map().mutex);
  auto it = Map().permanent.find(menu);
  return it == Map().permanent.end() ? nullptr : it->second;
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  // Attached objects win, so a derived class's DrawItem override is reached.
  if (CMenu* m = FromHandlePermanent(menu)) return m;
  if (!t_temporary) t_temporary = new std::map<HMENU, std::unique_ptr<CMenu>>;
  auto& slot = (*t_temporary)[menu];
  if (!slot) {
    slot = std::make_unique<CMenu>();
    // Set without Attach, which would enter the temporary in the shared map.
    slot->m_hMenu = menu;
  }
  return slot.get();
}

void CMenu::DeleteTempMap() {
  if (!t_temporary) return;
  // A temporary object never destroys the menu it stands for.
  for (auto& [h, m] : *t_temporary) m->m_hMenu = nullptr;
  t_temporary->clear();
}

BOOL CMenu::Attach(HMENU menu) {
  if (!menu || m_hMenu) return FALSE;
  std::lock_guard<std::mutex> lock(Map().mutex);
  m_hMenu = menu;
  // A later Attach of the same handle elsewhere replaces this entry.
  Map().permanent[menu] = this;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU menu = m_hMenu;
  if (menu) {
    std::lock_guard<std::mutex> lock(Map().mutex);
    auto it = Map().permanent.find(menu);
    // Removes the entry only if it still points here, leaving another object's entry alone.
    if (it != Map().permanent.end() && it->second == this) Map().permanent.erase(it);
  }
  m_hMenu = nullptr;
  return menu;
}

// If creation fails, Attach gets null and returns FALSE.
BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detached first, so the map no longer lists the handle once it is destroyed.
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
  // The first call only measures: "Open" gives 4, so the buffer gets 5 units for the terminator,
  // and the resize below trims it to 4.
  const int length = ::GetMenuStringW(m_hMenu, id, nullptr, 0, flags);
  std::u16string buffer(static_cast<size_t>(length) + 1, u'\0');
  const int copied = ::GetMenuStringW(m_hMenu, id, buffer.data(), length + 1, flags);
  buffer.resize(static_cast<size_t>(copied));
  text = CString(buffer.c_str());
  return copied;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->GetSafeHwnd() : nullptr, rect);
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, TPMPARAMS* params) {
  return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner ? owner->GetSafeHwnd() : nullptr, params);
}
