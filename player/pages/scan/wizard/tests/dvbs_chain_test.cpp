// The DVB-S wizard chain on the test frame: the pages insert what follows them, hand their step
// records on, and store what the user chose in the device's key and the satellite folder.
#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "platform/mfc/ui/gdi_object.h"
#include "platform/user/input.h"
#include "platform/win32/utf.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/wizard/connect_type_page.h"
#include "player/pages/scan/wizard/satellite_data_page.h"
#include "player/pages/scan/wizard/satellite_info_page.h"
#include "player/pages/scan/wizard/select_satellite_page.h"
#include "player/pages/scan/wizard/tests/wizard_fixture.h"
#include "player/pages/scan/wizard/wizard_lnb_page.h"
#include "player/ui/controls/common_control.h"

namespace dvbs_chain_test {

namespace {

using wizard::DvbsStep;
using wizard_testing::WizardPageTest;

constexpr int kBack = 3811, kNext = 3812;

class DvbsChainTest : public WizardPageTest {};

// Every entry into page 166 starts the set-up afresh; with the switch radio and no kind chosen
// Next stays off; the kind chosen last is what is stored, and page 97 gets the first input.
TEST_F(DvbsChainTest, ConnectionPageResetsAndHandsOnTheFirstInput) {
  SetDeviceValue(u"TotalSwitchSaved", 3);
  SetDeviceValue(u"TotalMotorSaved", 9);
  SetDeviceValue(u"ConnectType", 5);
  ASSERT_TRUE(StartWizard({{93, 166, 97}, {89}}));
  linker_->WizardNext(0);
  Pump();
  ASSERT_EQ(ActiveId(), 166);
  EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), 0u);
  EXPECT_EQ(DeviceValue(u"TotalMotorSaved"), 0u);
  EXPECT_EQ(DeviceValue(u"ConnectType"), 11u);
  EXPECT_EQ(DeviceByte(u"SwitchType"), 48);
  EXPECT_FALSE(Checked(4120) || Checked(4121) || Checked(4122));
  EXPECT_FALSE(Enabled(kNext));
  EXPECT_EQ(Items(3613).size(), 9u);
  KeepPicture("166_fresh");
  Click(4122);
  EXPECT_TRUE(Enabled(3613));
  EXPECT_FALSE(Enabled(kNext)) << "a switch without its kind";
  Click(4120);
  EXPECT_TRUE(Enabled(kNext));
  Select(3613, 6);  // DiSEqC 1.0/2.0 8 ports
  Click(4122);
  ASSERT_TRUE(Enabled(kNext));
  Click(kNext);
  EXPECT_EQ(DeviceValue(u"ConnectType"), 8u);
  ASSERT_EQ(ActiveId(), 97);
  auto* select = dynamic_cast<CSettingWizardDvbsSelectSatellitePage*>(Active());
  ASSERT_NE(select, nullptr);
  EXPECT_EQ(select->InputNumber(), 1);
  EXPECT_EQ(Items(5011).size(), 8u);
  EXPECT_TRUE(Visible(5011));
  // Back and in again: afresh.
  SetDeviceValue(u"TotalSwitchSaved", 2);
  Click(kBack);
  ASSERT_EQ(ActiveId(), 166);
  EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), 0u);
  EXPECT_FALSE(Checked(4122));
  // A positioner hands on 255 until page 97 finds a position; a direct LNB hands on 0.
  Click(4121);
  Click(kNext);
  ASSERT_EQ(ActiveId(), 97);
  EXPECT_EQ(dynamic_cast<CSettingWizardDvbsSelectSatellitePage*>(Active())->InputNumber(), 1)
      << "no satellite stored anywhere: the first free position";
  EXPECT_FALSE(Visible(5011));
}

// An 8-port switch: ports 1 to 7 go on to the continue page counting 1 … 7, the eighth to the
// scan; Back on the continue page lowers the count; "another input" never puts 97 in twice.
TEST_F(DvbsChainTest, EightPortSwitchCountsItsInputs) {
  const CString astra = AddSatellite(u"Astra", 192);
  AddSatellite(u"Hotbird", 130);
  ASSERT_TRUE(StartWizard({{93, 166, 97}, {89}}));
  linker_->WizardNext(0);
  Pump();
  ASSERT_EQ(ActiveId(), 166);
  Click(4122);
  Select(3613, 6);
  Click(kNext);
  for (int port = 1; port <= 8; ++port) {
    ASSERT_EQ(ActiveId(), 97) << port;
    Select(5011, port - 1);
    if (port == 3) KeepPicture("97_switch_port3");
    Select(3620, port % 2 == 0 ? 2 : 3);  // sorted by position: Hotbird, Astra
    Click(kNext);
    ASSERT_EQ(ActiveId(), 103) << port;
    if (port == 5) KeepPicture("103_port5");
    EXPECT_EQ(dynamic_cast<CSettingWizardDvbsLNBPage*>(Active())->Subtitle(), port <= 4 ? 362 + port : 661 + port);
    Click(kNext);
    EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), static_cast<DWORD>(port)) << port;
    LnbInfo lnb;
    EXPECT_TRUE(ReadLnb(port, false, &lnb)) << port;
    EXPECT_EQ(lnb.userSet, 1);
    if (port == 8) break;
    ASSERT_EQ(ActiveId(), 165) << port;
    if (port == 2) KeepPicture("165_switch");
    if (port == 3) {
      // Back lowers the count the LNB page raised; Next again raises it.
      Click(kBack);
      ASSERT_EQ(ActiveId(), 103);
      EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), 2u);
      Click(kNext);
      EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), 3u);
      ASSERT_EQ(ActiveId(), 165);
    }
    Click(kNext);  // another input
  }
  EXPECT_EQ(ActiveId(), 68) << "the eighth port goes to the scan";
  EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), 8u);
  EXPECT_EQ(SatName(2, false), Folder() + u"Hotbird.xml");
  EXPECT_EQ(SatName(3, false), astra);
  // 97 once per port, 103 once per port, 165 between them: nothing inserted twice.
  EXPECT_EQ(CountInSequence(97), 8);
  EXPECT_EQ(CountInSequence(103), 8);
  EXPECT_EQ(CountInSequence(165), 7);
  EXPECT_EQ(CountInSequence(68), 1);
}

// Choosing a switch port preselects the satellite the port's stored file names, not the first
// whose name occurs in the port's text ("Hotbird" inside "Hotbird 13B"); a port with nothing
// stored selects none.
TEST_F(DvbsChainTest, PortChoicePreselectsTheStoredSatelliteExactly) {
  AddSatellite(u"Hotbird", 130);
  const CString hotbird13b = AddSatellite(u"Hotbird 13B", 131);
  const CString astra = AddSatellite(u"Astra", 192);
  PutSatName(2, false, hotbird13b);
  PutSatName(3, false, astra);
  ASSERT_TRUE(OpenStep(97, DvbsStep{1, DVBS_CONNECT_DISEQC10_4}.Pack2(), {{89}}));
  ASSERT_EQ(Items(3620).size(), 5u);
  ASSERT_EQ(Items(3620)[3], u"[13.1E] Hotbird 13B");
  const struct {
    int port;
    int expected;
  } cases[] = {{2, 3}, {3, 4}, {4, 0}, {2, 3}};
  for (const auto& c : cases) {
    Select(5011, c.port - 1);
    EXPECT_EQ(Sel(3620), c.expected) << "port " << c.port;
  }
}

// The longest satellite name the installation brings is wider than the satellite choice's
// boxes: it shows with its end given way to an ellipsis, in the list and in its port's line.
TEST_F(DvbsChainTest, LongSatelliteNamesShowInTheirBoxes) {
  const CString azerspace = AddSatellite(u"AzerSpace-1Africasat-1a 46.0E", 460);
  PutSatName(1, false, azerspace);
  ASSERT_TRUE(OpenStep(97, DvbsStep{1, DVBS_CONNECT_DISEQC10_4}.Pack2(), {{89}}));
  ASSERT_EQ(Items(3620).size(), 3u);
  EXPECT_EQ(Items(3620)[2], u"[46.0E] AzerSpace-1Africasat-1a 46.0E");
  EXPECT_EQ(Items(5011)[0], u"1 - [46.0E]AzerSpace-1Africasat-1a 46.0E");
  for (int box : {3620, 5011}) {
    const std::vector<std::u16string> wider = ItemsWiderThanTheBox(box);
    EXPECT_TRUE(wider.empty()) << box << ": " << (wider.empty() ? std::string() : Utf16ToUtf8(wider[0]));
  }
}

// The continue page asked twice in a row (Back from the satellite choice, Next again) puts in
// one satellite-choice entry.
TEST_F(DvbsChainTest, ContinuePageInsertsTheSatelliteChoiceOnce) {
  AddSatellite(u"Astra", 192);
  ASSERT_TRUE(OpenStep(165, DvbsStep{2, 7}.Pack2(), {{89}}));
  Click(kNext);
  ASSERT_EQ(ActiveId(), 97);
  EXPECT_EQ(Sel(5011), 0) << "the satellite choice starts at input 1 again";
  Click(kBack);
  ASSERT_EQ(ActiveId(), 165);
  Click(kNext);
  ASSERT_EQ(ActiveId(), 97);
  EXPECT_EQ(CountInSequence(97), 1);
  // Go on: the scan follows with the port handed on.
  Click(kBack);
  Click(4156);
  Click(kNext);
  EXPECT_EQ(ActiveId(), 68);
}

// A positioner: a satellite already at position 7 takes 7 though 3 is free; with 1 to 59 all
// holding other satellites the page says no position is free and stays, storing nothing.
TEST_F(DvbsChainTest, PositionerInputsStayWithinOneToFiftyNine) {
  SetDeviceValue(u"ConnectType", 2);
  const CString astra = AddSatellite(u"Astra", 192);
  const CString hotbird = AddSatellite(u"Hotbird", 130);
  for (int p = 1; p <= 59; ++p)
    if (p != 3) PutSatName(p, true, p == 7 ? astra : hotbird);
  ASSERT_TRUE(OpenStep(97, DvbsStep{255, 2}.Pack2(), {{89}}));
  EXPECT_EQ(Items(3620)[3], u"[19.2E] Astra - Pos7");
  KeepPicture("97_motor");
  Select(3620, 3);
  auto* select = dynamic_cast<CSettingWizardDvbsSelectSatellitePage*>(Active());
  EXPECT_EQ(select->InputNumber(), 7);
  PutSatName(3, true, hotbird);
  Select(3620, 1);  // a new satellite: stored nowhere, and no position is free
  Click(kNext);
  EXPECT_EQ(ActiveId(), 97) << "no free position: the page stays";
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, u"No positioner position is free. Move a stored satellite to another position first.");
  EXPECT_FALSE(SubkeyExists(u"Motor\\Pos255"));
  EXPECT_EQ(CountInSequence(99), 0);
  Select(3620, 3);
  Click(kNext);
  ASSERT_EQ(ActiveId(), 103);
  EXPECT_EQ(SatName(7, true), astra);
  Click(kNext);
  EXPECT_EQ(ActiveId(), 164) << "the positioner page follows a motor's LNB";
  LnbInfo lnb;
  EXPECT_TRUE(ReadLnb(7, true, &lnb));
}

// New satellites: the typed name becomes a safe file name; the positions the page accepts,
// refuses and stores (360 east and 0 west are 0).
TEST_F(DvbsChainTest, NewSatelliteNamesAndPositions) {
  constexpr struct {
    const char16_t* name;
    const char16_t* position;
    bool west;
    int stored;  // -1: refused
    const char16_t* file;
  } kCases[] = {
      {u"Sat: <A>|B/C", u"19.2", false, 192, u"Sat- A_B C.xml"},
      {u"West Five", u"5.0", true, 3550, u"West Five.xml"},
      {u"East Five", u"5.1", false, 51, u"East Five.xml"},
      {u"Thor", u"19.2", true, 3408, u"Thor.xml"},
      {u"Full circle", u"360", false, 0, u"Full circle.xml"},
      {u"Zero west", u"0", true, 0, u"Zero west.xml"},
      {u"..", u"1.0", false, 10, u"Satellite.xml"},
      {u"Minus", u"-1", false, -1, nullptr},
      {u"Past", u"360.5", false, -1, nullptr},
      {u"Words", u"east", false, -1, nullptr},
      {u"   ", u"10", false, -1, nullptr},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(MakeFrame());
    ASSERT_TRUE(OpenStep(99, DvbsStep{2, 1, 7, 0}.Pack4(), {{89}}));
    auto* info = dynamic_cast<CSettingWizardDvbsSatelliteInfoPage*>(Active());
    ASSERT_NE(info, nullptr);
    info->SetConnectType(7);
    EXPECT_EQ(Text(3634), u"New satellite");
    if (c.stored == 192) KeepPicture("99_new");
    SetText(3634, c.name);
    SetText(3682, c.position);
    Click(c.west ? 3637 : 3636);
    frame_->boxes.clear();
    Click(kNext);
    if (c.stored < 0) {
      EXPECT_EQ(ActiveId(), 99) << CString(c.position).ToUtf8();
      EXPECT_EQ(frame_->boxes.size(), 1u) << CString(c.position).ToUtf8();
      continue;
    }
    const CString path = Folder() + c.file;
    std::unique_ptr<CSatelliteInfo> written(CSatelliteInfo::Load(path));
    ASSERT_NE(written, nullptr) << path.ToUtf8();
    EXPECT_EQ(written->m_nPosition, c.stored) << CString(c.position).ToUtf8();
    EXPECT_EQ(SatName(2, false), path);
    ASSERT_EQ(ActiveId(), 100) << "the transponder page follows";
    std::filesystem::remove(std::filesystem::path(path.ToUtf8()));
  }
}

// The transponder page: a frequency and polarisation already listed is refused, a transponder
// changed to its own values is not; deleting the only one disables the list, adding enables it.
TEST_F(DvbsChainTest, TranspondersRefuseDuplicates) {
  const CString path = AddSatellite(u"Astra", 192, {{11362000, 1}, {11494000, 1}});
  PutSatName(1, false, path);
  ASSERT_TRUE(OpenStep(100, DvbsStep{1, 2, 1, 0}.Pack4(), {{89}}));
  auto* page = dynamic_cast<CSettingWizardDvbsSatelliteDataPage*>(Active());
  page->SetConnectType(1);
  EXPECT_EQ(Items(3620).size(), 2u);
  EXPECT_EQ(Text(3643), u"11362000");
  Click(3625);  // change row 0 to its own values
  EXPECT_TRUE(frame_->boxes.empty());
  SetText(3643, u"11494000");
  Click(3625);  // to row 1's
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].caption, u"Zelk Lanthorn");
  Select(3649, 1);  // vertical: another transponder
  Click(3626);
  EXPECT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(Items(3620).size(), 3u);
  KeepPicture("100_three");
  SetText(3645, u"0");
  Click(3626);
  EXPECT_EQ(frame_->boxes.size(), 2u) << "a symbol rate of 0";
  for (int i = 0; i < 3; ++i) Click(3627);
  EXPECT_FALSE(Enabled(3620));
  EXPECT_FALSE(Enabled(3625));
  EXPECT_FALSE(Enabled(3627));
  SetText(3645, u"27500");
  Click(3626);
  EXPECT_TRUE(Enabled(3620) && Enabled(3625) && Enabled(3627));
  Click(kNext);
  ASSERT_EQ(ActiveId(), 103);
  std::unique_ptr<CSatelliteInfo> written(CSatelliteInfo::Load(path));
  ASSERT_NE(written, nullptr);
  ASSERT_EQ(written->m_Transponders.GetCount(), 1);
  EXPECT_EQ(written->m_Transponders.GetHead()->m_nSymbolRate, 27500);
  EXPECT_EQ(written->m_Transponders.GetHead()->m_nPolarization, 1);
}

// The LNB page: a stored filter 7 shows as "all" and is written back as 0; C band stores
// kuBand 0; a direct LNB goes on to the scan.
TEST_F(DvbsChainTest, LnbPageShowsAndStoresTheRecord) {
  SetDeviceValue(u"ConnectType", 1);
  LnbInfo odd;
  odd.polarFilter = 7;
  PutLnb(0, false, odd);
  ASSERT_TRUE(OpenStep(103, DvbsStep{0, 1}.Pack2(), {{89}}));
  EXPECT_EQ(Sel(3668), 4);
  EXPECT_EQ(dynamic_cast<CSettingWizardDvbsLNBPage*>(Active())->Subtitle(), 362);
  Select(3655, 0);
  EXPECT_EQ(Text(3657), u"3400");
  EXPECT_FALSE(Enabled(3664));
  Click(kNext);
  EXPECT_EQ(ActiveId(), 68);
  LnbInfo lnb;
  ASSERT_TRUE(ReadLnb(0, false, &lnb));
  EXPECT_EQ(lnb.polarFilter, 0);
  EXPECT_EQ(lnb.kuBand, 0);
  EXPECT_EQ(lnb.lowLoMHz, 5150);
  EXPECT_EQ(lnb.bandBottomMHz, 3400);
  EXPECT_EQ(lnb.userSet, 1);
}

// The wizard's LNB page refuses what the dish LNB page refuses: an emptied or out-of-range
// oscillator or band edge, a bottom above the top, a switch outside the band; it says the range,
// focuses the field, keeps the typed text, stores nothing and stays. A switch of 0 is stored.
TEST_F(DvbsChainTest, LnbPageRefusesValuesOutOfRange) {
  struct Case {
    const char* name;
    int field;
    const char16_t* typed;
    const char16_t* message;  // null: stored
    int focused;
  };
  constexpr Case kCases[] = {
      {"emptied low oscillator", 3662, u"", u"Enter a number from 1000 to 20000.", 3662},
      {"low oscillator 0", 3662, u"0", u"Enter a number from 1000 to 20000.", 3662},
      {"bottom above the top", 3657, u"13000", u"Each end must be at least its start.", 3658},
      {"bottom below any LNB", 3657, u"500", u"Enter a number from 1000 to 20000.", 3657},
      {"top past any LNB", 3658, u"99999", u"Enter a number from 10700 to 20000.", 3658},
      {"emptied high oscillator", 3664, u"", u"Enter a number from 1000 to 20000.", 3664},
      {"switch below the band", 3666, u"9000", u"Enter a number from 10700 to 12750.", 3666},
      {"no switch", 3666, u"0", nullptr, 0},
  };
  SetDeviceValue(u"ConnectType", DVBS_CONNECT_DISEQC10_4);
  SetDeviceValue(u"TotalSwitchSaved", 2);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenStep(103, DvbsStep{3, DVBS_CONNECT_DISEQC10_4}.Pack2(), {{89}}));
    SetText(c.field, c.typed);
    frame_->boxes.clear();
    Click(kNext);
    LnbInfo lnb;
    if (c.message == nullptr) {
      EXPECT_TRUE(frame_->boxes.empty());
      EXPECT_EQ(ActiveId(), 165);
      ASSERT_TRUE(ReadLnb(3, false, &lnb));
      EXPECT_EQ(lnb.switchMHz, 0);
      EXPECT_EQ(lnb.lowLoMHz, 9750);
      EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), 3u);
      continue;
    }
    ASSERT_EQ(frame_->boxes.size(), 1u);
    EXPECT_EQ(frame_->boxes[0].text, c.message);
    EXPECT_EQ(ActiveId(), 103);
    EXPECT_EQ(FocusedId(), c.focused);
    EXPECT_EQ(Text(c.field), c.typed);
    EXPECT_FALSE(ReadLnb(3, false, &lnb)) << "nothing is stored";
    EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), 2u) << "the input is not counted";
  }
}

// Page 98 (by id): the second choice of mode 1 leads to the import option page, taking out an
// entry of 98 to 103 that followed; an entry outside that range stays behind it.
TEST_F(DvbsChainTest, UserOptionPageRemovesOnlyItsOwnKind) {
  ASSERT_TRUE(OpenStep(98, DvbsStep{4, 1}.Pack2(), {{89}}));
  linker_->InsertWizardPage(103);
  Click(3637);
  Click(kNext);
  EXPECT_EQ(ActiveId(), 101);
  EXPECT_EQ(CountInSequence(103), 0);
  ASSERT_TRUE(MakeFrame());
  ASSERT_TRUE(OpenStep(98, DvbsStep{4, 1}.Pack2(), {{89}}));
  linker_->InsertWizardPage(68);
  Click(3637);
  Click(kNext);
  EXPECT_EQ(ActiveId(), 101);
  ASSERT_EQ(linker_->GetWizardSequence()[0], (std::vector<int>{95, 98, 101, 68}));
}

// The continue page's question is its one line of text: it draws in its own 20-point Segoe UI,
// not in the layout's label font, and does so again on the next visit.
TEST_F(DvbsChainTest, ContinuePromptDrawsInTwentyPointSegoe) {
  AddSatellite(u"Astra", 192);
  CFont expected;
  ASSERT_TRUE(expected.CreatePointFont(200, u"Segoe UI"));
  LOGFONTW want{};
  ASSERT_GT(expected.GetLogFont(&want), 0);
  ASSERT_TRUE(OpenStep(165, DvbsStep{2, 7}.Pack2(), {{89}}));
  for (int visit = 0; visit < 2; ++visit) {
    ASSERT_EQ(ActiveId(), 165) << visit;
    auto* prompt = dynamic_cast<CCommonControl*>(Ctrl(3825));
    ASSERT_NE(prompt, nullptr);
    // The control hands its font back only in exchange: take it and put it back.
    CFont* font = prompt->SetFont(nullptr);
    prompt->SetFont(font);
    ASSERT_NE(font, nullptr) << visit;
    LOGFONTW shown{};
    ASSERT_GT(font->GetLogFont(&shown), 0);
    EXPECT_EQ(std::u16string(shown.lfFaceName), u"Segoe UI") << visit;
    EXPECT_EQ(shown.lfHeight, want.lfHeight) << visit;
    EXPECT_EQ(prompt->textFormat & 0x10u, 0x10u) << "the prompt breaks its words";
    if (visit == 0) KeepPicture("165_prompt");
    Click(kNext);  // another input: the satellite choice
    ASSERT_EQ(ActiveId(), 97);
    Click(kBack);
  }
}

// The player runs in the user's locale: under a decimal-comma one "19.2" is still 19.2 degrees.
TEST_F(DvbsChainTest, NewSatellitePositionsReadTheSameInADecimalCommaLocale) {
  setenv("LOCPATH", UI_LOCALES, 1);
  struct BackToC {
    ~BackToC() { setlocale(LC_ALL, "C"); }
  } backToC;
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE is missing from " << UI_LOCALES;
  ASSERT_TRUE(MakeFrame());
  ASSERT_TRUE(OpenStep(99, DvbsStep{2, 1, 7, 0}.Pack4(), {{89}}));
  auto* info = dynamic_cast<CSettingWizardDvbsSatelliteInfoPage*>(Active());
  ASSERT_NE(info, nullptr);
  info->SetConnectType(7);
  SetText(3634, u"Astra");
  SetText(3682, u" 19.2");
  Click(3636);
  Click(kNext);
  std::unique_ptr<CSatelliteInfo> written(CSatelliteInfo::Load(Folder() + u"Astra.xml"));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->m_nPosition, 192);
}

// On a satellite folder that cannot be written, Next on page 99 (new or edited satellite) and on
// page 100 says so with the import pages' text and stays with what was typed; a new satellite
// leaves the input's "SatName" as it was.
TEST_F(DvbsChainTest, FailedSatelliteWritesAreSaidAndNextStays) {
  const CString astra = AddSatellite(u"Astra", 192, {{11362000, 1}});
  PutSatName(2, false, astra);
  const std::string how = MakeFolderReadOnly();
  if (how.empty()) GTEST_SKIP() << "no read-only folder can be made here";
  SCOPED_TRACE(how);
  const auto failed = [](const CString& path) { return std::u16string(path.GetString()) + u" could not be written."; };
  struct Case {
    const char* name;
    int mode, shown;  // the step's second and fourth words: 1 new, 2 edit the satellite at shown - 2
    const char16_t* typedName;
    CString file;
  };
  const Case kCases[] = {{"new", 1, 0, u"Hot Bird", Folder() + u"Hot Bird.xml"}, {"edited", 2, 2, u"Astra 1", astra}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MakeFrame());
    ASSERT_TRUE(OpenStep(99, DvbsStep{2, c.mode, 7, c.shown}.Pack4(), {{89}}));
    auto* info = dynamic_cast<CSettingWizardDvbsSatelliteInfoPage*>(Active());
    ASSERT_NE(info, nullptr);
    info->SetConnectType(7);
    SetText(3634, c.typedName);
    SetText(3682, u"13.0");
    Click(3636);
    Click(kNext);
    ASSERT_EQ(frame_->boxes.size(), 1u);
    EXPECT_EQ(frame_->boxes[0].text, failed(c.file));
    EXPECT_EQ(ActiveId(), 99);
    EXPECT_EQ(Text(3634), c.typedName);
    EXPECT_EQ(Text(3682), u"13.0");
    EXPECT_EQ(SatName(2, false), astra);
  }

  ASSERT_TRUE(MakeFrame());
  ASSERT_TRUE(OpenStep(100, DvbsStep{2, 2, 7, 0}.Pack4(), {{89}}));
  auto* page = dynamic_cast<CSettingWizardDvbsSatelliteDataPage*>(Active());
  ASSERT_NE(page, nullptr);
  page->SetConnectType(7);
  SetText(3643, u"11778000");
  SetText(3645, u"27500");
  Click(3626);
  Click(kNext);
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, failed(astra));
  EXPECT_EQ(ActiveId(), 100) << "the transponders stay on the page";
  EXPECT_EQ(Items(3620).size(), 2u);

  std::unique_ptr<CSatelliteInfo> kept(CSatelliteInfo::Load(astra));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->m_strName, u"Astra");
  EXPECT_EQ(kept->m_nPosition, 192);
  EXPECT_EQ(kept->m_Transponders.GetCount(), 1);
}

}  // namespace

}  // namespace dvbs_chain_test
