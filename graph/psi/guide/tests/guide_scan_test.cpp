// Guide scans on the virtual clock: the callback codes and results of each situation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "graph/psi/guide/tests/guide_test_support.h"
#include "platform/win32/clock.h"

namespace {

// Callbacks get a pointer to this as their context. They may run on another thread than the test,
// so the mutex guards both vectors. `onCode` has to be set before the scan starts.
struct Recorder {
  std::mutex lock;
  std::vector<LONG> codes;
  std::vector<LONG> eventIds;
  std::function<void(LONG)> onCode;

  // Returns a copy made under the lock, so the caller can compare it while callbacks still arrive.
  std::vector<LONG> Codes() {
    std::lock_guard guard(lock);
    return codes;
  }
  void Add(LONG code, LONG eventId) {
    std::function<void(LONG)> hook;
    {
      std::lock_guard guard(lock);
      codes.push_back(code);
      if (code == kEPGScanRecord) eventIds.push_back(eventId);
      // The hook is copied under the lock but called after its release. A hook that calls
      // `Codes()` would otherwise deadlock, because `std::mutex` is not recursive.
      hook = onCode;
    }
    if (hook) hook(code);
  }
};

void OnDvb(LONG code, LONG, LONG, DVBEPGServiceWEx record, void* context) {
  static_cast<Recorder*>(context)->Add(code, record.ServiceID);
}
void OnAtsc(LONG code, LONG, LONG, ATSCEPGServiceW record, void* context) {
  // ATSC records are noted by start time, so `eventIds` holds times here and service IDs in the
  // DVB case.
  static_cast<Recorder*>(context)->Add(code, record.StartTime);
}

// Runs `scan` on its own thread while the virtual clock moves on, so its waits pass at once.
// With a gate, time stands still while the gate is above zero.
template <typename Scan>
HRESULT OnVirtualClock(VirtualClock& clock, Scan scan, const std::atomic<int>* gate = nullptr) {
  std::atomic<bool> done{false};
  HRESULT result = E_FAIL;
  std::thread worker([&] {
    result = scan();
    // Set after `result` is stored. The join before the return also makes that plain variable
    // readable on this thread.
    done = true;
  });
  while (!done) {
    // Each round moves the virtual clock on by 50, then sleeps 200 real microseconds so the worker
    // can run. While the gate is above zero, no wait on this clock can run out.
    if (!gate || *gate == 0) clock.Advance(50);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  worker.join();
  return result;
}

// Start is the day number 0xD79D with BCD 00:00:00, duration is BCD 00:30:00. Events differ only
// in their ID.
Bytes Event(WORD id) { return DvbEvent(id, "D79D000000", "003000", ShortEventDescriptor("eng", "E", "")); }

struct ScanCase {
  const char* name;
  bool signal;
  LONG scope;
  bool presentFollowing;  // the service's 0x4E sections
  bool schedule;          // the service's 0x50 section
  bool otherSchedule;     // a 0x50 section of another service only
  HRESULT result;
  // Compared as a whole, so a missing, extra or reordered callback fails the case.
  std::vector<LONG> codes;
};

TEST(GuideScan, DvbSituations) {
  // In the third row events 1, 2 and 3 give three 1026 codes. In the last row event 4 belongs to
  // service 8, so the scan of service 7 expects 1026 only for events 1 and 2.
  const std::vector<ScanCase> cases = {
      {"no signal", false, 2, true, true, false, S_FALSE, {1002}},
      {"scope 0 without present/following", true, 0, false, true, false, S_OK, {1000, 1001}},
      {"present/following and schedule", true, 2, true, true, false, S_OK, {1000, 1026, 1026, 1026, 1025, 1001}},
      {"service without schedule", true, 2, true, false, false, S_OK, {1000, 1026, 1026, 1025, 1001}},
      {"schedule of another service only", true, 1, true, false, true, S_OK, {1000, 1026, 1026, 1025, 1001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    FakeGuideHost host;
    host.signal = c.signal;
    if (c.presentFollowing) {
      // Section 0 of table 0x4E carries the present event and section 1 the following one, both
      // with last section 1.
      host.Push(0x12, DvbEit(0x4E, 7, 1, 0, 1, 1, 0x4E, {Event(1)}));
      host.Push(0x12, DvbEit(0x4E, 7, 1, 1, 1, 1, 0x4E, {Event(2)}));
    }
    if (c.schedule) host.Push(0x12, DvbEit(0x50, 7, 1, 0, 0, 0, 0x50, {Event(3)}));
    if (c.otherSchedule) host.Push(0x12, DvbEit(0x50, 8, 1, 0, 0, 0, 0x50, {Event(4)}));
    auto guide = MakeComObject<CDTVGuide>(host);
    Recorder recorder;
    HRESULT hr = OnVirtualClock(clock, [&] { return guide->ScanEPGServiceWEx(OnDvb, TRUE, c.scope, 7, &recorder); });
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(recorder.Codes(), c.codes);
    // The running flag belongs to the process, so one left set would reach into the next case.
    EXPECT_FALSE(CDTVGuide::ScanRunning());
  }
}

TEST(GuideScan, NoFilterAndStopWhileIdle) {
  FakeGuideHost host;
  auto guide = MakeComObject<CDTVGuide>(host);
  Recorder recorder;
  // A stop with no scan running gives S_FALSE and no callback, as the last check confirms.
  EXPECT_EQ(guide->ScanEPGServiceWEx(OnDvb, FALSE, 2, 7, &recorder), S_FALSE);
  host.withFilter = false;
  EXPECT_EQ(guide->ScanEPGServiceWEx(OnDvb, TRUE, 2, 7, &recorder), E_POINTER);
  EXPECT_TRUE(recorder.Codes().empty());
}

// A scan waiting for the schedule section of its service; `during` runs once it started,
// before the scan's first wait is over.
void ScanWaitingForSchedule(const std::function<void(FakeGuideHost&)>& during, std::vector<LONG> expected) {
  VirtualClock clock;
  FakeGuideHost host;
  host.Push(0x12, DvbEit(0x4E, 7, 1, 0, 1, 1, 0x4E, {Event(1)}));
  // Service 8 owns this schedule section, so the one for service 7 never arrives and the scan has
  // to wait.
  host.Push(0x12, DvbEit(0x50, 8, 1, 0, 0, 0, 0x50, {Event(4)}));
  auto guide = MakeComObject<CDTVGuide>(host);
  Recorder recorder;
  // Starts at 1, so the clock stands still from before the scan begins until `during` has
  // returned.
  std::atomic<int> pending{1};
  recorder.onCode = [&](LONG code) {
    if (code != kEPGScanStarted) return;
    // A separate thread lets the callback return, so the scan can go on to its wait. The thread is
    // detached and uses locals by reference, so the loop on `pending` below must finish before
    // this function returns.
    std::thread([&] {
      during(host);
      --pending;
    }).detach();
  };
  EXPECT_EQ(OnVirtualClock(clock, [&] { return guide->ScanEPGServiceWEx(OnDvb, TRUE, 1, 7, &recorder); }, &pending),
            S_OK);
  while (pending) std::this_thread::yield();
  EXPECT_EQ(recorder.Codes(), expected);
}

// Event 1 is in the collector, yet no 1026 is expected. The stop arrives while time is frozen, and
// 1003 takes the place of 1001 at the end.
TEST(GuideScan, StopDuringScheduleWaitReportsNoRecords) {
  ScanWaitingForSchedule(
      [](FakeGuideHost& host) {
        // Another object stops it: the flag is the process's.
        FakeGuideHost otherHost;
        auto other = MakeComObject<CDTVGuide>(otherHost);
        Recorder r;
        EXPECT_EQ(other->ScanEPGServiceWEx(OnDvb, FALSE, 1, 7, &r), S_OK);
        (void)host;
      },
      {1000, 1025, 1003});
}

TEST(GuideScan, StartWhileAnotherObjectScansAndStopWithoutSignal) {
  ScanWaitingForSchedule(
      [](FakeGuideHost& host) {
        FakeGuideHost otherHost;
        auto other = MakeComObject<CDTVGuide>(otherHost);
        Recorder r;
        // A second start is refused with S_FALSE and no callback, even from another object with
        // its own host.
        EXPECT_EQ(other->ScanEPGServiceWEx(OnDvb, TRUE, 1, 7, &r), S_FALSE);
        EXPECT_TRUE(r.Codes().empty());
        // Only the second host loses its signal. The first scan still delivers event 1 and ends
        // with 1001.
        otherHost.signal = false;
        // Without signal a stop only reports 1002: the running scan ends by itself.
        EXPECT_EQ(other->ScanEPGServiceWEx(OnDvb, FALSE, 1, 7, &r), S_FALSE);
        EXPECT_EQ(r.Codes(), std::vector<LONG>{1002});
        (void)host;
      },
      {1000, 1026, 1025, 1001});
}

// ---- ATSC

TEST(GuideScan, AtscSituations) {
  struct AtscCase {
    const char* name;
    bool mgt;
    bool events;
    HRESULT result;
    std::vector<LONG> codes;
  };
  const std::vector<AtscCase> cases = {
      {"no MGT", false, false, S_FALSE, {1000, 1002}},
      {"two events", true, true, S_OK, {1000, 1026, 1026, 1025, 1001}},
      {"no events within the wait", true, false, S_OK, {1000, 1025, 1001}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    FakeGuideHost host;
    host.networkType = 1;
    // The second entry announces table type 0x0100 on PID 0x1D00, the PID on which the events are
    // pushed below.
    if (c.mgt) host.Push(0x1FFB, AtscMgt({{0x0000, 0x1FFB}, {0x0100, 0x1D00}}));
    // Links program 3, which the scan asks for, to source 1, which the event section carries.
    host.Push(0x1FFB, AtscVct({{3, 1}}));
    if (c.events) host.Push(0x1D00, AtscEit(1, {{1, 1000, 60, "One", {}}, {2, 1060, 60, "Two", {}}}));
    auto guide = MakeComObject<CDTVGuide>(host);
    Recorder recorder;
    HRESULT hr = OnVirtualClock(clock, [&] { return guide->ScanAtscEPGServiceW(OnAtsc, TRUE, 3, &recorder); });
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(recorder.Codes(), c.codes);
    EXPECT_FALSE(CDTVGuide::ScanRunning());
  }
}

}  // namespace
