// The device base against the real graph broker and ZelkAPI, over the test's own virtual
// catalogue and an empty device tree: the broker's filters for device number index + 1, the
// hardware-interface object's capability reply in the device's descriptor, its extension started
// and stopped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "outside/graphmaster/graph_master.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "player/device/tv_device.h"

using namespace KORVAN::DEVICE;

namespace {

class BrokerDevice : public TVDevice {
 public:
  using TVDevice::TVDevice;
  BOOL DeviceInitial(BOOL) override {
    m_pHardwareAPI = GetHardwareAPI();
    m_pState = std::make_unique<BlankState>();
    return m_pHardwareAPI != nullptr;
  }
  BOOL DeviceUninitial() override {
    m_pState.reset();
    ReleaseHardwareAPI();
    return 1;
  }
  BOOL ChangeState2(INT) override { return 0; }
  IBaseFilter* Filter(int i) const { return m_apFilters[i]; }
  IZelkAPI* Api() const { return m_pHardwareAPI; }
  const CardInfo& Card() const { return *m_pCardInfo; }
};

class DeviceBrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto home = MakeProcessHome("device-broker-test");
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    const std::string file = (home / "empty.ts").string();
    std::ofstream(file) << "";
    bda_testing::WriteCatalogue(
        "<Card Name=\"First\" CardId=\"901\" Standards=\"DVB-T\"><Mux Standard=\"DVB-T\" Frequency=\"474000\" "
        "Bandwidth=\"8\" File=\"" + file + "\"/></Card>"
        "<Card Name=\"Second\" CardId=\"902\" Standards=\"DVB-C,DMB-TH\"><Mux Standard=\"DVB-C\" Frequency=\"474000\" "
        "File=\"" + file + "\"/></Card>");
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);  // no real cards
    RegisterBdaClassObjects();
    RegisterGraphMasterClasses();
  }
  void TearDown() override { InstallDeviceTree(previous_); }
  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
};

TEST_F(DeviceBrokerTest, SecondCardGetsItsFiltersAndItsMasksThroughZelkApi) {
  CardInfo card(1, u"Second", u"virtual:1:Second", u"Second", 0, 902);
  BrokerDevice device(card);
  ASSERT_TRUE(device.DeviceCreate());
  EXPECT_NE(device.Filter(0), nullptr);
  ASSERT_TRUE(device.DeviceInitial(TRUE));
  // DVB-C and DMB-TH as the broker's masks, stored from the capability reply.
  EXPECT_EQ(device.Card().GetInputMask(), (1u << 6) | (1u << 24));
  EXPECT_TRUE(device.Card().HasDVBC());
  EXPECT_TRUE(device.Card().HasDMBTH());
  EXPECT_FALSE(device.Card().HasDVBT());
  auto* api = static_cast<CZelkAPI*>(device.Api());
  EXPECT_EQ(api->Trace(), std::vector<std::string>{"Start"});
  api->AddRef();
  device.DeviceUninitial();
  EXPECT_EQ(api->Trace(), (std::vector<std::string>{"Start", "Stop"}));
  api->Release();
}

TEST_F(DeviceBrokerTest, ACardTheBrokerDoesNotListGetsNoFiltersAndNoHardwareObject) {
  CardInfo card(5, u"Gone", u"virtual:5:Gone", u"Gone", 0, 0);
  BrokerDevice device(card);
  EXPECT_FALSE(device.DeviceCreate());
  EXPECT_EQ(device.Filter(0), nullptr);
  EXPECT_FALSE(device.DeviceInitial(TRUE));  // HWInitEx finds no such device
  EXPECT_EQ(device.Card().GetInputMask(), 0u);
}

}  // namespace
