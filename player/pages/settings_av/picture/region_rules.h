// The TV region rules: which video standards are 525-line ones, and what a country change does to
// a device's source types.
#pragma once

#include "platform/win32/types.h"

namespace region_rules {

// An AnalogVideoStandard bit value: any NTSC bit (1, 2, 4), or exactly PAL M (512) or PAL 60 (2048).
bool Is525LineStandard(DWORD standard);

// The stored source types a country change resets; `had*` false where the value is not stored.
struct SourceTypes {
  bool hadAtsc = false;
  DWORD atsc = 0;
  bool hadAnalog = false;
  DWORD analog = 0;
};
struct CountryFacts {
  int id = 1;
  bool cablePlans = true;
  int defaultVideo = 1;
};
// The values to write back (only those that change are marked).
struct SourceTypeChanges {
  bool writeAtsc = false;
  DWORD atsc = 0;
  bool writeAnalog = false;
  DWORD analog = 0;
};
SourceTypeChanges ResetSourceTypes(const CountryFacts& country, const SourceTypes& stored);

}  // namespace region_rules
