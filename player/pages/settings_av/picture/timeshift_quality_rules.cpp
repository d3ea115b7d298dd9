/*
 * Picks a time-shift quality level in separate steps: the processor gives a proposal, a device
 * mask gives the enabled levels, and a search settles on one of them. Only ProbeLevel looks at the
 * machine; the other functions depend on their arguments alone.
 */
#include "player/pages/settings_av/picture/timeshift_quality_rules.h"

#include "player/base/processor_info.h"

namespace timeshift_quality {

int ProposedLevel(bool hd, bool probed, int cores) {
  if (!probed || cores <= 0) return 0;
  if (hd) return cores > 3 ? 2 : 1;
  return cores > 1 ? 1 : 0;
}

EnabledLevels LevelsForMask(bool hd, bool haveMask, int mask) {
  if (!haveMask) return {true, true, hd};
  // Level 0 of the HD page needs both of its bits, the other two levels one bit each.
  if (hd) return {(mask & 0x2) != 0 && (mask & 0x4) != 0, (mask & 0x40) != 0, (mask & 0x200) != 0};
  int standardSizes = 0;
  // Counts the seven bits 0x1 to 0x40: mask 0x41 gives 2 and enables level 0, mask 0x40 gives 1
  // and does not.
  for (int bit = 0x1; bit <= 0x40; bit <<= 1) standardSizes += (mask & bit) != 0 ? 1 : 0;
  // With fewer than two standard sizes only the full picture (level 1) is offered.
  return {standardSizes >= 2, true, false};
}

int EnabledLevelFor(int proposal, const EnabledLevels& enabled, int levelCount) {
  for (int level = proposal; level >= 0; --level) {
    // The bound is tested before the array is read: proposal 2 with a levelCount of 2 skips level
    // 2 and goes on with level 1.
    if (level < levelCount && enabled[static_cast<size_t>(level)]) return level;
  }
  for (int level = proposal + 1; level < levelCount; ++level) {
    if (enabled[static_cast<size_t>(level)]) return level;
  }
  return proposal;
}

int ProbeLevel(bool hd) {
  INT logical = 0, cores = 0;
  const bool probed = KORVAN::UTIL::GetCpuTopology(&logical, &cores) != 0;
  return ProposedLevel(hd, probed, cores);
}

}  // namespace timeshift_quality
