// devctl's preview start, shared with pagewalk's virtual device.
#include "tools/devctl_preview.h"

#include <cstdio>

using namespace KORVAN::CONTROL;
using KORVAN::DEVICE::CommParams;

// The preview state built, given the device's default picture values (the main window's colour
// values when none are stored; all zero would give a grey picture), then set running, which
// tunes the program selected before.
bool StartRunningPreview(CVylControl& vyl, INT card, CommParams params, const RECT* rect) {
  if (!vyl.StartPreview(card, rect, 0)) {
    std::fprintf(stderr, "preview did not start\n");
    return false;
  }
  for (INT property = 0; property < 5; ++property) {
    INT minimum = 0, maximum = 0, step = 0, value = 0, flags = 0;
    if (vyl.GetControllayer()->GetColorControlRange(card, property, &minimum, &maximum, &step, &value, &flags))
      params.m_anColorValues[static_cast<size_t>(property)] = value;
  }
  vyl.SetDeviceCommParams(card, params);
  vyl.GetControllayer()->SetCommParams(card, params);
  return vyl.ChangeAction(card, KORVAN::DEVICE::kActionRunning) == 1;
}
