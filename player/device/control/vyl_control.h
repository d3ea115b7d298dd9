// CVylControl: the UI side's one way to the tuner devices. It owns the control layer and keeps,
// for every loaded device and under the same index, a device record with what the UI remembers
// between requests (video window, source parameters, the program tuned, input and country).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/device/control/controllayer.h"
#include "player/device/variants/diseqc_controller.h"

namespace KORVAN::CONTROL {

class CDeviceStateInfo {
 public:
  CDeviceStateInfo() : m_pCurrentProgram(std::make_unique<BaseProgramInfo>()) {}
  virtual ~CDeviceStateInfo() = default;

  HWND m_hVideoWindow = nullptr;
  CommParams m_CommParams;
  std::unique_ptr<BaseProgramInfo> m_pCurrentProgram;
  INT m_nInputSource = 0;
  INT m_nCountryCode = 0;
  void* m_pRecParam = nullptr;
  INT m_nReserved = 1;
  INT m_nDefaultAudio = 5;
  INT m_nAudioModeFlags = 0;
  INT m_anInitialColorValues[5] = {};
  INT m_nTunerTVFormat = 0;
};

// One half of a combined card; the other half is device m_nPairIndex.
class CComboDeviceStateInfo : public CDeviceStateInfo {
 public:
  explicit CComboDeviceStateInfo(INT pair) : m_nPairIndex(pair) {}
  INT m_nPairIndex;
};

// Input-source predicates on a UI input code.
bool IsAnalogSource(INT type);
bool IsDigitalSource(INT type);
bool IsExternalSource(INT type);
inline bool IsAnalogTVSource(INT type) { return type == kInputAnalogTV; }
inline bool IsRadioSource(INT type) { return type == kInputFM; }
inline bool IsHDSource(INT type) { return type == kInputComponent || type == kInputHDMI; }
inline bool IsDSubSource(INT type) { return type == kInputDSub; }
inline bool IsNoInputSource(INT type) { return type == 0; }

// The roots of the local file systems, where stale "ZelkTS.tmp" time-shift buffers are removed at
// start; tests install their own list.
using FileSystemRoots = std::function<std::vector<std::string>()>;
std::vector<std::string> LocalFileSystemRoots();
void InstallFileSystemRoots(FileSystemRoots roots);  // empty: the mount table again

// Video-window states handed to SetProgram.
enum VideoWindowState : INT { kWindowPreview = 2, kWindowTimeShift = 4, kWindowPip = 6 };

class CVylControl : public KORVAN::DEVICE::DiseqcControlPath {
 public:
  explicit CVylControl(INT notifyMessage = 1561);
  virtual ~CVylControl();
  CVylControl(const CVylControl&) = delete;
  CVylControl& operator=(const CVylControl&) = delete;

  virtual BOOL EnableAC3Support(INT index, INT on);

  BOOL Initialize(HWND window, const CString& userFolder, UINT mixerMessage, const WCHAR* application,
                  const WCHAR* modulePath, const CString& activeDevice, ControlOptions options = {});
  void Uninitialize();
  bool ReloadDevices(const CString& deviceId, std::vector<INT>* added);
  void UnloadDevice(INT index);
  // The device's graph objects made or released, with its combo pair's (DestroyDevice: when
  // withPair); a device reloaded after its arrival is loaded without them.
  BOOL CreateDevice(INT index);
  BOOL DestroyDevice(INT index, BOOL withPair = TRUE);

  // Records.
  INT GetDeviceCount() const { return static_cast<INT>(m_aDeviceInfos.size()); }
  INT GetDeviceCount() override { return static_cast<INT>(m_aDeviceInfos.size()); }

  // The DiSEqC path of the satellite pages.
  INT SendDiSEqCCommand(INT* index, DiseqcPacket* packet) override {
    return m_pControllayer->SendDiSEqCCommand(*index, packet);
  }
  INT ReceiveDiSEqCCommand(INT* index, DiseqcPacket* packet) override {
    return m_pControllayer->ReceiveDiSEqCCommand(*index, packet);
  }
  INT SetDiSEqCToneburst(INT* index, INT* value) override { return m_pControllayer->SetDiSEqCToneburst(*index, value); }
  INT SetDiSEqCRepeats(INT* index, INT* value) override { return m_pControllayer->SetDiSEqCRepeats(*index, value); }
  BOOL IsSupportDiSEqC(INT index) { return m_pControllayer->IsSupportDiSEqC(index); }
  bool IsComboDevice(INT index) const;
  INT GetComboPairIndex(INT index) const;
  // An index outside the records is refused: nothing is stored, 0 or null is answered.
  void SetVideoWindowHandle(INT index, HWND window) {
    if (Valid(index)) Record(index).m_hVideoWindow = window;
  }
  BaseProgramInfo* GetCurrentProgramInfo(INT index) {
    return Valid(index) ? Record(index).m_pCurrentProgram.get() : nullptr;
  }
  INT GetDefaultInputSource(INT index) { return Valid(index) ? Record(index).m_nInputSource : 0; }
  void SetCountryCode(INT index, INT code) {
    if (Valid(index)) Record(index).m_nCountryCode = code;
  }
  INT GetCountryCode(INT index) { return Valid(index) ? Record(index).m_nCountryCode : 0; }
  void SetRecParam(INT index, void* block);
  void* GetRecParam(INT index) { return Valid(index) ? Record(index).m_pRecParam : nullptr; }
  void SetDeviceCommParams(INT index, const CommParams& params);
  std::vector<InputSourceEntry> GetInSources(INT index, bool merge);
  BOOL GetCardInfo(INT index, CardInfo* out, bool merge);
  BOOL IsInputTypeSupported(INT index, INT type, bool merge);
  BOOL IsPairedWithNext(INT index);
  BOOL SharesMaskWithNext(INT index);
  CString GetDeviceDisplayName(INT index) { return m_pControllayer->GetDeviceDisplayName(index); }

  // Program selection and state changes.
  BOOL StartPreview(INT index, const RECT* rect, BOOL run);
  BOOL StartRecord(INT index, const RECT* rect, const GraphRecordBlock& block, INT splitSize, BOOL run);
  BOOL StartTimeShift(INT index, const RECT* rect, BOOL saveFile, INT quality, const CString& bufferPath, BOOL run,
                      INT sourceType);
  BOOL StartPlayback(INT index, const RECT* rect, const std::vector<std::u16string>& files, BOOL ac3, BOOL run);
  BOOL StopDevice(INT index);
  BOOL ChangeAction(INT index, INT action);
  BOOL SetProgram(const INT& index, const BaseProgramInfo& program, const INT& guide, const INT& windowState, BOOL settle);
  BOOL SetInSource(INT index, INT type, const CommParams& params, INT number);
  BOOL SetCountry(INT index, INT country, INT defaultAudio, INT tunerFormat);
  BOOL SetInChannel(INT index, INT tunerFormat);
  BOOL SetAspectRatioMode(INT index, INT mode);
  BOOL SetOverScanSize(INT index, INT size);
  BOOL SetColorControlValues(INT index, INT property, INT value, INT flags);

  // Record-format support: the combo half asked and the block's fields as flags.
  BOOL IsRecordFormatSupported(INT index, BOOL is525Line, const GraphRecordBlock& block, BOOL analog);
  BOOL IsRecordFormatSupportedEx(INT index, BOOL is525Line, const GraphRecordBlock& block, BOOL analog);
  BOOL GetCardSupportFormat(INT index, INT* formats);

  // Forwarders with a rule of their own.
  BOOL GetCurrentChannel(INT index, INT* channel);
  BOOL GetTunerInputType(INT index, INT* type, INT tuner);
  BOOL SetTunerInputType(INT index, INT type, INT tuner);
  INT RestoreSubtitleState(INT index, INT page);
  BOOL GetColorKey(INT index, DWORD* key);
  BOOL SuspendDevice();
  BOOL ResumeDevice();
  void SuspendWorkerThread(bool suspend) { m_pControllayer->SuspendWorkerThread(suspend); }

  // Everything else goes to the control layer's operation of the same name unchanged.
#define CORVEXA_VYL_FORWARD(name)                                                                           \
  template <class... A>                                                                                     \
  auto name(A&&... arguments) -> decltype(std::declval<Controllayer&>().name(std::forward<A>(arguments)...)) { \
    return m_pControllayer->name(std::forward<A>(arguments)...);                                            \
  }
  CORVEXA_VYL_FORWARD(GetSignalPresent) CORVEXA_VYL_FORWARD(GetAudioVolume) CORVEXA_VYL_FORWARD(AddAudioVolume)
  CORVEXA_VYL_FORWARD(GetDecoderTVFormat) CORVEXA_VYL_FORWARD(GetCurrentAction) CORVEXA_VYL_FORWARD(GetCurrentInSource)
  CORVEXA_VYL_FORWARD(GetCurrentDuration) CORVEXA_VYL_FORWARD(SetCurrentPosition) CORVEXA_VYL_FORWARD(GetCurrentPosition)
  CORVEXA_VYL_FORWARD(GetMute) CORVEXA_VYL_FORWARD(SetMute) CORVEXA_VYL_FORWARD(GetPIPMute) CORVEXA_VYL_FORWARD(SetPIPMute)
  CORVEXA_VYL_FORWARD(GetVideoWindow) CORVEXA_VYL_FORWARD(GetEpgList) CORVEXA_VYL_FORWARD(CheckSpace)
  CORVEXA_VYL_FORWARD(GetCurrentProgram) CORVEXA_VYL_FORWARD(CheckProgramParsingOK) CORVEXA_VYL_FORWARD(AutoScan)
  CORVEXA_VYL_FORWARD(GetRecordParams) CORVEXA_VYL_FORWARD(GetVideoInfo) CORVEXA_VYL_FORWARD(GetAudioPID)
  CORVEXA_VYL_FORWARD(SetAudioPID) CORVEXA_VYL_FORWARD(GetDigitalAudioCount) CORVEXA_VYL_FORWARD(GetAudioCurrentIndex)
  CORVEXA_VYL_FORWARD(GetAvailableTVAudioModes) CORVEXA_VYL_FORWARD(CancelEPGThread) CORVEXA_VYL_FORWARD(StartEPGThread)
  CORVEXA_VYL_FORWARD(IsParsingEPG) CORVEXA_VYL_FORWARD(CanCaptureImage) CORVEXA_VYL_FORWARD(CaptureImage)
  CORVEXA_VYL_FORWARD(CaptureImage2File) CORVEXA_VYL_FORWARD(GetFileName) CORVEXA_VYL_FORWARD(IsDVBSubtitleEnable)
  CORVEXA_VYL_FORWARD(EnableDVBSubtitle) CORVEXA_VYL_FORWARD(GetDVBSubtitleCurrentPage)
  CORVEXA_VYL_FORWARD(GetDVBSubtitlePageCount) CORVEXA_VYL_FORWARD(GetMainMute) CORVEXA_VYL_FORWARD(SetMainMute)
  CORVEXA_VYL_FORWARD(GetCurrentStateID) CORVEXA_VYL_FORWARD(GetNowNextEPG) CORVEXA_VYL_FORWARD(GetDeviceName)
  // Sub-programs.
  CORVEXA_VYL_FORWARD(Init1TMP) CORVEXA_VYL_FORWARD(Free1TMP) CORVEXA_VYL_FORWARD(Get1TMPServiceInfo)
  CORVEXA_VYL_FORWARD(Set1TMPService) CORVEXA_VYL_FORWARD(Set1TMPParentWindow) CORVEXA_VYL_FORWARD(Set1TMPVideoRect)
  CORVEXA_VYL_FORWARD(Set1TMPMute) CORVEXA_VYL_FORWARD(Get1TMPMute) CORVEXA_VYL_FORWARD(Set1TMPNextAudio)
  CORVEXA_VYL_FORWARD(Set1TMPVideoDestPos) CORVEXA_VYL_FORWARD(Get1TMPAudioCurrentIndex)
  CORVEXA_VYL_FORWARD(Get1TMPAudioCount) CORVEXA_VYL_FORWARD(Get1TMPAudioPID) CORVEXA_VYL_FORWARD(Capture1TMPImage)
  CORVEXA_VYL_FORWARD(Is1TMPEvr) CORVEXA_VYL_FORWARD(EvrRepaint1TMPVideo) CORVEXA_VYL_FORWARD(GetCur1TMPEPGRating)
  CORVEXA_VYL_FORWARD(GetCurDVB1TMPEPGRating)
#undef CORVEXA_VYL_FORWARD

  Controllayer* GetControllayer() const { return m_pControllayer.get(); }

  bool m_bPerProgramOverscan = false;
  bool m_bPerProgramColor = false;

 private:
  bool Valid(INT index) const { return index >= 0 && index < GetDeviceCount(); }
  // Only for an index Valid() accepted.
  CDeviceStateInfo& Record(INT index) { return *m_aDeviceInfos[static_cast<size_t>(index)]; }
  const CComboDeviceStateInfo* Combo(INT index) const;
  // The half of a combo card that satisfies `has` (the device itself when it does or is plain).
  INT HalfWith(INT index, BOOL (CardInfo::*has)() const);
  void RememberMute(INT index, bool always, bool* remembered, INT* mute);
  // Steps 2 to 5 of a start; 0 leaves the device blank.
  BOOL StartState(INT index, INT stateId, const std::function<void()>& parameters);
  BOOL FinishStart(INT index, const RECT* rect, bool remembered, INT mute, BOOL run);
  void ApplyOverscan(INT index, const BaseProgramInfo& program);
  bool ApplyProgramColors(INT index, const BaseProgramInfo& program);
  INT ClosedCaptionSwitch(INT index);

  INT m_nNotifyMessage;
  std::unique_ptr<Controllayer> m_pControllayer;
  std::vector<std::unique_ptr<CDeviceStateInfo>> m_aDeviceInfos;
};

}  // namespace KORVAN::CONTROL
