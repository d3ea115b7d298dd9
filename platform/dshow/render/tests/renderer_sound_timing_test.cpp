// The stock audio renderer and both renderers' pacing, headless on the virtual clock: the MPEG
// audio decoder against ffmpeg frame by frame, volume and balance, sound consumed at clock pace,
// two renderers and the SDL output at once, and the shared time line of picture and sound (late
// pictures dropped, a slow decoder, a time stamp wrap).
#include "platform/dshow/render/tests/renderer_test_support.h"
#include "platform/dshow/testing/disk_speakers.h"

#include <unistd.h>

#include <fstream>

namespace renderer_sound_timing_test {
namespace {

using namespace render_testing;

// Every PCM frame the grabber sees, with its time and MD5.
class FrameHashes : public dshow_testing::SampleWatcher {
 public:
  std::vector<std::pair<REFERENCE_TIME, std::string>> frames;

 protected:
  void OnSample(IMediaSample*, const BYTE* data, LONG length, REFERENCE_TIME start) override {
    frames.emplace_back(start, Md5Hex(data, static_cast<size_t>(length)));
  }
};

TEST_F(Renderers, MpegAudioDecoderMatchesFfmpegFrameByFrame) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  struct Case {
    const char* name;
    const char* encoder;
  };
  for (const Case& c : {Case{"mp2", "mp2"}, Case{"mp3", "libmp3lame"}}) {
    SCOPED_TRACE(c.name);
    fs::path ts = home_ / (std::string(c.name) + ".ts");
    std::string make = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 -ac 2 -c:a " +
                       std::string(c.encoder) + " -f mpegts '" + ts.string() + "'";
    if (std::system(make.c_str()) != 0) {
      ADD_FAILURE() << "ffmpeg cannot make " << c.name;
      continue;
    }
    // ffmpeg's frames: times in the file's 1/90000 units rescaled to the sample rate.
    std::string oracle = RunCommand("ffmpeg -v error -copyts -i '" + ts.string() +
                                    "' -map 0:a:0 -c:a pcm_s16le -f framemd5 - 2>/dev/null");
    std::vector<std::pair<long long, std::string>> expected;
    long long tbNum = 1, tbDen = 1;
    std::istringstream lines(oracle);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("#tb", 0) == 0) sscanf(line.c_str(), "#tb %*d: %lld/%lld", &tbNum, &tbDen);
      if (line.empty() || line[0] == '#') continue;
      long long pts = 0;
      char hash[64] = {};
      if (sscanf(line.c_str(), "%*[^,], %*[^,], %lld, %*[^,], %*[^,], %63s", &pts, hash) == 2) expected.emplace_back(pts, hash);
    }
    ASSERT_FALSE(expected.empty());

    FrameHashes hashes;
    ASSERT_EQ(S_OK, RegisterRendererClasses());
    auto graph = MakeObject<CFilterGraph>();
    ComPtr<CMpeg2Demultiplexer> demux;
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
    ComPtr<IPin> pin;
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddStreamPin(
        demux.Get(), dshow_testing::StreamType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO), u"Audio",
        0x100 /* ffmpeg's first stream */, pin));
    ComPtr<IBaseFilter> decoder;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CMpegAudioCodec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&decoder)));
    auto grabber = MakeObject<CSampleGrabber>();
    auto sink = MakeObject<CNullRenderer>();
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddChain(graph.Get(), pin.Get(),
                                                    {{static_cast<CBaseFilter*>(decoder.Get()), u"MPEG Audio Decoder"},
                                                     {grabber.Get(), u"Grabber"},
                                                     {sink.Get(), u"Sink"}}));
    ASSERT_EQ(S_OK, grabber->SetCallback(&hashes, 0));
    RunToCompletion(graph.Get());
    std::lock_guard guard(hashes.lock);
    ASSERT_EQ(expected.size(), hashes.frames.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(expected[i].second, hashes.frames[i].second) << "frame " << i;
      long long pts = llroundl(static_cast<long double>(hashes.frames[i].first) * tbDen / (tbNum * 1e7L));
      EXPECT_LE(std::llabs(pts - expected[i].first), 2) << "frame " << i;  // ffmpeg snaps audio to its sample grid
    }
  }
}

struct VolumeCase {
  LONG volume;
  LONG balance;
  double left;
  double right;
};
const VolumeCase kVolumes[] = {
    {0, 0, 1.0, 1.0},          {-2000, 0, 0.1, 0.1},      {-600, 0, 0.501187, 0.501187},
    {-10000, 0, 0.0, 0.0},     {0, -2000, 1.0, 0.1},      {0, 2000, 0.1, 1.0},
    {0, -10000, 1.0, 0.0},     {-2000, 1000, 0.0316228, 0.1},
};

TEST_F(Renderers, VolumeAndBalanceMapHundredthsOfADecibel) {
  HRESULT hr = S_OK;
  ComPtr<CAudioRenderer> audio(new CAudioRenderer(AudioRendererFace::DirectSound, nullptr, &hr));
  for (const VolumeCase& c : kVolumes) {
    SCOPED_TRACE(std::to_string(c.volume) + "/" + std::to_string(c.balance));
    ASSERT_EQ(S_OK, audio->put_Volume(c.volume));
    ASSERT_EQ(S_OK, audio->put_Balance(c.balance));
    LONG v = 1, b = 1;
    audio->get_Volume(&v);
    audio->get_Balance(&b);
    EXPECT_EQ(c.volume, v);
    EXPECT_EQ(c.balance, b);
    double left = -1, right = -1;
    CAudioRenderer::ChannelGains(v, b, &left, &right);
    EXPECT_NEAR(c.left, left, 1e-5);
    EXPECT_NEAR(c.right, right, 1e-5);
    // On real samples: a full-scale stereo pair.
    int16_t pcm[2] = {32767, -32768};
    CAudioRenderer::ApplyGains(reinterpret_cast<BYTE*>(pcm), sizeof pcm, 2, left, right);
    EXPECT_EQ(std::lround(32767 * c.left), pcm[0]);
    EXPECT_EQ(std::lround(-32768 * c.right), pcm[1]);
  }
  EXPECT_EQ(E_INVALIDARG, audio->put_Volume(1));
  EXPECT_EQ(E_INVALIDARG, audio->put_Volume(-10001));
  EXPECT_EQ(E_INVALIDARG, audio->put_Balance(10001));
  ComPtr<IReferenceClock> clock;
  EXPECT_EQ(S_OK, audio->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock)));
}

TEST_F(Renderers, AudioIsConsumedAtClockPaceHeadless) {
  VirtualClock clock;
  // Ten blocks of 100 ms of 48 kHz stereo silence.
  ComPtr<TimedSource> source(new TimedSource(PcmType(), ToneBlocks(0)));
  HRESULT hr = S_OK;
  ComPtr<CAudioRenderer> audio(new CAudioRenderer(AudioRendererFace::WaveOut, nullptr, &hr));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddSourceChain(graph.Get(), {source.Get(), u"Tone"}, {{audio.Get(), u"Audio"}}));
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  // At each step of the clock, exactly the blocks whose time has come are played.
  for (int step = 0; step <= 10; ++step) {
    SCOPED_TRACE(step);
    ULONGLONG due = static_cast<ULONGLONG>(std::min(step + 1, 10)) * 19200;
    EXPECT_TRUE(WaitFor([&] { return audio->BytesPlayed() >= due; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(due, audio->BytesPlayed());
    clock.Advance(100);
  }
  LONG code = 0;
  EXPECT_EQ(S_OK, graph->WaitForCompletion(10000, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  graph->Stop();
}

// One renderer's tone: ten 100 ms blocks of 48 kHz stereo, every byte `value`.
struct ToneGraph {
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<CAudioRenderer> audio;
  explicit ToneGraph(BYTE value) {
    ComPtr<TimedSource> source(new TimedSource(PcmType(), ToneBlocks(value)));
    HRESULT hr = S_OK;
    audio = ComPtr<CAudioRenderer>(new CAudioRenderer(AudioRendererFace::DirectSound, nullptr, &hr));
    EXPECT_NO_FATAL_FAILURE(
        dshow_testing::AddSourceChain(graph.Get(), {source.Get(), u"Tone"}, {{audio.Get(), u"Audio"}}));
  }
};

// An output that keeps what each stream was given.
class KeepingOutput final : public IAudioOutput {
 public:
  struct Kept {
    std::mutex lock;
    std::vector<BYTE> bytes;
    bool closed = false;
  };
  std::unique_ptr<IAudioStream> OpenStream(int, int) override {
    if (noDevice) return nullptr;
    class Stream final : public IAudioStream {
     public:
      Stream(KeepingOutput* owner, std::shared_ptr<Kept> kept) : m_owner(owner), m_kept(std::move(kept)) {}
      ~Stream() override {
        std::lock_guard hold(m_kept->lock);
        m_kept->closed = true;
        --m_owner->open;
      }
      void Queue(const BYTE* pcm, size_t bytes) override {
        std::lock_guard hold(m_kept->lock);
        m_kept->bytes.insert(m_kept->bytes.end(), pcm, pcm + bytes);
      }
      size_t QueuedBytes() override { return 0; }

     private:
      KeepingOutput* m_owner;
      std::shared_ptr<Kept> m_kept;
    };
    std::lock_guard hold(lock);
    streams.push_back(std::make_shared<Kept>());
    int now = ++open;
    mostOpen = std::max(mostOpen, now);
    return std::make_unique<Stream>(this, streams.back());
  }
  std::mutex lock;
  std::vector<std::shared_ptr<Kept>> streams;
  std::atomic<int> open{0};
  int mostOpen = 0;
  bool noDevice = false;
};

// Two renderers play at once, each into a stream of its own that gets exactly its sound and
// stays open while the other plays; headless or with no device, both keep the clock's pace.
TEST_F(Renderers, TwoAudioRenderersPlayAtOnceEachOnItsOwnStream) {
  enum class Sound { Headless, NoDevice, Device };
  for (Sound sound : {Sound::Headless, Sound::NoDevice, Sound::Device}) {
    SCOPED_TRACE(static_cast<int>(sound));
    const bool withOutput = sound == Sound::Device;
    VirtualClock clock;
    KeepingOutput output;
    output.noDevice = sound == Sound::NoDevice;
    if (sound != Sound::Headless) SetAudioOutput(&output);
    ToneGraph first(0x11), second(0x22);
    ASSERT_TRUE(SUCCEEDED(first.graph->Run()));
    ASSERT_TRUE(SUCCEEDED(second.graph->Run()));
    for (int step = 0; step <= 10; ++step) {
      SCOPED_TRACE(step);
      ULONGLONG due = static_cast<ULONGLONG>(std::min(step + 1, 10)) * 19200;
      EXPECT_TRUE(WaitFor([&] { return first.audio->BytesPlayed() >= due && second.audio->BytesPlayed() >= due; }));
      if (!withOutput) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(due, first.audio->BytesPlayed());
        EXPECT_EQ(due, second.audio->BytesPlayed());
      }
      clock.Advance(100);
    }
    for (ToneGraph* g : {&first, &second}) {
      LONG code = 0;
      EXPECT_EQ(S_OK, g->graph->WaitForCompletion(10000, &code));
      EXPECT_EQ(EC_COMPLETE, code);
      EXPECT_EQ(g->audio->PlaysOnDevice(), withOutput);
    }
    if (withOutput) {
      EXPECT_EQ(output.mostOpen, 2);
      ASSERT_EQ(output.streams.size(), 2u);
      std::vector<BYTE> values;
      for (auto& kept : output.streams) {
        std::lock_guard hold(kept->lock);
        EXPECT_FALSE(kept->closed);
        ASSERT_EQ(kept->bytes.size(), 10u * 19200);
        EXPECT_EQ(std::count(kept->bytes.begin(), kept->bytes.end(), kept->bytes[0]), 10 * 19200);
        values.push_back(kept->bytes[0]);
      }
      std::sort(values.begin(), values.end());
      EXPECT_EQ(values, (std::vector<BYTE>{0x11, 0x22}));
    }
    first.graph->Stop();
    EXPECT_EQ(output.open.load(), withOutput ? 1 : 0);
    second.graph->Stop();
    EXPECT_EQ(output.open.load(), 0);
    SetAudioOutput(nullptr);
  }
}

// Where a sample lands in a playing device's queue: silence where the queue runs short of its
// time, its head cut where it would be heard late, nothing within 20 ms.
TEST(AudioPlacement, EachSampleIsHeardAtItsTime) {
  struct Case {
    const char* name;
    size_t queued, held;
    REFERENCE_TIME lead;
    int rate, channels;
    size_t length;
    size_t silence, skip;
  };
  constexpr size_t kBlock = 19200;  // 100 ms of 48 kHz stereo
  const Case cases[] = {
      {"empty queue, due in 200 ms", 0, 0, 2000000, 48000, 2, kBlock, 38400, 0},
      {"queue as long as the lead", 38400, 0, 2000000, 48000, 2, kBlock, 0, 0},
      {"the device's own buffer counts", 19200, 19200, 2000000, 48000, 2, kBlock, 0, 0},
      {"within the tolerance", 36000, 0, 2000000, 48000, 2, kBlock, 0, 0},
      {"queue 50 ms too long", 48000, 0, 2000000, 48000, 2, kBlock, 0, 9600},
      {"due already, queue full", 38400, 0, -1000000, 48000, 2, kBlock, 0, kBlock},
      {"mono 44.1 kHz keeps whole frames", 0, 0, 1000001, 44100, 1, 8820, 8820, 0},
      {"5.1 keeps whole frames", 0, 0, 333334, 48000, 6, 57600, 19200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CAudioRenderer::Placement p = CAudioRenderer::Place(c.queued, c.held, c.lead, c.rate, c.channels, c.length);
    EXPECT_EQ(c.silence, p.silence);
    EXPECT_EQ(c.skip, p.skip);
    EXPECT_EQ(0u, p.silence % (2u * static_cast<size_t>(c.channels)));
  }
}

// A device that drains its queue at `pace` times the graph clock's speed (its own crystal), from
// the first sound queued; it notes where each sample's end is heard.
class PacedDevice final : public IAudioOutput {
 public:
  explicit PacedDevice(double pace) : m_pace(pace) {}
  struct Heard {
    uint64_t endMs;  // the clock's tick when the sample's last byte is heard
    size_t silence;
  };
  std::unique_ptr<IAudioStream> OpenStream(int, int) override {
    class Stream final : public IAudioStream {
     public:
      explicit Stream(PacedDevice* device) : m_device(device) {}
      void Queue(const BYTE* pcm, size_t bytes) override { m_device->Queue(pcm, bytes); }
      size_t QueuedBytes() override { return m_device->Queued(); }
      bool Drains() override { return true; }
      void Clear() override { m_device->Clear(); }

     private:
      PacedDevice* m_device;
    };
    return std::make_unique<Stream>(this);
  }
  std::vector<Heard> Log() {
    std::lock_guard hold(m_lock);
    return m_heard;
  }
  int Clears() {
    std::lock_guard hold(m_lock);
    return m_clears;
  }

 private:
  static constexpr double kBytesPerMs = 192.0;
  size_t QueuedLocked() {
    const uint64_t now = ClockTickMs();
    if (!m_started) return 0;
    const double drained = static_cast<double>(now - m_lastMs) * kBytesPerMs * m_pace;
    m_queued = std::max(0.0, m_queued - drained);
    m_lastMs = now;
    return static_cast<size_t>(m_queued);
  }
  size_t Queued() {
    std::lock_guard hold(m_lock);
    return QueuedLocked();
  }
  void Queue(const BYTE* pcm, size_t bytes) {
    std::lock_guard hold(m_lock);
    if (!m_started) m_lastMs = ClockTickMs();
    m_started = true;
    const size_t before = QueuedLocked();
    size_t silence = 0;
    while (silence < bytes && pcm[silence] == 0) ++silence;
    m_queued += static_cast<double>(bytes);
    const double endMs = static_cast<double>(before + bytes) / (kBytesPerMs * m_pace);
    m_heard.push_back({ClockTickMs() + static_cast<uint64_t>(std::lround(endMs)), silence});
  }
  void Clear() {
    std::lock_guard hold(m_lock);
    QueuedLocked();
    m_queued = 0;
    ++m_clears;
  }

  double m_pace;
  std::mutex m_lock;
  bool m_started = false;
  uint64_t m_lastMs = 0;
  double m_queued = 0;
  std::vector<Heard> m_heard;
  int m_clears = 0;
};

// On a device whose clock runs apart from the graph's, every block's sound still ends within the
// tolerance of its time: the first after the lead's silence, later ones with silence put in (a
// fast device) or their heads cut (a slow one) as the two clocks part; a pause drops the queue.
TEST_F(Renderers, SoundStaysOnThePicturesTimeOnADriftingDevice) {
  constexpr REFERENCE_TIME kFirst = 5000000;  // the first block is due half a second in
  for (double pace : {1.0, 1.04, 0.96}) {
    SCOPED_TRACE(pace);
    VirtualClock clock;
    PacedDevice device(pace);
    SetAudioOutput(&device);
    std::vector<TimedSource::Unit> blocks;
    for (int i = 0; i < 10; ++i)
      blocks.push_back({std::vector<BYTE>(19200, 0x11), kFirst + i * 1000000LL, kFirst + (i + 1) * 1000000LL});
    ComPtr<TimedSource> source(new TimedSource(PcmType(), blocks));
    HRESULT hr = S_OK;
    ComPtr<CAudioRenderer> audio(new CAudioRenderer(AudioRendererFace::DirectSound, nullptr, &hr));
    auto graph = MakeObject<CFilterGraph>();
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddSourceChain(graph.Get(), {source.Get(), u"Tone"}, {{audio.Get(), u"Audio"}}));
    const uint64_t start = ClockTickMs();
    ASSERT_TRUE(SUCCEEDED(graph->Run()));
    for (int ms = 0; ms <= 1600; ms += 5) {
      const size_t due = ms < 300 ? 0 : static_cast<size_t>(std::min((ms - 300) / 100 + 1, 10));
      EXPECT_TRUE(WaitFor([&] { return device.Log().size() >= due; }));
      // The next block's wait (its time less the renderer's lead) is in place before time passes
      // it: a starved streaming thread would otherwise place its sound late.
      if (due < 10 && ms + 5 >= 300 + 100 * static_cast<int>(due))
        EXPECT_TRUE(WaitFor([&] { return VirtualClockHasWaitFor(start + 300 + 100 * due); })) << ms;
      clock.Advance(5);
    }
    const std::vector<PacedDevice::Heard> heard = device.Log();
    ASSERT_EQ(10u, heard.size());
    EXPECT_EQ(38400u, heard[0].silence);  // the lead, heard before the first block
    for (size_t i = 0; i < heard.size(); ++i) {
      SCOPED_TRACE(i);
      const double dueEndMs = static_cast<double>(kFirst + (static_cast<REFERENCE_TIME>(i) + 1) * 1000000LL) / 10000.0;
      // The tolerance, plus what the renderer cannot see of a device's own crystal: the queue's
      // length read at the nominal rate (8 ms of 200 at 4 %) and a block played 4 % fast or slow.
      // Uncorrected, the drift would pile up to 60 ms by the last block.
      EXPECT_NEAR(dueEndMs, static_cast<double>(heard[i].endMs - start), pace == 1.0 ? 5.0 : 35.0);
    }
    ASSERT_TRUE(SUCCEEDED(graph->Pause()));
    EXPECT_EQ(1, device.Clears());
    graph->Stop();
    SetAudioOutput(nullptr);
  }
}

// The SDL2 output on its dummy driver (one device only): two renderers play at once, their streams
// mixed and drained by the device, and either closes without the other.
TEST_F(Renderers, SdlOutputMixesTheRenderersOnOneDevice) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto installed = InstallSdlAudioOutput();
  {
    std::unique_ptr<IAudioStream> probe = OpenAudioStream(48000, 2);
    if (!probe) GTEST_SKIP() << "SDL2 has no dummy audio driver";
  }
  VirtualClock clock;
  ToneGraph first(0x11), second(0x22);
  ASSERT_TRUE(SUCCEEDED(first.graph->Run()));
  ASSERT_TRUE(SUCCEEDED(second.graph->Run()));
  EXPECT_TRUE(WaitFor([&] { return first.audio->PlaysOnDevice() && second.audio->PlaysOnDevice(); }));
  for (int step = 0; step <= 10; ++step) clock.Advance(100);
  for (ToneGraph* g : {&first, &second}) {
    LONG code = 0;
    EXPECT_EQ(S_OK, g->graph->WaitForCompletion(10000, &code));
    EXPECT_TRUE(g->audio->PlaysOnDevice());
  }
  {
    // Another stream opened and fed while both play drains too.
    std::unique_ptr<IAudioStream> third = OpenAudioStream(44100, 1);
    ASSERT_TRUE(third);
    std::vector<BYTE> tone(8820, 0x33);
    third->Queue(tone.data(), tone.size());
    EXPECT_TRUE(WaitFor([&] { return third->QueuedBytes() == 0; }));
  }
  first.graph->Stop();
  EXPECT_FALSE(first.audio->PlaysOnDevice());
  EXPECT_TRUE(second.audio->PlaysOnDevice());
  second.graph->Stop();
  installed.reset();
  EXPECT_FALSE(HasAudioOutput());
}

// The output's own level (the main volume where the card has no mixer line) scales what the
// device plays, read back from SDL's disk driver: the cube of the level's fraction, silence at 0
// and when muted, and a level set while a stream is open is heard from the next block on.
TEST_F(Renderers, SdlOutputLevelScalesWhatTheDevicePlays) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("output-level-" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  auto installed = InstallSdlAudioOutput();
  std::unique_ptr<IAudioStream> stream = OpenAudioStream(48000, 2);
  if (!stream) GTEST_SKIP() << "SDL2 has no disk audio driver";
  struct Level {
    int percent;
    bool mute;
    int16_t heard;  // of a constant 16000
  };
  constexpr Level kLevels[] = {{100, false, 16000}, {80, false, 8192}, {50, false, 2000},
                               {5, false, 2},       {0, false, 0},     {100, true, 0}};
  const std::vector<int16_t> constant(48000 / 5 * 2, 16000);  // 0.2 s
  for (const Level& l : kLevels) {
    SCOPED_TRACE(std::to_string(l.percent) + (l.mute ? " muted" : ""));
    SetAudioOutputLevel(l.percent);
    SetAudioOutputMute(l.mute);
    EXPECT_EQ(AudioOutputLevel(), l.percent);
    // What the device writes from now on: the stream's queue drained, then two more blocks.
    const auto from = std::filesystem::file_size(file);
    stream->Queue(reinterpret_cast<const BYTE*>(constant.data()), constant.size() * 2);
    ASSERT_TRUE(WaitFor([&] { return stream->QueuedBytes() == 0; }));
    const auto drained = std::filesystem::file_size(file);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::file_size(file) >= drained + 2 * stream->DeviceBytes(); }));
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    std::vector<int16_t> written(static_cast<size_t>(std::filesystem::file_size(file) - from) / 2);
    in.read(reinterpret_cast<char*>(written.data()), static_cast<std::streamsize>(written.size() * 2));
    int16_t loudest = 0;
    for (int16_t v : written) loudest = std::max(loudest, static_cast<int16_t>(std::abs(v)));
    EXPECT_EQ(loudest, l.heard);
  }
  SetAudioOutputLevel(150);
  EXPECT_EQ(AudioOutputLevel(), 100) << "a level beyond full is full";
  SetAudioOutputMute(false);
  stream.reset();
  installed.reset();
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // no later test writes a file
}

// A stream at another rate than the device's is heard whole, read back from SDL's disk driver: a
// tone queued a decoder's frame at a time keeps its pitch and its phase from one frame to the next
// (a resampler that starts each frame afresh cuts its fraction of a sample off every frame, so the
// tone comes out sharp and broken, and its time line drifts from the picture's).
TEST_F(Renderers, SdlOutputPlaysAnotherRatesToneWhole) {
  dshow_testing::DiskSpeakers speakers("output-rates");
  if (!speakers.Available()) GTEST_SKIP() << "SDL2 has no disk audio driver";
  struct Case {
    const char* name;
    int rate, channels, frame;  // a frame: what a decoder hands over at a time
  };
  constexpr Case kCases[] = {
      {"MPEG audio at 44.1 kHz", 44100, 2, 1152}, {"AAC at 44.1 kHz", 44100, 2, 1024},
      {"MPEG audio at 32 kHz", 32000, 2, 1152},   {"MPEG-2 half rate at 22.05 kHz", 22050, 2, 576},
      {"mono at 44.1 kHz", 44100, 1, 1152},       {"the device's own rate", 48000, 2, 1152},
  };
  constexpr double kHz = 1000, kAmplitude = 0.5;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<IAudioStream> stream = OpenAudioStream(c.rate, c.channels);
    ASSERT_TRUE(stream);
    // Two seconds, queued at once, a frame at a time.
    const int frames = c.rate * 2;
    std::vector<int16_t> tone(static_cast<size_t>(frames) * static_cast<size_t>(c.channels));
    for (int i = 0; i < frames; ++i)
      for (int ch = 0; ch < c.channels; ++ch)
        tone[static_cast<size_t>(i * c.channels + ch)] =
            static_cast<int16_t>(std::lround(32767 * kAmplitude * std::sin(2 * M_PI * kHz * i / c.rate)));
    for (int at = 0; at < frames; at += c.frame) {
      const int count = std::min(c.frame, frames - at);
      stream->Queue(reinterpret_cast<const BYTE*>(tone.data() + static_cast<size_t>(at * c.channels)),
                    static_cast<size_t>(count * c.channels) * 2);
    }
    ASSERT_TRUE(speakers.WaitForSound());
    speakers.Record(0.2);
    const std::vector<int16_t> heard = speakers.Record(1.0);
    stream.reset();
    ASSERT_GE(dshow_testing::DiskSpeakers::Frames(heard), 48000u * 9 / 10);
    for (int side = 0; side < 2; ++side) {
      EXPECT_NEAR(dshow_testing::DiskSpeakers::Frequency(heard, side), kHz, kHz * 2e-4) << "side " << side;
      // The whole tone's amplitude at its frequency: a phase broken every frame spreads it out.
      EXPECT_NEAR(dshow_testing::DiskSpeakers::Amplitude(heard, side, kHz), kAmplitude, 0.02) << "side " << side;
    }
  }
}

// A device that goes away while it plays (a headset pulled; here SDL's disk driver writing to a
// full device, which SDL takes as the device gone): what a renderer puts is dropped, not piled up,
// and the next stream opened asks for a device again and is heard on it.
TEST_F(Renderers, SdlOutputGivesUpAPulledDeviceAndAsksAgain) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("output-again-" + std::to_string(getpid()) + ".raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/full", 1);
  auto installed = InstallSdlAudioOutput();
  std::unique_ptr<IAudioStream> stream = OpenAudioStream(48000, 2);
  if (!stream) GTEST_SKIP() << "SDL2 has no disk audio driver";
  const std::vector<int16_t> tone(48000 / 10 * 2, 12000);  // 0.1 s
  const auto put = [&](IAudioStream& s) { s.Queue(reinterpret_cast<const BYTE*>(tone.data()), tone.size() * 2); };
  // Fed at the pace it plays until the device's writes fail; then nothing more is kept.
  ASSERT_TRUE(WaitFor([&] {
    if (stream->QueuedBytes() < tone.size() * 2) put(*stream);
    return stream->QueuedBytes() == 0;
  })) << "a lost device's stream still keeps what it is given";
  for (int i = 0; i < 20; ++i) put(*stream);
  EXPECT_EQ(stream->QueuedBytes(), 0u);
  stream.reset();

  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  std::unique_ptr<IAudioStream> again = OpenAudioStream(48000, 2);
  ASSERT_TRUE(again) << "no device asked for after the lost one";
  put(*again);
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(file) && std::filesystem::file_size(file) >= tone.size() * 2; }))
      << "the new device plays nothing";
  again.reset();
  installed.reset();
  std::filesystem::remove(file);
  setenv("SDL_AUDIODRIVER", "dummy", 1);  // no later test writes a file
}

// On a channel change the picture is what the viewer waits for: the first decoded picture shows
// at once (the clock has not moved), the next ones at their time on the base it set.
TEST_F(Renderers, FirstPictureOnASharedTimeBaseShowsWhenDecoded) {
  VirtualClock clock;
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  constexpr REFERENCE_TIME kPts = 900000000;  // 90 s on the stream's own line
  ComPtr<TimedSource> source(new TimedSource(I420Type(kWidth, kHeight), PicturesOf(grey, 3, kPts)));
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Vmr9, nullptr, &hr));
  video->SetTimeBase(std::make_shared<CStreamTimeBase>());
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddSourceChain(graph.Get(), {source.Get(), u"Grey"}, {{video.Get(), u"VMR9"}}));
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  EXPECT_TRUE(WaitFor([&] { return video->RenderedCount() == 1; }));
  EXPECT_EQ(video->RenderedCount(), 1u);  // the second waits for its time
  clock.Advance(300 + 40);
  EXPECT_TRUE(WaitFor([&] { return video->RenderedCount() == 2; }));
  EXPECT_EQ(video->DroppedCount(), 0u);
  graph->Stop();
}

// The sound joins the picture's time line: sound before the first picture is let go, not made
// the base the picture then waits on; without a picture renderer, or a second of sound and no
// picture, the sound sets the base itself.
TEST_F(Renderers, SoundJoinsThePicturesTimeLine) {
  constexpr REFERENCE_TIME kLead = 3000000, kSecond = 10000000;
  CStreamTimeBase shared(kLead);
  shared.ExpectPicture();
  EXPECT_TRUE(shared.Map(95 * kSecond, 0).early);  // sound ahead of the picture in the multiplex
  CStreamTimeBase::Mapped picture = shared.Map(100 * kSecond, 0, true);
  EXPECT_TRUE(picture.first);
  EXPECT_EQ(picture.time, kLead);
  CStreamTimeBase::Mapped sound = shared.Map(100 * kSecond - kSecond / 10, 0);
  EXPECT_FALSE(sound.early);
  EXPECT_EQ(sound.time, kLead - kSecond / 10);
  EXPECT_FALSE(shared.Map(100 * kSecond + kSecond / 25, 0, true).first);

  CStreamTimeBase noPicture(kLead);
  noPicture.ExpectPicture();
  EXPECT_TRUE(noPicture.Map(50 * kSecond, 0).early);
  EXPECT_TRUE(noPicture.Map(50 * kSecond + kSecond / 2, 0).early);
  sound = noPicture.Map(51 * kSecond, 7 * kSecond);
  EXPECT_FALSE(sound.early);
  EXPECT_EQ(sound.time, 7 * kSecond + kLead);
  EXPECT_FALSE(noPicture.Map(51 * kSecond, 7 * kSecond, true).first);

  CStreamTimeBase radio(kLead);
  sound = radio.Map(20 * kSecond, 0);
  EXPECT_FALSE(sound.early);
  EXPECT_EQ(sound.time, kLead);
}

// A live stream that falls behind its line stays behind: sound that comes late (the source
// stalled after the first picture, the play after a time-shift pause) moves the line back so it
// is heard, and the pictures after it wait the same; a stream that leaps forward (back to live)
// starts a new line rather than waiting seconds. Small lateness and the usual lead stay as they are.
TEST_F(Renderers, ALiveLineFollowsTheStreamBehindAndAhead) {
  constexpr REFERENCE_TIME kLead = 3000000, kSecond = 10000000, kMs = 10000;
  const struct {
    const char* name;
    bool picture;               // the sample after the first picture
    REFERENCE_TIME after;       // its time after the first picture's
    REFERENCE_TIME now;         // the stream time it comes at
    REFERENCE_TIME due;         // where it lands, against `now`
    bool first;                 // a new line, shown at once
    REFERENCE_TIME nextPicture; // then a picture 40 ms after it lands this far ahead of `now`
  } cases[] = {
      {"sound in time", false, 0, 100 * kMs, 200 * kMs, false, 240 * kMs},
      {"sound a little late", false, 0, 350 * kMs, -50 * kMs, false, -10 * kMs},
      {"sound late after a stall", false, 0, 1500 * kMs, CStreamTimeBase::kSoundAhead, false,
       CStreamTimeBase::kSoundAhead + 40 * kMs},
      {"sound after a five-second pause", false, 0, 5 * kSecond, CStreamTimeBase::kSoundAhead, false,
       CStreamTimeBase::kSoundAhead + 40 * kMs},
      {"a picture late", true, 40 * kMs, 600 * kMs, -260 * kMs, false, -220 * kMs},
      {"a picture leapt forward", true, 5 * kSecond, 2 * kSecond, kLead, true, kLead + 40 * kMs},
      {"sound leapt forward", false, 5 * kSecond, 2 * kSecond, kLead, false, kLead + 40 * kMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CStreamTimeBase line(kLead);
    line.ExpectPicture();
    ASSERT_TRUE(line.Map(100 * kSecond, 0, true).first);
    const CStreamTimeBase::Mapped sample = line.Map(100 * kSecond + c.after, c.now, c.picture);
    EXPECT_FALSE(sample.early);
    EXPECT_EQ(sample.time - c.now, c.due);
    EXPECT_EQ(sample.first, c.first);
    const CStreamTimeBase::Mapped next = line.Map(100 * kSecond + c.after + 40 * kMs, c.now, true);
    EXPECT_EQ(next.time - c.now, c.nextPicture);
    EXPECT_FALSE(next.first);
  }
}

TEST_F(Renderers, PicturesMoreThanAFrameLateAreDropped) {
  VirtualClock clock;
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  // Pictures every 40 ms; the clock jumps 200 ms ahead before they arrive, so the first ones
  // are late by more than a frame.
  ComPtr<TimedSource> source(new TimedSource(I420Type(kWidth, kHeight), PicturesOf(grey, 10)));
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Evr, nullptr, &hr));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddSourceChain(graph.Get(), {source.Get(), u"Grey"}, {{video.Get(), u"EVR"}}));
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  clock.Advance(200);
  for (int step = 0; step < 20 && video->RenderedCount() + video->DroppedCount() < 10; ++step) {
    clock.Advance(40);
    WaitFor([&] { return video->RenderedCount() + video->DroppedCount() >= static_cast<ULONGLONG>(6 + step); });
  }
  EXPECT_EQ(10u, video->RenderedCount() + video->DroppedCount());
  EXPECT_GE(video->DroppedCount(), 3u);
  EXPECT_LE(video->DroppedCount(), 5u);
  graph->Stop();
}

// A decoder slower than the frame rate hands over every picture late: the renderer drops to
// catch up but still shows one every quarter second, never a blank screen.
TEST_F(Renderers, ADecoderTooSlowToCatchUpStillShowsAPictureNowAndThen) {
  VirtualClock clock;
  std::vector<BYTE> grey(kWidth * kHeight * 3 / 2, 128);
  ComPtr<TimedSource> source(new TimedSource(I420Type(kWidth, kHeight), PicturesOf(grey, 20)));
  source->beforeEach = [&clock] { clock.Advance(100); };  // each picture takes 100 ms
  HRESULT hr = S_OK;
  ComPtr<CVideoRenderer> video(new CVideoRenderer(VideoRendererFace::Evr, nullptr, &hr));
  auto graph = MakeObject<CFilterGraph>();
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddSourceChain(graph.Get(), {source.Get(), u"Slow"}, {{video.Get(), u"EVR"}}));
  ASSERT_TRUE(SUCCEEDED(graph->Run()));
  EXPECT_TRUE(WaitFor([&] { return video->RenderedCount() + video->DroppedCount() == 20; }));
  // Two seconds of late pictures: about one in three is shown.
  EXPECT_GE(video->RenderedCount(), 5u);
  EXPECT_LE(video->RenderedCount(), 9u);
  EXPECT_GE(video->DroppedCount(), 10u);
  graph->Stop();
}

}  // namespace
}  // namespace renderer_sound_timing_test

// Picture and sound of a broadcast wrap their 33-bit time stamps a moment apart: the common time
// line goes on through the wrap instead of starting again, which would leave the other stream's
// samples 26 hours away.
TEST(StreamTimeBase, ATimeStampWrapStaysOnTheLine) {
  constexpr REFERENCE_TIME kWrap = (REFERENCE_TIME{1} << 33) * 1000 / 9;
  struct Step {
    const char* name;
    REFERENCE_TIME sample;
    REFERENCE_TIME now;
    REFERENCE_TIME mapped;
  };
  // The first sample 2 s before the wrap starts the line 0.3 s ahead of the clock.
  constexpr Step kSteps[] = {
      {"first picture before the wrap", kWrap - 20000000, 0, 3000000},
      {"sound before the wrap", kWrap - 19000000, 1000000, 4000000},
      {"picture after the wrap", 1000000, 20000000, 24000000},
      {"sound still before the wrap", kWrap - 500000, 20000000, 22500000},
      {"sound after the wrap", 2000000, 21000000, 25000000},
      {"a real jump starts a new line", 900000000, 22000000, 25000000},
  };
  CStreamTimeBase base;
  for (const Step& s : kSteps) EXPECT_EQ(s.mapped, base.Map(s.sample, s.now).time) << s.name;
}
