// The H.264 page's rules as tables: the bit rate a size puts into the edit box, the digital
// down-scale mode a size sets, and the bit rates the collection keeps within the device's range.
#pragma once

#include "interfaces/record_format_params.h"

LONG H264BitrateForSize(LONG flag);
// The digital variant's down-scale mode for a size: 2 for the small sizes, 0 for 640x480 and
// 720x480, `current` for the others.
LONG H264DownScaleForSize(LONG flag, LONG current);
// Mean and peak as the collection leaves them: a mean outside the range is the range's middle;
// a peak then below the mean is twice the mean, at most the maximum.
void KeepH264Bitrates(LONG minimum, LONG maximum, LONG* mean, LONG* peak);
