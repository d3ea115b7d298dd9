// What a recording leaves on disk when the computer sleeps in the middle of it, and a recording
// whose file cannot be written: the virtual card records through the real writers, the resume
// runs on the virtual clock, ffprobe reads the parts back.
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "graph/analog/tests/analog_test_rig.h"
#include "graph/core/record_volume.h"
#include "outside/encoders/recording_filters.h"
#include "outside/makerfilters/maker_filters.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/run_command.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

VolumeFileSystem NtfsVolume(const std::u16string&) { return u"NTFS"; }

constexpr LONG kTuner = 1, kNtsc = 1, kDirectSound = 1;

long long FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// The streaming and timer threads act on their own: wait (real time, bounded) for them.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Moves the clock on in small steps until the timer thread has done what it should.
bool AdvanceUntil(VirtualClock& clock, const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    clock.Advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

std::string Streams(const std::string& path) {
  return RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + path + "' 2>/dev/null");
}

class AnalogRecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUpAnalogProcess();
    static bool registered = [] {
      RegisterRecordingFilters();
      RegisterRecordClassObjects();
      RegisterCompressorClasses();
      // The V-Chip decoder of card 164 (the real one lives in kbxvchipd, tested on its own).
      RegisterRecordingStandIn(CLSID_VChipDecoder, {IID_IZelkVChipDecoder});
      return true;
    }();
    (void)registered;
    Card() = Identification{};
    Device().Take();
    SetVolumeFileSystemReader(&NtfsVolume);
  }
  void TearDown() override {
    if (object_) {
      object_->Stop();
      object_->CloseVideo();
      object_->UnInitialize();
    }
    SetVolumeFileSystemReader(nullptr);
  }

  CATVCtrl& Initialised() {
    if (object_) {
      object_->CloseVideo();
      object_->UnInitialize();
    }
    card_ = std::make_unique<CardFilters>();
    object_ = MakeAnalogObject();
    const auto& f = card_->filters;
    EXPECT_EQ(object_->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    return *object_;
  }

  // The block of one format as the player fills it, recording into path.
  static RecordFormatParams Block(LONG format, const std::string& path) {
    RecordFormatParams block{};
    block.kind = format;
    const std::u16string name = Utf8ToUtf16(path);
    std::memcpy(block.outputPath, name.data(), name.size() * 2);
    if (format == 7) {
      const LONG values[] = {48000, 16, 2, 48000, 16, 2, 0};
      for (int i = 0; i < 7; ++i) SetRecordBlockValue(block, i, values[i]);
      const std::u16string pcm = u"PCM";
      std::memcpy(block.part.bytes + 28, pcm.data(), pcm.size() * 2);
    } else {
      const LONG values[][2] = {{0, 720}, {1, 480}, {4, 4000}, {7, 1}, {8, 15}, {9, 3}, {10, 44100}, {11, 224}};
      for (const auto& [index, value] : values) SetRecordBlockValue(block, index, value);
    }
    return block;
  }

  OAFilterState State() {
    ComPtr<IMediaControl> control;
    object_->GraphBuilder()->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    OAFilterState value = -1;
    control->GetState(0, &value);
    return value;
  }

  std::unique_ptr<CardFilters> card_;
  ComPtr<CATVCtrl> object_;
};

struct SleepCase {
  LONG format;
  const char* name;
  const char* next;
  const char* stream;  // what ffprobe finds in each part
};
constexpr SleepCase kSleepCases[] = {
    {1, "sleep_mpeg2.mpg", "sleep_mpeg2_1.mpg", "video"},
    {7, "sleep_sound.wav", "sleep_sound_1.wav", "audio"},
};

// The part written before the sleep is closed and kept whole; after the wake the recording goes
// on in the next part of the series.
TEST_F(AnalogRecordFiles, SleepDuringARecordingKeepsThePartBeforeItAndGoesOnInTheNext) {
  for (const SleepCase& c : kSleepCases) {
    VirtualClock clock;
    const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/";
    const std::string first = folder + c.name, second = folder + c.next;
    std::remove(first.c_str());
    std::remove(second.c_str());
    CATVCtrl& object = Initialised();
    ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, Block(c.format, first), 0), S_OK) << c.name;
    ASSERT_EQ(object.Run(), S_OK) << c.name;
    // The renderers keep time on the virtual clock: move it on until the part holds something.
    ASSERT_TRUE(AdvanceUntil(clock, [&] { return FileSize(first) > 200000; })) << c.name;
    double before = 0;
    EXPECT_EQ(object.CBaseGraph::GetCurrentPosition(&before), S_OK);
    EXPECT_GT(before, 0.0) << c.name;

    IPowerBroadcastCtrl* power = &object;
    ASSERT_EQ(power->ProcessSuspend(), S_OK);
    {
      // The part closed before the sleep counts towards the recorded length.
      std::lock_guard<std::mutex> hold(object.m_record.Mutex());
      EXPECT_NEAR(object.m_record.m_dRecordedDuration, before, 0.001) << c.name;
    }
    EXPECT_EQ(State(), State_Stopped);
    const long long kept = FileSize(first);
    WCHAR current[260] = {};
    ASSERT_EQ(object.GetRecordFileNameW(current, 260), S_OK);
    EXPECT_EQ(Utf16ToUtf8(current), second) << c.name;

    ASSERT_EQ(power->ProcessResume(), S_OK);
    EXPECT_TRUE(AdvanceUntil(clock, [&] { return State() == State_Running; })) << c.name;
    EXPECT_TRUE(AdvanceUntil(clock, [&] { return FileSize(second) > 2000; })) << c.name;
    EXPECT_TRUE(AdvanceUntil(clock, [&] { return object.m_nResumeTicksDone.load() == 1; })) << c.name;
    object.Stop();

    EXPECT_EQ(FileSize(first), kept) << c.name << ": the part before the sleep was overwritten";
    EXPECT_GT(kept, 200000) << c.name;
    std::printf("%s: %lld bytes kept across the sleep, %lld bytes after it\n", c.name, kept, FileSize(second));
    EXPECT_NE(Streams(first).find(c.stream), std::string::npos) << c.name;
    EXPECT_NE(Streams(second).find(c.stream), std::string::npos) << c.name;
    object.CloseVideo();
  }
}

// The Stream Count filter reports that the output failed (event 1): the recording goes on in the
// next part and the part written so far stays whole. While the computer sleeps the event is
// ignored.
TEST_F(AnalogRecordFiles, ExceptionEventOneGoesOnInTheNextPart) {
  VirtualClock clock;
  const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/";
  const std::string first = folder + "event.mpg", second = folder + "event_1.mpg";
  std::remove(first.c_str());
  std::remove(second.c_str());
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, Block(1, first), 0), S_OK);
  ASSERT_EQ(object.Run(), S_OK);
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return FileSize(first) > 200000; }));
  auto current = [&] {
    WCHAR name[260] = {};
    object.GetRecordFileNameW(name, 260);
    return Utf16ToUtf8(name);
  };
  // As the filter calls it, from another thread than the host's.
  std::thread([&] { CATVBaseGraph::ExceptionCallback(1, &object); }).join();
  ASSERT_TRUE(Eventually([&] { return current() == second && State() == State_Running; }));
  const long long kept = FileSize(first);
  EXPECT_TRUE(AdvanceUntil(clock, [&] { return FileSize(second) > 2000; }));
  EXPECT_EQ(FileSize(first), kept);
  EXPECT_NE(Streams(first).find("video"), std::string::npos);

  object.m_nSuspendState = State_Running;  // asleep
  EXPECT_EQ(object.ProcessNotifyExceptionEvent(1), S_OK);
  EXPECT_EQ(current(), second);
  object.m_nSuspendState = -1;
  object.Stop();
  object.CloseVideo();
}

// The record chain's multiplexer hears the graph run (its property 4 set to 1) and stop (4).
TEST_F(AnalogRecordFiles, RunAndStopTellTheMultiplexer) {
  const std::string path = std::string(std::getenv("CORVEXA_HOME")) + "/property4.mpg";
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, Block(1, path), 0), S_OK);
  ASSERT_FALSE(object.m_ZelkFilters.IsMultiplexerNull());
  auto property4 = [&] {
    LONG value = -1;
    object.m_ZelkFilters.GetMultiplexerParams(nullptr, nullptr, nullptr, &value, nullptr);
    return value;
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(object.Run(), S_OK);
    EXPECT_EQ(property4(), 1);
    object.Stop();
    EXPECT_EQ(property4(), 4);
  }
  object.CloseVideo();
}

// A part too small to close keeps its name across the sleep.
TEST_F(AnalogRecordFiles, SleepBeforeAnythingWasWrittenKeepsTheName) {
  const std::string path = std::string(std::getenv("CORVEXA_HOME")) + "/sleep_early.mpg";
  CATVCtrl& object = Initialised();
  ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, Block(1, path), 0), S_OK);
  EXPECT_EQ(object.SplitRecordOnSuspend(), 0);
  WCHAR current[260] = {};
  object.GetRecordFileNameW(current, 260);
  EXPECT_EQ(Utf16ToUtf8(current), path);
  object.CloseVideo();
  EXPECT_EQ(object.SplitRecordOnSuspend(), 1);  // no recording
}

bool InputConnected(IBaseFilter* filter) {
  ComPtr<IPin> pin, peer;
  return filter && SUCCEEDED(CBaseGraph::GetPin(filter, PINDIR_INPUT, 0, &pin)) && pin &&
         SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

// A recording on NTSC keeps its captions on screen and dumps them; card 164 keeps its V-Chip.
// Card 118 has none in recording.
TEST_F(AnalogRecordFiles, CaptionsAndTheVChipWorkWhileRecording) {
  struct Case {
    LONG card, ntsc;
    bool captions, vchip;
  };
  constexpr Case kCases[] = {{0, 1, true, false}, {164, 1, true, true}, {118, 1, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "card " << c.card << (c.ntsc ? " NTSC" : " PAL"));
    Card().cardModelId = c.card;
    const std::string path = std::string(std::getenv("CORVEXA_HOME")) + "/captions.mpg";
    CATVCtrl& object = Initialised();
    ASSERT_EQ(object.RecordMode(1, kTuner, c.ntsc, kDirectSound, 0, Block(1, path), 0), S_OK);
    const bool decoder = InputConnected(object.m_ZelkFilters.GetDTVCCDecoder().Get()) ||
                         InputConnected(object.m_MSFilters.GetLine21Decoder().Get());
    EXPECT_EQ(decoder, c.captions);
    EXPECT_EQ(InputConnected(object.m_ZelkFilters.GetCCDump().Get()), c.captions);
    LONG enabled = 0;
    EXPECT_EQ(object.IsClosedCaptionEnable(&enabled), S_OK);
    EXPECT_EQ(InputConnected(object.m_ZelkFilters.GetVChipDecoder().Get()), c.vchip);
    object.CloseVideo();
  }
  Card().cardModelId = 0;
}

// A writer that cannot open its file leaves the graph stopped, and Run says so.
TEST_F(AnalogRecordFiles, RecordingIntoAMissingFolderFailsToRun) {
  for (LONG format : {1, 7}) {
    const std::string path = std::string(std::getenv("CORVEXA_HOME")) + "/no such folder/record.bin";
    CATVCtrl& object = Initialised();
    ASSERT_EQ(object.RecordMode(1, kTuner, kNtsc, kDirectSound, 0, Block(format, path), 0), S_OK) << format;
    const HRESULT hr = object.Run();
    EXPECT_TRUE(FAILED(hr)) << format << ": 0x" << std::hex << hr;
    EXPECT_EQ(State(), State_Stopped) << format;
    EXPECT_EQ(FileSize(path), -1);
    object.CloseVideo();
  }
}

// The split timer's ticks, fired by the test instead of the timer thread.
struct CapturedTimer {
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  static constexpr UINT kId = 4242;
  void Tick() const { callback(kId, 0, user, 0, 0); }
};
CapturedTimer g_splitTimer;
UINT CaptureSplitTimer(UINT, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT) {
  g_splitTimer = CapturedTimer{callback, user};
  return CapturedTimer::kId;
}

// The viewer stops a WAV recording whose part has passed the split size before the split timer's
// next tick: that tick must not cut the part and run the recording again (it ran on into an empty
// next part that the teardown left unreadable, and a stopped recording went on).
TEST_F(AnalogRecordFiles, ASplitTickAfterTheViewersStopLeavesTheRecordingStopped) {
  VirtualClock clock;
  const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/";
  const std::string first = folder + "stopped.wav", second = folder + "stopped_1.wav";
  std::remove(first.c_str());
  std::remove(second.c_str());
  CATVCtrl& object = Initialised();
  SetRecordTimerStarter(&CaptureSplitTimer);
  const HRESULT recording = object.RecordMode(1, kTuner, kNtsc, kDirectSound, 1, Block(7, first), 0);
  SetRecordTimerStarter(nullptr);
  ASSERT_EQ(recording, S_OK);
  ASSERT_NE(g_splitTimer.callback, nullptr) << "the record timer cuts a WAV recording";
  ASSERT_EQ(object.Run(), S_OK);
  // Past 98 % of the 1 MB split size.
  ASSERT_TRUE(AdvanceUntil(clock, [&] { return FileSize(first) > 1100000; }));
  ASSERT_EQ(object.Stop(), S_OK);
  const long long kept = FileSize(first);

  g_splitTimer.Tick();
  EXPECT_EQ(State(), State_Stopped) << "the tick ran the stopped recording again";
  EXPECT_EQ(FileSize(second), -1) << "no next part is opened";
  WCHAR current[260] = {};
  ASSERT_EQ(object.GetRecordFileNameW(current, 260), S_OK);
  EXPECT_EQ(Utf16ToUtf8(current), first);
  EXPECT_EQ(FileSize(first), kept);
  EXPECT_NE(Streams(first).find("audio"), std::string::npos);
  object.CloseVideo();
}

}  // namespace
