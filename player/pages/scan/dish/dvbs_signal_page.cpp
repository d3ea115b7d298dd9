/*
 * Adds the choice of dish connection to the signal page: direct, positioner, or a switch picked
 * from a list. The choice lives in chosen_, which Activate reads from the device key and the radio
 * buttons and the list change. Next stores only the connection type and goes on to page 70, while
 * Save stores the overscan settings as well and returns to the previous page. Both are switched
 * off while a switch is asked for but none is picked. Other controls and messages go to the base
 * page.
 */
#include "player/pages/scan/dish/dvbs_signal_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/user/input.h"
#include "player/base/vyl_configure.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {
// The first two ids are those of kSave and kBack below; a changed id has to be changed in both
// places.
constexpr CScanSignalPage::Ids kDvbsIds{3260, 3261, 0, 3262, 3263, 3264, 3265, 3565};
constexpr int kDirect = 4120, kMotor = 4121, kSwitch = 4122, kSwitchList = 3613, kNext = 3611;
constexpr int kSave = 3260, kBack = 3261;
}  // namespace

CSettingDvbsSignalPage::CSettingDvbsSignalPage(int pageId, CPageLinker* linker)
    : CScanSignalPage(pageId, linker, kDvbsIds, 120) {}

// The control may be missing, but the main window must exist, so this is for use on an active
// page.
void CSettingDvbsSignalPage::SetDlgChecked(int id, bool on) {
  if (CWnd* box = GetMainWnd()->GetDlgItem(id)) box->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

bool CSettingDvbsSignalPage::IsDlgEnabled(int id) const {
  CWnd* control = GetMainWnd()->GetDlgItem(id);
  return control != nullptr && control->IsWindowEnabled();
}

void CSettingDvbsSignalPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  // Up or Down with nothing focused goes to Save, or Next while Save is off.
  if ((key == VK_UP || key == VK_DOWN) && CWnd::GetFocus() == nullptr) {
    // The key is used up here even if the target is missing, so the base page does not act on it
    // as well.
    if (CWnd* target = GetMainWnd()->GetDlgItem(IsDlgEnabled(kSave) ? kSave : kNext)) target->SetFocus();
    return;
  }
  CScanSignalPage::OnKeyDown(key, repeat, flags);
}

void CSettingDvbsSignalPage::ReadValues(CVylConfigure& store, CVylRegKey* key) {
  // Zero stands when the read delivers nothing, and Activate then turns it into 10.
  overscan_ = 0;
  store.GetDigitalTvOverscan(key, overscan_);
  BOOL global = FALSE;
  // A failed read and a stored FALSE both give 0.
  global_ = store.GetGlobalDigitalOverscan(key, global) == ERROR_SUCCESS && global ? 1 : 0;
}

bool CSettingDvbsSignalPage::ReadStoredOverscan(CVylConfigure& store, CVylRegKey* key, DWORD* overscan, DWORD* global) {
  BOOL flag = FALSE;
  // Only the global flag decides the result: without it both outputs stay as the caller set them
  // and false is returned. The result of the overscan read is not looked at.
  if (store.GetGlobalDigitalOverscan(key, flag) != ERROR_SUCCESS) return false;
  *global = flag ? 1 : 0;
  store.GetDigitalTvOverscan(key, *overscan);
  return true;
}

void CSettingDvbsSignalPage::WriteValues(CVylConfigure& store, CVylRegKey* key, bool) {
  store.SetConnectType(key, static_cast<DWORD>(chosen_));
  store.SetGlobalDigitalOverscan(key, Checked(3565) ? TRUE : FALSE);
  // A box that is off is stored as 0 and the value itself is lost: 15 with box 3262 off is written
  // as 0, and the next activation starts from 10.
  store.SetDigitalTvOverscan(key, Checked(3262) ? overscan_ : 0);
}

void CSettingDvbsSignalPage::StoreSettings() {
  CVylConfigure* store = Store();
  // A missing store or key ends this without a sign to the caller, which is why the Save branch of
  // OnCtrl tests the key first.
  if (store == nullptr) return;
  if (CVylRegKey* key = store->OpenDeviceKey(deviceName_)) {
    WriteValues(*store, key, false);
    store->CloseDeviceKey(key);
  }
}

void CSettingDvbsSignalPage::FillSwitchList() {
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(kSwitchList));
  if (list == nullptr) return;
  list->ResetContent();
  auto add = [list](const CString& text, DWORD data) {
    const int at = list->AddString(text.GetString());
    // Each item carries its connection code, and the other methods read that code, never the text
    // or the position. AddString is negative on failure, and then there is no item to mark.
    if (at >= 0) list->SetItemData(at, data);
  };
  // The "none" item has to stay first, because UpdateControls takes index 0 as no switch chosen.
  add(LoadText(664), DVBS_CONNECT_NONE);
  add(LoadText(380), DVBS_CONNECT_SWITCH_A);
  add(LoadText(381), DVBS_CONNECT_SWITCH_B);
  add(LoadText(380) + u" + " + LoadText(381), DVBS_CONNECT_SWITCH_A_B);
  const struct {
    const char16_t* version;
    const char16_t* ports;
    DWORD code;
  } kDiseqc[] = {{u"1.0/2.0", u"2 port", DVBS_CONNECT_DISEQC10_2},
                 {u"1.0/2.0", u"4 port", DVBS_CONNECT_DISEQC10_4},
                 {u"1.0/2.0", u"8 port", DVBS_CONNECT_DISEQC10_8},
                 {u"1.0/2.0", u"16 port", DVBS_CONNECT_DISEQC10_16},
                 {u"1.1/2.1", u"16 port", DVBS_CONNECT_DISEQC11_16}};
  for (const auto& item : kDiseqc) {
    CString text;
    text.Format(u"DiSEqC %s %s", item.version, item.ports);
    add(text, item.code);
  }
  // Save and the list start switched off; Activate turns them on again when the stored type allows
  // it.
  EnableCtrl(kSave, FALSE);
  EnableCtrl(kSwitchList, FALSE);
  list->SetCurSel(0);
}

BOOL CSettingDvbsSignalPage::Activate() {
  CVylConfigure* store = Store();
  // Opens the key only to see that it can be opened, so that a device without one is turned down
  // before the base page is activated.
  CVylRegKey* key = store != nullptr ? store->OpenDeviceKey(GetFrame()->GetCurrentDeviceName()) : nullptr;
  if (key == nullptr) return FALSE;
  store->CloseDeviceKey(key);
  if (!CScanSignalPage::Activate()) return FALSE;
  FillSwitchList();
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(kSwitchList));
  DWORD type = 0;
  key = store->OpenDeviceKey(deviceName_);
  // False when the key cannot be opened as well as when no type is stored, so both cases start
  // with nothing chosen.
  const bool read = key != nullptr && store->GetConnectType(key, type) == ERROR_SUCCESS;
  if (key != nullptr) store->CloseDeviceKey(key);
  for (int id : {kDirect, kMotor, kSwitch}) SetDlgChecked(id, false);
  if (!read) {
    chosen_ = 0;
    EnableCtrl(kSwitchList, FALSE);
    if (list != nullptr) list->SetCurSel(0);
    // Save was already switched off by FillSwitchList, so neither way forward is open until a
    // connection is chosen.
    EnableCtrl(kNext, FALSE);
  } else {
    chosen_ = static_cast<int>(type);
    if (chosen_ == DVBS_CONNECT_DIRECT) SetDlgChecked(kDirect, true);
    if (chosen_ == DVBS_CONNECT_MOTOR) SetDlgChecked(kMotor, true);
    if (IsDvbsSwitchConnect(chosen_)) {
      SetDlgChecked(kSwitch, true);
      EnableCtrl(kSwitchList, TRUE);
      // Finds the item by its code, so the list may change its order below the first item without
      // harm to stored settings.
      for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
        if (static_cast<int>(list->GetItemData(i)) == chosen_) list->SetCurSel(i);
    }
    EnableCtrl(kSave, TRUE);
    EnableCtrl(kBack, TRUE);
  }
  // A stored 0 leaves the box off at 10 for when it is turned on.
  if (overscan_ == 0) {
    overscan_ = 10;
    ShowValue();
  }
  return TRUE;
}

void CSettingDvbsSignalPage::UpdateControls() {
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(kSwitchList));
  if (Checked(kSwitch)) {
    EnableCtrl(kSwitchList, TRUE);
    // Index 0 is the "none" item and -1 no selection; both, like a missing list, leave no usable
    // connection to store or go on with. TakeListSelection lifts the block once a real item is
    // picked.
    if (list == nullptr || list->GetCurSel() <= 0) {
      EnableCtrl(kNext, FALSE);
      EnableCtrl(kSave, FALSE);
    } else {
      EnableCtrl(kNext, TRUE);
    }
  } else {
    EnableCtrl(kNext, TRUE);
    EnableCtrl(kSave, TRUE);
    EnableCtrl(kBack, TRUE);
    EnableCtrl(kSwitchList, FALSE);
  }
}

void CSettingDvbsSignalPage::TakeListSelection() {
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(kSwitchList));
  if (list == nullptr || list->GetCurSel() < 0) return;
  chosen_ = static_cast<int>(list->GetItemData(list->GetCurSel()));
  // A code of 0 means no connection, so Next and Save go off again; Back is left as it is.
  if (chosen_ != 0) {
    EnableCtrl(kNext, TRUE);
    EnableCtrl(kSave, TRUE);
    EnableCtrl(kBack, TRUE);
  } else {
    EnableCtrl(kNext, FALSE);
    EnableCtrl(kSave, FALSE);
  }
}

BOOL CSettingDvbsSignalPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A combo box reports a change with its id in the low word and the notification code in the high
  // word. Returning TRUE with a result of 0 ends the message here, and everything else goes to the
  // base page.
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kSwitchList) {
    TakeListSelection();
    *result = 0;
    return TRUE;
  }
  return CScanSignalPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingDvbsSignalPage::OnCtrl(UINT id) {
  const int control = static_cast<int>(id);
  auto* list = dynamic_cast<CBitmapComboBox*>(GetMainWnd()->GetDlgItem(kSwitchList));
  if (control == kDirect || control == kMotor || control == kSwitch) {
    // The layout's radios do not clear each other.
    for (int other : {kDirect, kMotor, kSwitch}) SetDlgChecked(other, other == control);
    if (control == kDirect) chosen_ = DVBS_CONNECT_DIRECT;
    if (control == kMotor) chosen_ = DVBS_CONNECT_MOTOR;
    // Turning the switch radio on takes over whatever the list already shows, or 0 without a
    // selection. This has to precede UpdateControls, so that the choice and the buttons change
    // together.
    if (control == kSwitch) chosen_ = list != nullptr && list->GetCurSel() >= 0 ? static_cast<int>(list->GetItemData(list->GetCurSel())) : 0;
    UpdateControls();
  } else if (control == kNext) {
    if (CVylConfigure* store = Store()) {
      if (CVylRegKey* key = store->OpenDeviceKey(deviceName_)) {
        // Overscan values are not written on this path. The move to the next page happens even if
        // the key cannot be opened.
        store->SetConnectType(key, static_cast<DWORD>(chosen_));
        store->CloseDeviceKey(key);
      }
    }
    if (GetLinker() != nullptr) GetLinker()->ActivatePage(70, nullptr);
  } else if (control == kSave) {
    CVylConfigure* store = Store();
    CVylRegKey* key = store != nullptr ? store->OpenDeviceKey(deviceName_) : nullptr;
    if (key == nullptr) return;  // the page stays
    // The key was opened only as a test; StoreSettings opens it again itself, so it is closed
    // first.
    store->CloseDeviceKey(key);
    StoreSettings();
    if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
  } else {
    CScanSignalPage::OnCtrl(id);
  }
}

// Picks where an arrow key leads from the focused control. With a picture showing, the video
// window sits between Save and Next: Up on Save gives -1 with video and Next (3611) without, and
// Down on Next gives -1 or Save in the same way.
int CSettingDvbsSignalPage::ArrowTarget(UINT key, int focus, bool video, bool onVideo) {
  const int saveOrNext = IsDlgEnabled(kSave) ? kSave : kNext;
  switch (key) {
    case VK_UP:
      if (onVideo) return kNext;
      if (focus == kSave) return video ? -1 : kNext;
      // 3263 is a target only while it is enabled.
      if (focus == kDirect) return IsDlgEnabled(3263) ? 3263 : -2;
      return 0;
    case VK_DOWN:
      if (onVideo) return kSave;
      if (focus == 3263 || focus == 3264 || focus == 3265) return kDirect;
      if (focus == kNext) return video ? -1 : kSave;
      return 0;
    // Each key other than Up, Down and Left is handled as Right.
    default: {
      const bool left = key == VK_LEFT;
      if (onVideo) return kSwitchList;
      if (focus == kSave || focus == kBack || focus == kNext) return kDirect;
      // The three overscan controls stand in the order 3263, 3265, 3264, not in that of their ids.
      // Right goes through them in that order and Left back.
      if (left && focus == 3265) return 3263;
      if (left && focus == 3264) return 3265;
      if (!left && focus == 3263) return 3265;
      if (!left && focus == 3265) return 3264;
      // Reached at the ends of that row too: Left on 3263 or Right on 3264 goes to Save, or to
      // Next while Save is off.
      return saveOrNext;
    }
  }
}
