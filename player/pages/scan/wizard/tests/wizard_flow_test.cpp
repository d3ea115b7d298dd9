// The wizard's device, source and completion pages on the test frame, with the linker walking
// real groups: which device each step sets up, the standards and their icons, and the first-run
// flags the completion page clears.
#include "player/pages/scan/wizard/device_page.h"
#include "player/pages/scan/wizard/source_page.h"
#include "player/pages/scan/wizard/tests/wizard_fixture.h"
#include "player/ui/controls/lists/icon_ctrl.h"

namespace wizard_flow_test {

namespace {

using namespace wizard_testing;

constexpr int kBack = 3811, kNext = 3812, kSkip = 3813, kFinish = 3814, kFinish2 = 3839;

class WizardFlowTest : public WizardPageTest {
 protected:
  BYTE FirstRun(const char16_t* device) {
    CVylRegKey* key = store_->OpenDeviceKey(CString(device));
    BOOL flag = 7;
    if (key == nullptr || store_->GetIsFirstRun(key, flag) != ERROR_SUCCESS) flag = 9;
    if (key != nullptr) store_->CloseDeviceKey(key);
    return static_cast<BYTE>(flag);
  }
  // The icon beside a label: 0 none, 1 current (animated), 2 done.
  int IconBeside(int label) {
    auto* page = dynamic_cast<CSettingWizardSourcePage*>(Active());
    if (page == nullptr) return -1;
    for (const auto& icon : page->Icons())
      if (icon->label == label) return icon->current ? 1 : 2;
    return 0;
  }
};

// Seven devices waiting: the device page names the first five; it keeps its device through
// Back and Next; the run's last device page offers only Finish.
TEST_F(WizardFlowTest, DevicePageNamesFiveOfSevenWaitingDevices) {
  std::vector<TestDevice> devices;
  for (int i = 0; i < 8; ++i) {
    const std::u16string name = u"Tuner " + std::u16string(1, static_cast<char16_t>(u'A' + i));
    devices.push_back({Card(name.c_str(), kDvbT)});
  }
  ASSERT_TRUE(MakeFrame(devices, {0, 1, 2, 3, 4, 5, 6, 7}));
  ASSERT_TRUE(StartWizard({{95, 50}, {89}}));
  EXPECT_EQ(Text(3827), u"Tuner A");
  const std::u16string kExpected[5] = {u"Tuner B", u"Tuner C", u"Tuner D", u"Tuner E", u"Tuner F"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Text(CSettingWizardDevicePage::kWaitingLabels[i]), kExpected[i]);
    EXPECT_TRUE(Visible(CSettingWizardDevicePage::kWaitingLabels[i]));
  }
  EXPECT_FALSE(Visible(kFinish));
  EXPECT_EQ(frame_->toolButtons[3006], 1);
  KeepPicture("95_seven_waiting");
  linker_->WizardNext(0);
  Pump();
  EXPECT_EQ(frame_->toolButtons[3006], 3);
  Click(kBack);
  ASSERT_EQ(ActiveId(), 95);
  EXPECT_EQ(Text(3827), u"Tuner A") << "Back does not take another device";
  EXPECT_EQ(frame_->waiting.size(), 7u);

  ASSERT_TRUE(MakeFrame({{Card(u"Card", kDvbT)}}, {}));
  ASSERT_TRUE(StartWizard({{95}}));
  EXPECT_EQ(Text(3826), u"Every device is set up.");
  EXPECT_FALSE(Visible(3827));
  EXPECT_FALSE(Visible(kNext));
  EXPECT_FALSE(Visible(kFinish2));
  EXPECT_TRUE(Visible(kFinish));
  EXPECT_EQ(FocusedId(), kFinish);
}

// A DVB-T and DVB-C card: the DVB-T page animates its own line; after the DVB-T group was walked
// the DVB-C page ticks it, after it was skipped not; the completion page names the device.
TEST_F(WizardFlowTest, SourcePagesShowWhatIsDoneAndWhatIsNext) {
  for (bool walk : {true, false}) {
    ASSERT_TRUE(MakeFrame({{Card(u"Card", kDvbT | kDvbC)}}, {0}));
    ASSERT_TRUE(StartWizard({{92, 48}, {160, 172, 162}, {89}}));
    EXPECT_EQ(Text(3815), u"Digital TV channels");
    EXPECT_TRUE(Enabled(3815));
    EXPECT_FALSE(Enabled(3816));
    EXPECT_EQ(IconBeside(3815), 1);
    EXPECT_EQ(IconBeside(3816), 0);
    EXPECT_FALSE(Visible(3817));
    EXPECT_FALSE(Visible(kFinish));
    if (walk) {
      Click(kNext);
      Click(kNext);
    } else {
      Click(kSkip);
    }
    ASSERT_EQ(ActiveId(), 160);
    EXPECT_FALSE(Enabled(3815));
    EXPECT_TRUE(Enabled(3816));
    EXPECT_EQ(IconBeside(3815), walk ? 2 : 0) << (walk ? "walked" : "skipped");
    EXPECT_EQ(IconBeside(3816), 1);
    KeepPicture(walk ? "source_dvbc_after_dvbt" : "source_dvbc_after_skip");
    Click(kSkip);
    ASSERT_EQ(ActiveId(), 89);
    EXPECT_EQ(Text(3825), u"The set-up of Card is complete.");
    EXPECT_FALSE(Enabled(kNext));
    EXPECT_FALSE(Visible(kNext)) << "Finish stands in its place";
    EXPECT_FALSE(Enabled(kSkip));
    EXPECT_TRUE(Visible(kFinish));
    EXPECT_FALSE(Visible(kFinish2));
    EXPECT_EQ(IconBeside(3815), walk ? 2 : 0);
    EXPECT_EQ(IconBeside(3816), 0) << "DVB-C was skipped";
    KeepPicture(walk ? "completion_walked" : "completion_skipped");
  }
}

// The grey variant (page 105): every digital line disabled, its own still animated.
TEST_F(WizardFlowTest, GreyVariantDisablesTheDigitalLines) {
  ASSERT_TRUE(MakeFrame({{Card(u"Card", kAnalog | kDvbS)}}, {0}));
  ASSERT_TRUE(StartWizard({{105}, {89}}));
  EXPECT_EQ(Text(3816), u"(DVBS)");
  EXPECT_FALSE(Enabled(3816));
  EXPECT_FALSE(Enabled(3815));
  EXPECT_EQ(IconBeside(3816), 1);
}

// Finish on the completion page clears the device's flag (and its partner's); with a second
// device it opens that device's page, with none it ends the wizard.
TEST_F(WizardFlowTest, FinishClearsTheFlagAndMovesToTheNextDevice) {
  TestDevice first{Card(u"First", kDvbT)};
  first.pairedWithNext = true;
  ASSERT_TRUE(MakeFrame({first, {Card(u"Partner", kDvbT)}, {Card(u"Second", kDvbT)}}, {0, 2}));
  for (const char16_t* name : {u"First", u"Partner", u"Second"}) {
    CVylRegKey* key = store_->OpenDeviceKey(CString(name));
    store_->SetIsFirstRun(key, TRUE);
    store_->CloseDeviceKey(key);
  }
  ASSERT_TRUE(StartWizard({{95}, {89}, {95}, {89}, {95}}));
  Click(kNext);
  ASSERT_EQ(ActiveId(), 89);
  Click(kFinish);
  EXPECT_EQ(FirstRun(u"First"), 0);
  EXPECT_EQ(FirstRun(u"Partner"), 0);
  EXPECT_EQ(FirstRun(u"Second"), 1);
  ASSERT_EQ(ActiveId(), 95);
  EXPECT_EQ(Text(3827), u"Second");
  Click(kNext);
  Click(kFinish);
  EXPECT_EQ(FirstRun(u"Second"), 0);
  ASSERT_EQ(ActiveId(), 95);
  EXPECT_EQ(Text(3826), u"Every device is set up.");
  Click(kFinish);
  EXPECT_FALSE(linker_->IsWizardActive());
  // The only device of a run: Finish ends the wizard at once.
  ASSERT_TRUE(MakeFrame({{Card(u"Card", kDvbT)}}, {}));
  ASSERT_TRUE(StartWizard({{50}, {89}}));
  Click(kNext);
  Click(kFinish);
  EXPECT_FALSE(linker_->IsWizardActive());
  EXPECT_EQ(FirstRun(u"Card"), 0);
}

}  // namespace

}  // namespace wizard_flow_test
