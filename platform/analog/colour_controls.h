// The card's picture amplifier as the graph objects see it: VideoProcAmpProperty numbers, each
// with one range whatever the card (so a host's sliders and stored values mean the same on every
// card), and the video4linux control behind it. A card's own control range is reached by a map
// that keeps the ends on the ends and the default on the default.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>

#include "platform/win32/types.h"

struct ColourControl {
  LONG property;  // VideoProcAmpProperty
  LONG minimum, maximum, step, defaultValue;
  uint32_t v4l2Control;  // V4L2_CID_*
};

// Brightness, contrast, hue, saturation, sharpness and gain; null for the others.
const ColourControl* ColourControlOf(LONG property);

// An integer control as the driver reports it.
struct V4l2ControlRange {
  int32_t minimum = 0, maximum = 0, step = 1, defaultValue = 0;
};

// Our value (inside the row's range) to the driver's, on its step and inside its range.
int32_t ColourToDevice(LONG value, const ColourControl& ours, const V4l2ControlRange& device);
// The driver's value back to ours (the nearest).
LONG ColourFromDevice(int32_t value, const ColourControl& ours, const V4l2ControlRange& device);

CORVEXA_EXPORT_END
