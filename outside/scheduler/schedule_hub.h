// The scheduler's state shared by every client's service object: the store, the begin path, the
// event point every sink is advised on, and the thread that fires due runs on the platform clock.
// A due run goes as "OnActiveSchedule" to every advised sink; with none, the begin path is started
// (argument vector: the path, then "--scheduled") and the run fires when a sink advises, or is
// logged as missed after 120 s. A run found late at Start first waits a while for the client that
// started the service to advise.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <thread>
#include <vector>

#include "interfaces/schedule_service.h"
#include "outside/scheduler/schedule_store.h"
#include "platform/com/connpoint.h"
#include "platform/win32/clock.h"

inline constexpr DWORD kScheduleAdviseWaitMs = 120000;
// Runs already late when the service starts wait this long for a sink before the begin path is
// started or they are given up: the client that started the service on demand advises only once
// the class is registered, after the firing thread's first look.
inline constexpr DWORD kScheduleStartGraceMs = 20000;
inline constexpr const char* kScheduledSwitch = "--scheduled";

class ScheduleHub : public ComObject<IConnectionPointContainer> {
 public:
  explicit ScheduleHub(std::string storePath = {});
  ~ScheduleHub() override;

  // The hub the service objects made from now on belong to (one reference held); null clears.
  static void SetCurrent(ScheduleHub* hub);
  static ComPtr<ScheduleHub> Current();

  // Loads the store (late runs fire at once) and starts the firing thread; Stop ends it.
  void Start();
  void Stop();

  // Service error codes (0 kept).
  INT Add(const ScheduleRecord& record);
  INT Check(const ScheduleRecord& record);
  INT Update(const ScheduleRecord& record);
  bool Remove(const std::u16string& id);
  LONG Count();
  bool At(LONG index, ScheduleRecord* out);
  // Kept in the store: a restarted service still knows what to start. Over 255 units: false.
  bool SetBeginPath(const std::u16string& path);
  void SetWakeUp(INT value);
  void SetSleepTime(INT first, INT second);
  void GetSleepTime(INT* first, INT* second);
  void CancelSleepTime();

  // A run still to come or waiting for a sink: the server stays up for it.
  bool PendingRun();
  // A sink was advised: runs waiting for one go out now.
  void SinkAdvised();
  size_t SinkCount() { return point_->SinkCount(); }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;

 private:
  struct Due {
    std::u16string id;
    LONGLONG run;
    ScheduleRecord record;
  };
  struct Awaiting {
    std::u16string id;
    LONGLONG run;
    uint64_t deadlineTick;
    ScheduleRecord record;
  };
  void run();
  INT checkLocked(const ScheduleRecord& record, const std::u16string* replacing);
  void markFiredLocked(const std::u16string& id, LONGLONG run);
  StoredSchedule* findLocked(const std::u16string& id);
  void wake();

  ClockCondition wake_;  // its mutex guards all below
  ScheduleStore store_;
  std::vector<Awaiting> awaiting_;
  bool changed_ = false;
  bool stopping_ = false;
  bool started_ = false;
  LONGLONG startedAt_ = 0;         // platform clock seconds at Start
  uint64_t startGraceEndTick_ = 0;  // see kScheduleStartGraceMs
  std::thread thread_;
  ComPtr<DispatchConnectionPoint> point_;
};

CORVEXA_EXPORT_END
