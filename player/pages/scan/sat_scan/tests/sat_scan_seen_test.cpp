// The satellite scan through the real device layer: page 68 on the broker's virtual DVB-S card
// behind a 4-port committed switch, through VylScanDevice, the wrapper, the DiSEqC sender on the
// card's bus and the device to the graph objects. Each port's services are what ffprobe reads in
// the multiplexes the catalogue puts behind that port, and they carry that port's switch word.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/debug.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/device/comm_params.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/scan/sat_scan/dvbs_scan_page.h"
#include "player/pages/scan/tests/scan_fixture.h"
#include "player/pages/scan/vyl_scan_device.h"

namespace scan_testing {
namespace sat_scan_seen_test {
namespace {

using namespace KORVAN::CONTROL;

std::set<std::string> ServiceNames(const std::string& file) {
  std::set<std::string> names;
  const std::string command =
      std::string(FFPROBE) + " -v quiet -show_entries program_tags=service_name -of csv=p=0 \"" + file + "\"";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
    std::string name = line.data();
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ',')) name.pop_back();
    if (!name.empty()) names.insert(name);
  }
  pclose(pipe);
  return names;
}

class SatelliteSeen : public ScanPageTest {
 protected:
  void SetUp() override {
    ScanPageTest::SetUp();
    advanceMs_ = 1;
    if (!std::getenv("CORVEXA_TRACE")) SetDebugOutputSink([](std::u16string_view) {});
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 1);
    setenv("CORVEXA_VIRTUAL_TUNERS", (std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml").c_str(), 1);
    previous_ = &SystemDeviceTree();
    InstallDeviceTree(&tree_);
    mixer_.AddCard("hw:0", "HDA Intel PCH", {FakeAlsaMixer::Playback("Master", 0, 100)});
    InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    device_testing::RegisterBrokerStandIns();
    ASSERT_EQ(device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE), "");
    ASSERT_EQ(vyl_.Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), 1572, u"Corvexa TV Player", nullptr, u""),
              1);
    wrapper_ = std::make_unique<VylScanDevice>(vyl_);
    device_ = wrapper_.get();
  }
  void TearDown() override {
    ScanPageTest::TearDown();
    Advancing(true);
    vyl_.Uninitialize();
    Advancing(false);
    InstallFileSystemRoots(nullptr);
    InstallDeviceTree(previous_);
  }

  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  CVylControl vyl_;
  std::unique_ptr<VylScanDevice> wrapper_;
};

TEST_F(SatelliteSeen, EachSwitchPortsServicesCarryItsWord) {
  // The catalogue's switched transponders (the positioner's one is not behind the switch), by port.
  std::map<int, std::set<std::string>> byPort;
  CSatelliteInfo astra;
  astra.m_strName = u"Astra 19.2E";
  astra.m_nPosition = 192;
  for (const VirtualCard& card : VirtualCatalogue::LoadDefault().cards)
    for (const VirtualMux& mux : card.muxes) {
      if (mux.system != DeliverySystem::DvbS || mux.port < 0 || mux.position >= 0) continue;
      for (const std::string& name : ServiceNames(mux.file)) byPort[mux.port].insert(name);
      auto* t = new CSatelliteProgram;
      t->m_nFrequency = static_cast<int>(mux.frequencyKHz);
      t->m_nPolarization = mux.polarisation == 'H' ? 1 : 2;
      t->m_nSymbolRate = static_cast<int>(mux.symbolRateKs);
      astra.m_Transponders.AddTail(t);
    }
  ASSERT_EQ(byPort.size(), 4u) << "the sample catalogue puts multiplexes behind each of the four ports";
  INT card = -1;
  for (INT i = 0; i < vyl_.GetDeviceCount() && card < 0; ++i)
    for (const InputSourceEntry& e : vyl_.GetInSources(i, false))
      if (e.type == kInputDVBS) card = i;
  ASSERT_GE(card, 0);
  KORVAN::DEVICE::CommParams params;
  params.SetInputType(kInputDVBS);
  params.m_bGraphAudio = 1;
  Advancing(true);
  ASSERT_EQ(vyl_.SetInSource(card, kInputDVBS, params, 1), 1);
  ASSERT_EQ(vyl_.StartPreview(card, nullptr, 1), 1);
  Advancing(false);
  SetDeviceValue(u"ConnectType", 7);
  ASSERT_TRUE(Open(68, 49));
  frame_->currentDevice = card;
  const CString file = UserFolder() + u"/Astra 19.2E.xml";
  ASSERT_EQ(CSatelliteInfo::Save(file, &astra), S_OK);
  CVylRegKey* key = store_->OpenDeviceKey(u"Card");
  ASSERT_NE(key, nullptr);
  dvbs_rules::LnbRecord lnb;
  lnb.userSet = 1;
  lnb.dualLo = 1;
  lnb.switchMHz = 11700;
  lnb.highLoMHz = 10600;
  lnb.lowLoMHz = 9750;
  lnb.bandTopMHz = 12750;
  lnb.bandBottomMHz = 10700;
  lnb.kuBand = 1;
  for (int port = 1; port <= 4; ++port) {
    store_->SetSatName(key, port, file, FALSE);
    store_->SetLnbInfo(key, port, &lnb, FALSE);
  }
  store_->CloseDeviceKey(key);
  Scan(3164);
  auto* found = ScanPage()->GetFoundPrograms();
  ASSERT_NE(found, nullptr);
  std::map<int, std::set<std::string>> foundByPort;
  for (int i = 0; i < found->GetCount(); ++i) {
    const KORVAN::PROGRAM::BaseProgramInfo& p = *found->GetProgram(i);
    const DWORD word = static_cast<DWORD>(p.Input);
    ASSERT_EQ(word & 0xFFFFFFF0u, 0xE01038F0u) << p.GetDisplayName().ToUtf8();
    const int port = static_cast<int>((word & 0xC) >> 2);
    EXPECT_EQ(p.SwitchInput, port) << p.GetDisplayName().ToUtf8();
    foundByPort[port].insert(p.GetDisplayName().ToUtf8());
  }
  EXPECT_EQ(foundByPort, byPort);
  KeepPicture("dvbs_switch_scan");
  Advancing(true);
  EXPECT_EQ(vyl_.StopDevice(card), 1);
  Advancing(false);
}

}  // namespace
}  // namespace sat_scan_seen_test
}  // namespace scan_testing
