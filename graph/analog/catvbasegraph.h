// CATVBaseGraph: the state of the analog graph object and the building blocks every analog mode
// uses (device graph, capture format, maker-filter inserts, renderers, audio path, exception
// event), its base initialisation and close, Run and Stop, the IAnalogControl forwarding to the
// card's device control, and the 2D-to-3D switch. CATVCtrl (catvctrl.h) completes it.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "graph/core/audio_device.h"
#include "graph/core/audio_encoder_filters.h"
#include "graph/core/graph_objects.h"
#include "graph/core/h264_record_settings.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/msfilters.h"
#include "graph/core/record_series.h"
#include "graph/core/video_encoder_filters.h"
#include "graph/analog/record_formats.h"
#include "interfaces/analog_device_interfaces.h"
#include "interfaces/analog_graph_interfaces.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/picture_interfaces.h"
#include "interfaces/record_interfaces.h"
#include "interfaces/device_api_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_option_interfaces.h"
#include "interfaces/power_broadcast_interface.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/user/message.h"

// The device-API object's interfaces the analog object reaches by identifier only.
DEFINE_GUID(IID_IDeviceCloseNotice, 0x5AC5F972, 0xBDC4, 0x47D0, 0xBE, 0xFA, 0xC1, 0x95, 0xEB, 0xE9, 0x17, 0x3A);

// Slots 3 to 13 of the device objects' private interfaces below: not ours to call.
struct IDeviceUnusedSlots3To13 : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT Reserved9() = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT Reserved12() = 0;
  virtual HRESULT Reserved13() = 0;

 protected:
  ~IDeviceUnusedSlots3To13() = default;
};

// The close notice: slot 16 told 0 when a mode closes; the slots before it are not ours to call.
struct IDeviceCloseNotice : IDeviceUnusedSlots3To13 {
  virtual HRESULT Reserved14() = 0;
  virtual HRESULT Reserved15() = 0;
  virtual HRESULT NotifyClose(LONG value) = 0;  // 16

 protected:
  ~IDeviceCloseNotice() = default;
};
COM_INTERFACE(IDeviceCloseNotice, IID_IDeviceCloseNotice);

// The capture chip's power-saving switch, asked of the device control (card model 118).
DEFINE_GUID(IID_IPowerSavingFlag, 0x6E5D9496, 0x2D75, 0x4039, 0xA5, 0xB1, 0x91, 0x5C, 0xD5, 0xB6, 0x94, 0x6D);
struct IPowerSavingFlag : IDeviceUnusedSlots3To13 {
  virtual HRESULT SetEnablePowerSavingFlag(LONG on) = 0;    // 14
  virtual HRESULT GetEnablePowerSavingFlag(LONG* on) = 0;   // 15

 protected:
  ~IPowerSavingFlag() = default;
};
COM_INTERFACE(IPowerSavingFlag, IID_IPowerSavingFlag);

// Graph modes the analog object records.
enum AnalogGraphMode : LONG {
  kAnalogModeNone = 0,
  kAnalogModePreview = 1,
  kAnalogModeRecord = 2,
  kAnalogModeTimeshift = 3,
  kAnalogModeNetStream = 5,
};

// The filter-setting block (IGraphFilterSetting2); a mode reads it when it builds its graph.
struct AnalogFilterSettings {
  LONG m_nVideoRenderer = 0;  // 0 and 1 Overlay Mixer, 2 VMR-7, 3 VMR-9, 4 EVR
  LONG m_nTimeshiftEngine = 1;
  LONG m_nDataServices = 0;
  LONG m_nVideoDecoderKind = 1;  // nonzero: the maker's decoder, 0 the named one
  LONG m_nAudioDecoderKind = 1;
  WCHAR m_wszVideoDecoder[128] = {};
  WCHAR m_wszAudioDecoder[128] = {};
  LONG m_nOSDMode = 0;  // 1: the Image Mixer feeds a new VMR-9's second stream
  LONG m_nChoiceKind[4] = {1, 1, 0, 0};  // choices A to D: kept, read by nothing
  WCHAR m_wszChoiceName[4][128] = {};
  LONG m_nFilterOption = 0;
};

// Starts the record timer (timeSetEvent's arguments); tests put their own in place to see a timer
// that cannot start (null: timeSetEvent).
using RecordTimerStarter = UINT (*)(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user,
                                    UINT flags);
void SetRecordTimerStarter(RecordTimerStarter starter);

class CATVBaseGraph : public CGraphObject,
                      public ISubAnalogGraph4,
                      public ILiveControl3,
                      public IPowerBroadcastCtrl,
                      public IAnalogControl3,
                      public I2dTo3dCtrl,
                      public IRecordControl2,
                      public I3PartyCodec,
                      public IWMFormat,
                      public IGraphFilterInfo,
                      public IGraphFilterSetting2,
                      public IOSDCtrl,
                      public IAtvAudioRenderCfg,
                      public IDeinterlaceCtrl,
                      public IAudioEffectCtrl,
                      public IZoomingSetting,
                      public IVideoEnhancementCtrl,
                      public I3dVideoCtrl2,
                      public IVideoUpScaling,
                      public IZelkPlugInCtrl2,
                      public IATVPlugInCtrl,
                      public IPlugInCallback,
                      public IATVStreamCtrl,
                      public IAnalogVideoQualityControl,
                      public IGraphDeviceAPISetting,
                      public IDeviceVolumeControl,
                      public ISensitivityCtrl,
                      public IAudioInputCtrl {
 public:
  CATVBaseGraph();
  ~CATVBaseGraph() override;

  // One identity: every sub-object's IUnknown slots lead to CATVCtrl's table walk.
  HRESULT QueryInterface(REFIID riid, void** ppv) override = 0;
  ULONG AddRef() override { return CGraphObject::AddRef(); }
  ULONG Release() override { return CGraphObject::Release(); }

  // ---- IBaseGraph overrides ----
  HRESULT Run() override;
  HRESULT Stop() override;
  HRESULT GetCurrentPosition(double* seconds) override;

  // ---- IAnalogControl3: slots 3 to 32 forward to the device control ----
#define ATV_DECLARE_FORWARD(name, params, args, target) HRESULT name params override;
  CORVEXA_IANALOGCONTROL_DEVICE_SLOTS(ATV_DECLARE_FORWARD)
#undef ATV_DECLARE_FORWARD
#define ATV_DECLARE_SLOT(name, params) HRESULT name params override;
  CORVEXA_IANALOGCONTROL_EXTENSION_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_I2DTO3DCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ILIVECONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ILIVECONTROL2_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ILIVECONTROL3_SLOTS(ATV_DECLARE_SLOT)
  // The card's own controls beyond tuning (catvbasegraph_device.cpp).
  CORVEXA_IANALOGVIDEOQUALITYCONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IGRAPHDEVICEAPISETTING_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IDEVICEVOLUMECONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ISENSITIVITYCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IAUDIOINPUTCTRL_SLOTS(ATV_DECLARE_SLOT)
#undef ATV_DECLARE_SLOT

  // ---- IPowerBroadcastCtrl ----
  HRESULT ProcessResume() override;
  HRESULT ProcessSuspend() override;
  // Closes the part being recorded before a sleep, so the wake goes on in the next one instead of
  // reopening (and truncating) it. 1: no recording; 0: done or the part is too small to close.
  LONG SplitRecordOnSuspend();
  // A Stream Count event: 1 the output must go on in a new file, 2 the stream must be restarted.
  HRESULT ProcessNotifyExceptionEvent(LONG eventCode);
  // Brings the maker TimeShift filter's pause in line with the host's last choice.
  void RestoreTimeshiftPause();

  // ---- timers: one multimedia-timer procedure for all, one dispatcher ----
  static void TimerCallback(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  void OnTimer(UINT timerId);
  // Starts the one-shot V-Chip hold: the cached rating is forgotten 6000 ms later.
  void StartVChipHold();
  // Starts the 1000 ms plug-in poll unless it runs.
  void StartPlugInTimer();
  // Kills every timer of the object (the mode closes).
  void KillTimers();
  // Posts the new-file message to the host's window, when one is set.
  void NotifyNewRecordFile();
  // Stores 32-bit values into the plug-in notice at `offset` and sends it with `events`; nothing
  // happens without a Plug In filter.
  void NoticePlugIn(size_t offset, std::initializer_list<LONG> values, LONG events);
  // Slot 21's own work, shared by the tuning overrides: store, notify, tune, bracket a time-shift
  // retune.
  HRESULT TuneFrequency(LONG frequency);

  // The mute path of the sound rendered in the graph.
  HRESULT SetAudioPathMute(LONG mute);
  HRESULT GetAudioPathMute(LONG* mute);

  // The base parts the CATVCtrl slots call.
  HRESULT BaseInitializeEx(IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                           const char* deviceName, const char* devicePath);
  void BaseUnInitialize();
  void BaseCloseVideo();

  // ---- building blocks ----
  HRESULT CreateCaptureBuilder();
  void ReleaseCaptureGraph();
  HRESULT InitialDeviceBaseGraph();
  // Inserts one maker filter (by its catalogue row) behind `upstream`; its output pin 0 out.
  HRESULT ConnectMakerFilter(int row, IPin* upstream, IPin** out);
  HRESULT ConnectNoiseReduction(IPin* upstream, IPin** out);
  HRESULT ConnectSnapshot(IPin* upstream, IPin** out);
  HRESULT ConnectPauseVideo(IPin* upstream, IPin** out);
  HRESULT ConnectVideoEnhancement(IPin* upstream, IPin** out);
  HRESULT ConnectPlugIn(IPin* upstream, IPin** out);
  HRESULT ConnectWaveEffect(IPin* upstream, IPin** out);
  HRESULT ConnectAudioMixer(IPin* upstream, IPin** out);
  HRESULT ConnectNULLRender(IPin* pin);
  HRESULT ConnectDSoundRenderer(IPin* pin, IBaseFilter** renderer);
  HRESULT ConnectWaveOutRenderer(IPin* pin, IBaseFilter** renderer);
  HRESULT ConnectOverlayMixer(IPin* pin);
  HRESULT ConnectVMR(IPin* pin, BOOL vmr9);
  virtual HRESULT ConnectEVR(IPin* pin);
  HRESULT ConnectVideoRenderBySetting(IPin* pin);
  HRESULT GetVideoCaptureAudioPin(LONG sampleRate, LONG format, IPin** pcmOut, IPin** compressedOut, BOOL useRate);
  HRESULT RenderRawDataAudioAutoRender(IPin* pin, LONG clockMode);
  HRESULT RenderDSoundAudioRender(IPin* pin, LONG clockMode);
  HRESULT ConnectExceptionEvent();
  HRESULT SaveGraphDebugFile(const char* fileName);

  // Primary slots 26 to 28: answered by CATVCtrl.
  virtual BOOL AllowListedCodecs() = 0;
  virtual BOOL AllowStockCodecs() = 0;
  virtual BOOL PreferWaveOutRender() = 0;

  // The Stream Count filter's exception events (code 1: downstream refused a sample).
  static void ExceptionCallback(DWORD code, void* context);

  // ---- state (the members the analog operations read and write) ----
  LONG m_nTSBytesPerSecond = 0;
  LONG m_nOverScanSize = 0;
  BOOL m_bOverlayMixer = 0;
  UINT m_uSplitTimer = 0;
  HWND m_hRecordNotifyWnd = nullptr;
  UINT m_uRecordNotifyMsg = 0;
  BOOL m_bTimeshiftPaused = 0;
  LONG m_nAudioRenderSetting = 0;
  LONG m_nAudioRenderInUse = 0;
  LONG m_rcOverScan[4] = {0, 0, 0, 0};  // left, right, top, bottom
  LONG m_nPlugInState = 1;
  UINT m_uPlugInTimer = 0;
  std::atomic<LONG> m_nGraphMode{kAnalogModeNone};
  BOOL m_bVistaOrLater = 0;
  ComPtr<ICaptureGraphBuilder2> m_spCaptureBuilder;
  ComPtr<IBaseFilter> m_spCaptureFilter, m_spCrossbar, m_spTVAudio, m_spTVTuner;
  ComPtr<IUnknown> m_spTimeshiftPlayback;
  ComPtr<IDeviceAPI> m_spDeviceAPI;
  ComPtr<IAnalogDeviceControl> m_spDeviceCtrl;
  ComPtr<IFreqScanAPI> m_spFreqScanAPI;
  char m_szDeviceName[128] = {};
  char m_szDevicePath[128] = {};
  std::vector<std::u16string> m_vecFilterNames;
  LONG m_nDeinterlaceMode = 1;
  CAudioDevice m_AudioDevice;
  CVideoEncoderFilters m_VideoEncoders;
  CAudioEncoderFilters m_AudioEncoders;
  CCorvexaFilters m_ZelkFilters;
  CMSFilters m_MSFilters;
  AnalogFilterSettings m_FilterSettings;
  LONG m_nTSReadOffset = 0;
  std::atomic<LONG> m_nSuspendState{-1};
  UINT m_uResumeTimer = 0;
  BOOL m_bZoomingEnabled = 0;
  BOOL m_bDXVA = 0;
  LONG m_nTunerFrequency = 0;
  // The block handed to the Plug In filter with each notice: tuner frequency at 140, colour values
  // at 152 to 172, overscan margins at 188 to 203; the rest stays zero.
  std::array<uint8_t, 204> m_PlugInNotice{};
  BOOL m_b3dPresenter = 0;
  LONG m_n3dMode = 0;
  BOOL m_b2dTo3d = 0;
  LONG m_n3dFormat[2] = {0, 0};
  BOOL m_bVideoScaling = 0;
  BOOL m_bStreamPaused = 0;
  LONG m_nVChipRating[3] = {255, 255, 0};
  UINT m_uVChipHoldTimer = 0;

  // ---- record mode: record control, chains' building blocks, split series ----
#define ATV_DECLARE_SLOT(name, params) HRESULT name params override;
  CORVEXA_IRECORDCONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IRECORDCONTROL2_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_I3PARTYCODEC_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IWMFORMAT_SLOTS(ATV_DECLARE_SLOT)
#undef ATV_DECLARE_SLOT
  HRESULT ConnectSmartTee(IPin* upstream, IPin** preview, IPin** capture);
  HRESULT ConnectDownScale(IPin* upstream, IPin** out);
  // The picture inserts of the preview branch (up-scaling, 3D, zoom), each only when wanted;
  // `pin` becomes the last insert's output.
  HRESULT ConnectPictureInserts(ComPtr<IPin>& pin);
  // Device n (1-based, else device 1) of the audio capture list at rate and format (bits low,
  // channels high); convert 1 puts the ACM Wrapper behind it.
  HRESULT GetSoundCardAudioPin(LONG device, LONG sampleRate, LONG format, IPin** pin, LONG convert);
  HRESULT ConnectMpegEncoderMux(IPin* video, IPin* audio, IPin** out, const MpegRecordParams& params);
  HRESULT ConnectMpegFileWriter(IPin* upstream, LPCWSTR fileName, LONG mode, ULONGLONG size);
  HRESULT ConnectH264EncoderMux(IPin* video, IPin* audio, H264RecordSettings settings);
  // Ends in the AVI Mux's output into *muxOut instead of a file (and without the Stream Count
  // filters of a recording) when muxOut is given.
  HRESULT ConnectAviEncode(IPin* video, IPin* audio, LPCWSTR fileName, const AviRecordParams& params,
                           IPin** muxOut = nullptr);
  HRESULT ConnectRawDataWaveEncode(IPin* audio, LPCWSTR fileName, const WavRecordParams& params, IPin** out);
  HRESULT ConnectRawDataMp3Encode(IPin* audio, LPCWSTR fileName, const WavRecordParams& params, IPin** out);
  HRESULT ConnectASFWriterByGuid(IPin* video, IPin* audio, LPCWSTR fileName, GUID profile);
  HRESULT ConnectASFWriterByProfile(IPin* video, IPin* audio, LPCWSTR fileName, IWMProfile* profile);
  static BOOL IsYUY2VideoCodec(LPCWSTR name);
  static BOOL IsStockVideoCodec(LPCWSTR name);
  // The record timer (500 ms) with the series' split size; 0 when it cannot start.
  UINT StartSplitTimer(DWORD splitSizeMB);
  void SplitTick();
  static void FileWriteCallback(DWORD value, void* context);
  static void MP4MuxCallback(LPCWSTR fileName, void* context);
  void OnFileWriteNewFile();
  void OnMP4MuxNewFile(LPCWSTR fileName);
  // The writers a split hands the next name to.
  RecordWriters CurrentRecordWriters();
  // m_wszRecordBaseFile, m_wszRecordFile, split size, count and seconds of closed parts.
  CRecordFileSeries m_record;
  // The Stream Count filters count the whole recording; a part's size is counted from here.
  std::atomic<ULONGLONG> m_ullPartStartBytes{0};

  // ---- filter settings, filter information, picture and sound filter controls ----
#define ATV_DECLARE_SLOT(name, params) HRESULT name params override;
  CORVEXA_IGRAPHFILTERINFO_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IGRAPHFILTERSETTING_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IGRAPHFILTERSETTING2_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IOSDCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IATVAUDIORENDERCFG_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IDEINTERLACECTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IAUDIOEFFECTCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IZOOMINGSETTING_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IVIDEOENHANCEMENTCTRL_SLOTS(ATV_DECLARE_SLOT)
#undef ATV_DECLARE_SLOT
  // The Image Mixer into the VMR's or EVR's second input, for the on-screen display.
  virtual HRESULT ConnectVideoRender();
  HRESULT GetZoomingSourcePosition(RECT* rect);
  std::vector<std::array<WCHAR, 128>> m_vecVideoDecoderNames, m_vecAudioDecoderNames;

  // ---- 3D output, up-scaling, plug-in pass-through, stream pause ----
#define ATV_DECLARE_SLOT(name, params) HRESULT name params override;
  CORVEXA_I3DVIDEOCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_I3DVIDEOCTRL2_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IVIDEOUPSCALING_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IZELKPLUGINCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IZELKPLUGINCTRL2_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IATVPLUGINCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IPLUGINCALLBACK_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IATVSTREAMCTRL_SLOTS(ATV_DECLARE_SLOT)
#undef ATV_DECLARE_SLOT
  PlugInHostCallback m_pfnPlugInCallback[2] = {nullptr, nullptr};
  void* m_pPlugInUserData[2] = {nullptr, nullptr};

  // Guards what the timer and filter threads share with the host's thread (record names, split
  // counters, notification window, rating cache).
  std::mutex m_sharedLock;

  // Calls of the exception callback seen (tests read them).
  std::atomic<LONG> m_nExceptionEvents{0};
  std::atomic<LONG> m_nExceptionsInHand{0};  // events handed to their own thread, not yet done
  // Resume ticks run to their end (tests wait on it).
  std::atomic<LONG> m_nResumeTicksDone{0};

 protected:
  void ResumeTick();

  // The object's graph stops or runs again around a change (card models 110 and 118).
  LONG StopGraphForChange();
  // Hands a live-control call to the time-shift playback object (its ILiveControl).
  template <class Call>
  HRESULT ForwardLive(Call call) {
    ComPtr<ILiveControl2> live;
    HRESULT hr = m_spTimeshiftPlayback->QueryInterface(IID_ILiveControl2, reinterpret_cast<void**>(&live));
    if (FAILED(hr)) return hr;
    return call(live.Get());
  }
  // The overscan crop on the renderer in use: margins in pixels of a 640 x 480 picture.
  HRESULT ApplyOverScan(LONG left, LONG top, LONG right, LONG bottom, bool skipZeroOnBasicVideo);
  void RestoreGraphState(LONG state);
};
