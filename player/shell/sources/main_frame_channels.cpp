// Channel steps, the last-channel recall and the DiSEqC command sent before a satellite tune.
#include <stdexcept>

#include "platform/user/message.h"
#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"

using KORVAN::DEVICE::DiSEqCController;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramCommand;

// Both directions share ChannelStep and return its result: 1 when the step was made, 0 when there
// was nothing to step to, the change was refused or the tune failed.
int CMainFrame::ChannelUp() { return ChannelStep(true); }
int CMainFrame::ChannelDown() { return ChannelStep(false); }

int CMainFrame::ChannelStep(bool up) {
  DiscardChannelEntry();  // Events
  EnableParentalTimer(0);
  int result = 0;
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  const int device = video->GetDeviceNumber();
  // State 7 marks a preview slot's window. The preview's main picture has another state, so it
  // goes on to the programme list below even while the preview is open.
  if (multiChannelPreview_ != 0 && video->GetState() == 7) {
    // A preview window steps through the multiplex's services, wrapping at either end.
    const auto services = video->subPrograms;
    if (!services || services->empty()) return 0;
    const int count = static_cast<int>(services->size());
    // With 5 services, up from entry 4 gives 5, which becomes 0; down from entry 0 gives -1, which
    // becomes 4.
    int entry = video->selectedSubProgram + (up ? 1 : -1);
    if (entry >= count) entry = 0;
    if (entry < 0) entry = count - 1;
    video->selectedSubProgram = entry;
    // No tune is needed: the service lies in the multiplex already received, so only this slot is
    // switched.
    vylControl_->Set1TMPService(device, video->GetSubProgramSlot(), (*services)[static_cast<size_t>(entry)]);
    // The lock is worked out anew for the service just chosen, and the release is cleared so that
    // one given for the previous service does not carry over.
    video->multiChannelLocked = IsSelected1TMPServiceScrambled(entry) ? 1 : 0;
    video->multiChannelReleased = 0;
    video->UpdateVideoRect();
    video->Invalidate(TRUE);
    EnableParentalTimer(1);
    return 1;
  }
  if (video->programList != nullptr) {
    try {
      // The frequency is read before the tune, since afterwards the current programme is the new
      // one. With nothing running it counts as 0.
      const BaseProgramInfo* running = vylControl_->GetCurrentProgramInfo(device);
      const LONG frequency = running != nullptr ? running->GetFrequency(FALSE) : 0;
      const BaseProgramInfo* program =
          video->programList->GetNeighbour(up ? 1 : 0, static_cast<LONG>(video->currentUid), showScrambled_, 0);
      // Asked before any command or tune goes out, so a refusal leaves the running channel
      // untouched. During the preview the question is skipped.
      if (multiChannelPreview_ == 0 && !ConfirmChannelChange(*program)) return 0;
      // A dish switch or motor has to select the satellite before the tuner can lock on to it. The
      // result is not needed: a device without DiSEqC is simply tuned.
      SendDiseqcCommand(*program);
      if (TuneProgram(device, *program, video->GetState(), 1)) {
        if (video->GetInputSource() != KORVAN::CONTROL::kInputFM) video->ApplyAspectMode(aspectMode_);
        const int uid = static_cast<int>(program->uid);
        SetCurrentChannelUid(&uid);
        // Another multiplex: the preview's slots still hold the old one's services, so the
        // preview is built again around the programme now tuned.
        if (multiChannelPreview_ != 0 && program->GetFrequency(FALSE) != frequency) RestartMultiChannelPreview();
        ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
        result = 1;
      }
    } catch (const std::invalid_argument&) {
    }
  }
  if (result == 1) EnableParentalTimer(1);
  return result;
}

// The remembered uid is looked up in the window's own programme list; a uid of 0 or less means
// there is nothing to go back to.
int CMainFrame::RecallLastChannelResult() {
  DiscardChannelEntry();  // Events
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr || video->previousUid <= 0 || video->programList == nullptr) return 0;
  const BaseProgramInfo* program = nullptr;
  try {
    program = video->programList->Find(static_cast<LONG>(video->previousUid), showScrambled_);
  } catch (const std::invalid_argument&) {
    // The list no longer yields this programme. Forgetting it makes the next recall stop at the
    // test above instead of searching again.
    video->previousUid = 0;
    return 0;
  }
  if (!ConfirmChannelChange(*program)) return 0;
  TuneProgram(video->GetDeviceNumber(), *program, video->GetState(), 1);
  if (video->GetInputSource() != KORVAN::CONTROL::kInputFM) video->ApplyAspectMode(aspectMode_);
  const int uid = static_cast<int>(program->uid);
  SetCurrentChannelUid(&uid);
  ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
  return 1;
}

bool CMainFrame::RecallLastChannel() { return RecallLastChannelResult() != 0; }

// One controller is made on first use and shared by all devices, so the index set here holds only
// until the next caller aims it elsewhere. Callers must expect nullptr for a device without
// DiSEqC.
DiSEqCController* CMainFrame::GetDiseqcController(const int* device) {
  std::lock_guard hold(diseqcLock_);
  if (vylControl_->GetDeviceCount() < *device || !vylControl_->IsSupportDiSEqC(*device)) return nullptr;
  if (!diseqc_) diseqc_ = std::make_unique<DiSEqCController>(vylControl_.get());
  diseqc_->SetDeviceIndex(*device);
  return diseqc_.get();
}

int CMainFrame::SendDiseqcCommand(const BaseProgramInfo& program) {
  const int device = GetCurrentDeviceId();
  if (device < 0 || vylControl_->GetDeviceCount() < device || !vylControl_->IsSupportDiSEqC(device)) return 0;
  // Zeroed first, so a rid still 0 after the calls below means that there is no command to send.
  // The switch command has priority; the motor is asked only when the switch gave none.
  ProgramCommand command{};
  program.GetSwitchCommand(command);
  if (command.rid == 0) program.GetMotorCommand(command);
  // Aimed and sent under one hold: a scan thread re-aiming the controller between the two would
  // send this command to its device.
  std::lock_guard hold(diseqcLock_);
  if (!diseqc_) diseqc_ = std::make_unique<DiSEqCController>(vylControl_.get());
  diseqc_->SetDeviceIndex(device);
  if (command.rid != 0) {
    KORVAN::DEVICE::DiSEqCPacket packet{};
    packet.sequence = static_cast<DWORD>(command.rid);
    packet.length = static_cast<DWORD>(command.length);
    // The loop below uses one size to index both arrays, so a difference between them has to stop
    // the build.
    static_assert(sizeof packet.message == sizeof command.command);
    for (size_t i = 0; i < sizeof packet.message; ++i) packet.message[i] = command.command[i];
    diseqc_->SendPacket(&packet);
  }
  return 1;
}
