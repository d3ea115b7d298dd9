// The player's one client of the scheduler service: lists, adds, checks, updates and removes
// schedules, and hears due schedules through its event sink, which hands each to the main
// window as message 1565 (lParam: a ScheduleProgram the window then owns).
#pragma once

#include <vector>

#include "platform/win32/types.h"

struct HWND__;
using HWND = HWND__*;
#include "player/pages/tv/schedule/schedule_program.h"

struct IScheduleService;
namespace KORVAN::LOG {
struct NamedLogger;
}

namespace KORVAN::SCHEDULE {

inline constexpr UINT kScheduleDueMessage = 1565;

class CScheduleEvent;

// Service error code to schedule status: 0 0, 1 3, 2 4, 3 5, 4 6, 5 5, 6 5, 7 8, else 10.
INT MapScheduleServiceError(INT code);

class ScheduleMonitor {
 public:
  explicit ScheduleMonitor(HWND mainWindow);
  ~ScheduleMonitor();
  ScheduleMonitor(const ScheduleMonitor&) = delete;
  ScheduleMonitor& operator=(const ScheduleMonitor&) = delete;

  bool InitScheduleServ();
  void ReleaseScheduleServ();

  // 0 stored, 1 no service, else a status; 10 without a call when a text does not fit. Without a
  // service (it had not started when the player did) the service is asked for once more first.
  INT AddSchedule(const ScheduleProgram& schedule);
  INT CheckAddingSchedule(const ScheduleProgram& schedule);
  INT UpdateSchedule(const ScheduleProgram& schedule);
  bool RemoveSchedule(const CString& id);
  // Owned here, valid until the next call or the monitor's end.
  std::vector<ScheduleProgram*> GetSchedules();
  void SetBeginApPath(const CString& path);
  bool GetSleepTime(INT& first, INT& second);
  bool SetSleepTime(INT first, INT second);
  bool CancelSleepTime();
  bool SetWakeUp(INT value);

  bool HasSink() const { return m_pSink != nullptr; }

 private:
  enum class RecordCall { Add, Check, Update };
  INT callWithRecord(RecordCall call, const ScheduleProgram& schedule, const char16_t* logPattern);
  void deleteSchedules();

  HWND m_hMainWnd;
  KORVAN::LOG::NamedLogger* m_logger;
  std::vector<ScheduleProgram*> m_schedules;
  IScheduleService* m_pService = nullptr;
  CScheduleEvent* m_pSink = nullptr;
  DWORD m_dwCookie = 0;
};

// The next start GetSchedules shows for a stored record at `now`, by its recurrence (the
// stored start for once, else the next time of day on a day it runs).
LONGLONG ScheduleListNextStart(const ScheduleRecord& record, LONGLONG now);

}  // namespace KORVAN::SCHEDULE
