// The MPEG-2 sequence byte the demultiplexer's video pin is made with: aspect_ratio_information
// in the high nibble, frame_rate_code in the low one.
#pragma once

#include "platform/win32/types.h"

// aspectX:aspectY the picture aspect, frameDuration in 100 ns units. A zero aspect term gives
// the square code.
BYTE AspectFrameRateByte(LONG aspectX, LONG aspectY, LONGLONG frameDuration);
