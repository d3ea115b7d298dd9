/*
 * Keeps the schedules under one mutex and fires their runs from a single thread. Calls that add,
 * update or remove a schedule change the store, save it, set changed_ and wake that thread. Each
 * pass of run() collects the due runs, offers them to the advised sinks, and parks those that
 * reached none in awaiting_ after starting the begin path. It then sleeps until the next start or
 * deadline, or until something changes. A run is marked as fired once delivered or given up, which
 * keeps later passes from finding it again.
 */
#include "outside/scheduler/schedule_hub.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "outside/scheduler/schedule_rules.h"
#include "platform/win32/launcher.h"
#include "platform/win32/utf.h"

namespace {

constexpr LONGLONG kDay = 86400;

// Allocated once and never freed, so it stays usable while other statics are destroyed at exit.
std::mutex& currentMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
ComPtr<ScheduleHub>& currentHub() {
  static ComPtr<ScheduleHub>* hub = new ComPtr<ScheduleHub>;
  return *hub;
}

std::string narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// Writes local time as year, month, day, hour, minute, second. tm counts years from 1900 and
// months from 0, so tm_year 126 and tm_mon 0 become 2026 and 1. If the conversion fails, six zeros
// are written.
void putLocalTime(ScheduleRecord& r, ScheduleField f, LONGLONG t) {
  const std::time_t tt = static_cast<std::time_t>(t);
  std::tm l{};
  INT six[6] = {};
  if (localtime_r(&tt, &l)) {
    const INT fields[6] = {l.tm_year + 1900, l.tm_mon + 1, l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec};
    std::copy(fields, fields + 6, six);
  }
  PutScheduleIntegers(r, f, six, 6);
}

// The record as it goes out for one run: that run's start and end as its next ones.
ScheduleRecord forRun(const ScheduleRecord& stored, LONGLONG run) {
  ScheduleRecord r = stored;
  putLocalTime(r, ScheduleField::NextStartTime, run);
  putLocalTime(r, ScheduleField::NextEndTime, run + ScheduleRunSeconds(stored));
  return r;
}

// Advising wakes the hub, so runs that wait for a sink go out at once.
class ScheduleEventPoint : public DispatchConnectionPoint {
 public:
  ScheduleEventPoint(ScheduleHub* hub) : DispatchConnectionPoint(hub, DIID_IScheduleServiceEvents), hub_(hub) {}
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    // The base class goes first, so the woken thread already counts the new sink. A failed advise
    // wakes nobody.
    HRESULT hr = DispatchConnectionPoint::Advise(sink, cookie);
    if (SUCCEEDED(hr)) hub_->SinkAdvised();
    return hr;
  }

 private:
  ScheduleHub* hub_;  // owns this point
};

}  // namespace

ScheduleHub::ScheduleHub(std::string storePath) : store_(std::move(storePath)) {
  point_.Attach(new ScheduleEventPoint(this));
}

ScheduleHub::~ScheduleHub() { Stop(); }

void ScheduleHub::SetCurrent(ScheduleHub* hub) {
  std::lock_guard lock(currentMutex());
  currentHub() = hub;
}

// The reference is taken under the lock, so SetCurrent cannot release the hub between reading the
// pointer and counting it.
ComPtr<ScheduleHub> ScheduleHub::Current() {
  std::lock_guard lock(currentMutex());
  return currentHub();
}

void ScheduleHub::Start() {
  {
    std::lock_guard lock(wake_.Mutex());
    // started_ is never cleared, so a hub starts once; a further call, even after Stop, does
    // nothing.
    if (started_) return;
    started_ = true;
    stopping_ = false;
    startedAt_ = ClockNow();
    startGraceEndTick_ = ClockTickMs() + kScheduleStartGraceMs;
    store_.Load();
  }
  thread_ = std::thread([this] { run(); });
}

// May be called repeatedly, as the destructor does, since a joined thread is no longer joinable.
// The lock is released before the join because run() needs it to leave its loop. Neither the
// firing thread nor a holder of the mutex may call this.
void ScheduleHub::Stop() {
  {
    std::lock_guard lock(wake_.Mutex());
    stopping_ = true;
  }
  wake_.NotifyAll();
  if (thread_.joinable()) thread_.join();
}

void ScheduleHub::wake() {
  {
    std::lock_guard lock(wake_.Mutex());
    changed_ = true;
  }
  wake_.NotifyAll();
}

// The pointer leads into the vector: use it only under the lock and before a schedule is added or
// erased.
StoredSchedule* ScheduleHub::findLocked(const std::u16string& id) {
  for (StoredSchedule& s : store_.schedules)
    if (ScheduleText(s.record, ScheduleField::Id) == id) return &s;
  return nullptr;
}

INT ScheduleHub::checkLocked(const ScheduleRecord& record, const std::u16string* replacing) {
  const LONGLONG now = ClockNow();
  INT code = CheckScheduleRecord(record, now);
  if (code != kServiceOk) return code;
  for (const StoredSchedule& s : store_.schedules) {
    // A record being replaced must not clash with its own stored version.
    if (replacing && ScheduleText(s.record, ScheduleField::Id) == *replacing) continue;
    if (ScheduleRunsClash(record, s.record, now)) return kServiceOverlap;
  }
  return kServiceOk;
}

INT ScheduleHub::Add(const ScheduleRecord& record) {
  INT code;
  {
    std::lock_guard lock(wake_.Mutex());
    const std::u16string id = ScheduleText(record, ScheduleField::Id);
    // The same id again would replace a schedule the caller did not mean to touch.
    code = findLocked(id) ? kServiceOther : checkLocked(record, nullptr);
    if (code != kServiceOk) return code;
    StoredSchedule s;
    s.record = record;
    store_.schedules.push_back(s);
    if (!store_.Save()) {
      // Undoes the addition, so memory does not keep a schedule the caller was told was refused.
      store_.schedules.pop_back();
      return kServiceOther;
    }
    changed_ = true;
  }
  wake_.NotifyAll();
  return code;
}

INT ScheduleHub::Check(const ScheduleRecord& record) {
  std::lock_guard lock(wake_.Mutex());
  const std::u16string id = ScheduleText(record, ScheduleField::Id);
  // Passing the record's own id makes this the test Update uses. An id already in the store is
  // therefore accepted here, while Add refuses it.
  return checkLocked(record, &id);
}

INT ScheduleHub::Update(const ScheduleRecord& record) {
  {
    std::lock_guard lock(wake_.Mutex());
    const std::u16string id = ScheduleText(record, ScheduleField::Id);
    StoredSchedule* s = findLocked(id);
    if (!s) return kServiceOther;
    const INT code = checkLocked(record, &id);
    if (code != kServiceOk) return code;
    const ScheduleRecord old = s->record;
    // Only the record is replaced. lastFiredRun stays, so an edit does not fire again a run that
    // has already gone out.
    s->record = record;
    if (!store_.Save()) {
      s->record = old;
      return kServiceOther;
    }
    changed_ = true;
  }
  wake_.NotifyAll();
  return kServiceOk;
}

bool ScheduleHub::Remove(const std::u16string& id) {
  {
    std::lock_guard lock(wake_.Mutex());
    auto it = std::find_if(store_.schedules.begin(), store_.schedules.end(),
                           [&](const StoredSchedule& s) { return ScheduleText(s.record, ScheduleField::Id) == id; });
    if (it == store_.schedules.end()) return false;
    store_.schedules.erase(it);
    // Without this, a run waiting for a sink would still go out after its schedule was removed.
    std::erase_if(awaiting_, [&](const Awaiting& a) { return a.id == id; });
    store_.Save();
    changed_ = true;
  }
  wake_.NotifyAll();
  return true;
}

LONG ScheduleHub::Count() {
  std::lock_guard lock(wake_.Mutex());
  return static_cast<LONG>(store_.schedules.size());
}

bool ScheduleHub::At(LONG index, ScheduleRecord* out) {
  std::lock_guard lock(wake_.Mutex());
  // Count and At lock separately, so a removal in between can leave the caller with an index past
  // the end; that gives false.
  if (!out || index < 0 || static_cast<size_t>(index) >= store_.schedules.size()) return false;
  *out = store_.schedules[static_cast<size_t>(index)].record;
  return true;
}

bool ScheduleHub::SetBeginPath(const std::u16string& path) {
  if (path.size() >= 256) return false;
  std::lock_guard lock(wake_.Mutex());
  store_.beginPath = path;
  return store_.Save();
}

// Waking the machine needs root: the values are only kept.
void ScheduleHub::SetWakeUp(INT value) {
  std::lock_guard lock(wake_.Mutex());
  store_.wakeUp = value;
  store_.Save();
}

void ScheduleHub::SetSleepTime(INT first, INT second) {
  std::lock_guard lock(wake_.Mutex());
  store_.sleepFirst = first;
  store_.sleepSecond = second;
  store_.Save();
}

// Both pointers are written without a test, so neither may be null.
void ScheduleHub::GetSleepTime(INT* first, INT* second) {
  std::lock_guard lock(wake_.Mutex());
  *first = store_.sleepFirst;
  *second = store_.sleepSecond;
}

void ScheduleHub::CancelSleepTime() { SetSleepTime(0, 0); }

// A recurring schedule counts as pending at all times. A single run counts until it has fired or
// its end has passed: with start 1000 and length 60 it is pending at 1030 but not at 1060.
bool ScheduleHub::PendingRun() {
  std::lock_guard lock(wake_.Mutex());
  if (!awaiting_.empty()) return true;
  const LONGLONG now = ClockNow();
  for (const StoredSchedule& s : store_.schedules) {
    if (ScheduleInteger(s.record, ScheduleField::Recurrence) != 0) return true;
    const LONGLONG start = ScheduleRecordStart(s.record);
    if (start + ScheduleRunSeconds(s.record) > now && s.lastFiredRun < start) return true;
  }
  return false;
}

void ScheduleHub::SinkAdvised() { wake(); }

void ScheduleHub::markFiredLocked(const std::u16string& id, LONGLONG run) {
  if (StoredSchedule* s = findLocked(id)) {
    // The maximum keeps the mark from moving back when an older waiting run is settled after a
    // newer one. The lookup by id allows for a schedule removed while the lock was released.
    s->lastFiredRun = std::max(s->lastFiredRun, run);
    store_.Save();
  }
}

void ScheduleHub::run() {
  std::unique_lock lock(wake_.Mutex());
  while (!stopping_) {
    changed_ = false;
    const LONGLONG now = ClockNow();
    std::vector<Due> due;
    for (const StoredSchedule& s : store_.schedules) {
      const std::vector<ScheduleRun> runs = ScheduleRunsBetween(s.record, now, now + 1);
      // The last run found may have begun before this second, so a late one is still caught. With
      // lastFiredRun 1000, a run that started at 1000 is skipped and one at 1060 is due from 1060
      // on.
      if (runs.empty() || runs.back().start > now || runs.back().start <= s.lastFiredRun) continue;
      const std::u16string id = ScheduleText(s.record, ScheduleField::Id);
      const LONGLONG start = runs.back().start;
      // A waiting run is not yet marked as fired, so the scan finds it again on every pass; this
      // stops it from being queued twice.
      if (std::any_of(awaiting_.begin(), awaiting_.end(), [&](const Awaiting& a) { return a.id == id && a.run == start; }))
        continue;
      due.push_back({id, start, forRun(s.record, start)});
    }
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.run < b.run; });

    const bool haveSink = point_->SinkCount() > 0;
    const uint64_t tick = ClockTickMs();
    // Late runs wait for the client that started the service rather than start a second player
    // or be given up before it could advise.
    bool holdingLate = false;
    if (!haveSink && tick < startGraceEndTick_)
      holdingLate = std::erase_if(due, [&](const Due& d) { return d.run <= startedAt_; }) > 0;
    std::vector<Due> fromAwaiting;
    for (auto it = awaiting_.begin(); it != awaiting_.end();) {
      if (haveSink) {
        fromAwaiting.push_back({it->id, it->run, it->record});
        it = awaiting_.erase(it);
      } else if (tick >= it->deadlineTick) {
        std::fprintf(stderr, "ZelkScheduleService: run of %s missed: nothing advised within 120 s of the start\n",
                     narrow(it->id).c_str());
        markFiredLocked(it->id, it->run);
        it = awaiting_.erase(it);
      } else {
        ++it;
      }
    }
    // Runs that were already waiting go out before the newly due ones.
    due.insert(due.begin(), fromAwaiting.begin(), fromAwaiting.end());

    // A run still waiting means the begin path was already started for it, so further runs share
    // that program instead of starting another.
    bool launched = !awaiting_.empty();
    for (const Due& d : due) {
      // Sinks are client code and may call back into the hub, which would deadlock on a held
      // mutex. Each Due owns copies, so store changes made meanwhile do not affect it.
      lock.unlock();
      int reached = 0;
      // Counted afresh, since sinks may have gone since the pass began. A run that then reaches
      // none is treated like a new one and gets a new deadline.
      if (point_->SinkCount() > 0) {
        std::vector<VARIANT> args(1);
        if (SUCCEEDED(VariantFromBytes(&d.record, sizeof d.record, &args[0]))) {
          reached = point_->FireVariants(kDispidOnActiveSchedule, args);
          VariantClear(&args[0]);
        }
      }
      lock.lock();
      if (reached > 0) {
        markFiredLocked(d.id, d.run);
        continue;
      }
      if (store_.beginPath.empty()) {
        std::fprintf(stderr, "ZelkScheduleService: run of %s missed: no sink and no begin path\n", narrow(d.id).c_str());
        // Marked although it was not delivered; otherwise the following passes would find and log
        // it again while it lasts.
        markFiredLocked(d.id, d.run);
        continue;
      }
      if (!launched) {
        const std::vector<std::string> argv = {narrow(store_.beginPath), kScheduledSwitch};
        if (!LaunchProgram(argv)) {
          std::fprintf(stderr, "ZelkScheduleService: run of %s missed: cannot start %s\n", narrow(d.id).c_str(),
                       argv[0].c_str());
          markFiredLocked(d.id, d.run);
          continue;
        }
        launched = true;
      }
      // Left unmarked until a sink takes it or the deadline passes: queued at tick 5000, it is
      // given up from 125000.
      awaiting_.push_back({d.id, d.run, ClockTickMs() + kScheduleAdviseWaitMs, d.record});
    }
    // A change made while the lock was released had no waiter to wake, so the flag sends the
    // thread straight into another pass.
    if (changed_ || stopping_) continue;

    // Sleep until the next start, the next give-up, or a change.
    // The next start after the second this pass looked at, not after now: a run that came due
    // while this pass handed out others is found by the next pass at once, not skipped for good.
    LONGLONG next = -1;
    for (const StoredSchedule& s : store_.schedules) {
      for (const ScheduleRun& r : ScheduleRunsBetween(s.record, now, now + 8 * kDay)) {
        if (r.start > now) {
          if (next < 0 || r.start < next) next = r.start;
          break;
        }
      }
    }
    uint64_t deadline = kClockForever;
    if (next >= 0) {
      // Turns a wall clock start into a wait on the tick clock: start 1000 with the clock at
      // 997500 ms gives 2500 ms. A start that has already passed gives 0, so the next pass follows
      // at once.
      const int64_t ms = next * 1000 - ClockUnixMs();
      deadline = ClockTickMs() + static_cast<uint64_t>(std::max<int64_t>(ms, 0));
    }
    for (const Awaiting& a : awaiting_) deadline = std::min(deadline, a.deadlineTick);
    if (holdingLate) deadline = std::min(deadline, startGraceEndTick_);
    wake_.WaitUntil(lock, deadline, [&] { return changed_ || stopping_; });
  }
}

HRESULT ScheduleHub::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

// Only the one event interface is offered. QueryInterface adds the reference that the caller must
// release.
HRESULT ScheduleHub::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid != DIID_IScheduleServiceEvents) return CONNECT_E_NOCONNECTION;
  return point_->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(point));
}
