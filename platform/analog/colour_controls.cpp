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

// Where `value` sits between a and b (0 to 1) carried onto c to d.
double Carry(double value, double a, double b, double c, double d) { return b == a ? c : c + (value - a) * (d - c) / (b - a); }

// The map is linear in two pieces meeting at the defaults, when both defaults lie inside their
// ranges; otherwise (a default at an end) end to end.
bool Anchored(const ColourControl& ours, const V4l2ControlRange& device) {
  return ours.defaultValue > ours.minimum && ours.defaultValue < ours.maximum &&
         device.defaultValue > device.minimum && device.defaultValue < device.maximum;
}

}  // namespace

const ColourControl* ColourControlOf(LONG property) {
  for (const ColourControl& row : kColourControls)
    if (row.property == property) return &row;
  return nullptr;
}

int32_t ColourToDevice(LONG value, const ColourControl& ours, const V4l2ControlRange& device) {
  const double v = std::clamp<double>(value, ours.minimum, ours.maximum);
  double out;
  if (!Anchored(ours, device))
    out = Carry(v, ours.minimum, ours.maximum, device.minimum, device.maximum);
  else if (v <= ours.defaultValue)
    out = Carry(v, ours.minimum, ours.defaultValue, device.minimum, device.defaultValue);
  else
    out = Carry(v, ours.defaultValue, ours.maximum, device.defaultValue, device.maximum);
  // On the driver's step counted from its minimum (the top of the range may lie off it).
  const double step = std::max(device.step, 1);
  const double top = std::floor((static_cast<double>(device.maximum) - device.minimum) / step);
  const double steps = std::clamp(std::round((out - device.minimum) / step), 0.0, top);
  return static_cast<int32_t>(device.minimum + steps * step);
}

LONG ColourFromDevice(int32_t value, const ColourControl& ours, const V4l2ControlRange& device) {
  const double v = std::clamp<double>(value, device.minimum, device.maximum);
  double out;
  if (!Anchored(ours, device))
    out = Carry(v, device.minimum, device.maximum, ours.minimum, ours.maximum);
  else if (v <= device.defaultValue)
    out = Carry(v, device.minimum, device.defaultValue, ours.minimum, ours.defaultValue);
  else
    out = Carry(v, device.defaultValue, device.maximum, ours.defaultValue, ours.maximum);
  return static_cast<LONG>(std::clamp<double>(std::round(out), ours.minimum, ours.maximum));
}
