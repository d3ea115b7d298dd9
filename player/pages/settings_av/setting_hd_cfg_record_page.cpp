/*
 * Lets the user choose the recording format for the current device's HDMI input and stores it by
 * name. Activate builds the combo, giving each row a data value for its kind of format and a
 * matching entry in names_. UpdateDetails, Write and OpenDetails start from that value and consult
 * names_ where several rows share it. For H.264, WMA and WMV the details pages are opened on names
 * ending in "_HD", while the name stored for the input stays the plain one. OK writes and goes
 * back; Cancel goes back without writing.
 */
#include "player/pages/settings_av/setting_hd_cfg_record_page.h"

#include <array>

#include "platform/mfc/ui/cwnd.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/record_presets.h"
#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iim.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kSubtitle = 573;
// The source type for reading and writing the stored name and for opening the WMF page; all three
// must use the same value.
constexpr INT kHdmiInput = 12;

struct FixedItem {
  int textId;
  const char16_t* name;
  DWORD data;
};
// These become rows 0 to 3. WMA and WMV share the value 256, so code that must tell them apart
// needs names_ as well.
constexpr std::array<FixedItem, 4> kFixedItems{{
    {184, u"MPEG2", 2}, {251, u"AVI", 8}, {498, u"WMA", 256}, {497, u"WMV", 256}}};
constexpr DWORD kH264Data = 512;

}  // namespace

BOOL CSettingHDCfgRecordPage::Activate() {
  IRecordPageHost* host = Host();
  CVylConfigure* store = Store();
  if (host == nullptr || store == nullptr) return FALSE;
  // The key before the band: the linker drops a refused page without deactivating it.
  RecordDeviceKey key(store, DeviceName());
  if (!key) return FALSE;
  if (!ActivateSettings(kSubtitle)) return FALSE;
  CBitmapComboBox* combo = Combo(kFormatCombo);
  names_.clear();
  const INT index = host->GetCurrentDeviceIndex();
  BOOL ntsc = TRUE;
  store->GetIsNTSC(key.get(), ntsc);
  // Adds the name and the row together so that names_[i] belongs to row i; this relies on
  // AddString appending.
  auto add = [&](const CString& text, const char16_t* name, DWORD data) {
    names_.emplace_back(name);
    if (combo != nullptr) combo->SetItemData(combo->AddString(text), data);
  };
  for (const FixedItem& item : kFixedItems) add(Text(item.textId), item.name, item.data);
  const int presetTexts[5] = {446, 447, 0, 0, 0};
  for (size_t k = 0; k < kH264Presets.size(); ++k) {
    // The HD side records "H.264" through its HD copy.
    const CString tested = k == 0 ? CString(u"H.264_HD") : CString(kH264Presets[k]);
    RecordFormatParams record;
    // A skipped preset gets neither a row nor a name, so later presets move up and a row number
    // alone does not identify one.
    if (store->GetRecordFormatParams(tested, &record) != 0) continue;
    if (!host->IsRecordFormatSupportedEx(index, ntsc, record, TRUE)) continue;
    // The plain preset name is kept even where the "_HD" record was tested, because names_ is what
    // gets compared with the store and written to it.
    add(presetTexts[k] != 0 ? Text(presetTexts[k]) : CString(kH264Presets[k]), kH264Presets[k], kH264Data);
  }
  CString name;
  if (store->GetSourceRecordFormat(key.get(), kHdmiInput, name, FALSE) != 0) name = Text(184);
  // Row 0, MPEG2, stays selected when no entry in names_ equals the name.
  int selected = 0;
  // A row kept by Deactivate takes precedence over the stored name, which preserves an unsaved
  // choice when the page is activated again.
  if (remembered_ != -1) {
    selected = remembered_;
  } else {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == name) {
        selected = static_cast<int>(i);
        break;
      }
    }
  }
  if (combo != nullptr) combo->SetCurSel(selected);
  UpdateDetails();
  return TRUE;
}

void CSettingHDCfgRecordPage::Deactivate() {
  if (CBitmapComboBox* combo = Combo(kFormatCombo)) remembered_ = combo->GetCurSel();
  DeactivateSettings(kSubtitle);
}

void CSettingHDCfgRecordPage::UpdateDetails() {
  CBitmapComboBox* combo = Combo(kFormatCombo);
  bool enable = false;
  if (combo != nullptr && combo->GetCurSel() >= 0) {
    const int index = combo->GetCurSel();
    const DWORD data = combo->GetItemData(index);
    // All H.264 presets carry 512, but only the row named "H.264" has details: "iPod" has the same
    // value and leaves the button disabled.
    enable = data == 2 || data == 8 || data == 256 ||
             (data == kH264Data && static_cast<size_t>(index) < names_.size() && names_[index] == u"H.264");
  }
  EnableCtrl(kDetailsButton, enable ? TRUE : FALSE);
}

void CSettingHDCfgRecordPage::Write() {
  CVylConfigure* store = Store();
  CBitmapComboBox* combo = Combo(kFormatCombo);
  if (store == nullptr || combo == nullptr) return;
  RecordDeviceKey key(store, DeviceName());
  if (!key) return;
  const int index = combo->GetCurSel();
  const DWORD data = index >= 0 ? combo->GetItemData(index) : 0;
  const CString itemName = index >= 0 && static_cast<size_t>(index) < names_.size() ? names_[index] : CString();
  // This default covers the value 2, no selection (index -1 gives data 0) and a preset row without
  // a name.
  CString name = u"MPEG2";
  if (data == 8) name = u"AVI";
  else if (data == 256) name = itemName == u"WMA" ? CString(u"WMA") : CString(u"WMV");
  else if (data == kH264Data && !itemName.IsEmpty()) name = itemName;
  store->SetSourceRecordFormat(key.get(), kHdmiInput, name, FALSE);
}

void CSettingHDCfgRecordPage::OpenDetails() {
  CBitmapComboBox* combo = Combo(kFormatCombo);
  CPageLinker* linker = GetLinker();
  // The selection is checked first because the item data is read with the row number, which is -1
  // when nothing is selected.
  if (combo == nullptr || linker == nullptr || combo->GetCurSel() < 0) return;
  const DWORD data = combo->GetItemData(combo->GetCurSel());
  switch (data) {
    case 2:
      if (linker->ActivatePage(128, nullptr)) {
        if (auto* mpeg = dynamic_cast<CSettingAtvCfgRecordPageIIs*>(linker->GetActivePage())) {
          // The code must be set before LoadRecord(0), which picks the record by format code and
          // asks the device for its limits.
          mpeg->SetFormatCode(kFormatFlagMpeg2);
          mpeg->LoadRecord(0);
        }
        if (GetMainWnd() != nullptr) GetMainWnd()->Invalidate(FALSE);
      }
      break;
    case 8:
      if (linker->ActivatePage(157, nullptr)) {
        if (auto* avi = dynamic_cast<CSettingAtvCfgRecordPageIIm*>(linker->GetActivePage())) {
          // As with MPEG2, the format code is set before the record is loaded.
          avi->SetFormatCode(kFormatFlagAvi);
          avi->LoadRecord();
        }
        if (GetMainWnd() != nullptr) GetMainWnd()->Invalidate(FALSE);
      }
      break;
    // This case does not check which preset is selected; it depends on UpdateDetails enabling the
    // button for "H.264" alone.
    case kH264Data:
      if (linker->ActivatePage(129, nullptr) == 1) {
        if (auto* h264 = dynamic_cast<CSettingAtvCfgH264RecordPage*>(linker->GetActivePage())) {
          h264->LoadRecord(CString(u"H.264_HD"));
          h264->ShowRecord();
        }
      }
      break;
    case 256: {
      const int index = combo->GetCurSel();
      // Both WMF rows arrive here with 256; the name decides, and anything other than "WMA" opens
      // as WMV.
      const bool wma = static_cast<size_t>(index) < names_.size() && names_[index] == u"WMA";
      if (CSettingRecordWmfPage::OpenFor(linker, wma, wma ? CString(u"WMA_HD") : CString(u"WMV_HD"), kHdmiInput,
                                         FALSE) != nullptr &&
          GetMainWnd() != nullptr) {
        GetMainWnd()->Invalidate(FALSE);
      }
      break;
    }
    default:
      break;
  }
}

void CSettingHDCfgRecordPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (id) {
    case kFormatCombo:
      UpdateDetails();  // the selection change as the frame routes it today
      return;
    case kOkButton:
      Write();
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kCancelButton:
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kDetailsButton:
      OpenDetails();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingHDCfgRecordPage::OnCtrlSelChange(const UINT* id) {
  // A null id or another control's id is left to the base class.
  if (id != nullptr && *id == kFormatCombo) {
    UpdateDetails();
    return;
  }
  CVylPage::OnCtrlSelChange(id);
}
