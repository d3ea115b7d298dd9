// The main window's audio-stream cycling and the audio channel of a window.
#include <stdexcept>

#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/parental/audio_cycle.h"
#include "player/shell/video_wnd.h"

void CMainFrame::NextAudio() {
  CVideoWnd* window = GetVideoWindow(currentWnd_);
  if (window == nullptr || !vylControl_) return;
  switch (GetCurrentState()) {
    case 8:
      if (IDvdInfo2* info = GetDvdInfo(); info != nullptr) {
        if (IDvdControl2* control = GetDvdControl(); control != nullptr) parental::CycleDvdAudio(*info, *control);
      }
      return;
    case 7:
      vylControl_->Set1TMPNextAudio(window->GetDeviceNumber(), window->GetSubProgramSlot());
      return;
    default: {
      // The list's programme takes the chosen track too, so tuning back to it keeps the choice.
      KORVAN::PROGRAM::BaseProgramInfo* program = nullptr;
      try {
        if (window->programList != nullptr)
          program = window->programList->Find(static_cast<LONG>(window->currentUid), showScrambled_);
      } catch (const std::invalid_argument&) {
        program = nullptr;  // gone from the list, disabled or not allowed: the device steps alone
      }
      // A track chosen during a timed recording is the viewer's: the recording's end no longer
      // puts back the audio the programme had before it.
      if (program != nullptr && window->retuneAfterRecording != 0) {
        window->retuneAfterRecording = 0;
        window->audioModeToRestore = 0;
      }
      vylControl_->SetNextAudio(window->GetDeviceNumber(), program);
    }
  }
}

int CMainFrame::GetWindowAudioChannel(CVideoWnd* window, int& value) {
  if (window == nullptr || !vylControl_) return 0;
  if (window->GetState() == 5) {
    value = -2;
    return 1;
  }
  INT channel = value;
  const int result = vylControl_->GetAudioChannel(window->GetDeviceNumber(), &channel);
  value = channel;
  return result;
}
