// The catalogue's operations on the real filters: an H.264 recording from the virtual analog card
// read back by ffprobe, the V-Chip decoder of kbxvchipd on the virtual channel's XDS, the H.264
// decoder's picture opened by gdk-pixbuf, and the Wave Effect on a sine through both roads; and
// how the encoders and the MP4 multiplexer are connected.
// The decoders, the V-Chip decoder and the Wave Effect are in maker_b_real_decode_test.cpp.
#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "graph/core/cbasegraph.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/dshow/testing/pcm_source.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/caption_script.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/csmarttee.h"
#include "platform/analog/cvbicodec.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "graph/core/maker/tests/maker_b_real.h"

namespace fs = std::filesystem;

namespace maker_b_real {

// Runs during static initialisation, so both variables are set before main starts. The last
// argument of setenv replaces values inherited from the caller's environment.
const fs::path kHome = [] {
  auto home = MakeProcessHome("maker_b_real");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  return home;
}();

// Called once for each suite built on the fixture, so in a process that also runs the
// parameterised Wave Effect suite these registrations have to succeed a second time.
void MakerReal::SetUpTestSuite() {
  ASSERT_EQ(RegisterWaveEffectFilter(), S_OK);
  ASSERT_EQ(RegisterRecordingFilters(), S_OK);
  ASSERT_EQ(RegisterDecoderFilters(), S_OK);
  RegisterStockClassObjects();
  RegisterAnalogClassObjects();
}

}  // namespace maker_b_real

namespace {

using maker_b_real::kHome;
using maker_b_real::MakerReal;

// Returns what the command writes to its standard output. A command that can't be started gives an
// empty string, and the exit status isn't reported, so callers judge by the text.
std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// ffprobe's key=value lines for the first stream of a kind.
std::map<std::string, std::string> ProbeStream(const fs::path& file, const char* kind) {
  // A missing file or stream leaves the map empty; looking up a field then yields an empty string,
  // and the caller's comparison fails with that shown.
  std::map<std::string, std::string> fields;
  const std::string text = Run(std::string("ffprobe -v error -select_streams ") + kind +
                               ":0 -show_entries stream=codec_name,profile,level,r_frame_rate,sample_rate -of "
                               "default=noprint_wrappers=1 '" + file.string() + "' 2>/dev/null");
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // The last line may lack a newline; it then ends at the end of the text, and the step past it
    // ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const size_t eq = line.find('=');
    // Splits at the first equals sign, so "codec_name=h264" becomes the key codec_name with the
    // value h264. Lines without one are skipped.
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return fields;
}


// A graph whose two connection calls answer as scripted and note what they were given.
class ScriptedGraph : public CFilterGraph {
 public:
  // The base class wants a place for its result while it is being constructed, when this class's
  // own members don't exist yet; the function's static variable serves instead.
  ScriptedGraph() : CFilterGraph(nullptr, &Made()) {}
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE*) override {
    // The pins are only noted as addresses, never called or counted, which lets the tests pass
    // invented pointers.
    calls.push_back({"direct", out, in});
    return directResult;
  }
  HRESULT Connect(IPin* out, IPin* in) override {
    calls.push_back({"intelligent", out, in});
    return intelligentResult;
  }
  // One recorded attempt. The raw pointers are for comparison and hold no reference.
  struct Call {
    std::string kind;
    IPin* out;
    IPin* in;
  };
  std::vector<Call> calls;
  // Both answers start as success, so a test sets only the one it wants to fail.
  HRESULT directResult = S_OK, intelligentResult = S_OK;

 private:
  static HRESULT& Made() {
    static HRESULT hr = S_OK;
    return hr;
  }
};

// Each row scripts the answers of both connection calls and checks which were made, in which
// order, and what the catalogue returned.
TEST_F(MakerReal, OnlyTheAacEncoderFallsBackToAnIntelligentConnection) {
  ASSERT_EQ(filters.CreateAACEncoder(), S_OK);
  ASSERT_EQ(filters.CreateH264Encoder(), S_OK);
  auto upstream = reinterpret_cast<IPin*>(0x10);  // never touched by the scripted graph
  // The third row shows that the direct connection has to answer exactly S_OK: S_FALSE is a
  // success code, yet the AAC encoder still tries the intelligent connection. In the last row the
  // intelligent answer would be S_OK, but the H.264 encoder never asks for it.
  const struct {
    const char* name;
    bool aac;
    HRESULT direct, intelligent, result;
    std::vector<std::string> calls;
  } cases[] = {
      {"AAC direct", true, S_OK, E_FAIL, S_OK, {"direct"}},
      {"AAC intelligent", true, E_FAIL, S_OK, S_OK, {"direct", "intelligent"}},
      {"AAC direct not S_OK", true, S_FALSE, S_OK, S_OK, {"direct", "intelligent"}},
      {"AAC neither", true, E_FAIL, E_FAIL, E_FAIL, {"direct", "intelligent"}},
      {"H.264 direct", false, S_OK, E_FAIL, S_OK, {"direct"}},
      {"H.264 no fallback", false, E_FAIL, S_OK, E_FAIL, {"direct"}},
  };
  for (const auto& c : cases) {
    // A new graph for each row, so the list of calls starts empty.
    ComPtr<ScriptedGraph> graph(new ScriptedGraph());
    graph->directResult = c.direct;
    graph->intelligentResult = c.intelligent;
    ComPtr<IPin> out;
    const HRESULT hr = c.aac ? filters.ConnectAACEncoder(graph.Get(), upstream, &out)
                             : filters.ConnectH264Encoder(graph.Get(), upstream, &out);
    EXPECT_EQ(hr, c.result) << c.name;
    std::vector<std::string> kinds;
    for (const auto& call : graph->calls) kinds.push_back(call.kind);
    EXPECT_EQ(kinds, c.calls) << c.name;
    auto encoder = c.aac ? filters.GetAACEncoder() : filters.GetH264Encoder();
    // On success the caller gets the encoder's first output pin, ready for the next connection; on
    // failure the pointer must be null.
    EXPECT_EQ(out.Get(), SUCCEEDED(c.result) ? CBaseGraph::GetOutPin(encoder.Get(), 0) : nullptr) << c.name;
    // Every row expects a direct attempt first, so there is a first call to look at; it must aim
    // at the encoder's own first input.
    EXPECT_EQ(graph->calls[0].in, CBaseGraph::GetInPin(encoder.Get(), 0)) << c.name;
  }
  ComPtr<ScriptedGraph> graph(new ScriptedGraph());
  ComPtr<IPin> out;
  EXPECT_EQ(filters.ConnectAACEncoder(graph.Get(), nullptr, &out), E_POINTER);
  EXPECT_EQ(filters.ConnectAACEncoder(nullptr, upstream, &out), E_POINTER);
  // A catalogue that never created its encoder answers with the same code as a null argument.
  CCorvexaFilters empty;
  EXPECT_EQ(empty.ConnectH264Encoder(graph.Get(), upstream, &out), E_POINTER);
}

// Checks the pairing of sources and inputs: audio goes to input one even when there is no video,
// and doesn't move up to input zero.
TEST_F(MakerReal, Mp4MultiplexerTakesVideoOnInputZeroAndAudioOnInputOne) {
  ASSERT_EQ(filters.CreateMP4Multiplexer(), S_OK);
  auto mux = filters.GetMP4Multiplexer();
  // Invented addresses, different from each other so that swapped streams would show; the scripted
  // graph only compares them.
  IPin* const video = reinterpret_cast<IPin*>(0x10);
  IPin* const audio = reinterpret_cast<IPin*>(0x20);
  IPin* const in0 = CBaseGraph::GetInPin(mux.Get(), 0);
  IPin* const in1 = CBaseGraph::GetInPin(mux.Get(), 1);
  // A refused video connection ends the operation with that error before audio is tried. With
  // neither stream the answer is E_POINTER and no call is made, although the graph would have
  // accepted one.
  const struct {
    const char* name;
    IPin *video, *audio;
    HRESULT direct, result;
    std::vector<std::pair<IPin*, IPin*>> calls;
  } cases[] = {
      {"both", video, audio, S_OK, S_OK, {{video, in0}, {audio, in1}}},
      {"audio alone", nullptr, audio, S_OK, S_OK, {{audio, in1}}},
      {"video alone", video, nullptr, S_OK, S_OK, {{video, in0}}},
      {"video refused", video, audio, VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED, {{video, in0}}},
      {"neither", nullptr, nullptr, S_OK, E_POINTER, {}},
  };
  for (const auto& c : cases) {
    ComPtr<ScriptedGraph> graph(new ScriptedGraph());
    graph->directResult = c.direct;
    EXPECT_EQ(filters.ConnectMP4Multiplexer(graph.Get(), c.video, c.audio), c.result) << c.name;
    std::vector<std::pair<IPin*, IPin*>> calls;
    for (const auto& call : graph->calls) calls.emplace_back(call.out, call.in);
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

// Sets the values through the catalogue and reads them back from the encoder's own property
// interface, so the catalogue's getters play no part.
TEST_F(MakerReal, H264ValuesReachTheRealEncoder) {
  ASSERT_EQ(filters.CreateH264Encoder(), S_OK);
  ASSERT_EQ(filters.SetH264EncoderParams(77, 30, 0, 30, 2, 2, 3000, 0, 0, 2500, 2, 0, 16, 9, 0), S_OK);
  ComPtr<IH264EncoderProperties> properties;
  ASSERT_EQ(filters.GetH264Encoder()->QueryInterface(IID_IH264EncoderProperties,
                                                     reinterpret_cast<void**>(properties.GetAddressOf())),
            S_OK);
  // Most values arrive as given, but the bit rate is passed in kilobits and kept in bits a second:
  // 3000 becomes 3000000.
  const std::pair<const GUID*, LONG> expected[] = {{&H264_PROFILE, 77},   {&H264_LEVEL, 30},
                                                   {&H264_FRAME_RATE, 2500}, {&H264_ASPECT_X, 16},
                                                   {&H264_ASPECT_Y, 9},   {&H264_BIT_RATE, 3000000}};
  for (const auto& [property, value] : expected) {
    // Cleared for each property, so a value that wasn't written can't pass for the previous one's.
    VARIANT v{};
    EXPECT_EQ(properties->GetValue(property, &v), S_OK);
    EXPECT_EQ(v.lVal, value);
  }
}

// ---- an H.264 recording through the catalogue alone ----

struct FileNames {
  // Gathers the names of the files the multiplexer reports. Each is converted into a string of its
  // own, so nothing depends on the pointer after the callback returns.
  std::mutex lock;
  std::vector<std::string> names;
  static void Named(LPCWSTR name, void* context) {
    auto* self = static_cast<FileNames*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->names.push_back(Utf16ToUtf8(name));
  }
};

// Builds the whole recording chain with catalogue calls, runs it, and lets ffprobe judge every
// file written, once for a single file and once with splitting.
TEST_F(MakerReal, VirtualCardRecordsH264AndAacIntoMp4ThroughTheCatalogue) {
  // A split size of 0 means no splitting. The second row's higher bit rate fills parts quickly:
  // 8000 kbit/s is 1000000 bytes for each second of video, so 1 MB holds about one second.
  const struct {
    const char* name;
    LONG splitMB;
    LONG bitRateKbps;
    bool severalFiles;
  } cases[] = {{"one file", 0, 2000, false}, {"split at 1 MB", 1, 8000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnalogCard card = BuiltInAnalogCard();
    card.paced = false;
    ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(std::make_shared<VirtualAnalogCard>(card));
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    graph->AddFilter(capture.Get(), u"Capture");
    ComPtr<IPin> videoPin, audioPin;
    capture->FindPin(u"Capture", &videoPin);
    capture->FindPin(u"Audio", &audioPin);

    // Each case has its own catalogue, so no encoder or multiplexer settings carry over from the
    // case before.
    CCorvexaFilters chain;
    ASSERT_EQ(chain.CreateH264Encoder(), S_OK);
    ASSERT_EQ(chain.CreateAACEncoder(), S_OK);
    ASSERT_EQ(chain.CreateMP4Multiplexer(), S_OK);
    graph->AddFilter(chain.GetH264Encoder().Get(), CCorvexaFilters::GetH264EncoderName());
    graph->AddFilter(chain.GetAACEncoder().Get(), CCorvexaFilters::GetAACEncoderName());
    graph->AddFilter(chain.GetMP4Multiplexer().Get(), CCorvexaFilters::GetMP4MultiplexerName());
    ComPtr<IPin> videoOut, audioOut;
    ASSERT_EQ(chain.ConnectH264Encoder(graph.Get(), videoPin.Get(), &videoOut), S_OK);
    // The frame rate is given in hundredths: 2997 is 29.97 pictures a second, which ffprobe
    // reports below as 30000/1001.
    ASSERT_EQ(chain.SetH264EncoderParams(77, 30, 0, 30, 2, 2, c.bitRateKbps, 0, 0, 2997, 2, 0, 4, 3, 0), S_OK);
    ASSERT_EQ(chain.ConnectAACEncoder(graph.Get(), audioPin.Get(), &audioOut), S_OK);
    ASSERT_EQ(chain.SetAACEncoderParams(48000, 1, 128000, 1, 1, 24000, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1), S_OK);
    ASSERT_EQ(chain.ConnectMP4Multiplexer(graph.Get(), videoOut.Get(), audioOut.Get()), S_OK);
    // The split size is part of the name, so the two cases write record-0.mp4 and record-1.mp4 and
    // don't overwrite each other.
    const fs::path file = kHome / (std::string("record-") + std::to_string(c.splitMB) + ".mp4");
    const std::u16string path = Utf8ToUtf16(file.string());
    FileNames named;
    ASSERT_EQ(chain.SetMP4MultiplexerParams(3, 2, c.splitMB, path.c_str()), S_OK);
    // Set before Run, or the name of the first file could be missed.
    ASSERT_EQ(chain.SetMP4MultiplexerCallback(&FileNames::Named, &named), S_OK);

    // Unpaced, so the split comes from the amount written, not from how busy the machine is:
    // one file runs a while; a split one until its second part has had time to fill.
    auto control = graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    // Elapsed time is taken as an unsigned difference, which stays right even if the tick counter
    // wraps during the run.
    const DWORD start = GetTickCount();
    DWORD secondFileAt = 0;
    while (GetTickCount() - start < 20000) {
      Sleep(50);
      std::lock_guard<std::mutex> guard(named.lock);
      if (!c.severalFiles && GetTickCount() - start >= 1500) break;
      // Zero stands for "no second file yet"; the tick is stored once, and recording goes on for
      // at least another 500 ms from there. The outer limit of 20 s ends a run in which no split
      // happens, and the count below then fails.
      if (c.severalFiles && named.names.size() >= 2 && !secondFileAt) secondFileAt = GetTickCount();
      if (secondFileAt && GetTickCount() - secondFileAt >= 500) break;
    }
    // The graph is stopped before any file is probed, so the last one is no longer being written.
    control->Stop();

    ASSERT_FALSE(named.names.empty());
    // Together with the check before it this means exactly one file without splitting and at least
    // two with it.
    EXPECT_EQ(named.names.size() > 1, c.severalFiles);
    // Each part must be playable by itself, with both streams and the same encoder settings as the
    // others.
    for (const auto& name : named.names) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(fs::exists(name));
      auto video = ProbeStream(name, "v");
      EXPECT_EQ(video["codec_name"], "h264");
      EXPECT_EQ(video["profile"], "Main");
      EXPECT_EQ(video["level"], "30");
      EXPECT_EQ(video["r_frame_rate"], "30000/1001");
      auto audio = ProbeStream(name, "a");
      EXPECT_EQ(audio["codec_name"], "aac");
      EXPECT_EQ(audio["sample_rate"], "48000");
    }
    graph->RemoveFilter(capture.Get());
  }
}

}  // namespace
