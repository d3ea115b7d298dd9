// The file source over clips ffmpeg makes in ten containers, with ffprobe and ffmpeg as the
// oracles: the streams, the length, every packet or frame delivered, the sound decoded here
// sample for sample, and where a seek lands (the key frame before the target).
#include "platform/dshow/avsource/av_file_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/stock/csystemclock.h"
#include "platform/testing/returns_within.h"
#include "platform/testing/scratch_folder.h"
#include "platform/win32/clock.h"

namespace {

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, got);
  pclose(pipe);
  return out;
}

DEFINE_GUID(CLSID_TimedSink, 0x5A11D0C5, 0x0002, 0x4F00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31);

// Takes every sample at once (the source runs unpaced) and keeps its time, size and flags.
class TimedSink;
class TimedSinkPin final : public CBaseInputPin {
 public:
  TimedSinkPin(TimedSink* sink, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;

 private:
  TimedSink* m_sink;
};

class TimedSink final : public CBaseFilter {
 public:
  struct Sample {
    bool timed = false;
    REFERENCE_TIME start = 0;
    size_t bytes = 0;
    bool sync = false;
    bool discontinuity = false;
  };
  TimedSink(HRESULT* phr) : CBaseFilter("TimedSink", nullptr, &m_lock, CLSID_TimedSink, phr) {
    m_pin = std::make_unique<TimedSinkPin>(this, &m_lock, phr);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

  void Add(const Sample& s) {
    std::lock_guard hold(m_mutex);
    // A sample that passed the pin's check as a flush began is from before the flush.
    if (m_pin->IsFlushing()) return;
    m_samples.push_back(s);
    m_wake.notify_all();
  }
  void End() {
    std::lock_guard hold(m_mutex);
    m_ended = true;
    m_wake.notify_all();
  }
  void Flushed() {
    std::lock_guard hold(m_mutex);
    m_samples.clear();
    m_ended = false;
    ++m_flushes;
  }
  bool WaitForEnd() {
    std::unique_lock hold(m_mutex);
    return m_wake.wait_for(hold, std::chrono::seconds(60), [&] { return m_ended; });
  }
  bool WaitForSamples(size_t n) {
    std::unique_lock hold(m_mutex);
    return m_wake.wait_for(hold, std::chrono::seconds(60), [&] { return m_samples.size() >= n || m_ended; });
  }
  std::vector<Sample> Samples() {
    std::lock_guard hold(m_mutex);
    return m_samples;
  }
  int Flushes() {
    std::lock_guard hold(m_mutex);
    return m_flushes;
  }
  CMediaType Type() { return m_pin->CurrentMediaType(); }
  IPin* Pin() { return m_pin.get(); }

 private:
  CCritSec m_lock;
  std::unique_ptr<TimedSinkPin> m_pin;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::vector<Sample> m_samples;
  bool m_ended = false;
  int m_flushes = 0;
};

TimedSinkPin::TimedSinkPin(TimedSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("TimedSinkPin", sink, lock, phr, u"In"), m_sink(sink) {}

HRESULT TimedSinkPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  TimedSink::Sample s;
  REFERENCE_TIME stop = 0;
  const HRESULT timed = sample->GetTime(&s.start, &stop);
  s.timed = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
  s.bytes = static_cast<size_t>(sample->GetActualDataLength());
  s.sync = sample->IsSyncPoint() == S_OK;
  s.discontinuity = sample->IsDiscontinuity() == S_OK;
  m_sink->Add(s);
  return S_OK;
}

HRESULT TimedSinkPin::EndOfStream() {
  m_sink->End();
  return S_OK;
}

HRESULT TimedSinkPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  m_sink->Flushed();
  return hr;
}

struct Clip {
  const char* name;
  const char* encode;  // ffmpeg output options
  bool video;
  bool audio;
  bool videoHere;  // decoded by the source (no maker decoder for it)
  bool audioHere;
};

constexpr Clip kClips[] = {
    {"clip.mp4", "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac", true, true, false, false},
    {"clip.mkv", "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a libvorbis", true, true, false, true},
    {"clip.avi", "-c:v mpeg4 -g 25 -q:v 4 -c:a libmp3lame", true, true, true, false},
    {"clip.mpg", "-c:v mpeg1video -g 25 -q:v 4 -c:a mp2", true, true, false, false},
    {"clip.ts", "-c:v mpeg2video -g 25 -q:v 4 -c:a ac3", true, true, false, false},
    {"tune.mp3", "-vn -c:a libmp3lame", false, true, false, false},
    {"tune.wav", "-vn -c:a pcm_s16le", false, true, false, true},
    {"tune.m4a", "-vn -c:a aac", false, true, false, false},
    {"tune.wma", "-vn -c:a wmav2", false, true, false, true},
    {"tune.flac", "-vn -c:a flac", false, true, false, true},
};

class AvFileSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchFolder("avsource");
    ASSERT_FALSE(scratch_->Path().empty());
    folder_ = new std::filesystem::path(scratch_->Path());
    for (const Clip& clip : kClips) {
      const std::string command =
          "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 "
          "-t 4 " + std::string(clip.encode) + " '" + Path(clip.name) + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    delete scratch_;
  }
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0))); }
  void TearDown() override { CoUninitialize(); }

  static std::string Path(const std::string& name) { return (*folder_ / name).string(); }
  static std::u16string Wide(const std::string& name) {
    const std::string path = Path(name);
    return std::u16string(path.begin(), path.end());
  }
  static std::string Probe(const std::string& name, const std::string& options) {
    return Capture("ffprobe -v error " + options + " '" + Path(name) + "'");
  }
  static double ProbeNumber(const std::string& name, const std::string& options) {
    return std::atof(Probe(name, options + " -of default=nw=1:nk=1").c_str());
  }

  // The source's pins each connected to a sink of their own.
  struct Chain {
    ComPtr<IBaseFilter> source;
    CAvFileSource* filter = nullptr;
    std::vector<std::unique_ptr<TimedSink>> sinks;
    std::vector<CMediaType> types;
    // Stopped and taken apart, also after a failed assertion.
    ~Chain() {
      if (filter) {
        filter->Stop();
        for (int i = 0; i < filter->GetPinCount(); ++i) filter->GetPin(i)->Disconnect();
      }
      for (auto& sink : sinks) {
        sink->Stop();
        sink->Pin()->Disconnect();
        sink.release()->NonDelegatingRelease();
      }
    }
  };
  static void Connect(const std::string& name, Chain* chain) {
    ASSERT_EQ(CreateAvFileSource(Wide(name), &chain->source), S_OK) << name;
    chain->filter = static_cast<CAvFileSource*>(chain->source.Get());
    for (int i = 0; i < chain->filter->GetPinCount(); ++i) {
      HRESULT hr = S_OK;
      auto sink = std::make_unique<TimedSink>(&hr);
      sink->NonDelegatingAddRef();
      ASSERT_EQ(chain->filter->GetPin(i)->Connect(sink->Pin(), nullptr), S_OK) << name << " pin " << i;
      chain->types.push_back(sink->Type());
      chain->sinks.push_back(std::move(sink));
    }
  }
  static void Pause(Chain* chain) {
    for (auto& sink : chain->sinks) ASSERT_EQ(sink->Pause(), S_OK);
    ASSERT_EQ(chain->filter->Pause(), S_OK);
  }

  static ScratchFolder* scratch_;
  static std::filesystem::path* folder_;
};

ScratchFolder* AvFileSourceTest::scratch_ = nullptr;
std::filesystem::path* AvFileSourceTest::folder_ = nullptr;

// Every clip: the streams ffprobe lists, its length, every packet (or decoded frame) of the
// played streams, and the sound decoded here as many samples as ffmpeg decodes.
TEST_F(AvFileSourceTest, EachContainerDeliversWhatFfmpegReads) {
  for (const Clip& clip : kClips) {
    SCOPED_TRACE(clip.name);
    Chain chain;
    ASSERT_NO_FATAL_FAILURE(Connect(clip.name, &chain));
    // A transport stream lists its streams again under its program: the format's count.
    ASSERT_EQ(chain.filter->GetPinCount(), ProbeNumber(clip.name, "-show_entries format=nb_streams"));
    ASSERT_EQ(chain.filter->GetPinCount(), (clip.video ? 1 : 0) + (clip.audio ? 1 : 0));
    LONGLONG duration = 0;
    ASSERT_EQ(chain.filter->GetDuration(&duration), S_OK);
    EXPECT_NEAR(duration / 1e7, ProbeNumber(clip.name, "-show_entries format=duration"), 1e-3);

    ASSERT_NO_FATAL_FAILURE(Pause(&chain));
    for (size_t i = 0; i < chain.sinks.size(); ++i) {
      ASSERT_TRUE(chain.sinks[i]->WaitForEnd()) << "pin " << i;
      const bool video = *chain.types[i].Type() == MEDIATYPE_Video;
      const bool here = video ? clip.videoHere : clip.audioHere;
      const GUID& subtype = *chain.types[i].Subtype();
      EXPECT_EQ(subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_PCM, here) << "pin " << i;
      const std::vector<TimedSink::Sample> samples = chain.sinks[i]->Samples();
      ASSERT_FALSE(samples.empty());
      EXPECT_TRUE(samples.front().discontinuity);
      ASSERT_TRUE(samples.front().timed);
      EXPECT_LT(samples.front().start, 1000000) << "the first sample plays at the start";
      const std::string stream = video ? "v:0" : "a:0";
      if (here && !video) {
        // Sound decoded here: the samples ffmpeg decodes from the same file, in 16-bit PCM.
        WAVEFORMATEX wfx;
        std::memcpy(&wfx, chain.types[i].Format(), sizeof wfx);
        const std::string pcm = Capture("ffmpeg -v error -i '" + Path(clip.name) + "' -map 0:a:0 -f s16le -ac " +
                                        std::to_string(wfx.nChannels) + " -ar " + std::to_string(wfx.nSamplesPerSec) +
                                        " - | wc -c");
        size_t bytes = 0;
        for (const auto& s : samples) bytes += s.bytes;
        EXPECT_NEAR(static_cast<double>(bytes), std::atof(pcm.c_str()), wfx.nBlockAlign * 2.0);
      } else if (here) {
        EXPECT_EQ(static_cast<double>(samples.size()),
                  ProbeNumber(clip.name, "-select_streams " + stream + " -count_frames -show_entries stream=nb_read_frames"));
      } else {
        EXPECT_EQ(static_cast<double>(samples.size()),
                  ProbeNumber(clip.name, "-select_streams " + stream + " -count_packets -show_entries stream=nb_read_packets"));
      }
      if (video) {
        EXPECT_TRUE(samples.front().sync) << "a picture starts at a key frame";
      }
    }
  }
}

// The graph's clock ran 3 s before the first sample was read and decoded (a loaded machine; an
// audio device slow to open): the play starts with that sample, a lead ahead of the clock, so no
// sample comes late and the position holds the file's start until the sound begins, then keeps
// pace with the clock. Playing from a run that began "3 s ago" on a virtual clock standing still.
TEST_F(AvFileSourceTest, APlayStartsWithItsFirstSampleNotWhereTheClockHasGot) {
  struct Case {
    const char* name;
  };
  constexpr Case kCases[] = {{"tune.mp3"}, {"tune.wav"}, {"clip.mkv"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    HRESULT hr = S_OK;
    ComPtr<CSystemClock> reference(new CSystemClock(nullptr, &hr));
    Chain chain;
    ASSERT_NO_FATAL_FAILURE(Connect(c.name, &chain));
    REFERENCE_TIME now = 0;
    ASSERT_EQ(reference->GetTime(&now), S_OK);
    const REFERENCE_TIME began = now - 30000000;
    for (auto& sink : chain.sinks) ASSERT_EQ(sink->Run(began), S_OK);
    ASSERT_EQ(chain.filter->SetSyncSource(reference.Get()), S_OK);
    ASSERT_EQ(chain.filter->Run(began), S_OK);
    for (auto& sink : chain.sinks) ASSERT_TRUE(sink->WaitForSamples(1));
    for (size_t i = 0; i < chain.sinks.size(); ++i) {
      const std::vector<TimedSink::Sample> samples = chain.sinks[i]->Samples();
      ASSERT_FALSE(samples.empty());
      ASSERT_TRUE(samples.front().timed);
      EXPECT_NEAR(samples.front().start / 1e7, 3.2, 0.05) << "pin " << i << ": the clock's 3 s and the lead";
    }
    LONGLONG position = -1;
    ASSERT_EQ(chain.filter->GetCurrentPosition(&position), S_OK);
    EXPECT_NEAR(position / 1e7, 0.0, 0.002) << "nothing is played before the first sample";
    clock.Advance(1200);
    ASSERT_EQ(chain.filter->GetCurrentPosition(&position), S_OK);
    // Give or take where the file's first sample lies (an MP3's decoder delay).
    EXPECT_NEAR(position / 1e7, 1.0, 0.05) << "a second of sound after the lead";
  }
}

// The key frames of the clip's picture (file times, in seconds, from ffprobe's packets).
std::vector<double> KeyFrames(const std::string& probed, double start) {
  std::vector<double> keys;
  std::istringstream lines(probed);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos || line.find('K', comma) == std::string::npos) continue;
    keys.push_back(std::atof(line.substr(0, comma).c_str()) - start);
  }
  return keys;
}

// A seek, stopped or playing, lands on the picture's last key frame at or before the target
// (ffprobe's key frames); the first picture after it is that key frame at the segment's start.
TEST_F(AvFileSourceTest, ASeekLandsOnTheKeyFrameBeforeItsTarget) {
  struct Case {
    const char* name;
    double target;
    bool playing;
  };
  constexpr Case kCases[] = {{"clip.mp4", 2.5, false}, {"clip.mkv", 1.7, true}, {"clip.ts", 3.1, false},
                             {"clip.avi", 2.2, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.target));
    const double start = ProbeNumber(c.name, "-show_entries format=start_time");
    const std::vector<double> keys =
        KeyFrames(Probe(c.name, "-select_streams v:0 -show_entries packet=pts_time,flags -of csv=p=0"), start);
    double expected = 0;
    for (double key : keys)
      if (key <= c.target + 1e-6) expected = std::max(expected, key);
    Chain chain;
    ASSERT_NO_FATAL_FAILURE(Connect(c.name, &chain));
    if (c.playing) {
      ASSERT_NO_FATAL_FAILURE(Pause(&chain));
      ASSERT_TRUE(chain.sinks[0]->WaitForSamples(5));
    }
    LONGLONG position = static_cast<LONGLONG>(c.target * 1e7);
    ASSERT_EQ(chain.filter->SetPositions(&position, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr,
                                         AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_NEAR(position / 1e7, expected, 0.002);
    EXPECT_GT(position / 1e7, c.target - 1.01) << "a key frame each second";
    if (!c.playing) {
      ASSERT_NO_FATAL_FAILURE(Pause(&chain));
    } else {
      EXPECT_GE(chain.sinks[0]->Flushes(), 1);
    }
    LONGLONG current = 0;
    ASSERT_EQ(chain.filter->GetCurrentPosition(&current), S_OK);
    EXPECT_NEAR(current / 1e7, expected, 0.002) << "paused at the landing";
    ASSERT_TRUE(chain.sinks[0]->WaitForEnd());
    const std::vector<TimedSink::Sample> pictures = chain.sinks[0]->Samples();
    ASSERT_FALSE(pictures.empty());
    EXPECT_TRUE(pictures.front().sync);
    EXPECT_TRUE(pictures.front().discontinuity);
    // Paused, the new segment starts at the stream time held (0) plus the lead of a seek in play.
    EXPECT_NEAR(pictures.front().start / 1e7, c.playing ? 0.2 : 0.0, 0.002);
    // Pictures from the key frame to the end: the clip's frames after it, give or take its
    // reordering delay.
    const double frames = (4.0 - expected) * 25;
    EXPECT_NEAR(static_cast<double>(pictures.size()), frames, 3);
    if (chain.sinks.size() > 1) {
      ASSERT_TRUE(chain.sinks[1]->WaitForEnd());
      const std::vector<TimedSink::Sample> sound = chain.sinks[1]->Samples();
      ASSERT_FALSE(sound.empty());
      EXPECT_GT(sound.front().start, pictures.front().start - 500000) << "no sound from before the landing";
    }
  }
}

TEST_F(AvFileSourceTest, SoundOnlySeeksNearItsTargetAndRefusesPastTheEnd) {
  for (const char* name : {"tune.mp3", "tune.wav", "tune.flac", "tune.wma", "tune.m4a"}) {
    SCOPED_TRACE(name);
    Chain chain;
    ASSERT_NO_FATAL_FAILURE(Connect(name, &chain));
    LONGLONG position = 25000000;
    ASSERT_EQ(chain.filter->SetPositions(&position, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr,
                                         AM_SEEKING_NoPositioning),
              S_OK);
    EXPECT_NEAR(position / 1e7, 2.5, 0.1);
    LONGLONG past = 50000000;
    EXPECT_EQ(chain.filter->SetPositions(&past, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              E_INVALIDARG);
    ASSERT_NO_FATAL_FAILURE(Pause(&chain));
    ASSERT_TRUE(chain.sinks[0]->WaitForEnd());
    size_t bytes = 0;
    for (const auto& s : chain.sinks[0]->Samples()) bytes += s.bytes;
    EXPECT_GT(bytes, 0u);
  }
}

TEST_F(AvFileSourceTest, WhatIsNoMediaFileIsRefused) {
  const std::string junk = Path("junk.mp4");
  ASSERT_EQ(std::system(("head -c 20000 /dev/urandom > '" + junk + "'").c_str()), 0);
  ComPtr<IBaseFilter> source;
  EXPECT_LT(CreateAvFileSource(Wide("junk.mp4"), &source), 0);
  EXPECT_EQ(source, nullptr);
  EXPECT_LT(CreateAvFileSource(Wide("missing.mkv"), &source), 0);
  EXPECT_EQ(CreateAvFileSource(Wide("tune.wav"), nullptr), E_POINTER);
}

// A FIFO (from a stick or a share) or a link to an endless device named like a song: the play is
// refused at once, on the caller's thread (the window's, when a play starts there), never blocks.
TEST_F(AvFileSourceTest, AFifoOrAnEndlessDeviceNamedLikeASongIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo(Path("fifo.mp3").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", Path("zero.mp3"));
  std::filesystem::create_symlink(Path("tune.mp3"), Path("link to tune.mp3"));
  struct Case {
    const char* name;
    bool opens;
  };
  for (const Case& c : {Case{"fifo.mp3", false}, Case{"zero.mp3", false}, Case{"link to tune.mp3", true}}) {
    auto result = std::make_shared<std::atomic<HRESULT>>(E_PENDING);
    const std::u16string path = Wide(c.name);
    ASSERT_TRUE(ReturnsWithin([path, result] {
      ComPtr<IBaseFilter> source;
      *result = CreateAvFileSource(path, &source);
    })) << c.name << " blocked the open";
    EXPECT_EQ(SUCCEEDED(result->load()), c.opens) << c.name;
  }
}

}  // namespace
