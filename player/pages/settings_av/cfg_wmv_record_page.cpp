/*
 * Edits one custom Windows Media recording profile, with video and audio or with audio alone.
 * Activate creates the profile library and fills the lists from it; LoadProfileSettings must come
 * after that, because it selects entries in those lists and loads video_ and audio_, which
 * Deactivate drops. While the page is open the list and check box handlers keep the two records in
 * step with the controls. SaveProfile adds the typed numbers, builds the profile, writes its file
 * and then stores the settings under the same GUID. An empty audio_ means that nothing was loaded
 * and blocks saving.
 */
#include "player/pages/settings_av/cfg_wmv_record_page.h"

#include <array>
#include <new>
#include <string>

#include "platform/dshow/record/wm_interfaces.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/controls.h"
#include "platform/win32/debug.h"
#include "player/base/path_utils.h"
#include "player/base/text_utils.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_av/record_page_host.h"
#include "player/pages/settings_av/setting_record_wmf_page.h"
#include "player/pages/settings_av/wmf_profile_manager.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"

namespace {

// The flag identifies a size in three places: the device's size mask, the combo's item data and
// the stored resolutionFlag. The rows run by width and not by flag, so a row's position says
// nothing about its flag.
struct FrameSize {
  const char16_t* text;
  LONG flag;
  LONG width, height;
};
// In list order.
constexpr std::array<FrameSize, 20> kFrameSizes{{
    {u"160 x 120", 0x1, 160, 120},          {u"320 x 240", 0x2, 320, 240},
    {u"352 x 240", 0x4, 352, 240},          {u"352 x 480", 0x8, 352, 480},
    {u"480 x 480", 0x10, 480, 480},         {u"640 x 480", 0x20, 640, 480},
    {u"720 x 480", 0x40, 720, 480},         {u"800 x 600", 0x400, 800, 600},
    {u"1024 x 768", 0x800, 1024, 768},      {u"1280 x 720", 0x80, 1280, 720},
    {u"1280 x 768", 0x1000, 1280, 768},     {u"1280 x 800", 0x2000, 1280, 800},
    {u"1280 x 1024", 0x4000, 1280, 1024},   {u"1360 x 768", 0x8000, 1360, 768},
    {u"1366 x 768", 0x10000, 1366, 768},    {u"1440 x 900", 0x20000, 1440, 900},
    {u"1440 x 1080", 0x100, 1440, 1080},    {u"1600 x 1200", 0x40000, 1600, 1200},
    {u"1680 x 1050", 0x80000, 1680, 1050},  {u"1920 x 1080", 0x200, 1920, 1080},
}};
// The position in kFrameRates is what a profile stores as frameRateIndex, so reordering the table
// would change the meaning of profiles already saved.
struct FrameRate {
  const char16_t* text;
  LONG framesPerSecond;
};
// "29.97" is recorded as 30 whole frames.
constexpr std::array<FrameRate, 5> kFrameRates{{{u"10", 10}, {u"15", 15}, {u"20", 20}, {u"25", 25}, {u"29.97", 30}}};

// The controls that raw video switches off. kRawVideoBox is left out, or it could not be unticked
// again.
constexpr int kVideoCtrls[] = {CCfgWMVRecordPage::kBitrateEdit,     CCfgWMVRecordPage::kVideoCodecCombo,
                               CCfgWMVRecordPage::kSizeCombo,       CCfgWMVRecordPage::kFrameRateCombo,
                               CCfgWMVRecordPage::kConstantRateBox, CCfgWMVRecordPage::kVariableRateBox,
                               CCfgWMVRecordPage::kQualityEdit,     CCfgWMVRecordPage::kVbrTypeCombo,
                               CCfgWMVRecordPage::kVbrValueEdit};
constexpr size_t kNameChars = 255;
constexpr size_t kDescriptionChars = 511;
constexpr UINT kMbOk = 0;
constexpr UINT kMouseWheel = 522;
constexpr int kScrollUpButton = 3880;
constexpr int kScrollDownButton = 3881;
constexpr int kVbrTypeText = 7800;

void Trace(const char16_t* function, const char16_t* text) {
  CString line;
  line.Format(u"[Debug][%s] %s \n", function, text);
  OutputDebugStringW(line.GetString());
}

// At most `chars` characters, never half a surrogate pair.
CString CutText(const CString& text, size_t chars) {
  std::u16string s(text.GetString());
  if (s.size() <= chars) return text;
  size_t count = chars;
  // With a limit of 255, a high surrogate at index 254 would lose its partner, so only 254 units
  // are kept.
  if (count > 0 && s[count - 1] >= 0xD800 && s[count - 1] <= 0xDBFF) --count;
  s.resize(count);
  return CString(s.c_str());
}

int CountLength(DWORD length) { return static_cast<int>(length); }

}  // namespace

bool IsOfferedAudioFormat(std::u16string_view description) {
  constexpr auto npos = std::u16string_view::npos;
  if (description.find(u"5.1 channel") != npos || description.find(u"7.1 channel") != npos) return false;
  return description.find(u"VBR") == npos || description.find(u"Quality") != npos;
}

CCfgWMVRecordPage::CCfgWMVRecordPage(int pageId, CPageLinker* linker, bool audioOnly)
    : CVylTabbedPage(&pageId, linker), audioOnly_(audioOnly) {}

CCfgWMVRecordPage::~CCfgWMVRecordPage() = default;

IRecordPageHost* CCfgWMVRecordPage::Host() const { return GetRecordPageHost(); }

// Null when there is no host, so callers have to check before they read or write settings.
CVylConfigure* CCfgWMVRecordPage::Store() const {
  IRecordPageHost* host = Host();
  return host != nullptr ? host->GetConfigure() : nullptr;
}

CString CCfgWMVRecordPage::Text(int stringId) const {
  CString text;
  if (CResHolder* holder = GetResHolder()) holder->LoadStrById(stringId, text);
  return text;
}

CWnd* CCfgWMVRecordPage::Ctrl(int id) const {
  CWnd* main = GetMainWnd();
  return main != nullptr ? main->GetDlgItem(id) : nullptr;
}

// Null both when the control is missing and when it is of another class; the fill functions then
// leave without doing anything.
CBitmapComboBox* CCfgWMVRecordPage::Combo(int id) const { return dynamic_cast<CBitmapComboBox*>(Ctrl(id)); }

// A missing box counts as unticked.
bool CCfgWMVRecordPage::Checked(int id) const {
  CWnd* box = Ctrl(id);
  return box != nullptr && ::SendMessageW(box->m_hWnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CCfgWMVRecordPage::SetChecked(int id, bool checked) {
  if (CWnd* box = Ctrl(id)) ::SendMessageW(box->m_hWnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

LONG CCfgWMVRecordPage::Number(int id) const {
  CString text;
  if (CWnd* edit = Ctrl(id)) edit->GetWindowText(text);
  return KORVAN::UTIL::TextToInt(text);
}

void CCfgWMVRecordPage::SetNumber(int id, LONG value) {
  CString text;
  text.Format(u"%d", static_cast<int>(value));
  if (CWnd* edit = Ctrl(id)) edit->SetWindowText(text);
}

// The page still opens when the profile library cannot be created: the codec and format lists stay
// empty and SaveToFile refuses to save.
BOOL CCfgWMVRecordPage::Activate() {
  if (!CVylTabbedPage::Activate()) return FALSE;
  SetTitleImage(2015);
  EnableClockTimers(TRUE);
  ShowTitleImage(TRUE);
  ShowBkgTitle(TRUE, 106);
  ShowBkgSubtitle(TRUE, audioOnly_ ? 498 : 497);
  ShowTime(TRUE);
  ShowDate(TRUE);
  if (!builder_) {
    builder_.reset(new (std::nothrow) CMsProfileLib);
    // A library that failed to initialise is dropped, so a non-null builder_ has been through a
    // successful Initialize and the other methods need only the null test.
    if (builder_ && FAILED(builder_->Initialize())) {
      builder_.reset();
      Trace(u"CCfgWMVRecordPage::Activated", u"fail to initial profile");
    }
  }
  // Runs after the library is set up, because the codec and format lists are filled from it.
  Init();
  return TRUE;
}

void CCfgWMVRecordPage::Deactivate() {
  CVylTabbedPage::Deactivate();
  EnableClockTimers(FALSE);
  ShowBkgTitle(FALSE, 106);
  ShowBkgSubtitle(FALSE, audioOnly_ ? 498 : 497);
  ShowTime(FALSE);
  ShowDate(FALSE);
  // Every activation starts from freshly loaded settings.
  builder_.reset();
  // With both records empty the control handlers return early, so nothing is recorded until
  // LoadProfileSettings fills them again.
  video_.reset();
  audio_.reset();
  if (timerOn_) KillTimer(kHideTimer);
  timerOn_ = false;
}

// Without the name and description fields no list is filled. Otherwise the audio codecs come
// before the audio formats, because the formats are looked up for the selected codec.
void CCfgWMVRecordPage::Init() {
  for (int id : {kNameEdit, kDescriptionEdit}) {
    if (Ctrl(id) == nullptr) {
      CString line;
      line.Format(u"[Debug][CCfgWMVRecordPage::Init]  %d\n", id);
      OutputDebugStringW(line.GetString());
      return;
    }
  }
  if (!audioOnly_) {
    InitVideoCodecs();
    InitResolutions();
    InitFrameRates();
    if (CBitmapComboBox* types = Combo(kVbrTypeCombo)) {
      types->ResetContent();
      // 515, the text id named for this entry, is the signal display's caption in this skin.
      types->SetItemData(types->AddString(Text(kVbrTypeText)), 0);
      types->SetCurSel(0);
    }
  }
  InitAudioCodecs();
  InitAudioCompressedFormats();
}

// Each name takes two calls: one with a null buffer to learn the length, one to fetch the text.
// The buffer has one zeroed element more than the reported length, so the string ends even if the
// call fills all of it.
void CCfgWMVRecordPage::InitVideoCodecs() {
  CBitmapComboBox* combo = Combo(kVideoCodecCombo);
  if (combo == nullptr) return;
  combo->ResetContent();
  if (!builder_) {
    Trace(u"CCfgWMVRecordPage::InitVideoCodec", u"ProfileManaer is null");
    return;
  }
  DWORD count = 0;
  builder_->GetVideoCodecCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    DWORD length = 0;
    // Stopping here, rather than skipping the entry, keeps list positions equal to codec numbers;
    // codecIndex is stored and selected as a position.
    if (FAILED(builder_->GetVideoCodecName(i, nullptr, &length))) break;
    std::u16string name(static_cast<size_t>(CountLength(length)) + 1, u'\0');
    if (FAILED(builder_->GetVideoCodecName(i, name.data(), &length))) break;
    combo->SetItemData(combo->AddString(name.c_str()), i);
  }
  combo->SetCurSel(0);
}

// Offers only the sizes in the device's mask: 0x60 gives 640 x 480 and 720 x 480. Positions
// therefore differ between devices, and the flag is kept as item data to find a size again. If the
// query fails the list stays empty, and SelectionChanged then leaves the stored size alone.
void CCfgWMVRecordPage::InitResolutions() {
  CBitmapComboBox* combo = Combo(kSizeCombo);
  IRecordPageHost* host = Host();
  if (combo == nullptr) return;
  combo->ResetContent();
  INT mask = 0;
  // The current window's source, standard 0; without a window the device answers for source 0.
  if (host == nullptr ||
      !host->GetCapturePinSizesForSource(host->GetCurrentDeviceIndex(), host->GetCurrentInputSource(), 0, &mask))
    return;
  for (const FrameSize& size : kFrameSizes) {
    if (mask & size.flag) combo->SetItemData(combo->AddString(size.text), static_cast<DWORD>(size.flag));
  }
  combo->SetCurSel(0);
}

void CCfgWMVRecordPage::InitFrameRates() {
  CBitmapComboBox* combo = Combo(kFrameRateCombo);
  if (combo == nullptr) return;
  combo->ResetContent();
  // The item data is the index into kFrameRates, from which SelectionChanged takes the whole frame
  // rate: entry 4, shown as 29.97, gives 30.
  for (size_t i = 0; i < kFrameRates.size(); ++i) combo->SetItemData(combo->AddString(kFrameRates[i].text), i);
  combo->SetCurSel(0);
}

// Fetches the names in the same two steps as the video list. The selected position is later used
// as the codec number when the formats are listed.
void CCfgWMVRecordPage::InitAudioCodecs() {
  CBitmapComboBox* combo = Combo(kAudioCodecCombo);
  if (combo == nullptr) return;
  combo->ResetContent();
  if (!builder_) {
    Trace(u"CCfgWMVRecordPage::InitAudioCodec", u"ProfileManager is null");
    return;
  }
  DWORD count = 0;
  builder_->GetAudioCodecCount(&count);
  for (DWORD i = 0; i < count; ++i) {
    DWORD length = 0;
    if (FAILED(builder_->GetAudioCodecName(i, nullptr, &length))) continue;
    std::u16string name(static_cast<size_t>(CountLength(length)) + 1, u'\0');
    if (FAILED(builder_->GetAudioCodecName(i, name.data(), &length))) continue;
    combo->SetItemData(combo->AddString(name.c_str()), i);
  }
  combo->SetCurSel(0);
}

// Lists the compressed formats of the codec selected at the moment, so it has to run again after
// each change of codec. The item data holds the library's format number, because filtering shifts
// the positions: if format 1 is left out, position 1 holds format 2.
void CCfgWMVRecordPage::InitAudioCompressedFormats() {
  CBitmapComboBox* codecs = Combo(kAudioCodecCombo);
  CBitmapComboBox* combo = Combo(kAudioFormatCombo);
  if (combo == nullptr) return;
  combo->ResetContent();
  if (!builder_) {
    Trace(u"CCfgWMVRecordPage::InitAudioCompressedFormat", u"profile manager is null");
    return;
  }
  const int position = codecs != nullptr ? codecs->GetCurSel() : -1;
  if (position < 0) return;
  const DWORD codec = static_cast<DWORD>(position);
  const DWORD count = builder_->GetAudioFormatCount(codec);
  for (DWORD i = 0; i < count; ++i) {
    DWORD length = 0;
    if (FAILED(builder_->GetAudioFormatDescription(codec, i, nullptr, &length))) continue;
    std::u16string text(static_cast<size_t>(CountLength(length)) + 1, u'\0');
    if (FAILED(builder_->GetAudioFormatDescription(codec, i, text.data(), &length))) continue;
    // Cuts the zero padding, so the filter sees just the text up to its terminator.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    if (!IsOfferedAudioFormat(text)) continue;
    combo->SetItemData(combo->AddString(text.c_str()), i);
  }
  combo->SetCurSel(0);
}

// Fills the same combo as the compressed formats, but the item data now numbers the library's PCM
// list. A stored formatIndex therefore has a meaning only together with the pcm field.
void CCfgWMVRecordPage::InitAudioPcmFormats() {
  CBitmapComboBox* combo = Combo(kAudioFormatCombo);
  if (combo == nullptr) return;
  combo->ResetContent();
  if (!builder_) return;
  for (int i = 0; i < builder_->GetPcmFormatCount(); ++i) {
    PcmFormat pcm{};
    builder_->GetPcmFormat(i, &pcm);
    CString text;
    if (pcm.channels == 1) {
      text.Format(u"%d Hz, %d Bits, Mono", static_cast<int>(pcm.sampleRate), static_cast<int>(pcm.bitsPerSample));
    } else if (pcm.channels == 2) {
      text.Format(u"%d Hz, %d Bits, Stereo", static_cast<int>(pcm.sampleRate), static_cast<int>(pcm.bitsPerSample));
    } else {
      text.Format(u"%d Hz, %d Bits, %d Channels", static_cast<int>(pcm.sampleRate),
                  static_cast<int>(pcm.bitsPerSample), static_cast<int>(pcm.channels));
    }
    combo->SetItemData(combo->AddString(text), static_cast<DWORD>(i));
  }
  combo->SetCurSel(0);
}

// The mode is kept only to be handed back to the profile list on return. If an existing profile
// cannot be read the controls are not updated, and audio_, empty since the last Deactivate, makes
// SaveProfile refuse.
void CCfgWMVRecordPage::LoadProfileSettings(int mode) {
  mode_ = mode;
  if (!editExisting_) {
    SetNewProfileDefaults();
    UpdateControls();
    return;
  }
  if (builder_ && LoadStoredSettings()) UpdateControls();
}

// The audio-only page leaves video_ empty, and that is what later makes SaveToFile build an audio
// profile.
void CCfgWMVRecordPage::SetNewProfileDefaults() {
  if (!audioOnly_) video_ = kDefaultVideoSettings;
  audio_ = kDefaultAudioSettings;
}

// The store's calls return 0 on success. Each settings block is read into a local first, so a
// failed read cannot leave a half-filled record behind. The blocks are the plain bytes of the
// structs, which makes the struct layout part of the stored format.
bool CCfgWMVRecordPage::LoadStoredSettings() {
  CVylConfigure* store = Store();
  if (store == nullptr) return false;
  const CString key = KORVAN::UTIL::GuidToText(id_);
  CString name, description;
  if (store->GetCustomProfileName(key, name) != 0 || store->GetCustomProfileDescription(key, description) != 0)
    return false;
  if (CWnd* edit = Ctrl(kNameEdit)) edit->SetWindowText(name);
  if (CWnd* edit = Ctrl(kDescriptionEdit)) edit->SetWindowText(description);
  if (!audioOnly_) {
    WmvVideoSettings video{};
    if (store->GetCustomProfileData(key, CString(u"video"), sizeof video, &video) != 0) return false;
    video_ = video;
  }
  WmvAudioSettings audio{};
  if (store->GetCustomProfileData(key, CString(u"audio"), sizeof audio, &audio) != 0) {
    // Without its audio settings the profile cannot be saved again: no records at all.
    video_.reset();
    return false;
  }
  audio_ = audio;
  return true;
}

// Shows the loaded records and then runs the change handlers, which bring the records in line with
// what the lists really offer and set which controls are enabled. The order matters within both
// halves, because some handlers refill lists or re-enable controls that later ones depend on.
void CCfgWMVRecordPage::UpdateControls() {
  if (auto* name = dynamic_cast<CEditControl*>(Ctrl(kNameEdit))) name->SetCueText(Text(1070));
  if (auto* description = dynamic_cast<CEditControl*>(Ctrl(kDescriptionEdit))) description->SetCueText(Text(1071));
  auto select = [this](int id, int position) {
    if (CBitmapComboBox* combo = Combo(id)) combo->SetCurSel(position);
  };
  // Finds the position of an entry by its item data, for lists whose positions do not match the
  // stored number; -1 when the entry is not offered.
  auto find = [this](int id, LONG data) {
    CBitmapComboBox* combo = Combo(id);
    for (int i = 0; combo != nullptr && i < combo->GetCount(); ++i)
      if (static_cast<LONG>(combo->GetItemData(i)) == data) return i;
    return -1;
  };
  if (video_) {
    SetNumber(kBitrateEdit, video_->bitsPerSecond / 1000);
    SetNumber(kQualityEdit, video_->quality);
    select(kVideoCodecCombo, video_->codecIndex);
    // A stored size that this device does not offer gives -1; SelectionChanged then selects the
    // first entry and records that size instead.
    select(kSizeCombo, find(kSizeCombo, video_->resolutionFlag));
    select(kFrameRateCombo, find(kFrameRateCombo, video_->frameRateIndex));
    select(kVbrTypeCombo, video_->vbrType);
    SetChecked(kRawVideoBox, video_->rawVideo != 0);
    SetChecked(kConstantRateBox, video_->vbrEnabled == 0);
    SetChecked(kVariableRateBox, video_->vbrEnabled != 0);
    // Has to run before the rate handlers: it enables all the video controls, and they then switch
    // off those of the unused rate mode. With raw video on, the rate handlers return at once and
    // everything stays disabled.
    RawVideoChanged();
    SelectionChanged(kVideoCodecCombo, false);
    SelectionChanged(kSizeCombo, false);
    SelectionChanged(kFrameRateCombo, false);
    RateModeChanged(kConstantRateBox);
    RateModeChanged(kVariableRateBox);
  }
  if (audio_) {
    SetChecked(kPcmBox, audio_->pcm != 0);
    // Fills the format list with the right kind of formats, so it must run before a format is
    // looked up in it.
    PcmChanged();
    select(kAudioCodecCombo, audio_->codecIndex);
    // Refills the compressed formats for the stored codec. Passing false keeps the stored
    // formatIndex; with true the first entry of the new list would overwrite it before the next
    // line searches for it.
    SelectionChanged(kAudioCodecCombo, false);
    select(kAudioFormatCombo, find(kAudioFormatCombo, audio_->formatIndex));
    SelectionChanged(kAudioFormatCombo, false);
  }
}

// Copies a combo's selection into its record. `byUser` tells a real change from filling the page:
// only the user's change may replace dependent values, such as the audio format after a new codec
// or the VBR value after a new type.
void CCfgWMVRecordPage::SelectionChanged(int id, bool byUser) {
  CBitmapComboBox* combo = Combo(id);
  if (combo == nullptr) return;
  int position = combo->GetCurSel();
  switch (id) {
    case kVideoCodecCombo:
      if (video_) video_->codecIndex = position;
      return;
    case kSizeCombo: {
      // An empty list means that the sizes could not be read, so the stored size is kept.
      if (!video_ || combo->GetCount() == 0) return;
      if (position < 0) {
        position = 0;
        combo->SetCurSel(0);
      }
      video_->resolutionFlag = static_cast<LONG>(combo->GetItemData(position));
      // Width and height are taken from the table by flag, so the three fields agree: 0x80 gives
      // 1280 and 720.
      for (const FrameSize& size : kFrameSizes) {
        if (size.flag == video_->resolutionFlag) {
          video_->width = size.width;
          video_->height = size.height;
        }
      }
      return;
    }
    case kFrameRateCombo: {
      if (!video_ || position < 0) return;
      const DWORD data = combo->GetItemData(position);
      video_->frameRateIndex = static_cast<LONG>(data);
      // The index is unsigned, so one comparison covers every value outside the table; such a
      // value gives 0 frames per second.
      video_->framesPerSecond = data < kFrameRates.size() ? kFrameRates[data].framesPerSecond : 0;
      return;
    }
    case kAudioCodecCombo:
      if (!audio_) return;
      audio_->codecIndex = position;
      // The PCM formats do not depend on the codec, so their list is left as it is.
      if (audio_->pcm == 0) InitAudioCompressedFormats();
      // The refilled list shows its first entry: the record follows what is shown.
      if (byUser) SelectionChanged(kAudioFormatCombo, true);
      return;
    case kAudioFormatCombo:
      if (!audio_ || combo->GetCount() == 0) return;
      if (position < 0) {
        position = 0;
        combo->SetCurSel(0);
      }
      audio_->formatIndex = static_cast<LONG>(combo->GetItemData(position));
      return;
    case kVbrTypeCombo:
      if (!video_) return;
      video_->vbrType = position;
      ShowVbrValue(byUser);
      return;
    default:
      return;
  }
}

// One edit field serves two values: the quality for type 0 and the peak bit rate for type 1, shown
// in thousands, so 4096000 appears as 4096. Type 2 has no value and leaves the field disabled.
void CCfgWMVRecordPage::ShowVbrValue(bool reset) {
  if (!video_) return;
  // Only the user's change of type resets the value; filling the page shows the stored one.
  if (video_->vbrType == 0) {
    if (reset) video_->vbrQuality = 100;
    SetNumber(kVbrValueEdit, video_->vbrQuality);
  } else if (video_->vbrType == 1) {
    if (reset) video_->vbrPeakBitsPerSecond = 4096000;
    SetNumber(kVbrValueEdit, video_->vbrPeakBitsPerSecond / 1000);
  }
  EnableCtrl(kVbrValueEdit, video_->vbrEnabled != 0 && video_->vbrType != 2 && video_->rawVideo == 0 ? TRUE : FALSE);
}

// Takes the state from the check box, so a caller that changes the record must set the box first,
// as UpdateControls does.
void CCfgWMVRecordPage::RawVideoChanged() {
  if (!video_) return;
  const bool raw = Checked(kRawVideoBox);
  video_->rawVideo = raw ? 1 : 0;
  if (raw) video_->bufferWindowMs = 0;  // raw format 0, RGB555
  for (int id : kVideoCtrls) {
    EnableCtrl(id, raw ? FALSE : TRUE);
    if (CWnd* control = Ctrl(id)) control->Invalidate(FALSE);
  }
}

// The format list is replaced as a whole, and the codec combo is disabled under PCM because those
// formats belong to no codec.
void CCfgWMVRecordPage::PcmChanged() {
  if (!audio_) return;
  const bool pcm = Checked(kPcmBox);
  audio_->pcm = pcm ? 1 : 0;
  if (pcm) {
    InitAudioPcmFormats();
  } else {
    InitAudioCompressedFormats();
  }
  EnableCtrl(kAudioCodecCombo, pcm ? FALSE : TRUE);
}

// Both boxes write the same vbrEnabled with opposite meaning: a ticked constant box gives 0, a
// ticked variable box gives 1. The quality field belongs to the constant rate, the type and value
// fields to the variable one. Under raw video nothing changes, so the disabled controls stay
// disabled.
void CCfgWMVRecordPage::RateModeChanged(int id) {
  if (!video_ || video_->rawVideo != 0) return;
  const bool ticked = Checked(id);
  if (id == kConstantRateBox) {
    video_->vbrEnabled = ticked ? 0 : 1;
    EnableCtrl(kQualityEdit, ticked ? TRUE : FALSE);
    EnableCtrl(kVbrTypeCombo, ticked ? FALSE : TRUE);
    EnableCtrl(kVbrValueEdit, ticked ? FALSE : TRUE);
    return;
  }
  video_->vbrEnabled = ticked ? 1 : 0;
  // The peak buffer has no field on the page, so choosing the variable rate sets it to 10 seconds.
  if (ticked) video_->vbrPeakBufferMs = 10000;
  EnableCtrl(kVbrTypeCombo, ticked ? TRUE : FALSE);
  EnableCtrl(kQualityEdit, ticked ? FALSE : TRUE);
  ShowVbrValue(false);
}

// The user sees the same message for each failure; the actual cause goes only to the debug output.
void CCfgWMVRecordPage::Fail(const char16_t* trace) {
  Trace(u"CCfgWMVRecordPage::SaveToFile", trace);
  if (IRecordPageHost* host = Host()) host->ShowMessageBox(CString(u"Can't Create Profile"), CString(u"Warnning"), kMbOk);
}

// Writes the file first and stores the settings only if that succeeded, so settings are not stored
// for a profile that could not be written. The page is left last, because Deactivate drops the
// records being saved. On failure it stays open with the user's entries.
bool CCfgWMVRecordPage::SaveProfile() {
  if (!audio_) {
    // An existing profile whose settings could not be read has nothing to save from.
    Trace(u"CCfgWMVRecordPage::SaveProfile", u"no settings loaded, nothing saved");
    return false;
  }
  // Edit fields have no change handler, so their numbers are read only now; 1500 in the bit rate
  // field is stored as 1500000. Under raw video the fields are disabled and the recorded numbers
  // stay as they were.
  if (video_ && video_->rawVideo == 0) {
    video_->bitsPerSecond = Number(kBitrateEdit) * 1000;
    video_->quality = Number(kQualityEdit);
    if (video_->vbrType == 0) video_->vbrQuality = Number(kVbrValueEdit);
    if (video_->vbrType == 1) video_->vbrPeakBitsPerSecond = Number(kVbrValueEdit) * 1000;
  }
  CString name, description;
  if (CWnd* edit = Ctrl(kNameEdit)) edit->GetWindowText(name);
  if (CWnd* edit = Ctrl(kDescriptionEdit)) edit->GetWindowText(description);
  name = CutText(name, kNameChars);
  description = CutText(description, kDescriptionChars);
  if (!SaveToFile(name, description)) return false;
  SaveProfileSettings(name, description);
  ReturnToList(&name);
  return true;
}

// Needs a filled audio_, which SaveProfile has checked. The profile is handed to the profile
// manager only after its file is written, so an earlier failure leaves the manager's list
// unchanged.
bool CCfgWMVRecordPage::SaveToFile(const CString& name, const CString& description) {
  if (!builder_) {
    Fail(audioOnly_ ? u"Create Wma profile failed" : u"Create Wmv profile failed");
    return false;
  }
  ComPtr<IWMProfile> profile;
  // An empty video_ selects the audio-only profile.
  const HRESULT hr = video_ ? builder_->CreateVideoProfile(*video_, *audio_, name, description,
                                                           reinterpret_cast<IWMProfile**>(&profile))
                            : builder_->CreateAudioProfile(*audio_, name, description,
                                                           reinterpret_cast<IWMProfile**>(&profile));
  if (FAILED(hr)) {
    Fail(video_ ? u"Create Wmv profile failed" : u"Create Wma profile failed");
    return false;
  }
  if (FAILED(profile->SetName(name.GetString()))) {
    Trace(u"CCfgWMVRecordPage::SaveToFile", u"set profile name");
    return false;
  }
  if (FAILED(profile->SetDescription(description.GetString()))) {
    Trace(u"CCfgWMVRecordPage::SaveToFile", u"set desc fail");
    return false;
  }
  // Without its file the profile would be gone after a restart and its settings orphaned:
  // no folder, no profile.
  CVylConfigure* store = Store();
  CString folder;
  if (store == nullptr || store->GetUserPath(folder) != 0 || folder.IsEmpty()) {
    Fail(u"no user folder");
    return false;
  }
  CString path;
  // The file is named after the GUID and not the profile's name, so renaming a profile keeps its
  // file: <user folder>\record\<GUID>.prx.
  path.Format(u"%s\\%s\\%s.%s", folder.GetString(), u"record", KORVAN::UTIL::GuidToText(id_).GetString(), u"prx");
  if (!KORVAN::UTIL::CreateDirectoryChain(path)) {
    Fail(u"cannot make the record folder");
    return false;
  }
  if (FAILED(builder_->SaveProfileToFile(path, profile.Get()))) {
    Fail(u"Write file fail");
    return false;
  }
  IRecordPageHost* host = Host();
  CWmfProfileManager* profiles = host != nullptr ? host->GetWmfProfileStore() : nullptr;
  // Detach gives up the local reference, so the manager becomes responsible for releasing the
  // profile. Without a manager the ComPtr releases it, and the save still counts as done because
  // the file exists.
  if (profiles != nullptr) {
    if (editExisting_) {
      profiles->ReplaceCustomProfile(id_, profile.Detach());
    } else {
      profiles->AddCustomProfile(id_, profile.Detach());
    }
  }
  return true;
}

// Uses the same key and block names as LoadStoredSettings; the two must change together. An
// audio-only profile gets no video block.
void CCfgWMVRecordPage::SaveProfileSettings(const CString& name, const CString& description) {
  CVylConfigure* store = Store();
  if (store == nullptr) return;
  const CString key = KORVAN::UTIL::GuidToText(id_);
  store->SetCustomProfileName(key, name);
  store->SetCustomProfileDescription(key, description);
  if (video_) store->SetCustomProfileData(key, CString(u"video"), sizeof(WmvVideoSettings), &*video_);
  store->SetCustomProfileData(key, CString(u"audio"), sizeof(WmvAudioSettings), &*audio_);
}

void CCfgWMVRecordPage::ReturnToList(const CString* savedName) {
  CPageLinker* linker = GetLinker();
  if (linker == nullptr) return;
  // The page below and the mode are taken before the switch, because afterwards this page is no
  // longer the current one and the linker's previous page would be a different one.
  CVylPage* below = linker->GetPreviousPage(FALSE);
  const int mode = mode_;
  if (!linker->ActivatePreviousPage()) return;
  if (auto* list = dynamic_cast<CSettingRecordWmfPage*>(below)) {
    // The list is reloaded before the selection, so that a profile just added can be found by its
    // name.
    list->Reload(mode, FALSE);
    if (savedName != nullptr) list->SelectProfileByName(*savedName);
  }
}

// The page's own buttons and boxes are finished here, while the scroll buttons also go on to the
// base class.
void CCfgWMVRecordPage::OnCtrl(UINT id) {
  switch (static_cast<int>(id)) {
    case kSaveButton:
      SaveProfile();
      return;
    case kBackButton:
    case kFrameBack:
      ReturnToList(nullptr);
      return;
    case kRawVideoBox:
      RawVideoChanged();
      return;
    case kPcmBox:
      PcmChanged();
      return;
    case kConstantRateBox:
    case kVariableRateBox:
      RateModeChanged(static_cast<int>(id));
      return;
    case kScrollUpButton:
    case kScrollDownButton:
      // Scrolling can bring the raw video box back into view, so a 100 ms timer keeps hiding it.
      // The flag prevents a second start, and the timer runs until Deactivate stops it.
      if (!timerOn_) SetTimer(kHideTimer, 100);
      timerOn_ = true;
      break;
    default:
      break;
  }
  CVylTabbedPage::OnCtrl(id);
}

void CCfgWMVRecordPage::OnCtrlSelChange(const UINT* id) {
  if (id == nullptr) return;
  switch (static_cast<int>(*id)) {
    case kVideoCodecCombo:
    case kSizeCombo:
    case kFrameRateCombo:
    case kAudioCodecCombo:
    case kAudioFormatCombo:
    case kVbrTypeCombo:
      // A notification from a list counts as the user's change, so dependent values are reset
      // here, unlike in UpdateControls.
      SelectionChanged(static_cast<int>(*id), true);
      return;
    default:
      CVylTabbedPage::OnCtrlSelChange(id);
  }
}

BOOL CCfgWMVRecordPage::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == kMouseWheel) {
    // The wheel distance is the signed high word: 0xFF88 must be read as -120, not 65416, or
    // turning the wheel down would scroll up.
    const short distance = static_cast<short>(HIWORD(wParam));
    if (distance < 0) {
      ScrollDown(FALSE);
    } else {
      ScrollUp(FALSE);
    }
  }
  return CVylTabbedPage::OnMessage(msg, wParam, lParam, result);
}

// The timer is not stopped here, so the box is hidden again on each tick.
void CCfgWMVRecordPage::OnTimer(UINT_PTR id) {
  if (id == kHideTimer) {
    if (!audioOnly_) ShowCtrl(kRawVideoBox, SW_HIDE);
    return;
  }
  CVylTabbedPage::OnTimer(id);
}

// The boxes are hidden after the base call, so that nothing it shows stays visible. Hidden boxes
// keep their tick, and RawVideoChanged and PcmChanged still read it.
void CCfgWMVRecordPage::SelectTab(const int* tabIndex) {
  CVylTabbedPage::SelectTab(tabIndex);
  if (!audioOnly_) ShowCtrl(kRawVideoBox, SW_HIDE);
  ShowCtrl(kPcmBox, SW_HIDE);
}

// Lays out the scrolling rows of tab 100 only; other tabs and a null id are ignored. The first row
// holds the general video controls, the second those of the constant and variable rate.
void CCfgWMVRecordPage::OnTabChanged(const int* tabId) {
  if (tabId == nullptr || *tabId != 100) return;
  const int tab = 100;
  const int first = 6302, second = 6310;
  AddTabScrollRow(&first, {kBitrateEdit, 6303, kRawVideoBox, 6304, kVideoCodecCombo, 6305, kSizeCombo, 6306,
                           kFrameRateCombo},
                  &tab);
  AddTabScrollRow(&second, {kConstantRateBox, 6311, kQualityEdit, kVariableRateBox, kVbrTypeCombo, kVbrValueEdit},
                  &tab);
  SetScrollBottom(890);
}
