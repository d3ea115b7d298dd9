// What the wizard page tests share besides the DVB-S set-up fixture (a real configuration store
// with a satellite folder): the staged skin on a test frame that is also the wizard's host (a list
// of waiting devices with real card descriptors), and a linker over the real page makers running
// a wizard sequence.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/device/card_info.h"
#include "player/pages/scan/dish/tests/dvbs_page_fixture.h"
#include "player/pages/scan/wizard/wizard_host.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"

namespace wizard_testing {

using dvbs_testing::ShownBox;

// One device of the test's run.
struct TestDevice {
  KORVAN::DEVICE::CardInfo card;
  bool pairedWithNext = false;
};

class WizardFrame : public CTestFrame, public IWizardHost {
 public:
  using CTestFrame::CTestFrame;

  IWizardHost* GetWizardHost() override { return this; }
  int TakeNextWizardDevice() override;
  std::vector<KORVAN::DEVICE::CardInfo> GetWaitingWizardCards() override;
  bool GetCurrentCard(KORVAN::DEVICE::CardInfo* card) override;
  CString GetPartnerDeviceName() override;
  int ShowMessageBox(const CString& text, const CString& caption, int, bool) override {
    boxes.push_back({text.GetString(), caption.GetString()});
    return answer;
  }

  std::vector<TestDevice> devices;  // every device, by index
  std::vector<int> waiting;         // the run's list
  int current = 0;
  std::vector<ShownBox> boxes;
  int answer = 1;
};

// A card named `name` offering the standards of `mask` (the input mask's bits).
KORVAN::DEVICE::CardInfo Card(const char16_t* name, DWORD mask);
// Input-mask bits.
inline constexpr DWORD kAnalog = 1u << 0, kDvbT = 1u << 4, kDvbS = 1u << 5, kDvbC = 1u << 6, kAtsc = 1u << 7,
                       kDmbTh = 1u << 24, kPair = 1u << 31;

class WizardPageTest : public dvbs_testing::DvbsPageTest {
 protected:
  WizardPageTest() : DvbsPageTest("scan-wizard", "wizard") {}
  void TearDown() override;
  // The skin and frame over the main menu, the run's devices given; false when it fails.
  bool MakeFrame(std::vector<TestDevice> devices = {}, std::vector<int> waiting = {});
  // Starts a wizard of these groups; false when its first page is not active.
  bool StartWizard(const WizardGroups& groups);
  // Opens page `pageId` as the only step of a wizard, with a step word handed in first.
  bool OpenStep(int pageId, int param = 0, WizardGroups after = {});
  int CountInSequence(int pageId) const;
  // The id the linker entered (the source pages share one page object's id).
  int ActiveId() const { return linker_->GetActivePageId(); }

  std::unique_ptr<WizardFrame> frame_;
};

}  // namespace wizard_testing
