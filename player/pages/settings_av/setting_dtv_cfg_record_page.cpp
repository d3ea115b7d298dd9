/*
 * Lets the user choose the recording format for a device's digital source and stores the choice by
 * name under that device's key. Activate asks which H.264 presets the device supports, fills the
 * combo from the answers and selects a row. NameAt later maps rows back to names by the same
 * offered_ flags, so the flags must not change while the combo keeps its rows. OK calls Write at
 * once, while Save first compares with the store and asks for confirmation. Changing the selection
 * refreshes the details button and the note but stores nothing.
 */
#include "player/pages/settings_av/setting_dtv_cfg_record_page.h"

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/debug.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/record_presets.h"
#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kSubtitle = 309;
// The order is that of the combo's first four rows: the details code tests rows 2 and 3 for WMV
// and WMA, and Write takes row 0 as MPEG2.
constexpr std::array<const char16_t*, 4> kFixedNames{u"MPEG2", u"AUDIOONLY", u"WMV", u"WMA"};

// The source type the page stores under: 6, 7, 8 and 10 as read, anything else DVB-T (5).
INT StoredSourceType(DWORD type) {
  return type == 6 || type == 7 || type == 8 || type == 10 ? static_cast<INT>(type) : 5;
}

}  // namespace

// Presets that are not offered take no row, so the others close up behind the four fixed names.
// With offered_ {false, true, false, true, false}, index 4 gives the second preset, index 5 the
// fourth, and index 6 an empty string.
CString CSettingDtvCfgRecordPage::NameAt(int index) const {
  if (index >= 0 && index < 4) return CString(kFixedNames[static_cast<size_t>(index)]);
  int position = 4;
  for (size_t k = 0; k < kH264Presets.size(); ++k) {
    if (!offered_[k]) continue;
    if (position == index) return CString(kH264Presets[k]);
    ++position;
  }
  return CString();
}

BOOL CSettingDtvCfgRecordPage::Activate() {
  IRecordPageHost* host = Host();
  CVylConfigure* store = Store();
  if (host == nullptr || store == nullptr) return FALSE;
  // The key before the band: the linker drops a refused page without deactivating it.
  device_ = DeviceName();
  RecordDeviceKey key(store, device_);
  if (!key) return FALSE;
  if (!ActivateSettings(kSubtitle)) return FALSE;
  CBitmapComboBox* combo = Combo(kFormatCombo);
  const INT index = host->GetCurrentDeviceIndex();
  BOOL ntsc = TRUE;
  store->GetIsNTSC(key.get(), ntsc);
  for (size_t k = 0; k < kH264Presets.size(); ++k) {
    RecordFormatParams record;
    // The support query runs only when the record was read; a preset must pass both steps to get a
    // row.
    offered_[k] = store->GetRecordFormatParams(CString(kH264Presets[k]), &record) == 0 &&
                  host->IsRecordFormatSupported(index, ntsc, record, FALSE);
  }
  if (combo != nullptr) {
    combo->ResetContent();
    const int texts[4] = {host->HasAtsc(index) ? 576 : 569, 570, 497, 498};
    for (int text : texts) combo->AddString(Text(text));
    // A 0 means the preset has no text resource here and its own name becomes the row's label.
    const int presetTexts[5] = {446, 447, 0, 0, 0};
    for (size_t k = 0; k < kH264Presets.size(); ++k) {
      if (offered_[k]) combo->AddString(presetTexts[k] != 0 ? Text(presetTexts[k]) : CString(kH264Presets[k]));
    }
  }
  DWORD type = 5;
  store->GetDigitalSourceType(key.get(), type);
  sourceType_ = static_cast<INT>(type);
  CString name;
  if (store->GetSourceRecordFormat(key.get(), sourceType_, name, FALSE) != 0) {
    CString trace;
    trace.Format(u"[Debug][%s]%s\n", u"CSettingDtvCfgRecordPage::Activated", u"Can't find record format");
    OutputDebugStringW(trace.GetString());
    name = u"MPEG2";
  }
  // Row 1 stays selected when no row carries the name, as with a stored preset that is not offered
  // now.
  int selected = 1;
  // A row kept by Deactivate wins over the stored name, so an unsaved choice survives reactivation
  // until OnEnter sets -1 again.
  if (remembered_ != -1) {
    selected = remembered_;
  } else {
    // Nine is the largest possible row count; NameAt returns an empty string past the last row in
    // use.
    for (int i = 0; i < 4 + 5; ++i) {
      if (!NameAt(i).IsEmpty() && NameAt(i) == name) selected = i;
    }
  }
  if (combo != nullptr) combo->SetCurSel(selected);
  if (CWnd* note = Ctrl(kNoteLabel)) {
    CString text;
    if (CResHolder* holder = GetResHolder()) holder->LoadStrWithColon(510, text);
    text += u"\n";
    text += Text(509);
    note->SetWindowText(text.GetString());
  }
  UpdateDetails();
  if (Ctrl(kResetButton) != nullptr) {
    ShowCtrl(kResetButton, SW_HIDE);
    // Cancel is placed by OK before OK itself moves; in the other order Cancel would follow OK to
    // its new place.
    PlaceCtrlBeside(kCancelButton, kOkButton, 0, 0);
    PlaceCtrlBeside(kOkButton, kResetButton, 0, 0);
  }
  return TRUE;
}

void CSettingDtvCfgRecordPage::Deactivate() {
  if (CBitmapComboBox* combo = Combo(kFormatCombo)) remembered_ = combo->GetCurSel();
  DeactivateSettings(kSubtitle);
}

void CSettingDtvCfgRecordPage::UpdateDetails() {
  CBitmapComboBox* combo = Combo(kFormatCombo);
  const int index = combo != nullptr ? combo->GetCurSel() : -1;
  // Row 4 is "H.264" only if that preset is offered; otherwise the next offered one sits there and
  // the button stays disabled.
  const bool enable = index == 2 || index == 3 || (index == 4 && offered_[0]);
  EnableCtrl(kDetailsButton, enable ? TRUE : FALSE);
  ShowCtrl(kNoteLabel, index == 0 ? SW_SHOW : SW_HIDE);
}

void CSettingDtvCfgRecordPage::Write() {
  IRecordPageHost* host = Host();
  CVylConfigure* store = Store();
  CBitmapComboBox* combo = Combo(kFormatCombo);
  if (host == nullptr || store == nullptr || combo == nullptr) return;
  const int index = combo->GetCurSel();
  // No selection (-1) is stored as MPEG2, just like row 0.
  const CString name = index >= 1 ? NameAt(index) : CString(u"MPEG2");
  if (name.IsEmpty()) return;
  {
    // The enclosing block ends this key's lifetime before the loop below creates keys for other
    // devices.
    RecordDeviceKey key(store, device_);
    if (!key) return;
    store->SetSourceRecordFormat(key.get(), sourceType_, name, FALSE);
  }
  if (!host->HasAtsc(host->GetCurrentDeviceIndex())) return;
  // The other ATSC devices get the same name under the same source type. The current device is
  // recognised by its display name, and a device without a key is skipped.
  for (INT i = 0; i < host->GetDeviceCount(); ++i) {
    const CString other = host->GetDeviceDisplayName(i);
    if (other == device_ || !host->HasAtsc(i)) continue;
    RecordDeviceKey key(store, other);
    if (key) store->SetSourceRecordFormat(key.get(), sourceType_, name, FALSE);
  }
}

void CSettingDtvCfgRecordPage::Save() {
  CVylConfigure* store = Store();
  CBitmapComboBox* combo = Combo(kFormatCombo);
  if (store == nullptr || combo == nullptr) return;
  CString stored;
  {
    RecordDeviceKey key(store, device_);
    if (!key) return;
    store->GetSourceRecordFormat(key.get(), StoredSourceType(static_cast<DWORD>(sourceType_)), stored, FALSE);
  }
  const int index = combo->GetCurSel();
  const CString selected = index >= 1 ? NameAt(index) : CString(u"MPEG2");
  // An unchanged choice ends here without a question; a changed one reaches Write only if
  // ConfirmSave agrees.
  if (stored == selected) return;
  if (!ConfirmSave()) return;
  Write();
}

BOOL CSettingDtvCfgRecordPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Notification code 1 is CBN_SELCHANGE; other combo notifications go on to the base class.
  if (msg == WM_COMMAND && LOWORD(wParam) == kFormatCombo && HIWORD(wParam) == 1) {
    UpdateDetails();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingDtvCfgRecordPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  CBitmapComboBox* combo = Combo(kFormatCombo);
  switch (id) {
    case kFormatCombo:
      UpdateDetails();  // the selection change as the frame routes it today
      return;
    case kResetButton:
      // Only the selection moves; the store changes when Write runs.
      if (combo != nullptr) combo->SetCurSel(0);
      UpdateDetails();
      return;
    case kOkButton:
      Write();
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kCancelButton:
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kDetailsButton: {
      const int index = combo != nullptr ? combo->GetCurSel() : -1;
      if (linker == nullptr) return;
      if (index == 2 || index == 3) {
        const bool wma = index == 3;
        if (CSettingRecordWmfPage::OpenFor(linker, wma, wma ? CString(u"WMA") : CString(u"WMV"), sourceType_, FALSE) !=
                nullptr &&
            GetMainWnd() != nullptr) {
          GetMainWnd()->Invalidate(FALSE);
        }
      } else if (index == 4 && offered_[0] && linker->ActivatePage(119, nullptr) == 1) {
        if (auto* h264 = dynamic_cast<CSettingAtvCfgH264RecordPage*>(linker->GetActivePage())) {
          h264->LoadRecord(CString(u"H.264"));
          h264->ShowRecord();
        }
      }
      return;
    }
    default:
      CVylPage::OnCtrl(id);
  }
}
