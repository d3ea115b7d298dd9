/*
 * Pure arithmetic on a connection type, a port and an LNB record, with no state kept and no device
 * touched. For a known transponder, a port becomes a switch word whose band and polarisation bits
 * are then set. For a blind scan, the LNB's band is cut into intermediate-frequency ranges, and
 * what is found there is turned back into a downlink frequency. LNB values are in MHz and the rest
 * in kHz, hence the factors of 1000.
 */
#include "player/pages/scan/sat_scan/dvbs_scan_rules.h"

#include <algorithm>
#include <cstdlib>

#include "player/data/satellite_info.h"

namespace dvbs_rules {

namespace {
constexpr INT kIfLowest = 950000, kIfHighest = 2150000;

// The selection's polarisations in pass order: both (2 then 1), or the one it maps to.
std::vector<INT> PassPolarisations(int selection) {
  // BlindPasses may prime just the first entry, so this order decides which polarisation gets it.
  if (selection == 0) return {2, 1};
  return {SelectionPolarisation(selection)};
}

bool LowBandWanted(int type, int port, const LnbRecord& lnb) {
  if (!lnb.dualLo) return false;
  if (type == 3) return port != 1;
  if (type == 5) return port != 3 && port != 4;
  // A band that straddles the switch frequency wants both halves: 10700-12750 with a switch at
  // 11700 passes this test and the one in HighBandWanted.
  return lnb.bandBottomMHz < lnb.switchMHz;
}
bool HighBandWanted(int type, int port, const LnbRecord& lnb) {
  if (!lnb.dualLo) return false;
  if (type == 3) return port == 1;
  if (type == 5) return port == 3 || port == 4;
  return lnb.bandTopMHz >= lnb.switchMHz;
}
}  // namespace

int PortCount(int connectType) {
  switch (connectType) {
    case 3: case 4: case 6: return 2;
    case 5: case 7: return 4;
    case 8: return 8;
    default: return 16;
  }
}

DWORD SwitchWord(int connectType, int port) {
  switch (connectType) {
    case 1: return 0;
    case 3: return port % 2 == 1 ? 0x10000000 : 0x10000001;
    case 4: return port % 2 == 1 ? 0x30000000 : 0x30000001;
    case 5: return port == 3 || port == 4 ? 0x10000001 : 0x10000000;
    case 6: case 7: case 8: case 9: case 10:
      // Steps of 4 leave bits 0 and 1 free for the band and polarisation: port 3 gives 0xE01038F8,
      // and a high-band transponder of polarisation 1 makes it 0xE01038FB.
      if (port >= 1 && port <= 4) return 0xE01038F0u | static_cast<DWORD>((port - 1) * 4);
      return kDefaultSwitchWord;
    default: return kDefaultSwitchWord;
  }
}

bool CarriesBits(int connectType) { return connectType >= 6 && connectType <= 10; }

DWORD ApplyBandBit(int connectType, int transponderKHz, const LnbRecord& lnb, DWORD word) {
  if (!CarriesBits(connectType)) return word;
  // A transponder exactly on the switch frequency counts as low band, so its bit is cleared.
  return static_cast<int64_t>(lnb.switchMHz) * 1000 < transponderKHz ? word | 1u : word & ~1u;
}

DWORD ApplyPolarisationBit(int connectType, int transponderPolarisation, DWORD word) {
  if (!CarriesBits(connectType)) return word;
  if (transponderPolarisation == 2) return word & ~2u;
  if (transponderPolarisation == 1) return word | 2u;
  return word;
}

bool IsTransponderInRange(const CSatelliteProgram& t, const LnbRecord& lnb) {
  if (t.m_nFrequency < static_cast<int64_t>(lnb.bandBottomMHz) * 1000 || t.m_nFrequency > static_cast<int64_t>(lnb.bandTopMHz) * 1000)
    return false;
  if (lnb.polarFilter == 0) return true;
  // Selections 1 and 2 are crossed against the transponder's numbering, while 3 and 4 match
  // themselves.
  switch (t.m_nPolarization) {
    case 1: return lnb.polarFilter == 2;
    case 2: return lnb.polarFilter == 1;
    case 3: return lnb.polarFilter == 3;
    case 4: return lnb.polarFilter == 4;
    default: return true;
  }
}

INT ProgramPolarisation(int transponderPolarisation) {
  switch (transponderPolarisation) {
    case 1: case 3: return 1;
    case 2: case 4: return 2;
    default: return 0;
  }
}

INT SelectionPolarisation(int selection) {
  switch (selection) {
    case 1: case 3: return 2;
    case 2: case 4: return 1;
    default: return 0;
  }
}

std::vector<BlindPass> BlindPasses(int type, int port, const LnbRecord& lnb) {
  std::vector<BlindPass> passes;
  const std::vector<INT> polarisations = PassPolarisations(lnb.polarFilter);
  auto add = [&](INT start, INT end, bool high, bool primeEach, bool primeFirst, INT primeKHz) {
    for (size_t i = 0; i < polarisations.size(); ++i)
      passes.push_back({start, end, polarisations[i], high, primeEach || (primeFirst && i == 0), primeKHz});
  };
  // Subtracting from the oscillator swaps the edges, so the top one gives the start: 5150 with a
  // band of 3400-4200 gives 950000 to 1750000.
  if (lnb.kuBand == 0) {
    // One oscillator above the band: the spectrum is inverted and no clamp applies.
    add((lnb.lowLoMHz - lnb.bandTopMHz) * 1000, (lnb.lowLoMHz - lnb.bandBottomMHz) * 1000, false, true, false, lnb.lowLoMHz * 1000);
    return passes;
  }
  if (!lnb.dualLo) {
    add((lnb.bandBottomMHz - lnb.lowLoMHz) * 1000, (lnb.bandTopMHz - lnb.lowLoMHz) * 1000, false, false, false, 0);
    return passes;
  }
  if (LowBandWanted(type, port, lnb)) {
    // For 10700-12750 with oscillators 9750 and 10600 and a switch at 11700, the low pass runs
    // from 950000 to 1950000 and the high one from 1100000 to 2150000.
    const INT start = std::max((lnb.bandBottomMHz - lnb.lowLoMHz) * 1000, kIfLowest);
    const INT end = std::min({(lnb.bandTopMHz - lnb.lowLoMHz) * 1000, (lnb.switchMHz - lnb.lowLoMHz) * 1000, kIfHighest});
    add(start, end, false, true, false, lnb.lowLoMHz * 1000);
  }
  if (HighBandWanted(type, port, lnb)) {
    const INT start = std::max({(lnb.bandBottomMHz - lnb.highLoMHz) * 1000, (lnb.switchMHz - lnb.highLoMHz) * 1000, kIfLowest});
    const INT end = std::min((lnb.bandTopMHz - lnb.highLoMHz) * 1000, kIfHighest);
    add(start, end, true, false, true, lnb.highLoMHz * 1000);
  }
  return passes;
}

int CountBlindPasses(int type, const std::vector<std::pair<int, LnbRecord>>& inputs) {
  int total = 0;
  for (const auto& [port, lnb] : inputs) {
    if (!lnb.userSet) continue;
    const int perBand = lnb.polarFilter == 0 ? 2 : 1;
    if ((type == 3 || type == 5) && (lnb.kuBand == 0 || lnb.kuBand == 1)) {
      total += perBand;
      continue;
    }
    if (lnb.kuBand == 0 || !lnb.dualLo) {
      total += perBand;
      continue;
    }
    const bool low = lnb.bandBottomMHz < lnb.switchMHz, high = lnb.bandTopMHz >= lnb.switchMHz;
    // These comparisons mirror LowBandWanted and HighBandWanted; change them together, or the
    // progress total no longer matches the passes. Both bands at both polarisations count 4.
    total += perBand * ((low ? 1 : 0) + (high ? 1 : 0));
  }
  return total;
}

bool IsSecondPortOfPair(int type, int port) {
  return (type == 3 || type == 5 || type == 8 || type == 9 || type == 10) && port % 2 == 0;
}

int TravelTime(int fromTenths, int toTenths) {
  if (fromTenths == toTenths) return 0;
  int apart = std::abs(fromTenths - toTenths) % 3600;
  // The dish turns the shorter way: 30.0 W to 0.5 E is 30.5 degrees, not 329.5.
  apart = std::min(apart, 3600 - apart);
  // Tenths are dropped: 3300 to 5 is 305 tenths, so 30 degrees and 16 seconds. Half a turn gives
  // 95, the same as kFirstTravelSeconds.
  const int degrees = apart / 10;
  return static_cast<int>(degrees / 180.0 * 94 + 1);
}

LONG DownlinkKHz(const LnbRecord& lnb, bool highBand, LONG intermediateKHz) {
  // Undoes the inverted range of BlindPasses, where highBand has no meaning: 950000 under a 5150
  // oscillator is 4200000.
  if (lnb.kuBand == 0) return lnb.lowLoMHz * 1000 - intermediateKHz;
  return (highBand ? lnb.highLoMHz : lnb.lowLoMHz) * 1000 + intermediateKHz;
}

}  // namespace dvbs_rules
