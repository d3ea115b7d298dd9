/*
 * Edits the AVI or WAV record, whose codec names, frame size and audio format are picked from
 * lists the capture device supplies. LoadRecord reads the record into record_ and fills the
 * combos; a new audio compressor refills just the audio formats, which depend on it. Collect lays
 * the selections over a copy of record_, Write stores the result, and Save compares it with the
 * store before asking. formatCode_ selects the AVI or WAV part and the record name, so it must be
 * set before LoadRecord; while it is 0, Write and Save do nothing.
 */
#include "player/pages/settings_av/setting_atv_cfg_record_page_iim.h"

#include <cstring>

#include "platform/mfc/ui/cwnd.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/mpeg_record_rules.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/pages/page_linker.h"

namespace {

// Little-endian and unsigned: the bytes 0x80 0xBB give 0xBB80, or 48000. The caller must keep the
// offset inside the 18 bytes.
LONG Read16(const std::array<BYTE, 18>& f, size_t at) { return f[at] | (f[at + 1] << 8); }
LONG Read32(const std::array<BYTE, 18>& f, size_t at) {
  // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted by
  // 24 would not fit a signed int. The bytes 44 AC 00 00 (hex) give 44100.
  return static_cast<LONG>(f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24));
}

// Cuts a long name to one character less than the field, so a terminating zero remains. The whole
// field is cleared first because Save compares fields byte by byte, and leftovers behind a shorter
// name would count as a change.
void CopyName(WCHAR (&field)[kRecordCodecChars], const CString& name) {
  std::memset(field, 0, sizeof field);
  const std::u16string text(name.GetString());
  std::memcpy(field, text.data(), std::min(text.size(), kRecordCodecChars - 1) * sizeof(WCHAR));
}

// Stops at the field's end as well as at a zero, so a field filled to its last character is not
// read past.
CString NameOf(const WCHAR (&field)[kRecordCodecChars]) {
  std::u16string text;
  for (size_t i = 0; i < kRecordCodecChars && field[i] != 0; ++i) text.push_back(field[i]);
  return CString(text.c_str());
}

}  // namespace

CSettingAtvCfgRecordPageIIm::CSettingAtvCfgRecordPageIIm(int pageId, CPageLinker* linker, bool hd)
    : CRecordSettingsPage(pageId, linker), hd_(hd) {}

// The text is both the list item and the carrier of the numbers: FillAudioFormats finds the stored
// format by comparing texts, and Collect gets the values back through ParseAudioFormat. A change
// of layout has to be made in the parser too. 48000, 16, 2 and 192000 give "48000 Hz  16 bit   2
// Ch  192000 bps".
CString CSettingAtvCfgRecordPageIIm::AudioFormatText(LONG rate, LONG bits, LONG channels, LONG bytesPerSecond) {
  CString text;
  text.Format(u"%5d Hz  %2d bit  %2d Ch  %5d bps", rate, bits, channels, bytesPerSecond);
  return text;
}

bool CSettingAtvCfgRecordPageIIm::ParseAudioFormat(const CString& text, std::array<LONG, 4>* values) {
  // "%d Hz  %2d bit  %2d Ch  %d bps": four numbers, each followed by its unit.
  static constexpr const char16_t* kUnits[4] = {u" Hz", u" bit", u" Ch", u" bps"};
  const std::u16string s(text.GetString());
  size_t at = 0;
  // Each round skips the padding, reads digits and requires the matching unit: " 8000 Hz   8 bit
  // 1 Ch   8000 bps" gives 8000, 8, 1, 8000. Numbers read before a mismatch stay in the array, so
  // callers must heed the result.
  for (size_t n = 0; n < 4; ++n) {
    while (at < s.size() && s[at] == u' ') ++at;
    long long value = 0;
    const size_t start = at;
    // The limit stops after nine significant digits, which still fit a LONG. A further digit is
    // left unread, fails the unit check and makes the text invalid.
    for (; at < s.size() && s[at] >= u'0' && s[at] <= u'9' && value < 100000000; ++at) value = value * 10 + (s[at] - u'0');
    // No digits is a failure, so the empty text of a combo without selection is refused at the
    // first number.
    if (at == start || s.compare(at, std::char_traits<char16_t>::length(kUnits[n]), kUnits[n]) != 0) return false;
    at += std::char_traits<char16_t>::length(kUnits[n]);
    (*values)[n] = static_cast<LONG>(value);
  }
  return true;
}

int CSettingAtvCfgRecordPageIIm::SizeItemFor(const std::vector<LONG>& flags, LONG width, LONG height) {
  const int match = MatchSizeItem(flags, width, height);
  // An empty list passes the negative result on, and LoadRecord then selects nothing.
  if (match >= 0 || flags.empty()) return match;
  // Nothing matches: the first item from the 352x240 pair on, else the first item.
  for (size_t i = 0; i < flags.size(); ++i) {
    // Compares the flag values themselves, so the outcome depends on the numeric order of the size
    // flags as well as on the list order.
    if (flags[i] >= kRes352x240) return static_cast<int>(i);
  }
  return 0;
}

CString CSettingAtvCfgRecordPageIIm::RecordName() const {
  const std::u16string name(FormatFlagToName(formatCode_));
  // The HD flag redirects just the AVI record; another format keeps its name on the HD page.
  if (hd_ && name == u"AVI") return CString(u"AVI_HD");
  return CString(name.c_str());
}

BOOL CSettingAtvCfgRecordPageIIm::Activate() {
  IRecordPageHost* host = Host();
  if (host == nullptr || Store() == nullptr) return FALSE;
  // Loading a record needs the device key, and the linker drops a refused page without
  // deactivating it: the key is checked before the band, timers and controls go up.
  if (formatCode_ != 0 && !RecordDeviceKey(Store(), DeviceName())) return FALSE;
  // Comes before LoadRecord, which fills the controls.
  if (!ActivateSettings(host->IsOnlyCaptureDevice() ? 641 : 115)) return FALSE;
  // With code 0 the page comes up with its lists unfilled, and whoever opened it sets the code and
  // calls LoadRecord, as the analog format page does.
  return formatCode_ != 0 ? LoadRecord() : TRUE;
}

void CSettingAtvCfgRecordPageIIm::Deactivate() { DeactivateSettings(115); }

// Selects the wanted name, or the first item when the device does not offer it. Of two equal names
// the later one is selected; an empty list gets no selection.
void CSettingAtvCfgRecordPageIIm::FillNames(int ctrlId, const std::vector<CString>& names, const CString& selected) {
  CBitmapComboBox* combo = Combo(ctrlId);
  if (combo == nullptr) return;
  combo->ResetContent();
  int match = -1;
  for (const CString& name : names) {
    const int index = combo->AddString(name);
    if (name == selected) match = index;
  }
  if (combo->GetCount() > 0) combo->SetCurSel(match >= 0 ? match : 0);
}

// Empty without a combo or a selection, which Collect takes as "keep the record's value".
CString CSettingAtvCfgRecordPageIIm::SelectedText(int ctrlId) const {
  CString text;
  CBitmapComboBox* combo = Combo(ctrlId);
  if (combo != nullptr && combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), text);
  return text;
}

// Reads the record and rebuilds the lists. It may run repeatedly on one page with different format
// codes, so it resets what an earlier format left behind.
BOOL CSettingAtvCfgRecordPageIIm::LoadRecord() {
  IRecordPageHost* host = Host();
  CVylConfigure* store = Store();
  if (host == nullptr || store == nullptr) return FALSE;
  {
    RecordDeviceKey key(store, DeviceName());
    if (!key) return FALSE;
    BOOL ntsc = TRUE;
    // A failed read keeps the previous standard, TRUE at first. It affects both the size query
    // here and the width and height that Collect stores.
    if (store->GetIsNTSC(key.get(), ntsc) == 0) ntsc_ = ntsc;
  }
  // A record that cannot be read leaves the copy as it was; the lists still come from the device.
  store->GetRecordFormatParams(RecordName(), &record_);
  const INT index = host->GetCurrentDeviceIndex();
  CString audioCodec;
  // WAV has no picture: both video combos show a single "None" and are disabled, and no size flags
  // remain.
  if (IsWav()) {
    audioCodec = NameOf(record_.part.wav.audioCodec);
    for (int id : {kVideoCodecCombo, kSizeCombo}) {
      if (CBitmapComboBox* combo = Combo(id)) {
        combo->ResetContent();
        combo->SetCurSel(combo->AddString(u"None"));
      }
      EnableCtrl(id, FALSE);
    }
    sizeFlags_.clear();
  } else {
    audioCodec = NameOf(record_.part.avi.audioCodec);
    // Enabled again because an earlier WAV load on this page may have disabled them.
    for (int id : {kVideoCodecCombo, kSizeCombo}) EnableCtrl(id, TRUE);
    std::vector<CString> video;
    host->GetAviVideoCodecs(index, &video);
    FillNames(kVideoCodecCombo, video, NameOf(record_.part.avi.videoCodec));
    INT sizes = 0;
    // A failed query counts as no sizes, whatever it left in the variable.
    if (!host->GetCapturePinSizes(index, ntsc_, hd_ ? TRUE : FALSE, &sizes)) sizes = 0;
    sizeFlags_ = SizeListFlags(sizes, hd_);
    if (CBitmapComboBox* combo = Combo(kSizeCombo)) {
      combo->ResetContent();
      // Items follow the order of sizeFlags_, and Collect maps the selected index back through it.
      // Each flag must be known to FindResolution, whose answer is used without a test.
      for (LONG flag : sizeFlags_) combo->AddString(CString(std::u16string(FindResolution(flag)->text).c_str()));
      const int item = SizeItemFor(sizeFlags_, record_.part.avi.videoWidth, record_.part.avi.videoHeight);
      if (item >= 0) combo->SetCurSel(item);
    }
  }
  std::vector<CString> audio;
  host->GetAviAudioCodecs(index, &audio);
  // Must precede FillAudioFormats, which asks the device for the formats of the compressor
  // selected here.
  FillNames(kAudioCodecCombo, audio, audioCodec);
  FillAudioFormats();
  return TRUE;
}

void CSettingAtvCfgRecordPageIIm::FillAudioFormats() {
  IRecordPageHost* host = Host();
  CBitmapComboBox* combo = Combo(kAudioFormatCombo);
  if (host == nullptr || combo == nullptr) return;
  combo->ResetContent();
  std::vector<std::array<BYTE, 18>> formats;
  // On a failed query the list stays empty. Collect then finds no text to parse and keeps the
  // record's audio numbers.
  if (!host->GetAviAudioFormats(host->GetCurrentDeviceIndex(), SelectedText(kAudioCodecCombo), &formats)) return;
  // The stored format goes through the same formatter as the items, so a match means all four
  // numbers are equal.
  const CString stored = IsWav() ? AudioFormatText(record_.part.wav.audioSampleRate, record_.part.wav.audioBits,
                                                   record_.part.wav.audioChannels, record_.part.wav.audioBytesPerSec)
                                 : AudioFormatText(record_.part.avi.audioSampleRate, record_.part.avi.audioBits,
                                                   record_.part.avi.audioChannels, record_.part.avi.audioBytesPerSec);
  int match = -1;
  // Each entry is laid out like Win32's WAVEFORMATEX: channels at byte 2, sample rate at 4, bytes
  // per second at 8, bits at 14. Of equal texts the first is selected, and without a match item 0.
  for (const std::array<BYTE, 18>& f : formats) {
    // Format tag, channels, sample rate, bytes per second, block alignment, bits, extra size.
    const CString text = AudioFormatText(Read32(f, 4), Read16(f, 14), Read16(f, 2), Read32(f, 8));
    const int index = combo->AddString(text);
    if (match < 0 && text == stored) match = index;
  }
  if (combo->GetCount() > 0) combo->SetCurSel(match >= 0 ? match : 0);
}

// Starts from record_, so fields without a control keep their loaded values, and a combo without a
// selection changes nothing.
void CSettingAtvCfgRecordPageIIm::Collect(RecordFormatParams* record) const {
  *record = record_;
  std::memset(record->outputPath, 0, sizeof record->outputPath);
  std::array<LONG, 4> audio{};
  // All four numbers are taken or none: a text that parses halfway leaves the record's audio
  // format alone.
  const bool haveFormat = ParseAudioFormat(SelectedText(kAudioFormatCombo), &audio);
  const CString audioCodec = SelectedText(kAudioCodecCombo);
  if (IsWav()) {
    RecordWavPart& part = record->part.wav;
    if (!audioCodec.IsEmpty()) CopyName(part.audioCodec, audioCodec);
    if (haveFormat) {
      part.audioSampleRate = audio[0];
      part.audioBits = audio[1];
      part.audioChannels = audio[2];
      part.audioBytesPerSec = audio[3];
    }
    // WAV ends here, before the video fields.
    return;
  }
  RecordAviPart& part = record->part.avi;
  const CString videoCodec = SelectedText(kVideoCodecCombo);
  if (!videoCodec.IsEmpty()) CopyName(part.videoCodec, videoCodec);
  if (CBitmapComboBox* sizes = Combo(kSizeCombo)) {
    const int index = sizes->GetCurSel();
    if (index >= 0 && static_cast<size_t>(index) < sizeFlags_.size()) {
      // A size flag stands for two sizes, and the device's video standard decides which pair goes
      // into the record.
      const ResolutionSize* size = FindResolution(sizeFlags_[static_cast<size_t>(index)]);
      part.videoWidth = ntsc_ ? size->ntscWidth : size->palWidth;
      part.videoHeight = ntsc_ ? size->ntscHeight : size->palHeight;
    }
  }
  if (!audioCodec.IsEmpty()) CopyName(part.audioCodec, audioCodec);
  if (haveFormat) {
    part.audioSampleRate = audio[0];
    part.audioBits = audio[1];
    part.audioChannels = audio[2];
    part.audioBytesPerSec = audio[3];
  }
}

// Returns FALSE without a store, without a format code or when the store answers other than 0.
// record_ takes the new values only after the store has accepted them.
BOOL CSettingAtvCfgRecordPageIIm::Write() {
  CVylConfigure* store = Store();
  if (store == nullptr || formatCode_ == 0) return FALSE;
  RecordFormatParams record;
  Collect(&record);
  if (store->SetRecordFormatParams(RecordName(), &record) != 0) return FALSE;
  record_ = record;
  return TRUE;
}

void CSettingAtvCfgRecordPageIIm::Save() {
  CVylConfigure* store = Store();
  RecordFormatParams stored;
  // A record that cannot be read gives nothing to compare with, so there is neither a question nor
  // a write.
  if (store == nullptr || formatCode_ == 0 || store->GetRecordFormatParams(RecordName(), &stored) != 0) return;
  RecordFormatParams shown;
  Collect(&shown);
  // What the page shows of the record: compressors, size and audio format.
  bool same;
  // Only the part for the current format is compared. The codec fields are compared over their
  // full length, which relies on CopyName's zero fill.
  if (IsWav()) {
    const RecordWavPart& a = stored.part.wav;
    const RecordWavPart& b = shown.part.wav;
    same = std::memcmp(a.audioCodec, b.audioCodec, sizeof a.audioCodec) == 0 && a.audioSampleRate == b.audioSampleRate &&
           a.audioBits == b.audioBits && a.audioChannels == b.audioChannels && a.audioBytesPerSec == b.audioBytesPerSec;
  } else {
    const RecordAviPart& a = stored.part.avi;
    const RecordAviPart& b = shown.part.avi;
    same = std::memcmp(a.videoCodec, b.videoCodec, sizeof a.videoCodec) == 0 && a.videoWidth == b.videoWidth &&
           a.videoHeight == b.videoHeight && std::memcmp(a.audioCodec, b.audioCodec, sizeof a.audioCodec) == 0 &&
           a.audioSampleRate == b.audioSampleRate && a.audioBits == b.audioBits && a.audioChannels == b.audioChannels &&
           a.audioBytesPerSec == b.audioBytesPerSec;
  }
  if (same || !ConfirmSave()) return;
  Write();
}

BOOL CSettingAtvCfgRecordPageIIm::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Code 1 is CBN_SELCHANGE. Just the audio compressor needs work at once; the other three combos
  // are read when the page collects its values.
  if (msg == WM_COMMAND && HIWORD(wParam) == 1) {
    const UINT id = LOWORD(wParam);
    if (id == kAudioCodecCombo || id == kSizeCombo || id == kVideoCodecCombo || id == kAudioFormatCombo) {
      if (id == kAudioCodecCombo) FillAudioFormats();
      if (result != nullptr) *result = 1;
      return TRUE;
    }
  }
  return CVylPage::OnMessage(msg, wParam, lParam, result);
}

void CSettingAtvCfgRecordPageIIm::OnCtrl(UINT id) {
  CPageLinker* linker = GetLinker();
  switch (id) {
    case kCancelButton:
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kOkButton:
      // Written before the page change, as Collect reads the combos.
      Write();
      if (linker != nullptr) linker->ActivatePreviousPage();
      return;
    case kAudioCodecCombo:
      FillAudioFormats();  // the selection change as the frame routes it today
      return;
    default:
      CVylPage::OnCtrl(id);
  }
}

void CSettingAtvCfgRecordPageIIm::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) {
    // The top control in use: WAV disables both video combos, so its loop begins at the audio
    // compressor. The rules are built for each key press because this changes with the format.
    const int first = IsWav() ? kAudioCodecCombo : kVideoCodecCombo;
    const std::array<ArrowRule, 8> rules{{
        {VK_UP, kFocusVideo, kCancelButton},
        {VK_UP, kOkButton, kFocusVideo, kCancelButton},
        {VK_DOWN, kFocusVideo, kOkButton},
        {VK_DOWN, kCancelButton, kFocusVideo, kOkButton},
        {VK_UP, first, kAudioFormatCombo},
        {VK_DOWN, kAudioFormatCombo, first},
        {0, kOkButton, first},
        {0, kFocusAny, kOkButton},
    }};
    // Left or Right on Cancel goes where it goes from OK.
    if ((key == VK_LEFT || key == VK_RIGHT) && FocusedCtrlId() == kCancelButton) {
      SetFocusTo(first);
      return;
    }
    if (MoveFocusByRules(key, rules)) return;
  }
  CVylPage::OnKeyDown(key, repeat, flags);
}
