// The cable scans through the real device layer: the scan page on the broker's virtual T/C card,
// its cable input previewing as the player runs it, through VylScanDevice, the wrapper, the
// control layer and the device to the graph objects; the device blind scan answered by the
// broker's digital object. What each finds is what ffprobe reads in the card's cable multiplex.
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
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/device/comm_params.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "player/pages/scan/cable/dvbc_scan_page.h"
#include "player/pages/scan/tests/scan_fixture.h"
#include "player/pages/scan/vyl_scan_device.h"

namespace scan_testing {
namespace cable_seen_test {
namespace {

using namespace KORVAN::CONTROL;
constexpr DWORD kPoland = 48;

// The television service names ffprobe reads in the catalogue's cable multiplexes.
std::set<std::string> CableServices() {
  std::set<std::string> names;
  for (const VirtualCard& card : VirtualCatalogue::LoadDefault().cards)
    for (const VirtualMux& mux : card.muxes) {
      if (mux.system != DeliverySystem::DvbC || card.name != u"Corvexa Virtual DVB-T/C") continue;
      const std::string command =
          std::string(FFPROBE) + " -v quiet -show_entries program_tags=service_name -of csv=p=0 \"" + mux.file + "\"";
      FILE* pipe = popen(command.c_str(), "r");
      if (pipe == nullptr) continue;
      std::array<char, 512> line{};
      while (std::fgets(line.data(), line.size(), pipe) != nullptr) {
        std::string name = line.data();
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ',')) name.pop_back();
        if (!name.empty()) names.insert(name);
      }
      pclose(pipe);
    }
  return names;
}

class CableSeen : public ScanPageTest {
 protected:
  void SetUp() override {
    ScanPageTest::SetUp();
    // The card parses its streams in real time: the clock runs slowly, so a parse is not outrun.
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
  // The T/C card previewing its cable input, on the page for Poland's plan.
  void OpenOnCable() {
    card_ = -1;
    for (INT i = 0; i < vyl_.GetDeviceCount() && card_ < 0; ++i)
      for (const InputSourceEntry& e : vyl_.GetInSources(i, false))
        if (e.type == kInputDVBC) card_ = i;
    ASSERT_GE(card_, 0);
    KORVAN::DEVICE::CommParams params;
    params.SetInputType(kInputDVBC);
    params.m_bGraphAudio = 1;
    Advancing(true);
    ASSERT_EQ(vyl_.SetInSource(card_, kInputDVBC, params, 1), 1);
    ASSERT_EQ(vyl_.StartPreview(card_, nullptr, 1), 1);
    Advancing(false);
    ASSERT_TRUE(Open(162, kPoland));
    frame_->currentDevice = card_;
  }
  std::set<std::string> Found() {
    std::set<std::string> found;
    auto* list = ScanPage()->GetFoundPrograms();
    for (int i = 0; i < list->GetCount(); ++i) found.insert(list->GetProgram(i)->GetDisplayName().ToUtf8());
    return found;
  }
  std::set<LONG> Frequencies() {
    std::set<LONG> found;
    auto* list = ScanPage()->GetFoundPrograms();
    for (int i = 0; i < list->GetCount(); ++i) found.insert(list->GetProgram(i)->GetFrequency(FALSE));
    return found;
  }
  void StopCard() {
    Advancing(true);
    EXPECT_EQ(vyl_.StopDevice(card_), 1);
    Advancing(false);
  }

  FakeDeviceTree tree_;
  DeviceTree* previous_ = nullptr;
  FakeAlsaMixer mixer_;
  CVylControl vyl_;
  std::unique_ptr<VylScanDevice> wrapper_;
  INT card_ = -1;
};

TEST_F(CableSeen, TheProgramScanFindsTheCableServicesOnThePlan) {
  const std::set<std::string> expected = CableServices();
  ASSERT_FALSE(expected.empty());
  OpenOnCable();
  CVylRegKey* key = store_->OpenDeviceKey(u"Card");
  ASSERT_NE(key, nullptr);
  store_->SetDvbcRegion(key, u"All");
  store_->SetDvbcProvider(key, u"Standard");
  store_->CloseDeviceKey(key);
  Scan(3164);
  EXPECT_EQ(Found(), expected);
  EXPECT_EQ(Frequencies(), (std::set<LONG>{346000}));
  KeepPicture("dvbc_program_scan");
  StopCard();
}

// Range mode hands the scan to the device; single mode steps one frequency and rate itself.
TEST_F(CableSeen, TheBlindAndTheSteppedScanFindTheSame) {
  const std::set<std::string> expected = CableServices();
  ASSERT_FALSE(expected.empty());
  OpenOnCable();
  auto* page = dynamic_cast<CSettingDvbcFreqScanPage*>(ScanPage());
  ASSERT_NE(page, nullptr);
  page->GetDvbcInfo()->enabled = 1;  // the defaults: 300-850 MHz, 3420-6960 kS/s, the device's choice
  Scan(3165);
  EXPECT_FALSE(page->IsSteppedScan());
  EXPECT_EQ(Found(), expected);
  EXPECT_EQ(Frequencies(), (std::set<LONG>{346000}));
  KeepPicture("dvbc_blind_scan");
  *page->GetDvbcInfo() = DvbcInfo{1, 346000, 346000, 6900, 6900, 200, -1};
  Scan(3165);
  EXPECT_TRUE(page->IsSteppedScan());
  EXPECT_EQ(Found(), expected);
  StopCard();
}

}  // namespace
}  // namespace cable_seen_test
}  // namespace scan_testing
