// The factory's rows of the device classes built so far. DVB-S cards get no device yet.
#include "player/device/control/device_factory.h"

namespace KORVAN::DEVICE {

const DeviceCreators& DefaultDeviceCreators() {
  static const DeviceCreators creators{};
  return creators;
}

}  // namespace KORVAN::DEVICE
