// Polls a condition that another thread or process makes true, for up to a bound.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Whether `done` answers true within `ms` milliseconds (asked every 10 ms, and once at the end).
inline bool Eventually(const std::function<bool()>& done, int ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}
