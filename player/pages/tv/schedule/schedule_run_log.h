// What became of each schedule's last run as the player saw it, so the schedule list can say
// which one passed without a recording. The service only hands a due schedule out; whether the
// player was there and whether the recording started is known only here. One small file
// "schedule_runs.dat" in the configuration folder: magic "ZSRL", version, count, then per
// schedule its id (256 UTF-16 units), the time the player handled its run and the outcome.
// Rewritten whole through WriteFileReplacing; a damaged or newer file is moved aside, not
// overwritten.
#pragma once

#include <string>
#include <vector>

#include "interfaces/schedule_record.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace KORVAN::SCHEDULE {

enum class ScheduleRunOutcome : INT { kStarted = 1, kFailed = 2 };

// How a listed schedule's last run went.
enum class ScheduleRunState { kNone, kMissed, kFailed };

// A run whose start lies less far back than this may still be on its way to the player (the
// service starts it and waits for it): not yet missed.
inline constexpr LONGLONG kScheduleRunGraceSeconds = 180;

// The start of the schedule's latest run at or before `now` (daily and weekly runs in local
// time, none before the first start); -1 when none has begun.
LONGLONG LastStartedScheduleRun(const ScheduleRecord& record, LONGLONG now);

class ScheduleRunLog {
 public:
  static constexpr DWORD kVersion = 1;
  struct Entry {
    std::u16string id;
    LONGLONG handledAt = 0;  // seconds since 1970 when the player took the run up
    ScheduleRunOutcome outcome = ScheduleRunOutcome::kFailed;
  };

  // `path` empty: "schedule_runs.dat" in the configuration folder.
  explicit ScheduleRunLog(std::string path = {});

  void Load();
  bool Save() const;
  // Keeps the outcome of the run taken up at `handledAt`, in place of the schedule's earlier one.
  void Note(const std::u16string& id, LONGLONG handledAt, ScheduleRunOutcome outcome);
  // Load, Note and Save: what the main window calls when it has taken a run up.
  static bool Record(const CString& id, LONGLONG handledAt, ScheduleRunOutcome outcome, std::string path = {});

  ScheduleRunState StateOf(const ScheduleRecord& record, LONGLONG now) const;

  const std::string& Path() const { return path_; }
  std::vector<Entry> entries;

 private:
  void moveAside() const;
  std::string path_;
};

// The bytes Save writes.
std::string ScheduleRunLogBytes(const ScheduleRunLog& log);

}  // namespace KORVAN::SCHEDULE
