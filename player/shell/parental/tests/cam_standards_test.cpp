// Dual-CAM standards: the choice as a table, and the whole call over a real store on a card
// whose CAM calls are recorded.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/shell/parental/cam_standards.h"

namespace cam_standards_test {

namespace {

using parental::CamSlotSetting;
using parental::CamStandards;

// Checks the choice without a card or store. The third number of the result follows the input, not
// the requested standard: inputs 7, 8 and 13 give 4 and the others 1. With CAM mode on, inputs 1,
// 2, 11 and 12 give (0, 0, 1); with it off, 1 and 12 keep slot 1 and zero only slot 2.
TEST(CamStandardsTest, ChoiceByInputAndCamMode) {
  struct Case {
    int requested, input;
    bool camMode;
    CamStandards expected;
  };
  // The third number of each setting is the one that reaches the result, as 3 and 5. The 7s and 8s
  // would show up in a result if a wrong element were taken.
  const CamSlotSetting slot1{7, 7, 3}, slot2{8, 8, 5};
  constexpr Case kCases[] = {
      {1, 5, false, {3, 5, 1}},  {4, 5, false, {3, 5, 1}},  {1, 7, false, {3, 5, 4}}, {1, 7, true, {3, 5, 4}},
      {1, 6, false, {3, 5, 1}},  {4, 8, false, {3, 5, 4}},  {1, 1, true, {0, 0, 1}},  {4, 12, true, {0, 0, 1}},
      {4, 11, true, {0, 0, 1}},  {4, 2, true, {0, 0, 1}},   {4, 1, false, {3, 0, 1}}, {4, 12, false, {3, 0, 1}},
      {4, 13, true, {3, 5, 4}},  {1, 10, false, {3, 5, 1}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(parental::ChooseCamStandards(c.requested, c.input, c.camMode, slot1, slot2), c.expected)
        << "input " << c.input << " cam mode " << c.camMode << " requested " << c.requested;
  }
}

// The card's CAM calls, recorded; what it answers is set by the test.
class RecordingCamCard : public parental::ICamCard {
 public:
  bool GetIdentCode(int& code) override {
    calls.push_back("ident");
    if (!ident) return false;
    code = *ident;
    return true;
  }
  bool IsSupportDualCam() override {
    calls.push_back("dual");
    return dual;
  }
  // Both slots are written even when the call reports failure, so a caller that overlooked the
  // return value would go on and be noticed.
  bool GetCamSlotsExistence(int& slot1, int& slot2) override {
    calls.push_back("slots");
    slot1 = has1;
    slot2 = has2;
    return slotsRead;
  }
  bool SetCamStandard(const CamStandards& standards) override {
    calls.push_back("set");
    // Recorded before the answer is given, so a refused setting is still counted as sent.
    sent.push_back(standards);
    return accepts;
  }
  // The defaults describe a card that passes every check; each test changes only what it is about.
  std::optional<int> ident = 162;
  bool dual = true, slotsRead = true, accepts = true;
  int has1 = 1, has2 = 1;
  std::vector<const char*> calls;
  std::vector<CamStandards> sent;
};

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

class CamApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static initialiser runs once per process, so all tests of this fixture share one home.
    static bool once = [] {
      MakeProcessHome("cam-standards");
      return true;
    }();
    (void)once;
    // Slots stored by an earlier test would otherwise survive, and the tests on unreadable slots
    // need them missing.
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(machine);
    ASSERT_TRUE(store_.Init());
    CVylRegKey* key = store_.CreateDeviceKey(u"Dual#CAM#0");
    ASSERT_NE(key, nullptr);
    store_.CloseDeviceKey(key);
  }
  void StoreSlot(int slot, const CamSlotSetting& setting) {
    CVylRegKey* key = store_.OpenDeviceKey(u"Dual#CAM#0");
    ASSERT_EQ(store_.SetCamSlot(key, slot, setting.data()), ERROR_SUCCESS);
    store_.CloseDeviceKey(key);
  }
  // Page 3, the default, is one on which an unreadable slot 1 asks nothing. The callbacks count
  // their calls in the fixture, so a test that makes several calls must reset the counters itself.
  parental::CamStandardsContext Context(int input, bool camMode = false, int page = 3) {
    parental::CamStandardsContext c;
    c.store = &store_;
    c.deviceName = u"Dual#CAM#0";
    c.inputType = input;
    c.camMode = camMode;
    c.activePageId = page;
    c.askForCamPage = [this] {
      ++asked;
      return answer;
    };
    c.openCamPage = [this] { ++opened; };
    return c;
  }
  CVylConfigure store_;
  // 7 is the answer No and 6 is Yes.
  int asked = 0, opened = 0, answer = 7;
};

TEST_F(CamApplyTest, OnlyDualCamCodesAreAsked) {
  struct Case {
    std::optional<int> ident;
    bool dual;
    int result;
  };
  // Codes next to the accepted 162 and 607 are included to catch a range check. The result doubles
  // as the number of settings sent, 1 or 0.
  const Case kCases[] = {{162, true, 1}, {607, true, 1}, {161, true, 0}, {608, true, 0},
                         {std::nullopt, true, 0}, {162, false, 0}, {0, true, 0}};
  StoreSlot(0, {0, 0, 1});
  StoreSlot(1, {0, 0, 4});
  for (const Case& c : kCases) {
    RecordingCamCard card;
    card.ident = c.ident;
    card.dual = c.dual;
    EXPECT_EQ(parental::ApplyCamStandards(1, card, Context(5)), c.result) << c.ident.value_or(-1);
    EXPECT_EQ(card.sent.size(), static_cast<size_t>(c.result)) << c.ident.value_or(-1);
  }
}

TEST_F(CamApplyTest, StoredSlotsGoToTheCard) {
  StoreSlot(0, {9, 9, 1});
  StoreSlot(1, {9, 9, 4});
  struct Case {
    int requested, input;
    bool camMode;
    CamStandards sent;
  };
  // With 1 and 4 stored, input 7 sends (1, 4, 4) and input 5 sends (1, 4, 1): only the last number
  // depends on the input here.
  constexpr Case kCases[] = {
      {1, 7, false, {1, 4, 4}}, {1, 5, false, {1, 4, 1}}, {1, 1, true, {0, 0, 1}}, {1, 12, true, {0, 0, 1}},
      {4, 1, false, {1, 0, 1}}, {4, 8, false, {1, 4, 4}},
  };
  for (const Case& c : kCases) {
    RecordingCamCard card;
    EXPECT_EQ(parental::ApplyCamStandards(c.requested, card, Context(c.input, c.camMode)), 1);
    ASSERT_EQ(card.sent.size(), 1u);
    EXPECT_EQ(card.sent[0], c.sent) << "input " << c.input;
  }
  RecordingCamCard refusing;
  refusing.accepts = false;
  EXPECT_EQ(parental::ApplyCamStandards(1, refusing, Context(5)), 0);
  RecordingCamCard unreadable;
  unreadable.slotsRead = false;
  EXPECT_EQ(parental::ApplyCamStandards(1, unreadable, Context(5)), 0);
  EXPECT_TRUE(unreadable.sent.empty());
}

// Input 8 would normally end in 4, so the 1 at the end shows that an unreadable slot 2 replaces
// the last number as well as its own. Only slot 1 leads to a question, hence no count in asked.
TEST_F(CamApplyTest, UnreadableSlotTwoIsOneOneOne) {
  StoreSlot(0, {0, 0, 4});
  RecordingCamCard card;
  EXPECT_EQ(parental::ApplyCamStandards(1, card, Context(8)), 1);
  ASSERT_EQ(card.sent.size(), 1u);
  EXPECT_EQ(card.sent[0], (CamStandards{4, 1, 1}));
  EXPECT_EQ(asked, 0);
}

// An unreadable slot 1 asks only on pages 2 and 13; Yes opens page 168 and stops, No goes on
// with (0, 0, 0).
TEST_F(CamApplyTest, UnreadableSlotOneAsksOnTheTvPages) {
  StoreSlot(1, {0, 0, 4});
  struct Case {
    int page, answer;
    int result, asked, opened;
    size_t sent;
  };
  // On page 3 the answer is set to Yes and still nothing opens, because the question is not put.
  // Where Yes is given on pages 2 and 13, the call returns 0 and the card gets nothing.
  constexpr Case kCases[] = {
      {2, 6, 0, 1, 1, 0}, {13, 6, 0, 1, 1, 0}, {2, 7, 1, 1, 0, 1}, {3, 6, 1, 0, 0, 1}, {168, 6, 1, 0, 0, 1},
  };
  for (const Case& c : kCases) {
    asked = opened = 0;
    answer = c.answer;
    RecordingCamCard card;
    EXPECT_EQ(parental::ApplyCamStandards(1, card, Context(7, false, c.page)), c.result) << c.page;
    EXPECT_EQ(asked, c.asked) << c.page;
    EXPECT_EQ(opened, c.opened) << c.page;
    ASSERT_EQ(card.sent.size(), c.sent) << c.page;
    if (c.sent) {
      EXPECT_EQ(card.sent[0], (CamStandards{0, 4, 4}));
    }
  }
  // Slot 1 absent: nothing is read for it and nothing asked.
  RecordingCamCard card;
  // Page 2 would ask about an unreadable slot 1, so the successful call shows that an absent slot
  // is not treated as an unreadable one.
  card.has1 = 0;
  EXPECT_EQ(parental::ApplyCamStandards(1, card, Context(7, false, 2)), 1);
  EXPECT_EQ(card.sent[0], (CamStandards{0, 4, 4}));
}

}  // namespace

}  // namespace cam_standards_test
