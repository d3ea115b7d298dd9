// What the wizard page tests share: the staged skin on a test frame that is also the wizard's
// host (a list of waiting devices with real card descriptors), a real configuration store with
// a satellite folder, and a linker over the real page makers running a wizard sequence.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/wizard/wizard_host.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

namespace wizard_testing {

struct ShownBox {
  std::u16string text, caption;
};

// One device of the test's run.
struct TestDevice {
  KORVAN::DEVICE::CardInfo card;
  bool pairedWithNext = false;
};

class WizardFrame : public CTestFrame, public IWizardHost {
 public:
  using CTestFrame::CTestFrame;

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

class WizardPageTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The skin and frame over the main menu, the run's devices given; false when it fails.
  bool MakeFrame(std::vector<TestDevice> devices = {}, std::vector<int> waiting = {});
  // Starts a wizard of these groups; false when its first page is not active.
  bool StartWizard(const WizardGroups& groups);
  // Opens page `pageId` as the only step of a wizard, with a step word handed in first.
  bool OpenStep(int pageId, int param = 0, WizardGroups after = {});
  int ActiveId() const { return linker_->GetActivePageId(); }
  void SetDeviceValue(const char16_t* name, DWORD value);
  DWORD DeviceValue(const char16_t* name, DWORD fallback = 0xFFFFFFFF) const;
  BYTE DeviceByte(const char16_t* name, BYTE fallback = 0xEE) const;
  CString SatName(int n, bool motor);
  void PutSatName(int n, bool motor, const CString& name);
  bool ReadLnb(int n, bool motor, LnbInfo* lnb);
  void PutLnb(int n, bool motor, const LnbInfo& lnb);
  bool SubkeyExists(const std::u16string& path) const;
  CString Folder() const;
  CString AddSatellite(const char16_t* name, int position, std::vector<std::pair<int, int>> transponders = {{11362000, 1}});
  void Click(int id);
  void Select(int id, int index);
  void SetText(int id, const char16_t* text);
  std::u16string Text(int id) const;
  std::vector<std::u16string> Items(int id) const;
  int Sel(int id) const;
  bool Enabled(int id) const;
  bool Visible(int id) const;
  bool Checked(int id) const;
  CWnd* Ctrl(int id) const { return frame_->Host().GetDlgItem(id); }
  int FocusedId() const;
  void Key(UINT key);
  void Pump();
  CVylPage* Active() const { return linker_->GetActivePage(); }
  int CountInSequence(int pageId) const;
  void KeepPicture(const char* name);

  std::filesystem::path folder_;
  std::unique_ptr<CVylConfigure> store_;
  std::unique_ptr<CResHolder> holder_;
  std::unique_ptr<WizardFrame> frame_;
  std::unique_ptr<CPageLinker> linker_;
};

}  // namespace wizard_testing
