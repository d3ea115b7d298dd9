// Every class, interface, media type and format identifier that the system's documents print
// and the code defines, checked against the printed text itself (copied here as it stands), so a
// mistyped byte in a definition cannot hide behind a test that compares the code with itself.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "interfaces/ca_module_interfaces.h"
#include "interfaces/dvbc_blind_scan.h"
#include "interfaces/device_api_interfaces.h"
#include "interfaces/program_control_interfaces.h"
#include "interfaces/satellite_interfaces.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "interfaces/graph_option_interfaces.h"
#include "interfaces/picture_interfaces.h"
#include "interfaces/psi_parser_filter.h"
#include "interfaces/record_interfaces.h"
#include "interfaces/ts_file_interfaces.h"
#include "interfaces/ts_timeshift_interfaces.h"
#include "interfaces/vchip_interfaces.h"
#include "interfaces/analog_graph_interfaces.h"
#include "interfaces/net_stream_interfaces.h"
#include "interfaces/maker_filter_interfaces.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/dshow/core/uuids.h"

namespace {

// One row of the comparison: a constant as the code compiles it, beside the text it has to agree
// with. The struct owns nothing: it holds a reference and a view, so whatever a row refers to must
// outlive the row, as the namespace-level constants and string literals used here do. Because of
// the reference member a row can be initialised but not assigned, which suits a table that is
// filled once and then only read.
struct PrintedIdentifier {
  // Used only in failure messages. A GUID carries just its sixteen bytes and a reference does not
  // know which constant it was bound to, so the name has to travel as text. Nothing ties this text
  // to the next field: a row with a wrong name would still compare correctly, but would report its
  // failure under another identifier. Keep the two the same by hand when a row is added or a
  // constant renamed.
  const char* name;
  // Bound to the constant from the included header, not to a copy typed into the test, so a
  // changed definition reaches the comparison without an edit here, and a removed or renamed
  // constant stops the build. The value is read while the test runs, after namespace-level
  // initialisation has finished, so the order in which the constants are set up does not matter.
  const GUID& defined;
  // Thirty-eight characters: 32 hex digits, four dashes and two braces. The first three groups are
  // one 32-bit and two 16-bit numbers; the last two groups are eight single bytes in order.
  // CLSID_TsFileSource, defined as 0x906BCDA1, 0x2490, 0x4A91, 0x96, 0xBA, 0x95, 0x0E, 0xD4, 0x61,
  // 0x6D, 0x2A, is therefore printed {906BCDA1-2490-4A91-96BA-950ED4616D2A}, with the fourth dash
  // falling between the second and third of the eight bytes.
  std::string_view printed;  // in its registry form, braces and all
};

// Turns each row's text into a GUID and compares that with the constant, so the two sides meet as
// values and the way GuidToStringA writes its digits cannot affect the result. Two kinds of
// failure are kept apart: text that does not parse ends the test at that row, while a value that
// differs is reported and the loop goes on. Only constants with a row are checked, so a new
// definition is covered once its row is added.
TEST(Identifiers, DefinitionsMatchTheirPrintedForms) {
  // Many rows are near twins, which is where a slip is easiest: IID_ILiveControl ends in 213F,
  // IID_ILiveControl2 in 213E and IID_ILiveControl3 in 2140, so the last digits do not follow the
  // number in the name. IID_ITeletextPageControl3 shares nothing with the two before it, so a
  // successor's value cannot be worked out by counting up; it has to be copied. Rows are
  // independent and no uniqueness is checked: IID_IH264RecordSupportFormat stands here twice with
  // the same text and is simply compared twice.
  const PrintedIdentifier identifiers[] = {
      {"IID_ILiveControl", IID_ILiveControl, "{A48E28E2-26E7-4857-83A7-227AE348213F}"},
      {"IID_IRecordSupportFormat", IID_IRecordSupportFormat, "{72F812FB-E68B-48A9-8F93-D40B9E552170}"},
      {"IID_IH264RecordSupportFormat", IID_IH264RecordSupportFormat, "{3D52584A-F92E-46B6-BB43-CE51BA3A0D6D}"},
      {"IID_IMP3RecordSupportFormat", IID_IMP3RecordSupportFormat, "{EE829F7A-11D1-47CA-8FC7-48B4B2D934A9}"},
      {"IID_I3PartyCodec", IID_I3PartyCodec, "{72F812FB-E68B-48A9-8F93-D40B9E552271}"},
      {"IID_IWMFormat", IID_IWMFormat, "{E8C0B4FF-0B40-4B8E-BB89-E6D5029E32CB}"},
      {"IID_IRecordSupportFormatEx", IID_IRecordSupportFormatEx, "{B3A4FE38-D071-42FB-94A7-BD86D8DC1617}"},
      {"IID_IH264RecordSupportFormatEx", IID_IH264RecordSupportFormatEx, "{8FCB3F6A-A46C-49AC-9E09-2332D755DB09}"},
      {"IID_IGraphFilterInfo", IID_IGraphFilterInfo, "{2B27B75A-958E-4717-90A4-61F113F88CBF}"},
      {"IID_IAtvAudioRenderCfg", IID_IAtvAudioRenderCfg, "{5AFE3015-3CC5-4BC2-A80B-B582D6CB9764}"},
      {"IID_IDeinterlaceCtrl", IID_IDeinterlaceCtrl, "{CBAB5BFD-797A-4414-BB57-C42E667A5E04}"},
      {"IID_IVideoEnhancementCtrl", IID_IVideoEnhancementCtrl, "{3AB033E5-70F1-40C0-A277-FEC38650A1B4}"},
      {"IID_IZoomingSetting", IID_IZoomingSetting, "{5BFDB651-3BDA-4FC9-9122-F8A2FD326DFC}"},
      {"IID_I3dVideoCtrl", IID_I3dVideoCtrl, "{849CF2FA-5773-4333-85A2-7AC0700ECCB6}"},
      {"IID_I3dVideoCtrl2", IID_I3dVideoCtrl2, "{849CF2FA-5773-4333-85A2-7AC0700ECCB7}"},
      {"IID_IVideoUpScaling", IID_IVideoUpScaling, "{F338CD46-4130-4595-B321-05A3C7F37242}"},
      {"IID_IZelkPlugInCtrl", IID_IZelkPlugInCtrl, "{D40DFE4E-31F5-49A5-913A-53BA3087D5F0}"},
      {"IID_IZelkPlugInCtrl2", IID_IZelkPlugInCtrl2, "{E734DA0E-05BB-410B-B465-DC5E48D7183B}"},
      {"IID_IATVPlugInCtrl", IID_IATVPlugInCtrl, "{582232F4-E08D-41B6-A825-7288FF4FAB12}"},
      {"IID_IPlugInCallback", IID_IPlugInCallback, "{723F41BA-4878-409B-86AC-D9E1232F9E74}"},
      {"IID_IATVStreamCtrl", IID_IATVStreamCtrl, "{A13C8313-2B23-49B5-A852-512711CEB827}"},
      {"IID_ILiveControl2", IID_ILiveControl2, "{A48E28E2-26E7-4857-83A7-227AE348213E}"},
      {"IID_ILiveControl3", IID_ILiveControl3, "{A48E28E2-26E7-4857-83A7-227AE3482140}"},
      {"IID_IClosedCaptionControl", IID_IClosedCaptionControl, "{F0AFB40B-6BB3-4D8C-93A3-1FC05DFFB837}"},
      {"IID_IClosedCaptionControl2", IID_IClosedCaptionControl2, "{F0AFB40B-6BB3-4D8C-93A3-1FC05DFFB838}"},
      {"IID_IClosedCaptionControl3", IID_IClosedCaptionControl3, "{F0AFB40B-6BB3-4D8C-93A3-1FC05DFFB839}"},
      {"IID_ITeletextControl", IID_ITeletextControl, "{19FD75ED-B2F8-4BBF-BB5D-B5618C07999E}"},
      {"IID_ITeletextPageControl", IID_ITeletextPageControl, "{19FD75ED-B2F8-4BBF-BB5D-B5618C07999F}"},
      {"IID_ITeletextPageControl2", IID_ITeletextPageControl2, "{19FD75ED-B2F8-4BBF-BB5D-B5618C07999D}"},
      {"IID_ITeletextPageControl3", IID_ITeletextPageControl3, "{E7F216EB-89DF-422B-8942-396094C5037E}"},
      {"IID_IOSDCtrl", IID_IOSDCtrl, "{8C966B56-8278-43AA-964B-5FE70D77D482}"},
      {"IID_IAudioEffectCtrl", IID_IAudioEffectCtrl, "{B42C88D4-8B1E-4D75-830C-6B9347DB9CD2}"},
      {"CLSID_SbeSourceGraphEx", CLSID_SbeSourceGraphEx, "{DD47D4D8-BA98-444F-A886-223455FE1498}"},
      {"IID_ISbeSourceGraph", IID_ISbeSourceGraph, "{CA17028B-9C45-4DC6-B8BD-5D4F32966501}"},
      {"CLSID_ZelkCaModule", CLSID_ZelkCaModule, "{68ACE120-E5B1-48BD-B89F-88DD96C2838B}"},
      {"IID_IZelkCaModule", IID_IZelkCaModule, "{7E57C354-7B47-4EC4-8A88-D50FB19CC688}"},
      {"IID_IZelkCaModuleMmi", IID_IZelkCaModuleMmi, "{C5BD61CC-F79A-4A5E-99D0-2E763EE372B6}"},
      {"IID_IZelkCaCtrl", IID_IZelkCaCtrl, "{0D280932-C4DC-441F-B7BF-43BDA008D26B}"},
      {"IID_ICiCaSupport", IID_ICiCaSupport, "{79E6AEB6-3E79-4165-8C87-432C6CB31CA3}"},
      {"IID_ISnakeCaCtrl", IID_ISnakeCaCtrl, "{79E6AEB6-3E79-4165-8C87-432C6CB31CA4}"},
      {"IID_IDualCamSetting", IID_IDualCamSetting, "{663CF786-55E7-4FBF-8FC4-571AD527B49A}"},
      {"IID_IDvbcBlindScan", IID_IDvbcBlindScan, "{AE12BDD7-135A-431A-B001-6FF5EC021814}"},
      {"IID_IDvbcBlindScan2", IID_IDvbcBlindScan2, "{AE12BDD7-135A-431A-B001-6FF5EC021815}"},
      {"IID_ITimeshiftControl", IID_ITimeshiftControl, "{A76E5D0D-5C59-41AB-B4F9-D13A82DB4F8B}"},
      {"IID_INetStreamCtrl", IID_INetStreamCtrl, "{1018C279-F2DC-4E67-9FB3-1CAA37053537}"},
      {"IID_INetStreamingSupportFormat", IID_INetStreamingSupportFormat, "{23E47C62-A514-4655-B005-B000FFACE05B}"},
      {"IID_IAtvVChip", IID_IAtvVChip, "{DC2C3FEE-FCA1-481B-A7B0-F6FEAE14968A}"},
      {"IID_ITeletextPage", IID_ITeletextPage, "{CE8C56A7-D261-4491-83B1-341102BD1665}"},
      {"IID_ITeletextPage2", IID_ITeletextPage2, "{CE8C56A7-D261-4491-83B1-341102BD1666}"},
      {"IID_IH264RecordSupportFormat", IID_IH264RecordSupportFormat, "{3D52584A-F92E-46B6-BB43-CE51BA3A0D6D}"},
      {"IID_IDTVControl", IID_IDTVControl, "{F60986D1-8DFE-46F0-9D65-B7FF449DF79B}"},
      {"IID_IDTVModulationControl", IID_IDTVModulationControl, "{F60986D1-8DFE-46F0-9D65-B7FF449DF79C}"},
      {"IID_IDVBTProgramControl", IID_IDVBTProgramControl, "{EFA95AAB-82F8-49FE-9C4D-503B0C109F7D}"},
      {"IID_IDVBTProgramControl2", IID_IDVBTProgramControl2, "{EFA95AAB-82F8-49FE-9C4D-503B0C109F7E}"},
      {"IID_IDVBTProgramControl3", IID_IDVBTProgramControl3, "{EFA95AAB-82F8-49FE-9C4D-503B0C109F7F}"},
      {"IID_IDVBSProgramControl", IID_IDVBSProgramControl, "{F22E5269-5A5E-41CF-AC65-FC367868E3C2}"},
      {"IID_IDVBSProgramControl2", IID_IDVBSProgramControl2, "{F22E5269-5A5E-41CF-AC65-FC367868E3C3}"},
      {"IID_IDVBSProgramControl3", IID_IDVBSProgramControl3, "{F22E5269-5A5E-41CF-AC65-FC367868E3C4}"},
      {"IID_IATSCProgramControl", IID_IATSCProgramControl, "{871230B0-178C-42D4-A663-0D97E3F43EFB}"},
      {"IID_IATSCProgramControl2", IID_IATSCProgramControl2, "{871230B0-178C-42D4-A663-0D97E3F43EFC}"},
      {"IID_IATSCProgramControl3", IID_IATSCProgramControl3, "{C5000CD6-07F2-491F-AF94-7CEC7CF0AD18}"},
      {"IID_IATSCProgramControl4", IID_IATSCProgramControl4, "{0688E059-C15F-4B12-8304-E0DEBADFBD62}"},
      {"IID_IATSCProgramSetting", IID_IATSCProgramSetting, "{5E340187-61F6-495D-9EC7-EE170D6B2F29}"},
      {"IID_IDVBSBlindScanControl", IID_IDVBSBlindScanControl, "{C62B6FE6-CFEA-4309-83BF-42348E43FFFB}"},
      {"IID_IDVBSBlindScanControl2", IID_IDVBSBlindScanControl2, "{C62B6FE6-CFEA-4309-83BF-42348E43FFFC}"},
      {"IID_IDVBSBlindScanControl3", IID_IDVBSBlindScanControl3, "{C62B6FE6-CFEA-4309-83BF-42348E43FFFD}"},
      {"IID_IDiseqcCmd", IID_IDiseqcCmd, "{AA977220-4AC3-4E64-971B-ED50368738CE}"},
      {"IID_IRecordControl", IID_IRecordControl, "{2A82AE73-CA60-4F04-910F-B71DF7F84C5D}"},
      {"IID_IRecordControl2", IID_IRecordControl2, "{2A82AE73-CA60-4F04-910F-B71DF7F84C5E}"},
      {"IID_IGraphFilterSetting", IID_IGraphFilterSetting, "{5AFE3015-3CC5-4BC2-A80B-B582D6CB9763}"},
      {"IID_IGraphFilterSetting2", IID_IGraphFilterSetting2, "{5AFE3015-3CC5-4BC2-A80B-B582D6CB9765}"},
      {"CLSID_CorvexaGraphMaster", CLSID_CorvexaGraphMaster, "{8C8BC79D-81BA-49B4-8336-B19A4842B271}"},
      {"IID_IGraphMaster", IID_IGraphMaster, "{5A9F3203-EDC2-4A42-8050-A01046F35219}"},
      {"IID_IGraphMasterAnalogGraph", IID_IGraphMasterAnalogGraph, "{60528C27-B764-4A51-BD80-37230DA0F24F}"},
      {"IID_IGraphMasterDigitalGraph", IID_IGraphMasterDigitalGraph, "{C3E8CC58-9725-4601-9036-75644A55445B}"},
      {"IID_IGraphMasterDigitalGraph2", IID_IGraphMasterDigitalGraph2, "{C3E8CC58-9725-4601-9036-75644A55445C}"},
      {"IID_IGraphMasterAnalogPreview", IID_IGraphMasterAnalogPreview, "{1ED227D0-2FBB-4CD2-9118-3A655BFF01A2}"},
      {"IID_IGraphMasterAnalogGraphEx", IID_IGraphMasterAnalogGraphEx, "{68A98B15-E0B4-4D75-9106-B5A81D4DD0A5}"},
      {"IID_IGraphMasterPlaybackGraph", IID_IGraphMasterPlaybackGraph, "{C774AC5F-E4B2-4C23-935D-E2FA4D4CFBD8}"},
      {"IID_IGraphMasterPlaybackGraph2", IID_IGraphMasterPlaybackGraph2, "{C774AC5F-E4B2-4C23-935D-E2FA4D4CFBD9}"},
      {"IID_IGraphMasterDvdGraph", IID_IGraphMasterDvdGraph, "{635E8786-D71E-4783-8E71-ADBF8DCB5EF8}"},
      {"CLSID_ZelkAPI", CLSID_ZelkAPI, "{F052BE5B-227B-45B4-9224-2AB84EF0B422}"},
      {"IID_IZelkAPI", IID_IZelkAPI, "{925791CB-D7E4-42D9-BE0D-A34A72026C55}"},
      {"IID_IZelkAPI2", IID_IZelkAPI2, "{A1949BF5-C2BE-45E7-8FAE-F050119CA2BF}"},
      {"IID_IZelkAPIExt", IID_IZelkAPIExt, "{DAD7E981-4595-47CC-974A-DA1CF85FE32B}"},
      {"IID_IZelkSignal", IID_IZelkSignal, "{435A43FE-676E-42E2-9824-E531EF26C343}"},
      {"CLSID_LatencyTimer", CLSID_LatencyTimer, "{2A739672-9888-4CAA-A103-D5846F894D29}"},
      {"IID_ILatencyTimer", IID_ILatencyTimer, "{55EA7C85-97B3-41D4-BFD0-BBBEEB0CF749}"},
      {"IID_IDVBSubtitleControl", IID_IDVBSubtitleControl, "{18E906E6-7DFB-44CA-B141-2D7A5601BE5E}"},
      {"IID_IMHEGControl", IID_IMHEGControl, "{25189391-ADF6-49EC-B1D6-66E441E40B40}"},
      {"IID_IAnalogVideoQualityControl", IID_IAnalogVideoQualityControl, "{BEF74F33-409B-484F-92BD-75076919AA8D}"},
      {"IID_IDTVSubProgramEVRCtrl", IID_IDTVSubProgramEVRCtrl, "{99966B26-C1CF-4B4D-BD42-7C4F4D12C3FC}"},
      {"IID_IRdsControl", IID_IRdsControl, "{8C38ACEF-36D6-4575-AA22-57279A1BC5DA}"},
      {"IID_IDXVAModeEx", IID_IDXVAModeEx, "{84A429B1-7946-408D-8FDC-1C27B5E1916D}"},
      {"IID_IAC3AudioCfg", IID_IAC3AudioCfg, "{7191072F-DE81-464B-AF51-27BC341D6A52}"},
      {"CLSID_Q410Graph", CLSID_Q410Graph, "{81EF8573-23C3-447B-8201-D812060F7C8D}"},
      {"IID_ISubAnalogGraph", IID_ISubAnalogGraph, "{A0AD3F0B-CCCA-44DE-86D5-58B63BD7DC21}"},
      {"IID_ISubAnalogGraph2", IID_ISubAnalogGraph2, "{A0AD3F0B-CCCA-44DE-86D5-58B63BD7DC22}"},
      {"IID_ISubDigitalGraph", IID_ISubDigitalGraph, "{DA4924E5-793B-46B6-95EC-15AB7E398640}"},
      {"IID_ISubDigitalGraph2", IID_ISubDigitalGraph2, "{DA4924E5-793B-46B6-95EC-15AB7E398641}"},
      {"IID_IBaseGraph", IID_IBaseGraph, "{20125F6D-C559-4E35-9168-013250AD9D78}"},
      {"IID_IBaseVideoCtrl", IID_IBaseVideoCtrl, "{4A324573-57C2-47B6-97F1-E441131C4596}"},
      {"IID_IBaseEVRControl", IID_IBaseEVRControl, "{18B24067-3FBD-4C9D-ACAA-02D5A1D35D1A}"},
      {"CLSID_CorvexaPSIParserFilter", CLSID_CorvexaPSIParserFilter, "{8DE0A9D4-F94B-4F2F-98E9-121CBAD125CB}"},
      {"IID_IPSIParserFilter", IID_IPSIParserFilter, "{F8279ADD-3338-47C0-B9CA-1C98A59CB384}"},
      {"IID_IPSIParserFilter2", IID_IPSIParserFilter2, "{F8279ADD-3338-47C0-B9CA-1C98A59CB385}"},
      {"CLSID_TsFileProp", CLSID_TsFileProp, "{1238D23A-E2B8-4D49-B63D-BE6A844B28DA}"},
      {"CLSID_TsFileSource", CLSID_TsFileSource, "{906BCDA1-2490-4A91-96BA-950ED4616D2A}"},
      {"IID_ITsFileSourceControl", IID_ITsFileSourceControl, "{EE9A8CC0-AD9D-4D5C-8559-F5E76A6D44EA}"},
      {"CLSID_AVTimeShiftFilter", CLSID_AVTimeShiftFilter, "{F91970C3-B5DF-4728-B762-B53242E77AF6}"},
      {"CLSID_AVTimeShiftProperty", CLSID_AVTimeShiftProperty, "{FAB06E6E-B1C9-4308-988D-7FCA195EE862}"},
      {"IID_IZelkTSTimeShifter", IID_IZelkTSTimeShifter, "{42ACF554-3A49-486D-AF4A-29FD4F1F2E6A}"},
      {"CLSID_VChipDecoder", CLSID_VChipDecoder, "{E4235CF8-4E8E-497B-91D6-06847901502B}"},
      {"CLSID_VChipDecoderProp", CLSID_VChipDecoderProp, "{9AAFAA17-01D3-4064-8D98-1DEDA4501580}"},
      {"IID_IZelkVChipDecoder", IID_IZelkVChipDecoder, "{4E4DAC04-D316-4B4E-AD68-2BB4110CF281}"},
      {"IID_IUnknown", IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
      {"CLSID_FileWriter", CLSID_FileWriter, "{8596E5F0-0DA5-11D0-BD21-00A0C911CE86}"},
      {"CLSID_FilterGraph", CLSID_FilterGraph, "{E436EBB3-524F-11CE-9F53-0020AF0BA770}"},
      {"CLSID_InfTee", CLSID_InfTee, "{F8388A40-D5BB-11D0-BE5A-0080C706568E}"},
      {"CLSID_MPEG2Demultiplexer", CLSID_MPEG2Demultiplexer, "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}"},
      {"CLSID_NullRenderer", CLSID_NullRenderer, "{C1F400A4-3F08-11D3-9F0B-006008039E37}"},
      {"CLSID_SystemClock", CLSID_SystemClock, "{E436EBB1-524F-11CE-9F53-0020AF0BA770}"},
      {"FORMAT_MPEG2Video", FORMAT_MPEG2Video, "{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}"},
      {"FORMAT_VideoInfo", FORMAT_VideoInfo, "{05589F80-C356-11CE-BF01-00AA0055595A}"},
      {"FORMAT_VideoInfo2", FORMAT_VideoInfo2, "{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}"},
      {"FORMAT_WaveFormatEx", FORMAT_WaveFormatEx, "{05589F81-C356-11CE-BF01-00AA0055595A}"},
      {"IID_IFileSinkFilter2", IID_IFileSinkFilter2, "{00855B90-CE1B-11D0-BD4F-00A0C911CE86}"},
      {"KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT", KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT, "{F4AEB342-0329-4FDD-A8FD-4AFF4926C978}"},
      {"KSDATAFORMAT_SUBTYPE_TELETEXT", KSDATAFORMAT_SUBTYPE_TELETEXT, "{F72A76E3-EB0A-11D0-ACE4-0000C0CC16BA}"},
      {"KSDATAFORMAT_TYPE_VBI", KSDATAFORMAT_TYPE_VBI, "{F72A76E1-EB0A-11D0-ACE4-0000C0CC16BA}"},
      {"MEDIASUBTYPE_DOLBY_AC3", MEDIASUBTYPE_DOLBY_AC3, "{E06D802C-DB46-11CF-B4D1-00805F6CBBEA}"},
      {"MEDIASUBTYPE_DTV_H264", MEDIASUBTYPE_DTV_H264, "{8D2D71CB-243F-45E3-B2D8-5FD7967EC09B}"},
      {"MEDIASUBTYPE_Line21_BytePair", MEDIASUBTYPE_Line21_BytePair, "{6E8D4A22-310C-11D0-B79A-00AA003767A7}"},
      {"MEDIASUBTYPE_MPEG1Payload", MEDIASUBTYPE_MPEG1Payload, "{E436EB81-524F-11CE-9F53-0020AF0BA770}"},
      {"MEDIASUBTYPE_MPEG2DATA", MEDIASUBTYPE_MPEG2DATA, "{C892E55B-252D-42B5-A316-D997E7A5D995}"},
      {"MEDIASUBTYPE_MPEG2_AUDIO", MEDIASUBTYPE_MPEG2_AUDIO, "{E06D802B-DB46-11CF-B4D1-00805F6CBBEA}"},
      {"MEDIASUBTYPE_MPEG2_TRANSPORT", MEDIASUBTYPE_MPEG2_TRANSPORT, "{E06D8023-DB46-11CF-B4D1-00805F6CBBEA}"},
      {"MEDIASUBTYPE_MPEG2_VIDEO", MEDIASUBTYPE_MPEG2_VIDEO, "{E06D8026-DB46-11CF-B4D1-00805F6CBBEA}"},
      {"MEDIASUBTYPE_RAW_AAC1", MEDIASUBTYPE_RAW_AAC1, "{000000FF-0000-0010-8000-00AA00389B71}"},
      {"MEDIATYPE_AUXLine21Data", MEDIATYPE_AUXLine21Data, "{670AEA80-3A82-11D0-B79B-00AA003767A7}"},
      {"MEDIATYPE_AnalogAudio", MEDIATYPE_AnalogAudio, "{0482DEE1-7817-11CF-8A03-00AA006ECB65}"},
      {"MEDIATYPE_Audio", MEDIATYPE_Audio, "{73647561-0000-0010-8000-00AA00389B71}"},
      {"MEDIATYPE_MPEG2_SECTIONS", MEDIATYPE_MPEG2_SECTIONS, "{455F176C-4B06-47CE-9AEF-8CAEF73DF7B5}"},
      {"MEDIATYPE_Stream", MEDIATYPE_Stream, "{E436EB83-524F-11CE-9F53-0020AF0BA770}"},
      {"MEDIATYPE_Video", MEDIATYPE_Video, "{73646976-0000-0010-8000-00AA00389B71}"},
      {"PIN_CATEGORY_CAPTURE", PIN_CATEGORY_CAPTURE, "{FB6C4281-0353-11D1-905F-0000C0CC16BA}"},
      {"PIN_CATEGORY_CC", PIN_CATEGORY_CC, "{FB6C4289-0353-11D1-905F-0000C0CC16BA}"},
  };
  // The array bound is deduced from the rows, so adding or removing one needs no count changed
  // here. Rows run in table order, which matters only when a text fails to parse: the rows before
  // it have been compared by then, and those after it are not reached in that run.
  for (const PrintedIdentifier& id : identifiers) {
    // The optional keeps "not a GUID" apart from every real value, the all-zero one included; with
    // a plain GUID result, a mistyped text could pass for an identifier. Parsing the printed side,
    // instead of formatting the defined one and comparing strings, also means that a fault in the
    // formatter can spoil a message but not the verdict.
    const std::optional<GUID> printed = GuidFromStringA(id.printed);
    // This has to be an ASSERT and has to come before the comparison: the next statement
    // dereferences the optional, which is undefined when it is empty, and a failed ASSERT returns
    // from the test body first. The message shows the raw text because there is no parsed value to
    // show. A failure here points at the row's text and says nothing yet about the constant.
    ASSERT_TRUE(printed.has_value()) << id.name << ": " << id.printed;
    // EXPECT lets the loop continue, so one run lists all the differing definitions among the rows
    // it reaches. The check is on a bool, for which the framework can print only true or false, so
    // both values are streamed by hand; that text is built only on failure. Were IID_ILiveControl2
    // defined with its last byte as 3F, the message would name it and show ...213F as defined
    // against ...213E as printed, leaving the reader to decide which side was mistyped.
    EXPECT_TRUE(*printed == id.defined) << id.name << " is defined as " << GuidToStringA(id.defined) << ", printed as "
                                        << id.printed;
  }
}

}  // namespace
