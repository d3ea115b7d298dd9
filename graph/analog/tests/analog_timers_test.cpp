// The analog object's timers and sleep notices on the virtual clock: the V-Chip hold, the plug-in
// poll and a replaced timer killed on its first tick, resume with and without a suspend.
#include <chrono>
#include <functional>
#include <thread>

#include "graph/analog/tests/analog_test_rig.h"
#include "platform/win32/clock.h"

namespace {

class AnalogTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogTest();
  }
  CardFilters card_;
};

// The timer thread acts on its own: wait (real time, bounded) for what it should have done.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Moves the clock on in small steps until the timer thread has done what it should (its sleeps
// start whenever that thread gets there, so one big step could land before them).
bool AdvanceUntil(VirtualClock& clock, const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    clock.Advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

int Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

TEST_F(AnalogTimers, VChipHoldForgetsTheRatingAfter6000ms) {
  VirtualClock clock;
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  object->m_nVChipRating[0] = 3;
  object->m_nVChipRating[1] = 4;
  object->m_nVChipRating[2] = 1;
  object->StartVChipHold();
  clock.Advance(5999);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(object->m_nVChipRating[0], 3);
  clock.Advance(1);
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> hold(object->m_sharedLock);
    return object->m_nVChipRating[0] == 255 && object->m_nVChipRating[1] == 255 && object->m_nVChipRating[2] == 0;
  }));
  EXPECT_EQ(object->m_uVChipHoldTimer, 0u);
}

TEST_F(AnalogTimers, PlugInPollAsksTheDeviceAndAReplacedTimerIsKilled) {
  VirtualClock clock;
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  const auto& f = card_.filters;
  ASSERT_EQ(object->InitializeEx2(f.capture.Get(), nullptr, nullptr, nullptr, "Card", "p"), S_OK);
  Device().Take();
  object->StartPlugInTimer();
  clock.Advance(1000);
  EXPECT_TRUE(Eventually([&] { return object->m_nPlugInState == 1 && Count(Device().calls, "PlugInState") == 1; }));
  Device().Take();
  {
    std::lock_guard<std::mutex> hold(object->m_sharedLock);
    object->m_uPlugInTimer = 0;  // as if a new timer had replaced it
  }
  clock.Advance(1000);  // the orphan's tick kills it
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  clock.Advance(3000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Count(Device().Take(), "PlugInState"), 0);
}

TEST_F(AnalogTimers, ResumeRunsTheGraphWithOrWithoutASuspend) {
  VirtualClock clock;
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  const auto& f = card_.filters;
  ASSERT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
            S_OK);
  ASSERT_EQ(object->PreviewMode(2, 1, 1, 0), S_OK);
  ComPtr<IMediaControl> control;
  object->GraphBuilder()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  auto state = [&] {
    OAFilterState value = -1;
    control->GetState(0, &value);
    return value;
  };
  IPowerBroadcastCtrl* power = object.Get();

  // Without a suspend: no 2000 ms wait, the graph runs at once, twice 5000 ms apart.
  EXPECT_EQ(state(), State_Stopped);
  EXPECT_EQ(power->ProcessResume(), S_OK);
  clock.Advance(2000);
  EXPECT_TRUE(Eventually([&] { return state() == State_Running; }));
  EXPECT_TRUE(AdvanceUntil(clock, [&] { return object->m_nResumeTicksDone.load() == 1; }));

  // Suspend keeps the running state and stops; the resume tick waits 2000 ms before running.
  EXPECT_EQ(power->ProcessSuspend(), S_OK);
  EXPECT_EQ(object->m_nSuspendState.load(), State_Running);
  EXPECT_EQ(state(), State_Stopped);
  EXPECT_EQ(power->ProcessResume(), S_OK);
  clock.Advance(2000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(state(), State_Stopped);
  EXPECT_TRUE(AdvanceUntil(clock, [&] { return state() == State_Running && object->m_nSuspendState.load() == -1; }));
  EXPECT_TRUE(AdvanceUntil(clock, [&] { return object->m_nResumeTicksDone.load() == 2; }));
  object->Stop();
  object->CloseVideo();
}

}  // namespace
