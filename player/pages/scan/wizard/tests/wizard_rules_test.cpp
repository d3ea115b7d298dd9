// The wizard's rules as tables: step words, LNB subtitles, device names, the source pages'
// labels and icons, and where the continue and user-option pages lead.
#include <gtest/gtest.h>

#include "player/device/card_info.h"
#include "player/pages/scan/wizard/tests/wizard_fixture.h"
#include "player/pages/scan/wizard/wizard_rules.h"

namespace wizard_rules_test {

namespace {

using wizard::DvbsStep;
using wizard_testing::Card;

// Every record the chain hands on survives its packing, and a two-field word reads as the scan
// page reads it (position in the low half, connection type in the high half).
TEST(WizardRulesTest, StepRecordsSurviveTheLinkersIntParameter) {
  constexpr struct {
    const char* what;
    DvbsStep step;
    bool four;
  } kCases[] = {
      {"166 -> 97 direct", {0, 1, 0, 0}, false},
      {"166 -> 97 motor before a position", {255, 2, 0, 0}, false},
      {"166 -> 97 switch", {1, 8, 0, 0}, false},
      {"97 -> 103 port 16 of a DiSEqC 1.1 switch", {16, 10, 0, 0}, false},
      {"103 -> 164 position 59", {59, 2, 0, 0}, false},
      {"98 -> 101 code -1", {3, -1, 0, 0}, false},
      {"96 -> next switch type minus 1", {0, 4, 0, 0}, false},
      {"97 -> 99 new satellite on a motor", {255, 1, 2, 0}, true},
      {"99 -> 100 existing satellite on port 7", {7, 2, 8, 0}, true},
      {"100 -> 99 back to list index 326", {12, 2, 10, 328}, true},
  };
  for (const auto& c : kCases) {
    if (c.four) {
      EXPECT_EQ(DvbsStep::Unpack4(c.step.Pack4()), c.step) << c.what;
      EXPECT_NE(c.step.Pack4(), 0) << c.what << ": the linker hands on no zero word";
    } else {
      const int word = c.step.Pack2();
      EXPECT_EQ(DvbsStep::Unpack2(word), c.step) << c.what;
      EXPECT_EQ(word & 0xFFFF, c.step.input) << c.what;
      EXPECT_EQ(word >> 16, c.step.second) << c.what;
    }
  }
}

// The LNB page's subtitle for every connection type and input the table names, and 120 outside.
TEST(WizardRulesTest, LnbSubtitlesFollowTheTable) {
  constexpr struct {
    int type;
    int inputs[17];  // subtitle for inputs 0 to 16
  } kCases[] = {
      {1, {362, 362, 362, 362, 362, 362, 362, 362, 362, 362, 362, 362, 362, 362, 362, 362, 362}},
      {2, {662, 662, 662, 662, 662, 662, 662, 662, 662, 662, 662, 662, 662, 662, 662, 662, 662}},
      {3, {120, 371, 372, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}},
      {4, {120, 373, 374, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}},
      {5, {120, 367, 368, 369, 370, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}},
      {6, {120, 363, 364, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}},
      {7, {120, 363, 364, 365, 366, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}},
      {8, {120, 363, 364, 365, 366, 666, 667, 668, 669, 120, 120, 120, 120, 120, 120, 120, 120}},
      {9, {120, 363, 364, 365, 366, 666, 667, 668, 669, 670, 671, 672, 673, 674, 675, 676, 677}},
      {10, {120, 363, 364, 365, 366, 666, 667, 668, 669, 670, 671, 672, 673, 674, 675, 676, 677}},
      {11, {120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}},
      {0, {120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120}},
  };
  for (const auto& c : kCases)
    for (int input = 0; input <= 16; ++input)
      EXPECT_EQ(wizard::LnbSubtitle(c.type, input), c.inputs[input]) << "type " << c.type << " input " << input;
}

// A paired card loses the "#1"-like end of its name; one that also shares its mask loses two more.
TEST(WizardRulesTest, DeviceNamesDropThePairSuffix) {
  EXPECT_EQ(wizard::WizardDeviceName(Card(u"Tuner A", wizard_testing::kDvbT)).GetString(), std::u16string(u"Tuner A"));
  EXPECT_EQ(wizard::WizardDeviceName(Card(u"Tuner #1", wizard_testing::kDvbT | wizard_testing::kPair)).GetString(),
            std::u16string(u"Tuner "));
  EXPECT_EQ(wizard::WizardDeviceName(Card(u"X", wizard_testing::kPair)).GetString(), std::u16string());
  KORVAN::DEVICE::CardInfo shared = Card(u"Dual #1 T", wizard_testing::kDvbT | wizard_testing::kPair);
  shared.SetSecondMask(1u << 29);
  EXPECT_EQ(wizard::WizardDeviceName(shared).GetString(), std::u16string(u"Dual "));
}

// The standards a source page lists, in order, with the icon and enabled state each gets.
TEST(WizardRulesTest, SourcePageLabelsAndIcons) {
  using wizard::StatusIcon;
  using namespace wizard_testing;
  const auto lines = wizard::StandardLines(Card(u"All", kAnalog | kDvbT | kDvbS | kDvbC | kAtsc | kDmbTh));
  std::vector<int> order;
  for (const auto& line : lines) order.push_back(line.sourceType);
  EXPECT_EQ(order, (std::vector<int>{1, 5, 7, 10, 6, 8}));
  EXPECT_EQ(lines[4].textId, 0) << "DVB-S shows \"(DVBS)\"";
  constexpr struct {
    int line, page;
    bool completed, grey;
    StatusIcon icon;
    bool enabled;
  } kCases[] = {
      {5, 5, false, false, StatusIcon::kCurrent, true},   // DVB-T page: its own line
      {7, 5, true, false, StatusIcon::kNone, false},      // DVB-C comes later
      {5, 7, true, false, StatusIcon::kDone, false},      // DVB-C page after DVB-T was walked
      {5, 7, false, false, StatusIcon::kNone, false},     // ... or skipped
      {1, 0, true, false, StatusIcon::kDone, false},      // completion: analog done
      {6, 0, false, false, StatusIcon::kNone, false},     // completion: DVB-S skipped
      {6, 6, false, true, StatusIcon::kCurrent, false},   // grey page: own icon, label disabled
      {1, 1, false, false, StatusIcon::kCurrent, true},
      {1, 1, false, true, StatusIcon::kCurrent, true},    // grey leaves analog alone
      {8, 6, true, false, StatusIcon::kNone, false},      // ATSC after DVB-S
      {6, 8, true, false, StatusIcon::kDone, false},
      {10, 4, true, false, StatusIcon::kDone, false},     // the FM page shows what is done
      {5, 1, true, false, StatusIcon::kNone, false},      // the analog page shows no digital tick
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(wizard::IconOf(c.line, c.page, c.completed), c.icon) << c.line << " on " << c.page;
    EXPECT_EQ(wizard::LineEnabled(c.line, c.page, c.grey), c.enabled) << c.line << " on " << c.page;
  }
}

// Where the continue page leads and what it hands on.
TEST(WizardRulesTest, ContinueChoices) {
  constexpr struct {
    bool another, viaButton;
    int value, type;
    int insert;
    bool nextGroup, withStep;
    DvbsStep step;
  } kCases[] = {
      {true, false, 7, 2, 97, false, true, {255, 2}},
      {true, false, 3, 8, 97, false, true, {1, 8}},
      {false, false, 3, 8, 68, false, true, {3, 8}},
      {false, true, 3, 8, 68, false, true, {3, 8}},
      {false, false, 7, 2, 0, true, false, {}},
      {false, true, 7, 2, 0, false, false, {}},
  };
  for (const auto& c : kCases) {
    const wizard::ContinueMove move = wizard::ContinueChoice(c.another, c.viaButton, c.value, c.type);
    EXPECT_EQ(move.insertPage, c.insert) << c.type << c.another;
    EXPECT_EQ(move.nextGroup, c.nextGroup) << c.type << c.another;
    EXPECT_EQ(move.withStep, c.withStep) << c.type << c.another;
    if (c.withStep) {
      EXPECT_EQ(move.step, c.step) << c.type << c.another;
    }
  }
}

TEST(WizardRulesTest, UserOptionTargets) {
  constexpr struct {
    int mode, option, page, code;
  } kCases[] = {{1, 0, 99, 1}, {1, 1, 101, -1}, {2, 0, 103, -1}, {2, 1, 99, 2}, {0, 1, 99, 0}};
  for (const auto& c : kCases) {
    const wizard::OptionMove move = wizard::UserOptionTarget(c.mode, c.option);
    EXPECT_EQ(move.page, c.page) << c.mode << "/" << c.option;
    EXPECT_EQ(move.code, c.code) << c.mode << "/" << c.option;
  }
}

}  // namespace

}  // namespace wizard_rules_test
