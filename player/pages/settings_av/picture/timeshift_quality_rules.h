// The time-shift quality levels: what the processor proposes and which levels a device can record.
// Page 120 (every input but the HD capture ones) has levels 0 and 1, page 126 (component, HDMI,
// D-Sub) 0, 1 and 2.
#pragma once

#include <array>

namespace timeshift_quality {

inline constexpr int kMaxLevels = 3;
using EnabledLevels = std::array<bool, kMaxLevels>;

// The level the processor proposes: `cores` is meaningful only when `probed`.
int ProposedLevel(bool hd, bool probed, int cores);
// The levels the device can record, from the resolution mask of its MPEG-2 query (page 120) or of
// its HDMI time-shift query (page 126); every level of the page without a mask to go by.
EnabledLevels LevelsForMask(bool hd, bool haveMask, int mask);
// The highest enabled level not above `proposal`, else the lowest enabled one above it; the
// proposal itself when none is enabled.
int EnabledLevelFor(int proposal, const EnabledLevels& enabled, int levelCount);
// The level the processor probe proposes on this machine.
int ProbeLevel(bool hd);

}  // namespace timeshift_quality
