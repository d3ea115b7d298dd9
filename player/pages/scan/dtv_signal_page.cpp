#include "platform/mfc/ui/cwnd.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/signal_page.h"
#include "player/ui/controls/ui_ctrl_list.h"

namespace {
constexpr CScanSignalPage::Ids kDtvIds{3260, 3261, 0, 3262, 3263, 3264, 3265, 3565};
// The overscan rows move up into the hidden signal-type row.
constexpr int kMovedUp[] = {3565, 3262, 3263, 3264, 3265};
}  // namespace

CSettingDtvSignalPage::CSettingDtvSignalPage(int pageId, CPageLinker* linker)
    : CScanSignalPage(pageId, linker, kDtvIds, 309) {}

BOOL CSettingDtvSignalPage::Activate() {
  if (!CScanSignalPage::Activate()) return FALSE;
  CUiCtrlList* layout = GetLayout();
  CWnd* main = GetMainWnd();
  if (layout == nullptr || main == nullptr) return TRUE;
  const int hiddenIndex = layout->FindById(3884);
  const int firstIndex = layout->FindById(3565);
  for (int id : {3884, 3885}) {
    if (CWnd* control = main->GetDlgItem(id)) control->ShowWindow(SW_HIDE);
    const int index = layout->FindById(id);
    if (index >= 0) const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(index)))->visible = 0;
  }
  if (hiddenIndex < 0 || firstIndex < 0) return TRUE;
  const int distance = layout->GetEntry(static_cast<unsigned>(firstIndex))->y -
                       layout->GetEntry(static_cast<unsigned>(hiddenIndex))->y;
  for (int id : kMovedUp) {
    const int index = layout->FindById(id);
    if (index < 0) continue;
    auto* entry = const_cast<UiCtrlEntry*>(layout->GetEntry(static_cast<unsigned>(index)));
    entry->y -= distance;
    if (CWnd* control = main->GetDlgItem(id)) {
      int x, y, cx, cy;
      ScaleCoords(entry->x, entry->y, entry->width, entry->height, &x, &y, &cx, &cy);
      control->MoveWindow(x, y, cx, cy, TRUE);
    }
  }
  return TRUE;
}

void CSettingDtvSignalPage::ReadValues(CVylConfigure& store, CVylRegKey* key) {
  store.GetDigitalSourceType(key, signalType_);
  store.GetDigitalTvOverscan(key, overscan_);
  BOOL global = FALSE;
  if (store.GetGlobalDigitalOverscan(key, global) == ERROR_SUCCESS) global_ = global ? 1 : 0;
}

bool CSettingDtvSignalPage::ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) {
  BOOL flag = FALSE;
  if (store.GetGlobalDigitalOverscan(key, flag) != ERROR_SUCCESS) return false;
  *global = flag ? 1 : 0;
  store.GetDigitalTvOverscan(key, *overscan);
  return true;
}

bool CSettingDtvSignalPage::ValuesDiffer(CVylConfigure& store, CVylRegKey* key) {
  DWORD overscan = 0;
  BOOL global = FALSE;
  store.GetDigitalTvOverscan(key, overscan);
  store.GetGlobalDigitalOverscan(key, global);
  return overscan != overscan_ || static_cast<DWORD>(global ? 1 : 0) != global_;
}

void CSettingDtvSignalPage::WriteValues(CVylConfigure& store, CVylRegKey* key, bool) {
  store.SetGlobalDigitalOverscan(key, global_ != 0 ? TRUE : FALSE);
  store.SetDigitalTvOverscan(key, overscan_);
}
