// The device choice page: the cards listed once each (a combined card's second function never,
// equal base names once unless the first is a combo part that does not pair), the main device
// swapped with the previous one moved to the end unticked (none added when there was none), the
// picture-in-picture set with the devices that pair or share masks, what is stored, the video
// windows rebuilt, the Home question, and a removed last window.
#include "player/pages/settings_general/menus/change_device_page.h"
#include "player/pages/settings_general/menus/tests/menu_fixture.h"

#include "player/ui/controls/lists/check_list.h"

namespace menus_testing {
namespace change_device_test {
namespace {

using control_testing::ScriptedCard;

constexpr DWORD kPairs = 1u << 31;        // pairs with the next device
constexpr DWORD kSharesMask2 = 1u << 29;  // second mask: shares its masks with the next device

class ChangeDeviceTest : public MenuPageTest {
 protected:
  // The page over these cards, "ActiveDevicePnpID" naming `active` (empty: none stored), every
  // device with a key.
  void OpenDevices(std::vector<ScriptedCard> cards, const char16_t* active, const std::vector<std::u16string>& pips = {},
                   int windows = 0) {
    UseCards(std::move(cards));
    for (int d = 0; d < vyl_->GetDeviceCount(); ++d) {
      const std::u16string name = vyl_->GetDeviceDisplayName(d).GetString();
      SetRawDword(u"Device\\" + name, u"CountryCode", 276);
      for (const auto& pip : pips) {
        if (pip == name) SetRawBinary(u"Device\\" + name, u"IsPipDevice", {1});
      }
    }
    if (*active != 0) {
      ASSERT_EQ(store_->SetActiveDevicePnpID(CString(active)), ERROR_SUCCESS);
    }
    Open(0, 1033, 32);
    if (windows > 0) frame_->AddVideoWindow(2);
    Click(3101);
    Click(3109);
    ASSERT_EQ(ActiveId(), 36);
  }
  CSettingChangeDevicePage* Page() { return ActiveAs<CSettingChangeDevicePage>(); }
  // The check list's rows as "name" or "name*" when ticked.
  std::vector<std::u16string> Rows() {
    std::vector<std::u16string> rows;
    CCheckList* list = Page()->GetCheckList();
    for (int r = 0; list != nullptr && r < list->GetItemCount(); ++r) {
      std::u16string row = list->GetItemText(r, 0).GetString();
      if (list->GetCheck(r)) row += u"*";
      rows.push_back(row);
    }
    return rows;
  }
  void Tick(int row) {
    Page()->GetCheckList()->SetCheck(row, 1);
  }
};

TEST_F(ChangeDeviceTest, EachCardIsListedOnce) {
  struct Case {
    const char* name;
    std::vector<ScriptedCard> cards;
    std::vector<std::u16string> combo;
  };
  const Case kCases[] = {
      {"two plain cards", {{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc}},
       {u"Alpha", u"Bravo"}},
      {"a combined card's second function never",
       {{"h1", "Hybrid", "Hybrid", kAnalogTuner | kComposite | kComboPart}, {"h2", "Hybrid", "Hybrid", kDvbT | kComboPart},
        {"b", "Bravo", "Bravo", kAtsc}},
       {u"Hybrid", u"Bravo"}},
      {"equal base names once", {{"d1", "Dual T 1", "Dual T 1", kDvbT}, {"d2", "Dual T 2", "Dual T 2", kDvbT}},
       {u"Dual T 1"}},
      {"a combo part that does not pair leaves room",
       {{"p1", "Pair 1", "Pair A", kDvbT | kComboPart}, {"p2", "Pair 2", "Pair B", kDvbT}},
       {u"Pair A", u"Pair B"}},
      {"a combo part that pairs does not",
       {{"q1", "Quad 1", "Quad A", kDvbT | kComboPart | kPairs}, {"q2", "Quad 2", "Quad B", kDvbT}},
       {u"Quad"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    OpenDevices(c.cards, u"");
    EXPECT_EQ(Items(3470), c.combo);
    EXPECT_EQ(Selection(3470), -1);
    EXPECT_EQ(Rows(), c.combo);  // no main device: every listed card has a row
    TearDown();
    SetUp();
  }
}

TEST_F(ChangeDeviceTest, TheMainDeviceIsSelectedAndDescribed) {
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT | kDvbS}, {"b", "Bravo", "Bravo", kAtsc}}, u"Alpha",
              {u"Bravo"});
  EXPECT_EQ(Selection(3470), 0);
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Bravo*"}));
  CString heading;
  holder_->LoadStrWithColon(485, heading);
  EXPECT_EQ(Text(3837), std::u16string(heading.GetString()) + u"\n" + String(119) + u"\n" + String(120) + u"\n");
}

TEST_F(ChangeDeviceTest, SwappingTheMainDeviceMovesTheOldOneToTheEndUnticked) {
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc}, {"c", "Charlie", "Charlie", kDvbT}},
              u"Alpha", {u"Bravo", u"Charlie"});
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Bravo*", u"Charlie*"}));
  Select(3470, 1);
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Charlie*", u"Alpha"}));
  EXPECT_EQ(Page()->GetMainDevice(), 1);
  EXPECT_EQ(Text(3837).find(String(122)) != std::u16string::npos, true);
}

TEST_F(ChangeDeviceTest, TheLabelDescribesEachDeviceChosenInTheBox) {
  // Chosen through the box's own keys as the remote sends them: OK opens it, the arrows move to
  // the item, OK takes it.
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc},
               {"c", "Charlie", "Charlie", kAnalogTuner | kComposite}},
              u"Alpha");
  CString heading;
  holder_->LoadStrWithColon(485, heading);
  const std::u16string head = std::u16string(heading.GetString()) + u"\n";
  struct Case {
    int item;
    std::u16string label;
  };
  const Case kCases[] = {{1, head + String(122) + u"\n"},
                         {2, head + String(115) + u"\n" + String(116) + u"\n"},
                         {0, head + String(119) + u"\n"}};
  CWnd* box = Ctrl(3470);
  ASSERT_NE(box, nullptr);
  auto press = [&](UINT key) {
    box->SendMessage(WM_KEYDOWN, key, 0);
    box->SendMessage(WM_KEYUP, key, 0);
    PumpMenuMessages();
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.item);
    Focus(3470);
    const int from = Selection(3470);
    press(VK_RETURN);
    for (int i = from; i < c.item; ++i) press(VK_DOWN);
    for (int i = from; i > c.item; --i) press(VK_UP);
    press(VK_RETURN);
    EXPECT_EQ(Selection(3470), c.item);
    EXPECT_EQ(Text(3837), c.label);
  }
  // Down from the box goes to the list under it and OK ticks its top row, the box left closed on
  // its choice (the rows: the devices left over, each one the box gave up at the end).
  Key(VK_DOWN);
  ASSERT_EQ(CWnd::GetFocus(), static_cast<CWnd*>(Page()->GetCheckList()));
  Page()->GetCheckList()->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  Page()->GetCheckList()->SendMessage(WM_KEYUP, VK_RETURN, 0);
  PumpMenuMessages();
  EXPECT_EQ(Selection(3470), 0);
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Bravo*", u"Charlie"}));
}

TEST_F(ChangeDeviceTest, WithoutAStoredMainDeviceNothingIsAppended) {
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc}}, u"");
  ASSERT_EQ(Rows().size(), 2u);
  Select(3470, 0);
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Bravo"}));
  EXPECT_EQ(Page()->GetMainDevice(), 0);
}

TEST_F(ChangeDeviceTest, ApplyStoresTheChoiceAndRebuildsTheWindows) {
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc}, {"c", "Charlie", "Charlie", kDvbT}},
              u"Alpha", {u"Charlie"});
  Select(3470, 1);  // B main; rows C*, A
  Tick(1);          // A as well
  Click(3467);
  CString active;
  store_->GetActiveDevicePnpID(active);
  EXPECT_EQ(active, CString(u"Bravo"));
  EXPECT_EQ(RawValue(u"Device\\Alpha", u"IsPipDevice"), std::vector<unsigned char>{1});
  EXPECT_EQ(RawValue(u"Device\\Bravo", u"IsPipDevice"), std::vector<unsigned char>{1});
  EXPECT_EQ(RawValue(u"Device\\Charlie", u"IsPipDevice"), std::vector<unsigned char>{1});
  ASSERT_FALSE(frame_->hostCalls.empty());
  EXPECT_EQ(frame_->hostCalls.back(), "RebuildVideoWindows 1 0 2");
  EXPECT_EQ(ActiveId(), 33);
}

TEST_F(ChangeDeviceTest, PairedAndSharedDevicesJoinTheirCard) {
  // Two tuners of one board sharing their masks are listed once; ticking it runs both.
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT},
               {"s1", "Twin #1", "Twin 1", kDvbT, kSharesMask2},
               {"s2", "Twin #2", "Twin 2", kDvbT}},
              u"Alpha");
  EXPECT_EQ(Items(3470), (std::vector<std::u16string>{u"Alpha", u"Twin"}));
  ASSERT_EQ(Rows().size(), 1u);
  Tick(0);
  Click(3467);
  EXPECT_EQ(frame_->hostCalls.back(), "RebuildVideoWindows 0 1 2");
  EXPECT_EQ(RawValue(u"Device\\Twin #2", u"IsPipDevice"), std::vector<unsigned char>{1});
}

TEST_F(ChangeDeviceTest, HomeAsksOnlyForAChangedChoiceAndCancelKeepsTheStore) {
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc}}, u"Alpha");
  Active()->Save();
  EXPECT_EQ(frame_->messageBoxes, 0);
  Tick(0);
  frame_->messageBoxAnswers.push_back({2, CString()});
  Active()->Save();
  EXPECT_EQ(frame_->messageBoxes, 1);
  EXPECT_EQ(frame_->messageTexts[0], String(1047) + u"|" + String(528) + u"|1");
  EXPECT_FALSE(HasValue(u"Device\\Bravo", u"IsPipDevice"));
  EXPECT_TRUE(frame_->hostCalls.empty());
  frame_->messageBoxAnswers.push_back({1, CString()});
  Active()->Save();
  EXPECT_EQ(RawValue(u"Device\\Bravo", u"IsPipDevice"), std::vector<unsigned char>{1});
}

TEST_F(ChangeDeviceTest, RemovingTheLastWindowReturnsToTheFirstPage) {
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}}, u"Alpha");
  frame_->Host().SendMessage(1570, 0, 0);
  EXPECT_EQ(ActiveId(), 32);
}

TEST_F(ChangeDeviceTest, ADeviceChangeWithWindowsLeftListsTheDevicesAgain) {
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc}}, u"Alpha", {}, 1);
  frame_->Host().SendMessage(1570, 1, 0);
  EXPECT_EQ(ActiveId(), 36);
  EXPECT_EQ(Items(3470), (std::vector<std::u16string>{u"Alpha", u"Bravo"}));
  EXPECT_EQ(Rows(), (std::vector<std::u16string>{u"Bravo"}));
}

TEST_F(ChangeDeviceTest, ArrowKeysMoveBetweenTheButtonsTheBoxAndTheList) {
  struct Step {
    int from;
    UINT key;
    int to;
  };
  // Not in a wizard and no picture.
  constexpr Step kSteps[] = {{3470, VK_DOWN, 3472}, {3472, VK_DOWN, 3470}, {3470, VK_UP, 3472},
                             {3467, VK_LEFT, 3470}, {3468, VK_RIGHT, 3470}, {3470, VK_RIGHT, 3467},
                             {3467, VK_UP, 3468},   {3468, VK_DOWN, 3467}};
  OpenDevices({{"a", "Alpha", "Alpha", kDvbT}, {"b", "Bravo", "Bravo", kAtsc}}, u"Alpha");
  for (const Step& s : kSteps) {
    Focus(s.from);
    Key(s.key);
    CWnd* focus = CWnd::GetFocus();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->GetDlgCtrlID(), s.to) << s.from << " key " << s.key;
  }
  EXPECT_EQ(Page()->GetCheckList()->GetCurSel(), 0);
}

TEST(ChangeDeviceRules, BaseNames) {
  EXPECT_EQ(settings_menus::DeviceBaseName(CString(u"Twin #1")), CString(u"Twin "));
  EXPECT_EQ(settings_menus::DeviceBaseName(CString(u"Card#")), CString(u"Card#"));
  EXPECT_EQ(settings_menus::DeviceBaseName(CString(u"X")), CString(u""));
}

}  // namespace
}  // namespace change_device_test
}  // namespace menus_testing
