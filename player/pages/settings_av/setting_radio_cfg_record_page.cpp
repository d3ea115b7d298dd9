/*
 * Offers two recording formats for a device's radio sources and stores the chosen one by name.
 * Activate looks for the source that has a stored value, and that source is what the later writes
 * and the profile list work on. The combo holds only a position; ChosenName turns it into the
 * stored name for both OK and the save question. The device name is captured at activation, and
 * each later access opens the device key anew. A selection that is not yet stored lives on in
 * kept_ while another page is open.
 */
#include "player/pages/settings_av/setting_radio_cfg_record_page.h"

#include <array>

#include "platform/mfc/ui/cwnd.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr INT kFmSource = 4;
// The digital sources in the order their value is looked for: DVB-T, DVB-S, DVB-C, ATSC, DMB-TH.
constexpr std::array<INT, 5> kDigitalSources{5, 6, 7, 8, 10};
// Position given by the order of the AddString calls in Activate; the plain audio format has to
// stay at 0, the fallback of both Activate and ChosenName.
constexpr int kWmaItem = 1;
constexpr int kWmaText = 498;

}  // namespace

CSettingRadioCfgRecordPage::CSettingRadioCfgRecordPage(int pageId, CPageLinker* linker, bool digitalRadio)
    : CRecordSettingsPage(pageId, linker), digitalRadio_(digitalRadio) {}

BOOL CSettingRadioCfgRecordPage::Activate() {
  CVylConfigure* store = Store();
  if (store == nullptr) return FALSE;
  // The key and the stored value before the band: the linker drops a refused page without
  // deactivating it, so a refusal must not have put up the band, timers and controls.
  device_ = DeviceName();
  RecordDeviceKey key(store, device_);
  if (!key) return FALSE;
  CString stored;
  bool found = false;
  if (digitalRadio_) {
    for (INT source : kDigitalSources) {
      // A result of 0 means a value was found, and the first one wins: with values for 6 and 8
      // stored, 6 is taken and 8 is not looked at.
      if (store->GetSourceRecordFormat(key.get(), source, stored, TRUE) == 0) {
        sourceType_ = source;
        found = true;
        break;
      }
    }
  } else {
    sourceType_ = kFmSource;
    found = store->GetSourceRecordFormat(key.get(), kFmSource, stored, FALSE) == 0;
  }
  if (!found) return FALSE;
  if (!ActivateSettings(Subtitle())) return FALSE;
  CBitmapComboBox* combo = Combo(kFormatCombo);
  if (combo != nullptr) {
    combo->ResetContent();
    combo->AddString(Text(digitalRadio_ ? 570 : 232));
    combo->AddString(Text(kWmaText));
  }
  // Only the exact name picks Windows Media audio.
  const int selected = kept_ != -1 ? kept_ : stored == u"WMA" ? kWmaItem : 0;
  // A position kept by Deactivate goes before the stored name, so a choice made but not stored is
  // still shown on return from the profile list; -1 means nothing was kept.
  if (combo != nullptr) combo->SetCurSel(selected);
  UpdateProfileButton();
  return TRUE;
}

void CSettingRadioCfgRecordPage::Deactivate() {
  // Read before the page's controls are taken down; without a combo the earlier kept_ stays.
  if (CBitmapComboBox* combo = Combo(kFormatCombo)) kept_ = combo->GetCurSel();
  DeactivateSettings(Subtitle());
}

// A missing combo or an empty selection counts as the plain audio format, so the result is never
// an empty name.
CString CSettingRadioCfgRecordPage::ChosenName() const {
  CBitmapComboBox* combo = Combo(kFormatCombo);
  if (combo != nullptr && combo->GetCurSel() == kWmaItem) return CString(u"WMA");
  return digitalRadio_ ? CString(u"AUDIOONLY") : CString(u"WAV");
}

void CSettingRadioCfgRecordPage::UpdateProfileButton() {
  CBitmapComboBox* combo = Combo(kFormatCombo);
  EnableCtrl(kProfileButton, combo != nullptr && combo->GetCurSel() == kWmaItem ? TRUE : FALSE);
}

// Writes without comparing or asking, since pressing OK is the consent; Save is the path that asks
// first.
void CSettingRadioCfgRecordPage::StoreChoice() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  RecordDeviceKey key(store, device_);
  if (!key) return;
  // With the radio flag the FM source still names "FMRecord".
  store->SetSourceRecordFormat(key.get(), sourceType_, ChosenName(), TRUE);
}

void CSettingRadioCfgRecordPage::OpenWmaProfiles() {
  // Read before the list page takes the window's controls.
  CBitmapComboBox* combo = Combo(kFormatCombo);
  const bool wma = combo != nullptr && combo->GetCurSel() == kWmaItem;
  // The audio filter follows the combo while the name is fixed. UpdateProfileButton enables the
  // button only for the WMA item, so on a press the two agree.
  if (CSettingRecordWmfPage::OpenFor(GetLinker(), wma, CString(u"WMA"), sourceType_, TRUE) != nullptr &&
      GetMainWnd() != nullptr) {
    GetMainWnd()->Invalidate(FALSE);
  }
}

void CSettingRadioCfgRecordPage::Save() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  RecordDeviceKey key(store, device_);
  if (!key) return;
  CString stored;
  // Compares with the store as it is now, not as it was at activation, so no question follows a
  // choice that StoreChoice has just written.
  store->GetSourceRecordFormat(key.get(), sourceType_, stored, sourceType_ != kFmSource ? TRUE : FALSE);
  if (stored == ChosenName()) return;
  if (!ConfirmSave()) return;
  store->SetSourceRecordFormat(key.get(), sourceType_, ChosenName(), TRUE);
}

BOOL CSettingRadioCfgRecordPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Notification code 1 is CBN_SELCHANGE; the button has to follow the selection at once.
  if (msg == WM_COMMAND && LOWORD(wParam) == kFormatCombo && HIWORD(wParam) == 1) {
    UpdateProfileButton();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingRadioCfgRecordPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (id) {
    case kSaveButton:
      StoreChoice();
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kBackButton:
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kProfileButton:
      OpenWmaProfiles();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingRadioCfgRecordPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  const bool arrow = key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT;
  if (!arrow) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  const int focused = FocusedCtrlId();
  if (focused == 0) return;  // no focused window: the arrows do nothing
  const bool video = VideoTakesPart();
  CWnd* profile = Ctrl(kProfileButton);
  const bool profileOn = profile != nullptr && profile->IsWindowEnabled();
  if (key == VK_LEFT || key == VK_RIGHT) {
    SetFocusTo(focused == kFormatCombo || focused == kProfileButton ? kSaveButton : kFormatCombo);
    return;
  }
  const bool up = key == VK_UP;
  // With the video taking part, Down runs Back, video, Save and Up runs the reverse; without it
  // Back and Save lead straight to each other. Down from Save and Up from Back leave the switch
  // for the general handling below it.
  switch (focused) {
    case kFocusVideo:
      SetFocusTo(up ? kBackButton : kSaveButton);
      return;
    case kFormatCombo:
      // Up and Down both just swap between the combo and the profile button; while the button is
      // disabled the focus stays on the combo.
      if (profileOn) SetFocusTo(kProfileButton);
      return;
    case kProfileButton:
      SetFocusTo(kFormatCombo);
      return;
    case kSaveButton:
      if (up) {
        SetFocusTo(video ? kFocusVideo : kBackButton);
        return;
      }
      break;
    case kBackButton:
      if (!up) {
        SetFocusTo(video ? kFocusVideo : kSaveButton);
        return;
      }
      break;
    default:
      break;
  }
  if (up) {
    CVylPage::OnKeyDown(key, repeat, flags);
    return;
  }
  // Down from any other control: the next tab stop.
  CWnd* main = GetMainWnd();
  CWnd* current = CWnd::GetFocus();
  if (main != nullptr && current != nullptr) {
    if (CWnd* next = main->GetNextDlgTabItem(current)) next->SetFocus();
  }
}
