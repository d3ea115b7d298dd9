// CVylControl: the UI side's one way to the tuner devices. It owns the control layer and keeps,
// for every loaded device and under the same index, a device record with what the UI remembers
// between requests (video window, source parameters, the program tuned, input and country).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/device/control/controllayer.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control_fwd.h"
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

// The roots of the local file systems (the mount table); tests install their own list. Start
// deletes nothing there: no file at a root is the player's.
using FileSystemRoots = std::function<std::vector<std::string>()>;
std::vector<std::string> LocalFileSystemRoots();
void InstallFileSystemRoots(FileSystemRoots roots);  // empty: the mount table again

// The wrapper's plain forwarders: X(name) is the control layer's operation of that name.
#define CORVEXA_VYL_FORWARDS(X) \
  X(GetSignalPresent) X(GetAudioVolume) X(AddAudioVolume) X(GetDecoderTVFormat) X(GetCurrentAction)              \
  X(GetCurrentInSource) X(GetCurrentDuration) X(SetCurrentPosition) X(GetCurrentPosition) X(GetMute) X(SetMute)  \
  X(GetPIPMute) X(SetPIPMute) X(GetVideoWindow) X(GetEpgList) X(CheckSpace) X(GetCurrentProgram)                 \
  X(CheckProgramParsingOK) X(AutoScan) X(GetRecordParams) X(GetVideoInfo) X(GetAudioPID) X(SetAudioPID)          \
  X(GetDigitalAudioCount) X(GetAudioCurrentIndex) X(GetAvailableTVAudioModes) X(CancelEPGThread)                 \
  X(StartEPGThread) X(IsParsingEPG) X(CanCaptureImage) X(CaptureImage) X(CaptureImage2File) X(GetFileName)       \
  X(IsDVBSubtitleEnable) X(EnableDVBSubtitle) X(GetDVBSubtitleCurrentPage) X(GetDVBSubtitlePageCount)            \
  X(GetMainMute) X(SetMainMute) X(GetCurrentStateID) X(GetNowNextEPG) X(GetDeviceName) X(Init1TMP) X(Free1TMP)   \
  X(Get1TMPServiceInfo) X(Set1TMPService) X(Set1TMPParentWindow) X(Set1TMPVideoRect) X(Set1TMPMute)              \
  X(Get1TMPMute) X(Set1TMPNextAudio) X(Set1TMPVideoDestPos) X(Get1TMPAudioCurrentIndex) X(Get1TMPAudioCount)     \
  X(Get1TMPAudioPID) X(Capture1TMPImage) X(Is1TMPEvr) X(EvrRepaint1TMPVideo) X(GetCur1TMPEPGRating)              \
  X(GetCurDVB1TMPEPGRating) X(ZelkCaInit) X(ZelkCaClose) X(ZelkCaSetStatusCallback) X(ZelkCaSetMmiDataCallback)  \
  X(ZelkCaEnterMenu) X(ZelkCaCloseMenu) X(ZelkCaSendCurrentAnswerText) X(ZelkCaSendSelectedChoice)               \
  X(SnakeCaInit) X(SnakeCaClose) X(SnakeCaIoCtl) X(SnakeCaMmiCtl) X(SnakeCaDisplay) X(SnakeCaEnterMenu)          \
  X(SnakeCaSetDisplayAck) X(SnakeCaCloseMmi) X(SnakeCaSendSelectedChoice) X(SnakeCaSendCurrentAnswerText)        \
  X(GetCamSlotsExistence) X(IsSupportDualCAM) X(SatelliteAutoScanW) X(SatelliteAutoScan) X(DvbcBlindScanW)       \
  X(GetPIPAction) X(GetInterface) X(SetCCDumpState) X(SetCCFileNameW) X(SetPIPPreview) X(ClosePIPPreview)        \
  X(SetPIPVideoWindow) X(ResizePIPVideoWindow) X(SetPIPAspectRatioMode) X(SetPIPVideoDestPos)                    \
  X(SetVideoDestPos) X(GetWaveInAudioDeviceNames) X(GetWaveInAudioDeviceInputs) X(GetWaveInAudioDeviceVolume)    \
  X(GetWaveOutAudioDeviceNames) X(GetWaveOutAudioDeviceInputs) X(GetWaveOutAudioDeviceVolume)                    \
  X(GetAudioDefaultDeviceName) X(GetAudioInputCount) X(GetAudioInputName) X(SetTimeshiftMode) X(SetVideoRender)  \
  X(SetAudioRender) X(SetOSDMode) X(IsOSDAvailable) X(InitColorControlRange) X(GetColorControlRange)             \
  X(AppendOsdItem) X(UpdateOsdItem) X(GetOsdDesignSize) X(ClearOsdItem) X(DTVSetStreamMute) X(DTVGetStreamMute)  \
  X(DTVSetSubStreamMute) X(DTVGetSubStreamMute) X(SetRRTStoragePath) X(SetNotifyRRTChange)                       \
  X(GetCurrentEPGRating) X(GetCurDVBEPGRating) X(GetRRTCount) X(GetRRT) X(GetHDInputVideoInfo)                   \
  X(GetCurrentPreviewVideoInfo) X(GetHDInputAudeoInfo) X(GetCurrentPreviewAudeoInfo) X(SetAudioChannel)          \
  X(GetAudioChannel) X(GetDirectShowEvent) X(IsEvr) X(EvrRepaintVideo) X(IsPipEvr) X(EvrRepaintPipVideo)         \
  X(GetAviSupportVideoCodec) X(GetAviSupportAudioCodec) X(GetAviAudioCodecAttribute) X(GetLatencyTimer)          \
  X(SetLatencyTimer) X(IsSupportLatencyTimer) X(IsNoiseReductionSupported) X(EnableNoiseReduction)               \
  X(IsSupportClosedCaption) X(IsClosedCaptionEnable) X(SetCCServiceType) X(SetDTVCCServiceType)                  \
  X(SetDTVCCAttribute) X(SetCCUsedMode) X(GetWMFSystemProfile) X(GetVChipRatingLevel) X(IsSupportTeletext)       \
  X(GetDtvSignalQuality) X(GetCurrentFrequency) X(GetDetectTVFormat) X(GetTunerTVFormat) X(SetTunerTVFormat)     \
  X(GetVideoWindowPos) X(ResizeVideoWindow) X(SetFMScanRange) \
  X(IsTeletextEnable) X(EnableTeletext) X(SetTeletextDisplayMode) X(GetTeletextDisplayMode)                      \
  X(SetTeletextCurrentPage) X(GetTeletextCurrentPage) X(SetTeletextAnswerMode) X(GetTeletextAnswerMode)          \
  X(SetTeletextHoldPage) X(GetTeletextHoldPage) X(SetTeletextCurrentLanguage) X(GetTeletextCurrentLanguage)      \
  X(SetTeletextActionButton) X(SetTeletextDrawBackgroundMode) X(GetTeletextDrawBackgroundMode)                   \
  X(SetTeletextAlphaMode) X(GetTeletextAlphaMode) X(JumpTeletextPage) X(SetNotifyTeletextPageEvent)              \
  X(SearchTeletextText) X(ActivateTeletextAtPosition) X(SelectTeletextAtPosition) X(SetTeletextSubtitlePage)     \
  X(GetTeletextSubtitlePage) X(GetTeletextPageType) X(SetTeletextCurrentCountry)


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
  BOOL StartRecord(INT index, const RECT* rect, const RecordFormatParams& block, INT splitSize, BOOL run);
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
  BOOL IsRecordFormatSupported(INT index, BOOL is525Line, const RecordFormatParams& block, BOOL analog);
  BOOL IsRecordFormatSupportedEx(INT index, BOOL is525Line, const RecordFormatParams& block, BOOL analog);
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

  // Everything else goes to the control layer's operation of the same name unchanged (the rows of
  // CORVEXA_VYL_FORWARDS); the index is checked there.
#define CORVEXA_VYL_FORWARD(name)                                                                           \
  template <class... A>                                                                                     \
  auto name(A&&... arguments) -> decltype(std::declval<Controllayer&>().name(std::forward<A>(arguments)...)) { \
    return m_pControllayer->name(std::forward<A>(arguments)...);                                            \
  }
  CORVEXA_VYL_FORWARDS(CORVEXA_VYL_FORWARD)
#undef CORVEXA_VYL_FORWARD

  // Forwarders with a rule of their own (vyl_control_rules.cpp). 0 for an index past the records.
  // The out value of the control layer's query; 0 without a control layer.
  BOOL IsMultiDtvSystem(INT index);
  // The device and, for a combo half, its pair; 1.
  BOOL SetCamStandard(INT index, INT* a, INT* b, INT* c, INT* d);
  // The time-shift buffer's path.
  BOOL GetTimeShiftParams(INT index, CString* path);
  BOOL SetNextAudio(INT index, BaseProgramInfo* program);
  BOOL SyncAnalogAudioMode(INT index);
  void ResetAudioModeFlags(INT index);
  BOOL SetDecoderTVFormat(INT index, INT format);
  BOOL SelectDualDtvSystem(INT index, INT source);
  BOOL StartDvdPlayback(INT index, const RECT* rect, BOOL run);
  BOOL SetInChannelByFrequency(INT index, INT frequency);
  BOOL SetInChannelByNumber(INT index, INT channel);
  // The program-list id is the country code the record keeps.
  INT GetProgramListId(INT index) { return GetCountryCode(index); }
  void SetProgramListId(INT index, INT id) { SetCountryCode(index, id); }
  const CommParams& GetDeviceCommParams(INT index) { return Record(index).m_CommParams; }
  // Whether tuning a channel applies the colour values its program record keeps.
  bool ApplyProgramColor() const { return m_bPerProgramColor; }
  void ApplyProgramColor(bool on) { m_bPerProgramColor = on; }

  // Record-format queries of the combo half that can answer them (record_format.cpp).
  BOOL GetMPEG1SupportFormat(INT index, INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5, INT* m6, INT* m7,
                             INT* m8, INT* m9, INT* m10, INT* m11, INT* m12);
  BOOL GetMPEG2SupportFormat(INT index, INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5, INT* m6, INT* m7,
                             INT* m8, INT* m9, INT* m10, INT* m11, INT* m12);
  BOOL GetVCDSupportFormat(INT index, INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5);
  BOOL GetSVCDSupportFormat(INT index, INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5);
  BOOL GetDVDSupportFormat(INT index, INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5, INT* m6, INT* m7,
                           INT* m8, INT* m9, INT* m10, INT* m11, INT* m12);
  BOOL GetCapturePinSupportFormat(INT index, INT standard, INT* resolutions, INT* rates);
  BOOL GetCapturePinSupportFormatEx(INT index, INT source, INT standard, INT* resolutions, INT* rates);
  BOOL GetH264SupportProfile(INT index, INT analog, INT a, INT* b, INT* c, INT* d);
  BOOL GetH264SupportFormat(INT index, INT analog, INT standard, INT profile, INT level, INT* m1, INT* m2, INT* m3,
                            INT* m4, INT* m5, INT* m6, INT* m7, INT* m8, INT* m9);
  BOOL GetH264SupportFormatEx(INT index, INT analog, INT source, INT standard, INT profile, INT level, INT* m1, INT* m2,
                              INT* m3, INT* m4, INT* m5, INT* m6, INT* m7, INT* m8, INT* m9);
  BOOL IsH264SupportFormatEx(INT index, INT analog, INT source, INT standard, INT profile, INT level, INT x1, INT x2,
                             INT x3, INT x4, INT x5, INT x6, INT x7, INT x8, INT x9);
  BOOL GetH264SupportParamEx(INT index, INT analog, INT source, INT* a, INT* b, INT* c, INT* d);
  BOOL IsMPEG2SupportFormatEx(INT index, INT source, INT standard, INT x1, INT x2, INT x3, INT x4, INT x5, INT x6,
                              INT x7, INT x8, INT x9, INT x10, INT x11);
  BOOL GetMPEG2SupportFormatEx(INT index, INT source, INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5,
                               INT* m6, INT* m7, INT* m8, INT* m9, INT* m10, INT* m11, INT* m12);
  BOOL IsTimeShiftSupportFormatEx(INT index, INT source, INT standard, INT x1, INT x2, INT x3, INT x4, INT x5, INT x6,
                                  INT x7, INT x8, INT x9, INT x10, INT x11);
  BOOL GetTimeShiftSupportFormatEx(INT index, INT source, INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5,
                                   INT* m6, INT* m7, INT* m8, INT* m9, INT* m10, INT* m11, INT* m12);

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
  bool HasRecord(INT index) const { return index >= 0 && index < static_cast<INT>(m_aDeviceInfos.size()); }
  // The half of a combo card that rule HD-1 or HD-2 picks for `source`; for HD-1 the analog flag too.
  INT HalfForHd1(INT index, INT* analog, INT* source);
  INT HalfForHd2(INT index, INT source);

  INT m_nNotifyMessage;
  std::unique_ptr<Controllayer> m_pControllayer;
  std::vector<std::unique_ptr<CDeviceStateInfo>> m_aDeviceInfos;
};

}  // namespace KORVAN::CONTROL
