/*
 * Edits MPEG-family records: frame size, video bit rate, audio sample rate and audio bit rate.
 * LoadRecord either shows the stored record as it is or goes on to AskDevice, which fills the
 * lists and the allowed bit rate range from the capture device. range_ tells which of these
 * happened, or that the query failed, and controls range checks, stepping and writing. bitrate_ is
 * the last accepted rate, while the edit box may hold a number not yet checked. Collect reads the
 * controls over a copy of record_ for both Write and Save.
 */
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"

#include <array>
#include <cstring>

#include "platform/mfc/ui/cwnd.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/mpeg_record_rules.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr INT kAnalogTvInput = 1;
constexpr INT kHdmiInput = 12;
constexpr UINT kMbOk = 0;
using Page = CSettingAtvCfgRecordPageIIs;
// AskDevice enables all of these for each format and disables them again for VCD and SVCD.
constexpr std::array<int, 6> kEditControls{Page::kSizeCombo,         Page::kBitrateEdit, Page::kSampleRateCombo,
                                           Page::kAudioBitrateCombo, Page::kBitrateUp,   Page::kBitrateDown};

// A code without a case of its own, MPEG2 included, gives the MPEG2 kind.
LONG KindOfCode(LONG code) {
  switch (code) {
    case kFormatFlagMpeg1: return kRecordKindMpeg1;
    case kFormatFlagVcd: return kRecordKindVcd;
    case kFormatFlagSvcd: return kRecordKindSvcd;
    case kFormatFlagDvd: return kRecordKindDvd;
    default: return kRecordKindMpeg2;
  }
}

// The leading decimal number of a text ("%d" as the edit box and the rate items show it).
LONG ParseNumber(const CString& text) {
  // Skips spaces, accepts one minus sign and ignores what follows the digits: " 6000 x" gives
  // 6000. A text without digits gives 0.
  const WCHAR* at = text.GetString();
  while (*at == u' ') ++at;
  bool negative = false;
  if (*at == u'-') {
    negative = true;
    ++at;
  }
  long long value = 0;
  // Stops after nine significant digits, so the result fits a LONG however much was typed.
  for (; *at >= u'0' && *at <= u'9' && value < 100000000; ++at) value = value * 10 + (*at - u'0');
  return static_cast<LONG>(negative ? -value : value);
}

CString NumberText(LONG value) {
  CString text;
  text.Format(u"%d", value);
  return text;
}

// The size flag that a stored record shows when the device is not asked: HD widths give their
// flag whatever the height; other HD sizes give none.
LONG StoredSizeFlag(LONG width, LONG height) {
  if (width == 1280) return kRes1280x720;
  if (width == 1440) return kRes1440x1080;
  if (width == 1920) return kRes1920x1080;
  std::array<LONG, 7> sd{kRes160x120, kRes320x240, kRes352x240, kRes352x480, kRes480x480, kRes640x480, kRes720x480};
  // The result is an index into sd, not a flag. No match becomes 0, which offers FillSizes no
  // size.
  const int item = MatchSizeItem(sd, width, height);
  return item >= 0 ? sd[static_cast<size_t>(item)] : 0;
}

}  // namespace

CSettingAtvCfgRecordPageIIs::CSettingAtvCfgRecordPageIIs(int pageId, CPageLinker* linker, bool hd)
    : CRecordSettingsPage(pageId, linker), hd_(hd) {}

BOOL CSettingAtvCfgRecordPageIIs::Activate() {
  IRecordPageHost* host = Host();
  if (host == nullptr || Store() == nullptr) return FALSE;
  // Loading the record needs the device key, and the linker drops a refused page without
  // deactivating it: the key is checked before the band, timers and controls go up.
  if (!RecordDeviceKey(Store(), DeviceName())) return FALSE;
  // The HD page has its own subtitle, whatever kind of device is present.
  const int subtitle = hd_ ? 573 : (host->IsOnlyCaptureDevice() ? 641 : 115);
  if (!ActivateSettings(subtitle)) return FALSE;
  // A page without a format code takes the format from the store and shows the record without a
  // device query. That load sets the code, so a later activation normally asks the device.
  return LoadRecord(formatCode_ == 0 ? 1 : 0);
}

void CSettingAtvCfgRecordPageIIs::Deactivate() { DeactivateSettings(hd_ ? 573 : 115); }

// The HD page edits one fixed record, so formatCode_ does not influence the name there.
CString CSettingAtvCfgRecordPageIIs::RecordName() const {
  if (hd_) return CString(u"MPEG2_HD");
  return CString(std::u16string(FormatFlagToName(formatCode_)).c_str());
}

// A non-zero argument derives the format from the input's stored name; zero uses the formatCode_
// set beforehand.
BOOL CSettingAtvCfgRecordPageIIs::LoadRecord(int fromSource) {
  CVylConfigure* store = Store();
  if (store == nullptr) return FALSE;
  if (fromSource != 0) {
    CString name;
    {
      RecordDeviceKey key(store, DeviceName());
      if (!key) return FALSE;
      store->GetSourceRecordFormat(key.get(), hd_ ? kHdmiInput : kAnalogTvInput, name, FALSE);
    }
    formatCode_ = FormatNameToFlag(std::u16string_view(name.GetString()));
    // There is no range in this mode: Collect accepts whatever rate the box holds, Step does
    // nothing and the focus check is skipped.
    range_ = Range::kNotAsked;
    store->GetRecordFormatParams(hd_ ? CString(u"MPEG2_HD") : name, &record_);
    bitrate_ = record_.part.mpeg.videoBitrate;
    const LONG size = StoredSizeFlag(record_.part.mpeg.videoWidth, record_.part.mpeg.videoHeight);
    // Offers just the size of the stored record, or none when its width and height match no flag.
    FillSizes(size);
    // Offering 0 empties both rate lists. The lines below then add the stored value as the single
    // item and select it, even if it is in neither table.
    FillRates(kSampleRateCombo, kMpegSampleRates, 0, 0);
    FillRates(kAudioBitrateCombo, kMpegAudioBitrates, 0, 0);
    if (CBitmapComboBox* combo = Combo(kSampleRateCombo)) {
      combo->SetCurSel(combo->AddString(NumberText(record_.part.mpeg.audioSampleRate)));
    }
    if (CBitmapComboBox* combo = Combo(kAudioBitrateCombo)) {
      combo->SetCurSel(combo->AddString(NumberText(record_.part.mpeg.audioBitrate)));
    }
    ShowBitrate();
    return TRUE;
  }
  // A record that cannot be read leaves the copy as it was; the lists still come from the device.
  if (store->GetRecordFormatParams(RecordName(), &record_) != 0 && record_.kind == 0 && formatCode_ != kFormatFlagMpeg1) {
    // Reached when the record could not be read and the copy still has kind 0. The kind then
    // follows the format code, so what Write stores later has a kind to go with its name. MPEG1 is
    // left out and keeps 0.
    record_.kind = KindOfCode(formatCode_);
  }
  bitrate_ = record_.part.mpeg.videoBitrate;
  // A mismatch is only traced; loading continues with the record as it is.
  if (!RecordKindFitsName(std::u16string_view(RecordName().GetString()), record_.kind)) {
    CString fault;
    fault.Format(u"kind %d is not this format's", record_.kind);
    TraceBadRecord(u"CSettingAtvCfgRecordPageIIs::LoadRecord", RecordName(), fault);
  }
  return AskDevice();
}

// Fills the lists and the range for formatCode_. It expects record_ and bitrate_ to be loaded
// already, since it selects and adjusts by them.
BOOL CSettingAtvCfgRecordPageIIs::AskDevice() {
  IRecordPageHost* host = Host();
  CVylConfigure* store = Store();
  {
    RecordDeviceKey key(store, DeviceName());
    if (!key) return FALSE;
    BOOL ntsc = TRUE;
    // A failed read keeps the previous standard, which the query below and Collect both use.
    if (store->GetIsNTSC(key.get(), ntsc) == 0) ntsc_ = ntsc;
  }
  // Undoes what an earlier VCD, SVCD or DVD load disabled.
  for (int id : kEditControls) EnableCtrl(id, TRUE);
  INT out[12] = {};
  LONG sizes = 0, audioRates = 0, sampleRates = 0;
  // Zeroed so that no range from an earlier format survives a failed query.
  minimum_ = maximum_ = 0;
  const bool known = formatCode_ == kFormatFlagMpeg1 || formatCode_ == kFormatFlagMpeg2 || formatCode_ == kFormatFlagVcd ||
                     formatCode_ == kFormatFlagSvcd || formatCode_ == kFormatFlagDvd;
  // A failed query offers nothing: the lists stay empty and OK writes nothing.
  range_ = Range::kFailed;
  if (known && host->GetMpegSupportFormat(host->GetCurrentDeviceIndex(), formatCode_, ntsc_, hd_ ? TRUE : FALSE, out)) {
    range_ = Range::kAsked;
    // The answer's layout depends on the format: VCD has its audio rates at 1 and sample rates at
    // 2, SVCD its range at 0 and 1 and audio rates at 2, and the rest use 0, 1, 2, 8 and 9. Sizes
    // and rates are bit masks, the range is plain numbers.
    switch (formatCode_) {
      case kFormatFlagVcd:
        audioRates = out[1];
        sampleRates = out[2];
        sizes = kRes352x240;
        // Equal bounds pin the rate: any other stored value is replaced below by (1152 + 1152) / 2
        // = 1152.
        minimum_ = maximum_ = 1152;
        break;
      case kFormatFlagSvcd:
        minimum_ = out[0];
        maximum_ = out[1];
        audioRates = out[2];
        sizes = kRes480x480;
        // A mask for FillRates, not a rate.
        sampleRates = 2;
        break;
      default:
        sizes = out[0];
        minimum_ = out[1];
        maximum_ = out[2];
        audioRates = out[8];
        sampleRates = out[9];
        break;
    }
  }
  // These two formats show their values but allow no editing.
  if (formatCode_ == kFormatFlagVcd || formatCode_ == kFormatFlagSvcd) {
    for (int id : kEditControls) EnableCtrl(id, FALSE);
  }
  if (formatCode_ == kFormatFlagDvd) EnableCtrl(kSampleRateCombo, FALSE);
  FillSizes(sizes);
  // Needs the new range and must precede ShowBitrate. With a range of 2000 to 8000, a stored 9500
  // becomes 5000, or 8000 on the HD page. After a failed query the range is 0 to 0 and the box
  // shows 0.
  if (bitrate_ < minimum_ || bitrate_ > maximum_) bitrate_ = hd_ ? maximum_ : (minimum_ + maximum_) / 2;
  FillRates(kSampleRateCombo, kMpegSampleRates, sampleRates, record_.part.mpeg.audioSampleRate);
  FillRates(kAudioBitrateCombo, kMpegAudioBitrates, audioRates, record_.part.mpeg.audioBitrate);
  ShowBitrate();
  return TRUE;
}

void CSettingAtvCfgRecordPageIIs::FillSizes(LONG offered) {
  // Kept in item order, because SizeChanged and Collect turn the selected index back into a flag
  // through this list.
  sizeFlags_ = SizeListFlags(offered, true);
  CBitmapComboBox* combo = Combo(kSizeCombo);
  if (combo == nullptr) return;
  combo->ResetContent();
  for (LONG flag : sizeFlags_) {
    const std::u16string text(FindResolution(flag)->text);
    combo->AddString(text.c_str());
  }
  if (sizeFlags_.empty()) return;
  const int match = MatchSizeItem(sizeFlags_, record_.part.mpeg.videoWidth, record_.part.mpeg.videoHeight);
  // A size the device does not offer falls back to the first item.
  combo->SetCurSel(match >= 0 ? match : 0);
}

// Adds the table rows whose flag is set in the mask and selects the wanted value, else the first
// item. A mask of 0 leaves the list empty and unselected.
void CSettingAtvCfgRecordPageIIs::FillRates(int ctrlId, std::span<const RateFlag> table, LONG offered, LONG selected) {
  CBitmapComboBox* combo = Combo(ctrlId);
  if (combo == nullptr) return;
  combo->ResetContent();
  int match = -1;
  for (const RateFlag& rate : table) {
    if ((offered & rate.flag) == 0) continue;
    const int index = combo->AddString(NumberText(rate.value));
    if (rate.value == selected) match = index;
  }
  if (combo->GetCount() > 0) combo->SetCurSel(match >= 0 ? match : 0);
}

void CSettingAtvCfgRecordPageIIs::ShowBitrate() {
  if (CWnd* edit = Ctrl(kBitrateEdit)) edit->SetWindowText(NumberText(bitrate_).GetString());
}

// Reads what is in the box now, which may differ from bitrate_. Without the control it falls back
// to bitrate_.
LONG CSettingAtvCfgRecordPageIIs::EditBitrate() const {
  CWnd* edit = Ctrl(kBitrateEdit);
  if (edit == nullptr) return bitrate_;
  CString text;
  edit->GetWindowText(text);
  return ParseNumber(text);
}

bool CSettingAtvCfgRecordPageIIs::EditBitrateInRange() const {
  const LONG value = EditBitrate();
  // Both bounds are allowed, so a range of 1152 to 1152 accepts 1152.
  return value >= minimum_ && value <= maximum_;
}

void CSettingAtvCfgRecordPageIIs::ShowRangeMessage() {
  IRecordPageHost* host = Host();
  if (host == nullptr) return;
  CString text;
  // Text 1008 serves as the format string and must take two integers, minimum first.
  text.Format(Text(1008).GetString(), minimum_, maximum_);
  host->ShowMessageBox(text, Text(244), kMbOk);
}

// Accepts or rejects the typed rate. A rejected one is replaced by the last accepted rate and the
// focus returns to the box. Without a range from the device any number is accepted.
void CSettingAtvCfgRecordPageIIs::CheckEditBitrate() {
  if (range_ == Range::kAsked && !EditBitrateInRange()) {
    ShowRangeMessage();
    ShowBitrate();
    SetFocusTo(kBitrateEdit);
    return;
  }
  bitrate_ = EditBitrate();
  // Writes the parsed number back, so a text like "6000x" becomes "6000".
  ShowBitrate();
}

// Puts a rate suggested for the new size into the box without comparing it to the range; Collect
// does that when the page is written.
void CSettingAtvCfgRecordPageIIs::SizeChanged() {
  CBitmapComboBox* combo = Combo(kSizeCombo);
  if (combo == nullptr) return;
  const int index = combo->GetCurSel();
  if (index < 0 || static_cast<size_t>(index) >= sizeFlags_.size()) return;
  // Only the edit box changes; the step buttons keep working from the current bit rate.
  const LONG rate = MpegBitrateForSize(sizeFlags_[static_cast<size_t>(index)], formatCode_ == kFormatFlagMpeg1);
  if (CWnd* edit = Ctrl(kBitrateEdit)) edit->SetWindowText(NumberText(rate).GetString());
}

void CSettingAtvCfgRecordPageIIs::Step(bool up) {
  if (range_ != Range::kAsked) return;  // no range to step within
  // Starts from bitrate_, not from the box, so a suggested rate still waiting there is overwritten
  // by the result.
  const BitrateStep step = StepBitrate(bitrate_, minimum_, maximum_, up);
  if (step.atBound) ShowRangeMessage();
  bitrate_ = step.bitrate;
  ShowBitrate();
}

// Fills the whole record even when it returns false; the result tells whether the bit rate may be
// stored. Fields whose combo has no selection keep the loaded values.
bool CSettingAtvCfgRecordPageIIs::Collect(RecordFormatParams* out) const {
  *out = record_;
  std::memset(out->outputPath, 0, sizeof out->outputPath);
  RecordMpegPart& part = out->part.mpeg;
  if (CBitmapComboBox* sizes = Combo(kSizeCombo)) {
    const int index = sizes->GetCurSel();
    if (index >= 0 && static_cast<size_t>(index) < sizeFlags_.size()) {
      const ResolutionSize* size = FindResolution(sizeFlags_[static_cast<size_t>(index)]);
      part.videoWidth = ntsc_ ? size->ntscWidth : size->palWidth;
      part.videoHeight = ntsc_ ? size->ntscHeight : size->palHeight;
    }
  }
  // Taken from the box rather than bitrate_, so a number that has not passed the focus check is
  // still compared with the range below.
  part.videoBitrate = EditBitrate();
  CString text;
  if (CBitmapComboBox* rates = Combo(kSampleRateCombo); rates != nullptr && rates->GetCurSel() >= 0) {
    rates->GetLBText(rates->GetCurSel(), text);
    part.audioSampleRate = ParseNumber(text);
  }
  if (CBitmapComboBox* rates = Combo(kAudioBitrateCombo); rates != nullptr && rates->GetCurSel() >= 0) {
    rates->GetLBText(rates->GetCurSel(), text);
    part.audioBitrate = ParseNumber(text);
  }
  return range_ == Range::kNotAsked || (part.videoBitrate >= minimum_ && part.videoBitrate <= maximum_);
}

BOOL CSettingAtvCfgRecordPageIIs::Write() {
  // Without an answer from the device there are no lists to choose from, so the stored record is
  // left alone.
  if (range_ == Range::kFailed) return FALSE;
  RecordFormatParams record;
  if (!Collect(&record)) {
    // The number a size change put into the box is checked here as the focus check would.
    ShowRangeMessage();
    // Shows the last accepted rate again in place of the refused number.
    ShowBitrate();
    SetFocusTo(kBitrateEdit);
    return FALSE;
  }
  CVylConfigure* store = Store();
  if (store == nullptr || store->SetRecordFormatParams(RecordName(), &record) != 0) return FALSE;
  // The page's copy and its accepted rate change only after the store has taken the record.
  record_ = record;
  bitrate_ = record.part.mpeg.videoBitrate;
  return TRUE;
}

void CSettingAtvCfgRecordPageIIs::Save() {
  if (range_ == Range::kFailed) return;
  CVylConfigure* store = Store();
  RecordFormatParams stored;
  if (store == nullptr || store->GetRecordFormatParams(RecordName(), &stored) != 0) return;
  RecordFormatParams shown;
  // The result can be ignored here: the record is filled either way, and Write repeats the range
  // check once the user has confirmed.
  Collect(&shown);
  const RecordMpegPart& a = stored.part.mpeg;
  const RecordMpegPart& b = shown.part.mpeg;
  // Only the five values with controls count as a change; the cleared output path does not.
  if (a.videoWidth == b.videoWidth && a.videoHeight == b.videoHeight && a.videoBitrate == b.videoBitrate &&
      a.audioSampleRate == b.audioSampleRate && a.audioBitrate == b.audioBitrate) {
    return;
  }
  if (!ConfirmSave()) return;
  Write();
}

BOOL CSettingAtvCfgRecordPageIIs::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_COMMAND) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    bool mine = true;
    // Code 512 is EN_KILLFOCUS and code 1 CBN_SELCHANGE. Changes of the two audio lists are
    // claimed without further work, since Collect reads them later.
    if (id == kBitrateEdit && code == 512) CheckEditBitrate();
    else if (id == kSizeCombo && code == 1) SizeChanged();
    else if ((id == kSampleRateCombo || id == kAudioBitrateCombo) && code == 1) {
    } else {
      mine = false;
    }
    if (mine) {
      if (result != nullptr) *result = 1;
      return TRUE;
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingAtvCfgRecordPageIIs::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (id) {
    case kCancelButton:
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kOkButton:
      // The page stays open when Write refuses the rate or the store fails, so the user can
      // correct or cancel. After a failed device query nothing can be written, and OK just leaves.
      if ((Write() || range_ == Range::kFailed) && linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kBitrateUp:
      Step(true);
      return;
    case kBitrateDown:
      Step(false);
      return;
    case kSizeCombo:
      SizeChanged();  // the selection change as the frame routes it today
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingAtvCfgRecordPageIIs::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) {
    const bool svcd = formatCode_ == kFormatFlagSvcd;
    // The target from OK and Cancel follows the format: the size list in general, the bit rate box
    // for SVCD, and OK itself for VCD.
    const int sideTarget = svcd ? kBitrateEdit : (formatCode_ == kFormatFlagVcd ? kOkButton : kSizeCombo);
    std::vector<ArrowRule> rules{
        {VK_UP, kFocusVideo, kCancelButton},
        {VK_UP, kOkButton, kFocusVideo, kCancelButton},
        {VK_DOWN, kFocusVideo, kOkButton},
        {VK_DOWN, kCancelButton, kFocusVideo, kOkButton},
        {VK_UP, kSizeCombo, kAudioBitrateCombo},
        {VK_DOWN, kAudioBitrateCombo, kSizeCombo},
        {0, kOkButton, sideTarget},
        {0, kCancelButton, sideTarget},
        {0, kFocusAny, kOkButton},
    };
    if (svcd) {
      rules.push_back({VK_UP, kBitrateEdit, kBitrateUp});
      rules.push_back({VK_DOWN, kBitrateUp, kBitrateEdit});
    }
    // Arrow keys that the rules do not handle go on to the base class, like other keys.
    if (MoveFocusByRules(key, rules)) return;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
