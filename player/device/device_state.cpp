/*
 * Implements what the device states share: holding two sound-card mixer lines while a state lives,
 * routing mute, volume, colour and aspect calls, and swapping one state for another. Parameters
 * must be set before OpenMixerControls, because the names of the lines come from m_CommParams. The
 * handles found there are what the mute and volume calls consult later and what the destructor
 * restores from. Other requests go to the state's own graph through CallInterface.
 */
#include "player/device/device_state.h"

#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "outside/volutrix/volutrix.h"

namespace KORVAN::DEVICE {

// Runs after the derived destructor, so the graph mode has already been closed and only the mixer
// handles are used here. A zero handle means that line was never opened and is left alone.
TVDeviceState::~TVDeviceState() {
  if (m_hPlaybackLine) SetAudioCtrlMute(m_hPlaybackLine, m_nSavedPlaybackMute);
  if (m_hRecordLine) SetAudioCtrlVolume(m_hRecordLine, m_nSavedRecordVolume);
}

BOOL TVDeviceState::SetCommParams(const CommParams& params) {
  m_CommParams = params;
  return 1;
}

namespace {

// The first device of that name, and in it the first control of that name; 0 when either is
// missing. Stops at the first matching device, so a second card of the same name cannot leave
// the first one's line changed and unrestored.
DWORD OpenLine(DWORD mixer, bool capture, const CString& deviceName, const CString& controlName) {
  if (deviceName.IsEmpty() || controlName.IsEmpty()) return 0;
  const INT devices = capture ? GetAudioWaveInDeviceNum(mixer) : GetAudioWaveOutDeviceNum(mixer);
  for (INT d = 0; d < devices; ++d) {
    const WCHAR* name = capture ? GetAudioWaveInDeviceName(mixer, d) : GetAudioWaveOutDeviceName(mixer, d);
    if (!name || deviceName != CString(name)) continue;
    const DWORD device = capture ? OpenAudioWaveInDevice(mixer, d) : OpenAudioWaveOutDevice(mixer, d, 0, 0);
    if (!device) return 0;
    const INT controls = GetVolutrixNum(device);
    for (INT c = 0; c < controls; ++c) {
      const WCHAR* control = GetVolutrixName(device, c);
      if (control && controlName == CString(control)) return OpenVolutrix(device, c, 0, 0);
    }
    return 0;
  }
  return 0;
}

}  // namespace

void TVDeviceState::OpenMixerControls(DWORD mixer, BOOL openRecordLine, BOOL unmute) {
  m_hMixer = mixer;
  if (!mixer) return;
  if (const DWORD line = OpenLine(mixer, false, m_CommParams.m_strLoopbackPlaybackDevice,
                                  m_CommParams.m_strLoopbackPlaybackInput)) {
    m_hPlaybackLine = line;
    // Read before the next call overwrites it, since this is the value the destructor puts back.
    GetAudioCtrlMute(line, &m_nSavedPlaybackMute);
    SetAudioCtrlMute(line, unmute ? 0 : 1);
  }
  if (!openRecordLine) return;
  if (const DWORD line = OpenLine(mixer, true, m_CommParams.m_strLoopbackRecordDevice,
                                  m_CommParams.m_strLoopbackRecordInput)) {
    m_hRecordLine = line;
    INT volume = 0;
    if (GetAudioCtrlVolume(line, &volume) == 1) {
      m_nSavedRecordVolume = volume;
      SetAudioCtrlVolume(line, m_CommParams.m_nLoopbackRecordVolume);
    } else {
      m_nSavedRecordVolume = 0;
    }
  }
}

BOOL TVDeviceState::GetMute(INT* mute) {
  // The sound card's line answers only when graph audio is off and a line was opened; otherwise
  // the graph's live control does. SetMute chooses the same way, so both act on one mute.
  if (!m_CommParams.m_bGraphAudio && m_hPlaybackLine) return GetAudioCtrlMute(m_hPlaybackLine, mute);
  return CallInterface<ILiveControl>([&](ILiveControl* live) { return live->GetMute(reinterpret_cast<LONG*>(mute)); });
}

BOOL TVDeviceState::SetMute(INT mute) {
  if (!m_CommParams.m_bGraphAudio && m_hPlaybackLine) return SetAudioCtrlMute(m_hPlaybackLine, mute);
  return CallInterface<ILiveControl>([&](ILiveControl* live) { return live->SetMute(mute); });
}

void TVDeviceState::SetVolume(INT value) {
  if (!m_CommParams.m_bGraphAudio && m_hPlaybackLine) SetAudioCtrlVolume(m_hPlaybackLine, value);
}

void TVDeviceState::ApplyColorValues() {
  if (m_CommParams.IsHDInput()) return;
  CallInterface<ILiveControl>([&](ILiveControl* live) {
    for (LONG index = 0; index < 5; ++index)
      live->SetColorControlValues(index, m_CommParams.m_anColorValues[static_cast<size_t>(index)], 2);
    // The results of the single values are ignored, so one refused value does not stop the others.
    return S_OK;
  });
}

void TVDeviceState::ApplyAspectRatio() {
  CallInterface<ILiveControl>(
      [&](ILiveControl* live) { return live->SetAspectRatioMode(m_CommParams.m_nAspectRatioMode); });
}

BOOL SwitchState(std::unique_ptr<TVDeviceState>* current, INT stateId,
                 const std::function<std::unique_ptr<TVDeviceState>(INT)>& make) {
  CommParams kept;
  const bool hadState = *current != nullptr;
  if (hadState) kept = (*current)->GetCommParams();
  // Reset first, so the old destructor has run before the new state exists and the two never
  // overlap. When make returns null, *current stays null.
  current->reset();
  *current = make(stateId);
  if (!*current) return 0;
  if (hadState) (*current)->SetCommParams(kept);
  return 1;
}

BOOL TVDeviceState::FreeSpaceAtLeast(INT megabytes) {
  ULONGLONG bytes = 0;
  if (!CallInterface<IRecordControl>([&](IRecordControl* record) { return record->GetRecordDiskFreeSpace(&bytes); }))
    return 0;
  // The division drops the remainder: 5242879 free bytes give 4, so a request for 5 fails, while
  // 5242880 bytes pass.
  return static_cast<int64_t>(bytes / 1048576) >= int64_t{megabytes} ? 1 : 0;
}

}  // namespace KORVAN::DEVICE
