// The analog object's multimedia timers and the host's sleep and wake notices: one timer
// procedure, one dispatcher by timer id, the resume, plug-in and V-Chip hold ticks, suspend.
#include <cstring>
#include <utility>

#include "graph/analog/catvbasegraph.h"
#include "graph/core/graph_log.h"
#include "platform/user/message.h"
#include "platform/win32/clock.h"

void CATVBaseGraph::TimerCallback(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  if (user) reinterpret_cast<CATVBaseGraph*>(user)->OnTimer(timerId);
}

void CATVBaseGraph::OnTimer(UINT timerId) {
  enum class Tick { Split, Resume, PlugIn, VChipHold, None } tick = Tick::None;
  {
    // Ids are set and cleared on the host's thread; compare them under the lock.
    std::lock_guard<std::mutex> hold(m_sharedLock);
    if (timerId == m_uSplitTimer)
      tick = Tick::Split;
    else if (timerId == m_uResumeTimer)
      tick = Tick::Resume;
    else if (timerId == m_uPlugInTimer)
      tick = Tick::PlugIn;
    else if (timerId == m_uVChipHoldTimer)
      tick = Tick::VChipHold;
  }
  switch (tick) {
    case Tick::Split:
      SplitTick();
      break;
    case Tick::Resume:
      ResumeTick();
      break;
    case Tick::PlugIn: {
      // Without the device control (timer started before InitializeEx) the state stays as it is.
      LONG state = 0;
      if (m_spDeviceCtrl && SUCCEEDED(m_spDeviceCtrl->GetDecoderHLocked(&state))) {
        std::lock_guard<std::mutex> hold(m_sharedLock);
        m_nPlugInState = state;
      }
      break;
    }
    case Tick::VChipHold: {
      std::lock_guard<std::mutex> hold(m_sharedLock);
      m_uVChipHoldTimer = 0;
      m_nVChipRating[0] = 255;
      m_nVChipRating[1] = 255;
      m_nVChipRating[2] = 0;
      break;
    }
    case Tick::None:
      // A replaced timer that no member holds any more.
      timeKillEvent(timerId);
      break;
  }
}

void CATVBaseGraph::ResumeTick() {
  LogMessage(1, "[CATVBaseGraph][Timer::Resume][DEBUG]:");
  {
    std::lock_guard<std::mutex> hold(m_sharedLock);
    m_uResumeTimer = 0;  // one-shot: nothing to kill
  }
  if (m_spTimeshiftPlayback) {
    Sleep(1500);
    Run();
    // The viewer paused the time-shift before the sleep: it stays paused.
    if (m_bTimeshiftPaused) {
      ComPtr<ITimeshiftControl> timeshift;
      if (SUCCEEDED(QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&timeshift))) && timeshift)
        timeshift->PauseTimeshift();
    }
    ++m_nResumeTicksDone;
    return;
  }
  OAFilterState state = 0;
  if (m_pMediaControl) m_pMediaControl->GetState(1000, &state);
  LogMessage(1, "[CATVBaseGraph][Timer::Resume][DEBUG]: Current State : %d ", static_cast<int>(state));
  if (m_nSuspendState.load() != -1) {
    Sleep(2000);
    Run();
  }
  m_nSuspendState = -1;
  // The graph runs after a wake whatever it did before the sleep.
  Run();
  Sleep(5000);
  Run();
  if (!m_ZelkFilters.IsTimeShiftNull()) RestoreTimeshiftPause();
  ++m_nResumeTicksDone;
}

void CATVBaseGraph::RestoreTimeshiftPause() {
  ComPtr<ITimeshiftControl> timeshift;
  if (FAILED(QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&timeshift))) || !timeshift) return;
  LONG paused = 0;
  if (timeshift->IsTimeshiftPaused(&paused) != S_OK || (paused != 0) == (m_bTimeshiftPaused != 0)) return;
  if (m_bTimeshiftPaused)
    timeshift->PauseTimeshift();
  else
    timeshift->ResumeTimeshift();
}

HRESULT CATVBaseGraph::ProcessNotifyExceptionEvent(LONG eventCode) {
  LogMessage(1, "[CATVBaseGraph][ProcessNotifyExceptionEvent][ENTRY]: lEventCode: %d", eventCode);
  if (m_nSuspendState.load() != -1) {
    LogMessage(1, "[CATVBaseGraph][ProcessNotifyExceptionEvent][DEBUG]: During S3/S4");
    return S_OK;
  }
  const bool timeShift = !m_ZelkFilters.IsTimeShiftNull();
  if (eventCode == 2) {
    if (!timeShift) return S_OK;
    Run();
    RestoreTimeshiftPause();
    return S_OK;
  }
  if (eventCode != 1) return S_OK;
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    if (!m_record.m_wszRecordBaseFile[0]) return S_OK;
  }
  if (timeShift) {
    WCHAR current[kRecordNameChars] = {};
    m_ZelkFilters.GetTimeShiftFileName(current);
    LONG record[6] = {};
    m_ZelkFilters.TimeShiftMethod4(record);
    Stop();
    WCHAR next[kRecordNameChars] = {};
    {
      std::lock_guard<std::mutex> hold(m_record.Mutex());
      if (m_record.Advance()) std::memcpy(next, m_record.m_wszRecordFile, sizeof next);
    }
    if (next[0]) m_ZelkFilters.SetTimeShiftFile(next, record[1], record[2], record[3], record[4], record[5]);
    NotifyNewRecordFile();
    return S_OK;  // the graph is left stopped
  }
  ULONGLONG written = 0;
  // A part this small is not worth closing; a size that cannot be read does not stop the split.
  if (GetRecordFileSize(&written) == S_OK && written <= 10000) return S_OK;
  Stop();
  WCHAR next[kRecordNameChars] = {};
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    if (m_record.Advance()) std::memcpy(next, m_record.m_wszRecordFile, sizeof next);
  }
  if (next[0] && FAILED(SwitchRecordWriter(CurrentRecordWriters(), next, WriterOrder::FileWriteThenMp4ThenStock)))
    LogMessage(0, "[ATV][ProcessNotifyExceptionEvent][ERROR]: the writer refused the next record file");
  LONGLONG total = 0;
  if (!m_ZelkFilters.IsStreamCountNull() && SUCCEEDED(m_ZelkFilters.GetStreamByteCount(&total)))
    m_ullPartStartBytes = static_cast<ULONGLONG>(total);
  Run();
  NotifyNewRecordFile();
  return S_OK;
}

HRESULT CATVBaseGraph::ProcessResume() {
  LogMessage(1, "[CATVBaseGraph][ProcessResume][ENTRY]:");
  std::lock_guard<std::mutex> hold(m_sharedLock);
  m_uResumeTimer = timeSetEvent(2000, 1, &CATVBaseGraph::TimerCallback, reinterpret_cast<DWORD_PTR>(this),
                                TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
  return S_OK;
}

HRESULT CATVBaseGraph::ProcessSuspend() {
  LogMessage(1, "[CATVBaseGraph][ProcessSuspend][ENTRY]: ");
  if (m_spTimeshiftPlayback) return Stop();
  OAFilterState state = 0;
  if (m_pMediaControl) m_pMediaControl->GetState(1000, &state);
  m_nSuspendState = static_cast<LONG>(state);
  LogMessage(1, "[CATVBaseGraph][ProcessSuspend][DEBUG]: Current State : %d ", static_cast<int>(state));
  if (state != 0) Stop();
  SplitRecordOnSuspend();
  return S_OK;
}

LONG CATVBaseGraph::SplitRecordOnSuspend() {
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    if (!m_record.m_wszRecordBaseFile[0]) return 1;
  }
  const bool timeShift = !m_ZelkFilters.IsTimeShiftNull();
  if (!timeShift) {
    ULONGLONG size = 0;
    // A part this small is not worth closing.
    if (GetRecordFileSize(&size) == S_OK && size <= 2000) return 0;
  }
  OAFilterState state = State_Stopped;
  if (m_pMediaControl) m_pMediaControl->GetState(1000, &state);
  if (state != State_Stopped) Stop();
  WCHAR next[kRecordNameChars] = {};
  {
    std::lock_guard<std::mutex> hold(m_record.Mutex());
    if (m_record.Advance()) std::memcpy(next, m_record.m_wszRecordFile, sizeof next);
  }
  if (next[0]) {
    if (timeShift) {
      WCHAR current[kRecordNameChars] = {};
      m_ZelkFilters.GetTimeShiftFileName(current);
      // The new name with the five buffer settings of the filter's record, read back.
      LONG record[6] = {};
      m_ZelkFilters.TimeShiftMethod4(record);
      m_ZelkFilters.SetTimeShiftFile(next, record[1], record[2], record[3], record[4], record[5]);
    } else {
      double position = 0;
      if (SUCCEEDED(CBaseGraph::GetCurrentPosition(&position))) {
        std::lock_guard<std::mutex> hold(m_record.Mutex());
        m_record.m_dRecordedDuration += position;
      }
      if (FAILED(SwitchRecordWriter(CurrentRecordWriters(), next, WriterOrder::FileWriteThenStock)))
        LogMessage(0, "[ATV][SplitRecordOnSuspend][ERROR]: the writer refused the next record file");
      // The Stream Count filters count the whole recording: the next part starts from here.
      LONGLONG total = 0;
      if (!m_ZelkFilters.IsStreamCountNull() && SUCCEEDED(m_ZelkFilters.GetStreamByteCount(&total)))
        m_ullPartStartBytes = static_cast<ULONGLONG>(total);
    }
  }
  NotifyNewRecordFile();
  if (state == State_Running)
    Run();
  else if (state == State_Paused)
    Pause();
  return 0;
}

void CATVBaseGraph::StartVChipHold() {
  std::lock_guard<std::mutex> hold(m_sharedLock);
  m_uVChipHoldTimer = timeSetEvent(6000, 1, &CATVBaseGraph::TimerCallback, reinterpret_cast<DWORD_PTR>(this),
                                   TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
}

void CATVBaseGraph::StartPlugInTimer() {
  std::lock_guard<std::mutex> hold(m_sharedLock);
  if (m_uPlugInTimer) return;
  m_uPlugInTimer = timeSetEvent(1000, 1, &CATVBaseGraph::TimerCallback, reinterpret_cast<DWORD_PTR>(this),
                                TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
}

void CATVBaseGraph::KillTimers() {
  UINT ids[4];
  {
    // Taken out under the lock, killed outside it: a kill waits for a tick in flight, and that
    // tick may want the lock.
    std::lock_guard<std::mutex> hold(m_sharedLock);
    ids[0] = std::exchange(m_uSplitTimer, 0u);
    ids[1] = std::exchange(m_uResumeTimer, 0u);
    ids[2] = std::exchange(m_uPlugInTimer, 0u);
    ids[3] = std::exchange(m_uVChipHoldTimer, 0u);
  }
  for (UINT id : ids)
    if (id) timeKillEvent(id);
}

void CATVBaseGraph::NotifyNewRecordFile() {
  HWND window;
  UINT message;
  {
    std::lock_guard<std::mutex> hold(m_sharedLock);
    window = m_hRecordNotifyWnd;
    message = m_uRecordNotifyMsg;
  }
  if (window) PostMessageW(window, message, 0, 0);
}
