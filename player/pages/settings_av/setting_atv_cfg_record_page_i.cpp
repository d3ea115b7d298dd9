/*
 * Lets the user choose a recording format for the analog input among those whose bits the capture
 * device reports. Activate fills the combo and names_ side by side, so an index in one is an index
 * in the other, and SelectedName turns the selection into the name that the other methods work
 * with. remembered_ carries an unsaved choice across a visit to a detail page. The store changes
 * only in Write, which OK calls directly and Save calls after a confirmed difference; it also
 * copies the format to other devices that match the model prefix.
 */
#include "player/pages/settings_av/setting_atv_cfg_record_page_i.h"

#include <array>

#include "platform/mfc/ui/cwnd.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iim.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr INT kAnalogTvInput = 1;

// The items one support bit adds: text id (0: the literal name) and name; the item data is the bit.
struct FormatItem {
  // Also the item data of the combo entry, from which OpenDetails picks the detail page.
  INT bit;
  int textId;
  const char16_t* name;
};
// A bit alone does not name a format: 256 adds both WMA and WMV, and 512 adds five names. Code
// that must tell them apart compares the name. Within one bit, the order here is the order in the
// list.
constexpr std::array<FormatItem, 14> kFormatItems{{
    {1, 234, u"MPEG1"}, {2, 184, u"MPEG2"}, {8, 251, u"AVI"}, {16, 236, u"VCD"},
    {32, 235, u"SVCD"}, {64, 233, u"DVD"}, {128, 232, u"WAV"}, {256, 498, u"WMA"},
    {256, 497, u"WMV"}, {512, 446, u"H.264"}, {512, 447, u"iPod"}, {512, 0, u"iPhone"},
    {512, 0, u"iPad"}, {512, 0, u"AppleTV"},
}};

// Formats without a detail page of their own.
constexpr std::array<const char16_t*, 6> kNoDetails{u"VCD", u"SVCD", u"iPhone", u"iPad", u"AppleTV", u"iPod"};

// Up from the format combo leads to the details button and Down from that button back to the
// combo, so the two form a loop. The row for any focus stands last, after those that name a
// control.
constexpr std::array<ArrowRule, 9> kArrows{{
    {VK_UP, kFocusVideo, CSettingAtvCfgRecordPageI::kCancelButton},
    {VK_UP, CSettingAtvCfgRecordPageI::kOkButton, kFocusVideo, CSettingAtvCfgRecordPageI::kCancelButton},
    {VK_UP, CSettingAtvCfgRecordPageI::kFormatCombo, CSettingAtvCfgRecordPageI::kDetailsButton},
    {VK_DOWN, kFocusVideo, CSettingAtvCfgRecordPageI::kOkButton},
    {VK_DOWN, CSettingAtvCfgRecordPageI::kCancelButton, kFocusVideo, CSettingAtvCfgRecordPageI::kOkButton},
    {VK_DOWN, CSettingAtvCfgRecordPageI::kDetailsButton, CSettingAtvCfgRecordPageI::kFormatCombo},
    {0, CSettingAtvCfgRecordPageI::kOkButton, CSettingAtvCfgRecordPageI::kFormatCombo},
    {0, CSettingAtvCfgRecordPageI::kCancelButton, CSettingAtvCfgRecordPageI::kFormatCombo},
    {0, kFocusAny, CSettingAtvCfgRecordPageI::kOkButton},
}};

}  // namespace

// The first "#" stays in the result: "A#B#C" gives "A#B", while "A#B" has one "#" and gives an
// empty string.
CString CSettingAtvCfgRecordPageI::ModelPrefix(const CString& deviceName) {
  const std::u16string name(deviceName.GetString());
  const size_t first = name.find(u'#');
  if (first == std::u16string::npos) return CString();
  const size_t second = name.find(u'#', first + 1);
  if (second == std::u16string::npos) return CString();
  return CString(name.substr(0, second).c_str());
}

void CSettingAtvCfgRecordPageI::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if ((key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) && MoveFocusByRules(key, kArrows)) return;
  CVylPage::OnKeyDown(key, repeat, flags);
}

// Replaces remembered_ with the stored format. Without a device key, or when the read does not
// return 0, the earlier value stays.
void CSettingAtvCfgRecordPageI::OnEnter() {
  RecordDeviceKey key(Store(), DeviceName());
  if (!key) return;
  CString name;
  if (Store()->GetSourceRecordFormat(key.get(), kAnalogTvInput, name, FALSE) == 0) remembered_ = name;
}

BOOL CSettingAtvCfgRecordPageI::Activate() {
  IRecordPageHost* host = Host();
  if (host == nullptr || Store() == nullptr) return FALSE;
  // The key before the band: the linker drops a refused page without deactivating it, so a page
  // refused for want of the key must not have put up its band, timers and controls.
  CString current = remembered_;
  {
    // The inner scope ends the key's life before the page goes up. The store is read only when
    // nothing is remembered, so a choice made before opening a detail page wins over the stored
    // one.
    RecordDeviceKey key(Store(), DeviceName());
    if (!key) return FALSE;
    if (current.IsEmpty()) Store()->GetSourceRecordFormat(key.get(), kAnalogTvInput, current, FALSE);
  }
  if (!ActivateSettings(host->IsOnlyCaptureDevice() ? 641 : 115)) return FALSE;
  // Cleared together with the combo below; a leftover name would shift each index that
  // SelectedName looks up.
  names_.clear();
  names_.reserve(kFormatItems.size());
  CBitmapComboBox* combo = Combo(kFormatCombo);
  INT mask = 0;
  // A failed query counts as no formats: the list stays empty, SelectedName answers an empty
  // string and the details button is disabled.
  if (!host->GetCardSupportFormat(host->GetCurrentDeviceIndex(), &mask)) mask = 0;
  if (combo != nullptr) {
    combo->ResetContent();
    // Bits are taken in rising order, which fixes the order of the list. A mask of 258 (2 + 256)
    // gives MPEG2, WMA, WMV; with "WMV" current, index 2 is selected. Bit 4 has no row in the
    // table and adds nothing.
    for (INT bit = 1; bit <= 512; bit <<= 1) {
      if ((mask & bit) == 0) continue;
      for (const FormatItem& item : kFormatItems) {
        if (item.bit != bit) continue;
        const CString text = item.textId != 0 ? Text(item.textId) : CString(item.name);
        const int index = combo->AddString(text);
        combo->SetItemData(index, static_cast<DWORD>(bit));
        // The literal name is kept, not the shown text, because that is what the store holds and
        // what the comparisons use. Pairing by index relies on the combo appending its items in
        // the order they are added.
        names_.emplace_back(item.name);
      }
    }
    // A current format that the device does not offer leaves the first item selected.
    int selected = 0;
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == current) selected = static_cast<int>(i);
    }
    if (!names_.empty()) combo->SetCurSel(selected);
  }
  // Comes after the list is filled, since the button's state depends on the selection.
  UpdateDetailsButton();
  return TRUE;
}

// The selection is read before the page's controls are taken down. An empty one does not wipe what
// was remembered earlier.
void CSettingAtvCfgRecordPageI::Deactivate() {
  const CString name = SelectedName();
  if (!name.IsEmpty()) remembered_ = name;
  DeactivateSettings(115);
}

// An empty string means no choice: no combo, nothing selected, or an index beyond names_. Callers
// test for it before they act on the name.
CString CSettingAtvCfgRecordPageI::SelectedName() const {
  CBitmapComboBox* combo = Combo(kFormatCombo);
  if (combo == nullptr) return CString();
  const int index = combo->GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return CString();
  return names_[static_cast<size_t>(index)];
}

// Among the five formats of bit 512 only H.264 leaves the button enabled, which agrees with the
// one name that OpenDetails accepts for that bit.
void CSettingAtvCfgRecordPageI::UpdateDetailsButton() {
  const CString name = SelectedName();
  bool enable = !name.IsEmpty();
  for (const char16_t* none : kNoDetails) {
    if (name == none) enable = false;
  }
  EnableCtrl(kDetailsButton, enable ? TRUE : FALSE);
}

BOOL CSettingAtvCfgRecordPageI::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Notification code 1 is CBN_SELCHANGE; other notifications go to the base class.
  if (msg == WM_COMMAND && LOWORD(wParam) == kFormatCombo && HIWORD(wParam) == 1) {
    UpdateDetailsButton();
    if (result != nullptr) *result = 0;
    return TRUE;
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingAtvCfgRecordPageI::OnCtrl(UINT id) {
  switch (id) {
    case kFormatCombo:
      UpdateDetailsButton();  // the selection change as the frame routes it today
      return;
    case kDetailsButton:
      OpenDetails();
      return;
    case kCancelButton:
      if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
      return;
    case kOkButton:
      // Written before the page change, because Write takes the format from this page's combo.
      Write();
      if (GetLinker() != nullptr) GetLinker()->ActivatePreviousPage();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

// Opens the page that edits the selected format's record. The item's bit chooses the page; for
// bits shared by several formats the name decides as well.
void CSettingAtvCfgRecordPageI::OpenDetails() {
  CBitmapComboBox* combo = Combo(kFormatCombo);
  CPageLinker* linker = GetLinker();
  if (combo == nullptr || linker == nullptr || combo->GetCurSel() < 0) return;
  const CString name = SelectedName();
  // Bit and name are both read before the linker switches pages and this page's combo goes down.
  const auto data = static_cast<LONG>(combo->GetItemData(combo->GetCurSel()));
  // Kept so that Activate selects the same format again on the way back.
  remembered_ = name;
  switch (data) {
    case 1: case 2: case 16: case 32: case 64:
      if (linker->ActivatePage(43, nullptr)) {
        if (auto* mpeg = dynamic_cast<CSettingAtvCfgRecordPageIIs*>(linker->GetActivePage())) {
          // Activation has already loaded a record for whatever code that page held. The code must
          // be set before LoadRecord(0), which takes the record name and the device query from it.
          mpeg->SetFormatCode(data);
          mpeg->LoadRecord(0);
        }
      }
      break;
    case 8: case 128:
      if (linker->ActivatePage(44, nullptr)) {
        if (auto* avi = dynamic_cast<CSettingAtvCfgRecordPageIIm*>(linker->GetActivePage())) {
          // With code 0 this page comes up without a record, so this call does the first load;
          // with an older code it replaces what activation loaded. The code has to be set first.
          avi->SetFormatCode(data);
          avi->LoadRecord();
        }
      }
      break;
    case 256:
      // WMA and WMV share bit 256, so the name tells the page which of the two it edits.
      CSettingRecordWmfPage::OpenFor(linker, name == u"WMA", name == u"WMA" ? CString(u"WMA") : CString(u"WMV"),
                                     kAnalogTvInput, FALSE);
      break;
    case 512:
      if (name == u"H.264" && linker->ActivatePage(86, nullptr) == 1) {
        if (auto* h264 = dynamic_cast<CSettingAtvCfgH264RecordPage*>(linker->GetActivePage())) {
          h264->LoadRecord(CString(u"H.264"));
          h264->ShowRecord();
        }
      }
      break;
    default:
      break;
  }
  if (CWnd* main = GetMainWnd()) main->Invalidate(FALSE);
}

void CSettingAtvCfgRecordPageI::Write() {
  IRecordPageHost* host = Host();
  CVylConfigure* store = Store();
  const CString name = SelectedName();
  // With no selection nothing is written, so an empty list cannot blank the stored format.
  if (host == nullptr || store == nullptr || name.IsEmpty()) return;
  const CString current = DeviceName();
  {
    // The scope ends this device's key before the loop below opens keys for others.
    RecordDeviceKey key(store, current);
    if (key) store->SetSourceRecordFormat(key.get(), kAnalogTvInput, name, FALSE);
  }
  const std::u16string prefix(ModelPrefix(current).GetString());
  for (INT i = 0; i < host->GetDeviceCount(); ++i) {
    const CString other = host->GetDeviceDisplayName(i);
    // The current device is skipped as already written. The prefix may stand anywhere in the other
    // name: with current "X#Y#1" the prefix is "X#Y", and "X#Y#2" receives the format too.
    if (other == current || std::u16string(other.GetString()).find(prefix) == std::u16string::npos) continue;
    RecordDeviceKey key(store, other);
    // A device whose key cannot be opened is passed over and the loop goes on.
    if (key) store->SetSourceRecordFormat(key.get(), kAnalogTvInput, name, FALSE);
  }
}

// Asks before writing a choice that differs from the stored one. After OK has stored the name the
// two are equal and no question appears.
void CSettingAtvCfgRecordPageI::Save() {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  CString stored;
  {
    RecordDeviceKey key(store, DeviceName());
    if (key) store->GetSourceRecordFormat(key.get(), kAnalogTvInput, stored, FALSE);
  }
  if (stored == SelectedName()) return;
  if (!ConfirmSave()) return;
  Write();
}
