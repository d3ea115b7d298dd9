// PictureWatch: after a service change, the renderer's picture count is watched for a bounded
// time; when no new picture has come by then, the picture still on screen (another service's)
// gives way to black. One worker thread, on the platform clock (virtual in tests).
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "platform/win32/clock.h"

class PictureWatch {
 public:
  // A service whose first picture takes longer than this (its PMT, then its next I-frame) is
  // shown black until the picture comes.
  static constexpr uint64_t kNoPictureAfterMs = 2500;

  explicit PictureWatch(uint64_t afterMs = kNoPictureAfterMs) : m_afterMs(afterMs) {}
  ~PictureWatch();
  PictureWatch(const PictureWatch&) = delete;
  PictureWatch& operator=(const PictureWatch&) = delete;

  // From now: unless `shown` (a running count of pictures shown) moves within the bound,
  // `blank` runs once. A new arm replaces the one before.
  void Arm(std::function<uint64_t()> shown, std::function<void()> blank);
  // Nothing runs for the arm before (the chain stops or goes).
  void Disarm();

 private:
  void Worker();

  const uint64_t m_afterMs;
  ClockCondition m_wake;
  std::function<uint64_t()> m_shown;
  std::function<void()> m_blank;
  uint64_t m_count = 0;
  uint64_t m_due = 0;
  uint64_t m_generation = 0;
  bool m_armed = false;
  bool m_quit = false;
  std::thread m_thread;
};
