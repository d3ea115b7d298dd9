// File and DVD playback in the current window, trick play, volume steps and the recorded
// programs a recording steps through.
#include <new>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/base/vyl_configure.h"
#include "player/device/comm_params.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/video/busy_indicator.h"  // Video window painting
#include "player/shell/video_wnd.h"
#include "player/ui/pages/osd/dvd_navigator.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

using KORVAN::DEVICE::CommParams;

// Returns 1 once the device plays and 0 otherwise. The window's old activity is ended first, then
// the device gets the window handle and starts. Only after it accepts do the window's state, play
// list and recording change. The optional code tells the caller more: 0 for playing, 1 for a
// failure, 2 when the viewer kept a running recording.
int CMainFrame::StartPlayback(const RECT* rect, const std::vector<std::u16string>& files,
                              const std::vector<CString>* list, int index, const CRecProgInfo* source,
                              const CString& catalogue, int shuffle, BYTE repeat, int* code) {
  // Preset to failure, so the early returns below need not write it; only a declined box and the
  // successful end replace it.
  if (code != nullptr) *code = 1;
  LoadingScope loading(GetBusyIndicator());  // Video window painting
  const RECT area = rect != nullptr ? *rect : RECT{};
  // This runs before the current window is looked up, because leaving the preview or activating
  // another window can change which one is current.
  if (multiChannelPreview_ != 0) {
    Toggle1TMP(0, nullptr);
  } else if (multiView_ != 0 && GetCurrentState() != 5) {
    // State 6 is a picture-in-picture window, which cannot host the playback, so its owner is
    // activated. OpenPipWindow appends the new window at the end, so the owner has a lower index.
    // With the owner at 0 and the PIP at 1, i stops at 1 and j visits only 0.
    for (size_t i = 0; i < videoWnds_.size(); ++i) {
      if (videoWnds_[i]->GetState() != 6) continue;
      for (size_t j = i; j-- > 0;) {
        if (videoWnds_[j]->pipWindow == videoWnds_[i]) {
          videoWnds_[j]->Activate();
          break;
        }
      }
      break;
    }
  }
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  const int device = video->GetDeviceNumber();
  const CString keyName = vylControl_->GetDeviceDisplayName(device);
  // StopCurrentStateResult sets the source to 0, so a non-zero source means the window still holds
  // an input that may have to be wound up.
  if (video->GetInputSource() != 0) {
    // A running recording (state 3) is ended only with consent. Answer 2 returns before
    // FinishRecording, so the recording goes on.
    if (video->GetState() == 3) {
      const CString caption = video_sources::ResourceText(resHolder_, 150) + u"/" + video_sources::ResourceText(resHolder_, 110);
      if (ShowMessageBox(video_sources::ResourceText(resHolder_, 1031), caption, 1, 0, 0) == 2) {
        if (code != nullptr) *code = 2;
        return 0;
      }
      // FinishRecording must run while the window is still in state 3: it counts the recording
      // windows, this one included, and stops the end timer when fewer than two are found.
      if (vylControl_->GetRecParam(device) != nullptr) FinishRecording();
      SaveLastChannel(video);
    } else if (video->GetState() == 2) {
      // Opened only to learn that the device has a key; SaveLastChannel opens the key again for
      // itself.
      CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(keyName) : nullptr;
      if (key == nullptr) return 0;
      configure_->CloseDeviceKey(key);
      SaveLastChannel(video);
    }
  } else {
    // With no input chosen in the window, the communication parameters are built from the input
    // stored in the device's key. A missing key ends the start here.
    CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(keyName) : nullptr;
    if (key == nullptr) return 0;
    DWORD input = 0;
    configure_->GetInputSource(key, input);
    configure_->CloseDeviceKey(key);
    CommParams params;
    BuildCommParams(static_cast<int>(input), &params);
    vylControl_->SetDeviceCommParams(device, params);
  }
  // A stopped window has no handle, as StopCurrentStateResult destroys it. It has to exist before
  // the handle goes to the device.
  if (video->m_hWnd == nullptr) video->CreateVideoWindow(this, area, currentWnd_);
  else RemoveStatusMark(video);  // Video window painting
  vylControl_->SetVideoWindowHandle(device, video->m_hWnd);
  if (rect != nullptr) video->MoveWindow(area, TRUE);
  StopAudioModeTimer();
  StopHdInputWatch();
  // Read after the move, so the device is given the new size.
  RECT client{};
  video->GetClientRect(&client);
  int d = device;
  // On refusal the window still carries its earlier state, and StopCurrentStateResult takes both
  // window and device to the stopped state.
  if (!vylControl_->StartPlayback(device, &client, files, IsAc3Enabled(&d), 1)) {
    StopCurrentStateResult();
    return 0;
  }
  // No video window from the device after a successful start means that the files have no picture.
  video->SetAudioOnly(vylControl_->GetVideoWindow(device) == nullptr);
  const int kind = 5, on = 1;
  video->SetActivityFlag(&kind, &on);
  video->SetState(5);
  video->dvdPath.Empty();
  video->ReleaseDvd();
  video->SetMute(mainMute_);
  video->UpdateVideoRect();
  video->Invalidate(TRUE);
  // The index is stored as given, without a check against the list. A call without a list clears
  // the old one, so previous and next cannot step through it.
  if (list != nullptr) {
    video->playList = *list;
    video->playIndex = index;
  } else {
    video->playList.clear();
    video->playIndex = 0;
  }
  // The window owns its copy of the recording; StopCurrentStateResult deletes it when the playback
  // is stopped. Running out of memory for the copy does not stop the playback.
  delete video->recording;
  video->recording = nullptr;
  if (source != nullptr) {
    try {
      video->recording = new CRecProgInfo(*source);
      video->cataloguePath = catalogue;
    } catch (const std::bad_alloc&) {
      video->recording = nullptr;
    }
  }
  if (multiView_ != 0 && video->pipWindow == nullptr) {
    // OpenPipWindow makes the new window current, so the owner's index is remembered and the owner
    // activated again afterwards.
    const int kept = currentWnd_;
    OpenPipWindow(&area);
    if (CVideoWnd* owner = GetVideoWindow(kept); owner != nullptr) owner->Activate();
  }
  playShuffle_ = shuffle;
  playRepeat_ = repeat;
  // Video window painting: the playback's blinking mark, the logo, the tray's list.
  ShowStatusMark(video, 2441);
  ShowLogoIfEnabled(video, true);
  if (code != nullptr) *code = 0;
  UpdateTrayTip();
  return 1;
}

// Follows the steps of StartPlayback, but ends a running recording without asking. Window state
// and path are set only after the navigator has taken the folder and both DVD interfaces are held.
int CMainFrame::StartDvdPlayback(const RECT* rect, const CString& folder) {
  LoadingScope loading(GetBusyIndicator());  // Video window painting
  if (multiChannelPreview_ != 0) Toggle1TMP(0, nullptr);
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  const int device = video->GetDeviceNumber();
  const RECT area = rect != nullptr ? *rect : RECT{};
  if (video->m_hWnd == nullptr) video->CreateVideoWindow(this, area, currentWnd_);
  else RemoveStatusMark(video);  // Video window painting
  vylControl_->SetVideoWindowHandle(device, video->m_hWnd);
  if (video->GetInputSource() == 0) {
    CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(device)) : nullptr;
    if (key == nullptr) return 0;
    DWORD input = 0;
    configure_->GetInputSource(key, input);
    configure_->CloseDeviceKey(key);
    CommParams params;
    BuildCommParams(static_cast<int>(input), &params);
    vylControl_->SetDeviceCommParams(device, params);
  } else if (video->GetState() == 3) {
    if (vylControl_->GetRecParam(device) != nullptr) FinishRecording();
    SaveLastChannel(video);
  } else if (video->GetState() == 2) {
    SaveLastChannel(video);
  }
  if (rect != nullptr) video->MoveWindow(area, TRUE);
  StopAudioModeTimer();
  StopHdInputWatch();
  RECT client{};
  video->GetClientRect(&client);
  if (!vylControl_->StartDvdPlayback(device, &client, 0)) return 0;
  // The navigator comes from the device's DVD graph. Without it, or when it refuses the folder,
  // nothing plays: the device is stopped rather than left in a DVD state with no picture.
  IDvdControl2* control = nullptr;
  if (vylControl_->GetInterface(device, IID_IDvdControl2, reinterpret_cast<void**>(&control)) < 0 || control == nullptr) {
    StopCurrentStateResult();
    return 0;
  }
  // This reference serves only to set the folder. It is released before the result is tested, so
  // both outcomes drop it.
  const HRESULT opened = control->SetDVDDirectory(folder.GetString());
  control->Release();
  if (opened < 0) {
    StopCurrentStateResult();
    return 0;
  }
  vylControl_->ChangeAction(device, 2);
  // Interfaces kept from an earlier disc are let go before their pointers are overwritten. If only
  // the first query below succeeds, the second ReleaseDvd drops that one too.
  video->ReleaseDvd();
  if (vylControl_->GetInterface(device, IID_IDvdControl2, reinterpret_cast<void**>(&video->dvdControl)) < 0 ||
      vylControl_->GetInterface(device, IID_IDvdInfo2, reinterpret_cast<void**>(&video->dvdInfo)) < 0) {
    video->ReleaseDvd();
    return 0;
  }
  const int kind = 8, on = 1;
  video->SetActivityFlag(&kind, &on);
  video->SetAudioOnly(false);
  video->SetState(8);
  video->dvdPath = folder;
  // Rate 1.0 forwards is normal play, the pair ShowDvdSpeed tests for.
  video->playRate = 1.0;
  video->trickForward = 1;
  video->ApplyAspectMode(aspectMode_);
  video->UpdateVideoRect();
  video->Invalidate(TRUE);
  return 1;
}

// Lends the window's own pointer without adding a reference, so the caller must not release it.
// Null unless the current window is in the DVD state, 8.
IDvdControl2* CMainFrame::GetDvdControl() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  return video != nullptr && video->GetState() == 8 ? video->dvdControl : nullptr;
}

// Borrowed under the same terms as the pointer from GetDvdControl.
IDvdInfo2* CMainFrame::GetDvdInfo() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  return video != nullptr && video->GetState() == 8 ? video->dvdInfo : nullptr;
}

// Steps a chapter on a DVD and an entry of the play list otherwise. After a chapter step the
// window's speed is noted as normal again, whatever the navigator answered.
void CMainFrame::PlayPrevious() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return;
  if (video->GetState() == 8) {
    if (video->dvdControl != nullptr) video->dvdControl->PlayPrevChapter(0, nullptr);
    video->playRate = 1.0;
    video->trickForward = 1;
    return;
  }
  StepPlayList(video, false);
  ::PostMessageW(m_hWnd, WM_PLAY_ITEM_CHANGED, 0, 0);
}

// The forward counterpart of PlayPrevious; the true passed to StepPlayList selects the direction.
void CMainFrame::PlayNext() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return;
  if (video->GetState() == 8) {
    if (video->dvdControl != nullptr) video->dvdControl->PlayNextChapter(0, nullptr);
    video->playRate = 1.0;
    video->trickForward = 1;
    return;
  }
  StepPlayList(video, true);
  ::PostMessageW(m_hWnd, WM_PLAY_ITEM_CHANGED, 0, 0);
}

namespace {
// The two buttons always get opposite states, chosen by whether play is at normal speed, and are
// set even when no page is active to show the text. A rate of 2.0 gives "2x" followed by the given
// text.
void ShowDvdSpeed(CMainFrame& frame, CVideoWnd& video, int textId) {
  if (video.playRate == 1.0 && video.trickForward == 1) {
    frame.SetToolButtonState(3010, 3);
    frame.SetToolButtonState(3009, 0);
  } else {
    frame.SetToolButtonState(3009, 3);
    frame.SetToolButtonState(3010, 0);
  }
  CPageLinker* linker = frame.GetPageLinker();
  CVylPage* page = linker != nullptr ? linker->GetActivePage() : nullptr;
  if (page == nullptr) return;
  CString text;
  text.Format(u"%dx%s", static_cast<int>(video.playRate),
              video_sources::ResourceText(frame.GetResHolder(), textId).GetString());
  page->ShowTextInfoOsd(text.GetString());
}
}  // namespace

// On a DVD this raises the speed; otherwise it seeks forwards. The DVD branch returns 1 even when
// the navigator refuses, and then shows the unchanged speed.
int CMainFrame::FastForward() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  const int device = video->GetDeviceNumber();
  if (video->GetState() == 8) {
    const video_sources::DvdSpeed next = video_sources::DvdFaster({video->playRate, video->trickForward == 1});
    // Only S_OK changes the stored speed, so the next step starts from what the navigator
    // accepted.
    if (video->dvdControl != nullptr && video->dvdControl->PlayForwards(next.rate, 0, nullptr) == S_OK) {
      video->playRate = next.rate;
      video->trickForward = 1;
    }
    ShowDvdSpeed(*this, *video, 350);
    return 1;
  }
  double duration = 0, position = 0;
  // The duration is needed for the target position, so failing to read either value means no seek.
  if (!vylControl_->GetCurrentDuration(device, &duration) || !vylControl_->GetCurrentPosition(device, &position)) return 0;
  vylControl_->SetCurrentPosition(device, video_sources::ForwardPosition(position, duration));
  // In time-shift with action 1, the action is switched to 2 and back after the seek, ending on
  // the one it had.
  if (timeshiftMode_ == 1 && video->GetState() == 4 && vylControl_->GetCurrentAction(device) == 1) {
    vylControl_->ChangeAction(device, 2);
    vylControl_->ChangeAction(device, 1);
  }
  return 1;
}

// On a DVD the next step may still be a forward rate, hence the choice between the two play calls.
// A file seek needs no duration, as it moves towards the start.
int CMainFrame::Rewind() {
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  const int device = video->GetDeviceNumber();
  if (video->GetState() == 8) {
    const video_sources::DvdSpeed next = video_sources::DvdBackwards({video->playRate, video->trickForward == 1});
    if (video->dvdControl != nullptr) {
      const HRESULT hr = next.forward ? video->dvdControl->PlayForwards(next.rate, 0, nullptr)
                                      : video->dvdControl->PlayBackwards(next.rate, 0, nullptr);
      if (hr == S_OK) {
        video->playRate = next.rate;
        video->trickForward = next.forward ? 1 : 0;
      }
    }
    ShowDvdSpeed(*this, *video, 351);
    return 1;
  }
  double position = 0;
  if (!vylControl_->GetCurrentPosition(device, &position)) return 0;
  vylControl_->SetCurrentPosition(device, video_sources::RewindPosition(position));
  if (timeshiftMode_ == 1 && video->GetState() == 4 && vylControl_->GetCurrentAction(device) == 1) {
    vylControl_->ChangeAction(device, 2);
    vylControl_->ChangeAction(device, 1);
  }
  return 1;
}

// A volume step also ends the main mute, but the flag is cleared only when SetMainMute succeeds.
// The result is read back after the step.
int CMainFrame::VolumeUp() {
  vylControl_->AddAudioVolume(5);
  if (const int off = 0; mainMute_ == 1 && SetMainMute(currentWnd_, &off)) mainMute_ = 0;
  return vylControl_->GetAudioVolume();
}

// Lowering the volume ends the mute too.
int CMainFrame::VolumeDown() {
  vylControl_->AddAudioVolume(-5);
  if (const int off = 0; mainMute_ == 1 && SetMainMute(currentWnd_, &off)) mainMute_ = 0;
  return vylControl_->GetAudioVolume();
}

// Keeps deep copies, so the caller's objects may go afterwards. Null entries are skipped, and a
// null list just empties the store. Pointers handed out by the two lookups below become invalid
// here.
void CMainFrame::SetRecordedPrograms(const std::vector<CRecProgInfo*>* programs) {
  recordedPrograms_.clear();
  if (programs == nullptr) return;
  for (const CRecProgInfo* program : *programs)
    if (program != nullptr) recordedPrograms_.push_back(std::make_unique<CRecProgInfo>(*program));
}

// Null means either the last program or one not found. With A, B and C stored, B gives C and C
// gives null.
const CRecProgInfo* CMainFrame::GetNextRecordedProgram(const CRecProgInfo& program) const {
  for (size_t i = 0; i < recordedPrograms_.size(); ++i)
    if (recordedPrograms_[i]->IsSameRecording(program))
      return i + 1 < recordedPrograms_.size() ? recordedPrograms_[i + 1].get() : nullptr;
  return nullptr;
}

// With A, B and C stored, B gives A, while A and an unknown program give null. The test on i keeps
// the unsigned index from wrapping.
const CRecProgInfo* CMainFrame::GetPreviousRecordedProgram(const CRecProgInfo& program) const {
  for (size_t i = 0; i < recordedPrograms_.size(); ++i)
    if (recordedPrograms_[i]->IsSameRecording(program)) return i > 0 ? recordedPrograms_[i - 1].get() : nullptr;
  return nullptr;
}
