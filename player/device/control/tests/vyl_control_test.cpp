// The UI-side wrapper on traced devices: combo pairing and merged source lists, start sequences,
// program selection (deferred digital tune, mute and settle on the virtual clock, analog audio
// choice), time-shift blocks of HD sources, the predicates, the subtitle switch, the forwarders
// with rules of their own, the record-format checks and the stale time-shift buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <fstream>
#include <future>

#include "platform/testing/process_home.h"
#include "player/device/control/record_format.h"
#include "player/device/control/testing/fake_control_device.h"
#include "player/device/control/vyl_control.h"

using namespace KORVAN::CONTROL;
using namespace control_testing;

namespace {

constexpr DWORD kAnalog = 1u << 0, kComposite = 1u << 3, kDvbt = 1u << 4, kCombo = 1u << 22;

class VylControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("vyl-control-test");
    InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    source_.cards = {{"one", "One", "One", kDvbt}, {"two", "Two", "Two", kAnalog | kComposite}};
  }
  void TearDown() override {
    vyl_.Uninitialize();
    InstallFileSystemRoots(nullptr);
  }
  void Start() {
    ControlOptions options;
    options.cards = &source_;
    options.creators = &creators_;
    options.probe = &probe_;
    ASSERT_EQ(vyl_.Initialize(nullptr, CString(home_.string().c_str()), 1572, u"Corvexa TV Player", nullptr, u"",
                              options),
              1);
  }
  TracedDevice* Traced(INT index) { return static_cast<TracedDevice*>(vyl_.GetControllayer()->Device(index)); }
  void UseSource(INT index, INT type) {
    Traced(index)->sources = {{u"x", type, 1}};
    ASSERT_EQ(vyl_.SetInSource(index, type, CommParams(), 1), 1);
  }

  std::filesystem::path home_;
  ScriptedSource source_;
  DeviceCreators creators_ = TracedCreators();
  NoAccelerationProbe probe_;
  CVylControl vyl_;
};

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
  ASSERT_EQ(vyl_.StartRecord(1, nullptr, GraphRecordBlock{}, 0, 0), 1);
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

TEST_F(VylControlTest, HdTimeShiftBlockSizes) {
  Start();
  struct Case {
    UINT width, height;
    INT expectedWidth, expectedHeight;
  };
  for (const Case& c : {Case{1280, 400, 1280, 480}, Case{2560, 1440, 1920, 1080}, Case{640, 480, 720, 480}}) {
    UseSource(1, kInputHDMI);
    Traced(1)->videoSize[0] = c.width;
    Traced(1)->videoSize[1] = c.height;
    ASSERT_EQ(vyl_.StartTimeShift(1, nullptr, 0, 2, u"/tmp/ZelkTS.tmp", 0, kInputHDMI), 1);
    GraphRecordBlock block{};
    GraphTimeShiftSettings settings{};
    ASSERT_EQ(vyl_.GetControllayer()->GetTimeShiftParams(1, &block, &settings), 1);
    EXPECT_EQ(BlockInt(block, kBlockWidth), c.expectedWidth);
    EXPECT_EQ(BlockInt(block, kBlockHeight), c.expectedHeight);
    EXPECT_EQ(BlockInt(block, kBlockAudioBitRate), 384);
  }
}

TEST_F(VylControlTest, InputPredicates) {
  const std::string expected[] = {
      // analog, digital, external for codes 0..13
      "000", "100", "101", "101", "100", "010", "010", "010", "010", "010", "010", "101", "101", "001"};
  for (INT code = 0; code <= 13; ++code) {
    const std::string got = std::string(IsAnalogSource(code) ? "1" : "0") + (IsDigitalSource(code) ? "1" : "0") +
                            (IsExternalSource(code) ? "1" : "0");
    EXPECT_EQ(got, expected[code]) << code;
  }
  EXPECT_TRUE(IsDSubSource(13) && IsHDSource(12) && IsRadioSource(4) && IsNoInputSource(0));
}

TEST_F(VylControlTest, SubtitleSwitch) {
  Start();
  UseSource(0, kInputDVBT);
  Traced(0)->outs = {{"IsDVBSubtitleSupported", 1}, {"IsDVBSubtitleEnable", 1}, {"GetDVBSubtitlePageCount", 3},
                     {"GetDVBSubtitleCurrentPage", 2}};
  Traced(0)->ClearCalls();
  EXPECT_EQ(vyl_.RestoreSubtitleState(0, -1), 1) << "stepping past the last page switches off";
  EXPECT_EQ(Traced(0)->Count("EnableDVBSubtitle"), 1u);
  Traced(0)->outs["GetDVBSubtitleCurrentPage"] = 0;
  EXPECT_EQ(vyl_.RestoreSubtitleState(0, -1), 3);
  EXPECT_EQ(vyl_.RestoreSubtitleState(0, 1), 3);
  EXPECT_EQ(vyl_.RestoreSubtitleState(0, 5), -1);
  // PAL B on the analog tuner has no captions.
  UseSource(1, kInputAnalogTV);
  Traced(1)->outs = {{"IsClosedCaptionSupported", 1}};
  Traced(1)->ClearCalls();
  EXPECT_EQ(vyl_.RestoreSubtitleState(1, 0), -2);
  EXPECT_EQ(Traced(1)->Count("EnableClosedCaption"), 0u);
}

TEST_F(VylControlTest, ForwardersWithRules) {
  Start();
  INT channel = 0;
  Traced(1)->outs["GetCurrentChannel"] = 200;
  EXPECT_EQ(vyl_.GetCurrentChannel(1, &channel), 0);
  Traced(1)->outs["GetCurrentChannel"] = 12;
  EXPECT_EQ(vyl_.GetCurrentChannel(1, &channel), 1);
  EXPECT_EQ(channel, 12);
  DWORD key = 0;
  EXPECT_EQ(vyl_.GetColorKey(vyl_.GetDeviceCount(), &key), 0);
  EXPECT_EQ(vyl_.SetTunerInputType(0, 3, 1), 0);
}

GraphRecordBlock Block(INT kind, INT width, INT height, INT sampleRate, INT audioRate) {
  GraphRecordBlock block{};
  auto put = [&](size_t offset, INT v) { std::memcpy(block.bytes + offset, &v, 4); };
  put(kBlockKind, kind);
  put(kBlockWidth, width);
  put(kBlockHeight, height);
  put(kBlockSampleRate, sampleRate);
  put(kBlockAudioBitRate, audioRate);
  put(kBlockVideoBitRate, 6000);
  put(kBlockField572, 7);
  return block;
}

TEST_F(VylControlTest, SubProgramsGoThroughUnchanged) {
  Start();
  const std::vector<unsigned char> bytes = SubProgramRecordBytes();
  SubProgramInfo info;
  std::memcpy(&info, bytes.data(), sizeof info);
  EXPECT_EQ(vyl_.Set1TMPService(1, 2, info), 7);
  EXPECT_EQ(Traced(1)->serviceSlot, 2);
  EXPECT_EQ(Traced(1)->serviceBytes, bytes);
  Traced(0)->ClearCalls();
  EXPECT_EQ(vyl_.Set1TMPMute(0, 1, 1), 7);
  EXPECT_EQ(vyl_.Set1TMPVideoDestPos(0, 1, RECT{0, 0, 320, 240}), 7);
  EXPECT_EQ(Traced(0)->Calls(), (std::vector<std::string>{"Set1TMPMute", "Set1TMPVideoDestPos"}));
  EXPECT_EQ(vyl_.Init1TMP(2, 4), 0) << "no device 2";
}

TEST_F(VylControlTest, RecordFormatChecks) {
  Start();
  TracedDevice* device = Traced(1);
  EXPECT_EQ(vyl_.IsRecordFormatSupported(1, 0, Block(1, 720, 576, 48000, 224), 1), 1);
  ASSERT_EQ(device->lastQuery.size(), 12u);
  EXPECT_EQ(device->lastQuery[1], 64);   // resolution
  EXPECT_EQ(device->lastQuery[8], 2048);  // audio bit rate
  EXPECT_EQ(device->lastQuery[9], 4);     // sample rate
  device->ClearCalls();
  EXPECT_EQ(vyl_.IsRecordFormatSupported(1, 0, Block(1, 720, 576, 48000, 40), 1), 0);
  EXPECT_TRUE(device->Calls().empty()) << "refused without asking";
  EXPECT_EQ(vyl_.IsRecordFormatSupported(1, 0, Block(9, 1280, 720, 48000, 224), 1), 0);
  EXPECT_TRUE(device->Calls().empty());
  EXPECT_EQ(vyl_.IsRecordFormatSupportedEx(1, 0, Block(9, 1280, 720, 48000, 224), 1), 1);
  ASSERT_EQ(device->lastQuery.size(), 14u);
  EXPECT_EQ(device->lastQuery[6], 128);  // resolution
  EXPECT_EQ(GetAudioBitRateFlag(80), 32);
}

TEST_F(VylControlTest, ComboAsksTheHalfWithTheAnalogTuner) {
  source_.cards = {{"a", "Board", "Dual", kAnalog | kComposite | kCombo}, {"b", "Board", "Dual", kDvbt | kCombo}};
  Start();
  Traced(0)->outs["GetCardSupportFormat"] = 0x80;
  INT formats = 0;
  EXPECT_EQ(vyl_.GetCardSupportFormat(1, &formats), 7);
  EXPECT_EQ(formats, 0x80);
  EXPECT_EQ(Traced(1)->Count("GetCardSupportFormat"), 0u);
}

TEST_F(VylControlTest, StaleTimeShiftBuffersGoFromEveryLocalRoot) {
  const auto rootA = home_ / "a", rootB = home_ / "b";
  std::filesystem::create_directories(rootA);
  std::filesystem::create_directories(rootB);
  std::ofstream(rootA / "ZelkTS.tmp") << "x";
  std::ofstream(rootB / "keep.ts") << "x";
  InstallFileSystemRoots([&] { return std::vector<std::string>{rootA.string(), rootB.string(), "/nonexistent"}; });
  Start();
  EXPECT_FALSE(std::filesystem::exists(rootA / "ZelkTS.tmp"));
  EXPECT_TRUE(std::filesystem::exists(rootB / "keep.ts"));
}

}  // namespace
