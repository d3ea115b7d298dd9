/*
 * Gives settings pages access to their surroundings: the frame decorations, the controls and their
 * layout entries, the string resources, and the services reached through the page's frame or
 * player. Lookups answer null, -1, 0, false or an empty text when a link in the chain is missing,
 * so a page has to check the result but not the chain. The layout helpers work on the entries'
 * design coordinates and move the real windows along with them.
 */
#include "player/pages/settings_general/menus/menu_page_helpers.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/user/controls.h"
#include "player/base/log_tracker.h"
#include "player/pages/settings_general/menus/settings_menu_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/routing/page_player.h"

ISettingsMenuHost* SettingsMenuHostOf(const CVylPage& page) {
  IPageFrame* frame = page.GetFrame();
  ISettingsMenuHost* host = frame != nullptr ? frame->GetSettingsMenuHost() : nullptr;
  if (host == nullptr) page.SayNoFramePart();
  return host;
}

namespace settings_menus {

// The pages here call this after the base Activate and undo it with HideSettingsFrame before the
// base Deactivate.
void ShowSettingsFrame(CVylPage& page, int subtitleId) {
  page.EnableClockTimers(TRUE);
  page.SetTitleImage(2015);
  page.ShowTitleImage(TRUE);
  page.ShowBkgTitle(TRUE, 106);
  page.ShowBkgSubtitle(TRUE, subtitleId);
  page.ShowDate(TRUE);
  page.ShowTime(TRUE);
}

void HideSettingsFrame(CVylPage& page) {
  page.EnableClockTimers(FALSE);
  page.ShowTitleImage(FALSE);
  page.ShowBkgTitle(FALSE, 0);
  page.ShowBkgSubtitle(FALSE, 0);
  page.ShowDate(FALSE);
  page.ShowTime(FALSE);
}

CString LoadText(const CVylPage& page, int stringId, const WCHAR* fallback) {
  CString text;
  CResHolder* holder = page.GetResHolder();
  // A failed load overwrites whatever may have been put in the text, so the caller gets the
  // fallback or an empty string.
  if (holder == nullptr || !holder->LoadStrById(stringId, text, fallback)) {
    text = fallback != nullptr ? CString(fallback) : CString();
  }
  return text;
}

void SetCtrlText(const CVylPage& page, int id, const CString& text) {
  if (CWnd* control = FindCtrl<CWnd>(page, id)) control->SetWindowText(text.GetString());
}

bool IsCtrlVisible(const CVylPage& page, int id) {
  CWnd* control = FindCtrl<CWnd>(page, id);
  // IsWindowVisible also counts the parents, so this is false while the main window is hidden.
  return control != nullptr && control->IsWindowVisible();
}

bool IsChecked(const CVylPage& page, int id) {
  CWnd* box = FindCtrl<CWnd>(page, id);
  return box != nullptr && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void SetChecked(const CVylPage& page, int id, bool checked) {
  if (CWnd* box = FindCtrl<CWnd>(page, id)) box->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool DesignRectOf(const CVylPage& page, int id, RECT* rect) {
  const CUiCtrlList* layout = page.GetLayout();
  if (layout == nullptr) return false;
  const int index = layout->FindById(id);
  const UiCtrlEntry* entry = index >= 0 ? layout->GetEntry(static_cast<unsigned>(index)) : nullptr;
  // On false the caller's rectangle is left as it was. Otherwise an entry at (40, 100), 200 wide
  // and 30 high, gives {40, 100, 240, 130}.
  if (entry == nullptr) return false;
  *rect = RECT{entry->x, entry->y, entry->x + entry->width, entry->y + entry->height};
  return true;
}

void PackShownRows(CVylPage& page, std::initializer_list<int> ids) {
  std::vector<std::pair<int, RECT>> rows;  // id, design rectangle
  for (int id : ids) {
    RECT rect{};
    if (DesignRectOf(page, id, &rect)) rows.emplace_back(id, rect);
  }
  std::vector<LONG> tops;
  // The tops are copied and sorted before any move, since MoveCtrlTo rewrites the entries they
  // come from.
  for (const auto& row : rows) tops.push_back(row.second.top);
  std::sort(tops.begin(), tops.end());
  // The window's own style, not IsWindowVisible: the page may not be shown yet while it activates.
  auto shown = [&page](int id) {
    CWnd* control = FindCtrl<CWnd>(page, id);
    return control != nullptr && (control->GetStyle() & WS_VISIBLE) != 0;
  };
  // Stable, so list order holds within the shown and the hidden group. With tops 100, 140 and 180
  // and the second row hidden, the third moves to 140 and the second to 180; each keeps its own
  // left.
  std::stable_partition(rows.begin(), rows.end(), [&](const auto& row) { return shown(row.first); });
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].second.top != tops[i]) MoveCtrlTo(page, rows[i].first, rows[i].second.left, tops[i]);
  }
}

void MoveCtrlTo(CVylPage& page, int id, int x, int y) {
  const CUiCtrlList* layout = page.GetLayout();
  if (layout == nullptr) return;
  const int index = layout->FindById(id);
  if (index < 0) return;
  // The layout hands out const entries, but the new place is written into the entry itself so that
  // later DesignRectOf and PackShownRows calls start from it. This happens even when the control
  // has no window.
  auto* entry = const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(index)));
  entry->x = x;
  entry->y = y;
  if (CWnd* control = FindCtrl<CWnd>(page, id)) {
    int dx, dy, cx, cy;
    page.ScaleCoords(entry->x, entry->y, entry->width, entry->height, &dx, &dy, &cx, &cy);
    control->MoveWindow(dx, dy, cx, cy, TRUE);
  }
}

int FindItemByData(const CBitmapComboBox& box, DWORD data) {
  for (int i = 0; i < box.GetCount(); ++i) {
    // With duplicate data the lowest index wins.
    if (box.GetItemData(i) == data) return i;
  }
  return -1;
}

bool OpenPageById(const CVylPage& page, int pageId) {
  CPageLinker* linker = page.GetLinker();
  // A negative id never reaches the linker and is logged like a page that failed to open.
  if (linker != nullptr && pageId >= 0 && linker->ActivatePage(pageId, nullptr)) return true;
  KORVAN::LOG::ScopedLogger logger(u"SettingsMenus");
  KORVAN::LOG::LogWarn(logger.get(), u"Page %d did not open from page %d", pageId, page.GetPageId());
  return false;
}

CVylConfigure* StoreOf(const CVylPage& page) {
  IPageFrame* frame = page.GetFrame();
  return frame != nullptr ? frame->GetConfigure() : nullptr;
}

KORVAN::CONTROL::CVylControl* WrapperOf(const CVylPage& page) {
  IPagePlayer* player = page.GetPlayer();
  return player != nullptr ? player->GetVylControl() : nullptr;
}

int CurrentDeviceOf(const CVylPage& page) {
  IPageFrame* frame = page.GetFrame();
  return frame != nullptr ? frame->GetCurrentDeviceIndex() : -1;
}

int AskBox(const CVylPage& page, const CString& text, const CString& caption, int type) {
  IPageFrame* frame = page.GetFrame();
  return frame != nullptr ? frame->ShowMessageBox(text, caption, type, false) : 0;
}

}  // namespace settings_menus
