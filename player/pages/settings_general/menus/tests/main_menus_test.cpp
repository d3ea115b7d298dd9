// The settings main menu and the general menu: the highlight picture by focused button and
// aspect, the radio entry removed by the store's fixed answers with the later entries moved up,
// the capture-only entry, the buttons' pages, and the first-run wizard run again per card count.
#include "player/pages/settings_general/menus/setting_main_page.h"
#include "player/pages/settings_general/menus/tests/menu_fixture.h"

namespace menus_testing {
namespace main_menus_test {
namespace {

using control_testing::ScriptedCard;

TEST_F(MenuPageTest, HighlightAnchorsFollowTheAspect) {
  struct Case {
    int aspect;
    POINT first, last;
  };
  constexpr Case kCases[] = {
      {0, {898, 554}, {648, 567}}, {1, {908, 519}, {667, 532}}, {2, {948, 390}, {737, 399}}, {3, {935, 433}, {714, 443}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.aspect);
    Open(c.aspect);
    auto* page = ActiveAs<CSettingMainPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAnchor(0).x, c.first.x);
    EXPECT_EQ(page->GetAnchor(0).y, c.first.y);
    EXPECT_EQ(page->GetAnchor(6).x, c.last.x);
    EXPECT_EQ(page->GetAnchor(6).y, c.last.y);
    TearDown();
    SetUp();
  }
}

TEST_F(MenuPageTest, TheFocusedButtonChoosesTheHighlight) {
  struct Case {
    int control;
    int image, point, imageId;
  };
  // 3105 is hidden and 3687 has no picture: neither shows one.
  constexpr Case kCases[] = {{3101, 0, 0, 2021}, {3102, 1, 1, 2016}, {3104, 3, 4, 2018},
                             {3106, 5, 6, 2216}, {3687, -1, -1, 0},  {3105, -1, -1, 0}};
  Open(1);
  auto* page = ActiveAs<CSettingMainPage>();
  ASSERT_NE(page, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.control);
    Focus(3101);
    page->UpdateHighlight();
    Focus(c.control);
    page->UpdateHighlight();
    EXPECT_EQ(page->GetHighlight().image, c.image);
    EXPECT_EQ(page->GetHighlight().point, c.point);
    EXPECT_EQ(page->GetImageId(c.image), c.imageId);
  }
}

// The shown buttons of a menu, in list order, take the menu's rows from the top one by one (5:4:
// the first row at 251, one row every 82 units), so no shown row sits below an empty one.
class MenuRowsTest : public MenuPageTest {
 protected:
  void ExpectRowsPacked(std::initializer_list<int> order) const {
    int row = 0;
    for (int id : order) {
      if (!Visible(id)) continue;
      EXPECT_EQ(Design(id).top, 251 + 82 * row) << "button " << id << " in shown row " << row;
      ++row;
    }
  }
};

TEST_F(MenuRowsTest, TheStoresFixedAnswersRemoveTheRadioEntryAndMoveTheRestUp) {
  const std::initializer_list<int> kOrder = {3101, 3102, 3103, 3104, 3105, 3106, 3687};
  UseCards({{"t", "Stick T", "Stick T", kDvbT}});
  // No device key: the radio entry stays; the hidden picture entry's row goes to About and DVD.
  Open(0);
  EXPECT_TRUE(Visible(3103));
  EXPECT_FALSE(Visible(3105));
  ExpectRowsPacked(kOrder);
  EXPECT_EQ(Design(3687).top, 251 + 82 * 5);
  Close();
  // With the key, IsFmRadio answers 0 and RemoveDigitalRadio 1 whatever is stored.
  SetRawDword(u"Device\\Stick T", u"IsFmRadio", 1);
  Open(0);
  EXPECT_FALSE(Visible(3103));
  EXPECT_FALSE(Visible(3105));
  EXPECT_TRUE(Visible(3106));
  ExpectRowsPacked(kOrder);
  EXPECT_EQ(Design(3687).top, 251 + 82 * 4);
  // Opened again, the rows stay where they are.
  Close();
  Open(0);
  ExpectRowsPacked(kOrder);
}

TEST_F(MenuRowsTest, TheHdInputMenuLeavesNoRowWhereItsHiddenButtonWas) {
  Open(0, 1033, 0);
  ASSERT_TRUE(linker_->ActivatePage(124, nullptr));
  EXPECT_FALSE(Visible(4103));
  EXPECT_TRUE(Visible(4114));
  ExpectRowsPacked({4101, 4102, 4103, 4114});
}

TEST_F(MenuPageTest, ACaptureOnlySystemShowsItsOwnEntry) {
  Open(1, 1033, 0);
  frame_->captureOnly = true;
  ASSERT_TRUE(linker_->ActivatePage(32, nullptr));
  auto* page = ActiveAs<CSettingMainPage>();
  EXPECT_EQ(page->GetImageId(1), 2527);
  EXPECT_EQ(Text(3102), String(641));
  Click(3102);
  EXPECT_EQ(ActiveId(), 173);
}

TEST_F(MenuPageTest, MenuButtonsOpenTheirPages) {
  struct Case {
    int base, control, page;
  };
  constexpr Case kCases[] = {{32, 3101, 33}, {32, 3102, 38}, {32, 3104, 56}, {32, 3106, 58}, {32, 3687, 82},
                             {33, 3107, 34}, {33, 3109, 36}, {33, 3110, 37}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.control);
    Open(1, 1033, c.base);
    Click(c.control);
    EXPECT_EQ(ActiveId(), c.page);
    TearDown();
    SetUp();
  }
}

TEST_F(MenuPageTest, TheGeneralMenuStacksItsVisibleButtons) {
  Open(1, 1033, 33);
  EXPECT_FALSE(Visible(3108));
  const RECT storage = Design(3107), device = Design(3109), more = Design(3110), wizard = Design(3838);
  EXPECT_EQ(device.top, storage.bottom + 15);
  EXPECT_EQ(more.top, device.bottom + 15);
  EXPECT_EQ(wizard.top, more.bottom + 15);
}

TEST_F(MenuPageTest, TheWizardAgainMarksEveryDeviceAndCountsACombinedCardOnce) {
  struct Case {
    const char* name;
    std::vector<ScriptedCard> cards;
    const char* wizard;
  };
  const Case kCases[] = {
      {"one card", {{"a", "Card A", "Card A", kDvbT}}, "StartFirstRunWizard 0"},
      {"two cards", {{"a", "Card A", "Card A", kDvbT}, {"b", "Card B", "Card B", kAtsc}}, "StartDeviceChoiceOnlyWizard 0"},
      // Two functions of one board (same device name): one card.
      // The two functions of one board share its display and device names.
      {"combo",
       {{"h1", "Hybrid", "Hybrid", kAnalogTuner | kComposite | kComboPart},
        {"h2", "Hybrid", "Hybrid", kDvbT | kComboPart}},
       "StartFirstRunWizard 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseCards(c.cards);
    for (int d = 0; d < vyl_->GetDeviceCount(); ++d) {
      SetRawDword(u"Device\\" + std::u16string(vyl_->GetDeviceDisplayName(d).GetString()), u"CountryCode", 276);
    }
    Open(1, 1033, 33);
    Click(3838);
    ASSERT_EQ(frame_->hostCalls.size(), 1u);
    EXPECT_EQ(frame_->hostCalls[0], c.wizard);
    for (int d = 0; d < vyl_->GetDeviceCount(); ++d) {
      const std::u16string name = vyl_->GetDeviceDisplayName(d).GetString();
      EXPECT_EQ(RawValue(u"Device\\" + name, u"IsFirstRun"), std::vector<unsigned char>{1});
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace main_menus_test
}  // namespace menus_testing
