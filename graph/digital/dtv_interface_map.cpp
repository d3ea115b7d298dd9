/*
 * Holds the QueryInterface tables of the creatable object and of the build graph, and the
 * functions that search them and judge their conditions. A query takes a table, finds the row for
 * the identifier, checks its condition and hands out the face the row names. Conditions are split
 * over two functions, one for the network type and stereo check and one for the card id; each
 * returns true for the kind it leaves to the other, so a row that may carry either kind has to
 * pass both. The identifiers are parsed from text at compile time.
 */
#include "graph/digital/dtv_interface_map.h"

namespace {

// Gives the value of one hexadecimal digit in either case, or -1 for another character: 'B' gives
// 11, 'g' gives -1.
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Reads a run of digits from the left, each step moving the earlier ones up by four bits: "1F"
// gives 1, then 1 * 16 + 15 = 31. The longest field read here has 8 digits, well within 64 bits.
constexpr uint64_t HexField(const char* text, int from, int digits) {
  uint64_t value = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexDigit(text[from + i]);
    if (d < 0) throw "bad identifier";  // compile-time error in a constant expression
    value = value * 16 + static_cast<uint64_t>(d);
  }
  return value;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", so the table reads as the identifiers are written.
constexpr GUID Id(const char* text) {
  // The dashes stand at positions 8, 13, 18 and 23, so the groups start at 0, 9, 14, 19 and 24.
  // The dashes are skipped by these offsets and not checked, so the text must have this exact
  // layout, without braces.
  GUID g{static_cast<DWORD>(HexField(text, 0, 8)),
         static_cast<WORD>(HexField(text, 9, 4)),
         static_cast<WORD>(HexField(text, 14, 4)),
         {}};
  // The last two groups are stored byte by byte in the order written: the fourth fills Data4[0]
  // and [1], the fifth Data4[2] to [7]. At i = 5 the loop reads positions 34 and 35, the last two
  // of the 36 characters.
  g.Data4[0] = static_cast<BYTE>(HexField(text, 19, 2));
  g.Data4[1] = static_cast<BYTE>(HexField(text, 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(HexField(text, 24 + 2 * i, 2));
  return g;
}

using F = DtvFace;
using C = DtvCondition;

// In the order QueryInterface tests them.
constexpr DtvInterfaceRow kBuildRows[] = {
    {Id("00000000-0000-0000-C000-000000000046"), F::SubDigitalGraph3, C::Always},
    {Id("DA4924E5-793B-46B6-95EC-15AB7E398640"), F::SubDigitalGraph3, C::Always},
    {Id("DA4924E5-793B-46B6-95EC-15AB7E398641"), F::SubDigitalGraph3, C::Always},
    {Id("2EB069A0-19CF-46C5-ABD7-752E188CD9A1"), F::SubDigitalGraph3, C::Always},
    {Id("0650CD6F-2667-4A71-B415-7BE21D4E7256"), F::SubProgram2, C::Always},
    {Id("0650CD6F-2667-4A71-B415-7BE21D4E7255"), F::SubProgram2, C::Always},
    {Id("0650CD6F-2667-4A71-B415-7BE21D4E7257"), F::SubProgramVideoCtrl, C::Always},
    {Id("20125F6D-C559-4E35-9168-013250AD9D78"), F::BaseGraph, C::Always},
    {Id("4A324573-57C2-47B6-97F1-E441131C4596"), F::BaseVideoCtrl, C::Always},
    {Id("AF3B777F-0B4A-46D9-9FD7-173E7F584B42"), F::TSDump2, C::Always},
    {Id("AF3B777F-0B4A-46D9-9FD7-173E7F584B43"), F::TSDump2, C::Always},
    {Id("A48E28E2-26E7-4857-83A7-227AE348213F"), F::LiveControl3, C::Always},
    {Id("A48E28E2-26E7-4857-83A7-227AE348213E"), F::LiveControl3, C::Always},
    {Id("A48E28E2-26E7-4857-83A7-227AE3482140"), F::LiveControl3, C::Always},
    {Id("2A82AE73-CA60-4F04-910F-B71DF7F84C5D"), F::RecordControl2, C::Always},
    {Id("2A82AE73-CA60-4F04-910F-B71DF7F84C5E"), F::RecordControl2, C::Always},
    {Id("A76E5D0D-5C59-41AB-B4F9-D13A82DB4F8B"), F::TimeshiftControl, C::Always},
    {Id("F0AFB40B-6BB3-4D8C-93A3-1FC05DFFB837"), F::ClosedCaptionControl3, C::Always},
    {Id("F0AFB40B-6BB3-4D8C-93A3-1FC05DFFB838"), F::ClosedCaptionControl3, C::Always},
    {Id("F0AFB40B-6BB3-4D8C-93A3-1FC05DFFB839"), F::ClosedCaptionControl3, C::Always},
    {Id("19FD75ED-B2F8-4BBF-BB5D-B5618C07999E"), F::TeletextControl, C::Always},
    {Id("19FD75ED-B2F8-4BBF-BB5D-B5618C07999F"), F::TeletextPageControl3, C::Always},
    {Id("19FD75ED-B2F8-4BBF-BB5D-B5618C07999D"), F::TeletextPageControl3, C::Always},
    {Id("E7F216EB-89DF-422B-8942-396094C5037E"), F::TeletextPageControl3, C::Always},
    {Id("18E906E6-7DFB-44CA-B141-2D7A5601BE5E"), F::DVBSubtitleControl, C::Always},
    {Id("25189391-ADF6-49EC-B1D6-66E441E40B40"), F::MHEGControl, C::Always},
    {Id("E8C0B4FF-0B40-4B8E-BB89-E6D5029E32CB"), F::WMFormat, C::Always},
    {Id("2B27B75A-958E-4717-90A4-61F113F88CBF"), F::GraphFilterInfo, C::Always},
    {Id("5AFE3015-3CC5-4BC2-A80B-B582D6CB9763"), F::GraphFilterSetting2, C::Always},
    {Id("5AFE3015-3CC5-4BC2-A80B-B582D6CB9765"), F::GraphFilterSetting2, C::Always},
    {Id("8C966B56-8278-43AA-964B-5FE70D77D482"), F::OSDCtrl, C::Always},
    {Id("F60986D1-8DFE-46F0-9D65-B7FF449DF79B"), F::DVBTProgramControl3, C::Always},
    {Id("EFA95AAB-82F8-49FE-9C4D-503B0C109F7D"), F::DVBTProgramControl3, C::DVBT},
    {Id("EFA95AAB-82F8-49FE-9C4D-503B0C109F7E"), F::DVBTProgramControl3, C::DVBT},
    {Id("EFA95AAB-82F8-49FE-9C4D-503B0C109F7F"), F::DVBTProgramControl3, C::DVBT},
    {Id("F22E5269-5A5E-41CF-AC65-FC367868E3C2"), F::DVBSProgramControl3, C::DVBS},
    {Id("F22E5269-5A5E-41CF-AC65-FC367868E3C3"), F::DVBSProgramControl3, C::DVBS},
    {Id("F22E5269-5A5E-41CF-AC65-FC367868E3C4"), F::DVBSProgramControl3, C::DVBS},
    {Id("871230B0-178C-42D4-A663-0D97E3F43EFB"), F::ATSCProgramControl4, C::ATSC},
    {Id("871230B0-178C-42D4-A663-0D97E3F43EFC"), F::ATSCProgramControl4, C::ATSC},
    {Id("C5000CD6-07F2-491F-AF94-7CEC7CF0AD18"), F::ATSCProgramControl4, C::ATSC},
    {Id("0688E059-C15F-4B12-8304-E0DEBADFBD62"), F::ATSCProgramControl4, C::ATSC},
    {Id("5E340187-61F6-495D-9EC7-EE170D6B2F29"), F::ATSCProgramSetting, C::ATSC},
    {Id("F1106C34-7A16-4614-87BB-EC3744BB47E3"), F::DVBEPG4, C::DVBFamily},
    {Id("F1106C34-7A16-4614-87BB-EC3744BB47E4"), F::DVBEPG4, C::DVBFamily},
    {Id("F1106C34-7A16-4614-87BB-EC3744BB47E5"), F::DVBEPG4, C::DVBFamily},
    {Id("77440EA6-4553-4A52-8045-DD79C5736F4D"), F::DVBEPG4, C::DVBFamily},
    {Id("336D99E5-B89A-4676-8E30-36307B444252"), F::ATSCEPG4, C::ATSC},
    {Id("336D99E5-B89A-4676-8E30-36307B444253"), F::ATSCEPG4, C::ATSC},
    {Id("45C8916F-C791-4598-820D-8AF510DA2CF7"), F::ATSCEPG4, C::ATSC},
    {Id("5D5F2DB5-4B72-4D74-8347-FA132163B762"), F::ATSCEPG4, C::ATSC},
    {Id("F60986D1-8DFE-46F0-9D65-B7FF449DF79C"), F::DTVModulationControl, C::Always},
    {Id("ECF836A0-B5A8-4EE3-B015-18648CE73910"), F::PowerBroadcastCtrl, C::Always},
    {Id("3D52584A-F92E-46B6-BB43-CE51BA3A0D6D"), F::H264RecordSupportFormat, C::Always},
    {Id("B42C88D4-8B1E-4D75-830C-6B9347DB9CD2"), F::AudioEffectCtrl, C::Always},
    {Id("D7E164E3-1E39-4960-BED8-9B59C3075FE7"), F::SubProgramAudioEffectCtrl, C::Always},
    {Id("1018C279-F2DC-4E67-9FB3-1CAA37053537"), F::NetStreamCtrl, C::Always},
    {Id("23E47C62-A514-4655-B005-B000FFACE05B"), F::NetStreamingSupportFormat, C::Always},
    {Id("7191072F-DE81-464B-AF51-27BC341D6A52"), F::AC3AudioCfg, C::Always},
    {Id("5BFDB651-3BDA-4FC9-9122-F8A2FD326DFC"), F::ZoomingSetting, C::Always},
    {Id("18B24067-3FBD-4C9D-ACAA-02D5A1D35D1A"), F::BaseEVRControl, C::Always},
    {Id("99966B26-C1CF-4B4D-BD42-7C4F4D12C3FC"), F::SubProgramEVRCtrl, C::Always},
    {Id("89FEFC0F-151F-43D1-9246-60031C0A2118"), F::DTVStreamCtrl, C::Always},
    {Id("1038432E-2F4F-44ED-BDBE-A3CE65437F8D"), F::SubProgramEPG2, C::Always},
    {Id("70E354EA-D426-4E4D-83D1-21E2CCB95F0E"), F::SubProgramEPG2, C::Always},
    {Id("17E88AC0-3C88-4271-B513-8F143678F027"), F::RrtInfo, C::Always},
    {Id("5A4A753E-3235-426A-A114-D7029C57753B"), F::GetStatsData, C::Always},
    {Id("7EC61BA6-AB05-424B-BBC2-5E2D588E1418"), F::DtvDeinterlaceCtrl, C::Always},
    {Id("849CF2FA-5773-4333-85A2-7AC0700ECCB6"), F::VideoCtrl3d2, C::StereoVideo},
    {Id("849CF2FA-5773-4333-85A2-7AC0700ECCB7"), F::VideoCtrl3d2, C::Always},
    {Id("3AB033E5-70F1-40C0-A277-FEC38650A1B4"), F::VideoEnhancementCtrlEx, C::Always},
    {Id("3AB033E5-70F1-40C0-A277-FEC38650A1B5"), F::VideoEnhancementCtrlEx, C::Always},
    {Id("F338CD46-4130-4595-B321-05A3C7F37242"), F::VideoUpScaling, C::Always},
};

// The creatable object's own, in the order its QueryInterface tests them.
constexpr DtvInterfaceRow kCtrlRows[] = {
    {Id("C62B6FE6-CFEA-4309-83BF-42348E43FFFB"), F::BlindScanControl3, C::Always},
    {Id("C62B6FE6-CFEA-4309-83BF-42348E43FFFC"), F::BlindScanControl3, C::Always},
    {Id("C62B6FE6-CFEA-4309-83BF-42348E43FFFD"), F::BlindScanControl3, C::Always},
    {Id("79E6AEB6-3E79-4165-8C87-432C6CB31CA3"), F::CiCaSupport, C::CaCard},
    {Id("0D280932-C4DC-441F-B7BF-43BDA008D26B"), F::ZelkCaCtrl, C::CaCard},
    {Id("849CF2FA-5773-4333-85A2-7AC0700ECCB5"), F::TwoDTo3DCtrl, C::Card3D},
    {Id("AA977220-4AC3-4E64-971B-ED50368738CE"), F::DiseqcCmd, C::CaCard},
    {Id("CD58E6B9-030D-44E4-BCB2-96483EEF8861"), F::DVBCProgramControl, C::DVBC},
    {Id("1DDA46DA-ECB2-49AB-8E51-91F882E6F245"), F::DtvSystem, C::DVBTOrDVBC},
};

}  // namespace

// The span refers to a constant array with static storage, so it and pointers to its rows stay
// valid for the whole run.
std::span<const DtvInterfaceRow> DtvCtrlInterfaceRows() { return kCtrlRows; }

// Judges the two card conditions and passes the rest. Card 606 meets both CaCard and Card3D, card
// 650 just Card3D, and card 800 neither.
bool DtvCardConditionHolds(DtvCondition condition, LONG cardId) {
  switch (condition) {
    case DtvCondition::CaCard:
      return cardId == 606;
    case DtvCondition::Card3D:
      return cardId >= 600 && cardId <= 799;
    default:
      return true;
  }
}

// The first row answers IUnknown without a condition and with the graph's main face, so the
// object's COM identity does not change with the network type. Rows that share a face hand out one
// and the same pointer, so that interface's method table must suit each identifier listed for it;
// the four DVBEPG4 rows are an example.
std::span<const DtvInterfaceRow> DtvBuildInterfaceRows() { return kBuildRows; }

// Compares row by row and stops at the first match, so a repeated identifier further down would
// not be reached. The result points into the caller's table and is not a copy. The condition is
// not looked at here: a row found may still have to be refused.
const DtvInterfaceRow* FindDtvInterfaceRow(std::span<const DtvInterfaceRow> rows, REFIID riid) {
  for (const DtvInterfaceRow& row : rows)
    if (row.iid == riid) return &row;
  return nullptr;
}

// Judges the network and stereo conditions. Type 4, for example, meets DVBFamily, DVBC and
// DVBTOrDVBC but not DVBT, DVBS or ATSC, while type 0 meets none of these six.
bool DtvConditionHolds(DtvCondition condition, LONG networkType, bool (*stereoCheck)()) {
  switch (condition) {
    case DtvCondition::Always:
      return true;
    case DtvCondition::DVBT:
      return networkType == 2;
    case DtvCondition::DVBS:
      return networkType == 3;
    case DtvCondition::ATSC:
      return networkType == 1;
    case DtvCondition::DVBFamily:
      return networkType == 2 || networkType == 3 || networkType == 4;
    case DtvCondition::DVBC:
      return networkType == 4;
    case DtvCondition::DVBTOrDVBC:
      return networkType == 2 || networkType == 4;
    case DtvCondition::StereoVideo:
      // A null stereoCheck counts as a failed check. The pointer is tested first, so a caller
      // without stereo rows may pass null.
      return stereoCheck && stereoCheck();
    case DtvCondition::CaCard:
    case DtvCondition::Card3D:
      return true;  // the card conditions are DtvCardConditionHolds'
  }
  // Reached just for a value outside the enumeration, which is refused. With no default label in
  // the switch, compilers can warn when a new condition is left out.
  return false;
}
