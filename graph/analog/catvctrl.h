// CATVCtrl: the creatable analog graph object. Its QueryInterface walks one table
// (catvctrl_interfaces.cpp); it initialises on a card's filters, builds the preview, and adds
// the card-model specific tuning (picture held while tuning, graph stopped around a standard
// change) on top of CATVBaseGraph.
#pragma once

#include <memory>

#include "graph/analog/catvbasegraph.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/net_stream_interfaces.h"

// Card identification as the graph object calls it: nonzero when the card is known; writes the
// card model id and the device-API class it knows.
using CardIdentification = int (*)(const char* name, const char* path, int* cardModelId, GUID* deviceApiClass);
// The identification in use: Tessera's export, loaded from CORVEXA_TESSERA_MODULE or
// "Tessera.so" on the library path; tests and hosts may set their own (null: back to Tessera).
void SetCardIdentification(CardIdentification identification);
CardIdentification GetCardIdentification();

class CATVCtrl final : public CATVBaseGraph,
                       public IAnalogFMQuickPreview,
                       public IAnalogPreviewSetting,
                       public IAnalogSpecCtrl,
                       public ITimeshiftControl,
                       public IClosedCaptionControl3,
                       public ITeletextControl,
                       public ITeletextPageControl3,
                       public IAtvVChip,
                       public INetStreamingSupportFormat,
                       public INetStreamCtrl,
                       public IRecordSupportFormat,
                       public IH264RecordSupportFormat,
                       public IMP3RecordSupportFormat {
 public:
  CATVCtrl();
  ~CATVCtrl() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return CATVBaseGraph::AddRef(); }
  ULONG Release() override { return CATVBaseGraph::Release(); }

  // ---- ISubAnalogGraph4 ----
#define ATV_DECLARE_SLOT(name, params) HRESULT name params override;
  CORVEXA_ISUBANALOGGRAPH_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IANALOGSPECCTRL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IANALOGFMQUICKPREVIEW_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IANALOGPREVIEWSETTING_SLOTS(ATV_DECLARE_SLOT)
#undef ATV_DECLARE_SLOT

  HRESULT Run() override;

  // The tuning overrides.
  HRESULT SetTunerChannel(LONG channel) override;
  HRESULT SetTunerMode(LONG mode) override;
  HRESULT SetTunerInputType(LONG index, LONG type) override;
  HRESULT SetInputSource(LONG inputType, LONG index) override;
  HRESULT SetTunerFrequency(LONG frequency) override;
  HRESULT TuneResettingVChip(LONG frequency);
  HRESULT SetTunerCountryCode(LONG country) override;
  HRESULT SetTunerTVFormat(LONG standard) override;
  HRESULT SetDecoderTVFormat(LONG standard) override;
  HRESULT SetMultiSystemAutoManual(LONG value) override;

  // Mute by the mode's sound path (the device's own mute for sound outside the graph).
  HRESULT SetMute(LONG mute) override;
  HRESULT GetMute(LONG* mute) override;

  BOOL AllowListedCodecs() override { return 1; }
  BOOL AllowStockCodecs() override { return 0; }
  BOOL PreferWaveOutRender() override { return 1; }

  // ---- time-shift, captions, teletext, V-Chip and network streaming ----
#define ATV_DECLARE_SLOT(name, params) HRESULT name params override;
  CORVEXA_ITIMESHIFTCONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ICLOSEDCAPTIONCONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ICLOSEDCAPTIONCONTROL2_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ICLOSEDCAPTIONCONTROL3_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ITELETEXTCONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ITELETEXTPAGECONTROL_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ITELETEXTPAGECONTROL2_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_ITELETEXTPAGECONTROL3_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IATVVCHIP_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_INETSTREAMINGSUPPORTFORMAT_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_INETSTREAMCTRL_SLOTS(ATV_DECLARE_SLOT)
#undef ATV_DECLARE_SLOT
  // IBaseGraph slots the stream-buffer playback object takes over while it exists.
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT SetNotifyWindow(HWND window, UINT message) override;
  HRESULT SetParentWindow(HWND window, BOOL visible, DWORD windowStyle) override;
  HRESULT SetVideoRect(LONG left, LONG top, LONG right, LONG bottom) override;
  HRESULT GetVideoRect(RECT* rect) override;
  HRESULT GetVolume(LONG* volume) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT GetNotifyEvent(LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2) override;
  HRESULT GetVideoWindow(HWND* window) override;
  HRESULT GetBalance(LONG* balance) override;
  HRESULT SetBalance(LONG balance) override;
  HRESULT SetDefaultDestPosition() override;
  HRESULT GetSourcePosition(RECT* rect) override;
  HRESULT SetDestPosition(LONG left, LONG top, LONG right, LONG bottom) override;
  HRESULT GetDestPosition(RECT* rect) override;

  // Time-shift building blocks (catvctrl_timeshift.cpp, catvctrl_sbe.cpp).
  HRESULT ConnectTimeShiftFilter(IPin* stream, IPin** out, BOOL fm, LONG saveToDisk, LONG linearBuffer,
                                 LONG bufferTime, LONG bufferSizeMB, LPCWSTR path);
  HRESULT ConnectMpeg2Encoder(IPin* video, IPin* audio, IPin** stream);
  HRESULT ConnectDemux(IPin* stream, IPin** video, IPin** audio);
  HRESULT ConnectVideoDecoder(IPin* pin, IPin** decoded, IPin** caption);
  HRESULT ConnectAudioDecoder(IPin* pin, IPin** decoded);
  HRESULT TimeShift(IPin* video, IPin* audio, IPin* third, IPin* fourth, LONG saveToDisk, LONG linearBuffer,
                    LONG bufferTime, LONG bufferSizeMB, const RecordFormatParams& params);
  HRESULT ConnectSbeSinkInput(IPin* pin);
  HRESULT ReBuildSbeGraphSrc();
  void ReleaseTimeshiftPlayback();
  // Caption, teletext and V-Chip paths (catvctrl_captions.cpp, catvctrl_teletext.cpp,
  // catvctrl_vchip.cpp).
  HRESULT RenderCC();
  HRESULT ConnectVBICodec(IPin* vbi, IPin** teletext, IPin** caption, IPin** secondCaption);
  HRESULT ConnectCCDecoder(IPin* caption, IPin** out, BOOL dump);
  // Card model 502's decoder: the captions on its input pin 1, and its next output into the AVI
  // Mux when a record graph has one.
  HRESULT ConnectCCDecoderToMux(IPin* caption, IPin** out, BOOL dump);
  HRESULT ConnectCCDump(IPin* caption);
  HRESULT ConnectLine21Decoder(IPin* caption, IPin** teePin);
  void RemoveCCFilters();
  HRESULT RenderTeletext();
  HRESULT ConnectWSTCodec(IPin* vbi, IPin** teletext);
  HRESULT ConnectTeletextFilter(IPin* teletext);
  void RemoveTeletextFilters();
  HRESULT ConnectVChipDecoder(IPin* caption);
  // A caption or teletext picture stream onto the renderer in use (Overlay Mixer, EVR, VMR-9).
  HRESULT ConnectOverlayStream(IPin* output);
  // Card model 502's capture format: the size only among the pin's listed capabilities
  // (their minimum output size), as YUY2.
  HRESULT SetQ830VideoBuffer(IBaseFilter* filter, GUID pinCategory, GUID subtype, LONG width, LONG height);
  // Network streaming (catvctrl_net.cpp).
  HRESULT GetNetMpegAdaptableVideoBuf(BOOL ntsc, LONG* width, LONG* height, BYTE* scaler);
  HRESULT ConnectAmsSender(IPin* video, IPin* audio, IPin* muxed, const NetStreamParams& params);
  HRESULT NetStreamZelkMPEG(LONG device, BOOL fm, BOOL ntsc, BOOL directSound, BOOL record, ULONG splitSize,
                            const NetStreamParams& params);
  HRESULT NetStreamPCM(LONG device, BOOL fm, BOOL ntsc, BOOL directSound, BOOL record, ULONG splitSize,
                       const NetStreamParams& params);
  HRESULT NetStreamWMF(LONG device, BOOL fm, BOOL ntsc, BOOL directSound, BOOL record, ULONG splitSize,
                       const NetStreamParams& params);
  HRESULT NetStreamAVI(LONG device, BOOL ntsc, BOOL directSound, BOOL record, ULONG splitSize,
                       const NetStreamParams& params);

  // The capture size PreviewMode picks for the current card, source and standard.
  SIZE PreviewCaptureSize(LONG source, BOOL ntsc) const;

  LONG m_nCardModelId = 0;
  BOOL m_bNTSC = 1;
  BOOL m_bDirectSound = 0;
  LONG m_nInputSource = 1;
  RecordFormatParams m_RecordParams{};
  ComPtr<IBaseFilter> m_spUYVYConverter;
  BOOL m_bPowerSavingRunPending = 0;
  BOOL m_bPreviewSizeOverride = 0;
  std::unique_ptr<PreviewSizeOverride> m_pPreviewSizeOverride;
  BOOL m_bUserPaused = 0;
  LONG m_nMultiSystemMode = 0;

  // The converter stands in the picture path when the capture pin gives UYVY.
  BOOL m_bUYVYCapture = 0;
  // Saved for the stream-buffer rebuild: the host's parent window and video rectangle.
  HWND m_hSavedParent = nullptr;
  BOOL m_bSavedVisible = 0;
  DWORD m_dwSavedStyle = 0;
  RECT m_rcSavedVideo{0, 0, 0, 0};
  BOOL m_bUseMakerVideoDecoder = 1;
  BOOL m_bUseMakerAudioDecoder = 1;
  WCHAR m_wszVideoDecoderName[128] = {};
  WCHAR m_wszAudioDecoderName[128] = {};
  LONG m_nDataServices = 0;  // IGraphFilterSetting slot 6, handed to the playback object

  // The filter names of the built graph, each logged under the mode; at log level 2 the graph is
  // registered and saved as graphFile.
  void RebuildFilterNames(const char* mode, const char* graphFile = "ATV_Preview.grf");

  // ---- record mode: capability interfaces and the chains ----
#define ATV_DECLARE_SLOT(name, params) HRESULT name params override;
  CORVEXA_IRECORDSUPPORTFORMAT_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IH264RECORDSUPPORTFORMAT_SLOTS(ATV_DECLARE_SLOT)
  CORVEXA_IMP3RECORDSUPPORTFORMAT_SLOTS(ATV_DECLARE_SLOT)
#undef ATV_DECLARE_SLOT
  HRESULT RecordZelkMPEG(LONG audioDevice, BOOL ntsc, BOOL directSound, DWORD splitSizeMB, LPCWSTR fileName,
                         MpegRecordParams params);
  HRESULT RecordH264(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB,
                     RecordFormatParams params);
  HRESULT RecordAVI(LONG audioDevice, BOOL ntsc, BOOL directSound, DWORD splitSizeMB, LPCWSTR fileName,
                    AviRecordParams params);
  HRESULT RecordWave(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB, LPCWSTR fileName,
                     WavRecordParams params);
  HRESULT RecordMP3(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB, LPCWSTR fileName,
                    LONG sampleRate, LONG bits, LONG channels);
  HRESULT RecordWMF(LONG audioDevice, BOOL fm, BOOL ntsc, BOOL directSound, DWORD splitSizeMB, LPCWSTR fileName,
                    RecordFormatParams params);
  // The capture front every record chain starts with (device graph, capture format and pin,
  // converter, picture cleaning, Smart Tee and DownScale, preview renderer), its differences
  // as parameters.
  struct CaptureFront;
  HRESULT BuildCaptureFront(const CaptureFront& plan, IPin** recordPin, IPin** capturePin);
  // The chains' record audio pin: the card's own audio teed to the preview sound (DirectSound
  // flag), else the sound card's.
  HRESULT GetRecordAudioPin(LONG audioDevice, BOOL directSound, LONG sampleRate, LONG format, IPin** pin);
  // True for "MPEG Layer-3" and the two LAME encoder names.
  static bool IsMP3EncoderName(const std::u16string& name);

 protected:
  bool IsFamilyIdentifier(REFIID riid) const override;

 private:
  HRESULT InitializeCommon(IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio, IUnknown* tuner,
                           const char* deviceName, const char* devicePath, bool strict);
  HRESULT SetCaptureFormat(SIZE size, bool* uyvy, const char* mode);
  HRESULT ConnectCCDecoderAt(IPin* caption, IPin** out, BOOL dump, int inputIndex, bool toMux);
  // Puts the UYVY to YUY2 converter behind pin and makes its output the current pin.
  HRESULT InsertUYVYConverter(ComPtr<IPin>& pin, const char* mode);
  // Removes what hangs on the capture pin, down to the end of its chain.
  void TearDownCaptureBranch();
  LONG StopForSwitch();
  void RestoreAfterSwitch(LONG state);
  void HoldPicture();
  void ReleasePicture();
};

// Widens a RecordFormatParamsA block into a RecordFormatParams block: the format code, the file
// name, and the per-format part when the code is at most `lastCode` (10 for record, 9 for
// time-shift).
RecordFormatParams WidenRecordFormatParams(const RecordFormatParamsA& narrow, LONG lastCode);

// The capture size of a preview override size code for a standard.
SIZE PreviewOverrideSize(LONG sizeCode, BOOL ntsc);
