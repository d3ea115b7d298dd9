/*
 * Pure calculations on numbers: one tests the bits of a video standard, the other marks which
 * stored source types a country rules out, leaving the writing to its caller.
 */
#include "player/pages/settings_av/picture/region_rules.h"

namespace region_rules {

bool Is525LineStandard(DWORD standard) { return (standard & 0x7u) != 0 || standard == 512 || standard == 2048; }

SourceTypeChanges ResetSourceTypes(const CountryFacts& country, const SourceTypes& stored) {
  constexpr int kKorea = 82;  // the only country with ATSC source type 5
  SourceTypeChanges changes;
  const auto isCable = [](DWORD type) { return type >= 2 && type <= 4; };
  // A stored 3 without cable plans becomes 0; a 5 is kept only for country 82.
  if (stored.hadAtsc && ((!country.cablePlans && isCable(stored.atsc)) || (country.id != kKorea && stored.atsc == 5))) {
    changes.writeAtsc = true;
    changes.atsc = 0;
  }
  if (stored.hadAnalog && !country.cablePlans && isCable(stored.analog)) {
    changes.writeAnalog = true;
    changes.analog = country.defaultVideo == 1 ? 1 : 0;
  }
  return changes;
}

}  // namespace region_rules
