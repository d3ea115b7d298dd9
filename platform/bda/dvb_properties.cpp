/*
 * Translates tune settings into the kernel's property list and frontend statistics into
 * percentages. Constant tables pair the BDA values with the kernel's, and a value without a row
 * becomes a default that the caller of Lookup picks, mostly the automatic setting.
 * DvbPropertiesFor begins with clear and delivery system, adds the parameters that suit the system
 * and ends with the tune command. Nothing here touches a device or keeps state.
 */
#include "platform/bda/dvb_properties.h"

#include <linux/dvb/frontend.h>

#include <algorithm>

namespace {

struct Pair {
  LONG bda;
  uint32_t linux;
};

// Two BDA values can share one kernel value, as both QPSK rows do, so this table cannot be read
// backwards.
constexpr Pair kModulations[] = {
    {BDA_MOD_QPSK, QPSK},       {BDA_MOD_16QAM, QAM_16},  {BDA_MOD_32QAM, QAM_32},    {BDA_MOD_64QAM, QAM_64},
    {BDA_MOD_128QAM, QAM_128},  {BDA_MOD_256QAM, QAM_256}, {BDA_MOD_8VSB, VSB_8},     {BDA_MOD_16VSB, VSB_16},
    {BDA_MOD_8PSK, PSK_8},      {BDA_MOD_16APSK, APSK_16}, {BDA_MOD_32APSK, APSK_32}, {BDA_MOD_NBC_QPSK, QPSK},
    {BDA_MOD_NBC_8PSK, PSK_8},
};
// A rate marked as not defined means no inner code, while a rate missing from the table becomes
// FEC_AUTO at the callers.
constexpr Pair kRates[] = {
    {BDA_BCC_RATE_1_2, FEC_1_2}, {BDA_BCC_RATE_2_3, FEC_2_3}, {BDA_BCC_RATE_3_4, FEC_3_4},
    {BDA_BCC_RATE_3_5, FEC_3_5}, {BDA_BCC_RATE_4_5, FEC_4_5}, {BDA_BCC_RATE_5_6, FEC_5_6},
    {BDA_BCC_RATE_7_8, FEC_7_8}, {BDA_BCC_RATE_8_9, FEC_8_9}, {BDA_BCC_RATE_9_10, FEC_9_10},
    {BDA_BCC_RATE_2_5, FEC_2_5}, {BDA_BCC_RATE_6_7, FEC_6_7},
    {BDA_BCC_RATE_NOT_DEFINED, FEC_NONE},  // cable without an inner code
};
constexpr Pair kGuards[] = {
    {BDA_GUARD_1_32, GUARD_INTERVAL_1_32}, {BDA_GUARD_1_16, GUARD_INTERVAL_1_16},
    {BDA_GUARD_1_8, GUARD_INTERVAL_1_8},   {BDA_GUARD_1_4, GUARD_INTERVAL_1_4},
};
constexpr Pair kModes[] = {
    {BDA_XMIT_MODE_2K, TRANSMISSION_MODE_2K}, {BDA_XMIT_MODE_8K, TRANSMISSION_MODE_8K},
    {BDA_XMIT_MODE_4K, TRANSMISSION_MODE_4K},
};
constexpr Pair kHierarchies[] = {
    {BDA_HALPHA_1, HIERARCHY_1}, {BDA_HALPHA_2, HIERARCHY_2}, {BDA_HALPHA_4, HIERARCHY_4},
};
constexpr Pair kInversions[] = {
    {BDA_SPECTRAL_INVERSION_NORMAL, INVERSION_OFF}, {BDA_SPECTRAL_INVERSION_INVERTED, INVERSION_ON},
};

// Returns the first matching row. The fallback is a parameter because the right default depends on
// the system: 8PSK for DVB-S2, 256-QAM for ATSC cable, automatic elsewhere.
template <class Table>
uint32_t Lookup(const Table& table, LONG bda, uint32_t otherwise) {
  for (const auto& row : table)
    if (row.bda == bda) return row.linux;
  return otherwise;
}

struct SystemPair {
  DeliverySystem ours;
  uint32_t linux;
};
// Searched in both directions, so a value may appear only once on either side.
constexpr SystemPair kSystems[] = {
    {DeliverySystem::DvbT, SYS_DVBT},          {DeliverySystem::DvbT2, SYS_DVBT2},
    {DeliverySystem::DvbC, SYS_DVBC_ANNEX_A},  {DeliverySystem::DvbS, SYS_DVBS},
    {DeliverySystem::DvbS2, SYS_DVBS2},        {DeliverySystem::Atsc, SYS_ATSC},
    {DeliverySystem::AtscQam, SYS_DVBC_ANNEX_B}, {DeliverySystem::Dtmb, SYS_DTMB},
};

// Maps low..high onto 0..100, rounding down. For -60000 between -90000 and -30000 that is 30000 *
// 100 / 60000 = 50. The two early returns hold values outside the range at the ends.
LONG Scale(int64_t value, int64_t low, int64_t high) {
  if (value <= low) return 0;
  if (value >= high) return 100;
  return static_cast<LONG>((value - low) * 100 / (high - low));
}

}  // namespace

uint32_t DvbDeliverySystem(DeliverySystem system) {
  for (const auto& row : kSystems)
    if (row.ours == system) return row.linux;
  return SYS_UNDEFINED;
}

// An empty result lets the caller skip systems that have no counterpart here.
std::optional<DeliverySystem> DeliverySystemOfDvb(uint32_t sys) {
  for (const auto& row : kSystems)
    if (row.linux == sys) return row.ours;
  return std::nullopt;
}

std::vector<DtvCommand> DvbPropertiesFor(const TuneSettings& s) {
  // Clear comes first because it wipes what the frontend remembers from the last tune; placed
  // later it would also wipe the parameters before it.
  std::vector<DtvCommand> out{{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, DvbDeliverySystem(s.system)}};
  const uint32_t modulation = Lookup(kModulations, s.modulation, QAM_AUTO);
  const uint32_t inversion = Lookup(kInversions, s.inversion, INVERSION_AUTO);
  switch (s.system) {
    case DeliverySystem::DvbS:
    case DeliverySystem::DvbS2: {
      const SatelliteRoute route = SatelliteRouteFor(s);
      // The frontend sees only what the LNB passes down the cable, so it gets the intermediate
      // frequency and not the transponder's own.
      out.push_back({DTV_FREQUENCY, route.intermediateKHz});  // satellite frontends count in kHz
      // DVB-S is sent as QPSK whatever the settings say; DVB-S2 follows them and takes 8PSK when
      // the modulation has no row.
      out.push_back({DTV_MODULATION, s.system == DeliverySystem::DvbS ? uint32_t(QPSK) : Lookup(kModulations, s.modulation, PSK_8)});
      out.push_back({DTV_SYMBOL_RATE, s.symbolRate});
      out.push_back({DTV_INNER_FEC, Lookup(kRates, s.innerFecRate, FEC_AUTO)});
      out.push_back({DTV_INVERSION, inversion});
      if (s.system == DeliverySystem::DvbS2) {
        // Pilot and roll-off are left for the frontend to find, and the list names them for DVB-S2
        // only.
        out.push_back({DTV_PILOT, PILOT_AUTO});
        out.push_back({DTV_ROLLOFF, ROLLOFF_AUTO});
      }
      break;
    }
    case DeliverySystem::DvbC:
      out.push_back({DTV_FREQUENCY, static_cast<uint32_t>(s.frequencyHz)});
      out.push_back({DTV_MODULATION, modulation});
      out.push_back({DTV_SYMBOL_RATE, s.symbolRate});
      out.push_back({DTV_INNER_FEC, Lookup(kRates, s.innerFecRate, FEC_AUTO)});
      out.push_back({DTV_INVERSION, inversion});
      break;
    case DeliverySystem::Atsc:
    case DeliverySystem::AtscQam:
      out.push_back({DTV_FREQUENCY, static_cast<uint32_t>(s.frequencyHz)});
      // Over the air this is 8VSB regardless of the settings; cable takes 256-QAM when the
      // modulation is unknown.
      out.push_back({DTV_MODULATION, s.system == DeliverySystem::Atsc ? uint32_t(VSB_8) : Lookup(kModulations, s.modulation, QAM_256)});
      out.push_back({DTV_INVERSION, inversion});
      break;
    case DeliverySystem::Dtmb:
      out.push_back({DTV_FREQUENCY, static_cast<uint32_t>(s.frequencyHz)});
      // An unset bandwidth becomes 8 MHz here, unlike DVB-T below, where 0 is passed on.
      out.push_back({DTV_BANDWIDTH_HZ, s.bandwidthHz ? s.bandwidthHz : 8000000u});
      out.push_back({DTV_MODULATION, modulation});
      // The inner code rate in the settings is not used for DTMB.
      out.push_back({DTV_INNER_FEC, FEC_AUTO});
      out.push_back({DTV_GUARD_INTERVAL, Lookup(kGuards, s.guard, GUARD_INTERVAL_AUTO)});
      out.push_back({DTV_TRANSMISSION_MODE, Lookup(kModes, s.transmissionMode, TRANSMISSION_MODE_AUTO)});
      out.push_back({DTV_INVERSION, inversion});
      break;
    default:  // DVB-T, DVB-T2
      out.push_back({DTV_FREQUENCY, static_cast<uint32_t>(s.frequencyHz)});
      out.push_back({DTV_BANDWIDTH_HZ, s.bandwidthHz});  // 0: the frontend finds it
      out.push_back({DTV_MODULATION, modulation});
      out.push_back({DTV_CODE_RATE_HP, Lookup(kRates, s.innerFecRate, FEC_AUTO)});
      // The settings' one inner rate goes to the high-priority stream; the low-priority rate is
      // left to the frontend.
      out.push_back({DTV_CODE_RATE_LP, FEC_AUTO});
      out.push_back({DTV_GUARD_INTERVAL, Lookup(kGuards, s.guard, GUARD_INTERVAL_AUTO)});
      out.push_back({DTV_TRANSMISSION_MODE, Lookup(kModes, s.transmissionMode, TRANSMISSION_MODE_AUTO)});
      out.push_back({DTV_HIERARCHY, Lookup(kHierarchies, s.hierarchy, HIERARCHY_AUTO)});
      out.push_back({DTV_INVERSION, inversion});
      break;
  }
  // Has to be last: the kernel starts the tune on reaching it, with the parameters given so far.
  out.push_back({DTV_TUNE, 0});
  return out;
}

// Decibel values come in thousandths, so -45000 is -45 dBm and gives 45000 * 100 / 60000 = 75. A
// statistic without a scale gives 0.
LONG StrengthPercent(const DvbStatistic& strength) {
  switch (strength.scale) {
    case DvbStatistic::Decibel: return Scale(strength.value, -90000, -30000);
    case DvbStatistic::Relative: return Scale(strength.value, 0, 65535);
    default: return 0;
  }
}

LONG QualityPercent(const DvbStatistic& cnr) {
  switch (cnr.scale) {
    // 12500, or 12.5 dB, gives 50; 25 dB and above give 100.
    case DvbStatistic::Decibel: return Scale(cnr.value, 0, 25000);
    case DvbStatistic::Relative: return Scale(cnr.value, 0, 65535);
    default: return 0;
  }
}
