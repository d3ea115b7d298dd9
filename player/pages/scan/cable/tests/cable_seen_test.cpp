// The cable scans through the real device layer: the scan page on the broker's virtual T/C card,
// its cable input previewing as the player runs it, through VylScanDevice, the wrapper, the
// control layer and the device to the graph objects; the device blind scan answered by the
// broker's digital object. What each finds is what ffprobe reads in the card's cable multiplex.
#include <set>
#include <string>

#include "platform/bda/virtual_catalogue.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/device/control/input_types.h"
#include "player/pages/scan/cable/dvbc_scan_page.h"
#include "player/pages/scan/tests/scan_seen_fixture.h"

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
      names.merge(ProbedServices(mux.file));
    }
  return names;
}

class CableSeen : public ScanSeenTest {
 protected:
  // The T/C card previewing its cable input, on the page for Poland's plan.
  void OpenOnCable() {
    card_ = DeviceWith(kInputDVBC);
    ASSERT_GE(card_, 0);
    FastWhileNoTunerLocks();
    ASSERT_TRUE(Preview(card_, kInputDVBC));
    ASSERT_TRUE(Open(162, kPoland));
    frame_->currentDevice = card_;
  }
  std::set<LONG> Frequencies() {
    std::set<LONG> found;
    auto* list = ScanPage()->GetFoundPrograms();
    for (int i = 0; i < list->GetCount(); ++i) found.insert(list->GetProgram(i)->GetFrequency(FALSE));
    return found;
  }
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
  StopCard(card_);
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
  StopCard(card_);
}

}  // namespace
}  // namespace cable_seen_test
}  // namespace scan_testing
