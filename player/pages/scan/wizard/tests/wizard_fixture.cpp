/*
 * Supplies the wizard page tests with a frame that doubles as the wizard's host and with a linker
 * over the registered wizard pages. MakeFrame builds the frame, the devices' keys and the pages;
 * StartWizard then hands the linker its groups, and OpenStep goes on from there to one page. The
 * host methods work on the frame's device table, its list of waiting indices and the current
 * index, which tests may also set directly.
 */
#include "player/pages/scan/wizard/tests/wizard_fixture.h"

#include "player/ui/pages/page_factory.h"

#include "platform/user/message.h"
#include "player/pages/scan/wizard/register_wizard_pages.h"

namespace wizard_testing {

namespace {
// Built once on first use and shared by every frame; the static keeps it alive for the pages
// opened from it.
const PageFactory& WizardFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterWizardPages(f);
    return f;
  }();
  return factory;
}

}  // namespace

KORVAN::DEVICE::CardInfo Card(const char16_t* name, DWORD mask) {
  KORVAN::DEVICE::CardInfo card(0, CString(name), CString(name), CString(name), 0, 0);
  card.SetInputMask(mask);
  return card;
}

// An empty list returns -1 and leaves the current device and its name as they were. Each entry of
// the list must be a valid index into devices, since it is used unchecked here.
int WizardFrame::TakeNextWizardDevice() {
  if (waiting.empty()) return -1;
  current = waiting.front();
  waiting.erase(waiting.begin());
  deviceName = devices[static_cast<size_t>(current)].card.GetDeviceName();
  return current;
}

std::vector<KORVAN::DEVICE::CardInfo> WizardFrame::GetWaitingWizardCards() {
  std::vector<KORVAN::DEVICE::CardInfo> cards;
  for (int i : waiting) cards.push_back(devices[static_cast<size_t>(i)].card);
  return cards;
}

bool WizardFrame::GetCurrentCard(KORVAN::DEVICE::CardInfo* card) {
  if (current < 0 || static_cast<size_t>(current) >= devices.size()) return false;
  *card = devices[static_cast<size_t>(current)].card;
  return true;
}

// Here the pairing comes from the test's flag alone, not from the cards' masks. With First flagged
// at index 0 and Partner at index 1, current 0 gives "Partner"; the last device has no partner.
CString WizardFrame::GetPartnerDeviceName() {
  if (current < 0 || static_cast<size_t>(current) + 1 >= devices.size()) return CString();
  if (!devices[static_cast<size_t>(current)].pairedWithNext) return CString();
  return devices[static_cast<size_t>(current) + 1].card.GetDeviceName();
}

void WizardPageTest::TearDown() {
  // The wizard ends while its pages still exist, and the pages close before the frame, to which
  // they were given a plain pointer.
  if (linker_ != nullptr && linker_->IsWizardActive()) linker_->EndWizard();
  ClosePages();
  frame_.reset();
  CloseSkin();
  Pump();
  DvbsPageTest::TearDown();
}

// Drops the previous wizard, pages and frame first, so one test can call it several times. With no
// devices given, a single DVB-S card named "Card" stands in.
bool WizardPageTest::MakeFrame(std::vector<TestDevice> devices, std::vector<int> waiting) {
  if (linker_ != nullptr && linker_->IsWizardActive()) linker_->EndWizard();
  ClosePages();
  frame_.reset();
  Pump();
  OpenSkin(SKIN_APP_FOLDER, 0, 1033);
  if (HasFatalFailure()) return false;
  frame_ = std::make_unique<WizardFrame>(holder_.get(), 1280, 1024);
  frame_->deviceName = u"Card";
  frame_->configure = store_.get();
  if (devices.empty()) devices.push_back({Card(u"Card", kDvbS)});
  // Gives each device a key under its card's name, by which the tests open it later; the returned
  // key object is not kept.
  for (const TestDevice& device : devices) delete store_->CreateDeviceKey(device.card.GetDeviceName());
  frame_->devices = std::move(devices);
  frame_->waiting = std::move(waiting);
  OpenPages(frame_.get(), WizardFactory());
  // The settings menu underneath, for the wizard's end to come back to.
  return linker_->ActivatePage(38, nullptr) != FALSE;
}

bool WizardPageTest::StartWizard(const WizardGroups& groups) {
  if (frame_ == nullptr && !MakeFrame()) return false;
  linker_->SetWizardPages(groups);
  if (!linker_->StartWizard()) return false;
  Pump();
  // Empty groups, or an empty first group, count as a failure even when the linker has started.
  return !groups.empty() && !groups[0].empty() && ActiveId() == groups[0][0];
}

bool WizardPageTest::OpenStep(int pageId, int param, WizardGroups after) {
  // A blank step before the page hands it the step word as the chain's pages do.
  WizardGroups groups{{95, pageId}};
  for (auto& group : after) groups.push_back(group);
  if (!StartWizard(groups)) return false;
  linker_->WizardNext(param);
  Pump();
  return ActiveId() == pageId;
}

int WizardPageTest::CountInSequence(int pageId) const {
  int n = 0;
  for (const auto& group : linker_->GetWizardSequence())
    for (int id : group) n += id == pageId ? 1 : 0;
  return n;
}

}  // namespace wizard_testing
