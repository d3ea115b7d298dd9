// A due schedule carried out on its device's video window, the record-end check that stops
// recordings at their end or when the disk runs short, and the channel-change question on a
// recording window with its move to a spare device.
#include <stdexcept>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/sync.h"
#include "player/base/log_tracker.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/device/control/vyl_control.h"
#include "player/device/tv_device.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/pages/tv/schedule/schedule_run_log.h"
#include "player/shell/events/session_backend.h"
#include "player/shell/main_frame.h"
#include "player/shell/shell_messages.h"
#include "player/shell/video_wnd.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/vyl_page.h"

using KORVAN::CONTROL::IsDigitalSource;
using KORVAN::CONTROL::IsExternalSource;

using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;
using KORVAN::SCHEDULE::ScheduleProgram;
using KORVAN::SCHEDULE::ScheduleRunLog;
using KORVAN::SCHEDULE::ScheduleRunOutcome;

namespace {

// What became of a due schedule's run, kept for the schedule list on every way out of its start:
// a failure unless the recording (or the watching) began.
class RunNote {
 public:
  // The id and the time are taken at the start, so the entry shows when the run was taken up and
  // not when it ended.
  explicit RunNote(const ScheduleProgram& schedule)
      : id_(schedule.GetId()), takenUp_(CTime::GetCurrentTime().GetTime()) {}
  // A copy would write a second entry for the same run from its own destructor.
  RunNote(const RunNote&) = delete;
  RunNote& operator=(const RunNote&) = delete;
  // The entry is written when the note leaves scope, so each return after its construction is
  // covered, and a run that never called Started(true) counts as failed.
  ~RunNote() { ScheduleRunLog::Record(id_, takenUp_, started_ ? ScheduleRunOutcome::kStarted : ScheduleRunOutcome::kFailed); }
  void Started(bool started) { started_ = started; }

 private:
  CString id_;
  LONGLONG takenUp_;
  bool started_ = false;
};
}  // namespace

// The window's rectangle in the main window's client coordinates (empty without a window).
static RECT ClientRectOf(CMainFrame& frame, CVideoWnd* video) {
  RECT rect{};
  if (video == nullptr || video->m_hWnd == nullptr) return rect;
  // GetWindowRect gives screen coordinates, while the callers hand the rectangle to preview and
  // recording calls as a place inside the main window.
  video->GetWindowRect(&rect);
  frame.ScreenToClient(&rect);
  return rect;
}

// Finds the device's window, brings it to the scheduled input and program, then records or
// previews by the schedule's kind. The out value is the window's index, or -1 without one. The
// result tells mainly that the window or its input had to be changed, not that a recording began;
// that goes to the run log through RunNote.
bool CMainFrame::OnActiveSchedule(ScheduleProgram* schedule, int* out) {
  using KORVAN::LOG::LogInfo;
  LogInfo(logger_, u"[Debug][%s] %s \n", u"CMainFrame::OnActiveSchedule", u"Entry");
  if (schedule == nullptr) {
    LogInfo(logger_, u"[Debug][%s] %s \n", u"CMainFrame::OnActiveSchedule", u"Schedule is NULL");
    *out = -1;
    return false;
  }
  LogInfo(logger_, u"[Debug][%s] %s %s\n", u"CMainFrame::OnActiveSchedule", u"RecourdID", schedule->GetId().GetString());
  LogInfo(logger_, u"[Debug][%s] %s %s\n", u"CMainFrame::OnActiveSchedule", u"DeviceName = ",
          schedule->GetDeviceName().GetString());
  LogInfo(logger_, u"[Debug][%s] %s %d\n", u"CMainFrame::OnActiveSchedule", u"DeviceNum = ", schedule->GetDeviceNumber());
  LogInfo(logger_, u"[Debug][%s] %s %s\n", u"CMainFrame::OnActiveSchedule", u"RecordName = ", schedule->GetName().GetString());
  LogInfo(logger_, u"[Debug][%s] %s %d\n", u"CMainFrame::OnActiveSchedule", u"Channel Number = ", schedule->GetProgramUid());
  LogInfo(logger_, u"[Debug][%s] %s %d\n", u"CMainFrame::OnActiveSchedule", u"Channel Number = ", schedule->GetAudioMode());

  EnableParentalTimer(FALSE);
  // Constructed before the first way out that follows a real schedule; the null schedule above
  // leaves no entry, having no id.
  RunNote note(*schedule);
  schedules_.emplace_back(schedule);
  *out = -1;
  const int count = static_cast<int>(videoWnds_.size());
  const CString deviceName = schedule->GetDeviceName();
  // The first window whose device has the schedule's device name wins; -1 means none was found.
  int j = -1;
  for (int i = 0; i < count && j < 0; ++i)
    if (vylControl_->GetDeviceDisplayName(videoWnds_[static_cast<size_t>(i)]->GetDeviceNumber()) == deviceName) j = i;
  // A recording already running on that window is finished first. FinishRecording() takes no
  // index, so currentWnd_ is lent to it and then put back.
  if (j >= 0 && videoWnds_[static_cast<size_t>(j)]->GetState() == 3 &&
      vylControl_->GetRecParam(videoWnds_[static_cast<size_t>(j)]->GetDeviceNumber()) != nullptr) {
    const int kept = currentWnd_;
    currentWnd_ = j;
    FinishRecording();
    currentWnd_ = kept;
  }
  *out = j;
  if (j < 0) {
    ShowMessageBox(Text(1004, u"No video window for the schedule's device."), Text(261, u""), 0, 0, 0);
    return false;
  }

  bool result = false;
  // Read before anything is stopped or switched, because it later decides whether the sound stays
  // off.
  const bool wasBlank = GetCurrentState() == 1;
  if (multiChannelPreview_ != 0 || videoWnds_[static_cast<size_t>(j)]->pipWindow != nullptr) StopCurrentState();
  const int type = schedule->GetSourceType(), sourceIndex = schedule->GetSourceIndex();
  // A schedule for another device turns multi-view on; a refused one gives the single view back.
  const bool singleView = multiView_ == 0;
  if (j != currentWnd_) {
    CVideoWnd* target = videoWnds_[static_cast<size_t>(j)];
    if (multiView_ != 0) {
      // In multi-view the tile may not have been opened yet, so the program is started on it in
      // the background and the viewer's window stays current.
      if (target->m_hWnd == nullptr) {
        ProgramInfos* list = target->programList;
        // A window without a list of its own borrows the collector's, found through the list file
        // name stored for this device and source type.
        if (list == nullptr && configure_ != nullptr && programCollector_ != nullptr) {
          if (CVylRegKey* key = configure_->OpenDeviceKey(deviceName); key != nullptr) {
            CString path;
            if (configure_->GetProgramListFileName(key, type, path, 0) == ERROR_SUCCESS)
              list = programCollector_->GetProgramInfos(path);
            configure_->CloseDeviceKey(key);
          }
        }
        if (list != nullptr) {
          // A program missing from the list is passed over here. For a source that is not
          // external, the look-up further down shows the message.
          try {
            const BaseProgramInfo copy(*list->Find(static_cast<LONG>(schedule->GetProgramUid()), showScrambled_));
            StartProgramOnWindow(j, RECT{}, copy, TRUE);
          } catch (const std::invalid_argument&) {
          }
        }
      }
    } else {
      ToggleMultiView(nullptr, nullptr, 0);
    }
  }
  // A tile whose card waits for the tiles' later start has no graph to record with: it starts now.
  if (j < static_cast<int>(videoWnds_.size()) && videoWnds_[static_cast<size_t>(j)]->multiViewStartPending != 0)
    StartPendingMultiViewCard(j);
  // A combo card whose other half holds the scheduled input.
  const int jDevice = videoWnds_[static_cast<size_t>(j)]->GetDeviceNumber();
  if (vylControl_->IsComboDevice(jDevice)) {
    bool held = false;
    // The input counts as held by this half only if both its type and its index match.
    for (const auto& entry : vylControl_->GetInSources(jDevice, false))
      held = held || (entry.type == type && entry.index == sourceIndex);
    if (!held) {
      // The other half is looked for as another window with the same device name.
      int k = -1;
      for (int i = 0; i < static_cast<int>(videoWnds_.size()) && k < 0; ++i)
        if (i != j && vylControl_->GetDeviceDisplayName(videoWnds_[static_cast<size_t>(i)]->GetDeviceNumber()) == deviceName)
          k = i;
      const int jState = videoWnds_[static_cast<size_t>(j)]->GetState();
      if (k >= 0) {
        j = k;
      } else if (videoWnds_.size() == 1 && (jState == 3 || jState == 4)) {
        // With a single window that is in state 3 or 4, multi-view is turned on to get a second
        // window. The size is read again because the toggle may not have added one.
        ToggleMultiView(nullptr, nullptr, 0);
        if (videoWnds_.size() > 1) j = 1;
      }
      *out = j;
    }
  }

  // The window to go back to at the end. It is read after the multi-view changes above, so it fits
  // the present set of windows.
  const int o = currentWnd_;
  // Undoes multi-view only if it was off when the run began and is on now; a viewer who already
  // had several tiles keeps them. The viewer's window is selected before the toggle.
  auto giveBackSingleView = [&] {
    if (!singleView || multiView_ == 0) return;
    SetCurrentWindowIndex(&o);
    ToggleMultiView(nullptr, nullptr, 0);
  };
  // The calls that follow, such as StartRecord() and StartPreview(), take no window index, so the
  // schedule's window has to be current first.
  SetCurrentWindowIndex(&j);
  CVideoWnd* video = videoWnds_[static_cast<size_t>(j)];
  const int device = video->GetDeviceNumber();
  // What the viewer watched and heard: given back when the schedule's recording is refused.
  const WatchedView watchedView = CurrentWatchedView();
  const int mutedBefore = mainMute_;
  bool inputChanged = false;
  int m = mainMute_;
  const int kind = schedule->GetKind();
  // m is the mute to leave behind, mainMute_ the one in force meanwhile. For kind 0 on another
  // window while the viewer has sound, mainMute_ is 1 during the start and m stays 0, so the sound
  // returns. On the viewer's own window, or after a blank one, m becomes 1 and it stays silent.
  if (kind == 0) {
    mainMute_ = 1;
    if (j == o || wasBlank) m = 1;
  } else if (j != o) {
    mainMute_ = 1;
  }
  RECT rect = ClientRectOf(*this, video);
  if (video->m_hWnd == nullptr) result = true;
  if (video->GetState() == 5 && video->pipWindow != nullptr) {
    ClosePipWindow(j);
    result = true;
  }
  // The flag is 1 for type 4. For a digital source it is 1 when the schedule's list differs from
  // the list file configured for that source, and 0 when they are equal.
  int radio = 0;
  if (type == 4) {
    radio = 1;
  } else if (IsDigitalSource(type)) {
    CVylRegKey* key = configure_ != nullptr ? configure_->OpenDeviceKey(deviceName) : nullptr;
    if (key == nullptr) {
      mainMute_ = m;
      return false;
    }
    CString tvList;
    configure_->GetProgramListFileName(key, type, tvList, 0);
    configure_->CloseDeviceKey(key);
    radio = tvList != schedule->GetChannelName() ? 1 : 0;
  }
  // What the viewer watched: given back when the schedule's recording is refused.
  const ProgramInfos* watchedList = video->programList;
  const int watchedUid = video->currentUid, watchedPreviousUid = video->previousUid;
  const KORVAN::DEVICE::InputSourceEntry running = vylControl_->GetControllayer()->GetCurrentInSource(device);
  // The input is rebuilt only if type, index or the audio-only flag differs. Otherwise the running
  // input is kept, and there is none to give back if the recording is refused.
  if (video->GetInputSource() != type || running.index != sourceIndex || (video->IsAudioOnly() ? 1 : 0) != radio) {
    result = true;
    inputChanged = true;
    if (KORVAN::CONTROL::IsHDSource(type)) ChangeInputSource(&rect, type, sourceIndex, radio, 1);
    else SelectDeviceForSource(type, sourceIndex, radio, 0);
    ciForSchedule_ = 1;
    const int one = 1;
    ApplyCamStandards(&one);
  }
  // Written both ways, so a bypass from an earlier schedule does not stay on for this one.
  if (type == KORVAN::CONTROL::kInputDVBT || type == KORVAN::CONTROL::kInputATSC)
    video->parentalBypass = schedule->GetLastValue() != 0 ? 1 : 0;
  // An external source has no program to tune, so the list and the channel are left alone.
  if (!IsExternalSource(type)) {
    if (video->programList == nullptr) {
      ShowMessageBox(Text(1006, u"The window has no program list."), Text(261, u""), 0, 0, 0);
      SetCurrentWindowIndex(&o);
      mainMute_ = m;
      return result;
    }
    try {
      BaseProgramInfo* program = video->programList->Find(static_cast<LONG>(schedule->GetProgramUid()), showScrambled_);
      if (kind == 0 || kind == 1) {
        // The program's own sound mode is saved before the schedule's mode overwrites it. Find()
        // gives the list's own entry, so without this the channel would keep the schedule's mode.
        video->retuneAfterRecording = 1;
        video->audioModeToRestore = static_cast<int>(program->GetAudioMode());
      }
      program->SetAudioMode(schedule->GetAudioMode());
      // Tuned after the sound mode is set, so the program is handed over with the schedule's mode.
      vylControl_->SetProgram(device, *program, 1, video->GetState(), 0);
      const int uid = static_cast<int>(program->uid);
      SetCurrentChannelUid(&uid);
      ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
      if (program->GetServiceType() == 7) StartPreview(&rect);
    } catch (const std::invalid_argument&) {
      ShowMessageBox(Text(1005, u"The scheduled program is not in its list."), Text(261, u""), 0, 0, 0);
      mainMute_ = m;
      return result;
    }
  }
  // These sources record through the pending schedule, after two seconds of waiting on this
  // thread. This branch returns true whether or not the recording began; the note carries the
  // outcome.
  if ((kind == 0 || kind == 1) && (KORVAN::CONTROL::IsHDSource(type) || KORVAN::CONTROL::IsDSubSource(type))) {
    pendingSchedule_ = schedule;
    pendingScheduleWnd_ = j;
    Sleep(1000);
    Sleep(1000);
    const bool started = StartPendingScheduleRecord() != 0;
    note.Started(started);
    if (!started) {
      if (j == o) m = mainMute_ = mutedBefore;  // nothing records: the viewer's sound as it was
      // Done while the schedule's window is still current; the viewer's window is selected only
      // afterwards.
      if (inputChanged) ReturnToWatchedView(watchedView, &rect);
      if (j == o) video->SetMute(m);
      SetCurrentWindowIndex(&o);
      giveBackSingleView();
    }
    vylControl_->GetControllayer()->SetMainMute(m);
    mainMute_ = m;
    return true;
  }
  if (kind == 0 || kind == 1) {
    // A schedule without a format records as MPEG2, the same default as in
    // StartPendingScheduleRecord().
    const CString format = schedule->GetFormat().IsEmpty() ? CString(u"MPEG2") : schedule->GetFormat();
    const CString folder = schedule->GetOutputFolder();
    const bool started = StartRecord(&rect, &format, &folder, schedule->GetSplitValue()) != 0;
    note.Started(started);
    // Only after a successful start, because AttachSchedule() fills in the record of the running
    // recording.
    if (started) AttachSchedule(device, *schedule);
    else if (j == o) m = mainMute_ = mutedBefore;  // nothing records: the viewer's sound as it was
    if (!started && video->retuneAfterRecording != 0 && video->programList != nullptr) {
      // Nothing records, so no recording's end will give the channel its own sound mode back; where
      // the schedule changed only the channel, the viewer's own channel comes back too.
      try {
        BaseProgramInfo* program = video->programList->Find(static_cast<LONG>(video->currentUid), showScrambled_);
        program->SetAudioMode(video->audioModeToRestore);
        // A uid has meaning only within its list, so the lists must be the same. If the viewer
        // watched 12 and the schedule tuned 40, program 40 gets its sound mode back first, then 12
        // becomes current again and is the one tuned.
        if (video->programList == watchedList && watchedUid != video->currentUid) {
          program = video->programList->Find(static_cast<LONG>(watchedUid), showScrambled_);
          video->currentUid = watchedUid;
          video->previousUid = watchedPreviousUid;
        }
        const int state = video->GetState();
        if (state == 2 || state == 4) TuneProgram(device, *program, state, 0);
      } catch (const std::exception&) {
      }
      // Cleared so that the end of a later recording does not bring back a mode saved for this
      // one.
      video->retuneAfterRecording = 0;
      video->audioModeToRestore = 0;
      vylControl_->ResetAudioModeFlags(device);
    }
    // Where the schedule changed the input too, the viewer's input comes back with its channel.
    if (!started && inputChanged) ReturnToWatchedView(watchedView, &rect);
    if (!started && j == o) video->SetMute(m);
    if (!started) giveBackSingleView();
  } else if (kind == 2) {
    // Kind 2 only watches, so its run counts as started when the preview starts.
    note.Started(StartPreview(&rect) != 0);
  } else {
    note.Started(true);  // a kind that asks for nothing has nothing to fail
  }
  // The control layer and mainMute_ hold the same setting and are changed together.
  vylControl_->GetControllayer()->SetMainMute(m);
  mainMute_ = m;
  SetCurrentWindowIndex(&o);
  if (o == j) ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
  RecomputeMultiView();
  if (type == KORVAN::CONTROL::kInputATSC || type == KORVAN::CONTROL::kInputATSCQAM || type == KORVAN::CONTROL::kInputDVBT ||
      type == KORVAN::CONTROL::kInputAnalogTV) {
    if (schedule->GetLastValue() != 0) ApplyParentalBlock(currentWnd_, FALSE, FALSE, TRUE);
    EnableParentalTimer(TRUE);
  }
  return result;
}

// The running recording's catalogue record takes the schedule's name, end and repeat.
void CMainFrame::AttachSchedule(int device, ScheduleProgram& schedule) {
  // Without a running recording there is no record to fill, and the schedule stays unattached.
  auto* record = static_cast<CRecProgInfo*>(vylControl_->GetRecParam(device));
  if (record == nullptr) return;
  record->text3 = schedule.GetName();
  // The schedule's duration is in minutes: 90 gives 5400 seconds. The end counts from the
  // recording's real start, so a late start does not shorten it.
  record->end = record->start + CTimeSpan(static_cast<LONGLONG>(schedule.GetDuration()) * 60);
  const int recurrence = schedule.GetRecurrence();
  record->status = recurrence == 1 || recurrence == 2 ? 2 : 1;
  // The catalogue's repeat is 1 weekly, 2 daily (the schedule's 1 daily, 2 weekly): the
  // recordings already stored hold it so, and the recording page reads it so.
  if (recurrence == 1) record->number5 = 2;
  if (recurrence == 2) record->number5 = 1;
  // RecordEndCheck() finds the schedule again by the record's address. Both are plain pointers
  // here, so the schedule must live as long as its entry.
  scheduledRecords_.emplace_back(record, &schedule);
  // Stored last, so the catalogue gets the name, end and repeat set above.
  StoreUnderwayRecording(device);
}

// Records the schedule left in pendingSchedule_ on the window in pendingScheduleWnd_, which
// becomes the current one. The result is 1 only if the recording began; with no schedule or no
// window it is 0.
int CMainFrame::StartPendingScheduleRecord() {
  if (pendingSchedule_ == nullptr) return 0;
  SetCurrentWindowIndex(&pendingScheduleWnd_);
  CVideoWnd* video = GetCurrentVideoWndObject();
  if (video == nullptr) return 0;
  RECT rect = ClientRectOf(*this, video);
  const CString format = pendingSchedule_->GetFormat().IsEmpty() ? CString(u"MPEG2") : pendingSchedule_->GetFormat();
  const CString folder = pendingSchedule_->GetOutputFolder();
  const bool started = StartRecord(&rect, &format, &folder, pendingSchedule_->GetSplitValue()) != 0;
  if (started) AttachSchedule(video->GetDeviceNumber(), *pendingSchedule_);
  ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
  RecomputeMultiView();
  return started ? 1 : 0;
}

// One pass drops stale attachments, stops recordings that are due or short of space, then sees
// whether an after-recording action can run. Each stop makes its window current, so the viewer's
// window is selected again after the loop.
void CMainFrame::RecordEndCheck() {
  const int o = currentWnd_;
  // Records the user stopped meanwhile are gone: their schedules are no longer attached.
  std::erase_if(scheduledRecords_, [&](const auto& entry) {
    // An entry stays as long as one window still reports its record.
    for (CVideoWnd* video : videoWnds_)
      if (vylControl_->GetRecParam(video->GetDeviceNumber()) == entry.first) return false;
    return true;
  });
  for (int i = 0; i < static_cast<int>(videoWnds_.size()); ++i) {
    CVideoWnd* video = videoWnds_[static_cast<size_t>(i)];
    if (video->GetState() != 3) continue;
    const int device = video->GetDeviceNumber();
    auto* record = static_cast<CRecProgInfo*>(vylControl_->GetRecParam(device));
    if (record == nullptr) continue;
    const bool spaceShort = vylControl_->CheckSpace(device, 300) == 0;
    const CTime now = CTime::GetCurrentTime();
    // An end that is not later than the start means no end was set, and such a recording runs on.
    // With a start at 20:00 and 90 minutes, the first pass after 21:30 stops it. Lack of space
    // takes precedence over a reached end.
    const bool ended = !spaceShort && record->end > record->start && record->end < now;
    if (!spaceShort && !ended) continue;
    // Stays null for a recording no schedule is attached to; it then has no run to log and no
    // action to follow.
    ScheduleProgram* schedule = nullptr;
    for (const auto& entry : scheduledRecords_)
      if (entry.first == record) schedule = entry.second;
    // Copied before the preview replaces the recording, because the message below still needs the
    // file path and the record may be gone by then.
    const CRecProgInfo copy(*record);
    // A recording that ends on another window must not be heard when its preview starts, so the
    // main mute is raised for that call only. If the user had already muted, nothing is touched.
    const bool quiet = i != o && mainMute_ == 0;
    if (quiet) mainMute_ = 1;
    SetCurrentWindowIndex(&i);
    RECT rect = ClientRectOf(*this, video);
    // Starting the preview is what ends the recording on this window.
    StartPreview(&rect);
    if (quiet) mainMute_ = 0;
    if (spaceShort) {
      // Stopped for lack of room, its schedule's run did not record as asked: the list says so.
      if (schedule != nullptr)
        ScheduleRunLog::Record(schedule->GetId(), now.GetTime(), ScheduleRunOutcome::kFailed);
      ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
      // The message box appears only for the window the viewer is on; a stop on another window is
      // seen in the log and the status.
      if (i == o) {
        // The drive of the first recorded file is its mount point here.
        const CString first = copy.files.empty() ? CString() : copy.files[0].path;
        // For /media/disk/show.ts the text is looked up for /media/disk. Without a slash, or with
        // one only at the front, the whole path is used.
        const int slash = first.ReverseFind(u'/');
        CString text;
        FindVolumeText(slash > 0 ? first.Left(slash) : first, &text);
        ShowMessageBox(text, Text(150, u"Record"), 0, 0, 0);
      }
      // Leaves out the after-recording action: a recording cut short by a full disk does not put
      // the machine to sleep or turn it off.
      continue;
    }
    AllowSleepWhenNotRecording();
    ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
    if (schedule != nullptr) {
      const int action = schedule->GetSubKind();
      // Values outside 1 to 5 ask for nothing and leave an earlier action waiting. If several
      // recordings end with an action, the last one found replaces the others.
      if (action >= 1 && action <= 5) deferredAfterAction_ = action;
    }
  }
  SetCurrentWindowIndex(&o);
  // An after-recording action waits until no window records: ending the others' recordings is
  // not what the schedule asked for.
  if (deferredAfterAction_ != 0) {
    // The action stays in deferredAfterAction_ on this return, and a later check tries again.
    for (CVideoWnd* video : videoWnds_)
      if (video->GetState() == 3) return;
    const int action = deferredAfterAction_;
    // Cleared before it runs, so the next check does not carry it out a second time.
    deferredAfterAction_ = 0;
    RunAfterRecordingAction(action);
  }
}

// The schedule's codes differ from those of PowerAction(): 2 suspends through 0, 4 hibernates
// through 1 and 5 powers off through 2. Code 1 closes the player and 3 logs the user off.
void CMainFrame::RunAfterRecordingAction(int action) {
  switch (action) {
    case 1:
      ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      break;
    case 2:
      PowerAction(0);
      break;
    case 3:
      if (session_) session_->LogOff();
      break;
    case 4:
      PowerAction(1);
      break;
    case 5:
      PowerAction(2);
      break;
    default:
      break;
  }
}

// Looks for another device's window that can take a program of this type while the given window
// goes on. The out value is that window's index with result 1, or the given index with result 0.
int CMainFrame::FindSpareVideoWindow(int index, int type, int mode, int* out) {
  *out = index;
  CVideoWnd* x = GetVideoWindow(index);
  if (x == nullptr || configure_ == nullptr) return 0;
  const int pipFlag = 6;
  try {
    // A flag index outside the window's range throws, and that counts as not set.
    if (x->TestActivityFlag(&pipFlag)) return 0;
  } catch (const std::out_of_range&) {
  }
  // Reads a device's country and closes the key on both outcomes. A device whose country can't be
  // read is not used as a spare.
  const auto countryOf = [&](int device, DWORD* country) {
    CVylRegKey* key = configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(device));
    if (key == nullptr) return false;
    const bool ok = configure_->GetCountryCode(key, *country) == ERROR_SUCCESS;
    configure_->CloseDeviceKey(key);
    return ok;
  };
  DWORD country = 0;
  if (!countryOf(x->GetDeviceNumber(), &country)) return 0;
  const int xState = x->GetState();
  // In modes 1 and 2 a window in state 1 or 2 needs no spare.
  if ((mode == 1 || mode == 2) && (xState == 1 || xState == 2)) return 0;
  for (int c = 0; c < static_cast<int>(videoWnds_.size()); ++c) {
    CVideoWnd* candidate = videoWnds_[static_cast<size_t>(c)];
    // A window on the same device can't run beside the given one, and a device that does not
    // support the source type could not show the program.
    if (candidate->GetDeviceNumber() == x->GetDeviceNumber() ||
        !vylControl_->IsInputTypeSupported(candidate->GetDeviceNumber(), type, false))
      continue;
    DWORD other = 0;
    if (!countryOf(candidate->GetDeviceNumber(), &other) || other != country) continue;
    const int state = candidate->GetState();
    bool taken = false;
    if (xState == 2) {
      taken = (mode == 2 || mode == 3 || mode == 4) && state == 1;
    } else if (xState == 3 || xState == 4) {
      if (mode == 2) return 0;
      taken = state == 1 || state == 2;
    }
    if (taken) {
      *out = c;
      return 1;
    }
  }
  return 0;
}

// A result of 1 lets the caller change the channel on the current window. 0 means there is nothing
// left to do: a spare window took the program, or the user kept the recording.
int CMainFrame::ConfirmChannelChange(const BaseProgramInfo& program) {
  if (GetCurrentState() != 3) return 1;
  int spare = currentWnd_;
  CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr;
  if (FindSpareVideoWindow(currentWnd_, GetCurrentSourceType(), 1, &spare)) {
    if (page == nullptr) return 1;
    RECT rect{};
    page->GetCtrlRect(spare, &rect);
    return StartProgramOnWindow(spare, rect, program, FALSE) ? 0 : 1;
  }
  const CString question = Text(1053, u"Do you want to stop Record/TimeShift, and change channel ?*");
  // The message box takes the focus. It is given back only if the window still exists, since it
  // may have been closed while the box was open.
  HWND focus = ::GetFocus();
  // 36 is MB_YESNO (4) with MB_ICONQUESTION (32), and 6 is IDYES; any other answer keeps the
  // recording.
  const int answer = ShowMessageBox(question, CString(u"Corvexa TV Player"), 36, 0, 0);
  if (focus != nullptr && ::IsWindow(focus)) ::SetFocus(focus);
  if (answer != 6) return 0;
  RECT rect{};
  // The active page is asked for again because it may have changed while the box was open. Without
  // a page the rectangle stays empty.
  if ((page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr) != nullptr) page->GetCtrlRect(currentWnd_, &rect);
  StartPreview(&rect);
  return 1;
}

// A window that already exists is only retuned; one that does not gets its device created and set
// up like the current window's. With background set, the current window is the same afterwards as
// before.
int CMainFrame::StartProgramOnWindow(int index, const RECT& rect, const BaseProgramInfo& program, BOOL background) {
  CVylPage* page = pageLinker_ != nullptr ? pageLinker_->GetActivePage() : nullptr;
  if (index != currentWnd_ && page != nullptr) page->DestroyOsds();
  bool show = true;
  // Shown until the end, so a return added below must turn it off first, as the one for a missing
  // key does.
  ShowLoading(&show);
  const int o = currentWnd_;
  severalPictures_ = 1;
  keepMultiView_ = 1;
  multiViewOn_ = 1;
  CVideoWnd* x = GetVideoWindow(index);
  CVideoWnd* old = GetVideoWindow(o);
  int result = 0;
  const auto tune = [&](CVideoWnd* video) {
    // The current channel changes only once the device accepted the program; a refusal leaves the
    // uid as it was.
    if (!vylControl_->SetProgram(video->GetDeviceNumber(), program, 1, video->GetState(), 0)) return false;
    const int uid = static_cast<int>(program.uid);
    SetCurrentChannelUid(&uid);
    return true;
  };
  if (x != nullptr && x->m_hWnd != nullptr) {
    SetCurrentWindowIndex(&index);
    // Only a window in state 2 is retuned. In another state nothing is tuned and the result stays
    // 0.
    if (x->GetState() == 2 && tune(x)) {
      if (x->GetInputSource() != KORVAN::CONTROL::kInputFM) x->ApplyAspectMode(aspectMode_);
      ::PostMessageW(m_hWnd, WM_REFRESH_STATUS, 0, 0);
      if (old != nullptr) {
        old->ShowFocusFrame(0);
        // The old device is silenced before the new one is heard, and the new one is unmuted only
        // if the main mute is off.
        vylControl_->GetControllayer()->SetMute(old->GetDeviceNumber(), 1);
      }
      x->ShowFocusFrame(1);
      if (mainMute_ == 0) vylControl_->GetControllayer()->SetMute(x->GetDeviceNumber(), 0);
      result = 1;
    }
  } else if (x != nullptr) {
    // Mode 4 is kept for several pictures; any other video render mode becomes 3.
    if (videoRenderMode_ != 4) videoRenderMode_ = 3;
    audioRenderMode_ = 2;
    multiView_ = 1;
    DWORD source = 0, input = 0, country = 0;
    CVylRegKey* key = configure_ != nullptr && old != nullptr
                          ? configure_->OpenDeviceKey(vylControl_->GetDeviceDisplayName(old->GetDeviceNumber()))
                          : nullptr;
    if (key == nullptr) {
      show = false;
      ShowLoading(&show);
      return 0;
    }
    // The new device takes over source, input and country from the current window's device; a
    // value that can't be read stays 0.
    configure_->GetInputSource(key, source);
    configure_->GetInputSourceIdx(key, input);
    configure_->GetCountryCode(key, country);
    configure_->CloseDeviceKey(key);
    SetCurrentWindowIndex(&index);
    const int device = x->GetDeviceNumber();
    // The order counts: the device must exist before its country and source are set, and the
    // render modes are set before the preview starts.
    vylControl_->CreateDevice(device);
    ApplyDeviceCountry(device, static_cast<int>(country));
    if (SelectDeviceForSource(static_cast<int>(source), static_cast<int>(input), 0, 0)) {
      auto& layer = *vylControl_->GetControllayer();
      layer.SetAudioRender(device, audioRenderMode_);
      layer.SetVideoRender(device, videoRenderMode_);
      layer.SetOSDMode(device, 0);
      // A copy, because StartPreview() takes a rectangle it may change and the caller's is const.
      RECT area = rect;
      result = StartPreview(&area);
      if (result != 0) {
        // Tuned after the preview has started, so SetProgram() gets the window's new state.
        tune(x);
        // One of the two devices is silenced: the new one in the background, otherwise the one the
        // viewer leaves.
        layer.SetMute(background ? device : old->GetDeviceNumber(), 1);
      }
    }
  }
  // Puts the viewer's window back before the layout message is posted.
  if (background) SetCurrentWindowIndex(&o);
  ::PostMessageW(m_hWnd, WM_VIDEO_LAYOUT_CHANGED, 0, 0);
  show = false;
  ShowLoading(&show);
  return result;
}
