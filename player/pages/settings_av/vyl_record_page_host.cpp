/*
 * Answers the recording pages' questions by passing them on to the device wrapper, and turns the
 * pages' general queries into the wrapper's specific calls. The high definition variants go to the
 * extended calls with a fixed input, the others to the plain ones. Without a wrapper each device
 * query reports nothing: zero devices, an empty name or FALSE. Results go straight into the
 * caller's storage, so on FALSE a caller should not rely on what it holds.
 */
#include "player/pages/settings_av/vyl_record_page_host.h"

#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/settings_av/wmf_profile_info.h"

using KORVAN::CONTROL::CVylControl;

namespace {
// The input that the `hd` queries name to the wrapper, whatever source the video window currently
// shows. GetCapturePinSizesForSource takes its source from the caller instead.
constexpr INT kHdmiInput = 12;
}

// The wrapper and the store are kept as plain pointers and not owned, so both must outlive the
// host. Either function may be empty: the device index is then 0 and a message box answers
// IDCANCEL.
CVylRecordPageHost::CVylRecordPageHost(CVylControl* control, CVylConfigure* store, DeviceIndexFunction currentDevice,
                                       MessageBoxFunction messageBox)
    : control_(control), store_(store), currentDevice_(std::move(currentDevice)), messageBox_(std::move(messageBox)) {}

INT CVylRecordPageHost::GetDeviceCount() { return control_ != nullptr ? control_->GetDeviceCount() : 0; }

CString CVylRecordPageHost::GetDeviceDisplayName(INT index) {
  return control_ != nullptr ? control_->GetDeviceDisplayName(index) : CString();
}

// The order of the conditions matters: `card` is looked at only after GetCardInfo has succeeded in
// filling it.
BOOL CVylRecordPageHost::HasAtsc(INT index) {
  KORVAN::DEVICE::CardInfo card;
  return control_ != nullptr && control_->GetCardInfo(index, &card, false) && card.HasATSC();
}

// With no function to show the box, the answer is IDCANCEL, so a question that nobody saw is not
// taken as agreed to.
INT CVylRecordPageHost::ShowMessageBox(const CString& text, const CString& caption, UINT type) {
  return messageBox_ ? messageBox_(text, caption, type) : IDCANCEL;
}

BOOL CVylRecordPageHost::GetCardSupportFormat(INT index, INT* formats) {
  return control_ != nullptr ? control_->GetCardSupportFormat(index, formats) : FALSE;
}

// The code selects the call, and `out` receives its results in the call's own order. MPEG-1,
// MPEG-2 and DVD take all 12 slots; VCD and SVCD take only the first five and leave out[5] to
// out[11] as the caller had them. `hd` makes a difference for MPEG-2 alone. An unknown code
// returns FALSE without touching `out`.
BOOL CVylRecordPageHost::GetMpegSupportFormat(INT index, LONG formatCode, BOOL ntsc, BOOL hd, INT out[12]) {
  if (control_ == nullptr) return FALSE;
  INT* o = out;
  switch (formatCode) {
    case kFormatFlagMpeg1:
      return control_->GetMPEG1SupportFormat(index, ntsc, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8,
                                             o + 9, o + 10, o + 11);
    case kFormatFlagMpeg2:
      if (hd) {
        return control_->GetMPEG2SupportFormatEx(index, kHdmiInput, ntsc, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6,
                                                 o + 7, o + 8, o + 9, o + 10, o + 11);
      }
      return control_->GetMPEG2SupportFormat(index, ntsc, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8,
                                             o + 9, o + 10, o + 11);
    case kFormatFlagVcd:
      return control_->GetVCDSupportFormat(index, ntsc, o, o + 1, o + 2, o + 3, o + 4);
    case kFormatFlagSvcd:
      return control_->GetSVCDSupportFormat(index, ntsc, o, o + 1, o + 2, o + 3, o + 4);
    case kFormatFlagDvd:
      return control_->GetDVDSupportFormat(index, ntsc, o, o + 1, o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8,
                                           o + 9, o + 10, o + 11);
    default:
      return FALSE;
  }
}

BOOL CVylRecordPageHost::GetH264SupportProfile(INT index, BOOL analog, BOOL hd, INT standard, INT* profiles,
                                               INT* levels) {
  if (control_ == nullptr) return FALSE;
  // The wrapper's calls want room for these further results, which the pages do not use.
  // `standard` counts only on the plain path, since the extended call takes the input in its
  // place.
  INT third = 0, fourth = 0;
  if (hd) return control_->GetH264SupportParamEx(index, analog, kHdmiInput, profiles, levels, &third, &fourth);
  return control_->GetH264SupportProfile(index, analog, standard, profiles, levels, &third);
}

BOOL CVylRecordPageHost::GetH264SupportFormat(INT index, BOOL analog, BOOL hd, INT standard, INT profileMask,
                                              INT levelMask, INT out[9]) {
  if (control_ == nullptr) return FALSE;
  INT* o = out;
  // Unlike the profile query, this one passes `standard` on both paths; the extended call takes
  // the input in addition. Both fill the nine slots in the same order, so callers read them alike.
  if (hd) {
    return control_->GetH264SupportFormatEx(index, analog, kHdmiInput, standard, profileMask, levelMask, o, o + 1,
                                            o + 2, o + 3, o + 4, o + 5, o + 6, o + 7, o + 8);
  }
  return control_->GetH264SupportFormat(index, analog, standard, profileMask, levelMask, o, o + 1, o + 2, o + 3, o + 4,
                                        o + 5, o + 6, o + 7, o + 8);
}

BOOL CVylRecordPageHost::GetAviVideoCodecs(INT index, std::vector<CString>* names) {
  return control_ != nullptr ? control_->GetAviSupportVideoCodec(index, names) : FALSE;
}

BOOL CVylRecordPageHost::GetAviAudioCodecs(INT index, std::vector<CString>* names) {
  return control_ != nullptr ? control_->GetAviSupportAudioCodec(index, names) : FALSE;
}

BOOL CVylRecordPageHost::GetAviAudioFormats(INT index, const CString& codec,
                                            std::vector<std::array<BYTE, 18>>* formats) {
  return control_ != nullptr ? control_->GetAviAudioCodecAttribute(index, codec.GetString(), formats) : FALSE;
}

// For `hd` the question is about the fixed input with standard 0, and `ntsc` is not used. The
// second result is taken and dropped.
BOOL CVylRecordPageHost::GetCapturePinSizes(INT index, BOOL ntsc, BOOL hd, INT* sizes) {
  if (control_ == nullptr) return FALSE;
  INT second = 0;
  if (hd) return control_->GetCapturePinSupportFormatEx(index, kHdmiInput, 0, sizes, &second);
  return control_->GetCapturePinSupportFormat(index, ntsc, sizes, &second);
}

// Passes source and standard on unchanged, so a page can ask about the input now on show, for
// example source 0 with standard 0.
BOOL CVylRecordPageHost::GetCapturePinSizesForSource(INT index, INT source, INT standard, INT* sizes) {
  if (control_ == nullptr) return FALSE;
  INT rates = 0;
  return control_->GetCapturePinSupportFormatEx(index, source, standard, sizes, &rates);
}

BOOL CVylRecordPageHost::IsRecordFormatSupported(INT index, BOOL ntsc, const RecordFormatParams& record, BOOL analog) {
  return control_ != nullptr ? control_->IsRecordFormatSupported(index, ntsc, record, analog) : FALSE;
}

BOOL CVylRecordPageHost::IsRecordFormatSupportedEx(INT index, BOOL ntsc, const RecordFormatParams& record,
                                                   BOOL analog) {
  return control_ != nullptr ? control_->IsRecordFormatSupportedEx(index, ntsc, record, analog) : FALSE;
}

// Appends to the list without clearing it, so a caller that wants only this device's profiles
// passes an empty one. The raw records are collected first, and a failed query therefore leaves
// the list unchanged.
BOOL CVylRecordPageHost::GetWmfSystemProfiles(INT index, std::vector<WmfProfileInfo>* profiles) {
  if (control_ == nullptr || profiles == nullptr) return FALSE;
  std::vector<std::array<BYTE, 1588>> records;
  if (!control_->GetWMFSystemProfile(index, &records)) return FALSE;
  for (const auto& record : records) profiles->push_back(WmfProfileInfoFromBytes(record));
  return TRUE;
}
