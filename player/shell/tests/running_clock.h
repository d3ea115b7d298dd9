// A virtual clock for the main-window tests that runs by itself at the real pace, so streams,
// timers and guide passes go on as usual, that the test can move ahead at once, and that runs
// several times as fast while the test knows the frame only waits on it (a module's ready delay,
// a wait for a state that never comes). Made before the frame and gone after it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/win32/clock.h"

class RunningClock {
 public:
  RunningClock() = default;
  ~RunningClock() {
    running_ = false;
    ticker_.join();
  }
  RunningClock(const RunningClock&) = delete;
  RunningClock& operator=(const RunningClock&) = delete;

  void Advance(uint64_t ms) { clock_.Advance(ms); }
  // `times` the real pace from now on (1: the real pace).
  void SetPace(int times) { pace_ = times; }

  // The pace raised for the life of the scope.
  class Hurry {
   public:
    Hurry(RunningClock& clock, int times) : clock_(clock) { clock_.SetPace(times); }
    ~Hurry() { clock_.SetPace(1); }
    Hurry(const Hurry&) = delete;
    Hurry& operator=(const Hurry&) = delete;

   private:
    RunningClock& clock_;
  };

 private:
  static constexpr int kStepMs = 10;
  VirtualClock clock_;
  std::atomic<bool> running_{true};
  std::atomic<int> pace_{1};
  // Steps after a real sleep, so a loaded machine slows the clock with everything else.
  std::thread ticker_{[this] {
    while (running_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
      clock_.Advance(static_cast<uint64_t>(kStepMs) * static_cast<uint64_t>(pace_.load()));
    }
  }};
};
