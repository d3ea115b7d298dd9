// An IEPG record request made a one-time recording schedule: the programme found in the current
// device's list, a tuner of the same card without a conflict chosen, the schedule handed to the
// scheduler service, and the request file deleted in every case.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

class CVylConfigure;
namespace KORVAN::PROGRAM {
class ProgramCollector;
}
namespace KORVAN::SCHEDULE {
class ScheduleMonitor;
}

namespace parental {

struct IepgImportContext {
  CVylConfigure* store = nullptr;
  const KORVAN::PROGRAM::ProgramCollector* collector = nullptr;
  KORVAN::SCHEDULE::ScheduleMonitor* monitor = nullptr;
  // Each video window's device (display name, device index), in window order.
  std::vector<std::pair<CString, int>> windows;
  int current = -1;
  BOOL showEncrypted = FALSE;
  // The scheduler refused with `code` (the caller shows the text of ScheduleErrorTextId).
  std::function<void(int code)> reportRefusal;
  std::function<void(const CString& line)> logError;
};

enum class IepgOutcome {
  noDataPath,   // nothing read, nothing deleted
  unreadable,   // the file did not parse
  badMode,
  badStart,     // a start field out of range
  noDeviceKey,
  noProgram,
  refused,      // the scheduler's answer is nonzero
  scheduled,
};

// `name` is the file's name in the IEPG data folder. `code` receives the scheduler's answer.
IepgOutcome ImportIepgFile(const CString& name, IepgImportContext& context, int* code = nullptr);

}  // namespace parental
