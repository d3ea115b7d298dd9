// The main window's first-run wizard: the devices still to be set up asked about, their page
// groups handed to the page linker, and the current device switched as the wizard walks them.
#include "player/base/vyl_configure.h"
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/parental/wizard_sequence.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"

namespace {

constexpr int kAnswerYes = 6;
constexpr int kYesNoQuestion = 36;
constexpr int kWizardButton = 3005;

}  // namespace

namespace {

// The devices of the windows, by their display names.
std::vector<CString> WindowDeviceNames(CVylControl* control, const std::vector<CVideoWnd*>& windows) {
  std::vector<CString> names;
  for (CVideoWnd* window : windows) {
    if (window != nullptr) names.push_back(control->GetDeviceDisplayName(window->GetDeviceNumber()));
  }
  return names;
}

// The question before a wizard; false when declined (with option 0 the devices are not asked
// again). `notAgain` says whether "do not show this again" came back ticked.
bool AskForWizard(CMainFrame& frame, CResHolder* holder, CVylConfigure* store, CVylControl* control,
                  const std::vector<CVideoWnd*>& windows, bool* notAgain) {
  CString text, caption;
  if (holder != nullptr) {
    holder->LoadStrById(1039, text);
    holder->LoadStrById(480, caption);
  }
  // The option starts at 1 and makes the box offer "do not ask again"; ticked, it comes back 0.
  const int answer = frame.ShowMessageBox(text, caption, kYesNoQuestion, 1, 0);
  const int option = frame.GetMessageBoxCheck();
  *notAgain = option == 0;
  if (answer == kAnswerYes) return true;
  if (store != nullptr && control != nullptr) parental::DeclineWizard(*store, WindowDeviceNames(control, windows), option);
  return false;
}

}  // namespace

void CMainFrame::StartDeviceChoiceWizard(BOOL ask) {
  deviceChanged_ = false;
  bool notAgain = false;
  if (ask && !AskForWizard(*this, resHolder_, configure_, vylControl_.get(), videoWnds_, &notAgain)) return;
  wizardNotAgain_ = wizardNotAgain_ || notAgain;
  if (pageLinker_ == nullptr) return;
  pageLinker_->SetWizardPages({{36}});
  if (pageLinker_->StartWizard()) SetTitleButtonState(kWizardButton, 1);
}

void CMainFrame::BuildDeviceWizard(BOOL ask) {
  deviceChanged_ = false;
  if (!vylControl_ || configure_ == nullptr || pageLinker_ == nullptr) return;
  bool notAgain = false;
  if (ask && !pageLinker_->IsWizardActive() &&
      !AskForWizard(*this, resHolder_, configure_, vylControl_.get(), videoWnds_, &notAgain)) {
    return;
  }
  wizardNotAgain_ = wizardNotAgain_ || notAgain;
  CString active;
  configure_->GetActiveDevicePnpID(active);
  std::vector<parental::WizardWindow> windows;
  for (CVideoWnd* window : videoWnds_) {
    parental::WizardWindow w;
    const int device = window != nullptr ? window->GetDeviceNumber() : -1;
    w.name = vylControl_->GetDeviceDisplayName(device);
    KORVAN::DEVICE::CardInfo card;
    vylControl_->GetCardInfo(device, &card, false);
    w.comboSecondHalf = vylControl_->IsComboDevice(device) && !card.IsComboPrimary();
    w.sharesMasks = card.GetSharedMaskFlags() || card.HasCapBit31();
    if (CVylRegKey* key = configure_->OpenDeviceKey(w.name)) {
      BOOL firstRun = TRUE;
      configure_->GetIsFirstRun(key, firstRun);
      w.firstRun = firstRun;
      configure_->CloseDeviceKey(key);
    }
    windows.push_back(w);
  }
  wizardDevices_ = parental::ChooseWizardWindows(windows, active);

  std::vector<parental::WizardDevice> listed;
  const bool currentDualCam = IsCurrentIdentCode(162) || IsCurrentIdentCode(607);
  for (int index : wizardDevices_) {
    parental::WizardDevice device;
    const int number = videoWnds_[static_cast<size_t>(index)]->GetDeviceNumber();
    device.name = windows[static_cast<size_t>(index)].name;
    KORVAN::DEVICE::CardInfo card;
    if (vylControl_->GetCardInfo(number, &card, true)) device.card = card;
    INT slot1 = 0, slot2 = 0;
    device.dualCamWithSlot1 = vylControl_->IsSupportDualCAM(number) &&
                              vylControl_->GetCamSlotsExistence(number, &slot1, &slot2) && slot1 != 0;
    listed.push_back(device);
  }
  const parental::WizardPageGroups groups = parental::BuildWizardGroups(listed, active, currentDualCam);
  if (pageLinker_->IsWizardActive()) {
    pageLinker_->AppendWizardPages(groups);
  } else if (!groups.empty()) {
    pageLinker_->SetWizardPages(groups);
    if (pageLinker_->StartWizard()) SetTitleButtonState(kWizardButton, 1);
  }
}

void CMainFrame::SwitchToWindow(int index) {
  CVideoWnd* current = GetVideoWindow(currentWnd_);
  CVideoWnd* next = GetVideoWindow(index);
  if (next == nullptr || index == currentWnd_ || !vylControl_) return;
  if (current != nullptr) {
    StopCurrentState();
    current->SetInputSource(0);
    vylControl_->DestroyDevice(current->GetDeviceNumber(), TRUE);
    // A stopped window left shown would take the next page's focus (the first child that takes
    // it), so the remote's keys went to a picture no longer there.
    if (current->m_hWnd != nullptr) current->ShowWindow(SW_HIDE);
  }
  currentWnd_ = index;
  vylControl_->CreateDevice(next->GetDeviceNumber());
}

int CMainFrame::TakeNextWizardDevice() {
  if (wizardDevices_.empty()) return -1;
  SwitchToWindow(wizardDevices_.front());
  wizardDevices_.erase(wizardDevices_.begin());
  return currentWnd_;
}

void CMainFrame::RestoreActiveDevice() {
  CString active;
  if (configure_ != nullptr) configure_->GetActiveDevicePnpID(active);
  for (size_t i = 0; i < videoWnds_.size() && vylControl_; ++i) {
    if (videoWnds_[i] != nullptr && vylControl_->GetDeviceDisplayName(videoWnds_[i]->GetDeviceNumber()) == active) {
      SwitchToWindow(static_cast<int>(i));
      break;
    }
  }
  // Ticked with Yes: the flags go only now, as the wizard read them to list its devices.
  // Every device, the second tuners without a window of their own too: the start asks for any.
  if (wizardNotAgain_ && configure_ != nullptr && vylControl_) {
    std::vector<CString> names;
    for (int d = 0; d < vylControl_->GetDeviceCount(); ++d) names.push_back(vylControl_->GetDeviceDisplayName(d));
    parental::DeclineWizard(*configure_, names, 0);
  }
  wizardNotAgain_ = false;
  SetTitleButtonState(kWizardButton, 3);
}
