// The UI-side wrapper on traced devices: combo pairing and merged source lists, start sequences,
// program selection (deferred digital tune, mute and settle on the virtual clock, analog audio
// choice). The wrapper's own rules are in vyl_control_rules_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <fstream>
#include <future>

#include "player/device/control/tests/vyl_control_fixture.h"

using namespace vyl_control_testing;

namespace {

TEST_F(VylControlTest, ComboHalvesPairAndListTunersFirst) {
  source_.cards = {{"a", "Board", "Dual", kAnalog | kComposite | kCombo}, {"b", "Board", "Dual", kDvbt | kCombo},
                   {"c", "Solo", "Solo", kDvbt}};
  Start();
  ASSERT_EQ(vyl_.GetDeviceCount(), 3);
  EXPECT_EQ(vyl_.GetComboPairIndex(0), 1);
  EXPECT_EQ(vyl_.GetComboPairIndex(1), 0);
  EXPECT_FALSE(vyl_.IsComboDevice(2));
  Traced(0)->sources = {{u"TV", kInputAnalogTV, 1}, {u"Composite", kInputComposite, 1}};
  Traced(1)->sources = {{u"DVB-T", kInputDVBT, 1}, {u"Composite", kInputComposite, 2}};
  for (INT half : {0, 1}) {
    const auto merged = vyl_.GetInSources(half, true);
    std::vector<INT> types;
    for (const auto& e : merged) types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<INT>{kInputAnalogTV, kInputDVBT, kInputComposite, kInputComposite})) << half;
  }
  CardInfo merged;
  EXPECT_EQ(vyl_.GetCardInfo(1, &merged, true), 1);
  EXPECT_TRUE(merged.HasAnalogTV() && merged.HasDVBT());
  EXPECT_TRUE(vyl_.IsInputTypeSupported(1, kInputAnalogTV, true));
}

// CreateDevice initialises the device and its combo pair; DestroyDevice releases the pair only
// when asked.
TEST_F(VylControlTest, CreateAndDestroyReachTheComboPair) {
  source_.cards = {{"a", "Board", "Dual", kAnalog | kComposite | kCombo}, {"b", "Board", "Dual", kDvbt | kCombo},
                   {"c", "Solo", "Solo", kDvbt}};
  Start();
  ASSERT_EQ(vyl_.GetDeviceCount(), 3);
  auto count = [&](INT index, const std::string& name) {
    const auto calls = Traced(index)->Calls();
    return std::count(calls.begin(), calls.end(), name);
  };
  auto clear = [&] {
    for (INT i = 0; i < 3; ++i) Traced(i)->ClearCalls();
  };
  struct Case {
    const char* step;
    std::function<BOOL()> call;
    const char* operation;
    std::array<long, 3> reached;
  };
  const Case cases[] = {
      {"create a combo half", [&] { return vyl_.CreateDevice(0); }, "DeviceInitial", {1, 1, 0}},
      {"destroy a half alone", [&] { return vyl_.DestroyDevice(1, FALSE); }, "DeviceUninitial", {0, 1, 0}},
      {"destroy a half with its pair", [&] { return vyl_.DestroyDevice(1, TRUE); }, "DeviceUninitial", {1, 1, 0}},
      {"create a plain device", [&] { return vyl_.CreateDevice(2); }, "DeviceInitial", {0, 0, 1}},
      {"destroy a plain device", [&] { return vyl_.DestroyDevice(2, TRUE); }, "DeviceUninitial", {0, 0, 1}},
  };
  for (const Case& c : cases) {
    clear();
    EXPECT_EQ(c.call(), 1) << c.step;
    for (INT i = 0; i < 3; ++i) EXPECT_EQ(count(i, c.operation), c.reached[static_cast<size_t>(i)]) << c.step << " " << i;
  }
  clear();
  Traced(0)->Fail("DeviceInitial");
  EXPECT_EQ(vyl_.CreateDevice(0), 0) << "the device's own result";
  EXPECT_EQ(count(1, "DeviceInitial"), 1) << "the pair is created all the same";
}

TEST_F(VylControlTest, UnloadAndReloadKeepRecordsOnTheirDevices) {
  source_.cards.push_back({"three", "Three", "Three", kDvbt});
  Start();
  vyl_.SetCountryCode(2, 49);
  vyl_.UnloadDevice(0);
  ASSERT_EQ(vyl_.GetDeviceCount(), 2);
  EXPECT_EQ(vyl_.GetCountryCode(1), 49);
  // A plugged-in card whose display name also occurs in an earlier device's name: its record goes
  // where the control layer appended the device, not at the earlier device.
  source_.cards.push_back({"four", "Thr", "Four", kDvbt});
  std::vector<INT> added;
  EXPECT_TRUE(vyl_.ReloadDevices(u"usb\\thr", &added));
  EXPECT_EQ(added, std::vector<INT>{2});
  EXPECT_EQ(vyl_.GetCountryCode(1), 49);
  EXPECT_EQ(vyl_.GetDeviceCount(), vyl_.GetControllayer()->GetDeviceNum());
}

TEST_F(VylControlTest, FailedStartLeavesTheDeviceBlank) {
  Start();
  Traced(1)->analog->trace.failing.insert("PreviewMode");
  EXPECT_EQ(vyl_.StartPreview(1, nullptr, 1), 0);
  EXPECT_EQ(vyl_.GetCurrentStateID(1), kStateBlank);
  Traced(1)->analog->trace.failing.clear();
  EXPECT_EQ(vyl_.StartPreview(1, nullptr, 0), 1);
  EXPECT_EQ(vyl_.GetCurrentStateID(1), kStatePreview);
  EXPECT_EQ(vyl_.StopDevice(1), 1);
  EXPECT_EQ(vyl_.GetCurrentStateID(1), kStateBlank);
}

TEST_F(VylControlTest, StartCarriesTheMuteAcrossTheSwitch) {
  Start();
  CommParams params;
  params.m_bGraphAudio = 1;
  Traced(1)->sources = {{u"Composite", kInputComposite, 1}};
  ASSERT_EQ(vyl_.SetInSource(1, kInputComposite, params, 1), 1);
  ASSERT_EQ(vyl_.StartPreview(1, nullptr, 0), 1);
  ASSERT_EQ(vyl_.SetMute(1, 1), 1);
  auto& trace = Traced(1)->analog->trace.calls;
  trace.clear();
  ASSERT_EQ(vyl_.StartRecord(1, nullptr, RecordFormatParams{}, 0, 0), 1);
  const auto mode = std::find_if(trace.begin(), trace.end(), [](const std::string& c) { return c.rfind("RecordMode", 0) == 0; });
  ASSERT_NE(mode, trace.end()) << ::testing::PrintToString(trace);
  EXPECT_NE(std::find(mode, trace.end(), "SetMute(1)"), trace.end()) << "the mute read before is written back";
}

TEST_F(VylControlTest, ProgramChangeInAPausedTimeShiftEndsPaused) {
  Start();
  UseSource(1, kInputAnalogTV);
  ASSERT_EQ(vyl_.StartTimeShift(1, nullptr, 0, 0, u"/tmp/ZelkTS.tmp", 1, kInputAnalogTV), 1);
  ASSERT_EQ(vyl_.ChangeAction(1, kActionPaused), 1);
  ASSERT_EQ(vyl_.GetCurrentAction(1), kActionPaused);
  BaseProgramInfo program;
  program.tuning.frequency = 175250;
  vyl_.SetProgram(1, program, 0, kWindowTimeShift, 0);
  EXPECT_EQ(vyl_.GetCurrentAction(1), kActionPaused);
  EXPECT_EQ(Traced(1)->Value("frequency"), 175250);
}

TEST_F(VylControlTest, DigitalProgramOnAStoppedDeviceIsOnlyStored) {
  Start();
  UseSource(0, kInputDVBT);
  BaseProgramInfo program;
  program.tuning.frequency = 474000;
  program.serviceid = 3;
  program.servicetype = 1;
  Traced(0)->ClearCalls();
  EXPECT_EQ(vyl_.SetProgram(0, program, 1, kWindowPreview, 0), 1);
  EXPECT_EQ(Traced(0)->Count("SetProgram"), 0u);
  EXPECT_EQ(vyl_.GetCurrentProgramInfo(0)->GetServiceId(), 3);
  // Starting the preview with "run" tunes it, and the guide collection follows the tune.
  ASSERT_EQ(vyl_.StartPreview(0, nullptr, 1), 1);
  EXPECT_EQ(Traced(0)->Count("SetProgram"), 1u);
  EXPECT_EQ(Traced(0)->Value("serviceId"), 3);
  EXPECT_EQ(vyl_.IsParsingEPG(0), 1);
  vyl_.CancelEPGThread(0);
}

TEST_F(VylControlTest, AnalogAudioModeFallsBackToStereo) {
  Start();
  UseSource(1, kInputAnalogTV);
  Traced(1)->audioModes = 1 | 2;  // mono and stereo
  BaseProgramInfo program;
  program.tuning.frequency = 175250;
  program.SetAudioMode(4);  // language A, not offered
  ASSERT_EQ(vyl_.SetProgram(1, program, 0, kWindowPreview, 0), 7);
  EXPECT_EQ(Traced(1)->Value("audioMode"), 2);
}

// The main window's audio-mode tick on analog TV: while the tuner offers the modes it offered at
// the last tune, the program's own mode is set again when the tuner plays another (the fake
// reports mono), else stereo; offered modes that changed, flags reset after a recording, or an
// input other than analog TV leave the tuner alone and answer 0.
TEST_F(VylControlTest, TheAudioModeTickSetsTheProgramsModeOnlyWhileTheOfferedModesStay) {
  struct Case {
    const char* name;
    INT programMode, offeredAtTick;
    bool reset;
    BOOL acted;
    INT setMode;  // -1: nothing set
  };
  constexpr Case kCases[] = {
      {"stereo program, modes unchanged", 2, 1 | 2, false, 1, 2},
      {"language A not offered: stereo", 4, 1 | 2, false, 1, 2},
      {"mono program already playing", 1, 1 | 2, false, 1, -1},
      {"offered modes changed", 2, 1 | 2 | 4, false, 0, -1},
      {"flags reset after a recording", 2, 1 | 2, true, 0, -1},
  };
  Start();
  UseSource(1, kInputAnalogTV);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Traced(1)->audioModes = 1 | 2;
    BaseProgramInfo program;
    program.tuning.frequency = 175250;
    program.SetAudioMode(c.programMode);
    ASSERT_EQ(vyl_.SetProgram(1, program, 0, kWindowPreview, 0), 7);
    if (c.reset) vyl_.ResetAudioModeFlags(1);
    Traced(1)->audioModes = c.offeredAtTick;
    Traced(1)->ClearCalls();
    EXPECT_EQ(vyl_.SyncAnalogAudioMode(1), c.acted);
    EXPECT_EQ(Traced(1)->Count("SetTVAudioMode"), c.setMode < 0 ? 0u : 1u);
    if (c.setMode >= 0) EXPECT_EQ(Traced(1)->Value("audioMode"), c.setMode);
  }
  // Another input: nothing to keep.
  UseSource(1, kInputComposite);
  Traced(1)->ClearCalls();
  EXPECT_EQ(vyl_.SyncAnalogAudioMode(1), 0);
  EXPECT_EQ(Traced(1)->Count("GetAvailableTVAudioModes"), 0u);
}

TEST_F(VylControlTest, SettleWaitsOnlyWhenItMutedAndOnTheRightModel) {
  VirtualClock clock;
  source_.cards = {{"two", "Two", "Two", kAnalog | kComposite}};
  Start();
  UseSource(0, kInputComposite);
  ASSERT_EQ(vyl_.StartPreview(0, nullptr, 0), 1);
  BaseProgramInfo program;
  program.tuning.frequency = 1;
  // Model 0: no settle wait for a live composite preview.
  auto quick = std::async(std::launch::async, [&] { return vyl_.SetProgram(0, program, 0, kWindowPreview, 1); });
  EXPECT_EQ(quick.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // A time-shift window waits 800 ms.
  auto slow = std::async(std::launch::async, [&] { return vyl_.SetProgram(0, program, 0, kWindowTimeShift, 1); });
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  for (int i = 0; i < 100 && slow.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i)
    clock.Advance(100);
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Already muted: no wait at all.
  vyl_.SetMute(0, 1);
  auto muted = std::async(std::launch::async, [&] { return vyl_.SetProgram(0, program, 0, kWindowTimeShift, 1); });
  EXPECT_EQ(muted.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
