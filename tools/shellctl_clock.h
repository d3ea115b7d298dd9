// shellctl's "--clock N": the player on a virtual clock that shellctl drives. It runs at real time,
// except while a scan is waited on (scanend, scanfound, scanwait) and the virtual card tuned last
// is not locked on a multiplex, or the scan page shows its dish turning (the page waits out the
// turn on its own count, whatever the tuner plays meanwhile): then N times as fast. A scan's waits for a lock that will not come (an empty
// channel, a dish on its way) pass in a fraction of their time, while a locked multiplex's tables,
// which come at the machine's pace, get the whole of theirs, on a loaded machine too; the pages
// and pictures between the scans keep the real pace. Installed before the frame starts, held until
// it has closed.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

class VirtualClock;

class ShellctlClock {
 public:
  explicit ShellctlClock(int times);
  ~ShellctlClock();
  ShellctlClock(const ShellctlClock&) = delete;
  ShellctlClock& operator=(const ShellctlClock&) = delete;

  // Real seconds spent at the fast rate, and in scan waits on a locked multiplex at real time.
  double FastSeconds() const { return fastMs_.load() / 1000.0; }
  double LockedSeconds() const { return lockedMs_.load() / 1000.0; }

 private:
  friend class ScanWait;
  const int times_;
  std::unique_ptr<VirtualClock> clock_;
  std::atomic<bool> scanning_{false};
  std::atomic<bool> dishTurns_{false};
  std::atomic<bool> stop_{false};
  std::atomic<double> fastMs_{0}, lockedMs_{0};
  std::thread runner_;
};

// Held while a command waits on a scan: the clock (when there is one) may run fast meanwhile.
class ScanWait {
 public:
  ScanWait();
  ~ScanWait();
  ScanWait(const ScanWait&) = delete;
  ScanWait& operator=(const ScanWait&) = delete;

  // Whether the scan page shows its dish turning now.
  void DishTurns(bool turns);
};
