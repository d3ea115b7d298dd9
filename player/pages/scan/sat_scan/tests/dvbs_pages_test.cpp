// The satellite scan pages on the scan pages' test frame over the simulated tuner: the stored
// connection type, a scan through the page's model, the positioner's countdown borrowing the
// progress bar, and the wizard's Next and Back.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "platform/testing/unwritable_folder.h"

#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/pages/scan/dish/motor_animate_wnd.h"
#include "player/pages/scan/sat_scan/dvbs_scan_page.h"
#include "player/pages/scan/sat_scan/motor_select_page.h"
#include "player/pages/scan/sat_scan/tests/sat_scan_testing.h"
#include "player/ui/controls/lists/check_list.h"
#include "player/pages/scan/tests/scan_fixture.h"
#include "player/ui/controls/basic/effect_progress.h"

namespace scan_testing {
namespace dvbs_pages_test {
namespace {

constexpr DWORD kGermany = 49;

class SatellitePagesTest : public ScanPageTest {
 protected:
  CSettingDvbsFreqScanPage* Satellite() const {
    return dynamic_cast<CSettingDvbsFreqScanPage*>(linker_->GetActivePage());
  }
  // Astra at 19.2 E with one transponder, stored for input `index` (a motor position when motor).
  void StoreAstra(int index, bool motor) {
    const CString path = UserFolder() + u"/Astra 19.2E.xml";
    ASSERT_EQ(sat_scan_testing::SaveSatellite(path, u"Astra 19.2E", 192, {{11778000, 2}}), S_OK);
    ASSERT_TRUE(sat_scan_testing::GiveInput(*store_, index, path, motor));
  }
  // A satellite file for motor position `position` (a missing file when `name` is null).
  void StorePosition(int position, const char16_t* name, int tenths) {
    CString path;
    path.Format(u"%s/sat%d.xml", UserFolder().GetString(), position);
    if (name != nullptr) {
      ASSERT_EQ(sat_scan_testing::SaveSatellite(path, name, tenths, {}), S_OK);
    }
    CVylRegKey* key = store_->OpenDeviceKey(u"Card");
    ASSERT_NE(key, nullptr);
    store_->SetSatName(key, position, path, TRUE);
    store_->CloseDeviceKey(key);
  }
  CSettingDvbsMotorSelectSatellitePage* Positions() const {
    return dynamic_cast<CSettingDvbsMotorSelectSatellitePage*>(linker_->GetActivePage());
  }
  int ProgressHigh() {
    int low = 0, high = 0;
    ScanPage()->GetProgress()->GetRange(&low, &high);
    return high;
  }
};

TEST_F(SatellitePagesTest, AnUnknownConnectionTypeBecomesTheDirectOne) {
  struct Case {
    DWORD stored, kept;
    bool direct;
  };
  constexpr Case kCases[] = {{0, 1, true}, {12, 1, true}, {1, 1, true}, {2, 2, false}, {7, 7, false}};
  for (const Case& c : kCases) {
    SetDeviceValue(u"ConnectType", c.stored);
    ASSERT_TRUE(Open(68, kGermany)) << c.stored;
    ASSERT_NE(Satellite()->GetScanModel(), nullptr);
    EXPECT_EQ(Satellite()->GetScanModel()->IsDirect(), c.direct) << c.stored;
    EXPECT_EQ(DeviceValue(u"ConnectType"), c.kept) << c.stored;
    TearDown();
    SetUp();
  }
}

TEST_F(SatellitePagesTest, TheTelevisionPageScansThroughItsModel) {
  SetDeviceValue(u"ConnectType", 1);
  tuner_.muxes = {{11778000, {Service(u"Eins", 2), Service(u"Radio", 4, u"0", 2)}}};
  ASSERT_TRUE(Open(68, kGermany));
  StoreAstra(0, false);
  Scan(3164);
  ASSERT_NE(ScanPage()->GetFoundPrograms(), nullptr);
  ASSERT_EQ(ScanPage()->GetFoundPrograms()->GetCount(), 1);
  EXPECT_EQ(ScanPage()->GetFoundPrograms()->GetProgram(0)->GetProgramName(), u"Eins");
  EXPECT_EQ(Rows().size(), 1u);
  // The radio service went to the device's satellite radio list.
  ASSERT_NE(ListOf(6, 1), nullptr);
  EXPECT_EQ(ListOf(6, 1)->GetCount(), 1);
}

TEST_F(SatellitePagesTest, TheRadioPageFillsTheRadioList) {
  SetDeviceValue(u"ConnectType", 1);
  tuner_.muxes = {{11778000, {Service(u"Eins", 2), Service(u"Radio", 4, u"0", 2)}}};
  ASSERT_TRUE(Open(79, kGermany));
  StoreAstra(0, false);
  Scan(3164);
  ASSERT_NE(ScanPage()->GetFoundPrograms(), nullptr);
  ASSERT_EQ(ScanPage()->GetFoundPrograms()->GetCount(), 1);
  EXPECT_EQ(ScanPage()->GetFoundPrograms()->GetProgram(0)->GetProgramName(), u"Radio");
  EXPECT_EQ(ScanPage()->GetFoundPrograms(), ListOf(6, 1)) << "the page shows the device's satellite radio list";
  EXPECT_EQ(Rows().size(), 1u);
}

// Found lists that cannot be written (their folder read-only) are said when the scan ends, once
// each: the television page's own list and the radio list its model fills, the radio page's own.
// They keep what the scan found.
TEST_F(SatellitePagesTest, FoundListsThatCannotBeWrittenAreSaid) {
  for (int page : {68, 79}) {
    SCOPED_TRACE(page);
    SetDeviceValue(u"ConnectType", 1);
    tuner_.muxes = {{11778000, {Service(u"Eins", 2), Service(u"Radio", 4, u"0", 2)}}};
    ASSERT_TRUE(Open(page, kGermany));
    StoreAstra(0, false);
    ASSERT_NE(ScanPage()->GetFoundPrograms(), nullptr);
    const std::filesystem::path folder =
        std::filesystem::path(ScanPage()->GetFoundPrograms()->GetFileName().ToUtf8()).parent_path();
    auto unwritable = std::make_unique<UnwritableFolder>(folder);
    if (unwritable->How().empty()) GTEST_SKIP() << "no read-only folder can be made here";
    frame_->boxes.clear();
    Scan(3164);
    ASSERT_NE(ListOf(6, 1), nullptr);
    std::set<std::u16string> expected;
    for (const KORVAN::PROGRAM::ProgramInfos* list : {ScanPage()->GetFoundPrograms(), ListOf(6, 1)}) {
      EXPECT_EQ(list->GetCount(), 1);
      expected.insert(std::u16string(list->GetFileName().GetString()) + u" could not be written.");
    }
    // The television page's scan writes its channels into the first group too.
    const CString& group = ScanPage()->GetGroupFilePath();
    if (!group.IsEmpty() && std::filesystem::path(group.ToUtf8()).parent_path() == folder)
      expected.insert(std::u16string(group.GetString()) + u" could not be written.");
    ASSERT_EQ(frame_->boxes.size(), 1u);
    EXPECT_EQ(frame_->boxes[0].caption, u"Scan");
    std::set<std::u16string> said;
    const std::u16string& text = frame_->boxes[0].text;
    for (size_t start = 0, end = 0; start <= text.size(); start = end + 1) {
      end = std::min(text.find(u'\n', start), text.size());
      said.insert(text.substr(start, end - start));
    }
    EXPECT_EQ(said, expected);
    unwritable.reset();
    TearDown();
    SetUp();
  }
}

// The positioner's move borrows the bar for its seconds and gives it back on arrival, showing
// the countdown and then the position reached.
TEST_F(SatellitePagesTest, ADishMoveBorrowsTheBarAndArrivalRestoresIt) {
  SetDeviceValue(u"ConnectType", 2);
  tuner_.muxes = {{11778000, {Service(u"Eins", 2)}}};
  ASSERT_TRUE(Open(68, kGermany));
  StoreAstra(3, true);
  Scan(3164);  // a positioner scan leaves its model scanning until it is stopped
  ASSERT_TRUE(Satellite()->GetScanModel()->IsScanning());
  CEffectProgress* bar = ScanPage()->GetProgress();
  bar->SetRange(0, 10);
  bar->SetPos(3);
  LRESULT result = 0;
  Satellite()->OnMessage(WM_SCAN_SETRANGE, 0, 12, &result);
  EXPECT_EQ(ProgressHigh(), 12);
  Satellite()->OnMessage(WM_DISH_MOVING, 12 * 65536 + 12, 3, &result);
  EXPECT_EQ(Text(5101), u"Moving the dish....12 Secs");
  EXPECT_EQ(bar->GetPos(), 1);
  ASSERT_NE(Satellite()->GetMotorWnd(), nullptr);
  EXPECT_TRUE(Satellite()->GetMotorWnd()->IsAnimating()) << "the dish turns on the screen";
  EXPECT_TRUE(Satellite()->GetMotorWnd()->IsWindowVisible());
  KeepPicture("dvbs_dish_turning");
  Satellite()->OnMessage(WM_DISH_MOVING, 0, 0x10000 + 3, &result);
  EXPECT_FALSE(Satellite()->GetMotorWnd()->IsAnimating());
  EXPECT_FALSE(Satellite()->GetMotorWnd()->IsWindowVisible());
  KeepPicture("dvbs_dish_arrived");
  EXPECT_EQ(Text(5100), u"Dish at Pos 3 - [19.2E] Astra 19.2E");
  EXPECT_EQ(ProgressHigh(), 10);
  EXPECT_EQ(bar->GetPos(), 3);
}

// The positioner's countdown and position keep clear of the list, the counter's row (the
// counter, the wizard's buttons, the percentage) and the bar at every aspect, on both pages.
TEST_F(SatellitePagesTest, ThePositionerLabelsKeepClearOfTheListTheRowAndTheBar) {
  for (int page : {68, 79}) {
    for (int aspect = 0; aspect < 4; ++aspect) {
      SetDeviceValue(u"ConnectType", 2);
      ASSERT_TRUE(Open(page, kGermany, aspect)) << page << " aspect " << aspect;
      for (int label : {5100, 5101}) {
        ASSERT_NE(Ctrl(label), nullptr) << label;
        RECT mine{};
        Ctrl(label)->GetWindowRect(&mine);
        for (int other : {10001, 10002, 3535, 3536, 3811, 3812, 3839}) {
          CWnd* control = Ctrl(other);
          if (control == nullptr) continue;
          RECT theirs{}, both{};
          control->GetWindowRect(&theirs);
          EXPECT_FALSE(::IntersectRect(&both, &mine, &theirs))
              << "page " << page << " aspect " << aspect << ": " << label << " over " << other;
        }
      }
      TearDown();
      SetUp();
    }
  }
}

TEST_F(SatellitePagesTest, WizardNextInsertsTheContinuePageOnceAndBackKeepsOneSwitchInput) {
  SetDeviceValue(u"ConnectType", 2);
  ASSERT_TRUE(Open(68, kGermany));
  linker_->ActivatePreviousPage();
  ASSERT_TRUE(linker_->SetWizardPages({{68, 172}}));
  ASSERT_TRUE(linker_->StartWizard());
  Pump();
  ASSERT_NE(Satellite(), nullptr);
  Satellite()->SetParam(3 + 2 * 65536);
  Click(3812);
  Click(3812);
  int continues = 0;
  for (const auto& group : linker_->GetWizardSequence())
    continues += static_cast<int>(std::count(group.begin(), group.end(), 165));
  EXPECT_EQ(continues, 1);
  // A switch connection: Back lowers the saved inputs, never below one.
  struct Case {
    DWORD saved, left;
  };
  constexpr Case kCases[] = {{3, 2}, {1, 1}};
  for (const Case& c : kCases) {
    if (Satellite() == nullptr) break;
    SetDeviceValue(u"TotalSwitchSaved", c.saved);
    Satellite()->SetParam(1 + 5 * 65536);
    Click(3811);
    EXPECT_EQ(DeviceValue(u"TotalSwitchSaved"), c.left) << c.saved;
  }
}

// Back and Next in the wizard stop the scan's picture: the next page starts from a stopped
// window, not from the card the scan left running.
TEST_F(SatellitePagesTest, WizardBackAndNextStopTheScansPicture) {
  for (const UINT button : {3811u, 3812u}) {
    SCOPED_TRACE(button);
    SetDeviceValue(u"ConnectType", 1);
    ASSERT_TRUE(Open(68, kGermany));
    linker_->ActivatePreviousPage();
    ASSERT_TRUE(linker_->SetWizardPages({{172, 68}, {172}}));
    ASSERT_TRUE(linker_->StartWizard());
    linker_->WizardNext(0);
    Pump();
    ASSERT_NE(Satellite(), nullptr);
    Satellite()->SetParam(0 + 1 * 65536);
    frame_->calls.clear();
    Click(static_cast<int>(button));
    EXPECT_NE(linker_->GetActivePageId(), 68);
    EXPECT_EQ(std::count(frame_->calls.begin(), frame_->calls.end(), "StopCurrentState"), 1);
  }
}

TEST_F(SatellitePagesTest, ThePositionListShowsEachLoadableSatellite) {
  SetDeviceValue(u"ConnectType", 2);
  SetDeviceValue(u"CountryCode", kGermany);
  StorePosition(3, u"Astra 19.2E", 192);
  StorePosition(5, nullptr, 0);  // its file is missing
  StorePosition(7, u"Sirius 5.0E", 50);
  ASSERT_TRUE(Open(167, kGermany));
  ASSERT_NE(Positions(), nullptr);
  EXPECT_EQ(Text(3535), u"1 / 2");
  CCheckList* list = Positions()->GetPositionList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(0, 0), u"Pos 3-[19.2E] Astra 19.2E");
  EXPECT_EQ(list->GetItemText(1, 0), u"Pos 7-[5.0E] Sirius 5.0E");
  KeepPicture("dvbs_positions");
}

TEST_F(SatellitePagesTest, TheTickedPositionsAndOnlyThoseGoToTheScan) {
  SetDeviceValue(u"ConnectType", 2);
  SetDeviceValue(u"CountryCode", kGermany);
  StorePosition(1, u"Hot Bird 13.0E", 130);
  StorePosition(3, u"Astra 19.2E", 192);
  StorePosition(7, u"Sirius 5.0E", 50);
  ASSERT_TRUE(Open(167, kGermany));
  CCheckList* list = Positions()->GetPositionList();
  ASSERT_EQ(list->GetItemCount(), 3);
  list->SetCheck(1, 0);
  Positions()->UpdateEntryCheck(1);
  Click(4157);
  ASSERT_NE(Satellite(), nullptr);
  EXPECT_EQ(Satellite()->GetPageId(), 68);
  EXPECT_EQ(Satellite()->GetScanModel()->Positions(), (std::vector<int>{1, 7}));
  // With every row unticked nothing is handed and no scan page opens: it is said instead.
  linker_->ActivatePreviousPage();
  ASSERT_NE(Positions(), nullptr);
  list = Positions()->GetPositionList();
  for (int row = 0; row < list->GetItemCount(); ++row) {
    list->SetCheck(row, 0);
    Positions()->UpdateEntryCheck(row);
  }
  Click(4157);
  EXPECT_NE(Positions(), nullptr) << "the page stays";
  EXPECT_EQ(frame_->boxes.size(), 1u);
}

}  // namespace
}  // namespace dvbs_pages_test
}  // namespace scan_testing
