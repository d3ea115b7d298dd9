// The service's one file of schedules in the configuration folder ("schedules.dat"): a
// versioned header (magic "ZSCH", version, the kept wake and sleep values, the begin path as 256
// UTF-16 units, a count), then per
// schedule the start of its last fired run and its 5304-byte record. Rewritten whole through
// WriteFileReplacing, so a crash leaves the old file or the new one. A damaged file is moved
// aside and a record whose text does not end in its field is dropped, each logged.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

#include "interfaces/schedule_record.h"

struct StoredSchedule {
  LONGLONG lastFiredRun = 0;  // start of the last run handed out (0: none yet)
  ScheduleRecord record{};
};

class ScheduleStore {
 public:
  static constexpr DWORD kVersion = 1;
  // `path` empty: "schedules.dat" in the configuration folder.
  explicit ScheduleStore(std::string path = {});

  void Load();
  bool Save() const;

  const std::string& Path() const { return path_; }
  std::vector<StoredSchedule> schedules;
  INT wakeUp = 0;
  INT sleepFirst = 0;
  INT sleepSecond = 0;
  std::u16string beginPath;  // at most 255 units

 private:
  void moveAside(const char* why);
  std::string path_;
};

// The bytes Save writes, for tests that damage them.
std::string ScheduleStoreBytes(const ScheduleStore& store);

CORVEXA_EXPORT_END
