// The device factory on the broker and the card-identification module, as the player enumerates:
// every virtual card of the sample catalogue is taken (the virtual analog card too), each gets the
// class of what it receives.
#include <map>

#include "player/device/control/device_factory.h"
#include "player/device/variants/tests/seen/seen_rig.h"

namespace seen {
namespace {

TEST_F(SeenWorking, FactoryTakesEveryVirtualCardWithItsClass) {
  TVDeviceFactory factory;
  const auto devices = factory.Enumerate(CString(TESSERA_MODULE), nullptr);
  std::map<std::string, std::string> classes;
  for (const auto& device : devices) {
    CardInfo card;
    device->GetCardInfo(&card);
    classes[card.GetName().ToUtf8()] = CString(device->GetClassName()).ToUtf8();
  }
  EXPECT_EQ(classes["Corvexa Virtual Analog TV"], "AnalogTV");
  EXPECT_EQ(classes["Corvexa Virtual DVB-T"], "DigitalTV");
  EXPECT_EQ(classes["Corvexa Virtual DVB-T/S2"], "DigitalTV");
  EXPECT_EQ(classes["Corvexa Virtual ATSC"], "ATSCDevice");
}

}  // namespace
}  // namespace seen
