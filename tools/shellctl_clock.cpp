/*
 * Keeps a virtual clock moving from a background thread: about every millisecond the real time
 * passed is measured and handed on, multiplied while a scan wait allows it. ScanWait and the
 * thread share atomic flags, which ScanWait reaches through g_clock; with no clock there it does
 * nothing.
 */
#include "tools/shellctl_clock.h"

#include <chrono>

#include "platform/bda/virtual_tuner.h"
#include "platform/win32/clock.h"

namespace {
std::atomic<ShellctlClock*> g_clock{nullptr};
}  // namespace

ShellctlClock::ShellctlClock(int times)
    : times_(times), clock_(std::make_unique<VirtualClock>(ClockUnixMs(), ClockTickMs())) {
  g_clock = this;
  runner_ = std::thread([this] {
    // Real time from the standard library: the platform's own waits run on the clock driven here.
    auto last = std::chrono::steady_clock::now();
    // The part of a millisecond not handed on yet: 1.4 ms at rate 1 advances the clock by 1 and
    // leaves 0.4 for the next round.
    double owed = 0;
    while (!stop_.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto now = std::chrono::steady_clock::now();
      const double real = std::chrono::duration<double, std::milli>(now - last).count();
      last = now;
      int rate = 1;
      if (scanning_.load()) {
        const bool locked = !dishTurns_.load() && VirtualTuner::LastTunedLocked();
        std::atomic<double>& spent = locked ? lockedMs_ : fastMs_;
        spent.store(spent.load() + real);
        if (!locked) rate = times_;
      }
      owed += real * rate;
      if (owed >= 1) {
        const auto whole = static_cast<uint64_t>(owed);
        clock_->Advance(whole);
        owed -= static_cast<double>(whole);
      }
    }
  });
}

ShellctlClock::~ShellctlClock() {
  // The thread uses clock_, so it is joined before the clock is destroyed.
  stop_ = true;
  runner_.join();
  g_clock = nullptr;
  clock_.reset();
}

ScanWait::ScanWait() {
  if (ShellctlClock* clock = g_clock.load()) clock->scanning_ = true;
}

ScanWait::~ScanWait() {
  if (ShellctlClock* clock = g_clock.load()) {
    clock->scanning_ = false;
    clock->dishTurns_ = false;
  }
}

void ScanWait::DishTurns(bool turns) {
  if (ShellctlClock* clock = g_clock.load()) clock->dishTurns_ = turns;
}
