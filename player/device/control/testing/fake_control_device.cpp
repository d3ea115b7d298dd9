/*
 * Fills every slot of a creator table with one function that makes a traced device, notes its bare
 * pointer in a list shared by the whole process, and hands ownership to the caller.
 */
#include "player/device/control/testing/fake_control_device.h"

namespace control_testing {

ScriptedSource::~ScriptedSource() = default;
TracedBase::TracedBase(const CardInfo& card) : TVDevice(card) {}
TracedBase::~TracedBase() = default;
TracedDevice::TracedDevice(const CardInfo& card) : TracedBase(card) {}
// The states end their modes on the graph object, so they go first.
TracedDevice::~TracedDevice() { m_pState.reset(); }


std::vector<TracedDevice*>& MadeDevices() {
  static std::vector<TracedDevice*> made;
  return made;
}

DeviceCreators TracedCreators() {
  DeviceCreators creators{};
  for (auto& c : creators)
    c = [](const CardInfo& card) -> std::unique_ptr<TVDevice> {
      auto device = std::make_unique<TracedDevice>(card);
      // The list does not own the device, so an entry dangles once the owner destroys it.
      MadeDevices().push_back(device.get());
      return device;
    };
  return creators;
}

}  // namespace control_testing
