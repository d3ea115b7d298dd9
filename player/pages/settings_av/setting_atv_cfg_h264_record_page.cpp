/*
 * Edits one H.264 record of the store. LoadRecord copies it into record_, and Activate lists the
 * device's profiles and levels and shows the record. A change of either runs Refill, which
 * rebuilds the dependent lists and bit-rate limits from the device's offer, and then Reselect,
 * which picks the record's values in them. Collect goes the other way, from controls to record.
 * The OK button stores the result without a question, whereas Save asks first, and only if
 * something shown differs from the store.
 */
#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"

#include <array>
#include <cstring>

#include "platform/mfc/ui/cwnd.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/h264_record_rules.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr UINT kMbOk = 0;
constexpr UINT kCursorMessage = 32;

// The bit is looked up in the device's profile mask, and the code is what the record stores. Each
// bit equals 1 shifted left by its code, and Refill relies on that when it turns the selected code
// back into a mask.
struct ProfileItem {
  INT bit;
  LONG code;
  int textId;
};
constexpr std::array<ProfileItem, 3> kProfileItems{{{1, 0, 449}, {2, 1, 459}, {4, 2, 450}}};

// The number a combo item's data holds, -1 without a selection.
LONG SelectedData(CBitmapComboBox* combo) {
  if (combo == nullptr || combo->GetCurSel() < 0) return -1;
  return static_cast<LONG>(combo->GetItemData(combo->GetCurSel()));
}

// Matches by item data, not by position, because the lists hold only what the device offers and
// positions vary.
void SelectData(CBitmapComboBox* combo, LONG data, bool firstOtherwise) {
  if (combo == nullptr) return;
  for (int i = 0; i < combo->GetCount(); ++i) {
    if (static_cast<LONG>(combo->GetItemData(i)) == data) {
      combo->SetCurSel(i);
      return;
    }
  }
  // An empty list stays without a selection; SelectedData then gives -1 and Collect leaves the
  // record's field alone.
  if (firstOtherwise && combo->GetCount() > 0) combo->SetCurSel(0);
}

void AddItem(CBitmapComboBox* combo, const CString& text, LONG data) {
  if (combo != nullptr) combo->SetItemData(combo->AddString(text), static_cast<DWORD>(data));
}

CString NumberText(LONG value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}

}  // namespace

CSettingAtvCfgH264RecordPage::CSettingAtvCfgH264RecordPage(int pageId, CPageLinker* linker, bool digital, bool hd)
    : CRecordSettingsPage(pageId, linker), digital_(digital), hd_(hd) {}

BOOL CSettingAtvCfgH264RecordPage::Activate() {
  IRecordPageHost* host = Host();
  CVylConfigure* store = Store();
  if (host == nullptr || store == nullptr) return FALSE;
  // The key and the device's profiles before the band: the linker drops a refused page without
  // deactivating it, so a refusal must not have put up the band, timers and controls.
  {
    RecordDeviceKey key(store, DeviceName());
    if (!key) return FALSE;
    BOOL ntsc = TRUE;
    // The flag starts as TRUE, so a call that leaves it untouched results in standard 1.
    store->GetIsNTSC(key.get(), ntsc);
    standard_ = ntsc == 1 ? 1 : 2;
  }
  INT profiles = 0, levels = 0;
  // The query asks whether the input is analog, hence the inverted digital flag.
  if (!host->GetH264SupportProfile(host->GetCurrentDeviceIndex(), digital_ ? FALSE : TRUE, hd_ ? TRUE : FALSE,
                                   standard_, &profiles, &levels)) {
    return FALSE;
  }
  if (!ActivateSettings(Subtitle())) return FALSE;
  // Refill writes these texts into its lists, so they must be loaded before ShowRecord runs.
  optionOff_ = Text(456);
  optionOn_ = Text(457);
  audioUnit_ = Text(454);
  CBitmapComboBox* profile = Combo(kProfileCombo);
  CBitmapComboBox* level = Combo(kLevelCombo);
  if (profile != nullptr) profile->ResetContent();
  if (level != nullptr) level->ResetContent();
  for (const ProfileItem& item : kProfileItems) {
    if (profiles & item.bit) AddItem(profile, Text(item.textId), item.code);
  }
  // The automatic level leads the list.
  if (levels & 0x8000) AddItem(level, Text(7215), kH264AutoLevel);  // the automatic level has no text id of its own
  for (const H264Level& row : kH264Levels) {
    // A level's code is its bit position in the mask: code 3 would be listed when bit 0x8 is set.
    if ((levels & (1 << row.code)) == 0) continue;
    CString text;
    // String 452 is used as a format, so its resource text has to take exactly one string.
    text.Format(Text(452).GetString(), std::u16string(row.text).c_str());
    AddItem(level, text, row.code);
  }
  // Without a loaded record only the profile and level lists are filled, since Refill is reached
  // through ShowRecord.
  if (loaded_) ShowRecord();
  if (Ctrl(kScrollUp) != nullptr) {
    // The page can be activated more than once, so the old rows go before the same ones are added.
    ClearScrollRows();
    AddScrollRow(3732, {kProfileCombo});
    AddScrollRow(3734, {kLevelCombo});
    AddScrollRow(3736, {kSizeCombo});
    AddScrollRow(3743, {kOptionCombo});
    AddScrollRow(3738, {kBitrateEdit, 3740});
    AddScrollRow(3741, {kSampleRateCombo});
    AddScrollRow(3745, {kAudioBitrateCombo, 3886});
    RECT bottom{};
    Ctrl(kScrollUp)->GetWindowRect(&bottom);
    // The rows may extend down to the top edge of the scroll-up button.
    SetScrollBottom(bottom.top);
  }
  return TRUE;
}

void CSettingAtvCfgH264RecordPage::Deactivate() {
  // Collect reads the controls, so it runs before the page is taken down. The edits stay in
  // record_ for the next activation and are not stored here.
  if (loaded_) Collect(&record_);
  DeactivateSettings(Subtitle());
}

void CSettingAtvCfgH264RecordPage::LoadRecord(const CString& name) {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  // The store reports success as 0. Reading into a local keeps a failed read from disturbing the
  // record already held.
  RecordFormatParams record;
  if (store->GetRecordFormatParams(name, &record) == 0) {
    record_ = record;
    name_ = name;
    loaded_ = true;
    return;
  }
  // The HD copy is made from "H.264" when it is missing, and the page goes on editing the copy.
  if (hd_ && store->GetRecordFormatParams(CString(u"H.264"), &record) == 0 &&
      store->SetRecordFormatParams(CString(u"H.264_HD"), &record) == 0) {
    // Reached only when the copy was both read and stored; otherwise the name, the record and
    // loaded_ stay as they were.
    record_ = record;
    name_ = u"H.264_HD";
    loaded_ = true;
  }
}

void CSettingAtvCfgH264RecordPage::ShowRecord() {
  const RecordH264Part& part = record_.part.h264;
  // A mismatch is only traced, and the record is still shown.
  if (!RecordKindFitsName(std::u16string_view(name_.GetString()), record_.kind)) {
    CString fault;
    fault.Format(u"kind %d is not an H.264 record's", record_.kind);
    TraceBadRecord(u"CSettingAtvCfgH264RecordPage::ShowRecord", name_, fault);
  }
  // A code outside its table shows the list's first item.
  struct Shown {
    int ctrlId;
    LONG value;
    const char16_t* field;
  };
  // Profile and level are selected first because Refill takes both from the lists, not from the
  // record.
  for (const Shown& shown : {Shown{kProfileCombo, part.h264Profile, u"h264Profile"},
                             Shown{kLevelCombo, part.h264Level, u"h264Level"}}) {
    CBitmapComboBox* combo = Combo(shown.ctrlId);
    SelectData(combo, shown.value, true);
    // SelectData falls back to the first item, so a selection that differs from the stored value
    // reveals a code the device does not offer. An empty list is not traced.
    if (combo != nullptr && combo->GetCount() > 0 && SelectedData(combo) != shown.value) {
      CString fault;
      fault.Format(u"%s %d is not offered", shown.field, shown.value);
      TraceBadRecord(u"CSettingAtvCfgH264RecordPage::ShowRecord", name_, fault);
    }
  }
  Refill();
  Reselect();
}

void CSettingAtvCfgH264RecordPage::Refill() {
  IRecordPageHost* host = Host();
  const LONG profile = SelectedData(Combo(kProfileCombo));
  const LONG level = SelectedData(Combo(kLevelCombo));
  // A missing selection arrives as -1, and the bounds keep the shifts below in range. On this
  // return, as on a refused query, the dependent lists and limits keep their earlier contents.
  if (host == nullptr || profile < 0 || profile > 2 || level < 0 || level > 15) return;
  INT out[9] = {};
  // The device takes masks, not codes: profile code 1 and level code 5 go out as 2 and 32.
  if (!host->GetH264SupportFormat(host->GetCurrentDeviceIndex(), digital_ ? FALSE : TRUE, hd_ ? TRUE : FALSE,
                                  standard_, 1 << profile, 1 << level, out)) {
    return;
  }
  const INT options = out[0], sizes = out[1], rates = out[6], audio = out[7];
  minimum_ = out[3];
  maximum_ = out[4];
  CBitmapComboBox* size = Combo(kSizeCombo);
  if (size != nullptr) size->ResetContent();
  for (LONG flag : kResolutionListOrder) {
    // Every flag in the list order needs a row that FindResolution knows, because the result is
    // dereferenced directly.
    if (sizes & flag) AddItem(size, CString(std::u16string(FindResolution(flag)->text).c_str()), flag);
  }
  CBitmapComboBox* option = Combo(kOptionCombo);
  if (option != nullptr) option->ResetContent();
  // The two bits are independent: a value of 3 lists both choices, a value of 2 only the one with
  // data 1.
  if (options & 1) AddItem(option, optionOff_, 0);
  if (options & 2) AddItem(option, optionOn_, 1);
  CBitmapComboBox* sample = Combo(kSampleRateCombo);
  if (sample != nullptr) sample->ResetContent();
  for (const H264AudioRateOffer& offer : kH264OfferedAudioRates) {
    if (rates & offer.flag) AddItem(sample, CString(std::u16string(offer.text).c_str()), offer.code);
  }
  CBitmapComboBox* bitrate = Combo(kAudioBitrateCombo);
  if (bitrate != nullptr) bitrate->ResetContent();
  for (LONG code = 0; code < 16; ++code) {
    // 240 kbit/s (flag 0x4000) is never offered.
    if (code == kH264UnofferedAudioBitrateCode || (audio & (1 << code)) == 0) continue;
    CString text;
    text.Format(u"%d ", H264AudioBitrate(code));
    text += audioUnit_;
    AddItem(bitrate, text, code);
  }
}

void CSettingAtvCfgH264RecordPage::Reselect() {
  RecordH264Part& part = record_.part.h264;
  // Sizes are matched by their NTSC dimensions whatever the standard, just as Collect writes them.
  // If no row matches, the flag stays 0, which no offered size has, and the first size is shown.
  LONG sizeFlag = 0;
  for (const ResolutionSize& size : kResolutionSizes) {
    if (size.ntscWidth == part.videoWidth && size.ntscHeight == part.videoHeight) sizeFlag = size.flag;
  }
  struct Shown {
    int ctrlId;
    LONG value;
    const char16_t* field;
  };
  for (const Shown& shown : {Shown{kSizeCombo, sizeFlag, u"size"}, Shown{kOptionCombo, part.encodeOption, u"encodeOption"},
                             Shown{kSampleRateCombo, part.audioRateCode, u"audioRateCode"},
                             Shown{kAudioBitrateCombo, part.audioLevelCode, u"audioLevelCode"}}) {
    CBitmapComboBox* combo = Combo(shown.ctrlId);
    SelectData(combo, shown.value, true);
    // Profile or level can change with no record loaded; record_ is then not a stored record, and
    // there is nothing to trace.
    if (loaded_ && combo != nullptr && combo->GetCount() > 0 && SelectedData(combo) != shown.value) {
      CString fault;
      fault.Format(u"%s %d is not offered", shown.field, shown.value);
      TraceBadRecord(u"CSettingAtvCfgH264RecordPage::Reselect", name_, fault);
    }
  }
  // This alters record_ itself, not just the display. With limits 1000 and 9000, a mean of 12000
  // becomes 5000 with a peak of 9000, while a mean of 4000 with a peak of 10000 keeps its mean and
  // has the peak lowered to 9000.
  if (part.meanBitrate < minimum_ || part.meanBitrate > maximum_) {
    part.meanBitrate = (minimum_ + maximum_) / 2;
    part.peakBitrate = maximum_;
  } else if (part.peakBitrate > maximum_) {
    part.peakBitrate = maximum_;
  }
  if (CWnd* edit = Ctrl(kBitrateEdit)) edit->SetWindowText(NumberText(part.meanBitrate).GetString());
}

// Reads leading spaces, an optional minus and then digits up to the first other character, so
// "12a" gives 12 and an empty field 0. Without the edit control the record's own value is
// returned.
LONG CSettingAtvCfgH264RecordPage::EditNumber() const {
  CWnd* edit = Ctrl(kBitrateEdit);
  if (edit == nullptr) return record_.part.h264.meanBitrate;
  CString text;
  edit->GetWindowText(text);
  long long value = 0;
  const WCHAR* at = text.GetString();
  while (*at == u' ') ++at;
  const bool negative = *at == u'-';
  if (negative) ++at;
  // The limit is tested before each digit, so the value never exceeds 999999999 and fits a LONG:
  // "1234567890" stops at 123456789.
  for (; *at >= u'0' && *at <= u'9' && value < 100000000; ++at) value = value * 10 + (*at - u'0');
  return static_cast<LONG>(negative ? -value : value);
}

// Overlays the controls on the given record. A missing control or an empty selection leaves its
// field unchanged, so the caller must pass a record that is already filled.
void CSettingAtvCfgH264RecordPage::Collect(RecordFormatParams* record) const {
  RecordH264Part& part = record->part.h264;
  // The output path is cleared on every call, so a record stored from this page carries none.
  std::memset(record->outputPath, 0, sizeof record->outputPath);
  if (const LONG profile = SelectedData(Combo(kProfileCombo)); profile >= 0) part.h264Profile = profile;
  if (const LONG level = SelectedData(Combo(kLevelCombo)); level >= 0) part.h264Level = level;
  // Size data are flag bits, so a real size is above 0.
  if (const LONG flag = SelectedData(Combo(kSizeCombo)); flag > 0) {
    if (const ResolutionSize* size = FindResolution(flag)) {
      part.videoWidth = size->ntscWidth;
      part.videoHeight = size->ntscHeight;
      if (digital_) part.downScaleMode = H264DownScaleForSize(flag, part.downScaleMode);
    }
  }
  if (const LONG option = SelectedData(Combo(kOptionCombo)); option >= 0) part.encodeOption = option;
  if (Ctrl(kBitrateEdit) != nullptr) {
    part.meanBitrate = EditNumber();
    // The peak rate has no control here; it is passed along with the mean and the current limits
    // so that both can be adjusted together.
    KeepH264Bitrates(minimum_, maximum_, &part.meanBitrate, &part.peakBitrate);
  }
  if (const LONG rate = SelectedData(Combo(kSampleRateCombo)); rate >= 0) part.audioRateCode = rate;
  if (const LONG audio = SelectedData(Combo(kAudioBitrateCombo)); audio >= 0) part.audioLevelCode = audio;
}

void CSettingAtvCfgH264RecordPage::Save() {
  CVylConfigure* store = Store();
  RecordFormatParams stored;
  // The comparison uses a fresh copy from the store, because record_ may already contain edits
  // that Deactivate collected.
  if (store == nullptr || !loaded_ || store->GetRecordFormatParams(name_, &stored) != 0) return;
  // Collecting into a copy leaves record_ as it was if the user cancels.
  RecordFormatParams shown = record_;
  Collect(&shown);
  const RecordH264Part& a = stored.part.h264;
  const RecordH264Part& b = shown.part.h264;
  // Only fields with a control are compared. A difference in the output path, the peak rate or the
  // down-scale mode alone raises no question.
  if (a.h264Profile == b.h264Profile && a.h264Level == b.h264Level && a.videoWidth == b.videoWidth &&
      a.videoHeight == b.videoHeight && a.encodeOption == b.encodeOption && a.meanBitrate == b.meanBitrate &&
      a.audioRateCode == b.audioRateCode && a.audioLevelCode == b.audioLevelCode) {
    return;
  }
  if (!ConfirmSave()) return;
  // record_ follows only when the store has accepted the new values.
  if (store->SetRecordFormatParams(name_, &shown) == 0) record_ = shown;
}

// A new size replaces whatever bit rate was typed with the one belonging to that size; record_ is
// not touched until the next Collect.
void CSettingAtvCfgH264RecordPage::SizeChanged() {
  const LONG flag = SelectedData(Combo(kSizeCombo));
  if (flag <= 0) return;
  if (CWnd* edit = Ctrl(kBitrateEdit)) edit->SetWindowText(NumberText(H264BitrateForSize(flag)).GetString());
}

void CSettingAtvCfgH264RecordPage::CheckBitrate() {
  const LONG value = EditNumber();
  // Both limits are themselves allowed.
  if (value >= minimum_ && value <= maximum_) return;
  if (IRecordPageHost* host = Host()) {
    CString text;
    text.Format(Text(1008).GetString(), minimum_, maximum_);
    host->ShowMessageBox(text, name_, kMbOk);
  }
  if (CWnd* edit = Ctrl(kBitrateEdit)) {
    // An out-of-range entry gives way to the middle of the range, 5000 for limits 1000 and 9000,
    // and the focus goes back to the field.
    edit->SetWindowText(NumberText((minimum_ + maximum_) / 2).GetString());
    edit->SetFocus();
  }
}

void CSettingAtvCfgH264RecordPage::ShowPosition(HWND control) {
  CWnd* label = Ctrl(kPositionLabel);
  CString text;
  // Without text for the control, the label keeps what it showed.
  if (label != nullptr && GetScrollPositionText(control, &text)) label->SetWindowText(text.GetString());
}

BOOL CSettingAtvCfgH264RecordPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // Code 1 is the combo box's selection-change notification. Refill has to come before Reselect,
    // which needs the new lists and limits.
    if ((id == kProfileCombo || id == kLevelCombo) && code == 1) {
      Refill();
      Reselect();
      if (result != nullptr) *result = 1;
      return TRUE;
    }
    // Unlike the profile and level cases, this one goes on to the page base as well.
    if (id == kSizeCombo && code == 1) SizeChanged();
    // Code 512 is the edit control's loss of focus, so the number is checked when the user leaves
    // the field and not at each keystroke.
    if (id == kBitrateEdit && code == 512) {
      CheckBitrate();
      if (result != nullptr) *result = 1;
      return TRUE;
    }
  }
  // For this message wParam holds the window under the cursor, so the label follows the mouse.
  if (msg == kCursorMessage && Ctrl(kPositionLabel) != nullptr) ShowPosition(reinterpret_cast<HWND>(wParam));
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingAtvCfgH264RecordPage::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (id) {
    case kOkButton: {
      CVylConfigure* store = Store();
      if (loaded_ && store != nullptr) {
        // OK collects and stores without comparing or asking, and the page is left whatever the
        // store answers.
        Collect(&record_);
        store->SetRecordFormatParams(name_, &record_);
      }
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    }
    // Cancel leaves without writing to the store.
    case kCancelButton:
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kScrollUp:
      ScrollUp(FALSE);
      return;
    case kScrollDown:
      ScrollDown(FALSE);
      return;
    // The selection changes as the frame routes them today.
    case kProfileCombo:
    case kLevelCombo:
      // Reselect works from record_, so picks made in the dependent lists since the last Collect
      // give way to the record's values.
      Refill();
      Reselect();
      return;
    case kSizeCombo:
      SizeChanged();
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingAtvCfgH264RecordPage::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) {
    // Up from OK goes to the video window if it takes part, else to Cancel. Left and Right lead to
    // the profile list from the video window, OK and Cancel, and to OK from anywhere else, so the
    // kFocusAny row must follow those three.
    constexpr std::array<ArrowRule, 9> kRules{{
        {VK_UP, kFocusVideo, kCancelButton},
        {VK_UP, kOkButton, kFocusVideo, kCancelButton},
        {VK_DOWN, kFocusVideo, kOkButton},
        {VK_DOWN, kCancelButton, kFocusVideo, kOkButton},
        // The next control after Cancel in the tab order: the first row.
        {0, kFocusVideo, kProfileCombo},
        {0, kOkButton, kProfileCombo},
        {0, kCancelButton, kProfileCombo},
        {0, kFocusAny, kOkButton},
        {VK_UP, kFocusAny, kFocusPageBase},
    }};
    if (MoveFocusByRules(key, kRules)) return;
    CVylPage::OnKeyDown(key, repeat, flags);
    // The page base has moved the focus by now, so the label is set for the control that holds it
    // after the key.
    if (CWnd* focus = CWnd::GetFocus()) ShowPosition(focus->m_hWnd);
    return;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
