/*
 * Interprets LNB records for tuning, transponder filtering and input checks, and maps switch
 * connections to their port counts. The functions work on the values passed in and share no state.
 * Records hold MHz while tuning and transponders use kHz, hence the factors of 1000.
 */
#include "player/pages/scan/dish/lnb_info.h"

int SetDefaultLnbInfo(LnbInfo* lnb) {
  if (lnb == nullptr) return 0;
  *lnb = DefaultLnbInfo();
  return 1;
}

LnbTuning LnbTuningOf(const LnbInfo& lnb) {
  LnbTuning tuning;
  tuning.lowKHz = static_cast<long>(lnb.lowLoMHz) * 1000;
  // Both flags are needed for two oscillators. The default record gives 9750000, 10600000 and a
  // switch at 11700000 kHz; a C-band record with 5150 gives 5150000 twice and leaves the switch at
  // -1.
  if (lnb.kuBand != 0 && lnb.dualLo != 0) {
    tuning.highKHz = static_cast<long>(lnb.highLoMHz) * 1000;
    tuning.switchKHz = static_cast<long>(lnb.switchMHz) * 1000;
  } else {
    tuning.highKHz = tuning.lowKHz;
  }
  return tuning;
}

// Both band edges are inclusive: with a bottom of 10700 MHz, 10700000 kHz passes and 10699999 does
// not. An unknown filter code rejects everything.
bool LnbKeeps(const LnbInfo& lnb, long frequencyKHz, int polarisation) {
  if (frequencyKHz < static_cast<long>(lnb.bandBottomMHz) * 1000 || frequencyKHz > static_cast<long>(lnb.bandTopMHz) * 1000)
    return false;
  // The filter's codes count vertical first; the transponders' count horizontal first.
  switch (lnb.polarFilter) {
    case 0: return polarisation >= 1 && polarisation <= 4;
    case 1: return polarisation == 2;
    case 2: return polarisation == 1;
    case 3: return polarisation == 3;
    case 4: return polarisation == 4;
    default: return false;
  }
}

LnbRangeFault CheckLnbRanges(const LnbInfo& lnb) {
  const auto outside = [](int value, int minimum, int maximum) { return value < minimum || value > maximum; };
  const auto fault = [](LnbRangeFault::Field field, int minimum, int maximum) {
    return LnbRangeFault{field, minimum, maximum};
  };
  if (outside(lnb.bandBottomMHz, kLnbLowestMHz, kLnbHighestMHz))
    return fault(LnbRangeFault::bandBottom, kLnbLowestMHz, kLnbHighestMHz);
  // The bottom edge has already passed, so it can serve as the lower limit: bottom 10700 with top
  // 10000 reports bandTop with 10700 to 20000.
  if (outside(lnb.bandTopMHz, lnb.bandBottomMHz, kLnbHighestMHz))
    return fault(LnbRangeFault::bandTop, lnb.bandBottomMHz, kLnbHighestMHz);
  if (outside(lnb.lowLoMHz, kLnbLowestMHz, kLnbHighestMHz)) return fault(LnbRangeFault::lowLo, kLnbLowestMHz, kLnbHighestMHz);
  // A C-band record tunes with its low oscillator only.
  if (lnb.kuBand == 0) return {};
  if (outside(lnb.highLoMHz, kLnbLowestMHz, kLnbHighestMHz))
    return fault(LnbRangeFault::highLo, kLnbLowestMHz, kLnbHighestMHz);
  // Checked last because it relies on valid band edges; 0 stands for no switch frequency and
  // passes.
  if (lnb.switchMHz != 0 && outside(lnb.switchMHz, lnb.bandBottomMHz, lnb.bandTopMHz))
    return fault(LnbRangeFault::switchFreq, lnb.bandBottomMHz, lnb.bandTopMHz);
  return {};
}

int DvbsSwitchPortCount(int type) {
  switch (type) {
    case DVBS_CONNECT_SWITCH_A:
    case DVBS_CONNECT_SWITCH_B:
    case DVBS_CONNECT_DISEQC10_2:
      return 2;
    case DVBS_CONNECT_SWITCH_A_B:
    case DVBS_CONNECT_DISEQC10_4:
      return 4;
    case DVBS_CONNECT_DISEQC10_8:
      return 8;
    case DVBS_CONNECT_DISEQC10_16:
    case DVBS_CONNECT_DISEQC11_16:
      return 16;
    default:
      return 0;
  }
}
