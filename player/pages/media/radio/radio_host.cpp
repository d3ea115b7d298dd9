#include "player/pages/media/radio/radio_host.h"

#include "player/device/control/vyl_control.h"
#include "player/device/tv_device.h"
#include "player/pages/media/radio/radio_rds_device.h"
#include "player/ui/pages/page_frame.h"
#include "player/ui/pages/routing/page_player.h"
#include "player/ui/pages/vyl_page.h"

namespace {

// A frame without a radio host of its own: the current device through the wrapper the page's
// player hands out; no program list, so nothing is listed, added or deleted.
class WrapperRadioHost : public IRadioHost {
 public:
  void Use(KORVAN::CONTROL::CVylControl* vyl, IPageFrame* frame, int device) {
    vyl_ = vyl;
    frame_ = frame;
    device_ = device;
  }
  std::vector<RadioInput> GetRadioInputs() override {
    std::vector<RadioInput> inputs;
    if (device_ < 0) return inputs;
    for (const auto& entry : vyl_->GetInSources(device_, true)) inputs.push_back({entry.type, entry.index, entry.name});
    return inputs;
  }
  bool GetCurrentInput(RadioInput* input) override {
    input->type = frame_->GetCurrentSourceType();
    input->index = frame_->GetCurrentSourceIndex();
    return true;
  }
  KORVAN::PROGRAM::ProgramInfos* GetCurrentProgramList() override { return nullptr; }
  bool SelectSourceList(const CString&, int) override { return false; }
  void MakeChannelCurrent(int) override {}
  int StartRadioTimeshift(const RECT&) override { return 0; }
  bool TuneFrequency(int kiloHertz) override {
    return device_ >= 0 && vyl_->SetInChannelByFrequency(device_, kiloHertz) == 1;
  }
  bool GetCurrentFrequency(int* kiloHertz) override {
    INT value = 0;
    if (device_ < 0 || vyl_->GetCurrentFrequency(device_, &value) == 0) return false;
    *kiloHertz = value;
    return true;
  }
  bool GetSignalPresent(bool* present) override {
    INT signal = 0, strength = 0;
    if (device_ < 0 || vyl_->GetSignalPresent(device_, &signal, &strength) != 1) return false;
    *present = signal != 0;
    return true;
  }
  int GetProgramListId() override { return device_ >= 0 ? vyl_->GetProgramListId(device_) : 0; }
  KORVAN::PROGRAM::BaseProgramInfo* GetCurrentProgramInfo() override { return nullptr; }
  bool ShowsScrambledPrograms() override { return true; }
  int ClosePipOf(int) override { return 0; }
  int CloseCurrentPipWindow() override { return 0; }
  // The wrapper knows no windows but the current one: none other is offered as a radio window.
  bool IsWindowAudioOnly(int) override { return false; }

 private:
  KORVAN::CONTROL::CVylControl* vyl_ = nullptr;
  IPageFrame* frame_ = nullptr;
  int device_ = -1;
};

}  // namespace

IRadioHost* RadioHostOf(const CVylPage& page) {
  IPageFrame* frame = page.GetFrame();
  if (IRadioHost* own = frame != nullptr ? frame->GetRadioHost() : nullptr) return own;
  IPagePlayer* player = page.GetPlayer();
  KORVAN::CONTROL::CVylControl* vyl = player != nullptr ? player->GetVylControl() : nullptr;
  if (frame == nullptr || vyl == nullptr) {
    page.SayNoFramePart();
    return nullptr;
  }
  // One per thread: the pages live on the user-interface thread.
  thread_local WrapperRadioHost wrapper;
  wrapper.Use(vyl, frame, RadioDeviceOf(page));
  return &wrapper;
}
