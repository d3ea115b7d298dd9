// CATVCtrl: the creatable analog graph object. Its QueryInterface walks one table
// (catvctrl_interfaces.cpp); it initialises on a card's filters, builds the preview, and adds
// the card-model specific tuning (picture held while tuning, graph stopped around a standard
// change) on top of CATVBaseGraph.
#pragma once

#include <memory>

#include "graph/analog/catvbasegraph.h"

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
  // Puts the UYVY to YUY2 converter behind pin and makes its output the current pin.
  HRESULT InsertUYVYConverter(ComPtr<IPin>& pin, const char* mode);
  // Removes what hangs on the capture pin, down to the end of its chain.
  void TearDownCaptureBranch();
  LONG StopForSwitch();
  void RestoreAfterSwitch(LONG state);
  void RebuildFilterNames(const char* mode, const char* graphFile = "ATV_Preview.grf");
  void HoldPicture();
  void ReleasePicture();
};

// Widens a RecordFormatParamsA block into a RecordFormatParams block: the format code, the file
// name, and the per-format part when the code is at most `lastCode` (10 for record, 9 for
// time-shift).
RecordFormatParams WidenRecordFormatParams(const RecordFormatParamsA& narrow, LONG lastCode);

// The capture size of a preview override size code for a standard.
SIZE PreviewOverrideSize(LONG sizeCode, BOOL ntsc);
