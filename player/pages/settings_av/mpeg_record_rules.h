// The MPEG detail page's rules as tables: which size item a record selects, the bit rate a size
// puts into the edit box, and the step buttons' walk within the device's range.
#pragma once

#include <span>
#include <vector>

#include "interfaces/record_format_params.h"

// The size flags of the list, in list order, that `offered` holds; `hdAllowed` false stops
// before the first HD size.
std::vector<LONG> SizeListFlags(LONG offered, bool hdAllowed);
// The item of `flags` a width and height select (the last match wins); -1 when none matches.
int MatchSizeItem(std::span<const LONG> flags, LONG width, LONG height);
// The bit rate (kbit/s) a size puts into the edit box; `mpeg1` for format code 1.
LONG MpegBitrateForSize(LONG flag, bool mpeg1);

// One press of a step button: the new bit rate, and whether the range message is shown.
struct BitrateStep {
  LONG bitrate;
  bool atBound;
};
BitrateStep StepBitrate(LONG current, LONG minimum, LONG maximum, bool up);
