// The TimeShift filter between a byte source and a capturing renderer: what it keeps in its ring
// file and hands on, the sizes and positions it reports, pause, seek and resume, the arguments it
// refuses; a program stream's time stamps moved on after a break, checked with ffprobe.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/program_stream_times.h"
#include "outside/makerfilters/tests/maker_test_support.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/win32/utf.h"
#include "platform/testing/eventually.h"
#include "platform/testing/run_command.h"

namespace {

using namespace maker_testing;
constexpr LONGLONG kMB = 1 << 20;

std::string Capture(const std::string& command) { return RunCommand(command + " 2>/dev/null"); }

LONGLONG Held(ITimeShiftFilter* shift) {
  LONGLONG bytes = -1;
  EXPECT_EQ(shift->GetStatus(reinterpret_cast<LONG*>(&bytes)), S_OK);
  return bytes;
}

LONGLONG ReadPosition(ITimeShiftFilter* shift) {
  LONGLONG bytes = -1;
  EXPECT_EQ(shift->Method6(reinterpret_cast<LONG*>(&bytes)), S_OK);
  return bytes;
}

// Source -> TimeShift -> capturing renderer (or nothing behind the TimeShift filter).
struct Chain {
  ComPtr<CFilterGraph> graph = MakeObject<CFilterGraph>();
  ComPtr<MemorySource> source = MakeObject<MemorySource>();
  ComPtr<CapturingRenderer> sink = MakeObject<CapturingRenderer>();
  ComPtr<IBaseFilter> filter;
  ComPtr<ITimeShiftFile> shift;
  std::mutex lock;
  std::vector<BYTE> received;
  std::vector<size_t> breaks;  // offsets in `received` of samples marked as a discontinuity

  Chain(std::vector<BYTE> data, LONG chunk, const GUID& subtype, bool withSink) {
    filter = Create(CLSID_CorvexaTimeShift);
    shift = filter.As<ITimeShiftFile>();
    source->SetData(std::move(data), chunk);
    source->SetSubtype(subtype);
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(filter.Get(), u"TimeShift");
    EXPECT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(filter.Get(), PINDIR_INPUT), nullptr), S_OK);
    if (withSink) {
      graph->AddFilter(sink.Get(), u"Sink");
      EXPECT_EQ(graph->ConnectDirect(Pin(filter.Get(), PINDIR_OUTPUT), PinAt(sink.Get(), 0), nullptr), S_OK);
      sink->onSample = [this] {
        std::lock_guard hold(lock);
        const CapturedSample& sample = sink->samples.back();
        if (sample.discontinuity) breaks.push_back(received.size());
        received.insert(received.end(), sample.bytes.begin(), sample.bytes.end());
      };
    }
  }
  ~Chain() { graph->Stop(); }
  size_t ReceivedSize() {
    std::lock_guard hold(lock);
    return received.size();
  }
};

class TimeShift : public MakerFilterTest {
 protected:
  static std::u16string Wide(const fs::path& path) { return Utf8ToUtf16(path.string()); }
};

// Every byte goes to the ring file and comes out again, in order; the sizes read as bytes.
TEST_F(TimeShift, KeepsTheStreamInItsFileAndHandsItOnUnchanged) {
  const fs::path file = Folder("whole") / "buffer.tsb";
  const std::vector<BYTE> data = Pattern(300000, 777);
  Chain chain(data, 4096, MEDIASUBTYPE_MPEG2_TRANSPORT, true);
  ASSERT_EQ(chain.shift->SetFile(Wide(file).c_str(), 0, 1, 0, 1, 0), S_OK);  // 1 MB, kept
  WCHAR name[260] = {};
  ASSERT_EQ(chain.shift->GetFileName(name), S_OK);
  EXPECT_EQ(std::u16string(name), Wide(file));
  LONG record[64] = {};
  ASSERT_EQ(chain.shift->Method4(record), S_OK);
  EXPECT_EQ(record[2], 1);      // the size in MB, after the name's place and a reserved value
  EXPECT_EQ(record[4] & 1, 1);  // the keep flag where the graph objects read it
  RunToCompletion(chain.graph.Get());
  EXPECT_EQ(chain.received, data);
  EXPECT_EQ(Held(chain.shift.Get()), 300000);
  EXPECT_EQ(ReadPosition(chain.shift.Get()), 300000);
}

// Past the ring's size the oldest bytes give way: the file holds the newest megabyte, at the
// offsets of their stream positions, and positions count from the oldest byte held.
TEST_F(TimeShift, AFullRingKeepsTheNewestBytesAndBoundsTheSeek) {
  const fs::path file = Folder("ring") / "ring.tsb";
  const std::vector<BYTE> data = Pattern(static_cast<size_t>(kMB * 5 / 2));
  Chain chain(data, 65536, MEDIASUBTYPE_MPEG2_TRANSPORT, false);  // a sink: the reader stays still
  ASSERT_EQ(chain.shift->SetFile(Wide(file).c_str(), 0, 1, 0, 1, 0), S_OK);
  RunToCompletion(chain.graph.Get());
  EXPECT_EQ(Held(chain.shift.Get()), kMB);
  const std::vector<BYTE> ring = ReadFile(file);
  ASSERT_EQ(ring.size(), static_cast<size_t>(kMB));
  for (size_t position = data.size() - kMB; position < data.size(); position += 4099)
    ASSERT_EQ(ring[position % kMB], data[position]) << position;
  struct Case {
    const char* name;
    LONG low, high, flag;
    HRESULT result;
    LONGLONG position;
  } cases[] = {
      {"oldest byte", 0, 0, 1, S_OK, 0},
      {"inside", 1000, 0, 1, S_OK, 1000},
      {"flag 0 counts the same way", 2000, 0, 0, S_OK, 2000},
      {"live end", static_cast<LONG>(kMB), 0, 1, S_OK, kMB},
      {"past the end: the live end", 0x100, 2, 1, S_OK, kMB},
      {"negative", 0, -1, 1, E_INVALIDARG, kMB},
      {"unknown flag", 10, 0, 7, E_INVALIDARG, kMB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chain.shift->SetPosition(c.low, c.high, c.flag), c.result);
    EXPECT_EQ(ReadPosition(chain.shift.Get()), c.position);
  }
  // Another channel: what is held belonged to the last one.
  ASSERT_EQ(chain.filter.As<ITimeShiftRetune>()->AfterRetune(), S_OK);
  EXPECT_EQ(Held(chain.shift.Get()), 0);
  EXPECT_EQ(ReadPosition(chain.shift.Get()), 0);
}

// Paused, the output waits while the input goes on into the ring; a seek back there and a
// resume hand on the stream from that byte, after a break.
TEST_F(TimeShift, PauseHoldsTheOutputAndResumePlaysFromTheSeek) {
  const fs::path file = Folder("pause") / "pause.tsb";
  const std::vector<BYTE> data = Pattern(200000);
  Chain chain(data, 4000, MEDIASUBTYPE_MPEG2_TRANSPORT, true);
  ASSERT_EQ(chain.shift->SetFile(Wide(file).c_str(), 0, 4, 0, 0, 0), S_OK);
  ASSERT_EQ(chain.shift->Pause(), S_OK);
  LONG paused = 0;
  ASSERT_EQ(chain.shift->Method11(&paused), S_OK);
  EXPECT_EQ(paused, 1);
  ASSERT_EQ(chain.graph->Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return Held(chain.shift.Get()) == 200000; }, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(chain.ReceivedSize(), 0u);
  EXPECT_EQ(ReadPosition(chain.shift.Get()), 0);
  ASSERT_EQ(chain.shift->SetPosition(150000, 0, 1), S_OK);
  EXPECT_EQ(ReadPosition(chain.shift.Get()), 150000);
  ASSERT_EQ(chain.shift->Resume(), S_OK);
  ASSERT_EQ(chain.shift->Method11(&paused), S_OK);
  EXPECT_EQ(paused, 0);
  LONG code = 0;
  ASSERT_EQ(chain.graph->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  chain.graph->Stop();
  EXPECT_EQ(chain.received, std::vector<BYTE>(data.begin() + 150000, data.end()));
  ASSERT_FALSE(chain.breaks.empty());
  EXPECT_EQ(chain.breaks.front(), 0u);
  EXPECT_TRUE(fs::exists(file));
  ASSERT_EQ(chain.shift->SetFile(nullptr, 0, 0, 0, 0, 0), S_OK);
  EXPECT_FALSE(fs::exists(file));  // not kept: gone once the filter lets it go
}

// Without a file the stream passes straight through; paused, nothing is kept meanwhile.
TEST_F(TimeShift, WithoutAFileTheStreamPassesThrough) {
  const std::vector<BYTE> data = Pattern(50000);
  Chain chain(data, 1000, MEDIASUBTYPE_MPEG2_TRANSPORT, true);
  RunToCompletion(chain.graph.Get());
  EXPECT_EQ(chain.received, data);
  EXPECT_EQ(Held(chain.shift.Get()), 0);

  Chain paused(data, 1000, MEDIASUBTYPE_MPEG2_TRANSPORT, true);
  ASSERT_EQ(paused.shift->Pause(), S_OK);
  RunToCompletion(paused.graph.Get());
  EXPECT_TRUE(paused.received.empty());
  ASSERT_EQ(paused.shift->Resume(), S_OK);
  RunToCompletion(paused.graph.Get());
  EXPECT_EQ(paused.received, data);  // live again
}

TEST_F(TimeShift, BadArgumentsAreRefused) {
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreateInstance(CLSID_CorvexaTimeShift, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&filter)), S_OK);
  ComPtr<ITimeShiftFile> shift = filter.As<ITimeShiftFile>();
  const fs::path folder = Folder("bad");
  const std::u16string good = Wide(folder / "b.tsb");
  const std::u16string tooLong = Wide(folder / std::string(260, 'x'));
  const std::u16string missing = Wide(folder / "no" / "such" / "b.tsb");
  struct Case {
    const char* name;
    HRESULT result;
  } cases[] = {
      {"empty ring", shift->SetFile(good.c_str(), 0, 0, 0, 0, 0)},
      {"ring past any disk", shift->SetFile(good.c_str(), 0, 0, 0x100, 0, 0)},
      {"name too long", shift->SetFile(tooLong.c_str(), 0, 1, 0, 0, 0)},
      {"empty name", shift->SetFile(u"", 0, 1, 0, 0, 0)},
      {"no such folder", shift->SetFile(missing.c_str(), 0, 1, 0, 0, 0)},
      {"no status out", shift->GetStatus(nullptr)},
      {"no position out", shift->Method6(nullptr)},
      {"no record out", shift->Method4(nullptr)},
      {"no pause out", shift->Method11(nullptr)},
      {"no name out", shift->GetFileName(nullptr)},
      {"zero unit", shift->SetBufferUnit(0)},
      {"unit too large", shift->SetBufferUnit(0x200000)},
      {"negative position", shift->SetPosition(0, -5, 1)},
  };
  const HRESULT expected[] = {E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_INVALIDARG, E_FAIL,
                              E_POINTER,    E_POINTER,    E_POINTER,    E_POINTER,    E_POINTER,
                              E_INVALIDARG, E_INVALIDARG, E_INVALIDARG};
  static_assert(std::size(expected) == std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, expected[i]) << cases[i].name;
  // The unit and packet count read back as set.
  LONG value = 0;
  ASSERT_EQ(shift->SetBufferUnit(0x20000), S_OK);
  ASSERT_EQ(shift->Method16(&value), S_OK);
  EXPECT_EQ(value, 0x20000);
  ASSERT_EQ(shift->SetPacketCount(0x4000), S_OK);
  ASSERT_EQ(shift->Method18(&value), S_OK);
  EXPECT_EQ(value, 0x4000);
  // None of them took a file; a good one does, and a null one lets it go again.
  WCHAR name[260] = {1};
  EXPECT_EQ(shift->GetFileName(name), S_OK);
  EXPECT_EQ(name[0], 0);
  ASSERT_EQ(shift->SetFile(good.c_str(), 0, 1, 0, 0, 0), S_OK);
  EXPECT_TRUE(fs::exists(folder / "b.tsb"));
  ASSERT_EQ(shift->SetFile(nullptr, 0, 0, 0, 0, 0), S_OK);
  EXPECT_FALSE(fs::exists(folder / "b.tsb"));
  EXPECT_EQ(shift->GetFileName(name), S_OK);
  EXPECT_EQ(name[0], 0);
}

// The output is the input's stream: an MPEG-1 system stream reaches the demultiplexer as the
// program stream it reads, never as a transport stream it would find nothing in.
TEST_F(TimeShift, TheOutputOffersTheInputsStreamOnly) {
  struct Case {
    const char* name;
    const GUID* in;
    const GUID* atDemux;
  } cases[] = {
      {"MPEG-1 system stream", &MEDIASUBTYPE_MPEG1System, &MEDIASUBTYPE_MPEG2_PROGRAM},
      {"program stream", &MEDIASUBTYPE_MPEG2_PROGRAM, &MEDIASUBTYPE_MPEG2_PROGRAM},
      {"transport stream", &MEDIASUBTYPE_MPEG2_TRANSPORT, &MEDIASUBTYPE_MPEG2_TRANSPORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain(Pattern(100), 100, *c.in, false);
    ComPtr<IBaseFilter> demux;
    ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&demux)), S_OK);
    chain.graph->AddFilter(demux.Get(), u"Demux");
    IPin* out = Pin(chain.filter.Get(), PINDIR_OUTPUT);
    ASSERT_EQ(chain.graph->ConnectDirect(out, Pin(demux.Get(), PINDIR_INPUT), nullptr), S_OK);
    AM_MEDIA_TYPE type{};
    ASSERT_EQ(out->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, *c.atDemux);
    FreeMediaType(type);
  }
  // A stream of another kind is refused.
  Chain transport(Pattern(100), 100, MEDIASUBTYPE_MPEG2_TRANSPORT, false);
  CMediaType other;
  other.SetType(&MEDIATYPE_Stream);
  other.SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
  EXPECT_EQ(Pin(transport.filter.Get(), PINDIR_OUTPUT)->QueryAccept(&other), S_FALSE);
}

// ---- program streams ----

const fs::path& ProgramStream() {
  static const fs::path path = [] {
    fs::path p = fs::path(TestHome()) / "source.mpg";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 "
                                "-f lavfi -i sine=frequency=440:duration=2 -c:v mpeg2video -g 12 -c:a mp2 -f vob " +
                                p.string();
    return std::system(command.c_str()) == 0 ? p : fs::path();
  }();
  return path;
}

std::string Probe(const fs::path& path, const std::string& entries) {
  return Capture("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + path.string());
}

// Moving every stamp by one second moves what ffprobe reads by one second, and nothing else.
TEST_F(TimeShift, ProgramStreamStampsMoveAsFfprobeReadsThem) {
  ASSERT_FALSE(ProgramStream().empty());
  std::vector<BYTE> bytes = ReadFile(ProgramStream());
  const std::vector<BYTE> original = bytes;
  const size_t walked = ShiftProgramStreamTimes(bytes.data(), bytes.size(), [](uint64_t pts) { return pts + 90000; });
  EXPECT_EQ(walked, bytes.size());
  const fs::path shifted = fs::path(TestHome()) / "shifted.mpg";
  std::ofstream(shifted, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const double before = std::stod(Probe(ProgramStream(), "format=start_time"));
  const double after = std::stod(Probe(shifted, "format=start_time"));
  EXPECT_NEAR(after - before, 1.0, 0.001);
  EXPECT_EQ(Probe(shifted, "stream=codec_name"), Probe(ProgramStream(), "stream=codec_name"));
  // Back by the same amount: the bytes as they were.
  ShiftProgramStreamTimes(bytes.data(), bytes.size(), [](uint64_t pts) { return pts - 90000; });
  EXPECT_EQ(bytes, original);
  // A walk stops before an unfinished unit and at bytes that are no program stream.
  EXPECT_LT(ShiftProgramStreamTimes(bytes.data(), 3000, [](uint64_t pts) { return pts; }), 3000u);
  const BYTE junk[] = {0x47, 0x40, 0x00, 0x10, 0, 0, 1, 0xBA};
  EXPECT_EQ(ShiftProgramStreamTimes(const_cast<BYTE*>(junk), sizeof junk, [](uint64_t pts) { return pts; }), 0u);
}

// The kept ring of a program stream is the stream: ffprobe reads its picture and sound. Played
// again after a pause and a seek back, it starts at a pack, its stamps going on from the last
// ones handed on rather than jumping back.
TEST_F(TimeShift, AProgramStreamPlaysAgainFromAPackWithItsTimeLineGoingOn) {
  ASSERT_FALSE(ProgramStream().empty());
  const std::vector<BYTE> data = ReadFile(ProgramStream());
  const fs::path file = Folder("ps") / "ps.tsb";
  Chain chain(data, 2048, MEDIASUBTYPE_MPEG2_PROGRAM, true);
  ASSERT_EQ(chain.shift->SetFile(Wide(file).c_str(), 0, 16, 0, 1, 0), S_OK);
  ASSERT_EQ(chain.graph->Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return chain.ReceivedSize() == data.size(); }, 20000));
  ASSERT_EQ(chain.shift->Pause(), S_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const size_t before = chain.ReceivedSize();
  ASSERT_EQ(chain.shift->SetPosition(static_cast<LONG>(data.size() / 2 + 5), 0, 1), S_OK);  // inside a pack
  ASSERT_EQ(chain.shift->Resume(), S_OK);
  const size_t pack = NextProgramStreamPack(data.data(), data.size(), data.size() / 2 + 5);
  ASSERT_TRUE(Eventually([&] { return chain.ReceivedSize() == before + data.size() - pack; }, 20000));
  chain.graph->Stop();
  const std::string codecs = Probe(file, "stream=codec_name");
  EXPECT_NE(codecs.find("mpeg2video"), std::string::npos) << codecs;
  EXPECT_NE(codecs.find("mp2"), std::string::npos) << codecs;
  EXPECT_EQ(ReadFile(file), data);

  ASSERT_EQ(chain.received.size() > before, true);
  std::vector<BYTE> first(chain.received.begin(), chain.received.begin() + static_cast<long>(before));
  std::vector<BYTE> again(chain.received.begin() + static_cast<long>(before), chain.received.end());
  ASSERT_TRUE(StartsProgramStreamPack(again.data(), again.size()));
  ASSERT_FALSE(chain.breaks.empty());
  EXPECT_EQ(chain.breaks.back(), before);
  EXPECT_EQ(first, data);  // live: as it came
  // The second half again, from the pack after the seek, with every stamp moved by one amount
  // that puts it after the end of the first pass.
  ASSERT_EQ(again.size(), data.size() - pack);
  uint64_t lastFirst = 0;
  ShiftProgramStreamTimes(first.data(), first.size(), [&](uint64_t pts) { return lastFirst = pts; });
  std::vector<BYTE> tail(data.begin() + static_cast<long>(pack), data.end());
  std::vector<uint64_t> moved, plain;
  ShiftProgramStreamTimes(again.data(), again.size(), [&](uint64_t pts) { return moved.push_back(pts), pts; });
  ShiftProgramStreamTimes(tail.data(), tail.size(), [&](uint64_t pts) { return plain.push_back(pts), pts; });
  ASSERT_EQ(moved.size(), plain.size());
  ASSERT_FALSE(moved.empty());
  const int64_t shift = static_cast<int64_t>(moved[0]) - static_cast<int64_t>(plain[0]);
  EXPECT_GT(shift, 0);
  for (size_t i = 0; i < moved.size(); ++i) EXPECT_EQ(static_cast<int64_t>(moved[i]) - static_cast<int64_t>(plain[i]), shift);
  // The pause lasted 200 ms at least: the first stamp again is that far past the last one.
  EXPECT_GE(static_cast<int64_t>(moved[0]) - static_cast<int64_t>(lastFirst), 200 * 90);
}

// The frames ffprobe decodes from a program stream's first video or sound stream (0 when there is none).
int DecodedFrames(const fs::path& path, char kind) {
  const std::string answer = Capture(std::string("ffprobe -v error -count_frames -select_streams ") + kind +
                                     ":0 -show_entries stream=nb_read_frames -of csv=p=0 " + path.string());
  return answer.empty() ? 0 : std::atoi(answer.c_str());
}

// Paused before anything went out (time-shift started paused), a program stream still hands on
// its first picture, and no sound, so the paused screen is not black; the read position stays at
// the pause. Played on, every picture and every sound frame goes out once.
TEST_F(TimeShift, PausedBeforeTheFirstPictureItStillGoesOutAndPlayOnSendsEachFrameOnce) {
  struct Case {
    const char* name;
    const char* inputs;
  } cases[] = {
      {"I and P pictures",
       "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
       "-c:v mpeg2video -g 12 -bf 0"},
      {"B pictures too",
       "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2 "
       "-c:v mpeg2video -g 12 -bf 2"},
      {"sound only", "-f lavfi -i sine=frequency=440:duration=2"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool video = std::string(c.inputs).find("testsrc") != std::string::npos;
    const fs::path folder = Folder("cue" + std::to_string(++number));
    const fs::path source = folder / "source.mpg";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y " + std::string(c.inputs) + " -c:a mp2 -f vob " +
                           source.string()).c_str()),
              0);
    const std::vector<BYTE> data = ReadFile(source);
    const int pictures = DecodedFrames(source, 'v'), sounds = DecodedFrames(source, 'a');
    ASSERT_EQ(pictures > 0, video);
    ASSERT_GT(sounds, 0);

    Chain chain(data, 2048, MEDIASUBTYPE_MPEG2_PROGRAM, true);
    ASSERT_EQ(chain.shift->SetFile(Wide(folder / "ring.tsb").c_str(), 0, 16, 0, 0, 0), S_OK);
    ASSERT_EQ(chain.shift->Pause(), S_OK);
    ASSERT_EQ(chain.graph->Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return Held(chain.shift.Get()) == static_cast<LONGLONG>(data.size()); }, 20000));
    if (video) ASSERT_TRUE(Eventually([&] { return chain.ReceivedSize() > 0; }, 20000)) << "the paused output stays empty";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const fs::path paused = folder / "paused.mpg";
    {
      std::lock_guard hold(chain.lock);
      std::ofstream(paused, std::ios::binary).write(reinterpret_cast<const char*>(chain.received.data()),
                                                    static_cast<std::streamsize>(chain.received.size()));
    }
    const size_t cueBytes = chain.ReceivedSize();
    if (video) {
      EXPECT_GE(DecodedFrames(paused, 'v'), 1) << "no picture to show while paused";
      EXPECT_LT(cueBytes, data.size() / 4) << "the pause does not hold";
    }
    EXPECT_EQ(DecodedFrames(paused, 'a'), 0) << "sound while paused";
    EXPECT_EQ(ReadPosition(chain.shift.Get()), 0);

    ASSERT_EQ(chain.shift->Resume(), S_OK);
    LONG code = 0;
    ASSERT_EQ(chain.graph->WaitForCompletion(20000, &code), S_OK);
    chain.graph->Stop();
    const fs::path played = folder / "played.mpg";
    std::ofstream(played, std::ios::binary).write(reinterpret_cast<const char*>(chain.received.data()),
                                                  static_cast<std::streamsize>(chain.received.size()));
    // What went out paused comes again from the pause, only as padding where it was sent.
    EXPECT_EQ(chain.received.size(), cueBytes + data.size());
    EXPECT_EQ(DecodedFrames(played, 'v'), pictures);
    EXPECT_EQ(DecodedFrames(played, 'a'), sounds);
  }
}

}  // namespace
