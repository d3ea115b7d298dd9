/*
 * Converts picture settings between the fixed ranges in kColourControls and the range a card's
 * driver reports. Both directions run through Carry, which takes plain spans, so one mapping
 * serves both ways; the trip to the device then also rounds onto the driver's step.
 */
#include "platform/analog/colour_controls.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>

#include "platform/dshow/core/videoprocamp.h"

namespace {

constexpr ColourControl kColourControls[] = {
    {VideoProcAmp_Brightness, 0, 255, 1, 128, V4L2_CID_BRIGHTNESS},
    {VideoProcAmp_Contrast, 0, 255, 1, 128, V4L2_CID_CONTRAST},
    {VideoProcAmp_Hue, -180, 180, 1, 0, V4L2_CID_HUE},
    {VideoProcAmp_Saturation, 0, 255, 1, 128, V4L2_CID_SATURATION},
    {VideoProcAmp_Sharpness, 0, 15, 1, 8, V4L2_CID_SHARPNESS},
    {VideoProcAmp_Gain, 0, 255, 1, 0, V4L2_CID_GAIN},
};

struct Span {
  double minimum, maximum, defaultValue;
};

// `value` from one span onto the other: linear in two pieces meeting at the defaults when both
// defaults lie inside their spans, otherwise end to end.
double Carry(double value, const Span& from, const Span& to) {
  // An empty source span would divide by zero, so it gives the start of the target instead.
  auto line = [](double v, double a, double b, double c, double d) { return b == a ? c : c + (v - a) * (d - c) / (b - a); };
  value = std::clamp(value, from.minimum, from.maximum);
  // Gain's default is also its minimum, so gain goes end to end on every card.
  const bool anchored = from.defaultValue > from.minimum && from.defaultValue < from.maximum &&
                        to.defaultValue > to.minimum && to.defaultValue < to.maximum;
  if (!anchored) return line(value, from.minimum, from.maximum, to.minimum, to.maximum);
  // Brightness 64 of 0 to 255 with default 128, carried to -64 to 64 with default 0, lies in the
  // lower piece: -64 + 64 * 64 / 128 = -32.
  if (value <= from.defaultValue) return line(value, from.minimum, from.defaultValue, to.minimum, to.defaultValue);
  return line(value, from.defaultValue, from.maximum, to.defaultValue, to.maximum);
}

Span Ours(const ColourControl& c) {
  return {static_cast<double>(c.minimum), static_cast<double>(c.maximum), static_cast<double>(c.defaultValue)};
}
Span Theirs(const V4l2ControlRange& r) {
  return {static_cast<double>(r.minimum), static_cast<double>(r.maximum), static_cast<double>(r.defaultValue)};
}

}  // namespace

const ColourControl* ColourControlOf(LONG property) {
  for (const ColourControl& row : kColourControls)
    if (row.property == property) return &row;
  return nullptr;
}

int32_t ColourToDevice(LONG value, const ColourControl& ours, const V4l2ControlRange& device) {
  const double out = Carry(value, Ours(ours), Theirs(device));
  // On the driver's step counted from its minimum (the top of the range may lie off it).
  const double step = std::max(device.step, 1);
  // The last whole step inside the range. With 0 to 10 in steps of 4, top is 2, so 10 rounds to
  // step 3, is held to 2 and becomes 8.
  const double top = std::floor((static_cast<double>(device.maximum) - device.minimum) / step);
  const double steps = std::clamp(std::round((out - device.minimum) / step), 0.0, top);
  return static_cast<int32_t>(device.minimum + steps * step);
}

LONG ColourFromDevice(int32_t value, const ColourControl& ours, const V4l2ControlRange& device) {
  return static_cast<LONG>(std::round(Carry(value, Theirs(device), Ours(ours))));
}
