// The stream-buffer engine in graphs: a transport stream made by ffmpeg goes into the sink, comes
// back out of the source (bytes and times) and into recordings that ffprobe opens; the source's
// seek window, pause (a paused graph still gets its first pictures) and lapping on the virtual
// clock.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cmemallocator.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/sbe/stream_buffer_config.h"
#include "platform/dshow/sbe/stream_buffer_sink.h"
#include "platform/dshow/sbe/stream_buffer_source.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/dshow/sbe/tests/sbe_test_home.h"
#include "platform/testing/run_command.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// One second in the 100 ns units of REFERENCE_TIME.
constexpr REFERENCE_TIME kGraphSecond = 10000000;

const std::filesystem::path& GraphHome() { return SbeTestHome(); }
// As in the folder tests, the reference makes the test home during static initialisation, before a
// test needs it.
const std::filesystem::path& kGraphHomeMadeFirst = SbeTestHome();

// Six seconds of MPEG-2 video and MP2 audio in a transport stream, made once.
const std::vector<BYTE>& TestStream() {
  // The lambda runs once, on the first call. A failed ffmpeg run is remembered as an empty vector,
  // which is why tests check for emptiness before they use the bytes. The file source.ts stays on
  // disk, and the demultiplexer test reads it from there.
  static std::vector<BYTE> bytes = [] {
    const auto path = GraphHome() / "source.ts";
    if (!dshow_testing::MakeTransportStream(path, 6)) return std::vector<BYTE>();
    return dshow_testing::ReadFileBytes(path);
  }();
  return bytes;
}

// Waits in real time for the source's thread to catch up.
template <class Pred>
bool WaitFor(Pred pred, int tries = 500) {
  // By default 500 tries of 10 ms, about five seconds. Sleeping does not move the virtual clock,
  // so a wait only lets the threads finish work that is already due. The last call after the loop
  // catches a condition met during the final sleep.
  for (int i = 0; i < tries; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

// A sink in a graph with its first pin connected to a transport-stream source that never runs:
// the test hands the samples to the pin itself, with the times it chooses.
struct SinkBench {
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<MemorySource> upstream = MakeObject<MemorySource>();
  ComPtr<StreamBufferSink> sink = MakeObject<StreamBufferSink>();
  ComPtr<CMemAllocator> allocator;
  std::string stub;

  // Prepares everything up to a running sink: settings in a registry key, the connection, the
  // lock, the feeding allocator. An ASSERT here leaves only this function, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  void Setup(const std::string& name, DWORD files, DWORD seconds) {
    HKEY key = nullptr;
    // The key carries the bench's name, so tests with different names do not see each other's file
    // counts and durations.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, Utf8ToUtf16("Software\\SbeTest\\" + name).c_str(), &key));
    ComPtr<StreamBufferConfig> config = MakeObject<StreamBufferConfig>();
    ASSERT_EQ(S_OK, config->SetHKEY(key));
    ASSERT_EQ(S_OK, config->SetBackingFileCount(files, files + 2));
    ASSERT_EQ(S_OK, config->SetBackingFileDuration(seconds));
    ASSERT_EQ(S_OK, config->SetDirectory(Utf8ToUtf16((GraphHome() / "buffers").string()).c_str()));
    // The settings are written and the key handed over before LockProfile(), which creates the
    // ring from them.
    ASSERT_EQ(S_OK, sink->SetHKEY(key));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, graph->AddFilter(upstream.Get(), u"Upstream"));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), u"StreamBufferSink"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(upstream->GetPin(0), sink->GetPin(0), nullptr));
    EXPECT_EQ(sink->GetPinCount(), 2);  // a free pin for the next stream
    EXPECT_EQ(S_FALSE, sink->IsProfileLocked());
    stub = (GraphHome() / (name + ".sbs")).string();
    // Locking comes after the connection, since the streams of the profile are those of the
    // connected pins.
    ASSERT_EQ(S_OK, sink->LockProfile(Utf8ToUtf16(stub).c_str()));
    EXPECT_EQ(S_OK, sink->IsProfileLocked());
    HRESULT hr = S_OK;
    allocator = ComPtr<CMemAllocator>(new CMemAllocator("feed", nullptr, &hr));
    // Four buffers of 64 KiB, so a piece given to Feed() may be at most 65536 bytes long.
    ALLOCATOR_PROPERTIES want{4, 65536, 1, 0}, actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&want, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    // The sink's state is set directly and not through the graph. The upstream filter stays
    // stopped and sends nothing of its own between the test's samples.
    ASSERT_EQ(S_OK, sink->Pause());
    ASSERT_EQ(S_OK, sink->Run(0));
  }

  // Copies the data into a pooled sample and hands it to the first input pin on the calling
  // thread. The result is the pin's own: S_OK when taken, S_FALSE once the sink has stopped
  // writing. The length must fit the allocator's buffer, as nothing here checks it.
  HRESULT Feed(const BYTE* data, LONG length, REFERENCE_TIME start, bool sync = false) {
    IMediaSample* sample = nullptr;
    HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    std::memcpy(buffer, data, static_cast<size_t>(length));
    sample->SetActualDataLength(length);
    // The shortest span that is not empty; the tests look at start times.
    REFERENCE_TIME stop = start + 1;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(sync ? TRUE : FALSE);
    hr = static_cast<SbeSinkInputPin*>(sink->GetPin(0))->Receive(sample);
    // Gives back our reference on success and failure alike. With four buffers in the pool,
    // samples that were not returned would soon leave GetBuffer() waiting.
    sample->Release();
    return hr;
  }

  // The test stream in pieces of `chunk` bytes spread over its six seconds.
  void FeedStream(size_t chunk) {
    const auto& ts = TestStream();
    for (size_t at = 0; at < ts.size(); at += chunk) {
      LONG length = static_cast<LONG>(std::min(chunk, ts.size() - at));
      // The time follows the byte offset: the first piece starts at 0 and one halfway through at 3
      // seconds. Multiplying before dividing keeps the integer result exact to 100 ns. The last
      // piece may be shorter than the chunk.
      ASSERT_EQ(S_OK, Feed(ts.data() + at, length, static_cast<REFERENCE_TIME>(6 * kGraphSecond * at / ts.size())));
    }
  }

  void Finish() {
    // The sink stops first, so it takes no more samples when the allocator is decommitted.
    sink->Stop();
    allocator->Decommit();
  }
};

// The source of `sink` feeding one capturing renderer, in a graph of its own.
struct Playback {
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<StreamBufferSource> source = MakeObject<StreamBufferSource>();
  ComPtr<CapturingRenderer> renderer = MakeObject<CapturingRenderer>();

  // The source gets its output pin from the sink's profile, so the sink must be locked and set
  // before Connect() looks for the pin. A test that plays a stub calls Load() and then Connect()
  // instead.
  void Setup(StreamBufferSink* sink) {
    ASSERT_EQ(S_OK, source->SetStreamSink(static_cast<IBaseFilter*>(sink)));
    Connect();
  }
  void Connect() {
    ASSERT_EQ(source->GetPinCount(), 1);
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"StreamBufferSource"));
    ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), u"Renderer"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), renderer->GetPin(0), nullptr));
  }
  // How far playback is behind the newest record, in 100 ns units: near 0 when live, about
  // 100000000 after a pause of ten seconds.
  REFERENCE_TIME Lag() {
    LONGLONG current = 0, earliest = 0, latest = 0;
    source->GetCurrentPosition(&current);
    source->GetAvailable(&earliest, &latest);
    return latest - current;
  }
};

}  // namespace

TEST(StreamBufferGraph, RoundTripKeepsBytesAndTimesAcrossBackingFiles) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  ASSERT_FALSE(TestStream().empty());
  // Declared before the bench and the playback, so the virtual clock is in place when their graphs
  // are made and outlives them.
  VirtualClock clock;
  SinkBench bench;
  // Eight files of one second hold the whole six-second stream, so no file is reused and each
  // record can still be compared at the end.
  ASSERT_NO_FATAL_FAILURE(bench.Setup("roundtrip", 8, 1));
  // Pieces of 7520 bytes, 40 whole transport packets each.
  ASSERT_NO_FATAL_FAILURE(bench.FeedStream(188 * 40));
  std::shared_ptr<SbeRing> ring = bench.sink->Ring();
  EXPECT_GE(ring->FilesUsed(), 6u);  // one-second files over six seconds

  Playback play;
  ASSERT_NO_FATAL_FAILURE(play.Setup(bench.sink.Get()));
  LONGLONG earliest = -1, latest = -1;
  ASSERT_EQ(S_OK, play.source->GetAvailable(&earliest, &latest));
  EXPECT_EQ(earliest, 0);
  LONGLONG start = 0;
  // Without this seek, playback of a live sink starts at the newest data and the earlier records
  // would not arrive.
  ASSERT_EQ(S_OK, play.source->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  ASSERT_EQ(S_OK, play.graph->Run());
  // Seventy steps of 100 ms make seven seconds, one more than the stream, so the last record is
  // due as well.
  for (int step = 0; step < 70; ++step) clock.Advance(100);
  ASSERT_TRUE(WaitFor([&] { return play.source->DeliveredCount() == ring->End(); }));
  // Stopping first ends delivery, so the renderer's list no longer changes while it is compared.
  play.graph->Stop();

  std::vector<BYTE> received;
  ASSERT_EQ(play.renderer->samples.size(), ring->End());
  for (size_t i = 0; i < play.renderer->samples.size(); ++i) {
    const CapturedSample& got = play.renderer->samples[i];
    received.insert(received.end(), got.bytes.begin(), got.bytes.end());
    SbeSample written;
    ASSERT_EQ(S_OK, ring->Read(i, &written));
    // Delivered times are shifted onto the playback graph's own time line. The distance from the
    // first sample is what must match the written start.
    EXPECT_EQ(got.start - play.renderer->samples[0].start, written.start) << "sample " << i;
  }
  EXPECT_EQ(received, TestStream());
  EXPECT_TRUE(play.renderer->samples[0].discontinuity);
  bench.Finish();
}

TEST(StreamBufferGraph, LiveWindowPauseSeekAndLapOnTheVirtualClock) {
  VirtualClock clock;
  SinkBench bench;
  // Four files of ten seconds: forty seconds of window at most.
  ASSERT_NO_FATAL_FAILURE(bench.Setup("live", 4, 10));
  Playback play;
  ASSERT_NO_FATAL_FAILURE(play.Setup(bench.sink.Get()));
  BYTE packet[188] = {0x47};
  REFERENCE_TIME now = 0;
  // Feeds ten packets per second and moves the clock by the same 100 ms, so content time and graph
  // time stay in step. After writeFor(1) the last packet starts at 0.9 s and `now` is 1.0 s.
  auto writeFor = [&](int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      ASSERT_EQ(S_OK, bench.Feed(packet, 188, now));
      clock.Advance(100);
      now += kGraphSecond / 10;
    }
  };
  // Gives the source something to start from: a second of data is in the ring before playback
  // runs.
  ASSERT_NO_FATAL_FAILURE(writeFor(1));
  ASSERT_EQ(S_OK, play.graph->Run());
  ASSERT_NO_FATAL_FAILURE(writeFor(10));
  // Playing live: at most one packet behind.
  ASSERT_TRUE(WaitFor([&] { return play.Lag() <= kGraphSecond / 10; })) << play.Lag();

  // Ten seconds of pause while the writer goes on: ten seconds behind live, and it stays so.
  ASSERT_EQ(S_OK, play.graph->Pause());
  ASSERT_NO_FATAL_FAILURE(writeFor(10));
  ASSERT_EQ(S_OK, play.graph->Run());
  ASSERT_NO_FATAL_FAILURE(writeFor(5));
  // The two packets of tolerance, 0.2 s, cover the grid of 100 ms on which records and clock steps
  // fall.
  ASSERT_TRUE(WaitFor([&] { return std::llabs(play.Lag() - 10 * kGraphSecond) <= 2 * kGraphSecond / 10; })) << play.Lag();

  // The window follows the writer; a seek thirty seconds back lands inside it.
  ASSERT_NO_FATAL_FAILURE(writeFor(15));
  ASSERT_TRUE(WaitFor([&] { return std::llabs(play.Lag() - 10 * kGraphSecond) <= 2 * kGraphSecond / 10; })) << play.Lag();
  LONGLONG earliest = 0, latest = 0;
  ASSERT_EQ(S_OK, play.source->GetAvailable(&earliest, &latest));
  // By now 1 + 10 + 10 + 5 + 15 = 41 seconds were written, so the newest packet starts at 40.9 s.
  EXPECT_EQ(latest, now - kGraphSecond / 10);
  // The files cover 0-10, 10-20, 20-30 and 30-40 s; the fifth span, from 40 s, takes the slot of
  // the first, so the oldest data left starts at 10 s.
  EXPECT_EQ(earliest, 10 * kGraphSecond);  // the first file was reused
  // Relative to the playback position, about 30.9 s, so the target is about 15.9 s, still later
  // than the 10 s where the window starts. The ReturnTime flag puts the absolute position reached
  // into `back`.
  LONGLONG back = -15 * kGraphSecond;
  ASSERT_EQ(S_OK, play.source->SetPositions(&back, AM_SEEKING_RelativePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
  EXPECT_LE(std::llabs(back - (latest - 10 * kGraphSecond - 15 * kGraphSecond)), 2 * kGraphSecond / 10) << back;
  LONGLONG current = 0;
  play.source->GetCurrentPosition(&current);
  // The clock has not moved since the seek, so the position must be exactly the one reported.
  EXPECT_EQ(current, back);
  // Past the writer is live; before the window is its start.
  LONGLONG far = 1000 * kGraphSecond;
  ASSERT_EQ(S_OK, play.source->SetPositions(&far, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
  // The returned time shows the clamp: 1000 s becomes the 40.9 s of the newest packet.
  EXPECT_EQ(far, latest);
  LONGLONG before = 0;
  ASSERT_EQ(S_OK, play.source->SetPositions(&before, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
  // Likewise 0 becomes 10 s, the oldest position, and leaves the reader where the writer will
  // overwrite next.
  EXPECT_EQ(before, earliest);

  // Paused at the oldest data for longer than the window: the writer laps the reader, which
  // goes on from the oldest data left, marked as a discontinuity.
  ASSERT_EQ(S_OK, play.graph->Pause());
  // The writer gets to 71 s, where four files of ten seconds reach back to 40 s, so the position
  // held at 10 s is long gone.
  ASSERT_NO_FATAL_FAILURE(writeFor(30));
  // Nothing is delivered while paused; asking the source first orders the renderer's list after
  // its last delivery.
  const uint64_t deliveredBefore = play.source->DeliveredCount();
  // The number of samples so far is also the index of the first one to arrive after the pause,
  // which is checked for the discontinuity below.
  const size_t delivered = play.renderer->samples.size();
  ASSERT_EQ(S_OK, play.graph->Run());
  ASSERT_NO_FATAL_FAILURE(writeFor(1));
  // Exactly one jump: the reader finds the oldest data in a single step and does not keep falling
  // out of the window.
  ASSERT_TRUE(WaitFor([&] { return play.source->JumpCount() == 1 && play.source->DeliveredCount() > deliveredBefore; }));
  ASSERT_EQ(S_OK, play.source->GetAvailable(&earliest, &latest));
  play.source->GetCurrentPosition(&current);
  // After the jump the position must lie inside the window again, not at the time held during the
  // pause.
  EXPECT_GE(current, earliest);
  play.graph->Stop();
  const auto& samples = play.renderer->samples;
  ASSERT_GT(samples.size(), delivered);
  EXPECT_TRUE(samples[delivered].discontinuity);

  // Faster than live is refused nothing; slower or backwards is.
  EXPECT_EQ(S_OK, play.source->SetRate(4.0));
  EXPECT_EQ(E_INVALIDARG, play.source->SetRate(0.5));
  EXPECT_EQ(E_INVALIDARG, play.source->SetRate(-1.0));
  bench.Finish();
}

namespace {

// A source pin of one major type that never runs: the test hands the samples to the sink itself.
class TypedStream : public CSourceStream {
 public:
  TypedStream(HRESULT* phr, CSource* parent, const GUID& major, LPCWSTR name)
      : CSourceStream("TypedStream", phr, parent, name), m_major(major) {}
  // S_FALSE means end of stream to CSourceStream, so the pin would send nothing even if its thread
  // were started.
  HRESULT FillBuffer(IMediaSample*) override { return S_FALSE; }
  HRESULT GetMediaType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&m_major);
    // Video gets the MPEG-2 video subtype; every other major type is offered as MPEG-2 audio. The
    // sink sees one picture and one sound stream by these types.
    mt->SetSubtype(m_major == MEDIATYPE_Video ? &MEDIASUBTYPE_MPEG2_VIDEO : &MEDIASUBTYPE_MPEG2_AUDIO);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    ALLOCATOR_PROPERTIES want = *props, actual{};
    // Raises the peer's request to at least one buffer of 64 bytes and leaves larger requests as
    // they are.
    want.cBuffers = std::max<LONG>(want.cBuffers, 1);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, 64);
    return alloc->SetProperties(&want, &actual);
  }

 private:
  GUID m_major;
};

class PictureAndSoundSource : public CSource {
 public:
  PictureAndSoundSource(IUnknown* pUnk, HRESULT* phr) : CSource("PictureAndSoundSource", pUnk, GUID_NULL, phr) {
    HRESULT hr = S_OK;
    // The pins are not leaked: the CSourceStream constructor adds each one to its parent CSource,
    // which deletes it. The order of creation makes video pin 0 and audio pin 1.
    new TypedStream(&hr, this, MEDIATYPE_Video, u"Video");
    new TypedStream(&hr, this, MEDIATYPE_Audio, u"Audio");
  }
};

// A live buffer of a picture stream (0) and a sound stream (1), played back into one capturing
// renderer per stream. Each record carries its number in the test's order, a picture every 100 ms
// (every fifth a sync point) and the sound 10 ms after it.
struct PictureAndSoundBuffer {
  ComPtr<CFilterGraph> writeGraph = MakeObject<CFilterGraph>();
  ComPtr<PictureAndSoundSource> upstream = MakeObject<PictureAndSoundSource>();
  ComPtr<StreamBufferSink> sink = MakeObject<StreamBufferSink>();
  ComPtr<CMemAllocator> allocator;
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<StreamBufferSource> source = MakeObject<StreamBufferSource>();
  ComPtr<CapturingRenderer> pictures = MakeObject<CapturingRenderer>();
  ComPtr<CapturingRenderer> sound = MakeObject<CapturingRenderer>();
  int written = 0;  // pictures written

  // Works like SinkBench::Setup, but connects two streams and then builds the playback graph too.
  // It returns with the sink running and the playback graph still stopped, so each test chooses
  // its first state.
  void Setup(const std::string& name) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, Utf8ToUtf16("Software\\SbeTest\\" + name).c_str(), &key));
    ComPtr<StreamBufferConfig> config = MakeObject<StreamBufferConfig>();
    ASSERT_EQ(S_OK, config->SetHKEY(key));
    ASSERT_EQ(S_OK, config->SetBackingFileCount(4, 6));
    ASSERT_EQ(S_OK, config->SetBackingFileDuration(10));
    ASSERT_EQ(S_OK, config->SetDirectory(Utf8ToUtf16((GraphHome() / "buffers").string()).c_str()));
    ASSERT_EQ(S_OK, sink->SetHKEY(key));
    RegCloseKey(key);
    ASSERT_EQ(S_OK, writeGraph->AddFilter(upstream.Get(), u"Upstream"));
    ASSERT_EQ(S_OK, writeGraph->AddFilter(sink.Get(), u"StreamBufferSink"));
    // Pin 0 has to be connected first: the sink offers a free pin for the next stream only after
    // that, and GetPin(1) is that pin.
    ASSERT_EQ(S_OK, writeGraph->ConnectDirect(upstream->GetPin(0), sink->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, writeGraph->ConnectDirect(upstream->GetPin(1), sink->GetPin(1), nullptr));
    ASSERT_EQ(S_OK, sink->LockProfile(Utf8ToUtf16((GraphHome() / (name + ".sbs")).string()).c_str()));
    HRESULT hr = S_OK;
    allocator = ComPtr<CMemAllocator>(new CMemAllocator("feed", nullptr, &hr));
    // Feed() writes one byte per sample, so 64 bytes are plenty.
    ALLOCATOR_PROPERTIES want{4, 64, 1, 0}, actual{};
    ASSERT_EQ(S_OK, allocator->SetProperties(&want, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    ASSERT_EQ(S_OK, sink->Pause());
    ASSERT_EQ(S_OK, sink->Run(0));

    ASSERT_EQ(S_OK, source->SetStreamSink(static_cast<IBaseFilter*>(sink.Get())));
    // One output pin per stream in the order of the profile, so pin 0 goes to the picture renderer
    // and pin 1 to the sound renderer.
    ASSERT_EQ(source->GetPinCount(), 2);
    ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), u"StreamBufferSource"));
    ASSERT_EQ(S_OK, graph->AddFilter(pictures.Get(), u"Pictures"));
    ASSERT_EQ(S_OK, graph->AddFilter(sound.Get(), u"Sound"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), pictures->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(1), sound->GetPin(0), nullptr));
  }

  // The payload is the single byte `number`, by which the tests later recognise each record and
  // its order.
  HRESULT Feed(int pin, BYTE number, REFERENCE_TIME start, bool sync) {
    IMediaSample* sample = nullptr;
    HRESULT hr = allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    buffer[0] = number;
    sample->SetActualDataLength(1);
    REFERENCE_TIME stop = start + 1;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(sync ? TRUE : FALSE);
    hr = static_cast<SbeSinkInputPin*>(sink->GetPin(pin))->Receive(sample);
    sample->Release();
    return hr;
  }
  void WriteSound(int records) {
    // The number 200 marks sound that came before the pictures and is well above the numbers the
    // tests give to pictures. Records start at 0, 0.1, 0.2 s and so on.
    for (int i = 0; i < records; ++i) ASSERT_EQ(S_OK, Feed(1, 200, i * kGraphSecond / 10, false));
  }
  // `count` more pictures, each with its sound.
  void Write(int count, REFERENCE_TIME from) {
    // `written` goes on across calls, so numbers stay unique and the sync points stay on multiples
    // of five, while the times start again at `from`. The number is stored in a byte, so a test
    // can tell at most 256 pictures apart.
    for (int i = 0; i < count; ++i, ++written) {
      const REFERENCE_TIME at = from + i * kGraphSecond / 10;
      ASSERT_EQ(S_OK, Feed(0, static_cast<BYTE>(written), at, written % 5 == 0));
      ASSERT_EQ(S_OK, Feed(1, static_cast<BYTE>(written), at + kGraphSecond / 100, false));
    }
  }
  static std::vector<int> Numbers(const CapturingRenderer& renderer) {
    std::vector<int> numbers;
    // A sample without bytes becomes -1, which matches no written number and shows up in a failed
    // comparison.
    for (const CapturedSample& s : renderer.samples) numbers.push_back(s.bytes.empty() ? -1 : s.bytes[0]);
    return numbers;
  }
  void Finish() {
    // The reading side stops before the sink, so playback has ended when the buffer's writer goes.
    graph->Stop();
    sink->Stop();
    allocator->Decommit();
  }
};

// The upper end is left out: Count(0, 21) gives 0 to 20.
std::vector<int> Count(int from, int to) {
  std::vector<int> numbers;
  for (int i = from; i < to; ++i) numbers.push_back(i);
  return numbers;
}

}  // namespace

// A graph paused at a position shows its picture: the pictures of the first two seconds go out
// (a paused renderer keeps the first), no sound; playing on sends every record once, in order.
TEST(StreamBufferGraph, PausedAtAPositionDeliversItsFirstPicturesAndPlayOnSendsTheRestOnce) {
  VirtualClock clock;
  PictureAndSoundBuffer buffer;
  ASSERT_NO_FATAL_FAILURE(buffer.Setup("cue"));
  // Forty pictures from 0 to 3.9 s, each with its sound: 80 records in all.
  ASSERT_NO_FATAL_FAILURE(buffer.Write(40, 0));
  LONGLONG start = 0;
  ASSERT_EQ(S_OK, buffer.source->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  ASSERT_EQ(S_OK, buffer.graph->Pause());
  // Pictures 0 to 20 lie within two seconds of the position.
  ASSERT_TRUE(WaitFor([&] { return buffer.source->DeliveredCount() == 21; })) << buffer.source->DeliveredCount();
  EXPECT_EQ(PictureAndSoundBuffer::Numbers(*buffer.pictures), Count(0, 21));
  EXPECT_TRUE(buffer.pictures->samples[0].syncPoint);
  EXPECT_TRUE(buffer.pictures->samples[0].discontinuity);
  EXPECT_TRUE(buffer.sound->samples.empty()) << "sound waits for play";
  LONGLONG current = -1;
  ASSERT_EQ(S_OK, buffer.source->GetCurrentPosition(&current));
  EXPECT_EQ(current, 0) << "the position stays where the pause holds it";

  ASSERT_EQ(S_OK, buffer.graph->Run());
  // Five seconds of play, more than the four seconds of content.
  for (int step = 0; step < 50; ++step) clock.Advance(100);
  // The total equals the 80 records written, so the 21 pictures sent during the pause were not
  // sent again.
  ASSERT_TRUE(WaitFor([&] { return buffer.source->DeliveredCount() == 80; })) << buffer.source->DeliveredCount();
  EXPECT_EQ(PictureAndSoundBuffer::Numbers(*buffer.pictures), Count(0, 40));
  EXPECT_EQ(PictureAndSoundBuffer::Numbers(*buffer.sound), Count(0, 40));
  // Each picture keeps its time on the playback line.
  for (size_t i = 1; i < buffer.pictures->samples.size(); ++i)
    EXPECT_EQ(buffer.pictures->samples[i].start - buffer.pictures->samples[0].start,
              static_cast<REFERENCE_TIME>(i) * kGraphSecond / 10)
        << "picture " << i;
  EXPECT_TRUE(buffer.sound->samples[0].discontinuity);
  // A seek while paused owes the new position's picture, even when the renderer is slow to end
  // its flush: nothing may go out (and be refused) before it has.
  ASSERT_EQ(S_OK, buffer.graph->Pause());
  // Makes the renderer slow to leave its flush: up to 30 waits of 10 ms, or less if a sample is
  // refused meanwhile. A source that delivers before the flush has ended would be caught by the
  // refused count.
  buffer.pictures->onEndFlush = [&] {
    const int before = buffer.pictures->refused;
    WaitFor([&] { return buffer.pictures->refused != before; }, 30);
  };
  // One second, where picture 10 starts; it is also a sync point, being a multiple of five.
  LONGLONG back = 10 * kGraphSecond / 10;
  ASSERT_EQ(S_OK, buffer.source->SetPositions(&back, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  // The hook is needed for this one seek; without clearing it, later flushes would be held up as
  // well.
  buffer.pictures->onEndFlush = nullptr;
  // The two seconds from the new position hold pictures 10 to 30, again 21, on top of the 80
  // delivered before.
  ASSERT_TRUE(WaitFor([&] { return buffer.source->DeliveredCount() == 101; })) << buffer.source->DeliveredCount();
  ASSERT_EQ(buffer.pictures->samples.size(), 61u);
  // The renderer kept the first 40 pictures, so index 40 is the first one after the seek.
  EXPECT_EQ(buffer.pictures->samples[40].bytes, std::vector<BYTE>{10});
  EXPECT_TRUE(buffer.pictures->samples[40].discontinuity);
  EXPECT_EQ(buffer.pictures->refused, 0);
  buffer.Finish();
}

// Time-shift paused as it starts, before the writer brought a picture: the picture is shown when
// it comes, and play goes on from the pause.
TEST(StreamBufferGraph, PausedBeforeTheFirstPictureShowsItWhenTheWriterBringsIt) {
  VirtualClock clock;
  PictureAndSoundBuffer buffer;
  ASSERT_NO_FATAL_FAILURE(buffer.Setup("cuelive"));
  // Three sound records at 0, 0.1 and 0.2 s: there is data to start from, but no picture yet.
  ASSERT_NO_FATAL_FAILURE(buffer.WriteSound(3));
  ASSERT_EQ(S_OK, buffer.graph->Run());
  ASSERT_EQ(S_OK, buffer.graph->Pause());
  // Live is the last sound record; at most that one went out while running.
  ASSERT_NO_FATAL_FAILURE(buffer.Write(10, 3 * kGraphSecond / 10));
  // Ten pictures, and perhaps one more delivery for the sound record that may have gone out
  // between Run() and Pause(). For that reason the test asks for at least ten.
  ASSERT_TRUE(WaitFor([&] { return buffer.source->DeliveredCount() >= 10; })) << buffer.source->DeliveredCount();
  EXPECT_EQ(PictureAndSoundBuffer::Numbers(*buffer.pictures), Count(0, 10));
  EXPECT_TRUE(buffer.pictures->samples[0].syncPoint);

  ASSERT_EQ(S_OK, buffer.graph->Run());
  for (int step = 0; step < 20; ++step) clock.Advance(100);
  // The last early sound record, ten pictures and ten sound records make 21. The two early sounds
  // before the live position are not played.
  ASSERT_TRUE(WaitFor([&] { return buffer.source->DeliveredCount() == 21; })) << buffer.source->DeliveredCount();
  EXPECT_EQ(PictureAndSoundBuffer::Numbers(*buffer.pictures), Count(0, 10)) << "no picture twice";
  std::vector<int> sound = Count(0, 10);
  // The record numbered 200 comes first because it was the live position when playback started.
  sound.insert(sound.begin(), 200);
  EXPECT_EQ(PictureAndSoundBuffer::Numbers(*buffer.sound), sound);
  buffer.Finish();
}

TEST(StreamBufferGraph, FastForwardCatchesUpWithTheWriterAndStaysBehindIt) {
  VirtualClock clock;
  SinkBench bench;
  ASSERT_NO_FATAL_FAILURE(bench.Setup("fast", 4, 10));
  BYTE packet[188] = {0x47};
  // Packets from 0 to 19.9 s. Four files of ten seconds hold them all, so no data is lost before
  // playback starts.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(S_OK, bench.Feed(packet, 188, i * kGraphSecond / 10));
  Playback play;
  ASSERT_NO_FATAL_FAILURE(play.Setup(bench.sink.Get()));
  LONGLONG start = 0;
  ASSERT_EQ(S_OK, play.source->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  ASSERT_EQ(S_OK, play.source->SetRate(4.0));
  ASSERT_EQ(S_OK, play.graph->Run());
  // Twenty seconds of content at four times: five seconds.
  clock.Advance(2500);
  // After 2.5 s at four times the speed, content up to 10 s is due: 101 packets counting the one
  // at exactly 10.0 s. The upper limit of 102 shows that the rate really paces delivery and does
  // not just empty the buffer.
  ASSERT_TRUE(WaitFor([&] { return play.source->DeliveredCount() >= 100; }));
  EXPECT_LE(play.source->DeliveredCount(), 102u);
  clock.Advance(2500);
  ASSERT_TRUE(WaitFor([&] { return play.source->DeliveredCount() == 200; }));
  // Five more seconds would cover another twenty of content, but the writer has none. The short
  // real sleep gives the source's thread the chance to send something wrong before the count is
  // checked.
  clock.Advance(5000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(play.source->DeliveredCount(), 200u);
  play.graph->Stop();
  bench.Finish();
}

TEST(StreamBufferGraph, RecorderCopiesFromThePastIntoAFileFfprobeOpensAndOutlivesTheSink) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  ASSERT_FALSE(TestStream().empty());
  std::string stub;
  std::vector<std::string> backing;
  const std::string recording = (GraphHome() / "recording.ts").string();
  // Declared outside the inner scope so that it outlives the bench and its sink, which is the
  // point of the test.
  ComPtr<IUnknown> recorder;
  {
    SinkBench bench;
    ASSERT_NO_FATAL_FAILURE(bench.Setup("record", 4, 2));
    stub = bench.stub;
    const auto& ts = TestStream();
    // The first half goes in before the recorder starts three seconds back; the rest after.
    const size_t half = (ts.size() / 2) / 188 * 188;
    for (size_t at = 0; at < half; at += 188 * 20)
      ASSERT_EQ(S_OK, bench.Feed(ts.data() + at, static_cast<LONG>(std::min<size_t>(188 * 20, half - at)),
                                 static_cast<REFERENCE_TIME>(6 * kGraphSecond * at / ts.size())));
    // A name without a folder is refused, as it is for stubs.
    EXPECT_EQ(E_INVALIDARG, bench.sink->CreateRecorder(u"recording.ts", 0, &recorder));
    ASSERT_EQ(S_OK, bench.sink->CreateRecorder(Utf8ToUtf16(recording).c_str(), 0, &recorder));
    ComPtr<IStreamBufferRecordControl> control;
    ASSERT_EQ(S_OK, recorder->QueryInterface(IID_IStreamBufferRecordControl, reinterpret_cast<void**>(&control)));
    REFERENCE_TIME back = -10 * kGraphSecond;  // more than the window: from its start
    // Start() comes between the two halves, so the recording has to join data already in the
    // buffer with data still being written.
    ASSERT_EQ(S_OK, control->Start(&back));
    for (size_t at = half; at < ts.size(); at += 188 * 20)
      ASSERT_EQ(S_OK, bench.Feed(ts.data() + at, static_cast<LONG>(std::min<size_t>(188 * 20, ts.size() - at)),
                                 static_cast<REFERENCE_TIME>(6 * kGraphSecond * at / ts.size())));
    ASSERT_EQ(S_OK, control->Stop(0));
    HRESULT status = E_FAIL;
    BOOL started = FALSE, stopped = FALSE;
    ASSERT_EQ(S_OK, control->GetRecordingStatus(&status, &started, &stopped));
    EXPECT_EQ(S_OK, status);
    // Both flags are set after a finished recording: started stays true once it is stopped.
    EXPECT_TRUE(started && stopped);
    // The paths are collected while the sink still has its ring; afterwards there is no profile to
    // ask.
    for (DWORD slot = 0; slot < 4; ++slot) backing.push_back(SbeRing::BackingFilePath(bench.sink->Ring()->Profile(), slot));
    bench.Finish();
  }
  // The sink is gone; the recorder still holds its files.
  EXPECT_TRUE(std::filesystem::exists(stub));
  for (const auto& path : backing) EXPECT_TRUE(std::filesystem::exists(path)) << path;
  const std::string probe = RunCommand("ffprobe -v error -show_entries stream=codec_name -show_entries format=duration -of csv=p=0 '" +
                                recording + "'");
  EXPECT_NE(probe.find("mpeg2video"), std::string::npos) << probe;
  EXPECT_NE(probe.find("mp2"), std::string::npos) << probe;
  // The window held the last four two-second files: everything from about second 0 on.
  double seconds = 0;
  // ffprobe prints the codec names first and the duration on the last line. Searching back from
  // size() - 2 skips the final newline and finds the one before the last line.
  for (const auto& line : {probe.substr(probe.rfind('\n', probe.size() - 2) + 1)}) seconds = std::atof(line.c_str());
  EXPECT_GT(seconds, 4.5) << probe;
  // The recorder held the last reference to the buffer, so letting go of it is what deletes the
  // stub and backing files.
  recorder = nullptr;
  EXPECT_FALSE(std::filesystem::exists(stub));
  for (const auto& path : backing) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST(StreamBufferGraph, FullDiskStopsTheSinkWithAnErrorEventAndKeepsTheBufferPlayable) {
  SinkBench bench;
  ASSERT_NO_FATAL_FAILURE(bench.Setup("fulldisk", 4, 10));
  // 7520 bytes, 40 transport packets long; the fixed contents make it easy to compare each record
  // later.
  std::vector<BYTE> chunk(188 * 40, 0x47);
  ASSERT_EQ(S_OK, bench.Feed(chunk.data(), static_cast<LONG>(chunk.size()), 0));
  // A file size limit stands in for a full disk.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write fails with an error that the sink can handle.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // Three payloads of 7520 bytes make 22560, so at the latest the third record fails. One was
  // written before the limit was set, and ten-second files keep them all in one slot.
  limited.rlim_cur = 20000;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
  HRESULT hr = S_OK;
  for (int i = 1; i < 5 && hr == S_OK; ++i) hr = bench.Feed(chunk.data(), static_cast<LONG>(chunk.size()), i * kGraphSecond);
  // Put back before the checks, so that a failed assertion cannot leave the limit in force for
  // later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(S_FALSE, hr);
  // Writing stays stopped, with one error event.
  EXPECT_EQ(S_FALSE, bench.Feed(chunk.data(), static_cast<LONG>(chunk.size()), 9 * kGraphSecond));
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  ASSERT_EQ(S_OK, bench.graph->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_ERRORABORT, code);
  // The sink reports the failed write as a full disk, and the event's first parameter carries the
  // HRESULT.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), static_cast<HRESULT>(p1));
  bench.graph->FreeEventParams(code, p1, p2);
  // The second refused sample must not have queued another event.
  EXPECT_NE(S_OK, bench.graph->GetEvent(&code, &p1, &p2, 0));
  std::shared_ptr<SbeRing> ring = bench.sink->Ring();
  ASSERT_GE(ring->End(), 1u);
  // Every record the ring still counts must read back whole, so the failed write left no partial
  // record at the end.
  for (uint64_t n = 0; n < ring->End(); ++n) {
    SbeSample sample;
    ASSERT_EQ(S_OK, ring->Read(n, &sample));
    EXPECT_EQ(sample.bytes, chunk);
  }
  bench.Finish();
}

// A stub name another live sink holds is refused, so the first sink's stub still names its own
// buffer; once that sink is gone the name is free again.
TEST(StreamBufferGraph, StubNameHeldByAnotherSinkIsRefused) {
  SinkBench first;
  ASSERT_NO_FATAL_FAILURE(first.Setup("held", 4, 10));
  // A copy of the stub's bytes, to show later that the refused lock did not touch the file.
  const std::vector<BYTE> stubBefore = dshow_testing::ReadFileBytes(first.stub);
  ASSERT_FALSE(stubBefore.empty());
  {
    SinkBench second;
    // Built by hand and not with Setup(), which requires the lock to succeed.
    ASSERT_EQ(S_OK, second.graph->AddFilter(second.upstream.Get(), u"Upstream"));
    ASSERT_EQ(S_OK, second.graph->AddFilter(second.sink.Get(), u"StreamBufferSink"));
    ASSERT_EQ(S_OK, second.graph->ConnectDirect(second.upstream->GetPin(0), second.sink->GetPin(0), nullptr));
    // The same file named another way is the same stub.
    const std::string sameFile = (GraphHome() / "." / "held.sbs").string();
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), second.sink->LockProfile(Utf8ToUtf16(sameFile).c_str()));
    EXPECT_EQ(S_FALSE, second.sink->IsProfileLocked());
    second.graph->RemoveFilter(second.sink.Get());
  }
  EXPECT_EQ(dshow_testing::ReadFileBytes(first.stub), stubBefore);
  const std::string stub = first.stub;
  first.Finish();
  // The graph and the bench each hold a reference. Both must go before the sink is destroyed and
  // gives up the name.
  first.graph->RemoveFilter(first.sink.Get());
  first.sink = nullptr;
  SinkBench again;
  ASSERT_NO_FATAL_FAILURE(again.Setup("held", 4, 10));
  EXPECT_EQ(again.stub, stub);
  again.Finish();
  again.graph->RemoveFilter(again.sink.Get());
}

TEST(StreamBufferGraph, ReleasedSinkDeletesItsFilesAndRefusesPathsWithoutAFolder) {
  std::string stub;
  std::vector<std::string> backing;
  {
    SinkBench bench;
    ASSERT_NO_FATAL_FAILURE(bench.Setup("release", 4, 10));
    BYTE packet[188] = {0x47};
    ASSERT_EQ(S_OK, bench.Feed(packet, 188, 0));
    stub = bench.stub;
    for (DWORD slot = 0; slot < 4; ++slot) backing.push_back(SbeRing::BackingFilePath(bench.sink->Ring()->Profile(), slot));
    EXPECT_TRUE(std::filesystem::exists(stub));
    EXPECT_TRUE(std::filesystem::exists(backing[0]));
    // A profile can be locked once; a second call on the same sink is refused even with its own
    // stub name.
    EXPECT_EQ(VFW_E_WRONG_STATE, bench.sink->LockProfile(Utf8ToUtf16(stub).c_str()));
    bench.Finish();
    // Takes the sink out of the graph, so that the end of the scope releases it and the file
    // checks below see the result.
    bench.graph->RemoveFilter(bench.sink.Get());
  }
  EXPECT_FALSE(std::filesystem::exists(stub));
  for (const auto& path : backing) EXPECT_FALSE(std::filesystem::exists(path)) << path;

  ComPtr<StreamBufferSink> sink = MakeObject<StreamBufferSink>();
  // A bare file name has no folder part; the refusal leaves the sink unlocked, which the last
  // check uses.
  EXPECT_EQ(E_INVALIDARG, sink->LockProfile(u"0303_090507.ms"));
  EXPECT_EQ(E_POINTER, sink->LockProfile(nullptr));
  ComPtr<StreamBufferSource> source = MakeObject<StreamBufferSource>();
  EXPECT_EQ(E_INVALIDARG, source->Load(u"0303_090507.ms", nullptr));
  // An unlocked sink has no buffer yet, so a source cannot be attached to it.
  EXPECT_EQ(VFW_E_WRONG_STATE, source->SetStreamSink(static_cast<IBaseFilter*>(sink.Get())));
}

TEST(StreamBufferGraph, TwoSinksLockingTheSameStubNameKeepTheirOwnBuffers) {
  // Stub names go by the second: a second time-shift start within it asks for the same name, is
  // refused, and takes another; each stub plays its own sink's buffer.
  auto first = std::make_unique<SinkBench>();
  auto second = std::make_unique<SinkBench>();
  ASSERT_NO_FATAL_FAILURE(first->Setup("same-second", 4, 10));
  ASSERT_EQ(S_OK, second->graph->AddFilter(second->upstream.Get(), u"Upstream"));
  ASSERT_EQ(S_OK, second->graph->AddFilter(second->sink.Get(), u"StreamBufferSink"));
  ASSERT_EQ(S_OK, second->graph->ConnectDirect(second->upstream->GetPin(0), second->sink->GetPin(0), nullptr));
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), second->sink->LockProfile(Utf8ToUtf16(first->stub).c_str()));
  second->graph->RemoveFilter(second->sink.Get());
  // A fresh bench replaces the refused one, since Setup() adds the filters and connects them
  // itself.
  second = std::make_unique<SinkBench>();
  ASSERT_NO_FATAL_FAILURE(second->Setup("same-second_2", 4, 10));
  // The second byte, 1 or 2, tells which sink a record came from.
  BYTE one[188] = {0x47, 1}, two[188] = {0x47, 2};
  ASSERT_EQ(S_OK, first->Feed(one, 188, 0));
  ASSERT_EQ(S_OK, second->Feed(two, 188, 0));
  SbeSample sample;
  ASSERT_EQ(S_OK, first->sink->Ring()->Read(0, &sample));
  EXPECT_EQ(sample.bytes[1], 1);
  ASSERT_EQ(S_OK, second->sink->Ring()->Read(0, &sample));
  EXPECT_EQ(sample.bytes[1], 2);
  // The first stub plays the first buffer.
  ComPtr<StreamBufferSource> source = MakeObject<StreamBufferSource>();
  ASSERT_EQ(S_OK, source->Load(Utf8ToUtf16(first->stub).c_str(), nullptr));
  LONGLONG earliest = -1, latest = -1;
  ASSERT_EQ(S_OK, source->GetAvailable(&earliest, &latest));
  // The only record starts at 0, and -1 was set beforehand, so 0 shows that the call filled in the
  // value.
  EXPECT_EQ(latest, 0);
  // The source is released before the first sink closes, so that it cannot be what keeps the
  // buffer's files alive.
  source = nullptr;
  const std::string firstStub = first->stub, secondStub = second->stub;
  first->Finish();
  first.reset();
  // Closing the first leaves the second's stub and buffer alone.
  EXPECT_FALSE(std::filesystem::exists(firstStub));
  ASSERT_TRUE(std::filesystem::exists(secondStub));
  source = MakeObject<StreamBufferSource>();
  ASSERT_EQ(S_OK, source->Load(Utf8ToUtf16(secondStub).c_str(), nullptr));
  source = nullptr;
  second->Finish();
  // With the second bench gone, its stub must go too, although a source had loaded it in between.
  second.reset();
  EXPECT_FALSE(std::filesystem::exists(secondStub));
}

TEST(StreamBufferGraph, UnlockedSinkLocksItselfWhenSetRunningAndCleansUpAtRelease) {
  const std::filesystem::path folder = GraphHome() / "unlocked";
  std::filesystem::path stub;
  {
    ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
    ComPtr<MemorySource> upstream = MakeObject<MemorySource>();
    ComPtr<StreamBufferSink> sink = MakeObject<StreamBufferSink>();
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\SbeTest\\unlocked", &key));
    ComPtr<StreamBufferConfig> config = MakeObject<StreamBufferConfig>();
    ASSERT_EQ(S_OK, config->SetHKEY(key));
    ASSERT_EQ(S_OK, config->SetDirectory(Utf8ToUtf16(folder.string()).c_str()));
    ASSERT_EQ(S_OK, sink->SetHKEY(key));
    RegCloseKey(key);
    // 100 packets in pieces of ten: ten samples, and so ten records in the ring.
    upstream->SetData(std::vector<BYTE>(188 * 100, 0x47), 188 * 10);
    ASSERT_EQ(S_OK, graph->AddFilter(upstream.Get(), u"Upstream"));
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), u"StreamBufferSink"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(upstream->GetPin(0), sink->GetPin(0), nullptr));
    EXPECT_EQ(S_FALSE, sink->IsProfileLocked());
    // No one has called LockProfile(), so starting the graph has to create the ring before the
    // first sample arrives.
    ASSERT_NO_FATAL_FAILURE(RunToCompletion(graph.Get()));
    EXPECT_EQ(S_OK, sink->IsProfileLocked());
    EXPECT_EQ(sink->Ring()->End(), 10u);
    // The sink picked the stub's name itself, so the test looks for it by extension. The folder
    // belongs to this test alone, so there is no other stub to find.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".sbs") stub = entry.path();
    ASSERT_FALSE(stub.empty());
    graph->RemoveFilter(sink.Get());
  }
  EXPECT_FALSE(std::filesystem::exists(stub));
  // Backing files and temporary stubs must be gone as well; only the folder itself remains.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(StreamBufferGraph, LoadPlaysAStubWhoseSinkIsGoneAndRefusesDamagedStubs) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  ASSERT_FALSE(TestStream().empty());
  const std::string kept = (GraphHome() / "left-behind.sbs").string();
  {
    SinkBench bench;
    ASSERT_NO_FATAL_FAILURE(bench.Setup("kept", 8, 1));
    ASSERT_NO_FATAL_FAILURE(bench.FeedStream(188 * 50));
    // A live stub opens on the writer's ring itself.
    Playback live;
    ASSERT_EQ(S_OK, live.source->Load(Utf8ToUtf16(bench.stub).c_str(), nullptr));
    EXPECT_EQ(live.source->GetPinCount(), 1);
    LONGLONG earliest = 0, latest = 0;
    ASSERT_EQ(S_OK, live.source->GetAvailable(&earliest, &latest));
    // The last piece of the stream starts just before 6 s, so a source on the live stub must see
    // data beyond 5 s.
    EXPECT_GT(latest, 5 * kGraphSecond);
    // Copies of the stub and backing files stand for a buffer another process left behind.
    const SbeProfile& profile = bench.sink->Ring()->Profile();
    // Only the base name changes. The folder, the ring size and the streams stay, so the copied
    // files match the copied stub.
    SbeProfile copy = profile;
    copy.baseName = "kept-copy";
    // Copied while the sink is alive, because releasing it deletes the originals. A slot without a
    // file is left out.
    for (DWORD slot = 0; slot < profile.ringSize; ++slot)
      if (std::filesystem::exists(SbeRing::BackingFilePath(profile, slot)))
        std::filesystem::copy_file(SbeRing::BackingFilePath(profile, slot), SbeRing::BackingFilePath(copy, slot),
                                   std::filesystem::copy_options::overwrite_existing);
    // The stub is written as raw bytes and not through a sink, so no live sink stands behind this
    // name and Load() has to open the files themselves.
    const std::vector<BYTE> bytes = EncodeSbeProfile(copy);
    std::FILE* out = std::fopen(kept.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    bench.Finish();
  }
  {
    Playback play;
    // Load() comes first because the source has no output pin to connect until it knows the
    // streams.
    ASSERT_EQ(S_OK, play.source->Load(Utf8ToUtf16(kept).c_str(), nullptr));
    ASSERT_NO_FATAL_FAILURE(play.Connect());
    ASSERT_EQ(S_OK, play.graph->Run());
    LONG code = 0;
    // Unpaced enough: the virtual clock is not installed here, six seconds would be long, so seek
    // to the last second.
    LONGLONG last = 5 * kGraphSecond;
    play.source->SetPositions(&last, AM_SEEKING_AbsolutePositioning, nullptr, 0);
    // With no writer left the data has an end, so playback finishes with EC_COMPLETE; the limit is
    // ten seconds, given in milliseconds.
    ASSERT_EQ(S_OK, play.graph->WaitForCompletion(10000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    play.graph->Stop();
    EXPECT_EQ(play.renderer->endOfStreams.load(), 1);
  }
  // Damaged: the stub cut short, the stub's CRC broken, a backing file cut short.
  std::vector<BYTE> stubBytes = dshow_testing::ReadFileBytes(kept);
  SbeProfile profile;
  std::string error;
  // The undamaged stub is decoded to learn where its backing files lie, for the last case below.
  ASSERT_TRUE(DecodeSbeProfile(stubBytes, &profile, &error));
  const std::string damagedStub = (GraphHome() / "damaged.sbs").string();
  // Writes the given bytes over the same damaged.sbs each time, so one case does not carry over
  // into the next.
  auto writeStub = [&](const std::vector<BYTE>& bytes) {
    std::FILE* out = std::fopen(damagedStub.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  };
  // A kind of damage and the function that causes it just before the load.
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"stub cut short", [&] { writeStub(std::vector<BYTE>(stubBytes.begin(), stubBytes.begin() + 20)); }},
      {"stub damaged", [&] {
         auto bytes = stubBytes;
         // Flips a single bit, the smallest change the checksum has to notice.
         bytes[10] ^= 1;
         writeStub(bytes);
       }},
      {"backing file cut short", [&] {
         // The good stub goes back first, so the failure can come only from the backing file. This
         // case is last because it cuts the file itself, which the others do not touch.
         writeStub(stubBytes);
         const std::string path = SbeRing::BackingFilePath(profile, 0);
         // Seven bytes less ends the file in the middle of its last record.
         std::filesystem::resize_file(path, std::filesystem::file_size(path) - 7);
       }},
  };
  for (const Case& c : cases) {
    c.damage();
    ComPtr<StreamBufferSource> source = MakeObject<StreamBufferSource>();
    EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, source->Load(Utf8ToUtf16(damagedStub).c_str(), nullptr)) << c.name;
    // A failed load must leave no pins behind, or a graph could connect a source that has no data.
    EXPECT_EQ(source->GetPinCount(), 0) << c.name;
  }
}

TEST(StreamBufferGraph, ElementaryStreamsThroughTheDemultiplexerRecordAsProgramOrTransportStream) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  ASSERT_FALSE(TestStream().empty());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\SbeTest\\analog", &key));
  ComPtr<StreamBufferConfig> config = MakeObject<StreamBufferConfig>();
  ASSERT_EQ(S_OK, config->SetHKEY(key));
  // At least six files of two seconds hold twelve seconds, so the whole stream is still buffered
  // when the recordings are made after the run.
  ASSERT_EQ(S_OK, config->SetBackingFileCount(6, 8));
  ASSERT_EQ(S_OK, config->SetBackingFileDuration(2));
  ASSERT_EQ(S_OK, config->SetDirectory(Utf8ToUtf16((GraphHome() / "buffers").string()).c_str()));

  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<CFilePushSource> file = MakeObject<CFilePushSource>();
  // TestStream() above has left this file on disk; the graph reads the same stream from there.
  ASSERT_EQ(S_OK, file->Load(Utf8ToUtf16((GraphHome() / "source.ts").string()).c_str()));
  ComPtr<CMpeg2Demultiplexer> demux = MakeObject<CMpeg2Demultiplexer>();
  ComPtr<StreamBufferSink> sink = MakeObject<StreamBufferSink>();
  ASSERT_EQ(S_OK, sink->SetHKEY(key));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, graph->AddFilter(file.Get(), u"File"));
  ASSERT_EQ(S_OK, graph->AddFilter(demux.Get(), u"Demux"));
  ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), u"StreamBufferSink"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(file->GetPin(0), demux->GetPin(0), nullptr));
  // ffmpeg's PIDs: video 0x100, audio 0x101.
  struct Output {
    const char16_t* name;
    const GUID* major;
    const GUID* sub;
    ULONG pid;
  };
  const Output outputs[] = {{u"Video", &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, 0x100},
                            {u"Audio", &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload, 0x101}};
  int sinkPin = 0;
  for (const Output& output : outputs) {
    CMediaType mt(output.major);
    mt.SetSubtype(output.sub);
    ComPtr<IPin> pin;
    // A copy in a string of its own, because CreateOutputPin() takes a pointer to characters that
    // are not const.
    std::u16string name = output.name;
    ASSERT_EQ(S_OK, demux->CreateOutputPin(&mt, name.data(), &pin));
    ComPtr<IMPEG2PIDMap> map;
    ASSERT_EQ(S_OK, pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)));
    ULONG pid = output.pid;
    ASSERT_EQ(S_OK, map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM));
    // Each connection makes the sink offer another free pin, so the counter reaches pin 1 only
    // once it exists.
    ASSERT_EQ(S_OK, graph->ConnectDirect(pin.Get(), sink->GetPin(sinkPin++), nullptr));
  }
  const std::string stub = (GraphHome() / "analog.sbs").string();
  // Locked after both connections, so that the profile holds two streams, as the next check
  // demands.
  ASSERT_EQ(S_OK, sink->LockProfile(Utf8ToUtf16(stub).c_str()));
  ASSERT_EQ(sink->Ring()->Profile().streams.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(RunToCompletion(graph.Get()));

  // The analog path records a program stream; the digital one names a transport stream.
  struct Recording {
    const char* name;
    const char* format;
  };
  for (const Recording& r : {Recording{"analog.mpg", "mpeg"}, Recording{"digital.ts", "mpegts"}}) {
    const std::string recording = (GraphHome() / r.name).string();
    ComPtr<IUnknown> recorder;
    ASSERT_EQ(S_OK, sink->CreateRecorder(Utf8ToUtf16(recording).c_str(), 0, &recorder)) << r.name;
    ComPtr<IStreamBufferRecordControl> control;
    ASSERT_EQ(S_OK, recorder->QueryInterface(IID_IStreamBufferRecordControl, reinterpret_cast<void**>(&control)));
    // A negative start means before the end of the buffer: four seconds back.
    REFERENCE_TIME back = -4 * kGraphSecond;
    ASSERT_EQ(S_OK, control->Start(&back)) << r.name;
    // Stopped right after the start: the graph has finished, so all of the recording comes from
    // data already in the buffer.
    ASSERT_EQ(S_OK, control->Stop(0)) << r.name;
    HRESULT status = E_FAIL;
    ASSERT_EQ(S_OK, control->GetRecordingStatus(&status, nullptr, nullptr));
    EXPECT_EQ(S_OK, status) << r.name;
    // The recorder is released before ffprobe opens the file.
    recorder = nullptr;
    const std::string probe = RunCommand(
        "ffprobe -v error -show_entries stream=codec_name -show_entries format=format_name,duration -of csv=p=0 '" +
        recording + "'");
    EXPECT_NE(probe.find("mpeg2video"), std::string::npos) << r.name << ": " << probe;
    EXPECT_NE(probe.find("mp2"), std::string::npos) << r.name << ": " << probe;
    // The comma matters: "mpeg" alone would also match "mpeg2video" or "mpegts", while "mpeg,"
    // matches only the format field in front of the duration.
    EXPECT_NE(probe.find(std::string(r.format) + ","), std::string::npos) << r.name << ": " << probe;
    // Four seconds back from the end, from the video sync point before that.
    const double seconds = std::atof(probe.substr(probe.rfind(',') + 1).c_str());
    EXPECT_GT(seconds, 3.5) << r.name << ": " << probe;
    EXPECT_LT(seconds, 5.5) << r.name << ": " << probe;
  }
  graph->RemoveFilter(sink.Get());
}

TEST(StreamBufferGraph, EngineClassesAreCreatableAsTheCatalogueAsks) {
  // Registers the class objects with this process, so that the CoCreateInstance() calls below can
  // find them.
  ASSERT_EQ(S_OK, RegisterStockClassObjects());
  ComPtr<IStreamBufferConfigure3> config;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_StreamBufferConfig, nullptr, CLSCTX_ALL, IID_IStreamBufferConfigure3,
                                   reinterpret_cast<void**>(&config)));
  ComPtr<IStreamBufferConfigure> plain;
  EXPECT_EQ(S_OK, config->QueryInterface(IID_IStreamBufferConfigure, reinterpret_cast<void**>(&plain)));
  ComPtr<IStreamBufferInitialize> initialize;
  EXPECT_EQ(S_OK, config->QueryInterface(IID_IStreamBufferInitialize, reinterpret_cast<void**>(&initialize)));
  EXPECT_EQ(S_OK, config->SetNamespace(nullptr));
  // A class and one interface it must offer. The source is listed three times, once for each way
  // it is used: with a sink, with a file and for seeking.
  struct Filter {
    const CLSID* clsid;
    const IID* iid;
  };
  for (const Filter& f : {Filter{&CLSID_StreamBufferSink, &IID_IStreamBufferSink},
                          Filter{&CLSID_StreamBufferSource, &IID_IStreamBufferSource},
                          Filter{&CLSID_StreamBufferSource, &IID_IFileSourceFilter},
                          Filter{&CLSID_StreamBufferSource, &IID_IMediaSeeking}}) {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(*f.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)));
    // The filter must report the class it was created by, since a saved graph names its filters by
    // that id.
    CLSID reported;
    filter->GetClassID(&reported);
    EXPECT_EQ(*f.clsid, reported);
    ComPtr<IUnknown> part;
    EXPECT_EQ(S_OK, filter->QueryInterface(*f.iid, reinterpret_cast<void**>(&part)));
    ComPtr<IStreamBufferInitialize> init;
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IStreamBufferInitialize, reinterpret_cast<void**>(&init)));
  }
}
