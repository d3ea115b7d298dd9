// The main window's own timers: which tick the frame takes, which it hands on to the page and the
// bars, and the ticks themselves (keep-awake, audio mode, HD input watch, resume). While the
// machine sleeps the frame's ticks touch no device.
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/base/log_tracker.h"
#include "player/shell/zelk_vyl_app.h"
#include "player/base/vyl_configure.h"
#include "player/device/control/vyl_control.h"
#include "player/shell/main_frame.h"
#include "player/shell/sources/source_rules.h"
#include "player/shell/shell_messages.h"
#include "player/ui/controls/res_holder.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

// Sorts the frame's timer ticks by id and does the work behind them; false ends a tick here, true
// lets it go on to the page. A timer member of zero means that timer is not running, so each
// comparison rules that out first. The resume tick stops all video and clears suspended_, the flag
// that holds back the keep-awake, audio, HD and parental work. The HD tick compares each input
// with its running graph and, on a mismatch, goes through RestartWindow, then arms itself again.
bool CMainFrame::OnFrameTimer(UINT_PTR id) {
  if (resumeTimer_ != 0 && id == static_cast<UINT_PTR>(resumeTimer_)) {
    ResumeTick();
    return false;
  }
  if (keepAwakeTimer_ != 0 && id == static_cast<UINT_PTR>(keepAwakeTimer_)) {
    if (suspended_ == 0) KeepAwakeTick();
    return false;
  }
  if (multiViewStartTimer_ != 0 && id == multiViewStartTimer_) {
    MultiViewStartTick();
    return false;
  }
  // Must stay below the resume check: that tick is what clears suspended_, so testing the flag
  // first would leave the frame asleep.
  if (suspended_ != 0) return true;
  if (audioModeTimer_ != 0 && id == static_cast<UINT_PTR>(audioModeTimer_)) {
    AudioModeTick();
  } else if (hdWatchTimer_ != 0 && id == static_cast<UINT_PTR>(hdWatchTimer_)) {
    HdWatchTick();
  } else if (parentalTimer_ != 0 && id == parentalTimer_) {
    // With no window left the timer turns itself off, and this last tick is not handed on.
    if (videoWnds_.empty()) {
      EnableParentalTimer(FALSE);
      return false;
    }
    OnParentalTimer();
  }
  return true;
}

void CMainFrame::ResumeTick() {
  KillTimer(static_cast<UINT_PTR>(resumeTimer_));
  resumeTimer_ = 0;
  StopAllVideo();
  ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
  // Cleared last, so the stop above still runs as suspended; the posted refresh is handled only
  // after this, when the frame is awake again.
  suspended_ = 0;
}

void CMainFrame::KeepAwakeTick() {
  // A recording holds the continuous state of its own start.
  for (CVideoWnd* video : videoWnds_)
    if (video->GetState() == 3) return;
  // 3 is ES_SYSTEM_REQUIRED (1) plus ES_DISPLAY_REQUIRED (2). Without ES_CONTINUOUS it only resets
  // the idle count once, hence the repeating timer.
  SetExecutionState(3);
}

void CMainFrame::AudioModeTick() {
  StopAudioModeTimer();
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    CVideoWnd* video = videoWnds_[i];
    if (video->GetState() <= 1) continue;
    // The sync comes first in the test so that it runs for every playing window. With windows 0
    // and 1 playing and 1 current, both are synced but only 1 can go on to the OSD.
    if (vylControl_->SyncAnalogAudioMode(video->GetDeviceNumber()) != 1 || static_cast<int>(i) != currentWnd_) continue;
    // The sound found after a tune is told over live TV only (pages 3 and 4): over a menu's
    // preview nobody asked for it, and its box covered the preview and took the menu's keys.
    const int pageId = pageLinker_ != nullptr ? pageLinker_->GetActivePageId() : 0;
    // Also guards the next line: without a page linker pageId is 0 and the loop moves on.
    if (pageId != 3 && pageId != 4) continue;
    if (CVylPage* page = pageLinker_->GetActivePage(); page != nullptr) page->ShowAudioModeOsd();
  }
}


// Stops a window and starts its source again where it is (a new graph for a new resolution).
void CMainFrame::RestartWindow(int index) {
  CVideoWnd* video = videoWnds_[static_cast<size_t>(index)];
  RECT rect{};
  if (video->m_hWnd != nullptr) {
    video->GetWindowRect(&rect);
    // ChangeInputSource places the window in client coordinates. A window not yet created leaves
    // the rectangle empty.
    ScreenToClient(&rect);
  }
  const int source = video->GetInputSource(), input = video->GetInputIndex();
  const int kept = currentWnd_;
  // StopCurrentState takes no index and acts on the current window, so the index is lent to it and
  // put back afterwards.
  currentWnd_ = index;
  StopCurrentState();
  ChangeInputSource(&rect, source, input, 0, 1);
  currentWnd_ = kept;
}

void CMainFrame::HdWatchTick() {
  // Stopped for the whole tick because the message boxes below keep dispatching messages, and a
  // further tick would enter this method again.
  StopHdInputWatch();
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    CVideoWnd* video = videoWnds_[i];
    if (!video_sources::TakesPartInHdWatch(video->GetState(), video->GetInputSource())) continue;
    const int device = video->GetDeviceNumber();
    if (vylControl_->GetCurrentAction(device) == 0) continue;
    bool changed = false;
    INT inFirst = 0, inSecond = 0, inWidth = 0, inHeight = 0;
    if (vylControl_->GetHDInputVideoInfo(device, &inFirst, &inSecond, &inWidth, &inHeight)) {
      INT first = 0, second = 0, width = 0, height = 0;
      if (!vylControl_->GetCurrentPreviewVideoInfo(device, &first, &second, &width, &height)) continue;
      if (inWidth > 0 && inHeight > 0) {
        // Undoes the hiding done below on an earlier tick, now that the input reports a picture.
        if (video->hideHdVideo != 0) {
          video->hideHdVideo = 0;
          video->UpdateVideoRect();
        }
        // An input of 1920x1080 over a 1280x720 graph counts as changed; a graph size of 0 does
        // not, as there is nothing to compare with yet.
        if ((inWidth != width || inHeight != height || inFirst != first) && width > 0 && height > 0) {
          DebugTrace(0, u"Ostro rebuild graph for resolution changed DevWidth=%d, DevHeight=%d, GraphWidth=%d. GraphHeight=%d",
                     inWidth, inHeight, width, height);
          changed = true;
        }
      }
    } else {
      if (logger_ != nullptr) KORVAN::LOG::LogError(logger_, u"ERROR: GetHDInputVideoInfo failed, so block video.");
      RECT position{};
      // A window already zero wide needs no hiding; if its position cannot be read, it is hidden
      // anyway.
      if (vylControl_->GetVideoWindowPos(device, &position) && position.right - position.left <= 0) {
        DebugTrace(0, u"test Try Hide HD Video - no");
      } else {
        DebugTrace(0, u"test Try Hide HD Video");
        video->hideHdVideo = 1;
        video->UpdateVideoRect();
      }
    }
    int waveIn = 0;
    if (configure_ != nullptr) {
      if (CVylRegKey* key = configure_->OpenDeviceKey(GetCurrentDeviceName()); key != nullptr) {
        BOOL value = 0;
        if (configure_->GetIsHDUseWaveIn(key, value) == ERROR_SUCCESS) waveIn = value;
        configure_->CloseDeviceKey(key);
      }
    }
    // Sound is compared only if the picture has not already forced a restart and wave-in is off; a
    // missing key or failed read counts as off.
    if (!changed && waveIn == 0) {
      INT channels = 0, rate = 0, inChannels = 0, inRate = 0;
      if (!vylControl_->GetCurrentPreviewAudeoInfo(device, &channels, &rate) ||
          !vylControl_->GetHDInputAudeoInfo(device, &inChannels, &inRate))
        continue;
      // Zero means the input reported no value, so it never counts as a change. An input of 2
      // channels at 48000 over a graph of 2 at 44100 restarts for the rate alone.
      if (inChannels != 0 && inChannels != channels) {
        DebugTrace(0, u"Ostro rebuild graph for lAudioChannels");
        changed = true;
      }
      if (inRate != 0 && inRate != rate) {
        DebugTrace(0, u"Ostro rebuild graph for lOldAudioSampleRate");
        changed = true;
      }
    }
    if (!changed) continue;
    DebugTrace(0, u"Ostro rebuild graph for bSourceChanged");
    const int index = static_cast<int>(i);
    switch (video->GetState()) {
      case 2:
        RestartWindow(index);
        break;
      case 4: {
        const CString text = Text(1055,
            u"The video resolution of current input source was chanegd, then there will be no data recorded latter, do you want to stop TimeShift?");
        // Time-shift asks first because the restart ends it; any answer but 6 keeps the old graph
        // running.
        if (ShowMessageBox(text, Text(110, u""), 4, 0, 0) == 6) {
          RestartWindow(index);
          ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
        }
        break;
      }
      case 3:
        // A recording is not asked about: the source comes back without recording, and the box
        // tells the user afterwards.
        RestartWindow(index);
        ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
        ShowMessageBox(Text(1056,
                           u"Recording stopped, because of the video resolution of current input source was chanegd"),
                       Text(150, u"Record"), 0, 0, 0);
        break;
      default:
        break;
    }
    break;  // one window per tick
  }
  // Every path through the loop ends here, so the watch goes on even when a window was skipped or
  // a query failed.
  StartHdInputWatch(200);
}
