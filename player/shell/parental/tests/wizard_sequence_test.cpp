// The first-run wizard: which devices run it and the page groups each gets; declining.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/process_home.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/shell/parental/audio_cycle.h"
#include "player/shell/parental/wizard_sequence.h"

namespace wizard_sequence_test {

namespace {

using KORVAN::DEVICE::CardInfo;
using parental::WizardDevice;
using parental::WizardPageGroups;
using parental::WizardWindow;

// Each constant is one bit of the input mask. kCap10 and kCap11 are capabilities rather than
// standards, and together they decide page 87.
constexpr DWORD kAnalog = 1u << 0, kDvbt = 1u << 4, kDvbs = 1u << 5, kDvbc = 1u << 6, kAtsc = 1u << 7,
                kCap10 = 1u << 10, kCap11 = 1u << 11, kAtscQam = 1u << 15, kDmbth = 1u << 24;

// The mask is all these cards have, so whether the current card is dual-CAM is passed to the
// builder separately.
CardInfo Card(DWORD mask) {
  CardInfo card;
  card.SetInputMask(mask);
  return card;
}

// Brackets keep the group borders visible, so the comparison catches a page placed in the wrong
// group as well as a wrong order.
std::string Text(const WizardPageGroups& groups) {
  std::string text;
  for (const auto& group : groups) {
    text += "[";
    for (size_t i = 0; i < group.size(); ++i) text += (i ? "," : "") + std::to_string(group[i]);
    text += "]";
  }
  return text;
}

TEST(WizardGroupsTest, GroupsByDevicesAndCapabilities) {
  struct Case {
    const char* what;
    std::vector<WizardDevice> listed;
    bool currentDualCam;
    const char* groups;
  };
  // Page 95 stands before each device and once at the end when more than one device is listed or
  // the only one is not active. An unreadable card still counts towards the list size, though it
  // gets no pages of its own.
  const Case kCases[] = {
      {"one active analog device", {{u"A", Card(kAnalog), false}}, false, "[50][90,40,41][89]"},
      {"loopback audio by capability", {{u"A", Card(kAnalog | kCap10), false}}, false, "[50][90,87,40,41][89]"},
      {"no loopback with bit 11", {{u"A", Card(kAnalog | kCap10 | kCap11), false}}, false, "[50][90,40,41][89]"},
      {"two devices", {{u"A", Card(kAnalog), false}, {u"B", Card(kDvbt), false}}, false,
       "[95][50][90,40,41][89][95][50][92,48][89][95]"},
      {"one device not the active one", {{u"B", Card(kDvbc), false}}, false, "[95][50][160,172,162][89][95]"},
      {"every standard", {{u"A", Card(kAnalog | kDvbt | kDvbc | kDvbs | kAtsc | kAtscQam | kDmbth), false}}, false,
       "[50][90,40,41][92,48][160,172,162][93,166,97][94,84,62][117,115][89]"},
      {"ATSC without QAM", {{u"A", Card(kAtsc), false}}, false, "[50][94,62][89]"},
      {"CAM page for a dual-CAM current card", {{u"A", Card(kDvbc), true}}, true, "[50][168][160,172,162][89]"},
      {"no CAM page on another current card", {{u"A", Card(kDvbc), true}}, false, "[50][160,172,162][89]"},
      {"no CAM page without slot 1", {{u"A", Card(kDvbc), false}}, true, "[50][160,172,162][89]"},
      {"an unreadable card is skipped", {{u"A", std::nullopt, false}, {u"B", Card(kDvbt), false}}, false,
       "[95][50][92,48][89][95]"},
      {"nothing listed", {}, false, ""},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Text(parental::BuildWizardGroups(c.listed, u"A", c.currentDualCam)), c.groups) << c.what;
  }
}

TEST(WizardGroupsTest, DevicesThatRunTheWizard) {
  struct Case {
    const char* what;
    std::vector<WizardWindow> windows;
    std::vector<int> listed;
  };
  // In the third row the listed Card#7#0 is cut to Card#7, which occurs in Card#7#1 but not in
  // Other#8#0, so only the latter is added. In the last row Card# stays whole; cut by two
  // characters it would be Car, and Car#y would wrongly count as the same card.
  const Case kCases[] = {
      {"in order, active first",
       {{u"X#1#a", false, false, TRUE}, {u"Active", false, false, TRUE}, {u"Y#2#a", false, false, TRUE}},
       {1, 0, 2}},
      {"set up before, no key, second combo half",
       {{u"X#1#a", false, false, FALSE}, {u"Y#2#a", false, false, std::nullopt}, {u"Z#3#b", true, false, TRUE}},
       {}},
      {"a tuner of a listed card is set up with it",
       {{u"Card#7#0", false, false, TRUE}, {u"Card#7#1", false, true, TRUE}, {u"Other#8#0", false, true, TRUE}},
       {0, 2}},
      {"a sharing device is never the first listed",
       {{u"Card#7#1", false, true, TRUE}, {u"Solo#9#0", false, false, TRUE}}, {1}},
      {"a name ending in # is compared whole",
       {{u"Card#", false, false, TRUE}, {u"Card#x", false, true, TRUE}, {u"Car#y", false, true, TRUE}}, {0, 2}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(parental::ChooseWizardWindows(c.windows, u"Active"), c.listed) << c.what;
  }
}

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";

TEST(WizardDeclineTest, OptionZeroClearsFirstRunAndOneKeepsIt) {
  static bool once = [] {
    MakeProcessHome("wizard-decline");
    return true;
  }();
  (void)once;
  // The store is emptied and opened again for each option, so neither pass sees the flags of the
  // other.
  for (const int option : {1, 0}) {
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    HKEY machine = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &machine,
                              nullptr),
              ERROR_SUCCESS);
    RegCloseKey(machine);
    CVylConfigure store;
    ASSERT_TRUE(store.Init());
    const std::vector<CString> names = {u"Card#7#0", u"Other#8#0"};
    for (const CString& name : names) {
      CVylRegKey* key = store.CreateDeviceKey(name);
      // Both devices start with the flag set, so that keeping it and clearing it give different
      // results.
      ASSERT_EQ(store.SetIsFirstRun(key, TRUE), ERROR_SUCCESS);
      store.CloseDeviceKey(key);
    }
    parental::DeclineWizard(store, names, option);
    for (const CString& name : names) {
      // The flag is read back through a newly opened key, after the one used for writing was
      // closed.
      CVylRegKey* key = store.OpenDeviceKey(name);
      // 2 is neither expected value, so a getter that reports success without writing would fail
      // the check.
      BOOL firstRun = 2;
      ASSERT_EQ(store.GetIsFirstRun(key, firstRun), ERROR_SUCCESS);
      EXPECT_EQ(firstRun, option == 0 ? FALSE : TRUE) << option;
      store.CloseDeviceKey(key);
    }
  }
}

TEST(AudioCycleTest, DvdStreamsCycle) {
  struct Case {
    int available;
    const char* sequence;  // from stream 0, six presses
  };
  // From stream 0, three streams give 1, 2, 0 and start again. With one stream or none the answer
  // stays 0.
  constexpr Case kCases[] = {{2, "101010"}, {1, "000000"}, {3, "120120"}, {0, "000000"}};
  for (const Case& c : kCases) {
    int current = 0;
    std::string seen;
    for (int press = 0; press < 6; ++press) {
      current = parental::NextDvdAudioStream(current, c.available);
      seen += std::to_string(current);
    }
    EXPECT_EQ(seen, c.sequence) << c.available;
  }
}

}  // namespace

}  // namespace wizard_sequence_test
