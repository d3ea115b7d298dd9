// What the satellite scan tests set up alike: a universal Ku LNB as the LNB page stores it, a
// satellite file with its transponders, and a satellite and LNB given to a switch input or a
// positioner position in the device key.
#pragma once

#include <vector>

#include "player/base/vyl_configure.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/sat_scan/dvbs_scan_rules.h"

namespace sat_scan_testing {

// 9750/10600 MHz oscillators switching at 11700, 10700-12750 MHz; `polarFilter` 0 both, 1 or 2 one.
inline dvbs_rules::LnbRecord UniversalLnb(INT polarFilter = 0) {
  dvbs_rules::LnbRecord lnb;
  lnb.userSet = 1;
  lnb.dualLo = 1;
  lnb.polarFilter = polarFilter;
  lnb.switchMHz = 11700;
  lnb.highLoMHz = 10600;
  lnb.lowLoMHz = 9750;
  lnb.bandTopMHz = 12750;
  lnb.bandBottomMHz = 10700;
  lnb.kuBand = 1;
  return lnb;
}

struct Transponder {
  int frequencyKHz = 0;
  int polarisation = 0;  // 1 horizontal, 2 vertical
  int symbolRate = 27500;
};

// Saves a satellite (position in tenths of a degree east) with its transponders at `path`.
inline HRESULT SaveSatellite(const CString& path, const char16_t* name, int tenths,
                             const std::vector<Transponder>& transponders) {
  CSatelliteInfo info;
  info.m_strName = name;
  info.m_nPosition = tenths;
  for (const Transponder& t : transponders) {
    auto* program = new CSatelliteProgram;
    program->m_nFrequency = t.frequencyKHz;
    program->m_nPolarization = t.polarisation;
    program->m_nSymbolRate = t.symbolRate;
    info.m_Transponders.AddTail(program);
  }
  return CSatelliteInfo::Save(path, &info);
}

// The satellite file and LNB of switch input `index`, or of positioner position `index`.
inline bool GiveInput(CVylConfigure& store, int index, const CString& satelliteFile, bool motor,
                      const dvbs_rules::LnbRecord& lnb = UniversalLnb()) {
  CVylRegKey* key = store.OpenDeviceKey(u"Card");
  if (key == nullptr) return false;
  store.SetSatName(key, index, satelliteFile, motor ? TRUE : FALSE);
  store.SetLnbInfo(key, index, &lnb, motor ? TRUE : FALSE);
  store.CloseDeviceKey(key);
  return true;
}

}  // namespace sat_scan_testing
