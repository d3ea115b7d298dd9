// The main window's card identification test and the dual-CAM standards of the current device.
#include "player/device/card_info.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/parental/cam_standards.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_linker.h"

namespace {

// The current device's CAM calls through the wrapper.
class FrameCamCard : public parental::ICamCard {
 public:
  FrameCamCard(CVylControl& control, int device) : control_(control), device_(device) {}
  bool GetIdentCode(int& code) override {
    // A failed query returns false and leaves code as the caller had it.
    KORVAN::DEVICE::CardInfo card;
    if (!control_.GetCardInfo(device_, &card, true)) return false;
    code = card.GetIdentCode();
    return true;
  }
  bool IsSupportDualCam() override { return control_.IsSupportDualCAM(device_) != 0; }
  bool GetCamSlotsExistence(int& slot1, int& slot2) override {
    INT one = 0, two = 0;
    // The slots are read into locals first, so a failed call leaves the caller's two values
    // unchanged.
    if (!control_.GetCamSlotsExistence(device_, &one, &two)) return false;
    slot1 = one;
    slot2 = two;
    return true;
  }
  bool SetCamStandard(const parental::CamStandards& s) override {
    // The wrapper takes pointers to writable INTs, so the const standards are copied. Success is
    // the call's return value alone; result only fills the last argument.
    INT a = s.slot1, b = s.slot2, c = s.standard, result = 0;
    return control_.SetCamStandard(device_, &a, &b, &c, &result) != 0;
  }

 private:
  CVylControl& control_;
  int device_;
};

}  // namespace

bool CMainFrame::IsCurrentIdentCode(int code) {
  CVideoWnd* window = GetVideoWindow(currentWnd_);
  if (window == nullptr || !vylControl_) return false;
  KORVAN::DEVICE::CardInfo card;
  // False also covers a missing window, no control layer and a failed card query, so it does not
  // prove that a different card is in the slot.
  return vylControl_->GetCardInfo(window->GetDeviceNumber(), &card, true) && card.GetIdentCode() == code;
}

int CMainFrame::ApplyCamStandards(const int* requested) {
  CVideoWnd* window = GetVideoWindow(currentWnd_);
  if (window == nullptr || !vylControl_ || requested == nullptr) return 0;
  // The adapter keeps a reference to the control layer and the device number of the window current
  // now; it lives on the stack and ends with this call.
  FrameCamCard card(*vylControl_, window->GetDeviceNumber());
  parental::CamStandardsContext context;
  context.store = configure_;
  context.deviceName = GetCurrentDeviceName();
  context.inputType = window->GetInputSource();
  context.camMode = camMode_ != 0;
  // Without a page linker the id is -1.
  context.activePageId = pageLinker_ != nullptr ? pageLinker_->GetActivePageId() : -1;
  context.askForCamPage = [this] {
    CString caption, text;
    if (resHolder_ != nullptr) {
      resHolder_->LoadStrById(533, caption);
      resHolder_->LoadStrById(1067, text);
    }
    return static_cast<IPageFrame*>(this)->ShowMessageBox(text, caption, 0x44, false);  // Yes and No, information icon
  };
  // Posted rather than called, so the page changes only when the message loop gets to it, after
  // the code that asked has returned.
  context.openCamPage = [this] { PostMessage(WM_ACTIVATE_PAGE, 168, 0); };
  return parental::ApplyCamStandards(*requested, card, context);
}
