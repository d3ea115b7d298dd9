// The control layer on traced devices: loading and unloading, the forwarding table walked once,
// state-gated parameters, channel and input operations, the mixer and the display probe.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <utility>
#include <type_traits>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"
#include "player/device/control/controllayer.h"
#include "player/device/control/testing/fake_control_device.h"

using namespace KORVAN::CONTROL;
using namespace control_testing;

namespace {

class CaptureTracker : public KORVAN::LOG::Tracker {
 public:
  explicit CaptureTracker(std::vector<std::string>* lines, std::mutex* lock) : lines_(lines), lock_(lock) {}
  int CheckRotate() override { return 1; }
  int Write(const std::u16string& line) override {
    std::lock_guard guard(*lock_);
    lines_->push_back(Utf16ToUtf8(line));
    return 1;
  }

 private:
  std::vector<std::string>* lines_;
  std::mutex* lock_;
};

constexpr DWORD kAnalog = 1u << 0, kDvbt = 1u << 4;

class ControllayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("controllayer-test");
    KORVAN::LOG::InfoTracker::GetInstance()->Install(std::make_unique<CaptureTracker>(&lines_, &linesLock_));
    KORVAN::LOG::InfoTracker::GetInstance()->SetLevel(4);
    MadeDevices().clear();
    source_.cards = {{"one", "One", "One", kDvbt}, {"two", "Two", "Two", kAnalog}, {"three", "Three", "Three", kDvbt}};
  }
  void TearDown() override {
    layer_.reset();
    KORVAN::LOG::InfoTracker::DestroyInstance();
  }
  Controllayer& Layer() {
    if (!layer_) {
      ControlOptions options;
      options.cards = &source_;
      options.creators = &creators_;
      options.probe = &probe_;
      layer_ = std::make_unique<Controllayer>(CString(home_.string().c_str()), options);
    }
    return *layer_;
  }
  TracedDevice* Traced(INT index) { return static_cast<TracedDevice*>(Layer().Device(index)); }
  bool Logged(const std::string& text) {
    std::lock_guard guard(linesLock_);
    for (const auto& l : lines_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  void ClearLog() {
    std::lock_guard guard(linesLock_);
    lines_.clear();
  }

  struct ScriptedProbe : DisplayProbe {
    std::vector<INT> answers;  // by call; 0 past the end
    int calls = 0;
    INT ProbeDxvaSupport(INT, INT, INT) override {
      const size_t i = static_cast<size_t>(calls++);
      return i < answers.size() ? answers[i] : 0;
    }
  } probe_;
  std::filesystem::path home_;
  ScriptedSource source_;
  DeviceCreators creators_ = TracedCreators();
  std::unique_ptr<Controllayer> layer_;
  std::vector<std::string> lines_;
  std::mutex linesLock_;
};

TEST_F(ControllayerTest, LoadingTwiceLoadsEachCardOnceAndUnloadShiftsIndexes) {
  EXPECT_EQ(Layer().LoadDevices(), 1);
  EXPECT_TRUE(Logged("LoadDevices : Detected Corvexa tv tuner cards : 3"));
  ASSERT_EQ(Layer().GetDeviceNum(), 3);
  EXPECT_EQ(Layer().LoadDevices(), 1);
  EXPECT_EQ(Layer().GetDeviceNum(), 3);
  // The second call's objects were uninitialised, never created.
  ASSERT_EQ(MadeDevices().size(), 6u);
  EXPECT_EQ(Traced(0)->Count("DeviceInitial"), 1u);

  EXPECT_EQ(Layer().UnloadDevices(1), 1);
  EXPECT_EQ(Layer().GetDeviceName(1).ToUtf8(), "Three");
  EXPECT_FALSE(Layer().IsValidDevice(2));
  EXPECT_FALSE(Layer().IsValidDevice(-1));
  EXPECT_TRUE(Layer().GetDeviceName(2).IsEmpty());
  EXPECT_TRUE(Layer().GetDeviceName(-1).IsEmpty());
}

TEST_F(ControllayerTest, EqualCardsInOneCallAreBothLoaded) {
  source_.cards = {{"same", "Same", "Same", kDvbt}, {"same", "Same", "Same", kDvbt}};
  Layer().LoadDevices();
  EXPECT_EQ(Layer().GetDeviceNum(), 2);
}

TEST_F(ControllayerTest, NoCardLoadsNothingAndStillSucceeds) {
  source_.cards.clear();
  EXPECT_EQ(Layer().LoadDevices(), 1);
  EXPECT_EQ(Layer().GetDeviceNum(), 0);
  EXPECT_EQ(Layer().SetMute(0, 1), 0);
}

TEST_F(ControllayerTest, FailedCreateOrInitialIsDropped) {
  Layer().LoadDevices();
  ASSERT_EQ(Layer().GetDeviceNum(), 3);
  // A new card whose initialisation fails is uninitialised and not appended.
  source_.cards.push_back({"four", "Four", "Four", kDvbt});
  MadeDevices().clear();
  creators_[static_cast<size_t>(DeviceClass::DigitalTV)] = [](const CardInfo& card) -> std::unique_ptr<TVDevice> {
    auto device = std::make_unique<TracedDevice>(card);
    device->Fail("DeviceInitial");
    MadeDevices().push_back(device.get());
    return device;
  };
  Layer().LoadDevices();
  EXPECT_EQ(Layer().GetDeviceNum(), 3);
}

// The forwarding table walked once: every row logs its text, answers the default for an index
// past the list without a device call, and otherwise reaches its device operation.
// Arguments for one call: values are value-initialised, out-pointers point at zeroed scratch.
alignas(64) unsigned char g_scratch[8][4096];
template <class P>
P MakeArgument(int slot) {
  if constexpr (std::is_pointer_v<P>) {
    std::memset(g_scratch[slot], 0, sizeof g_scratch[slot]);
    return reinterpret_cast<P>(g_scratch[slot]);
  } else {
    return P{};
  }
}
template <class... P, size_t... Slot>
std::tuple<std::decay_t<P>...> MakeArgumentsAt(std::index_sequence<Slot...>) {
  return std::tuple<std::decay_t<P>...>{MakeArgument<std::decay_t<P>>(static_cast<int>(Slot))...};
}
template <class... P>
std::tuple<std::decay_t<P>...> MakeArguments() {
  return MakeArgumentsAt<P...>(std::index_sequence_for<P...>{});
}
template <class R, class C, class... P>
std::tuple<std::decay_t<P>...> ArgumentsOf(R (C::*)(P...)) {
  return MakeArguments<P...>();
}
template <class R, class C, class... P>
std::tuple<std::decay_t<P>...> ArgumentsOf(R (C::*)(P...) const) {
  return MakeArguments<P...>();
}

struct WalkRow {
  const char* name;
  const char* target;
  const char16_t* log;
  std::function<bool(Controllayer&, INT)> call;  // true when the answer is the device's
};

std::vector<WalkRow> WalkRows() {
  std::vector<WalkRow> rows;
#define CONTROL_WALK_ROW(name, target, Index, log, shows)                                               \
  rows.push_back({#name, #target, log, [](Controllayer& layer, INT index) {                           \
                    auto arguments = ArgumentsOf(&TVDevice::target);                                   \
                    return std::apply(                                                                 \
                        [&](auto&... a) {                                                             \
                          auto result = layer.name(index, a...);                                       \
                          return result == decltype(result){};                                         \
                        },                                                                             \
                        arguments);                                                                    \
                  }});
  CORVEXA_CONTROL_FORWARDS(CONTROL_WALK_ROW)
#undef CONTROL_WALK_ROW
  return rows;
}

TEST_F(ControllayerTest, ForwardingTableWalk) {
  Layer().LoadDevices();
  TracedDevice* device = Traced(0);
  for (const WalkRow& row : WalkRows()) {
    SCOPED_TRACE(row.name);
    const std::string log = Utf16ToUtf8(row.log);
    const std::string head = log.substr(0, log.find(' '));
    device->ClearCalls();
    ClearLog();
    EXPECT_TRUE(row.call(Layer(), 3)) << "an index past the list answers the default";
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_TRUE(Logged(head));
    row.call(Layer(), 0);
    const auto calls = device->Calls();
    // Rows whose target the traced device records: exactly that call.
    if (!calls.empty()) {
      EXPECT_EQ(calls, std::vector<std::string>{row.target});
    }
  }
  // A row whose log shows its arguments.
  ClearLog();
  Layer().SetAudioPID(0, 257);
  EXPECT_TRUE(Logged("[ENTRY]SetAudioPID lPid=257"));
  ClearLog();
  Layer().ResizeVideoWindow(0, 1, 2, 3, 4);
  EXPECT_TRUE(Logged("[ENTRY]ResizeVideoWindow rect.left=1, rect.top=2, rect.right=3, rect.bottom=4"));
  ClearLog();
  Layer().Init1TMP(0, 4);
  Layer().Set1TMPMute(0, 2, 1);
  // The sub-program's rectangle shows without the sub-program.
  Layer().Set1TMPVideoRect(0, 1, 10, 20, 330, 260);
  EXPECT_TRUE(Logged("[ENTRY]Init1TMP lCount=4"));
  EXPECT_TRUE(Logged("[ENTRY]Set1TMPMute lIndex=2, bMute=1"));
  EXPECT_TRUE(
      Logged("[ENTRY]Set1TMPVideoRect rcVideo.left=10, rcVideo.top=20, rcVideo.right=330, rcVideo.bottom=260"));
}

TEST_F(ControllayerTest, SubProgramServiceRecordReachesTheDeviceByteForByte) {
  Layer().LoadDevices();
  const std::vector<unsigned char> bytes = SubProgramRecordBytes();
  SubProgramInfo info;
  ASSERT_EQ(bytes.size(), sizeof info);
  std::memcpy(&info, bytes.data(), sizeof info);
  EXPECT_EQ(info.VideoPID, 0x0201);
  EXPECT_EQ(info.PMTPID, -1);
  EXPECT_STREQ(info.Name, "Zweites Programm");

  EXPECT_EQ(Layer().Set1TMPService(1, 3, info), 7);
  EXPECT_EQ(Traced(1)->serviceSlot, 3);
  EXPECT_EQ(Traced(1)->serviceBytes, bytes);
  EXPECT_EQ(Traced(0)->Count("Set1TMPService"), 0u);
  EXPECT_EQ(Layer().Set1TMPService(-1, 3, info), 0);
  EXPECT_EQ(Layer().Set1TMPService(3, 3, info), 0);
}

TEST_F(ControllayerTest, ParametersAreTakenOnlyByTheirOwnState) {
  Layer().LoadDevices();
  GraphRecordBlock block{};
  GraphTimeShiftSettings settings{};
  ASSERT_EQ(Layer().ChangeState2(1, kStateTimeShift), 1);
  EXPECT_EQ(Layer().SetRecordParams(1, block), 0);
  EXPECT_EQ(Layer().SetTimeShiftParams(1, block, settings), 1);
  ASSERT_EQ(Layer().ChangeState2(1, kStateRecord), 1);
  EXPECT_EQ(Layer().SetRecordParams(1, block), 1);
  EXPECT_EQ(Layer().GetTimeShiftParams(1, &block, &settings), 0);
  EXPECT_EQ(Layer().SetPlaybackParams(1, {u"a.ts"}), 0);
}

TEST_F(ControllayerTest, DepartingForwarders) {
  Layer().LoadDevices();
  TracedDevice* device = Traced(0);
  float ratio = 0;
  EXPECT_EQ(Layer().GetSourceRatio(0, &ratio), 1);
  EXPECT_FLOAT_EQ(ratio, 1.25f);
  device->videoSize[1] = 0;
  ratio = -1;
  EXPECT_EQ(Layer().GetSourceRatio(0, &ratio), 0) << "a height of 0 has no ratio";
  EXPECT_EQ(ratio, -1);

  INT parsed = 0, count = -1;
  device->parsed = 0;
  EXPECT_EQ(Layer().CheckProgramParsingOK(0, &parsed, &count), 1);
  EXPECT_EQ(count, -1);
  device->parsed = 1;
  Layer().CheckProgramParsingOK(0, &parsed, &count);
  EXPECT_EQ(count, 3);

  device->Fail("SetSignalStatusA");
  device->ClearCalls();
  EXPECT_EQ(Layer().GetSignalStatus(0, 1, 2), 0);
  EXPECT_EQ(device->Count("SetSignalStatusB"), 0u);

  EXPECT_EQ(Layer().SetDXVAMode(0, 3), 0);
  EXPECT_EQ(Layer().SetTeletextCurrentPage(0, 100L, 0L), 0) << "the blank state has no teletext pages";
  EXPECT_EQ(Layer().SearchTeletextText(0, u"news", 0, 0), 0);
  EXPECT_TRUE(Logged("[ENTRY]SetTeletextCurrentPage"));
  EXPECT_EQ(Layer().ResumeDevice(0), 0) << "the blank state offers no power interface";
  EXPECT_EQ(Layer().SuspendDevice(9), 0);
}

TEST_F(ControllayerTest, DiseqcPathChecksTheIndex) {
  Layer().LoadDevices();
  DiseqcPacket packet{};
  EXPECT_EQ(Layer().ReceiveDiSEqCCommand(3, &packet), 0);
  EXPECT_EQ(Layer().ReceiveDiSEqCCommand(-1, &packet), 0);
  for (INT i = 0; i < 3; ++i) EXPECT_EQ(Traced(i)->Count("ReceiveDiSEqCCommand"), 0u);
  EXPECT_EQ(Layer().SendDiSEqCCommand(2, &packet), 7);
  EXPECT_EQ(Traced(2)->Count("SendDiSEqCCommand"), 1u);
  EXPECT_TRUE(Logged("[Entry]SendDiSEqCCommand"));
}

TEST_F(ControllayerTest, InputSources) {
  Layer().LoadDevices();
  TracedDevice* device = Traced(1);
  device->sources = {{u"Analog TV", kInputAnalogTV, 1}, {u"Composite", kInputComposite, 1}, {u"Composite", kInputComposite, 2}};
  EXPECT_EQ(Layer().SetInSource(1, kInputSVideo, 1), 0) << "not listed";
  EXPECT_EQ(device->Count("SetInSource"), 0u);
  ASSERT_EQ(Layer().SetInSource(1, kInputComposite, 2), 1);
  InputSourceEntry current = Layer().GetCurrentInSource(1);
  EXPECT_EQ(current.type, kInputComposite);
  EXPECT_EQ(current.name.ToUtf8(), Utf16ToUtf8(TVDevice::GetInputSourceName(kInputComposite)) + " 2");
  Layer().SetInSource(1, kInputComposite, 1);
  EXPECT_EQ(Layer().GetCurrentInSource(1).name.ToUtf8(), Utf16ToUtf8(TVDevice::GetInputSourceName(kInputComposite)));
  const InputSourceEntry none = Layer().GetCurrentInSource(7);
  EXPECT_EQ(none.type, -1);
  EXPECT_EQ(none.index, -1);

  INT present = 5;
  device->signalLevel = 0;
  EXPECT_EQ(Layer().GetSignalPresent(1, &present, nullptr), 1);
  EXPECT_EQ(present, 0);
}

TEST_F(ControllayerTest, AnalogProgramTunesByFrequency) {
  Layer().LoadDevices();
  TracedDevice* device = Traced(1);
  BaseProgramInfo program;
  program.tuning.frequency = 96500;
  struct Case {
    INT type;
    LONG audioMode;
    INT expectedAudio;  // -1: not set
  };
  for (const Case& c : {Case{kInputFM, 0, 1}, Case{kInputFM, 3, 2}, Case{kInputComposite, 0, -1}}) {
    device->sources = {{u"x", c.type, 1}};
    Layer().SetInSource(1, c.type, 1);
    program.SetAudioMode(c.audioMode);
    device->ClearCalls();
    Layer().SetInChannel(1, program, 1);
    EXPECT_EQ(device->Value("frequency"), 96500);
    if (c.expectedAudio > 0) {
      EXPECT_EQ(device->Value("audioMode"), c.expectedAudio);
    }
    if (c.expectedAudio < 0) {
      EXPECT_EQ(device->Count("SetTVAudioMode"), 0u);
    }
    EXPECT_EQ(device->Count("SetProgram"), 0u);
  }
}

TEST_F(ControllayerTest, MixerVolumeSteps) {
  FakeAlsaMixer mixer;
  mixer.AddCard("hw:0", "Card", {FakeAlsaMixer::Playback("Master", 0, 100), FakeAlsaMixer::Playback("Line", 0, 100),
                                 FakeAlsaMixer::Playback("PCM", 0, 100)});
  mixer.AddCard("hw:1", "Capture Card", {FakeAlsaMixer::Capture("Mic", 0, 100), FakeAlsaMixer::Capture("Line", 0, 100),
                                         FakeAlsaMixer::Capture("Aux", 0, 100)});
  Layer().CreadSoundControl(nullptr, 1572, u"Corvexa TV Player", nullptr);
  Layer().LoadDevices();
  struct Case {
    INT start, step, expected;
  };
  for (const Case& c : {Case{95, 10, 100}, Case{5, -10, 0}, Case{5, -5, 0}, Case{40, 0, 40}, Case{40, -5, 35}}) {
    Layer().AddAudioVolume(c.start - Layer().GetAudioVolume());
    ASSERT_EQ(Layer().GetAudioVolume(), c.start);
    Layer().AddAudioVolume(c.step);
    EXPECT_EQ(Layer().GetAudioVolume(), c.expected) << c.start << " " << c.step;
  }
  std::vector<CString> names;
  Layer().GetWaveOutAudioDeviceInputs(u"Card", &names);
  EXPECT_EQ(names.size(), 3u);
  names.clear();
  Layer().GetWaveInAudioDeviceInputs(u"Capture Card", &names, nullptr);
  EXPECT_EQ(names.size(), 1u);
}

TEST_F(ControllayerTest, NoMixerLineAnswersMinusOne) {
  FakeAlsaMixer mixer;  // no cards
  Layer().CreadSoundControl(nullptr, 1572, u"app", nullptr);
  EXPECT_EQ(Layer().GetAudioVolume(), -1);
  EXPECT_EQ(Layer().AddAudioVolume(5), 0);
  INT mute = 9;
  EXPECT_EQ(Layer().GetMainMute(&mute), 0);
  EXPECT_EQ(mute, 9);
}

TEST_F(ControllayerTest, DisplayProbeRunsOnceForBothQueries) {
  probe_.answers = {8 | 16};
  EXPECT_EQ(Layer().GetSupportDXVAModeVMR(), 27);
  EXPECT_EQ(Layer().GetSupportDXVAMode(), 27);
  EXPECT_EQ(probe_.calls, 1);
}

TEST_F(ControllayerTest, DisplayProbeWithNothingCreatableCachesZero) {
  EXPECT_EQ(Layer().GetSupportDXVAMode(), 0);
  EXPECT_EQ(probe_.calls, 2);  // both sizes
  EXPECT_EQ(Layer().GetSupportDXVAMode(), 0);
  EXPECT_EQ(probe_.calls, 2);
}

}  // namespace
