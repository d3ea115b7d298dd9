#include "player/pages/settings_general/settings_frame.h"

#include "platform/user/controls.h"
#include "player/pages/settings_general/channel_host.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_frame.h"

ISettingsHost* SettingsHostOf(const CVylPage& page) { return dynamic_cast<ISettingsHost*>(page.GetFrame()); }
IChannelHost* ChannelHostOf(const CVylPage& page) { return dynamic_cast<IChannelHost*>(page.GetFrame()); }

namespace settings_general {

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
  if (holder == nullptr || !holder->LoadStrById(stringId, text, fallback)) {
    text = fallback != nullptr ? CString(fallback) : CString();
  }
  return text;
}

bool IsChecked(const CVylPage& page, int id) {
  CWnd* box = FindCtrl<CWnd>(page, id);
  return box != nullptr && box->SendMessage(BM_GETCHECK) == BST_CHECKED;
}

void SetChecked(const CVylPage& page, int id, bool checked) {
  if (CWnd* box = FindCtrl<CWnd>(page, id)) box->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}

void SetCtrlText(const CVylPage& page, int id, const CString& text) {
  if (CWnd* control = FindCtrl<CWnd>(page, id)) control->SetWindowText(text.GetString());
}

bool IsCtrlVisible(const CVylPage& page, int id) {
  CWnd* control = FindCtrl<CWnd>(page, id);
  return control != nullptr && control->IsWindowVisible();
}

bool DesignRectOf(const CVylPage& page, int id, RECT* rect) {
  const CUiCtrlList* layout = page.GetLayout();
  if (layout == nullptr) return false;
  const int index = layout->FindById(id);
  const UiCtrlEntry* entry = index >= 0 ? layout->GetEntry(static_cast<unsigned>(index)) : nullptr;
  if (entry == nullptr) return false;
  *rect = RECT{entry->x, entry->y, entry->x + entry->width, entry->y + entry->height};
  return true;
}

void MoveCtrlTo(CVylPage& page, int id, int x, int y) {
  const CUiCtrlList* layout = page.GetLayout();
  if (layout == nullptr) return;
  const int index = layout->FindById(id);
  if (index < 0) return;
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
    if (box.GetItemData(i) == data) return i;
  }
  return -1;
}

}  // namespace settings_general
