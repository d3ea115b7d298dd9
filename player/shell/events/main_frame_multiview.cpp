// Several pictures at once: every device side by side (multi-view, the two halves of a combo
// card, a PIP over playback) and one tuner's services in small windows (multi-channel preview).
// The preview services live in one array the device's windows share.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/com/combase.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "player/base/vyl_configure.h"
#include "player/ui/pages/main_window_commands.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/device/tv_device.h"
#include "player/shell/main_frame.h"
#include "player/shell/video/busy_indicator.h"
#include "player/shell/video_wnd.h"
#include "player/shell/zelk_vyl_app.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/main_window_timers.h"
#include "player/ui/pages/page_linker.h"

using KORVAN::CONTROL::IsAnalogInputType;
using KORVAN::CONTROL::kInputDVBC;
using KORVAN::CONTROL::kInputDVBS;
using KORVAN::CONTROL::kInputDVBT;

using KORVAN::PROGRAM::BaseProgramInfo;

namespace {
// A missing list or an index past its end yields an all-zero rectangle, so callers may pass fewer
// layouts than there are windows.
RECT LayoutAt(const std::vector<RECT>* layouts, size_t index) {
  return layouts != nullptr && index < layouts->size() ? (*layouts)[index] : RECT{};
}
}  // namespace

// The analogue standard comes from the first TV output name listed for the country; a country with
// no outputs gets standard 0. Without a program collector the device keeps the country it had.
void CMainFrame::ApplyDeviceCountry(int device, int country) {
  if (programCollector_ == nullptr) return;
  const std::vector<CString> outs = programCollector_->GetTvOuts(country);
  const DWORD standard = outs.empty() ? 0 : CVylConfigure::TvStandardFromName(outs.front());
  vylControl_->SetCountry(device, country, programCollector_->GetDefaultAudio(country), static_cast<INT>(standard));
}

// Flips multi-view. Turning it off drops waiting tiles, lets one of the two leave methods stop or
// remove windows, then works out what still runs. Turning it on takes one of three ways: a PIP
// over a window in state 5, a waiting tile for each device window without a picture, or a second
// window for the partner half of a lone combo card. The last parameter is ignored.
void CMainFrame::ToggleMultiView(const std::vector<RECT>* layouts, const std::vector<RECT>* pipLayouts, int) {
  // The waiting tiles' cards are asked to start once the busy indicator is down: taking it down
  // pumps the window's messages, and a start from there (seconds on this thread) came before the
  // page had laid the tiles out and painted them.
  struct StartAfterBusy {
    CMainFrame* frame;
    bool wanted = false;
    ~StartAfterBusy() {
      if (wanted) frame->ScheduleMultiViewStart(0);
    }
  } startAfter{this};
  // Declared after startAfter on purpose: locals are destroyed in reverse order, so the indicator
  // is down before startAfter's destructor sets the timer. Swapping the two would schedule the
  // start while the indicator is still up.
  LoadingScope busy(GetBusyIndicator());
  multiView_ = multiView_ != 0 ? 0 : 1;
  severalPictures_ = 0;
  // LeaveMultiView sets keepMultiView_ when more than one window stayed up, for instance two
  // recordings. The next toggle then flips 1 to 0, is forced back to 1 here and opens the full
  // view again; the flag is used up, so the toggle after that can turn it off.
  if (keepMultiView_ != 0) {
    multiView_ = 1;
    keepMultiView_ = 0;
  }
  if (multiView_ == 0) {
    // Must come before the leave methods: a waiting tile already has a window, and LeaveMultiView
    // would count it as shown although no card runs behind it.
    CancelMultiViewStarts();
    CVideoWnd* current = GetCurrentVideoWndObject();
    const int device = current != nullptr ? current->GetDeviceNumber() : -1;
    // True when the current card has one of the two ident codes and its combo partner also has an
    // entry in videoWnds_. The partnerWnd lookup below relies on that and is not checked for null.
    bool q520Pair = false;
    if (current != nullptr && (IsCurrentIdentCode(162) || IsCurrentIdentCode(607))) {
      const int partner = vylControl_->GetComboPairIndex(device);
      for (CVideoWnd* video : videoWnds_) q520Pair = q520Pair || (partner >= 0 && video->GetDeviceNumber() == partner);
    }
    if (q520Pair) {
      const int partner = vylControl_->GetComboPairIndex(device);
      CVideoWnd* partnerWnd = nullptr;
      for (CVideoWnd* video : videoWnds_)
        if (video->GetDeviceNumber() == partner) partnerWnd = video;
      const int mine = current->GetInputSource(), theirs = partnerWnd->GetInputSource();
      bool reselect = false;
      if (camMode_ != 0) {
        // Mixed means one half is on DVB-S and the other on an analogue input. The question is
        // then asked if either half is in state 3, the recording state; otherwise only the
        // partner's recording matters, as the partner is the half to be stopped.
        const bool mixed =
            (mine == kInputDVBS && IsAnalogInputType(theirs)) || (theirs == kInputDVBS && IsAnalogInputType(mine));
        const bool ask = mixed ? (current->GetState() == 3 || partnerWnd->GetState() == 3) : partnerWnd->GetState() == 3;
        if (ask) {
          // Any answer but 1 refuses the change: multiView_ returns to 1 and no running window is
          // touched, though tiles that were still waiting have already been dropped above.
          if (ShowMessageBox(Text(1031, u""), Text(533, u""), 0x41, 0, 0) != 1) {
            multiView_ = 1;
            return;
          }
          // Remembered now and acted on after the partner is gone: a digital source is selected
          // anew once the other half has let go, an analogue one is left as it is.
          reselect = !IsAnalogInputType(mine);
        }
      }
      LeaveMultiViewDualCam();
      if (reselect) {
        const RECT none{};
        ChangeInputSource(&none, GetCurrentSourceType(), 1, 0, 1);
      }
    } else {
      LeaveMultiView();
    }
    // State 1 is stopped, so this counts what survived the leave. Two recordings still running
    // give running = 2 and severalPictures_ = 1; a single picture gives 0.
    int running = 0;
    for (CVideoWnd* video : videoWnds_) running += video->GetState() != 1 ? 1 : 0;
    severalPictures_ = running > 1 ? 1 : 0;
    multiViewOn_ = 0;
    DestroyBars();
    Invalidate(TRUE);
    StartHdInputWatch(1000);
    return;
  }

  // The steps below move currentWnd_ from window to window; o brings the viewer's own window back
  // at the end.
  const int o = currentWnd_;
  const size_t n = videoWnds_.size();
  // Render mode 4 is kept as it is; any other mode becomes 3 for as long as several pictures share
  // the screen.
  if (videoRenderMode_ != 4) videoRenderMode_ = 3;
  audioRenderMode_ = 2;
  CVideoWnd* origin = GetCurrentVideoWndObject();
  bool pipOpened = false;
  if (origin != nullptr && origin->GetState() == 5) {
    RECT pip = LayoutAt(pipLayouts, 0);
    OpenPipWindow(&pip);
    pipOpened = true;
  } else if (n > 1) {
    bool placed = false;
    for (size_t i = 0; i < n; ++i) {
      const int index = static_cast<int>(i);
      CVideoWnd* video = videoWnds_[i];
      // A window without a handle has no picture yet and gets a waiting tile. One that already has
      // a handle is left running and only has its parental control checked.
      if (video->m_hWnd == nullptr && configure_ != nullptr) {
        // Building a card's graph takes seconds: the tile shows now, busy, and its card starts
        // after the toggle (MultiViewStartTick), so the watched picture never waits for it.
        if (!video->CreateVideoWindow(this, LayoutAt(layouts, i), index)) continue;
        // Step 1 of the start, taken up by AdvanceMultiViewStart. A tile whose window could not be
        // created never gets here, so it is not waited for.
        video->multiViewStartPending = 1;
        video->Invalidate(TRUE);
        placed = true;
        continue;
      }
      SetCurrentWindowIndex(&index);
      CheckParentalControl(index);
    }
    // Nothing is scheduled when no tile was placed, so the timer does not run for a view whose
    // windows were already up.
    startAfter.wanted = placed;
  }
  // A lone combo card has no second window to show, so one is made for its partner device. This
  // start runs at once, not through the waiting steps.
  if (n == 1 && !pipOpened && origin != nullptr) {
    const int partner = vylControl_->GetComboPairIndex(origin->GetDeviceNumber());
    if (partner >= 0) {
      auto* video = new CVideoWnd(vylControl_.get(), this, partner);
      // Preview windows get slots from 0 up in Toggle1TMP; -1 keeps this one outside that range.
      video->SetSubProgramSlot(-1);
      videoWnds_.push_back(video);
      // Switch 0 marks a combo card as split in two. LeaveMultiView and LeaveMultiViewDualCam look
      // for this value to decide which half to take away, and set it back to 1.
      origin->SetComboSwitch(0);
      // The vector held one window before the push, so the partner's index is 1. It is made
      // current because the calls below that take no window or device act on the current one.
      const int one = 1;
      SetCurrentWindowIndex(&one);
      CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(partner)) : nullptr;
      if (key != nullptr) {
        DWORD country = 0;
        configure_->GetCountryCode(key, country);
        ApplyDeviceCountry(partner, static_cast<int>(country));
        int type = 0, input = 0;
        // The first source whose type is not 4 wins. If the partner offers none, type and input
        // both stay 0.
        for (const auto& entry : vylControl_->GetInSources(partner, false)) {
          if (entry.type != 4) {
            type = entry.type;
            input = entry.index;
            break;
          }
        }
        if (IsCurrentIdentCode(162) || IsCurrentIdentCode(607)) SelectSourceForCamCard(&type, &input);
        else SelectDeviceForSource(type, input, 0, 0);
        const int standards = origin->GetInputSource() == kInputDVBC ? 4 : 1;
        ApplyCamStandards(&standards);
        auto& layer = *vylControl_->GetControllayer();
        layer.SetAudioRender(partner, audioRenderMode_);
        layer.SetVideoRender(partner, videoRenderMode_);
        layer.SetOSDMode(partner, 0);
        RECT rect = LayoutAt(layouts, 1);
        StartPreview(&rect);
        // Muted once its preview has started, so the partner's sound does not mix with that of the
        // picture being watched.
        layer.SetMute(partner, 1);
        configure_->CloseDeviceKey(key);
        CheckParentalControl(currentWnd_);
      }
    }
  }
  SetCurrentWindowIndex(&o);
  if (CVideoWnd* current = GetCurrentVideoWndObject(); current != nullptr) {
    current->UpdateVideoRect();
    current->ShowFocusFrame(1);
  }
  int shown = 0;
  for (CVideoWnd* video : videoWnds_) {
    // An audio-only window has no picture to place, so its video is shrunk to an empty rectangle
    // instead of being fitted to the tile.
    if (video->IsAudioOnly()) vylControl_->GetControllayer()->ResizePIPVideoWindow(video->GetDeviceNumber(), 0, 0, 0, 0);
    else video->UpdateVideoRect();
    const int kind = 6, on = 1;
    video->SetActivityFlag(&kind, &on);
    shown += video->m_hWnd != nullptr ? 1 : 0;
  }
  // Waiting tiles count too, since they already have a window: one running picture and one waiting
  // tile give shown = 2 and turn the flag on.
  if (shown > 1) multiViewOn_ = 1;
  StartHdInputWatch(1000);
}

// Any step from 1 to 3 counts as pending; 0 means the start is over or was never asked for.
bool CMainFrame::IsMultiViewStartPending() const {
  for (const CVideoWnd* video : videoWnds_)
    if (video->multiViewStartPending != 0) return true;
  return false;
}

// The timer id is kept so that MultiViewStartTick can stop it at its first tick and
// CancelMultiViewStarts can stop it before that. Without a main window there is nothing to carry
// the timer and the call does nothing.
void CMainFrame::ScheduleMultiViewStart(UINT delayMs) {
  if (m_hWnd == nullptr) return;
  // A timer, not a posted message: the tiles paint and the viewer's keys go first.
  multiViewStartTimer_ = SetTimer(kMultiViewStartTimer, delayMs);
}

// Drops the starts that have not finished. The timer goes first so that no tick arrives for tiles
// being taken down; then each waiting window is handled by how far its start has come.
void CMainFrame::CancelMultiViewStarts() {
  if (multiViewStartTimer_ != 0) {
    KillTimer(multiViewStartTimer_);
    multiViewStartTimer_ = 0;
  }
  for (CVideoWnd* video : videoWnds_) {
    if (video->multiViewStartPending == 0) continue;
    // Cleared before the checks below because this is also the signal to a step under way:
    // AdvanceMultiViewStart compares the field with its own step number when it ends and, finding
    // 0, stops the card.
    video->multiViewStartPending = 0;
    // A step under way (this came from a wait inside it) takes the card down itself as it ends.
    if (multiViewStarting_ && video == GetCurrentVideoWndObject()) continue;
    // Nothing of the card was started: only its tile goes.
    if (video->GetState() != 1) continue;
    if (video->m_hWnd != nullptr && ::IsWindow(video->m_hWnd)) video->DestroyWindow();
    // A null handle is what ToggleMultiView looks for when it places tiles, so the same window can
    // get a new one next time.
    video->m_hWnd = nullptr;
  }
}

// Advances one waiting card by one step and sets the timer again while any card still waits. Three
// steps to a card means two waiting cards take six working ticks if nothing is refused, with the
// message loop free between them.
void CMainFrame::MultiViewStartTick() {
  // A window timer repeats until it is killed, so it is stopped first and set again only where
  // another tick is wanted.
  if (multiViewStartTimer_ != 0) KillTimer(multiViewStartTimer_);
  multiViewStartTimer_ = 0;
  if (multiView_ == 0) {
    CancelMultiViewStarts();
    return;
  }
  // The waiting tiles painted again: the page's layout raised the watched window over them and
  // lowered it again, and a tile painted while covered kept the picture that lay there.
  for (CVideoWnd* video : videoWnds_)
    if (video->multiViewStartPending != 0 && video->m_hWnd != nullptr)
      ::RedrawWindow(video->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // Not inside another start (a nested pump), over a question, while digits are typed or while
  // the machine sleeps: a little later.
  if (multiViewStarting_ || modalBoxOpen_ || chInfo_ != nullptr || suspended_ != 0 ||
      (busy_ != nullptr && busy_->ShowCount() > 0)) {
    // The pending steps stay as they are; only the attempt is put off by 100 ms, as often as
    // needed until the obstacle has gone.
    ScheduleMultiViewStart(100);
    return;
  }
  // In window order, the current window's card being up already: one step of one card a tick. A
  // card's start holds this thread for seconds; between its steps the viewer's keys (the
  // multi-view key turning it off) are taken.
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    if (videoWnds_[i]->multiViewStartPending == 0) continue;
    AdvanceMultiViewStart(static_cast<int>(i));
    break;
  }
  // Checked again because the step may have let a key through that turned multi-view off.
  if (multiView_ != 0 && IsMultiViewStartPending()) ScheduleMultiViewStart(0);
}

// Runs the remaining steps of one card in a row, without waiting for ticks. AdvanceMultiViewStart
// returns true only while another step is left, so the loop ends when the card is up, refused or
// dropped. Inside another card's step it does nothing.
void CMainFrame::StartPendingMultiViewCard(int index) {
  CVideoWnd* video = GetVideoWindow(index);
  if (video == nullptr || multiViewStarting_) return;
  // A step may change the windows (an off taken inside it): the card is found again by its window.
  for (;;) {
    const auto at = std::find(videoWnds_.begin(), videoWnds_.end(), video);
    // The search compares pointers without following them, so a window deleted during the last
    // step is noticed before its field is read.
    if (at == videoWnds_.end() || video->multiViewStartPending == 0) return;
    if (!AdvanceMultiViewStart(static_cast<int>(at - videoWnds_.begin()))) return;
  }
}

// The steps of a card's start: 1 waits, 2 has its source chosen, 3 has its graph built (stopped).
bool CMainFrame::AdvanceMultiViewStart(int index) {
  CVideoWnd* video = GetVideoWindow(index);
  if (video == nullptr || video->multiViewStartPending == 0 || multiViewStarting_) return false;
  const int step = video->multiViewStartPending;
  const int device = video->GetDeviceNumber();
  auto& layer = *vylControl_->GetControllayer();
  // Stopped, or started by something else (a schedule) meanwhile: nothing is left to do.
  const bool before = step < 3 ? video->GetState() == 1
                                : video->GetState() != 1 && layer.GetCurrentAction(device) == KORVAN::DEVICE::kActionStopped;
  // The step no longer fits the state the card is in. Only the mark is cleared; a card that
  // something else started keeps its window and picture.
  if (video->m_hWnd == nullptr || !::IsWindow(video->m_hWnd) || !before) {
    video->multiViewStartPending = 0;
    return false;
  }
  CVylRegKey* key = nullptr;
  // The key is needed by step 1 alone, which closes it when done. If it cannot be opened, or
  // multi-view is already off, the tile is removed before anything of the card is created.
  if (step == 1) {
    key = multiView_ != 0 && configure_ != nullptr ? configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(device))
                                                   : nullptr;
    if (key == nullptr) {
      video->multiViewStartPending = 0;
      video->DestroyWindow();
      video->m_hWnd = nullptr;
      return false;
    }
  }
  // Waits inside a step can pump messages. The flag keeps a nested tick or call from starting a
  // second step and tells CancelMultiViewStarts to leave this card's window to the code below.
  multiViewStarting_ = true;
  const int o = currentWnd_;
  // The start and stop helpers act on the current window, and CancelMultiViewStarts recognises the
  // card in progress by it, so the card is made current for the step.
  currentWnd_ = index;
  // The tile where the viewer looks carries the busy indicator while the step runs, not the
  // middle of the watched picture.
  std::shared_ptr<BusyIndicator> central = busy_;
  // The shared indicator is swapped for one on this tile. The original is held in central and put
  // back after the inner block, when the loading scope has already let go of the temporary one.
  busy_ = std::make_shared<BusyIndicator>(video, [this](int imageId) -> HBITMAP {
    return resHolder_ != nullptr ? resHolder_->LoadAlphaBmpById(imageId) : nullptr;
  });
  // What follows this step: 2 or 3 is the next step, 0 means the start has ended, running or
  // refused, and -1 is set below when it was called off.
  int next = 0;
  {
    LoadingScope busy(busy_.get());
    if (step == 1) {
      // The tile on the screen, black, before this thread is held by the card's start (painted
      // while another window lay over it, it may show what lay there before).
      ::RedrawWindow(video->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      DWORD source = 0, input = 0, country = 0;
      configure_->GetInputSource(key, source);
      configure_->GetInputSourceIdx(key, input);
      configure_->GetCountryCode(key, country);
      vylControl_->CreateDevice(device);
      ApplyDeviceCountry(device, static_cast<int>(country));
      SelectDeviceForSource(static_cast<int>(source), static_cast<int>(input), 0, 0);
      const int standards = video->GetInputSource() == kInputDVBC ? 4 : 1;
      ApplyCamStandards(&standards);
      layer.SetAudioRender(device, audioRenderMode_);
      layer.SetVideoRender(device, videoRenderMode_);
      layer.SetOSDMode(device, 0);
      configure_->CloseDeviceKey(key);
      next = 2;
    } else if (step == 2) {
      RECT rect{};
      video->GetWindowRect(&rect);
      ScreenToClient(&rect);
      // Built stopped: running it is the next step.
      deferGraphRun_ = true;
      // Timeshift is tried first; the plain preview is the fallback when it does not start.
      if (!StartTimeshift(&rect)) StartPreview(&rect);
      deferGraphRun_ = false;
      layer.SetMute(device, 1);
      // A state still at 1 means both starts were refused. next is then 0, and the check near the
      // end removes the empty tile.
      next = video->GetState() != 1 ? 3 : 0;
    } else if (vylControl_->ChangeAction(device, KORVAN::DEVICE::kActionRunning) == 1) {
      layer.SetMute(device, 1);
    } else {
      // A graph that will not run leaves the card blank, as a refused start does.
      StopCurrentState();
    }
  }
  busy_ = central;
  multiViewStarting_ = false;
  // The step may have removed windows: this one may be gone, or sit at a lower index than before.
  // The pointer is looked up again before it is used.
  const auto at = std::find(videoWnds_.begin(), videoWnds_.end(), video);
  if (at == videoWnds_.end()) {
    // Back to the viewer's window if that index still exists, otherwise to the first, or -1 with
    // no windows left. With o = 2 and two windows remaining the result is 0.
    currentWnd_ = o >= 0 && o < static_cast<int>(videoWnds_.size()) ? o : (videoWnds_.empty() ? -1 : 0);
    ReleaseHeldMultiViewKey();
    return false;
  }
  index = static_cast<int>(at - videoWnds_.begin());
  currentWnd_ = index;
  // The field differs from step when CancelMultiViewStarts cleared it meanwhile. That method left
  // the card alone, so it is stopped here; next = -1 then skips the finishing work and leads to
  // the tile's removal.
  if (multiView_ == 0 || video->multiViewStartPending != step) {
    // Turned off while the step ran (its wait let an off through): nothing of the card stays.
    if (video->GetState() != 1) StopCurrentState();
    video->multiViewStartPending = 0;
    next = -1;
  } else {
    video->multiViewStartPending = next;
  }
  // Checked once the whole start is over, while this card is still the current window; the
  // viewer's window is put back straight after.
  if (next == 0) CheckParentalControl(index);
  currentWnd_ = o >= 0 && o < static_cast<int>(videoWnds_.size()) ? o : currentWnd_;
  // A start that ended with a running card gets its picture fitted to the tile and its activity
  // flag set. After a good step 3, next is 0 and the state is not 1, so this branch is taken.
  if (next == 0 && video->m_hWnd != nullptr && video->GetState() != 1) {
    if (video->IsAudioOnly()) vylControl_->GetControllayer()->ResizePIPVideoWindow(device, 0, 0, 0, 0);
    else video->UpdateVideoRect();
    const int kind = 6, on = 1;
    video->SetActivityFlag(&kind, &on);
    // As the live page makes every playing window but the current one when it lays them out.
    if (index != currentWnd_ && pageLinker_ != nullptr && pageLinker_->GetActivePageId() == 3) video->SetFloating(true);
  } else if (next <= 0 && video->m_hWnd != nullptr && ::IsWindow(video->m_hWnd) && video->GetState() == 1) {
    // Refused or dropped: no empty tile stays.
    video->DestroyWindow();
    video->m_hWnd = nullptr;
  }
  ReleaseHeldMultiViewKey();
  // True asks for another step; StartPendingMultiViewCard loops on it.
  return next > 0;
}

void CMainFrame::ReleaseHeldMultiViewKey() {
  // Taken after the step, before the next one (a timer's tick comes after posted messages).
  if (!multiViewKeyHeld_ || m_hWnd == nullptr) return;
  // Cleared before the post, so however often the key was pressed during the step, a single
  // command follows.
  multiViewKeyHeld_ = false;
  ::PostMessageW(m_hWnd, WM_COMMAND, kCmdMultiView, 0);
}

// Stops window `index` (made current for it); `remove` also takes it out of the vector. The OSD
// mode multi-view turned off goes back to the renderer's: on the removed window's device, or on
// the device of the window current before the stopped one is taken.
void CMainFrame::StopForMultiView(int index, bool remove) {
  auto& layer = *vylControl_->GetControllayer();
  if (!remove)
    if (CVideoWnd* was = GetCurrentVideoWndObject(); was != nullptr) layer.SetOSDMode(was->GetDeviceNumber(), IsRendererOsdMode());
  // StopCurrentState takes no window, so the one to stop has to be current first.
  SetCurrentWindowIndex(&index);
  CVideoWnd* video = videoWnds_[static_cast<size_t>(index)];
  if (remove) layer.SetOSDMode(video->GetDeviceNumber(), IsRendererOsdMode());
  // The last channel is saved before the stop and the delete, while the window still holds its
  // input source, channel and audio-only setting. A window without a program list has nothing
  // saved.
  if (remove && video->programList != nullptr && configure_ != nullptr) {
    if (CVylRegKey* key = configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(video->GetDeviceNumber()))) {
      configure_->SetLastChannel(key, video->GetInputSource(), static_cast<DWORD>(video->currentUid), video->IsAudioOnly());
      configure_->CloseDeviceKey(key);
    }
  }
  StopCurrentState();
  if (!remove) {
    video->SetInputSource(0);
    return;
  }
  // Keeps the current index valid across the erase. Removing the last of three windows moves it to
  // 0; removing the middle one leaves it at 1, now the window that followed; removing the sole
  // window gives -1.
  if (index == static_cast<int>(videoWnds_.size()) - 1) currentWnd_ = videoWnds_.size() > 1 ? 0 : -1;
  // Later windows move down by one and the object is deleted, so callers must not advance their
  // index after a removal nor use the old pointer.
  videoWnds_.erase(videoWnds_.begin() + index);
  delete video;
}

// Closes multi-view while sparing recordings. With none running, the origin window is the one left
// playing; otherwise the recording windows stay and the rest are stopped, split combo halves being
// removed altogether.
void CMainFrame::LeaveMultiView() {
  const bool pollRan = parentalTimer_ != 0;
  // The parental poll is off while windows are stopped and deleted, and comes back at the end if
  // it ran before and nothing has been unlocked.
  if (pollRan) EnableParentalTimer(FALSE);
  int o = currentWnd_;
  DWORD render = 0;
  if (configure_ != nullptr) configure_->GetVideoRender(render);
  const int mode = static_cast<int>(render);
  SetVideoRenderMode(&mode);
  audioRenderMode_ = 0;
  CVideoWnd* current = GetCurrentVideoWndObject();
  const bool pipCase = current != nullptr && current->GetState() == 6;
  // With the PIP itself current (state 6), its source is read before ClosePipWindow so that it can
  // be handed to the window that carried it.
  const int pipType = pipCase ? current->GetInputSource() : 0, pipIndex = pipCase ? current->GetInputIndex() : 0;
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    CVideoWnd* video = videoWnds_[i];
    const int kind = 6, off = 0;
    video->SetActivityFlag(&kind, &off);
    if (video->pipWindow == nullptr) continue;
    ClosePipWindow(static_cast<int>(i));
    if (!pipCase) continue;
    o = static_cast<int>(i);
    SetCurrentWindowIndex(&o);
    RECT rect = video->GetVideoRect();
    // The picture the viewer was on moves from the closed PIP into the window underneath, which
    // becomes the new origin.
    ChangeInputSource(&rect, pipType, pipIndex, video->IsAudioOnly() ? 1 : 0, 1);
  }
  int recording = 0;
  for (CVideoWnd* video : videoWnds_) recording += video->m_hWnd != nullptr && video->GetState() == 3 ? 1 : 0;
  const bool originRecords = o >= 0 && o < static_cast<int>(videoWnds_.size()) && videoWnds_[static_cast<size_t>(o)]->GetState() == 3;
  bool recordingTaken = false;
  int shown = 0;
  // c moves on only when the window stays in the vector; after an erase the next window already
  // sits at the same index.
  for (size_t c = 0; c < videoWnds_.size();) {
    CVideoWnd* video = videoWnds_[c];
    if (video->m_hWnd == nullptr) {
      ++c;
      continue;
    }
    ++shown;
    const int index = static_cast<int>(c);
    const bool combo = vylControl_->IsComboDevice(video->GetDeviceNumber());
    if (video->GetState() == 3) {
      // With one recording the combo card is whole again and its switch goes back to 1. With two,
      // both halves may still be in use, so the switch is left alone.
      if (combo && recording <= 1) video->SetComboSwitch(1);
      // If the origin is not recording it is about to be stopped, so the first recording window
      // becomes the current one. Later recordings do not change that.
      if (!originRecords && !recordingTaken) {
        o = index;
        recordingTaken = true;
      }
      ++c;
    } else if (combo && video->GetComboSwitch() == 0) {
      video->SetComboSwitch(1);
      if (recording > 0 || index != o) {
        StopForMultiView(index, true);
        --shown;
        if (o >= static_cast<int>(videoWnds_.size())) o = 0;
        continue;
      }
      ++c;
    } else {
      vylControl_->GetControllayer()->SetAudioRender(video->GetDeviceNumber(), 0);
      // Stopped but kept in the vector, with its input source set to 0, unless it is the origin
      // and nothing records.
      if (!(recording == 0 && index == o)) {
        StopForMultiView(index, false);
        --shown;
      }
      ++c;
    }
  }
  keepMultiView_ = shown > 1 ? 1 : 0;
  currentWnd_ = o >= 0 && o < static_cast<int>(videoWnds_.size()) ? o : (videoWnds_.empty() ? -1 : 0);
  if (CVideoWnd* now = GetCurrentVideoWndObject(); now != nullptr) {
    // A combo window whose switch is on has its present source written to the device's settings,
    // so the choice made in multi-view is the one found there later.
    if (now->GetComboSwitch() != 0 && configure_ != nullptr) {
      if (CVylRegKey* key = configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(now->GetDeviceNumber()))) {
        configure_->SetInputSource(key, static_cast<DWORD>(now->GetInputSource()));
        configure_->SetInputSourceIdx(key, static_cast<DWORD>(now->GetInputIndex()));
        configure_->CloseDeviceKey(key);
      }
    }
    // More than one window is still up, so the view goes on counting as multi-view and the next
    // toggle takes the keepMultiView_ branch.
    if (keepMultiView_ != 0) multiView_ = 1;
    now->UpdateVideoRect();
    now->ShowFocusFrame(keepMultiView_ != 0 ? 1 : 0);
  }
  if (pollRan && !parentalUnlocked_ && m_hWnd != nullptr) EnableParentalTimer(TRUE);
}

// The way out for a split pair with one of the two ident codes. The recording question has been
// settled by the caller, so a window in state 3 is not spared here: split combo halves are
// removed, other windows stopped and kept.
void CMainFrame::LeaveMultiViewDualCam() {
  const int o = currentWnd_;
  for (size_t c = 0; c < videoWnds_.size();) {
    CVideoWnd* video = videoWnds_[c];
    const int index = static_cast<int>(c);
    if (video->m_hWnd == nullptr || index == o) {
      ++c;
      continue;
    }
    if (vylControl_->IsComboDevice(video->GetDeviceNumber()) && video->GetComboSwitch() == 0) {
      video->SetComboSwitch(1);
      StopForMultiView(index, true);
      UpdateTrayTip();
      continue;
    }
    StopForMultiView(index, false);
    ++c;
  }
  currentWnd_ = o >= 0 && o < static_cast<int>(videoWnds_.size()) ? o : (videoWnds_.empty() ? -1 : 0);
  keepMultiView_ = 0;
  if (CVideoWnd* now = GetCurrentVideoWndObject(); now != nullptr) {
    now->UpdateVideoRect();
    now->ShowFocusFrame(0);
  }
}

// For the two ident codes alone: with camMode_ on, an analogue type is replaced by DVB-T, and the
// change is written back through `type` so the caller sees what was really selected.
void CMainFrame::SelectSourceForCamCard(int* type, int* index) {
  if (!IsCurrentIdentCode(162) && !IsCurrentIdentCode(607)) return;
  if (camMode_ != 0 && IsAnalogInputType(*type)) *type = kInputDVBT;
  SelectDeviceForSource(*type, *index, 0, 0);
}

// Turns the small preview windows of one tuner on or off. Turning on needs n above 0; a call with
// n = 0 while it is off changes nothing, and while it is on any n turns it off. multiView_ follows
// the same state.
void CMainFrame::Toggle1TMP(int n, const std::vector<RECT>* layouts) {
  CVideoWnd* current = GetCurrentVideoWndObject();
  if (current == nullptr) {
    multiChannelPreview_ = 0;
    return;
  }
  const bool on = multiChannelPreview_ == 0 && n > 0;
  if (!on && multiChannelPreview_ == 0) return;
  multiChannelPreview_ = on ? 1 : 0;
  multiView_ = on ? 1 : 0;
  auto& layer = *vylControl_->GetControllayer();
  if (on) {
    const int device = current->GetDeviceNumber();
    RECT rect{};
    if (current->m_hWnd != nullptr) {
      current->GetWindowRect(&rect);
      ScreenToClient(&rect);
    }
    layer.SetOSDMode(device, 0);
    // Copied before the device is stopped, because the program is set again afterwards and must
    // not depend on a pointer into the control's own data.
    const BaseProgramInfo copy(*vylControl_->GetCurrentProgramInfo(device));
    vylControl_->StopDevice(device);
    if (current->m_hWnd == nullptr) current->CreateVideoWindow(this, rect, currentWnd_);
    current->MoveWindow(rect, TRUE);
    vylControl_->SetVideoWindowHandle(device, current->m_hWnd);
    vylControl_->SetProgram(device, copy, 1, current->GetState(), 0);
    if (videoRenderMode_ != 4) videoRenderMode_ = 3;
    layer.SetVideoRender(device, videoRenderMode_);
    const RECT area = current->GetVideoRect();
    vylControl_->StartPreview(device, &area, 0);
    // Add1TMPWindow leaves currentWnd_ on the window it added, so the main window's index is kept
    // here.
    const int m = currentWnd_;
    // The slots are set up and given their windows between action 0 and action 2, so the graph
    // does not run with half of them attached.
    vylControl_->ChangeAction(device, 0);
    layer.Init1TMP(device, n);
    for (int j = 0; j < n; ++j) Add1TMPWindow(LayoutAt(layouts, static_cast<size_t>(j)), m, j);
    CVideoWnd* main = videoWnds_[static_cast<size_t>(m)];
    main->SetMute(mainMute_);
    vylControl_->ChangeAction(device, 2);
    // Refresh1TMPServices takes the current window as the main one and gives the others their
    // services from it, so the main window has to be current again first.
    SetCurrentWindowIndex(&m);
    Refresh1TMPServices();
    RECT inner = main->GetVideoRect();
    // The picture is drawn 5 pixels inside the window on each side: 0, 0, 640, 480 becomes 5, 5,
    // 635, 475.
    inner.left += 5;
    inner.top += 5;
    inner.right -= 5;
    inner.bottom -= 5;
    layer.ResizeVideoWindow(device, inner.left, inner.top, inner.right, inner.bottom);
    main->ShowFocusFrame(1);
  } else {
    RECT remembered{};
    bool haveRect = false;
    // Windows in state 7 are the previews and are passed over; the others are the ones that carry
    // them. Remove1TMPWindows shortens the vector during the loop, which is why the size is read
    // anew each round.
    for (size_t i = 0; i < videoWnds_.size(); ++i) {
      CVideoWnd* video = videoWnds_[i];
      if (video->m_hWnd == nullptr || video->GetState() == 7) continue;
      const int index = static_cast<int>(i);
      SetCurrentWindowIndex(&index);
      // In mode 4 no rectangle is remembered, and the picture is then resumed by action 2 below
      // instead of by a new preview.
      if (videoRenderMode_ != 4) {
        video->GetWindowRect(&remembered);
        ScreenToClient(&remembered);
        haveRect = true;
      }
      vylControl_->ChangeAction(video->GetDeviceNumber(), 0);
      layer.Free1TMP(video->GetDeviceNumber());
      Remove1TMPWindows();
    }
    if (CVideoWnd* now = GetCurrentVideoWndObject(); now != nullptr) {
      now->subPrograms.reset();
      if (haveRect) StartPreview(&remembered);
      else vylControl_->ChangeAction(now->GetDeviceNumber(), 2);
      if (mainMute_ == 0) layer.SetMute(now->GetDeviceNumber(), 0);
    }
  }
  BOOL logo = 0;
  if (configure_ != nullptr && configure_->GetZelkLogoEnable(logo) == ERROR_SUCCESS && logo != 0)
    for (CVideoWnd* video : videoWnds_)
      if (video->m_hWnd != nullptr) video->ShowLogoOsd(true);
  CheckParentalControlAll();
  if (CVideoWnd* now = GetCurrentVideoWndObject(); now != nullptr) now->UpdateVideoRect();
}

// Adds one preview window on the main window's device and returns 1, or 0 if there is no main
// window or no memory. The new window goes to the end of the vector and stays current, so the
// caller has to restore its own index.
int CMainFrame::Add1TMPWindow(const RECT& rect, int main, int slot) {
  CVideoWnd* source = GetVideoWindow(main);
  if (source == nullptr) return 0;
  CVideoWnd* video = nullptr;
  try {
    video = new CVideoWnd(vylControl_.get(), this, source->GetDeviceNumber());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  video->SetSubProgramSlot(slot);
  videoWnds_.push_back(video);
  currentWnd_ = static_cast<int>(videoWnds_.size()) - 1;
  video->SetAudioOnly(false);
  video->SetInputSource(source->GetInputSource());
  video->currentUid = source->currentUid;
  video->previousUid = source->previousUid;
  video->programList = source->programList;
  // State 7 marks a preview window: Toggle1TMP skips it, Refresh1TMPServices gives it a service
  // and Remove1TMPWindows deletes it.
  video->SetState(7);
  const int kind = 7, on = 1;
  video->SetActivityFlag(&kind, &on);
  // The window must exist before the slot is bound to it, as the binding passes its handle.
  video->CreateVideoWindow(this, rect, currentWnd_);
  // The preview slot draws into this window.
  vylControl_->GetControllayer()->Set1TMPParentWindow(video->GetDeviceNumber(), slot, video->m_hWnd, 1, 0x42000000);
  video->MoveWindow(rect, TRUE);
  video->UpdateVideoRect();
  const RECT& area = video->GetVideoRect();
  vylControl_->GetControllayer()->Set1TMPVideoRect(video->GetDeviceNumber(), slot, area.left, area.top, area.right,
                                                   area.bottom);
  return 1;
}

// Puts the OSD mode back on the current device, then deletes the preview windows. It walks from
// the end, so an erase does not shift the windows still to be visited.
void CMainFrame::Remove1TMPWindows() {
  if (CVideoWnd* current = GetCurrentVideoWndObject(); current != nullptr)
    vylControl_->GetControllayer()->SetOSDMode(current->GetDeviceNumber(), IsRendererOsdMode());
  for (size_t i = videoWnds_.size(); i-- > 0;) {
    CVideoWnd* video = videoWnds_[i];
    if (video->GetState() != 7) continue;
    // Taken out of the vector before its window is destroyed, so code that runs on the destroy
    // messages and walks videoWnds_ no longer meets it.
    videoWnds_.erase(videoWnds_.begin() + static_cast<std::ptrdiff_t>(i));
    if (currentWnd_ >= static_cast<int>(videoWnds_.size())) currentWnd_ = videoWnds_.empty() ? -1 : 0;
    if (video->m_hWnd != nullptr && ::IsWindow(video->m_hWnd)) video->DestroyWindow();
    delete video;
  }
}

// Asks the device for its services and spreads them over the preview windows, starting after the
// one the main window shows. The main window must be current.
void CMainFrame::Refresh1TMPServices() {
  CVideoWnd* current = GetCurrentVideoWndObject();
  if (current == nullptr) return;
  const int device = current->GetDeviceNumber();
  // The old list goes first, so a failed query leaves the main window with no services instead of
  // outdated ones.
  current->subPrograms.reset();
  INT count = 0;
  SubProgramInfo* raw = nullptr;
  if (!vylControl_->GetControllayer()->Get1TMPServiceInfo(device, &count, &raw)) return;
  // One owned copy the windows share; the device's allocation goes back at once.
  auto services = std::make_shared<std::vector<SubProgramInfo>>();
  if (raw != nullptr) {
    // A negative count is treated as 0 and gives an empty list; the device's memory is still
    // released after it.
    services->assign(raw, raw + std::max<INT>(count, 0));
    CoTaskMemFree(raw);
  }
  current->subPrograms = services;
  // No services: every window but the main one is marked released and unlocked, and is redrawn.
  if (services->empty()) {
    for (CVideoWnd* video : videoWnds_) {
      if (video == current) continue;
      video->subPrograms.reset();
      video->multiChannelReleased = 1;
      video->multiChannelLocked = 0;
      video->UpdateVideoRect();
      video->Invalidate(TRUE);
    }
    return;
  }
  const BaseProgramInfo* program = vylControl_->GetCurrentProgramInfo(device);
  int selected = -1;
  // The main window's service is the first whose video PID equals the current program's. Without a
  // match the method stops below and the previews keep what they had.
  for (size_t i = 0; i < services->size() && selected < 0; ++i)
    if (program != nullptr && (*services)[i].VideoPID == program->selectvideo) selected = static_cast<int>(i);
  if (selected < 0) return;
  current->selectedSubProgram = selected;
  // The first preview takes the service after the main one, wrapping at the end. With four
  // services and 1 selected, three previews get 2, 3 and 0; a fourth would get 1 again.
  size_t next = static_cast<size_t>(selected) + 1 == services->size() ? 0 : static_cast<size_t>(selected) + 1;
  for (CVideoWnd* video : videoWnds_) {
    if (video->GetState() != 7) continue;
    video->subPrograms = services;
    video->selectedSubProgram = static_cast<int>(next);
    // Muted before the service is set, so a preview is not heard over the main picture.
    vylControl_->GetControllayer()->Set1TMPMute(device, video->GetSubProgramSlot(), 1);
    vylControl_->GetControllayer()->Set1TMPService(device, video->GetSubProgramSlot(), (*services)[next]);
    video->multiChannelLocked = IsSelected1TMPServiceScrambled(static_cast<int>(next)) ? 1 : 0;
    next = next + 1 == services->size() ? 0 : next + 1;
    video->multiChannelReleased = 0;
    video->UpdateVideoRect();
    video->Invalidate(TRUE);
  }
}

bool CMainFrame::IsSelected1TMPServiceScrambled(int entry) {
  // `entry`: the service a preview window shows, so each window is judged by its own service;
  // -1 for the one the current window selected.
  CVideoWnd* current = GetCurrentVideoWndObject();
  if (videoWnds_.empty() || current == nullptr || current->programList == nullptr) return false;
  const auto services = current->subPrograms;
  // The local shared pointer keeps the list alive for this call even if the window's own is
  // replaced.
  if (!services || services->empty()) return false;
  // An index outside the list, including a negative selectedSubProgram turned into a huge unsigned
  // value, gives service number 0 below instead of reading past the end.
  const size_t selected = static_cast<size_t>(entry >= 0 ? entry : current->selectedSubProgram);
  const LONG sid = selected < services->size() ? (*services)[selected].ProgramNumber : 0;
  try {
    // The channel being watched supplies the frequency; the service is then looked up in the same
    // program list by that frequency and its service number, and counts as scrambled when its
    // entry is not free to air.
    const BaseProgramInfo* program = current->programList->Find(static_cast<LONG>(current->currentUid), TRUE);
    return !current->programList->Find(program->GetFrequency(TRUE), sid, TRUE)->IsFreeToAir();
  } catch (const std::invalid_argument&) {
    // A service missing from the program list is logged and reported as not scrambled, so its
    // preview window is not locked.
    DebugTrace(0, u"Can't find 1TMP subprogram sid = %d\n", sid);
    return false;
  }
}
