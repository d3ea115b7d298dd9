// Time-shift through the stock catalogue alone, as the graphs use it: a stream made by ffmpeg
// runs through the demultiplexer into the sink, a source opened on the stub plays it back with
// seek, pause and rate, the recorder's file plays in a second source with the same samples and
// times, and the engine's registry key holds only what the engine wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graph/core/msfilters.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/dshow/sbe/stream_buffer_config.h"
#include "platform/dshow/sbe/stream_buffer_source.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace fs = std::filesystem;

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;
constexpr const char16_t* kSbeKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\SBE";
// ffmpeg's PIDs for the first video and audio stream of a transport stream.
constexpr ULONG kVideoPid = 0x100, kAudioPid = 0x101;

class CatalogueTimeShift : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = MakeProcessHome("graph-sbe-catalogue-test");
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    // The user's documents folder as the XDG user-dirs file names it, not the default one.
    fs::create_directories(home_ / "Dokumente");
    SetDocumentsDir("$HOME/Dokumente");
    RegisterStockClassObjects();
  }
  static void TearDownTestSuite() { unsetenv("XDG_CONFIG_HOME"); }
  static void SetDocumentsDir(const std::string& value) {
    fs::create_directories(home_ / ".config");
    std::ofstream(home_ / ".config" / "user-dirs.dirs") << "# written by the test\nXDG_DOCUMENTS_DIR=\"" << value
                                                        << "\"\n";
  }
  static fs::path home_;
};
fs::path CatalogueTimeShift::home_;

// One stream as a renderer got it: each sample's bytes, sync flag and time.
struct Stream {
  std::vector<std::vector<BYTE>> samples;
  std::vector<bool> sync;
  std::vector<REFERENCE_TIME> times;
};

Stream Collect(const CapturingRenderer& renderer) {
  Stream stream;
  for (const CapturedSample& s : renderer.samples) {
    stream.samples.push_back(s.bytes);
    stream.sync.push_back(s.syncPoint);
    stream.times.push_back(s.timed ? s.start : -1);
  }
  return stream;
}

IPin* PinOf(IBaseFilter* filter, int index) { return dynamic_cast<CBaseFilter*>(filter)->GetPin(index); }

// A video and an audio output of `demux` for the PIDs of a transport stream, each to a renderer.
void MapElementaryPins(IBaseFilter* demux, std::vector<ComPtr<IPin>>* pins) {
  ComPtr<IMpeg2Demultiplexer> demuxer;
  ASSERT_EQ(S_OK, demux->QueryInterface(IID_IMpeg2Demultiplexer, reinterpret_cast<void**>(&demuxer)));
  struct Output {
    const char16_t* name;
    const GUID* major;
    const GUID* sub;
    ULONG pid;
  };
  for (const Output& o : {Output{u"Video", &MEDIATYPE_Video, &MEDIASUBTYPE_MPEG2_VIDEO, kVideoPid},
                          Output{u"Audio", &MEDIATYPE_Audio, &MEDIASUBTYPE_MPEG1AudioPayload, kAudioPid}}) {
    CMediaType mt(o.major);
    mt.SetSubtype(o.sub);
    std::u16string name = o.name;
    ComPtr<IPin> pin;
    ASSERT_EQ(S_OK, demuxer->CreateOutputPin(&mt, name.data(), &pin));
    ASSERT_EQ(S_OK, CMSFilters::MapPinPid(pin.Get(), o.pid, MEDIA_ELEMENTARY_STREAM));
    pins->push_back(pin);
  }
}

// A transport-stream file played through a catalogue's demultiplexer: what each stream gives.
void PlayFile(const fs::path& path, Stream out[2]) {
  CMSFilters filters;
  auto graph = MakeObject<CFilterGraph>();
  auto file = MakeObject<CFilePushSource>();
  ASSERT_EQ(S_OK, file->Load(Utf8ToUtf16(path.string()).c_str()));
  ASSERT_EQ(S_OK, filters.CreateDemux());
  ComPtr<IBaseFilter> demux = filters.GetDemux();
  ASSERT_EQ(S_OK, graph->AddFilter(file.Get(), u"File"));
  ASSERT_EQ(S_OK, graph->AddFilter(demux.Get(), filters.GetDemuxName()));
  ASSERT_EQ(S_OK, graph->ConnectDirect(file->GetPin(0), PinOf(demux.Get(), 0), nullptr));
  std::vector<ComPtr<IPin>> outputs;
  ASSERT_NO_FATAL_FAILURE(MapElementaryPins(demux.Get(), &outputs));
  ComPtr<CapturingRenderer> renderers[2] = {MakeObject<CapturingRenderer>(), MakeObject<CapturingRenderer>()};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(S_OK, graph->AddFilter(renderers[i].Get(), i == 0 ? u"Video" : u"Audio"));
    ASSERT_EQ(S_OK, graph->ConnectDirect(outputs[i].Get(), renderers[i]->GetPin(0), nullptr));
  }
  ASSERT_NO_FATAL_FAILURE(RunToCompletion(graph.Get()));
  for (int i = 0; i < 2; ++i) out[i] = Collect(*renderers[i]);
}

// The name, type and bytes of every value under a key, and its subkey count.
struct KeyContents {
  std::map<std::u16string, std::pair<DWORD, std::vector<BYTE>>> values;
  DWORD subkeys = 0;
};

KeyContents ReadKey(HKEY root, const std::u16string& path) {
  KeyContents contents;
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return contents;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &contents.subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr);
  for (DWORD index = 0;; ++index) {
    WCHAR name[256];
    DWORD nameLength = 256, type = 0, size = 4096;
    std::vector<BYTE> data(size);
    if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS) break;
    data.resize(size);
    contents.values[std::u16string(name, nameLength)] = {type, data};
  }
  RegCloseKey(key);
  return contents;
}

// The stub's name as the sink makes it: "MMDD_HHMMSS.ms".
bool IsStubName(const std::string& name) {
  if (name.size() != 14 || name[4] != '_' || name.compare(11, 3, ".ms") != 0) return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 7, 8, 9, 10})
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

// Advances the virtual clock in steps, letting the playback thread keep up, until `done`.
template <class Pred>
bool Play(VirtualClock& clock, Pred done, int steps = 400, uint64_t stepMs = 50) {
  for (int i = 0; i < steps && !done(); ++i) {
    clock.Advance(stepMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  for (int i = 0; i < 200 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

// Real time for the playback thread to deliver what is due on the stopped virtual clock: until
// nothing more arrives for a while.
void Settle(StreamBufferSource* player) {
  uint64_t seen = player->DeliveredCount();
  for (int quiet = 0, i = 0; quiet < 4 && i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const uint64_t now = player->DeliveredCount();
    quiet = now == seen ? quiet + 1 : 0;
    seen = now;
  }
}

}  // namespace

TEST_F(CatalogueTimeShift, StreamIsBufferedPlayedBackAndRecordedToAFileThatPlaysTheSame) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  const fs::path source = home_ / "live.ts";
  ASSERT_TRUE(dshow_testing::MakeTransportStream(source, 4));

  // The live chain: the file through the demultiplexer into the sink, one pin per stream.
  CMSFilters filters;
  auto graph = MakeObject<CFilterGraph>();
  auto file = MakeObject<CFilePushSource>();
  ASSERT_EQ(S_OK, file->Load(Utf8ToUtf16(source.string()).c_str()));
  auto demux = MakeObject<CMpeg2Demultiplexer>();
  ASSERT_EQ(S_OK, graph->AddFilter(file.Get(), u"File"));
  ASSERT_EQ(S_OK, graph->AddFilter(demux.Get(), u"Demux"));
  ASSERT_EQ(S_OK, graph->ConnectDirect(file->GetPin(0), demux->GetPin(0), nullptr));
  std::vector<ComPtr<IPin>> live;
  ASSERT_NO_FATAL_FAILURE(MapElementaryPins(demux.Get(), &live));
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  ComPtr<IBaseFilter> sink = filters.GetStreamBufferSink();
  ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), filters.GetStreamBufferSinkName()));
  for (int i = 0; i < 2; ++i) ASSERT_EQ(S_OK, graph->ConnectDirect(live[i].Get(), PinOf(sink.Get(), i), nullptr));

  const fs::path buffers = home_ / "Videos" / "timeshift";
  fs::create_directories(buffers);
  ASSERT_EQ(S_OK, filters.SetSbeConfig(Utf8ToUtf16(buffers.string() + "/").c_str(), 7200, 4, 6));
  {
    VirtualClock clock(1783397045000LL);  // 7 July 2026, 04:04:05 UTC
    ASSERT_EQ(S_OK, filters.InitializeSbeSink());
  }
  const std::string stub = filters.GetSbeFileName();
  EXPECT_EQ(stub, (home_ / "Dokumente" / "0707_040405.ms").string());
  EXPECT_TRUE(IsStubName(fs::path(stub).filename().string())) << stub;
  EXPECT_TRUE(fs::is_regular_file(stub));

  // The user saves to disk as the graph starts; the whole stream runs in.
  const fs::path saved = home_ / "Videos" / "saved.ts";
  ASSERT_EQ(S_OK, filters.CreateSbeRecorder(Utf8ToUtf16(saved.string()).c_str()));
  ASSERT_EQ(S_OK, filters.StartSbeRecorder(0));
  ASSERT_NO_FATAL_FAILURE(RunToCompletion(graph.Get()));
  ASSERT_EQ(S_OK, filters.StopSbeRecorder(0));
  // Backing files went to the configured folder, not beside the stub.
  EXPECT_FALSE(fs::is_empty(buffers));

  // Playback through a source opened on the stub, on the virtual clock.
  VirtualClock clock;
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSource());
  ASSERT_EQ(S_OK, filters.InitializeSbeSourceEx(Utf8ToUtf16(stub).c_str()));
  ComPtr<IBaseFilter> sourceFilter = filters.GetStreamBufferSource();
  auto* player = dynamic_cast<StreamBufferSource*>(sourceFilter.Get());
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->GetPinCount(), 2);
  auto playback = MakeObject<CFilterGraph>();
  ComPtr<CapturingRenderer> renderers[2] = {MakeObject<CapturingRenderer>(), MakeObject<CapturingRenderer>()};
  ASSERT_EQ(S_OK, playback->AddFilter(sourceFilter.Get(), filters.GetStreamBufferSourceName()));
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(S_OK, playback->AddFilter(renderers[i].Get(), i == 0 ? u"Video" : u"Audio"));
    ASSERT_EQ(S_OK, playback->ConnectDirect(player->GetPin(i), renderers[i]->GetPin(0), nullptr));
  }
  // The buffer is live (its sink is still there), so playback starts at live: the user goes
  // back to its start and plays up to live again.
  LONGLONG earliest = 0, latest = 0;
  ASSERT_EQ(S_OK, player->GetAvailable(&earliest, &latest));
  EXPECT_GE(latest - earliest, 3 * kSecond);
  LONGLONG start = earliest;
  ASSERT_EQ(S_OK, player->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0));
  auto atLive = [&] {
    LONGLONG buffered = 0, playedBytes = 0;
    return player->GetBufferBytes(&buffered, &playedBytes) == S_OK && buffered > 0 && playedBytes == buffered;
  };
  ASSERT_EQ(S_OK, playback->Run());
  ASSERT_TRUE(Play(clock, atLive));
  Settle(player);
  ASSERT_EQ(S_OK, playback->Stop());
  const Stream played[2] = {Collect(*renderers[0]), Collect(*renderers[1])};
  ASSERT_GT(played[0].samples.size(), 90u);  // 4 s at 25 pictures a second
  ASSERT_GT(played[1].samples.size(), 10u);

  // What the stream holds, and what a second source plays from the recording.
  Stream original[2], recorded[2];
  ASSERT_NO_FATAL_FAILURE(PlayFile(source, original));
  ASSERT_NO_FATAL_FAILURE(PlayFile(saved, recorded));

  // Every sample (the first pictures and the audio before them too) with the stream's own
  // times in the recording, and with the same distances in the time-shift playback, whose
  // time line starts at zero.
  std::optional<REFERENCE_TIME> offset;
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE(s == 0 ? "video" : "audio");
    const Stream& want = original[s];
    ASSERT_FALSE(want.samples.empty());
    ASSERT_EQ(played[s].samples.size(), want.samples.size());
    ASSERT_EQ(recorded[s].samples.size(), want.samples.size());
    for (size_t i = 0; i < want.samples.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_GE(want.times[i], 0);
      ASSERT_EQ(played[s].samples[i], want.samples[i]);
      ASSERT_EQ(recorded[s].samples[i], want.samples[i]);
      EXPECT_EQ(played[s].sync[i], want.sync[i]);
      EXPECT_EQ(recorded[s].times[i], want.times[i]);
      if (!offset) offset = want.times[i] - played[s].times[i];
      EXPECT_EQ(want.times[i] - played[s].times[i], *offset);
    }
  }

  // Seek two seconds in: the video starts again on a sync point at or before that, flagged.
  for (auto& r : renderers) {
    r->samples.clear();
    r->endOfStreams = 0;
  }
  LONGLONG target = earliest + 2 * kSecond;
  ASSERT_EQ(S_OK, player->SetPositions(&target, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr, 0));
  EXPECT_LE(target, earliest + 2 * kSecond);
  EXPECT_GT(target, earliest + 2 * kSecond - kSecond / 2);  // a picture group is 12 pictures
  ASSERT_EQ(S_OK, playback->Pause());
  ASSERT_EQ(S_OK, playback->Run());
  ASSERT_TRUE(Play(clock, [&] { return player->DeliveredCount() > 0 && !renderers[0]->samples.empty(); }));
  ASSERT_EQ(S_OK, playback->Pause());
  Settle(player);
  {
    const CapturedSample& first = renderers[0]->samples.front();
    EXPECT_TRUE(first.syncPoint);
    EXPECT_TRUE(first.discontinuity);
    // The same picture as in the playback from the start, about two seconds in.
    size_t at = 0;
    while (at < played[0].samples.size() && played[0].samples[at] != first.bytes) ++at;
    ASSERT_LT(at, played[0].samples.size());
    EXPECT_TRUE(played[0].sync[at]);
    EXPECT_GT(played[0].times[at], 2 * kSecond - 7 * kSecond / 10) << "picked at " << at;
    EXPECT_LE(played[0].times[at], 2 * kSecond + kSecond / 10) << "picked at " << at;
  }

  // Paused, the clock runs on and nothing moves; running again goes on from there.
  LONGLONG pausedAt = 0;
  ASSERT_EQ(S_OK, player->GetCurrentPosition(&pausedAt));
  const uint64_t delivered = player->DeliveredCount();
  clock.Advance(2000);
  Settle(player);
  LONGLONG still = 0;
  ASSERT_EQ(S_OK, player->GetCurrentPosition(&still));
  EXPECT_EQ(still, pausedAt);
  EXPECT_EQ(player->DeliveredCount(), delivered);

  // At four times the rate, a quarter second of clock plays a second of the buffer.
  ASSERT_EQ(S_OK, player->SetRate(4.0));
  double rate = 0;
  ASSERT_EQ(S_OK, player->GetRate(&rate));
  EXPECT_EQ(rate, 4.0);
  EXPECT_EQ(E_INVALIDARG, player->SetRate(0.0));
  ASSERT_EQ(S_OK, playback->Run());
  for (int i = 0; i < 10; ++i) {
    clock.Advance(25);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Settle(player);
  LONGLONG after = 0;
  ASSERT_EQ(S_OK, player->GetCurrentPosition(&after));
  EXPECT_GT(player->DeliveredCount(), delivered);
  EXPECT_NEAR(static_cast<double>(after - pausedAt), 1.0 * kSecond, 0.2 * kSecond);
  ASSERT_EQ(S_OK, playback->Stop());

  playback->RemoveFilter(sourceFilter.Get());
  graph->RemoveFilter(sink.Get());
  player = nullptr;
  sourceFilter = nullptr;
  sink = nullptr;
  filters.ReleaseAll();
}

TEST_F(CatalogueTimeShift, NamespaceKeyHoldsOnlyWhatTheEngineWrote) {
  const std::u16string folder = Utf8ToUtf16((home_ / "buffers").string());
  fs::create_directories(home_ / "buffers");
  RegDeleteTreeW(HKEY_CURRENT_USER, kSbeKey);
  CMSFilters filters;
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  ASSERT_EQ(S_OK, filters.SetSbeConfig(folder.c_str(), 7200, 4, 6));
  std::u16string directory;
  DWORD minFiles = 0, maxFiles = 0, seconds = 0;
  ASSERT_EQ(S_OK, filters.GetSbeConfig(&directory, &minFiles, &maxFiles, &seconds));
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSource());

  // What the engine alone writes for the same settings under a key of its own.
  const std::u16string reference = u"Software\\Corvexa Tests\\SBE reference";
  RegDeleteTreeW(HKEY_CURRENT_USER, reference.c_str());
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CURRENT_USER, reference.c_str(), &key));
  {
    auto config = MakeObject<StreamBufferConfig>();
    ASSERT_EQ(S_OK, config->SetHKEY(key));
    ASSERT_EQ(S_OK, config->SetBackingFileCount(4, 6));
    ASSERT_EQ(S_OK, config->SetBackingFileDuration(7200));
    ASSERT_EQ(S_OK, config->SetDirectory(folder.c_str()));
  }
  RegCloseKey(key);

  const KeyContents engine = ReadKey(HKEY_CURRENT_USER, reference);
  const KeyContents ours = ReadKey(HKEY_CURRENT_USER, kSbeKey);
  ASSERT_FALSE(engine.values.empty());
  EXPECT_EQ(ours.subkeys, 0u);
  EXPECT_EQ(ours.values.size(), engine.values.size());
  for (const auto& [name, value] : engine.values) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    auto found = ours.values.find(name);
    ASSERT_NE(found, ours.values.end());
    EXPECT_EQ(found->second.first, value.first);
    EXPECT_EQ(found->second.second, value.second);
  }
  for (const auto& [name, value] : ours.values) EXPECT_TRUE(engine.values.count(name)) << Utf16ToUtf8(name);
}

TEST_F(CatalogueTimeShift, RecorderAnswersOkWhateverTheEngineSaysAndGoesWithItsSink) {
  CMSFilters filters;
  auto graph = MakeObject<CFilterGraph>();
  auto upstream = MakeObject<MemorySource>();
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  ComPtr<IBaseFilter> sink = filters.GetStreamBufferSink();
  ASSERT_EQ(S_OK, graph->AddFilter(upstream.Get(), u"Upstream"));
  ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), filters.GetStreamBufferSinkName()));
  ASSERT_EQ(S_OK, graph->ConnectDirect(upstream->GetPin(0), PinOf(sink.Get(), 0), nullptr));
  fs::create_directories(home_ / "recorder");
  ASSERT_EQ(S_OK, filters.SetSbeConfig(Utf8ToUtf16((home_ / "recorder").string()).c_str(), 7200, 4, 6));
  {
    VirtualClock clock(1772528707000LL);  // 3 March 2026, 09:05:07 UTC
    ASSERT_EQ(S_OK, filters.InitializeSbeSink());
  }
  const std::string stub = filters.GetSbeFileName();
  ASSERT_EQ(stub, (home_ / "Dokumente" / "0303_090507.ms").string());
  ASSERT_TRUE(fs::exists(stub));

  // The engine refuses a recording whose folder is missing, and a second start or stop; the
  // catalogue answers S_OK all the same.
  const fs::path nowhere = home_ / "missing" / "saved.ts";
  {
    ComPtr<IStreamBufferSink> engine;
    ASSERT_EQ(S_OK, sink->QueryInterface(IID_IStreamBufferSink, reinterpret_cast<void**>(&engine)));
    ComPtr<IUnknown> recorder;
    ASSERT_EQ(S_OK, engine->CreateRecorder(Utf8ToUtf16(nowhere.string()).c_str(), RECORDING_TYPE_CONTENT, &recorder));
    ComPtr<IStreamBufferRecordControl> control;
    ASSERT_EQ(S_OK, recorder->QueryInterface(IID_IStreamBufferRecordControl, reinterpret_cast<void**>(&control)));
    REFERENCE_TIME start = 0;
    EXPECT_TRUE(FAILED(control->Start(&start)));
  }
  ASSERT_EQ(S_OK, filters.CreateSbeRecorder(Utf8ToUtf16(nowhere.string()).c_str()));
  EXPECT_EQ(S_OK, filters.StartSbeRecorder(0));
  EXPECT_EQ(S_OK, filters.StopSbeRecorder(0));
  EXPECT_FALSE(fs::exists(nowhere));
  const fs::path saved = home_ / "recorder" / "saved.ts";
  ASSERT_EQ(S_OK, filters.CreateSbeRecorder(Utf8ToUtf16(saved.string()).c_str()));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(S_OK, filters.StartSbeRecorder(0));
    EXPECT_EQ(S_OK, filters.StopSbeRecorder(0));
  }
  EXPECT_TRUE(fs::exists(saved));

  // A new sink in place of the old one drops the old recorder with it, so nothing holds the
  // old buffer: its stub goes, and no recorder is left to start on it.
  graph->RemoveFilter(sink.Get());
  sink = nullptr;
  ASSERT_TRUE(filters.HasSbeRecorder());
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  EXPECT_FALSE(filters.HasSbeRecorder());
  EXPECT_EQ(E_FAIL, filters.StartSbeRecorder(0));
  EXPECT_FALSE(fs::exists(stub));
  EXPECT_EQ(filters.GetSbeFileName(), stub);  // the name stays until the next stub is made
  filters.ReleaseAll();
}

TEST_F(CatalogueTimeShift, BackingFileBoundsAtTheirEdgesAndARefusedCountKeepsWhatWasStored) {
  const std::u16string folder = Utf8ToUtf16((home_ / "edges").string());
  fs::create_directories(home_ / "edges");
  CMSFilters filters;
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  struct Case {
    DWORD seconds, minFiles, maxFiles;
    DWORD wantSeconds, wantMin, wantMax;
  };
  const Case cases[] = {
      {15, 4, 6, 15, 4, 6},                       // the lowest values pass as they are
      {16, 5, 7, 16, 5, 7},                       // the first ones the rule leaves alone
      {7200, 99, 101, 7200, 99, 101},             // the last ones it leaves alone
      {7200, 100, 102, 7200, 100, 102},           // the highest
      {7200, 101, 103, 7200, 100, 102},           // past them
      {7200, 0xFFFFFFFF, 0xFFFFFFFF, 7200, 100, 102},  // unsigned: no wrap to a small count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " " << c.minFiles << " " << c.maxFiles);
    ASSERT_EQ(S_OK, filters.SetSbeConfig(folder.c_str(), c.seconds, c.minFiles, c.maxFiles));
    DWORD minFiles = 0, maxFiles = 0, seconds = 0;
    ASSERT_EQ(S_OK, filters.GetSbeConfig(nullptr, &minFiles, &maxFiles, &seconds));
    EXPECT_EQ(seconds, c.wantSeconds);
    EXPECT_EQ(minFiles, c.wantMin);
    EXPECT_EQ(maxFiles, c.wantMax);
  }
  // A minimum above the maximum after the bounds: the engine refuses it and keeps what it had.
  ASSERT_EQ(S_OK, filters.SetSbeConfig(folder.c_str(), 600, 10, 20));
  EXPECT_EQ(E_FAIL, filters.SetSbeConfig(Utf8ToUtf16((home_ / "elsewhere").string()).c_str(), 900, 50, 8));
  std::u16string directory;
  DWORD minFiles = 0, maxFiles = 0, seconds = 0;
  ASSERT_EQ(S_OK, filters.GetSbeConfig(&directory, &minFiles, &maxFiles, &seconds));
  EXPECT_EQ(minFiles, 10u);
  EXPECT_EQ(maxFiles, 20u);
  EXPECT_EQ(seconds, 600u);
  EXPECT_EQ(directory, folder);
  // Only the two counts are asked for together: one alone is not read.
  minFiles = 77;
  EXPECT_EQ(S_OK, filters.GetSbeConfig(nullptr, &minFiles, nullptr, nullptr));
  EXPECT_EQ(minFiles, 77u);
}

TEST_F(CatalogueTimeShift, StubPathPastThePathLimitIsRefusedNotCut) {
  // A Documents folder so deep that the stub's full path passes 259 characters.
  fs::path deep = home_ / "deep";
  while (deep.string().size() < 250) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  SetDocumentsDir(deep.string());
  CMSFilters filters;
  auto graph = MakeObject<CFilterGraph>();
  auto upstream = MakeObject<MemorySource>();
  ASSERT_EQ(S_OK, filters.CreateStreamBufferSink());
  ComPtr<IBaseFilter> sink = filters.GetStreamBufferSink();
  ASSERT_EQ(S_OK, graph->AddFilter(upstream.Get(), u"Upstream"));
  ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), filters.GetStreamBufferSinkName()));
  ASSERT_EQ(S_OK, graph->ConnectDirect(upstream->GetPin(0), PinOf(sink.Get(), 0), nullptr));
  ASSERT_EQ(S_OK, filters.SetSbeConfig(Utf8ToUtf16((home_ / "edges").string()).c_str(), 7200, 4, 6));
  const HRESULT hr = filters.InitializeSbeSink();
  SetDocumentsDir("$HOME/Dokumente");
  EXPECT_EQ(E_FAIL, hr);
  EXPECT_TRUE(filters.GetSbeFileName().empty());  // no name of a file that is not there
  EXPECT_TRUE(fs::is_empty(deep));                // and no stub under a cut name
  // The same sink locks fine once the folder fits.
  EXPECT_EQ(S_OK, filters.InitializeSbeSink());
  EXPECT_TRUE(fs::exists(filters.GetSbeFileName()));
  graph->RemoveFilter(sink.Get());
}

// Two tuners start their time-shift in the same second: each sink gets a stub of its own, so
// one's playback never opens the other's buffer, and closing one leaves the other's stub.
TEST_F(CatalogueTimeShift, SinksLockedInTheSameSecondGetStubsOfTheirOwn) {
  struct Tuner {
    CMSFilters filters;
    ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
    ComPtr<MemorySource> upstream = MakeObject<MemorySource>();
    ComPtr<IBaseFilter> sink;
  };
  Tuner tuners[2];
  fs::create_directories(home_ / "tuners");
  for (Tuner& tuner : tuners) {
    ASSERT_EQ(S_OK, tuner.filters.CreateStreamBufferSink());
    tuner.sink = tuner.filters.GetStreamBufferSink();
    ASSERT_EQ(S_OK, tuner.graph->AddFilter(tuner.upstream.Get(), u"Upstream"));
    ASSERT_EQ(S_OK, tuner.graph->AddFilter(tuner.sink.Get(), tuner.filters.GetStreamBufferSinkName()));
    ASSERT_EQ(S_OK, tuner.graph->ConnectDirect(tuner.upstream->GetPin(0), PinOf(tuner.sink.Get(), 0), nullptr));
    ASSERT_EQ(S_OK, tuner.filters.SetSbeConfig(Utf8ToUtf16((home_ / "tuners").string()).c_str(), 7200, 4, 6));
  }
  {
    VirtualClock clock(1772528707000LL);  // 3 March 2026, 09:05:07 UTC, for both
    for (Tuner& tuner : tuners) ASSERT_EQ(S_OK, tuner.filters.InitializeSbeSink());
  }
  const std::string first = tuners[0].filters.GetSbeFileName(), second = tuners[1].filters.GetSbeFileName();
  EXPECT_EQ(first, (home_ / "Dokumente" / "0303_090507.ms").string());
  EXPECT_EQ(second, (home_ / "Dokumente" / "0303_090507_2.ms").string());
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));

  // The second tuner closes: the first one's stub is still there and still plays its buffer.
  tuners[1].graph->RemoveFilter(tuners[1].sink.Get());
  tuners[1].sink = nullptr;
  tuners[1].filters.ReleaseAll();
  EXPECT_FALSE(fs::exists(second));
  ASSERT_TRUE(fs::exists(first));
  CMSFilters playback;
  ASSERT_EQ(S_OK, playback.CreateStreamBufferSource());
  EXPECT_EQ(S_OK, playback.InitializeSbeSourceEx(Utf8ToUtf16(first).c_str()));
  playback.ReleaseAll();
  tuners[0].graph->RemoveFilter(tuners[0].sink.Get());
  tuners[0].filters.ReleaseAll();
}
