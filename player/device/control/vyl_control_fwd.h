// What a page's header needs to name the device wrapper without including it: the wrapper and the
// records it hands out, declared, and the input codes. The page's .cpp file includes
// vyl_control.h for the calls.
#pragma once

#include "player/device/control/input_types.h"

namespace KORVAN::DEVICE {
class CardInfo;
class CommParams;
struct InputSourceEntry;
class TVDevice;
}  // namespace KORVAN::DEVICE

namespace KORVAN::PROGRAM {
class BaseProgramInfo;
}  // namespace KORVAN::PROGRAM

namespace KORVAN::CONTROL {
class Controllayer;
class CVylControl;
class CDeviceStateInfo;
class CComboDeviceStateInfo;
}  // namespace KORVAN::CONTROL
