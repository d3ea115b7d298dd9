// The common device parameters of a source: the sound path, the NTSC flag, overscan and colour,
// with the colour values calibrated from the card on a renderer family's first use.
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/comm_params.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/video_wnd.h"

using KORVAN::CONTROL::IsDSubSource;
using KORVAN::CONTROL::IsHDSource;
using KORVAN::CONTROL::kInputComponent;
using KORVAN::CONTROL::kInputComposite;
using KORVAN::CONTROL::kInputSVideo;

using KORVAN::DEVICE::CardInfo;
using KORVAN::DEVICE::CommParams;
using video_sources::IsDigitalSource;

namespace {
using ColourGet = LONG (CVylConfigure::*)(CVylRegKey*, DWORD&, DWORD&, DWORD&, DWORD&, DWORD&);
using ColourSet = LONG (CVylConfigure::*)(CVylRegKey*, DWORD, DWORD, DWORD, DWORD, DWORD);

// The value is written only after a successful read, so whatever the caller put there beforehand
// is the default. A null key leaves it alone too, and also covers a null configure, from which no
// key can have come.
template <class Get>
void ReadFlag(CVylConfigure* configure, CVylRegKey* key, Get get, BOOL* value) {
  BOOL read = 0;
  if (key != nullptr && (configure->*get)(key, read) == ERROR_SUCCESS) *value = read;
}
}  // namespace

// Works in a fixed order: stored flags, sound path, line standard, then colour and overscan. The
// device key stays open throughout and is closed on the last line, so an early return added in
// between would have to close it as well.
void CMainFrame::BuildCommParams(int source, CommParams* params) {
  params->m_nReserved0 = 0;
  params->m_nAspectRatioMode = 0;
  params->m_nReserved2 = 1;
  BOOL hdUseDefault = 1, loopback = 0, waveIn = 0;
  CVideoWnd* video = GetCurrentVideoWndObject();
  const int current = video != nullptr ? video->GetDeviceNumber() : 0;
  CardInfo merged;
  vylControl_->GetCardInfo(current, &merged, true);
  // The key may be null, without a configuration for instance. Each later read tests for that and
  // falls back on its default, so the record is still filled.
  CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(merged.GetDisplayName()) : nullptr;

  ReadFlag(configure_, key, &CVylConfigure::GetIsHDUseDefault, &hdUseDefault);
  ReadFlag(configure_, key, &CVylConfigure::GetIsLoopbackDevice, &loopback);
  if (source == kInputComposite || source == kInputSVideo)
    ReadFlag(configure_, key, &CVylConfigure::GetIsSDUseWaveIn, &waveIn);
  if (IsHDSource(source) || IsDSubSource(source)) {
    ReadFlag(configure_, key, &CVylConfigure::GetIsHDUseWaveIn, &waveIn);
    // A D-Sub source left on its default captures through wave-in whatever the stored wave-in flag
    // says.
    if (IsDSubSource(source) && hdUseDefault) waveIn = 1;
  }
  params->m_bWaveInCapture = waveIn;
  // The graph carries the sound only if neither flag is 1: loopback 0 and wave-in 0 give 1, either
  // of them at 1 gives 0.
  params->m_bGraphAudio = loopback == 1 || waveIn == 1 ? 0 : 1;

  if (params->m_bGraphAudio == 0) {
    // Wave-in wins when both flags are set: the loopback settings are then not read, only the name
    // of the recording device.
    if (loopback && !waveIn && key != nullptr) {
      DWORD number = 0;
      configure_->GetLoopbackPlaybackDevice(key, params->m_strLoopbackPlaybackDevice);
      configure_->GetLoopbackPlaybackInput(key, params->m_strLoopbackPlaybackInput);
      // Read into a local first, so a failed read leaves the volume already in the record.
      if (configure_->GetLoopbackPlaybackVolume(key, number) == ERROR_SUCCESS)
        params->m_nLoopbackPlaybackVolume = static_cast<INT>(number);
      configure_->GetLoopbackRecordDevice(key, params->m_strLoopbackRecordDevice);
      configure_->GetLoopbackRecordInput(key, params->m_strLoopbackRecordInput);
      if (configure_->GetLoopbackRecordVolume(key, number) == ERROR_SUCCESS)
        params->m_nLoopbackRecordVolume = static_cast<INT>(number);
    } else if (waveIn && key != nullptr) {
      if (source == kInputComposite || source == kInputSVideo)
        configure_->GetWaveInSDRecordDevice(key, params->m_strLoopbackRecordDevice);
      else configure_->GetWaveInHDRecordDevice(key, params->m_strLoopbackRecordDevice);
    }
    params->m_hOwnerWindow = m_hWnd;
    std::vector<CString> waveIns;
    vylControl_->GetWaveInAudioDeviceNames(&waveIns);
    bool fellBack = false;
    // The system's default device replaces any name read above. Without a wave-in device or a
    // default name the sound goes back to the graph, and the input matching below is skipped so
    // that it cannot overturn this.
    if (IsDSubSource(source) && hdUseDefault) {
      WCHAR name[128] = {};  // 256 bytes
      if (!waveIns.empty() && vylControl_->GetAudioDefaultDeviceName(0, name)) {
        params->m_strLoopbackRecordDevice.Format(u"%s", name);
      } else {
        params->m_bWaveInCapture = 0;
        params->m_bGraphAudio = 1;
        fellBack = true;
      }
    }
    if (!fellBack) {
      INT count = 0;
      int matched = 0;
      if (vylControl_->GetAudioInputCount(current, &count)) {
        std::vector<CString> names;
        for (INT i = 1; i <= count; ++i) {
          CString name;
          // Inputs are numbered from 1 and a match is used as the input number, so the names must
          // stay in step with the numbers. Skipping a failed one and going on would shift those
          // after it; the list ends there instead.
          if (!vylControl_->GetAudioInputName(current, i, &name)) break;
          names.push_back(name);
        }
        matched = video_sources::MatchAudioInput(params->m_strLoopbackRecordDevice, names);
      }
      if (matched > 0) {
        // The capture flags stay as chosen above. Without a match a D-Sub source takes input 1 if
        // the card has any, and the other sources return to graph audio with input 0.
        params->m_nAudioInputNumber = matched;
      } else if (IsDSubSource(source) && count > 0) {
        params->m_nAudioInputNumber = 1;
        params->m_bWaveInCapture = 1;
        params->m_bGraphAudio = 0;
      } else {
        params->m_nAudioInputNumber = 0;
        params->m_bWaveInCapture = 0;
        params->m_bGraphAudio = 1;
      }
    }
  }

  if (source == kInputComposite || source == kInputSVideo || IsHDSource(source)) {
    // Stays 0 when there is no key, and IsNtscFormat then decides from that 0.
    DWORD format = 0;
    if (key != nullptr) {
      if (source == kInputComposite) configure_->GetCompositeFormat(key, format);
      else if (source == kInputSVideo) configure_->GetSVideoFormat(key, format);
      else if (source == kInputComponent) configure_->GetComponentFormat(key, format);
      else configure_->GetHdmiFormat(key, format);
    }
    params->m_bIs525Line = video_sources::IsNtscFormat(format) ? 1 : 0;
  } else {
    ReadFlag(configure_, key, &CVylConfigure::GetIsNTSC, &params->m_bIs525Line);
  }

  // Colour and overscan from the half that carries the picture.
  int device = current;
  // A combo device has two halves with an index each. If the current half cannot supply the
  // source, the other is taken: a digital source on a half without a digital tuner moves to the
  // pair, an analogue source on a half with a video input stays.
  if (vylControl_->IsComboDevice(device)) {
    CardInfo own;
    vylControl_->GetCardInfo(device, &own, false);
    const bool digitalTuner = own.HasDVBT() || own.HasDVBS() || own.HasDVBC() || own.HasATSC() || own.HasDMBTH();
    if (IsDigitalSource(source) ? !digitalTuner : !own.HasVideoInput()) device = vylControl_->GetComboPairIndex(device);
  }
  const bool digital = IsDigitalSource(source);
  DWORD overscan = 0;
  if (key != nullptr) {
    if (digital) configure_->GetDigitalTvOverscan(key, overscan);
    else configure_->GetAnalogTvOverscan(key, overscan);
  }
  // Reader and writer are chosen as a pair, so that a calibration is stored in the same place from
  // which the next call reads it.
  ColourGet get = nullptr;
  ColourSet set = nullptr;
  if (videoRenderMode_ == 1) {
    get = digital ? &CVylConfigure::GetDigitalColor : &CVylConfigure::GetAnalogColor;
    set = digital ? &CVylConfigure::SetDigitalColor : &CVylConfigure::SetAnalogColor;
  } else if (videoRenderMode_ == 4) {
    get = digital ? &CVylConfigure::GetDigitalColorEVR : &CVylConfigure::GetAnalogColorEVR;
    set = digital ? &CVylConfigure::SetDigitalColorEVR : &CVylConfigure::SetAnalogColorEVR;
  } else {
    get = digital ? &CVylConfigure::GetDigitalColorVMR : &CVylConfigure::GetAnalogColorVMR;
    set = digital ? &CVylConfigure::SetDigitalColorVMR : &CVylConfigure::SetAnalogColorVMR;
  }
  DWORD c[5] = {};
  // Stored values are used as they are. Only when that read fails are the card's defaults taken
  // and, given a key, stored, so later calls end in this branch.
  if (key != nullptr && (configure_->*get)(key, c[0], c[1], c[2], c[3], c[4]) == ERROR_SUCCESS) {
    for (int i = 0; i < 5; ++i) params->m_anColorValues[static_cast<size_t>(i)] = static_cast<INT>(c[i]);
  } else if (vylControl_->InitColorControlRange(device, digital ? 0 : 1, videoRenderMode_)) {
    CardInfo card;
    // Fetched after InitColorControlRange because the card records read earlier predate it.
    vylControl_->GetCardInfo(device, &card, true);
    // Follows the same three-way split as the reader and writer above: mode 1 gives table 1, mode
    // 4 gives table 4, and another mode such as 2 gives table 3.
    const INT table = videoRenderMode_ == 1 ? 1 : videoRenderMode_ == 4 ? 4 : 3;
    for (int i = 0; i < 5; ++i) {
      const auto range = digital ? card.GetDigitalColorRange(table, i) : card.GetAnalogColorRange(table, i);
      params->m_anColorValues[static_cast<size_t>(i)] = range.defaultValue;
      c[i] = static_cast<DWORD>(range.defaultValue);
    }
    if (key != nullptr) (configure_->*set)(key, c[0], c[1], c[2], c[3], c[4]);
  }
  params->m_nOverscanSize = static_cast<INT>(overscan);
  params->SetInputType(source);
  params->m_nReserved1 = 0;
  if (key != nullptr) configure_->CloseDeviceKey(key);
}

void CMainFrame::ApplyDeviceColours(int device) {
  // Without a calibration for the renderer family (the graph draws another way than asked) the
  // record carries zero colour values, and zero contrast and saturation grey the picture out:
  // the running device's own values are taken instead. Nothing is stored as a calibration.
  const auto& stored = vylControl_->GetDeviceCommParams(device).m_anColorValues;
  // A single non-zero value is enough to count as a calibration: 0, 0, 0, 0, 5 returns here and
  // leaves the device alone.
  for (INT value : stored)
    if (value != 0) return;
  for (INT property = 0; property < 5; ++property) {
    INT minimum = 0, maximum = 0, step = 0, value = 0, flags = 0;
    // A property whose query fails or whose range is empty is passed over, and the remaining ones
    // are still set.
    if (vylControl_->GetColorControlRange(device, property, &minimum, &maximum, &step, &value, &flags) == 1 &&
        maximum > minimum)
      vylControl_->SetColorControlValues(device, property, value, flags);
  }
}

// Channel steps, the recall and the display-change restarts tune through here rather than calling
// SetProgram themselves, so the colours are looked after each time. The window state is handed on
// unchanged.
BOOL CMainFrame::TuneProgram(int device, const KORVAN::PROGRAM::BaseProgramInfo& program, int windowState, BOOL settle) {
  // A retune builds the picture's chain again, which starts from the record's zero values.
  const BOOL tuned = vylControl_->SetProgram(device, program, 1, windowState, settle);
  // Comes after SetProgram because the values have to reach the newly built chain; a failed tune
  // leaves the colours untouched.
  if (tuned) ApplyDeviceColours(device);
  return tuned;
}
