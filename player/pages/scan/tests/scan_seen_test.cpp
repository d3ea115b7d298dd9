// A scan through the real device layer: the DVB-T page's program scan on the broker's virtual
// DVB-T card, its preview running as the player's does, through VylScanDevice, the wrapper, the
// control layer and the DigitalTV device to the graph object; what it finds is what ffprobe
// reads in the card's multiplex file.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/udev/device_tree.h"
#include "platform/win32/debug.h"
#include "player/data/program_infos.h"
#include "player/device/comm_params.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/scan/tests/scan_fixture.h"
#include "player/pages/scan/vyl_scan_device.h"

namespace scan_testing {
namespace {

using namespace KORVAN::CONTROL;

// The service names ffprobe reads in a multiplex file.
std::set<std::string> ProbedServices(const std::string& file) {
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

class ScanSeen : public ScanPageTest {
 protected:
  void SetUp() override {
    ScanPageTest::SetUp();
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
  INT DvbtDevice() {
    for (INT i = 0; i < vyl_.GetDeviceCount(); ++i)
      for (const InputSourceEntry& e : vyl_.GetInSources(i, false))
        if (e.type == kInputDVBT) return i;
    return -1;
  }

  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  CVylControl vyl_;
  std::unique_ptr<VylScanDevice> wrapper_;
};

TEST_F(ScanSeen, DvbtProgramScanFindsTheCatalogueServices) {
  const INT card = DvbtDevice();
  ASSERT_EQ(card, 0) << "the frame's current device is the first";
  KORVAN::DEVICE::CommParams params;
  params.SetInputType(kInputDVBT);
  params.m_bGraphAudio = 1;
  // The device's own waits run on the clock too.
  Advancing(true);
  ASSERT_EQ(vyl_.SetInSource(card, kInputDVBT, params, 1), 1);
  ASSERT_EQ(vyl_.StartPreview(card, nullptr, 1), 1);
  Advancing(false);
  // Every multiplex of the card (its demodulator finds DMB-TH by itself, on a German plan channel).
  std::set<std::string> expected;
  for (const VirtualCard& virtualCard : VirtualCatalogue::LoadDefault().cards) {
    bool dvbt = false;
    for (const VirtualMux& mux : virtualCard.muxes) dvbt |= mux.frequencyKHz == 474000;
    if (!dvbt) continue;
    for (const VirtualMux& mux : virtualCard.muxes) expected.merge(ProbedServices(mux.file));
  }
  ASSERT_GE(expected.size(), 2u);

  ASSERT_TRUE(Open(48, 49));
  Scan(3164);
  std::set<std::string> found;
  auto* list = ScanPage()->GetFoundPrograms();
  for (int i = 0; i < list->GetCount(); ++i) found.insert(list->GetProgram(i)->GetDisplayName().ToUtf8());
  EXPECT_EQ(found, expected);
  KeepPicture("dvbt_virtual_card");
  Advancing(true);
  EXPECT_EQ(vyl_.StopDevice(card), 1);
  Advancing(false);
}

}  // namespace
}  // namespace scan_testing
