// The satellite scan through the real device layer: page 68 on the broker's virtual DVB-S card
// behind a 4-port committed switch, through VylScanDevice, the wrapper, the DiSEqC sender on the
// card's bus and the device to the graph objects. Each port's services are what ffprobe reads in
// the multiplexes the catalogue puts behind that port, and they carry that port's switch word.
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/bda/virtual_catalogue.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/device/card_info.h"
#include "player/device/control/input_types.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/dish/motor_animate_wnd.h"
#include "player/pages/scan/sat_scan/dvbs_scan_page.h"
#include "player/pages/scan/sat_scan/motor_select_page.h"
#include "player/pages/scan/sat_scan/tests/sat_scan_testing.h"
#include "player/ui/controls/lists/check_list.h"
#include "player/pages/scan/tests/scan_seen_fixture.h"

namespace scan_testing {
namespace sat_scan_seen_test {
namespace {

using namespace KORVAN::CONTROL;

void AddTransponder(CSatelliteInfo* satellite, const VirtualMux& mux) {
  auto* t = new CSatelliteProgram;
  t->m_nFrequency = static_cast<int>(mux.frequencyKHz);
  t->m_nPolarization = mux.polarisation == 'H' ? 1 : 2;
  t->m_nSymbolRate = static_cast<int>(mux.symbolRateKs);
  satellite->m_Transponders.AddTail(t);
}

class SatelliteSeen : public ScanSeenTest {
 protected:
  void SetUp() override {
    ScanSeenTest::SetUp();
    FastWhileNoTunerLocks();
  }
  // The DVB-S card previewing, page 68 open on it with the dish connected as `connectType`.
  INT OpenOnDish(DWORD connectType) {
    const INT card = DeviceWith(kInputDVBS);
    EXPECT_GE(card, 0);
    if (card < 0 || !Preview(card, kInputDVBS)) return -1;
    SetDeviceValue(u"ConnectType", connectType);
    if (!Open(68, 49)) return -1;
    frame_->currentDevice = card;
    return card;
  }
  // Saves a satellite file in the user's folder and gives it to an input (or positioner position).
  CString GiveInput(CSatelliteInfo* satellite, int input, bool motor) {
    const CString file = UserFolder() + u"/" + satellite->m_strName + u".xml";
    EXPECT_EQ(CSatelliteInfo::Save(file, satellite), S_OK);
    EXPECT_TRUE(sat_scan_testing::GiveInput(*store_, input, file, motor));
    return file;
  }
  // Raw positioner commands on the card's bus, each given the virtual time it takes.
  void TellDish(INT card, std::initializer_list<std::vector<BYTE>> messages) {
    KORVAN::DEVICE::DiSEqCController sender(device_->DiseqcPath());
    sender.SetDeviceIndex(card);
    Advancing(true);
    for (const std::vector<BYTE>& bytes : messages) {
      KORVAN::DEVICE::DiSEqCPacket packet{};
      packet.sequence = 1;  // a packet with no id is taken for nothing stored
      packet.length = static_cast<DWORD>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), packet.message);
      EXPECT_EQ(sender.SendPacket(&packet), S_OK);
      // A drive by seconds (below 0x80) runs that long; by steps, a hundredth of a second each.
      const BYTE data = bytes.size() > 3 ? bytes[3] : 0;
      const DWORD ms = bytes[2] == 0x68 || bytes[2] == 0x69 ? (data < 0x80 ? data * 1000u : (0x100u - data) * 10u) : 0u;
      Sleep(ms + 500);
    }
    Advancing(false);
  }
  CSettingDvbsFreqScanPage* Dvbs() const { return dynamic_cast<CSettingDvbsFreqScanPage*>(ScanPage()); }
  INT DeviceNamed(const char16_t* name) {
    for (INT i = 0; i < vyl_.GetDeviceCount(); ++i) {
      KORVAN::DEVICE::CardInfo card;
      if (vyl_.GetCardInfo(i, &card, false) && card.GetName() == name) return i;
    }
    return -1;
  }
  // The display names of the list file as stored.
  static std::set<std::string> Stored(const KORVAN::PROGRAM::ProgramInfos* list) {
    if (list == nullptr) return {};
    KORVAN::PROGRAM::ProgramInfos stored(list->GetFileName());
    stored.Load();
    return Names(&stored);
  }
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
      for (const std::string& name : ProbedServices(mux.file)) byPort[mux.port].insert(name);
      AddTransponder(&astra, mux);
    }
  ASSERT_EQ(byPort.size(), 4u) << "the sample catalogue puts multiplexes behind each of the four ports";
  const INT card = OpenOnDish(7);
  ASSERT_GE(card, 0);
  const CString file = UserFolder() + u"/Astra 19.2E.xml";
  ASSERT_EQ(CSatelliteInfo::Save(file, &astra), S_OK);
  for (int port = 1; port <= 4; ++port) ASSERT_TRUE(sat_scan_testing::GiveInput(*store_, port, file, false));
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
  StopCard(card);
}

// A direct universal LNB on 19.2E: the transponder scan and the blind scan (the device sweeping
// four intermediate-frequency ranges, each found downlink worked back from its intermediate
// frequency) find the services of every multiplex the dish receives without a switch, each at
// its multiplex's frequency.
TEST_F(SatelliteSeen, ADirectLnbsTransponderAndBlindScansFindEveryServiceThere) {
  CSatelliteInfo astra;
  astra.m_strName = u"Astra 19.2E";
  astra.m_nPosition = 192;
  std::set<std::string> expected;
  std::map<std::string, LONG> frequencyOf;
  for (const VirtualCard& card : VirtualCatalogue::LoadDefault().cards)
    for (const VirtualMux& mux : card.muxes) {
      if (card.name != u"Corvexa Virtual DVB-S" || mux.system != DeliverySystem::DvbS || mux.position >= 0 ||
          !std::isnan(mux.longitude) || mux.port < 0)
        continue;
      AddTransponder(&astra, mux);  // the satellite's list holds what the other ports carry too
      if (mux.port != 0) continue;
      for (const std::string& name : ProbedServices(mux.file)) {
        expected.insert(name);
        frequencyOf[name] = static_cast<LONG>(mux.frequencyKHz);
      }
    }
  ASSERT_GE(expected.size(), 2u);
  const INT card = OpenOnDish(1);
  ASSERT_GE(card, 0);
  GiveInput(&astra, 0, false);
  Scan(3164);
  EXPECT_EQ(Found(), expected);
  KeepPicture("dvbs_direct_scan");
  // A transponder's tables are read as soon as the device has found it, and the previous
  // transponder's packets still on their way (queued behind the transport splitter) must not be
  // taken for them: the device's tune drops them.
  Scan(3165);
  EXPECT_EQ(Found(), expected);
  ASSERT_NE(Dvbs(), nullptr);
  EXPECT_EQ(Dvbs()->GetScanModel()->PassesRun().size(), 4u);
  auto* found = ScanPage()->GetFoundPrograms();
  for (int i = 0; i < found->GetCount(); ++i) {
    const std::string name = found->GetProgram(i)->GetDisplayName().ToUtf8();
    EXPECT_NEAR(found->GetProgram(i)->GetFrequency(FALSE), frequencyOf[name], 1000) << name;
  }
  KeepPicture("dvbs_direct_blind_scan");
  StopCard(card);
}

// The DVB-S list is one file for every card of a region. The DVB-S card's direct scan fills it;
// the combined T/S2 card's scan of a transponder no multiplex is on finds nothing and leaves it,
// in memory and in the file; the T/S2 card's scan of one multiplex it receives then replaces it
// with that multiplex's services alone.
TEST_F(SatelliteSeen, AScanThatFindsNothingLeavesWhatAnotherCardFound) {
  CSatelliteInfo astra, first;
  astra.m_strName = first.m_strName = u"Astra 19.2E";
  astra.m_nPosition = first.m_nPosition = 192;
  std::set<std::string> expected, firstOnly;
  for (const VirtualCard& card : VirtualCatalogue::LoadDefault().cards)
    for (const VirtualMux& mux : card.muxes) {
      if (card.name != u"Corvexa Virtual DVB-S" || mux.system != DeliverySystem::DvbS || mux.port != 0) continue;
      AddTransponder(&astra, mux);
      for (const std::string& name : ProbedServices(mux.file)) expected.insert(name);
      if (first.m_Transponders.IsEmpty()) {
        AddTransponder(&first, mux);
        firstOnly = ProbedServices(mux.file);
      }
    }
  ASSERT_GT(expected.size(), firstOnly.size());
  ASSERT_FALSE(firstOnly.empty());
  const INT card = OpenOnDish(1);
  ASSERT_GE(card, 0);
  GiveInput(&astra, 0, false);
  Scan(3164);
  ASSERT_EQ(Found(), expected);
  StopCard(card);

  const INT combined = DeviceNamed(u"Corvexa Virtual DVB-T/S2");
  ASSERT_GE(combined, 0);
  ASSERT_TRUE(Preview(combined, kInputDVBS));
  ASSERT_TRUE(Open(68, 49));
  frame_->currentDevice = combined;
  CSatelliteInfo nowhere;
  nowhere.m_strName = u"Astra 19.2E";
  nowhere.m_nPosition = 192;
  auto* silent = new CSatelliteProgram;
  silent->m_nFrequency = 11954000;  // within the LNB's band, no multiplex there
  silent->m_nPolarization = 1;
  silent->m_nSymbolRate = 27500;
  nowhere.m_Transponders.AddTail(silent);
  GiveInput(&nowhere, 0, false);
  Scan(3164);
  EXPECT_EQ(Found(), expected) << "the found list shows the list as it stays";
  EXPECT_EQ(Names(ListOf(6, 0)), expected);
  EXPECT_EQ(Stored(ListOf(6, 0)), expected);

  // The page again: its scan model keeps the satellite it loaded.
  GiveInput(&first, 0, false);
  ASSERT_TRUE(Open(68, 49));
  frame_->currentDevice = combined;
  Scan(3164);
  EXPECT_EQ(Found(), firstOnly);
  EXPECT_EQ(Stored(ListOf(6, 0)), firstOnly);
  StopCard(combined);
}

// A positioner with three stored positions (1.0 W, 13.0 E, 19.2 E as 1, 2 and 3): the scan
// turns the dish to each, counting the travel down beside the turning dish, names the position
// reached, and finds there the television services of the multiplexes the catalogue puts at that
// longitude; the radio scan (page 79) finds their radio services. With positions 1 and 3 ticked
// on page 167 only those two are scanned.
TEST_F(SatelliteSeen, ThePositionerScanTurnsToEachTickedPositionAndFindsItsServices) {
  struct Place {
    const char16_t* name;
    int tenths;  // east, 0-3599
    double longitude;
  };
  constexpr Place kPlaces[] = {{u"West 1.0W", 3590, -1.0}, {u"Hot Bird 13.0E", 130, 13.0}, {u"Astra 19.2E", 192, 19.2}};
  const INT card = OpenOnDish(2);
  ASSERT_GE(card, 0);
  std::map<int, std::set<std::string>> expected, radio;  // by position
  for (int position = 1; position <= 3; ++position) {
    const Place& place = kPlaces[position - 1];
    CSatelliteInfo satellite;
    satellite.m_strName = place.name;
    satellite.m_nPosition = place.tenths;
    for (const VirtualCard& virtualCard : VirtualCatalogue::LoadDefault().cards)
      for (const VirtualMux& mux : virtualCard.muxes)
        if (virtualCard.name == u"Corvexa Virtual DVB-S" && !std::isnan(mux.longitude) &&
            std::fabs(mux.longitude - place.longitude) < 0.05) {
          AddTransponder(&satellite, mux);
          for (const ProbedProgram& program : ProbePrograms(mux.file))
            (program.picture ? expected : radio)[position].insert(program.name);
        }
    ASSERT_FALSE(expected[position].empty()) << position;
    GiveInput(&satellite, position, true);
  }
  // The dish's own stored positions, as the positioner page leaves them: 1.9 degrees a second,
  // a hundredth of that a step (west 52 steps; east 7 s and 36 steps; east 3 s and 26 steps).
  TellDish(card, {{0xE0, 0x31, 0x69, 0xCC}, {0xE0, 0x31, 0x6A, 0x01}, {0xE0, 0x31, 0x68, 0x07},
                  {0xE0, 0x31, 0x68, 0xDC}, {0xE0, 0x31, 0x6A, 0x02}, {0xE0, 0x31, 0x68, 0x03},
                  {0xE0, 0x31, 0x68, 0xE6}, {0xE0, 0x31, 0x6A, 0x03}});
  // Every position: the countdown and the turning dish while it turns, then the position's name.
  std::set<std::u16string> countdowns, arrivals;
  bool turning = false;
  // The countdown is read as it shows, a text a virtual second: the clock steps once per look.
  stepPerLook_ = true;
  Click(3164);
  ASSERT_TRUE(RunUntil([&] {
    if (Dvbs() == nullptr) return true;
    if (Visible(5101)) countdowns.insert(Text(5101));
    if (Visible(5100)) arrivals.insert(Text(5100));
    if (CMotorAnimateWnd* dish = Dvbs()->GetMotorWnd(); dish != nullptr && dish->IsAnimating()) turning = true;
    return !Dvbs()->IsScanning();
  }));
  stepPerLook_ = false;
  EXPECT_TRUE(turning);
  bool twelve = false;
  for (const std::u16string& text : countdowns) twelve |= text.ends_with(u"....12 Secs");
  EXPECT_TRUE(twelve) << "the first travel counts down through 12 seconds";
  bool atAstra = false;
  for (const std::u16string& text : arrivals) atAstra |= text.ends_with(u"Pos 3 - [19.2E] Astra 19.2E");
  EXPECT_TRUE(atAstra);
  // Each program found where its position's multiplex is, carrying that position's command.
  auto byPosition = [&] {
    std::map<int, std::set<std::string>> found;
    auto* list = ScanPage()->GetFoundPrograms();
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
      const KORVAN::PROGRAM::BaseProgramInfo& p = *list->GetProgram(i);
      found[static_cast<int>(static_cast<DWORD>(p.motorCommand.rid) & 0xFF)].insert(p.GetDisplayName().ToUtf8());
    }
    return found;
  };
  EXPECT_EQ(byPosition(), expected);
  KeepPicture("dvbs_positioner_scan");

  // The radio scan turns through the same positions and fills the radio list.
  ASSERT_FALSE(radio.empty()) << "the catalogue puts a radio service where a positioner turns";
  ASSERT_TRUE(linker_->ActivatePage(79, nullptr));
  Pump();
  ASSERT_NE(Dvbs(), nullptr);
  Scan(3164);
  EXPECT_EQ(byPosition(), radio);
  std::set<std::string> stations;
  for (const auto& [position, names] : radio) stations.insert(names.begin(), names.end());
  EXPECT_EQ(Names(ListOf(6, 1)), stations) << "the device's radio list";
  KeepPicture("dvbs_positioner_radio_scan");

  ASSERT_TRUE(linker_->ActivatePage(167, nullptr));
  Pump();
  auto* positions = dynamic_cast<CSettingDvbsMotorSelectSatellitePage*>(linker_->GetActivePage());
  ASSERT_NE(positions, nullptr);
  CCheckList* rows = positions->GetPositionList();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->GetItemCount(), 3);
  rows->SetCheck(1, 0);
  positions->UpdateEntryCheck(1);
  Click(4157);
  ASSERT_NE(Dvbs(), nullptr);
  Scan(3164);
  expected.erase(2);
  EXPECT_EQ(byPosition(), expected);
  StopCard(card);
}

}  // namespace
}  // namespace sat_scan_seen_test
}  // namespace scan_testing
