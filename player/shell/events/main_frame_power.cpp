// Power, sessions, the end of the session and the sleep timer: the video windows freeze when the
// machine sleeps and stop shortly after it wakes, a scheduled recording's power action, the
// console session's lock and disconnect, the shut-down block that names running recordings.
#include <stdexcept>

#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/module.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_infos.h"
#include "player/device/control/input_types.h"
#include "player/device/control/vyl_control.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/shell/command_switches.h"
#include "player/shell/events/session_backend.h"
#include "player/shell/main_frame.h"
#include "player/shell/remote/informer.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

namespace {
// The wParam values of WM_POWERBROADCAST. Windows may send more than one resume event for a single
// wake, so all three lead to the same step.
constexpr WPARAM kPbtSuspend = 4, kPbtResumeCritical = 6, kPbtResumeSuspend = 7, kPbtResumeAutomatic = 18;
// Session change codes of WM_WTSSESSION_CHANGE. Only the console's connect and disconnect are
// listed, so a remote session's codes fall to the default case.
constexpr WPARAM kConsoleConnect = 1, kConsoleDisconnect = 2, kSessionLock = 7, kSessionUnlock = 8;
}  // namespace

// The old backend lets go of the window before it is replaced. A backend set before the window
// exists stays unattached until EnableSessionNotification(1).
void CMainFrame::SetSessionBackend(std::shared_ptr<SessionBackend> backend) {
  if (session_) session_->Attach(nullptr);
  session_ = std::move(backend);
  if (session_ && m_hWnd != nullptr) session_->Attach(m_hWnd);
}

void CMainFrame::SetExecutionState(DWORD flags) {
  if (session_) session_->SetExecutionState(flags);
}

// Action 0 suspends, 1 hibernates and 2 powers off. The wait of five seconds blocks the calling
// thread, and without a backend nothing happens at all.
void CMainFrame::PowerAction(int action) {
  if (!session_) return;
  Sleep(5000);
  switch (action) {
    case 0:
    case 1:
      // Set before the machine sleeps: Suspend() then returns at its first test when the broadcast
      // comes, and StartResumeTimer() accepts the wake-up.
      suspended_ = 1;
      vylControl_->SuspendDevice();
      if (action == 0) session_->Suspend();
      else session_->Hibernate();
      break;
    case 2:
      session_->PowerOff();
      break;
    default:
      break;
  }
}

void CMainFrame::OnPowerBroadcast(WPARAM event) {
  if (event == kPbtSuspend) {
    Suspend();
  } else if (event == kPbtResumeCritical || event == kPbtResumeSuspend || event == kPbtResumeAutomatic) {
    ::PostMessageW(m_hWnd, WM_START_RESUME_TIMER, 0, 0);
  }
}

// Runs once per sleep, as suspended_ turns a second call away. The result is 1 either way.
int CMainFrame::Suspend() {
  if (suspended_ != 0) return 1;
  suspended_ = 1;
  for (CVideoWnd* video : videoWnds_) {
    video->ShowFocusFrame(FALSE);
    if (video->m_hWnd != nullptr) video->ShowWindow(SW_HIDE);
  }
  SendMessage(WM_SWITCH_PAGE, 1, 0);
  ClearPageVideoFrame();
  for (CVideoWnd* video : videoWnds_) {
    if (video->m_hWnd != nullptr && ::IsWindow(video->m_hWnd)) {
      // Only the first window that really exists gets the action; the break leaves the others
      // alone.
      vylControl_->ChangeAction(video->GetDeviceNumber(), 0);
      break;
    }
  }
  SendMessage(WM_REFRESH_STATUS, 0, 0);
  return 1;
}

// Armed only after a suspend and only while no timer is held, so repeated resume events give one
// five-second timer.
int CMainFrame::StartResumeTimer() {
  if (suspended_ != 0 && resumeTimer_ == 0) resumeTimer_ = static_cast<int>(SetTimer(kResumeTimer, 5000));
  return 1;
}

int CMainFrame::StopAllVideo() {
  // StopCurrentStateResult() works on currentWnd_, so the index is lent to each window in turn and
  // put back. A failed stop does not end the loop, but it clears the result.
  const int kept = currentWnd_;
  int result = 1;
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    currentWnd_ = static_cast<int>(i);
    result &= StopCurrentStateResult();
  }
  currentWnd_ = kept;
  return result;
}

int CMainFrame::ClearPageVideoFrame() {
  if (CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr; page != nullptr)
    page->SetVideoFrame(FALSE);
  return 1;
}

int CMainFrame::EnableSessionNotification(int on) {
  // The login manager's events come to the window while it is attached.
  if (!session_) return 0;
  // Only the value 1 attaches; any other value detaches the window.
  session_->Attach(on == 1 ? m_hWnd : nullptr);
  return 1;
}

void CMainFrame::OnSessionChange(WPARAM code) {
  CVideoWnd* current = GetCurrentVideoWndObject();
  switch (code) {
    case kConsoleConnect: {
      bool remoteFailed = false, scheduleFailed = false;
      // A service that fails to start is released again, and both failures travel in one message:
      // wParam for the remote service, lParam for the schedule service.
      if (informer_ != nullptr && informer_->InitRemoteServ() == 0) {
        informer_->ReleaseRemoteServ();
        remoteFailed = true;
      }
      if (scheduleMonitor_ != nullptr && !scheduleMonitor_->InitScheduleServ()) {
        scheduleMonitor_->ReleaseScheduleServ();
        scheduleFailed = true;
      }
      if (remoteFailed || scheduleFailed)
        ::PostMessageW(m_hWnd, WM_SERVICE_START_FAILED, remoteFailed ? 1 : 0, scheduleFailed ? 1 : 0);
      sessionDisconnected_ = 0;
      if (current != nullptr && mainMute_ == 0) current->SetMute(FALSE);
      break;
    }
    case kConsoleDisconnect: {
      sessionDisconnected_ = 1;
      // The sleep timer survives by default. Only a setting that was read successfully and is not
      // 1 cancels it.
      BOOL keepTimer = 1;
      if (configure_ != nullptr) {
        configure_->SetAspectRatioMode(static_cast<DWORD>(aspectMode_));
        BOOL value = 1;
        if (configure_->GetExeSleepAfetrClose(value) == ERROR_SUCCESS) keepTimer = value;
      }
      if (scheduleMonitor_ != nullptr) {
        const std::u16string player = PlayerProgramPath();
        if (!player.empty() && player.size() < 260) scheduleMonitor_->SetBeginApPath(CString(player.c_str()));
        // The timer is cancelled before the schedule service is released on the next line.
        if (keepTimer != 1) scheduleMonitor_->CancelSleepTime();
        scheduleMonitor_->ReleaseScheduleServ();
      }
      if (informer_ != nullptr) informer_->ReleaseRemoteServ();
      break;
    }
    case kSessionLock:
      // Only the window's own mute changes. mainMute_ keeps the user's choice, which the unlock
      // tests before giving the sound back.
      if (current != nullptr && mainMute_ == 0) current->SetMute(TRUE);
      break;
    case kSessionUnlock:
      // While the console is disconnected an unlock leaves the window mute; the console's connect
      // brings the sound back.
      if (sessionDisconnected_ == 0 && current != nullptr && mainMute_ == 0) current->SetMute(FALSE);
      break;
    default:
      break;
  }
}

BOOL CMainFrame::OnQueryEndSession() {
  shutdownBlocked_ = 0;
  std::u16string reason(Text(1072, u"Selecting Shut Down will interrupt the following Corvexa TV Player recordings: ").GetString());
  int count = 0;
  for (size_t i = 0; i < videoWnds_.size(); ++i) {
    CVideoWnd* video = videoWnds_[i];
    // State 3 is a running recording, the same test RecordEndCheck() uses.
    if (video->GetState() != 3) continue;
    ++count;
    CString name;
    if (video->programList != nullptr) {
      try {
        name = video->programList->Find(static_cast<LONG>(video->currentUid), 1)->GetDisplayName();
      } catch (const std::invalid_argument&) {
        return FALSE;
      }
    }
    name.Trim();
    if (name.IsEmpty()) name = Text(1073, u"Manual Recording");
    // Names are quoted and parted by commas: two recordings give "News", "Manual Recording" after
    // the opening text.
    reason += count == 1 ? u"\"" : u", \"";
    reason += name.GetString();
    reason += u"\"";
  }
  // The session's end is refused only if the backend accepted the block. Without a backend the
  // answer is TRUE even while recordings run.
  if (count > 0 && session_ && session_->BlockShutdown(reason)) shutdownBlocked_ = 1;
  if (count == 0 && session_) session_->UnblockShutdown();
  return shutdownBlocked_ == 0 ? TRUE : FALSE;
}

void CMainFrame::OnEndSession(BOOL ending) {
  // Windows also sends this message when the end of the session was called off; then nothing is
  // closed.
  if (ending != 1) return;
  OnClose();
  ReleaseAll();
}

// The sleep timer the scheduler service keeps.
int CMainFrame::CycleSleepTime() {
  sleepDigits_.clear();
  INT mode = 0, seconds = 0;
  if (scheduleMonitor_ == nullptr || !scheduleMonitor_->GetSleepTime(mode, seconds)) return 0;
  // Seconds are rounded up to whole minutes, so 1741 to 1800 seconds all count as 30.
  int minutes = (seconds + 59) / 60;
  // On a multiple of 30 the timer moves a step: 0, 30, 60, 90, 120, then 0 again. Any other
  // remainder, such as 45, is set again as it is.
  if (minutes % 30 == 0) minutes = minutes == 120 ? 0 : minutes + 30;
  ApplySleepMinutes(minutes);
  return minutes;
}

// The third digit commits by itself: 1, 2, 0 returns 1, then 12, then sets 120 minutes. Before
// that the timer is untouched.
int CMainFrame::AddSleepDigit(char16_t digit) {
  sleepDigits_ += digit;
  if (sleepDigits_.size() == 3) return CommitSleepDigits();
  return _wtoi(sleepDigits_.c_str());
}

int CMainFrame::SetSleepMinutes(int minutes) {
  CString text;
  text.Format(u"%d", minutes);
  // Replaces digits already typed. Zero becomes the text "0", which is not empty and so still
  // cancels the timer.
  sleepDigits_ = text.GetString();
  return CommitSleepDigits();
}

int CMainFrame::CommitSleepDigits() {
  if (sleepDigits_.empty()) return 0;
  const int minutes = _wtoi(sleepDigits_.c_str());
  sleepDigits_.clear();
  ApplySleepMinutes(minutes);
  return minutes;
}

void CMainFrame::ApplySleepMinutes(int minutes) {
  if (scheduleMonitor_ == nullptr) return;
  if (minutes == 0) {
    scheduleMonitor_->CancelSleepTime();
    return;
  }
  DWORD mode = 0;
  if (configure_ == nullptr || configure_->GetSleepMode(mode) != ERROR_SUCCESS) return;
  // The service counts in seconds, so 90 minutes go out as 5400. A failure is only logged, and the
  // callers still return the minutes.
  if (!scheduleMonitor_->SetSleepTime(static_cast<INT>(mode), minutes * 60) && logger_ != nullptr)
    KORVAN::LOG::LogError(logger_, u"ERROR: SetSleepTime fail.");
}
