// The analog half: the broker's analog graph object and the tuner, decoder, crossbar, TV-audio
// and colour-range calls made on it. Where the device classes differ the half follows its rules.
#pragma once

#include <vector>

#include "interfaces/analog_graph_interfaces.h"
#include "player/device/variants/device_half.h"
#include "player/device/variants/graph_call.h"

namespace KORVAN::DEVICE {

struct InputSourceEntry;

// Input type <-> crossbar code of the analog graph.
struct CrossbarRow {
  INT type;
  INT code;
};
inline constexpr CrossbarRow kCrossbarCodes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {11, 9}, {12, 11}, {13, 12}};
// 0 for a type outside the table.
INT CrossbarCodeOf(INT type);
// false for a code outside the table.
bool InputTypeOf(INT code, INT* type);

struct AnalogRules {
  // Setters that read the current value first and skip the call when it is already set.
  bool compareDecoderFormat = false;
  bool compareChannel = false;
  bool compareAudioMode = false;
  bool compareTunerFormat = false;  // with the tuner's current format
  // DeviceInitial: the three capability values, or the decoder formats alone.
  bool readAllCaps = true;
  // DeviceInitial: which inputs the card must report before the connector counts are read.
  enum class CountsWhen { VideoInput, ExternalInput, Always } countsWhen = CountsWhen::VideoInput;
  // The analog object's initialisation: InitializeEx2, else InitializeEx.
  bool initializeEx2 = true;
  // The signal is read by input: D-Sub reports none without asking the tuner.
  bool signalByInput = false;
  // Debugger lines around SetTVAudioMode, with this function text; null for none.
  const char16_t* audioModeTrace = nullptr;
};

class AnalogHalf : public DeviceHalf {
 public:
  AnalogHalf(const DeviceContext& context, const AnalogRules& rules) : DeviceHalf(context), m_rules(rules) {}
  ~AnalogHalf() override { Uninitialize(); }

  IGraphMasterAnalogGraph* Graph() const { return m_pAnalog; }
  // Creates and initialises the graph object; a created object that fails to initialise stays.
  bool Initialize(IBaseFilter** filters);
  void Uninitialize();
  // The card's analog capabilities and connector counts into the descriptor.
  void ReadCapabilities();

  // Crossbar: the input by type (code 0 for a digital type) and back.
  bool HasControl() const;
  BOOL SetInputSource(INT type, INT index);
  BOOL GetInputSource(INT* type, INT* index);
  // Connector count of an input type; false when the interface or the call fails.
  bool GetInputCount(INT type, INT* count);

  BOOL GetDecoderTVFormat(INT* format) override;
  BOOL SetDecoderTVFormat(INT format) override;
  BOOL GetTunerTVFormat(INT* format) override;
  BOOL SetTunerTVFormat(INT format) override;
  BOOL GetDetectTVFormat(INT* format) override;
  BOOL SetAnalogChannel(INT channel) override;
  BOOL GetCurrentChannel(INT* channel) override;
  BOOL SetFrequency(INT frequency) override;
  BOOL GetFrequency(INT* frequency) override;
  // H.264 record capabilities of this half's graph object.
  BOOL GetH264SupportProfile(INT analog, INT a, INT* b, INT* c, INT* d) override;
  BOOL GetH264SupportFormat(INT analog, INT standard, INT profile, INT level, INT* m1, INT* m2, INT* m3, INT* m4,
                            INT* m5, INT* m6, INT* m7, INT* m8, INT* m9) override;
  BOOL IsH264SupportFormat(INT analog, INT standard, INT profile, INT level, INT x1, INT x2, INT x3, INT x4, INT x5,
                           INT x6, INT x7, INT x8, INT x9) override;
  BOOL GetH264SupportFormatEx(INT analog, INT source, INT standard, INT profile, INT level, INT* m1, INT* m2,
                              INT* m3, INT* m4, INT* m5, INT* m6, INT* m7, INT* m8, INT* m9) override;
  BOOL IsH264SupportFormatEx(INT analog, INT source, INT standard, INT profile, INT level, INT x1, INT x2, INT x3,
                             INT x4, INT x5, INT x6, INT x7, INT x8, INT x9) override;
  BOOL GetH264SupportParamEx(INT analog, INT source, INT* a, INT* b, INT* c, INT* d) override;
  BOOL SetCountry(INT code) override;
  BOOL GetCountry(INT* code) override;
  BOOL SetTunerMode(INT mode) override;
  BOOL SetTunerInputType(INT index, INT type) override;
  BOOL GetTunerInputType(INT index, INT* type) override;
  BOOL AutoScan(INT a, INT b, INT c) override;
  BOOL SetFMScanRange(INT low, INT high) override;
  BOOL GetSignalPresent(INT* present, INT* strength) override;
  BOOL GetAvailableTVAudioModes(INT* modes) override;
  BOOL GetHardwareSupportedTVAudioModes(INT* modes) override;
  BOOL SetTVAudioMode(INT mode) override;
  BOOL SetNextAudio() override;
  BOOL GetAudioCurrentIndex(INT* mode) override;
  BOOL SetTimeshiftMode(INT mode) override;
  BOOL SetVideoRender(INT choice) override;
  BOOL SetOSDMode(INT mode) override;
  // The card's record formats (IRecordSupportFormat), passed through; 1 when the call does not fail.
  BOOL GetCardSupportFormat(INT* formats) override;
  BOOL GetMPEG1SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_OUTS12) override;
  BOOL GetMPEG2SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_OUTS12) override;
  BOOL GetVCDSupportFormat(INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5) override;
  BOOL GetSVCDSupportFormat(INT standard, INT* m1, INT* m2, INT* m3, INT* m4, INT* m5) override;
  BOOL GetDVDSupportFormat(INT standard, CORVEXA_VARIANT_RECORD_OUTS12) override;
  BOOL GetCapturePinSupportFormat(INT standard, INT* resolutions, INT* rates) override;
  BOOL IsMPEG1SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_VALUES11) override;
  BOOL IsMPEG2SupportFormat(INT standard, CORVEXA_VARIANT_RECORD_VALUES11) override;
  BOOL IsVCDSupportFormat(INT standard, INT x1, INT x2, INT x3, INT x4, INT x5) override;
  BOOL IsSVCDSupportFormat(INT standard, INT x1, INT x2, INT x3, INT x4) override;
  BOOL IsDVDSupportFormat(INT standard, CORVEXA_VARIANT_RECORD_VALUES11) override;
  BOOL IsCapturePinSupportFormat(INT standard, INT x1, INT x2) override;
  // The source-aware forms (IRecordSupportFormatEx); 1 when the call does not fail.
  BOOL GetMPEG2SupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_OUTS12) override;
  BOOL GetCapturePinSupportFormatEx(INT source, INT standard, INT* resolutions, INT* rates) override;
  BOOL GetTimeShiftSupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_OUTS12) override;
  BOOL IsMPEG2SupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_VALUES11) override;
  BOOL IsCapturePinSupportFormatEx(INT source, INT standard, INT x1, INT x2) override;
  BOOL IsTimeShiftSupportFormatEx(INT source, INT standard, CORVEXA_VARIANT_RECORD_VALUES11) override;
  // The V-chip rating of the analog signal (IAtvVChip).
  BOOL GetVChipRatingLevel(INT* system, INT* level, INT* attributes) override;
  // The installed compressors for AVI recording (I3PartyCodec); 1 only on S_OK.
  BOOL GetAviSupportVideoCodec(CodecNames* names) override;
  BOOL GetAviSupportAudioCodec(CodecNames* names) override;
  BOOL GetAviAudioCodecAttribute(const WCHAR* codec, std::vector<WaveFormatRecord>* formats) override;
  // The audio renderer of the next build (IAtvAudioRenderCfg).
  BOOL SetAudioRender(INT choice) override;
  CORVEXA_VARIANT_GRAPH_FEATURES_DECLARE
  // Reads the ranges once; they do not depend on the renderer, so all three analog tables get them.
  BOOL InitColorControlRange(INT rendererChoice) override;

 private:
  template <class F>
  Asked Control(F&& call);

  AnalogRules m_rules;
  IGraphMasterAnalogGraph* m_pAnalog = nullptr;
  bool m_bRangesRead = false;
};

}  // namespace KORVAN::DEVICE
