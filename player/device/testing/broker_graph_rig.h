// For tests and benchmarks that run the device states on the broker's real objects: the classes
// the graph library's objects create by id (the stand-ins of the maker's components), the graph
// library module registered and found through the COM layer as the player finds it, and a device
// class whose graph object comes from the broker. Compiled once in player_device_broker_rig.
#pragma once

#include <memory>
#include <string>

#include "interfaces/graph_master_interfaces.h"
#include "player/device/tv_device.h"

namespace device_testing {

// Once per process: the stock, BDA, renderer, decoder and analog classes, the maker's filters,
// the card's device-API object (one class for analog and digital cards), and the broker's classes.
void RegisterBrokerStandIns();

// A module's own registration (the graph library's, or a filter module's such as the V-Chip decoder)
// into the current registry store; the module stays loaded. Empty when it worked, else what failed.
std::string RegisterGraphLibrary(const char* modulePath);

// A device class as the player's are: its graph object from the broker, initialised with the
// broker's filter block, and the states made on it.
class BrokerGraphDevice : public KORVAN::DEVICE::TVDevice {
 public:
  BrokerGraphDevice(const KORVAN::DEVICE::CardInfo& card, bool analog) : TVDevice(card), analog_(analog) {}
  ~BrokerGraphDevice() override;

  // The graph object's initialisation result.
  HRESULT initialised = E_FAIL;
  IGraphMasterAnalogGraph* analog = nullptr;
  IGraphMasterDigitalGraph* digital = nullptr;

  BOOL DeviceInitial(BOOL) override;
  BOOL DeviceUninitial() override;
  BOOL ChangeState2(INT id) override;

 private:
  bool analog_;
};

// The broker's first device of that kind, created (its filters from the broker); null when the
// broker lists none.
std::unique_ptr<BrokerGraphDevice> MakeBrokerGraphDevice(bool analog);

}  // namespace device_testing
