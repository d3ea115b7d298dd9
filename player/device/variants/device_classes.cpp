/*
 * Holds the fixed data that turns the shared VariantDevice into the analog, digital and hybrid
 * device classes, and the constructors that assemble them. Each route table names, for the
 * operations it lists, which half handles them and in some rows a log line. A rule set points at
 * its table and adds the class's start-up, input type and logging choices. A constructor hands the
 * rule set to VariantDevice and then creates the analog half, the digital half or both on m_ctx.
 * Table and constructor must agree: a row that leads to a half needs a constructor that creates
 * it.
 */
#include "player/device/variants/device_classes.h"

#include "player/device/variants/atsc_half.h"
#include "player/device/variants/dvbs_half.h"
#include "player/device/variants/dvbt_half.h"

namespace KORVAN::DEVICE {
namespace {

using R = Route;

// What the digital classes hand straight to the digital object in either mode (stream mute,
// sub-programs) and the H.264 record capabilities of the object the analog flag picks.
#define CORVEXA_SUBPROGRAM_ROW(X, name, params, args) {Op::name, R::Digital},
// The list ends with a comma, so a table writes its next row directly after the macro. A comma
// added at the place of use would leave an empty element and fail to compile. CORVEXA_CA_ROWS is
// the other kind: it has no final comma, and its users add one.
#define CORVEXA_H264_ROWS                                                                        \
  {Op::GetH264SupportProfile, R::ByFlag}, {Op::GetH264SupportFormat, R::ByFlag},                  \
      {Op::IsH264SupportFormat, R::ByFlag}, {Op::GetH264SupportFormatEx, R::ByFlag},               \
      {Op::IsH264SupportFormatEx, R::ByFlag}, {Op::GetH264SupportParamEx, R::ByFlag},
// The sub-program rows are generated by handing CORVEXA_SUBPROGRAM_ROW to the shared call list;
// the row macro keeps only the name and drops the parameters and arguments. The H.264 rows come
// last and supply the final comma. Since these rows are already included here, a table that uses
// this macro must not list CORVEXA_H264_ROWS again, or the six operations would appear twice.
// AnalogTV takes the H.264 rows alone.
#define CORVEXA_DIGITAL_PASS_ROWS                                                                \
  {Op::DTVSetStreamMute, R::Digital}, {Op::DTVGetStreamMute, R::Digital},                         \
      {Op::DTVSetSubStreamMute, R::Digital}, {Op::DTVGetSubStreamMute, R::Digital},               \
      {Op::IsSupport1TMP, R::Digital}, {Op::Get1TMPAudioPID, R::Digital},                         \
      {Op::Set1TMPVideoDestPos, R::Digital},                                                      \
      CORVEXA_VARIANT_SUBPROGRAM_PASS(_, CORVEXA_SUBPROGRAM_ROW) CORVEXA_H264_ROWS

// The plain CA interface, the dual-CAM setting and the cable blind scan of the digital object.
#define CORVEXA_CA_ROWS                                                                                           \
  {Op::SnakeCaInit, R::Digital}, {Op::SnakeCaClose, R::Digital}, {Op::SnakeCaIoCtl, R::Digital},                  \
      {Op::SnakeCaMmiCtl, R::Digital}, {Op::SnakeCaSystemId, R::Digital}, {Op::SnakeCaCloseMmi, R::Digital},      \
      {Op::SnakeCaDisplay, R::Digital}, {Op::SnakeCaEnterMenu, R::Digital},                                       \
      {Op::SnakeCaSendCurrentAnswerText, R::Digital}, {Op::SnakeCaSetDisplayAck, R::Digital},                     \
      {Op::SnakeCaGetDisplayAck, R::Digital}, {Op::SnakeCaSendSelectedChoice, R::Digital},                        \
      {Op::SnakeCaSendMisc, R::Digital}, {Op::IsSupportDualCAM, R::Digital}, {Op::SetCamStandard, R::Digital},    \
      {Op::GetCamSlotsExistence, R::Digital}, {Op::DvbcBlindScanW, R::Digital}

// The analog side's record formats, V-chip rating, compressors and audio renderer.
#define CORVEXA_ANALOG_FEATURE_ROWS                                                              \
  {Op::GetCardSupportFormat, R::Analog}, {Op::GetMPEG1SupportFormat, R::Analog},                  \
      {Op::GetMPEG2SupportFormat, R::Analog}, {Op::GetVCDSupportFormat, R::Analog},               \
      {Op::GetSVCDSupportFormat, R::Analog}, {Op::GetDVDSupportFormat, R::Analog},                \
      {Op::GetCapturePinSupportFormat, R::Analog}, {Op::IsMPEG1SupportFormat, R::Analog},         \
      {Op::IsMPEG2SupportFormat, R::Analog}, {Op::IsVCDSupportFormat, R::Analog},                 \
      {Op::IsSVCDSupportFormat, R::Analog}, {Op::IsDVDSupportFormat, R::Analog},                  \
      {Op::IsCapturePinSupportFormat, R::Analog}, {Op::GetVChipRatingLevel, R::Analog},           \
      {Op::GetMPEG2SupportFormatEx, R::Analog}, {Op::GetCapturePinSupportFormatEx, R::Analog},    \
      {Op::GetTimeShiftSupportFormatEx, R::Analog}, {Op::IsMPEG2SupportFormatEx, R::Analog},      \
      {Op::IsCapturePinSupportFormatEx, R::Analog}, {Op::IsTimeShiftSupportFormatEx, R::Analog},  \
      {Op::GetAviSupportVideoCodec, R::Analog}, {Op::GetAviSupportAudioCodec, R::Analog},         \
      {Op::GetAviAudioCodecAttribute, R::Analog}, {Op::SetAudioRender, R::Analog},
// The on-screen items, the Windows Media profiles and the decoders of the graph object `route` picks.
#define CORVEXA_OSD_ROW(route, name, params, args, words) {Op::name, route},
// The route is a parameter because the same operations go to different places: R::Analog for
// AnalogTV, R::Digital for the purely digital classes and R::ByMode for the three hybrids. The
// on-screen rows are generated from the shared call list, and each ends with its own comma, so
// nothing follows the macro but the next row. SetVideoRender and SetOSDMode are not included; the
// tables list them separately, which lets HybridTV attach a log line to SetVideoRender.
#define CORVEXA_GRAPH_FEATURE_ROWS(route)                                                        \
  {Op::GetWMFSystemProfile, route}, {Op::SetVideoDecoder, route}, {Op::SetAudioDecoder, route},   \
      CORVEXA_VARIANT_OSD_CALLS(CORVEXA_OSD_ROW, route)

// ---- AnalogTV ----
constexpr RouteRow kAnalogRoutes[] = {
    {Op::GetDecoderTVFormat, R::Analog},
    {Op::SetDecoderTVFormat, R::Analog},
    {Op::GetTunerTVFormat, R::Analog},
    {Op::SetTunerTVFormat, R::Analog},
    {Op::GetDetectTVFormat, R::Analog},
    {Op::SetAnalogChannel, R::Analog},
    {Op::GetCurrentChannel, R::Analog},
    {Op::SetFrequency, R::Analog},
    {Op::GetFrequency, R::Analog},
    {Op::SetCountry, R::Analog},
    {Op::GetCountry, R::Analog},
    {Op::SetTunerMode, R::Analog},
    {Op::SetTunerInputType, R::Analog},
    {Op::GetTunerInputType, R::Analog},
    {Op::AutoScan, R::Analog},
    {Op::SetFMScanRange, R::Analog},
    {Op::GetSignalPresent, R::Analog},
    {Op::GetAvailableTVAudioModes, R::Analog},
    {Op::GetHardwareSupportedTVAudioModes, R::Analog},
    {Op::SetTVAudioMode, R::Analog},
    {Op::SetNextAudio, R::Analog},
    {Op::GetAudioCurrentIndex, R::Analog},
    {Op::SetTimeshiftMode, R::Analog},
    {Op::SetVideoRender, R::Analog},
    {Op::SetOSDMode, R::Analog},
    CORVEXA_ANALOG_FEATURE_ROWS CORVEXA_GRAPH_FEATURE_ROWS(R::Analog)
    {Op::InitColorControlRange, R::ByFlag, nullptr, 1},  // the digital ranges are not this class's
    CORVEXA_H264_ROWS
};
// Fields not named here keep the defaults of ClassRules, and this holds for the other rule sets
// too. Designated initialisers must follow the declaration order of the struct, so a new field has
// to be inserted at its place rather than appended. This is the only set with
// crossbarTakesEveryType, and the only one that answers a video check without a state by AskInput;
// DigitalTV uses Present and the other five use Fails.
constexpr ClassRules kAnalogRules{
    .tag = u"AnalogTV",
    .startsAnalog = true,
    .routes = kAnalogRoutes,
    .alreadyLog = u"Analog Device had already initialized",
    .crossbarTakesEveryType = true,
    .checkVideoNoState = ClassRules::NoState::AskInput,
};
// Used by AnalogTV alone. It spells out all four comparisons, the tuner format being the one
// switched off; the hybrids' rules switch that one on and leave the decoder format and audio mode
// comparisons at their defaults.
constexpr AnalogRules kAnalogHalfRules{
    .compareDecoderFormat = true, .compareChannel = true, .compareAudioMode = true, .compareTunerFormat = false};

// ---- DigitalTV ----
constexpr RouteRow kDigitalRoutes[] = {
    {Op::SetCountry, R::Digital},
    {Op::GetSignalPresent, R::Digital},
    {Op::SetNextAudio, R::Digital},
    {Op::GetAudioCurrentIndex, R::Digital},
    {Op::GetAudioPID, R::Digital},
    {Op::GetAudioPIDLanguage, R::Digital},
    {Op::SetAudioPID, R::Digital},
    {Op::GetDigitalAudioCount, R::Digital},
    {Op::SetProgram, R::Digital},
    {Op::GetCurrentProgram, R::Digital},
    {Op::GetProgramAt, R::Digital},
    {Op::GetDVBTProgramInfoCount, R::Digital},
    {Op::IsParsingProgramOK, R::Digital},
    {Op::GetDtvSignalQuality, R::Digital},
    {Op::GetEpgCount, R::Digital},
    {Op::GetEpgEntry, R::Digital},
    {Op::StartEpgNotify, R::Digital},
    {Op::StopEpgNotify, R::Digital},
    {Op::GetCurDVBEPGRating, R::Digital},
    {Op::GetSupportDtvSystem, R::Digital},
    {Op::GetDtvSystem, R::Digital},
    {Op::SetDtvSystem, R::Digital},
    {Op::GetCurDVB1TMPEPGRating, R::Digital},
    {Op::CancelParsingProgram, R::Digital},
    {Op::GetAudioPIDInfoByIndex, R::Digital},
    {Op::SetNextAudioPID, R::Digital},
    {Op::GetAudioCount, R::Digital},
    {Op::StartTsDump, R::Digital},
    {Op::StopTsDump, R::Digital},
    {Op::SetTsDumpParams, R::Digital},
    {Op::ZelkCaInit, R::Digital},
    {Op::ZelkCaClose, R::Digital},
    {Op::ZelkCaSetStatusCallback, R::Digital},
    {Op::ZelkCaEnterMenu, R::Digital},
    {Op::ZelkCaCloseMenu, R::Digital},
    {Op::ZelkCaSendCurrentAnswerText, R::Digital},
    {Op::ZelkCaSendSelectedChoice, R::Digital},
    {Op::ZelkCaSetMmiDataCallback, R::Digital},
    CORVEXA_CA_ROWS,
    {Op::SetTimeshiftMode, R::Digital},
    {Op::SetVideoRender, R::Digital},
    {Op::SetOSDMode, R::Digital},
    CORVEXA_GRAPH_FEATURE_ROWS(R::Digital)
    {Op::InitColorControlRange, R::ByFlag, nullptr, 1},  // the analog ranges are not this class's
    CORVEXA_DIGITAL_PASS_ROWS
    // A card that also takes DVB-S: its blind scans and dish commands (0 on a card without DVB-S).
    {Op::SatelliteAutoScan, R::Digital},
    {Op::SatelliteAutoScanW, R::Digital},
    {Op::SatelliteAutoScanWEx, R::Digital},
    {Op::SetDiseqCToneBurst, R::Digital},
    {Op::SetDiSEqCRepeats, R::Digital},
    {Op::SendDiSEqCCommand, R::Digital},
    {Op::ReceiveDiSEqCCommand, R::Digital},
    {Op::IsSupportDiSEqC, R::Digital},
};
// Only listedDigitalType is given here, while the ATSC and DVB-S sets give digitalType as well
// with the same number. The digital type of this class is therefore not fixed by its rules beyond
// the default. There is also no hardwareRequired, again unlike those sets.
constexpr ClassRules kDigitalRules{
    .tag = u"DigitalTV",
    .routes = kDigitalRoutes,
    .entryLog = u"DeviceInitial",
    .alreadyLog = u"Digital Device had already initialized",
    .listedDigitalType = 5,
    .checkVideoNoState = ClassRules::NoState::Present,
};

// ---- HybridTV ----
constexpr RouteRow kHybridRoutes[] = {
    {Op::GetDecoderTVFormat, R::Analog, u"Device %s(%d) GetDecoderTVFormat %d(%d)"},
    {Op::SetDecoderTVFormat, R::Analog, u"Device %s(%d) SetDecoderTVFormat %d(%d)"},
    {Op::GetTunerTVFormat, R::Analog, u"Device %s(%d) GetTunerTVFormat %d(%d)"},
    {Op::SetTunerTVFormat, R::Analog, u"Device %s(%d) SetTunerTVFormat %ld(%d)"},
    {Op::GetDetectTVFormat, R::Analog},
    {Op::SetAnalogChannel, R::Analog, u"Device %s(%d) SetAnalogChannel(int) %d(%d)"},
    {Op::GetCurrentChannel, R::Analog},
    {Op::SetFrequency, R::Analog, u"Device %s(%d) SetFrequency %ld(%d)"},
    {Op::GetFrequency, R::Analog, u"Device %s(%d) GetFrequency %ld(%d)"},
    {Op::GetCountry, R::Analog},
    {Op::SetTunerMode, R::Analog, u"Device %s(%d) SetTunerMode %d(%d)"},
    {Op::SetTunerInputType, R::Analog, u"Device %s(%d) SetTunerInputType %ld.%ld(%d)"},
    {Op::GetTunerInputType, R::Analog},
    {Op::AutoScan, R::Analog},
    {Op::SetFMScanRange, R::Analog},
    {Op::GetAvailableTVAudioModes, R::Analog, u"Device %s(%d) GetAvailableTVAudioModes %ld(%d)"},
    {Op::GetHardwareSupportedTVAudioModes, R::Analog, u"Device %s(%d) GetHardwareSupportedTVAudioModes %ld(%d)"},
    {Op::SetTVAudioMode, R::Analog, u"Device %s(%d) SetTVAudioMode %ld(%d)"},
    {Op::SetCountry, R::ByMode, u"Device %s(%d) SetCountry %d(%d)"},
    {Op::GetSignalPresent, R::ByMode},
    {Op::SetNextAudio, R::ByMode},
    {Op::GetAudioCurrentIndex, R::ByMode, u"Device %s(%d) GetAudioCurrentIndex %ld(%d)"},
    {Op::GetAudioPID, R::Digital, u"Device %s(%d) GetAudioPID %ld(%d)"},
    {Op::GetAudioPIDLanguage, R::DigitalOnly},
    {Op::SetAudioPID, R::Digital, u"Device %s(%d) SetAudioPID %ld(%d)"},
    {Op::GetDigitalAudioCount, R::DigitalOnly},
    {Op::SetProgram, R::DigitalOnly},
    {Op::GetCurrentProgram, R::Digital},
    {Op::GetProgramAt, R::Digital},
    {Op::GetDVBTProgramInfoCount, R::Digital, u"Device %s(%d) GetDVBTProgramInfoCount %ld(%d)"},
    {Op::IsParsingProgramOK, R::Digital, u"Device %s(%d) IsParsingProgramOK %ld(%d)"},
    {Op::GetDtvSignalQuality, R::Digital},
    {Op::GetEpgCount, R::Digital},
    {Op::GetEpgEntry, R::Digital},
    {Op::StartEpgNotify, R::Digital},
    {Op::StopEpgNotify, R::Digital},
    {Op::GetCurDVBEPGRating, R::Digital},
    {Op::GetSupportDtvSystem, R::Digital},
    {Op::GetDtvSystem, R::Digital},
    {Op::SetDtvSystem, R::Digital},
    {Op::GetCurDVB1TMPEPGRating, R::Digital},
    {Op::CancelParsingProgram, R::Digital, u"Device %s(%d) CancelParsingProgram (%d)"},
    {Op::GetAudioPIDInfoByIndex, R::Digital, u"Device %s(%d) GetAudioPID %ld.%ld(%d)"},
    {Op::SetNextAudioPID, R::Digital, u"Device %s(%d) SetNextAudio (%d)"},
    {Op::GetAudioCount, R::Digital, u"Device %s(%d) GetAudioCount %ld(%d)"},
    {Op::StartTsDump, R::DigitalOnly},
    {Op::StopTsDump, R::DigitalOnly},
    {Op::SetTsDumpParams, R::DigitalOnly},
    {Op::ZelkCaInit, R::Digital},
    {Op::ZelkCaClose, R::Digital},
    {Op::ZelkCaSetStatusCallback, R::Digital},
    {Op::ZelkCaEnterMenu, R::Digital},
    {Op::ZelkCaCloseMenu, R::Digital},
    {Op::ZelkCaSendCurrentAnswerText, R::Digital},
    {Op::ZelkCaSendSelectedChoice, R::Digital},
    {Op::ZelkCaSetMmiDataCallback, R::Digital},
    CORVEXA_CA_ROWS,
    {Op::SetTimeshiftMode, R::ByMode},
    {Op::SetVideoRender, R::ByMode, u"TEXT(Device %s(%d) SetVideoRender %d(%d)"},
    {Op::SetOSDMode, R::ByMode},
    CORVEXA_ANALOG_FEATURE_ROWS CORVEXA_GRAPH_FEATURE_ROWS(R::ByMode)
    {Op::InitColorControlRange, R::ByFlag},
    CORVEXA_DIGITAL_PASS_ROWS
};
// With hasMode the R::ByMode rows of the table have a mode to follow, and the device starts on the
// analog side. The two later hybrids start on the digital side instead. This is the only set with
// modeBeforeCrossbar, and it leaves analogFirst, dsubIsAnalog and countZeroAsOne at their
// defaults, which the other hybrids set to false. Check these fields one by one before copying
// this set for a new hybrid.
constexpr ClassRules kHybridRules{
    .tag = u"HybridTV",
    .hasMode = true,
    .startsAnalog = true,
    .routes = kHybridRoutes,
    .alreadyLog = u"Hybrid Device had already initialized",
    .modeBeforeCrossbar = true,
    .checkVideoNoState = ClassRules::NoState::Fails,
    .changeStateLog = u"Device %s(%d) ChangeState2 %d(%d)",
};
// Belongs to HybridTV only. It is the one analog rule set that uses ExternalInput for countsWhen,
// sets signalByInput and supplies a trace name for the audio mode call. The trace text is a plain
// string, so renaming the class or method does not change it.
constexpr AnalogRules kHybridAnalogRules{.compareChannel = true,
                                         .compareTunerFormat = true,
                                         .countsWhen = AnalogRules::CountsWhen::ExternalInput,
                                         .signalByInput = true,
                                         .audioModeTrace = u"KORVAN::DEVICE::HybridTV::SetTVAudioMode"};

// ---- CATSCTV ----
constexpr RouteRow kAtscRoutes[] = {
    {Op::SetCountry, R::Digital},
    {Op::GetSignalPresent, R::Digital},
    {Op::SetNextAudio, R::Digital},
    {Op::GetAudioCurrentIndex, R::Digital},
    {Op::GetAudioPID, R::Digital},
    {Op::GetAudioPIDLanguage, R::Digital},
    {Op::SetAudioPID, R::Digital},
    {Op::GetDigitalAudioCount, R::Digital},
    {Op::SetProgram, R::Digital},
    {Op::GetCurrentProgram, R::Digital},
    {Op::GetProgramAt, R::Digital},
    {Op::GetDVBTProgramInfoCount, R::Digital},
    {Op::IsParsingProgramOK, R::Digital},
    {Op::GetDtvSignalQuality, R::Digital},
    {Op::GetEpgCount, R::Digital},
    {Op::GetEpgEntry, R::Digital},
    {Op::StartEpgNotify, R::Digital},
    {Op::StopEpgNotify, R::Digital},
    {Op::GetCurrentEPGRating, R::Digital},
    {Op::SetRRTStoragePath, R::Digital},
    {Op::SetNotifyRRTChange, R::Digital},
    {Op::GetRRTCount, R::Digital},
    {Op::GetRRT, R::Digital},
    {Op::GetCurrentEPGRatingText, R::Digital},
    {Op::GetCur1TMPEPGRatingText, R::Digital},
    {Op::GetCur1TMPEPGRating, R::Digital},
    {Op::ZelkCaInit, R::Digital},
    {Op::ZelkCaClose, R::Digital},
    {Op::ZelkCaSetStatusCallback, R::Digital},
    {Op::ZelkCaEnterMenu, R::Digital},
    {Op::ZelkCaCloseMenu, R::Digital},
    {Op::ZelkCaSendCurrentAnswerText, R::Digital},
    {Op::ZelkCaSendSelectedChoice, R::Digital},
    {Op::ZelkCaSetMmiDataCallback, R::Digital},
    {Op::SetTimeshiftMode, R::Digital},
    {Op::SetVideoRender, R::Digital},
    {Op::SetOSDMode, R::Digital},
    CORVEXA_GRAPH_FEATURE_ROWS(R::Digital)
    {Op::InitColorControlRange, R::Digital},  // the flag is not used
    CORVEXA_DIGITAL_PASS_ROWS
};
// The type 8 is the value AtscHalf::CurrentInput reports, so the two must change together. If only
// one were altered, the class rules and the half would disagree about the input type. Neither
// hasMode nor startsAnalog is named, as this class has a digital half only.
constexpr ClassRules kAtscRules{
    .tag = u"ATSCDevice",
    .routes = kAtscRoutes,
    .hardwareRequired = true,
    .alreadyLog = u"ATSC Device had already initialized",
    .digitalType = 8,
    .listedDigitalType = 8,
    .checkVideoNoState = ClassRules::NoState::Fails,
};

// ---- CATSCHybridTV ----
// The analog side of the ATSC and DVB-S hybrids: the same operations with the same lines.
#define CORVEXA_HYBRID_ANALOG_ROWS \
  {Op::GetDecoderTVFormat, R::Analog}, \
  {Op::SetDecoderTVFormat, R::Analog}, \
  {Op::GetTunerTVFormat, R::Analog, u"Device %s(%d) GetTunerTVFormat %d(%d)"}, \
  {Op::SetTunerTVFormat, R::Analog, u"Device %s(%d) SetTunerTVFormat %ld(%d)"}, \
  {Op::GetDetectTVFormat, R::Analog}, \
  {Op::SetAnalogChannel, R::Analog, u"Device %s(%d) SetAnalogChannel(int) %d(%d)"}, \
  {Op::GetCurrentChannel, R::Analog}, \
  {Op::SetFrequency, R::Analog, u"Device %s(%d) SetFrequency %ld(%d)"}, \
  {Op::GetFrequency, R::Analog, u"Device %s(%d) GetFrequency %ld(%d)"}, \
  {Op::GetCountry, R::Analog, u"Device %s(%d) GetTunerCountryCode %d(%d)"}, \
  {Op::SetTunerMode, R::Analog, u"Device %s(%d) SetTunerMode %d(%d)"}, \
  {Op::SetTunerInputType, R::Analog, u"Device %s(%d) SetTunerInputType %ld.%ld(%d)"}, \
  {Op::GetTunerInputType, R::Analog}, \
  {Op::AutoScan, R::Analog}, \
  {Op::GetAvailableTVAudioModes, R::Analog, u"Device %s(%d) GetAvailableTVAudioModes %ld(%d)"}, \
  {Op::GetHardwareSupportedTVAudioModes, R::Analog}, \
  {Op::SetTVAudioMode, R::Analog}
// The shared analog rows carry other log lines than HybridTV's table: the decoder format calls
// have none here, while GetCountry is logged as GetTunerCountryCode. HybridTV therefore keeps its
// own rows, and a change in the macro does not reach it. SetFMScanRange stands outside the macro
// because the DVB-S hybrid's table has no such row. The macro has no final comma, so one follows
// it here. The audio PID rows are R::DigitalOnly in this table, where CATSCTV uses R::Digital.
constexpr RouteRow kAtscHybridRoutes[] = {
    CORVEXA_HYBRID_ANALOG_ROWS,
    {Op::SetFMScanRange, R::Analog},
    {Op::SetCountry, R::ByMode},
    {Op::GetSignalPresent, R::ByMode},
    {Op::SetNextAudio, R::ByMode, u"Device %s(%d) SetNextAudio (%d)"},
    {Op::GetAudioCurrentIndex, R::ByMode, u"Device %s(%d) GetAudioCurrentIndex %ld(%d)"},
    {Op::GetAudioPID, R::DigitalOnly},
    {Op::GetAudioPIDLanguage, R::DigitalOnly},
    {Op::SetAudioPID, R::DigitalOnly},
    {Op::GetDigitalAudioCount, R::DigitalOnly},
    {Op::SetProgram, R::DigitalOnly},
    {Op::GetCurrentProgram, R::Digital},
    {Op::GetProgramAt, R::Digital},
    {Op::GetDVBTProgramInfoCount, R::Digital},
    {Op::IsParsingProgramOK, R::Digital},
    {Op::GetDtvSignalQuality, R::Digital},
    {Op::GetEpgCount, R::Digital},
    {Op::GetEpgEntry, R::Digital},
    {Op::StartEpgNotify, R::Digital},
    {Op::StopEpgNotify, R::Digital},
    {Op::GetCurrentEPGRating, R::Digital},
    {Op::SetRRTStoragePath, R::Digital},
    {Op::SetNotifyRRTChange, R::Digital},
    {Op::GetRRTCount, R::Digital},
    {Op::GetRRT, R::Digital},
    {Op::GetCurrentEPGRatingText, R::Digital},
    {Op::GetCur1TMPEPGRatingText, R::Digital},
    {Op::GetCur1TMPEPGRating, R::Digital},
    {Op::ZelkCaInit, R::Digital},
    {Op::ZelkCaClose, R::Digital},
    {Op::ZelkCaSetStatusCallback, R::Digital},
    {Op::ZelkCaEnterMenu, R::Digital},
    {Op::ZelkCaCloseMenu, R::Digital},
    {Op::ZelkCaSendCurrentAnswerText, R::Digital},
    {Op::ZelkCaSendSelectedChoice, R::Digital},
    {Op::ZelkCaSetMmiDataCallback, R::Digital},
    {Op::SetTimeshiftMode, R::ByMode},
    {Op::SetVideoRender, R::ByMode},
    {Op::SetOSDMode, R::ByMode},
    CORVEXA_ANALOG_FEATURE_ROWS CORVEXA_GRAPH_FEATURE_ROWS(R::ByMode)
    {Op::InitColorControlRange, R::ByFlag},
    CORVEXA_DIGITAL_PASS_ROWS
};
// Unlike HybridTV this hybrid starts digital, puts the analog side second and requires the
// hardware. Both type fields hold 8, as in the set for CATSCTV, because both classes use an
// AtscHalf. checkVideoKeepsResultOnInputFailure is set here and in the DVB-S hybrid's rules, and
// in no other set. The tag is a string of its own, not derived from the class name.
constexpr ClassRules kAtscHybridRules{
    .tag = u"ATSCHybirdDevice",
    .hasMode = true,
    .startsAnalog = false,
    .routes = kAtscHybridRoutes,
    .analogFirst = false,
    .hardwareRequired = true,
    .entryLog = u"ATSCHybrid Device Initial",
    .alreadyLog = u"ATSCHybrid Device had already initialized",
    .dsubIsAnalog = false,
    .digitalType = 8,
    .listedDigitalType = 8,
    .countZeroAsOne = false,
    .checkVideoNoState = ClassRules::NoState::Fails,
    .checkVideoKeepsResultOnInputFailure = true,
    .checkVideoLog = u"Device %s(%d) CheckVideo %d(%d)",
    .changeStateLog = u"Device %s(%d) ChangeState2 %d(%d)",
};
// Two classes use this set: CATSCHybridTV and CDVBSHybridTV. A change made for one alters the
// analog side of the other, so a difference between them needs a second set. It is the only one
// that switches off readAllCaps and initializeEx2, and the only one that counts with
// CountsWhen::Always.
constexpr AnalogRules kAtscHybridAnalogRules{.compareChannel = true,
                                             .compareTunerFormat = true,
                                             .readAllCaps = false,
                                             .countsWhen = AnalogRules::CountsWhen::Always,
                                             .initializeEx2 = false};

// ---- CDVBSTV ----
#define CORVEXA_DVBS_DIGITAL_ROWS                                                                                  \
  {Op::SetProgram, R::Digital}, {Op::GetCurrentProgram, R::Digital}, {Op::GetProgramAt, R::Digital},                \
      {Op::GetDVBTProgramInfoCount, R::Digital}, {Op::IsParsingProgramOK, R::Digital},                             \
      {Op::GetDtvSignalQuality, R::Digital}, {Op::GetEpgCount, R::Digital}, {Op::GetEpgEntry, R::Digital},          \
      {Op::StartEpgNotify, R::Digital}, {Op::StopEpgNotify, R::Digital}, {Op::ZelkCaInit, R::Digital},              \
      {Op::ZelkCaClose, R::Digital}, {Op::ZelkCaSetStatusCallback, R::Digital}, {Op::ZelkCaEnterMenu, R::Digital},  \
      {Op::ZelkCaCloseMenu, R::Digital}, {Op::ZelkCaSendCurrentAnswerText, R::Digital},                             \
      {Op::ZelkCaSendSelectedChoice, R::Digital}, {Op::ZelkCaSetMmiDataCallback, R::Digital}, CORVEXA_CA_ROWS,      \
      {Op::SetDiseqCToneBurst, R::Digital}, {Op::SetDiSEqCRepeats, R::Digital},                                     \
      {Op::SendDiSEqCCommand, R::Digital}, {Op::ReceiveDiSEqCCommand, R::Digital}, {Op::IsSupportDiSEqC, R::Digital}
// The shared macro holds the rows that are the same for CDVBSTV and CDVBSHybridTV, including the
// CA and dish commands. Country, signal, audio and render rows are written out because the hybrid
// routes them differently: SetCountry is R::Digital here and R::ByMode there, and SetAudioPID is
// R::Digital with a log line here and R::DigitalOnly there. Moving such a row into the macro would
// give both classes the same route.
constexpr RouteRow kDvbsRoutes[] = {
    CORVEXA_DVBS_DIGITAL_ROWS,
    {Op::SetCountry, R::Digital},
    {Op::GetSignalPresent, R::Digital},
    {Op::SetNextAudio, R::Digital, u"Device %s(%d) SetNextAudio (%d)"},
    {Op::GetAudioCurrentIndex, R::Digital, u"Device %s(%d) GetAudioCurrentIndex %ld(%d)"},
    {Op::GetAudioPID, R::Digital},
    {Op::GetAudioPIDLanguage, R::Digital},
    {Op::SetAudioPID, R::Digital, u"Device %s(%d) SetAudioPID %ld(%d)"},
    {Op::GetDigitalAudioCount, R::Digital},
    {Op::SatelliteAutoScan, R::Digital},
    {Op::SatelliteAutoScanW, R::Digital},
    {Op::SatelliteAutoScanWEx, R::Digital},
    {Op::SetTimeshiftMode, R::Digital},
    {Op::SetVideoRender, R::Digital},
    {Op::SetOSDMode, R::Digital},
    CORVEXA_GRAPH_FEATURE_ROWS(R::Digital)
    {Op::InitColorControlRange, R::Digital},  // the flag is not used
};
// Type 6 is used for both the device and its listed type, and the DVB-S hybrid repeats it. This is
// the only class without a mode that gives log lines for the video check and the state change.
constexpr ClassRules kDvbsRules{
    .tag = u"DVBSDevice",
    .routes = kDvbsRoutes,
    .hardwareRequired = true,
    .entryLog = u"DVBS Device Initial",
    .alreadyLog = u"DVBS Device had already initialized",
    .digitalType = 6,
    .listedDigitalType = 6,
    .checkVideoNoState = ClassRules::NoState::Fails,
    .checkVideoLog = u"Device %s(%d) CheckVideo %d(%d)",
    .changeStateLog = u"Device %s(%d) ChangeState2 %d(%d)",
};

// ---- CDVBSHybridTV ----
constexpr RouteRow kDvbsHybridRoutes[] = {
    CORVEXA_DVBS_DIGITAL_ROWS,
    CORVEXA_HYBRID_ANALOG_ROWS,
    {Op::SetCountry, R::ByMode},
    {Op::GetSignalPresent, R::ByMode},
    {Op::SetNextAudio, R::ByMode, u"Device %s(%d) SetNextAudio (%d)"},
    {Op::GetAudioCurrentIndex, R::ByMode, u"Device %s(%d) GetAudioCurrentIndex %ld(%d)"},
    {Op::GetAudioPID, R::DigitalOnly},
    {Op::GetAudioPIDLanguage, R::DigitalOnly},
    {Op::SetAudioPID, R::DigitalOnly},
    {Op::GetDigitalAudioCount, R::DigitalOnly},
    {Op::SetTimeshiftMode, R::ByMode},
    {Op::SetVideoRender, R::ByMode},
    {Op::SetOSDMode, R::ByMode},
    CORVEXA_ANALOG_FEATURE_ROWS CORVEXA_GRAPH_FEATURE_ROWS(R::ByMode)
    {Op::InitColorControlRange, R::ByFlag},
};
#undef CORVEXA_DVBS_DIGITAL_ROWS
#undef CORVEXA_HYBRID_ANALOG_ROWS
// This follows the ATSC hybrid's rules except for the texts, the type 6 and digitalOptional, which
// no other set names. The entry line is the same text as for CDVBSTV, so in a log the tag or the
// alreadyLog line tells the two classes apart. The two row macros shared by the DVB-S and hybrid
// tables are undefined just above, so a new table that needs them must be placed before that
// point.
constexpr ClassRules kDvbsHybridRules{
    .tag = u"DVBSHybirdDevice",
    .hasMode = true,
    .startsAnalog = false,
    .routes = kDvbsHybridRoutes,
    .analogFirst = false,
    .hardwareRequired = true,
    .digitalOptional = true,
    .entryLog = u"DVBS Device Initial",
    .alreadyLog = u"DVBSHybrid Device had already initialized",
    .dsubIsAnalog = false,
    .digitalType = 6,
    .listedDigitalType = 6,
    .countZeroAsOne = false,
    .checkVideoNoState = ClassRules::NoState::Fails,
    .checkVideoKeepsResultOnInputFailure = true,
    .checkVideoLog = u"Device %s(%d) CheckVideo %d(%d)",
    .changeStateLog = u"Device %s(%d) ChangeState2 %d(%d)",
};

}  // namespace

// The rule set is a namespace constant with static storage, so it outlives every device built from
// it. The same is true of the other constructors here.
CDVBSTV::CDVBSTV(const CardInfo& card) : VariantDevice(card, kDvbsRules) {
  // Both flags are the reverse of those in CDVBSHybridTV, so the same DvbsHalf traces the dish
  // commands here but not there, and only there does the count need the sok condition. No analog
  // half is created, which fits a table without analog routes.
  m_pDigitalHalf = std::make_unique<DvbsHalf>(m_ctx, DvbsRules{.traceDiseqc = true, .countNeedsSok = false});
}

// The body runs before the base class is destroyed, so m_ctx and its logger can still be used for
// the last line.
CDVBSTV::~CDVBSTV() {
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"~CDVBSTV");
}

// Both halves are needed: the table has rows fixed to either side and rows that follow the mode.
CDVBSHybridTV::CDVBSHybridTV(const CardInfo& card) : VariantDevice(card, kDvbsHybridRules) {
  // The analog side behaves as the ATSC hybrid's.
  m_pAnalogHalf = std::make_unique<AnalogHalf>(m_ctx, kAtscHybridAnalogRules);
  // Keep these flags apart from CDVBSTV's; they are the only difference between the digital halves
  // of the two classes.
  m_pDigitalHalf = std::make_unique<DvbsHalf>(m_ctx, DvbsRules{.traceDiseqc = false, .countNeedsSok = true});
}

CDVBSHybridTV::~CDVBSHybridTV() {
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"~CDVBSHybridTV");
}

// Creates only the analog half. The R::ByFlag rows in this class's table therefore depend on the
// analog flag, which startsAnalog in the rules concerns.
AnalogTV::AnalogTV(const CardInfo& card) : VariantDevice(card, kAnalogRules) {
  m_pAnalogHalf = std::make_unique<AnalogHalf>(m_ctx, kAnalogHalfRules);
}

// Takes the DvbtsHalf rather than the DvbtHalf of HybridTV, which is why this table can also list
// the satellite scans and dish commands.
DigitalTV::DigitalTV(const CardInfo& card) : VariantDevice(card, kDigitalRules) {
  // A card that also takes DVB-S reaches it through the same digital object.
  m_pDigitalHalf = std::make_unique<DvbtsHalf>(m_ctx);
}

DigitalTV::~DigitalTV() {
  // The logger may be null, in which case the line is skipped.
  if (m_ctx.logger) KORVAN::LOG::LogDebug(m_ctx.logger, u"~DigitalTV");
}

// VariantDevice is constructed first, then the analog and the digital half, and the log line comes
// last, once both exist.
HybridTV::HybridTV(const CardInfo& card) : VariantDevice(card, kHybridRules) {
  m_pAnalogHalf = std::make_unique<AnalogHalf>(m_ctx, kHybridAnalogRules);
  // The trace name is set here because the DvbtHalf does not know which class owns it; like the
  // audio mode trace, it is a plain string that a rename does not follow.
  m_pDigitalHalf = std::make_unique<DvbtHalf>(
      m_ctx, DvbtRules{.currentThroughVersion3 = false, .cableTuneTrace = u"KORVAN::DEVICE::HybridTV::SetProgram"});
  // The format has two placeholders but the call passes no values, so filling them is left to
  // m_ctx.Log.
  m_ctx.Log(u"Device %s(%d) HybridTV");
}

HybridTV::~HybridTV() { m_ctx.Log(u"Device %s(%d) ~HybridTV"); }

// HybridTV's constructor has finished before m_pModelLogger is initialised, so the general
// HybridTV line is issued before the model's own. This logger is a separate member from the one in
// m_ctx, although it is requested under the HybridTV name, and this class must release it itself.
Q74B::Q74B(const CardInfo& card) : HybridTV(card), m_pModelLogger(KORVAN::LOG::GetLogger(u"HybridTV")) {
  if (m_pModelLogger) KORVAN::LOG::LogDebug(m_pModelLogger, u"Initialied Q74B At HYBrid Tuner");
}

// Runs before ~HybridTV, so the model's line comes first and the base class then logs through
// m_ctx, not through the logger released here.
Q74B::~Q74B() {
  if (m_pModelLogger) KORVAN::LOG::LogDebug(m_pModelLogger, u"~Q74B");
  // Must stay after the last use of the logger. It stands outside the null test, so it is called
  // whether or not a logger was obtained.
  KORVAN::LOG::ReleaseLogger(m_pModelLogger);
}

// Creates only the digital half, in line with a table that has no analog routes.
CATSCTV::CATSCTV(const CardInfo& card) : VariantDevice(card, kAtscRules) {
  m_pDigitalHalf = std::make_unique<AtscHalf>(m_ctx);
}

// Pairs the same AtscHalf as CATSCTV with an analog half, so a change in AtscHalf reaches both
// classes. What differs on the digital side comes from the route table and the class rules, since
// the half receives nothing but m_ctx.
CATSCHybridTV::CATSCHybridTV(const CardInfo& card) : VariantDevice(card, kAtscHybridRules) {
  // These analog rules are shared with CDVBSHybridTV.
  m_pAnalogHalf = std::make_unique<AnalogHalf>(m_ctx, kAtscHybridAnalogRules);
  m_pDigitalHalf = std::make_unique<AtscHalf>(m_ctx);
}

}  // namespace KORVAN::DEVICE
