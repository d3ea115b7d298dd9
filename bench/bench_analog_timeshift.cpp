// The analog object's time-shift and network modes on the virtual card: TimeshiftMode (engine 1)
// and NetPreviewModeW (MPEG over HTTP) with CloseVideo, each against the same topology built
// directly on the graph manager (a regression guard for the object's own work); and a seek over
// the stream buffer, SetReadPos to the first picture from the new place, against one GOP of the
// encoder (15 pictures at 29.97 per second). Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "graph/analog/atv_timeshift.h"
#include "graph/analog/catvctrl.h"
#include "graph/core/audio_device.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/recording_filters.h"
#include "interfaces/tessera.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"
#include "tools/analog_stand_ins.h"

namespace {

// Ignores both strings, so every card is reported with model id 0 and the default device API
// class.
int Identify(const char*, const char*, int* cardModelId, GUID* deviceApiClass) {
  *cardModelId = 0;
  *deviceApiClass = CLSID_DefaultDeviceAPI;
  return 1;
}

// Reports 100 GiB (107,374,182,400 bytes) for any path, so the time-shift modes do not depend on
// how full the disk is. The ull suffix is needed: the shift would overflow a 32-bit int.
bool PlentyOfRoom(const std::u16string&, ULONGLONG* freeBytes) {
  *freeBytes = 100ull << 30;
  return true;
}

// Empty until SetUpProcess has run. The output paths are built from it, so SetUpProcess has to
// come before any call of Block.
std::string g_home;

// Runs its body once per process, on the first benchmark that gets here. The class registrations
// have to precede the first CoCreateInstance or mode call that needs them, which is why each
// benchmark begins with this call.
void SetUpProcess() {
  static bool done = [] {
    g_home = MakeProcessHome("bench-analog-timeshift");
    setenv("CORVEXA_HEADLESS", "1", 1);
    RegisterAnalogStandIns(&Identify);
    RegisterRecordingFilters();
    RegisterDecoderFilters();
    RegisterSbePlaybackClass();
    SetTimeshiftFreeSpaceProbe(&PlentyOfRoom);
    return true;
  }();
  (void)done;
}

// Unpaced, so the card does not hold its samples back to the real frame rate.
AnalogCardFilters MakeCard() {
  AnalogCard description = BuiltInAnalogCard();
  description.paced = false;
  return CreateAnalogCardFilters(std::make_shared<VirtualAnalogCard>(description));
}

RecordFormatParams Block(const std::string& file) {
  RecordFormatParams params{};
  params.kind = 1;
  std::u16string name = Utf8ToUtf16(file);
  // Copies the characters without a terminator; the zeroed struct supplies it, so the path has to
  // be shorter than outputPath.
  std::memcpy(params.outputPath, name.data(), name.size() * sizeof(WCHAR));
  // Thirteen LONGs, 52 bytes, laid over the start of the format part. The meaning of each number
  // hangs on its position, so none may be dropped or moved. NetBlock uses the same values.
  const LONG section[13] = {352, 240, 0, 0, 2000, 0, 0, 1, 15, 3, 48000, 224, 1};
  std::memcpy(params.part.bytes, section, sizeof section);
  return params;
}

// Returns an object bound to the card's four filters with no mode open yet. The caller keeps the
// card, because the direct benchmarks and this one use the same kind of filter set.
ComPtr<CATVCtrl> Initialised(const AnalogCardFilters& card) {
  ComPtr<CATVCtrl> object;
  object.Attach(new CATVCtrl);
  object->InitializeEx2(card.capture.Get(), card.crossbar.Get(), card.tvAudio.Get(), card.tvTuner.Get(), "Card", "p");
  return object;
}

// Inserts a filter of clsid behind pin (input 0 ← pin, output 0 becomes pin); the input index
// may be given.
ComPtr<IBaseFilter> Insert(IGraphBuilder* graph, const CLSID& clsid, ComPtr<IPin>& pin, int input = 0) {
  ComPtr<IBaseFilter> filter;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  // A class that cannot be created leaves both the graph and pin as they were.
  if (!filter) return {};
  graph->AddFilter(filter.Get(), u"Step");
  ComPtr<IPin> in, out;
  CBaseGraph::GetPin(filter.Get(), PINDIR_INPUT, input, &in);
  // On a failed link the filter stays in the graph but pin is not moved, and the empty result is
  // the only sign of it. Callers that go on to use the filter have to test for that.
  if (!in || graph->ConnectDirect(pin.Get(), in.Get(), nullptr) != S_OK) return {};
  CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, &out);
  // The caller's pin moves on to the new filter's output, so successive calls build a chain. After
  // a renderer, which has no output, it is left null.
  pin = out;
  return filter;
}

// The device filters, the capture's picture and sound pins at the sizes the modes ask for.
struct DirectGraph {
  ComPtr<IGraphBuilder> graph;
  ComPtr<IPin> video, audio;
  // Adds the card's filters to a new graph and looks up the two source pins but links nothing; the
  // benchmarks build on from video and audio.
  explicit DirectGraph(const AnalogCardFilters& card) {
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->AddFilter(card.capture.Get(), u"Card");
    graph->AddFilter(card.crossbar.Get(), u"Crossbar");
    graph->AddFilter(card.tvAudio.Get(), u"TV Audio");
    graph->AddFilter(card.tvTuner.Get(), u"TV Tuner");
    CBaseGraph::GetPinByMediaType(card.capture.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video, nullptr, TRUE, &video);
    GetAudioCapturePin(card.capture.Get(), &audio);
  }
  // Takes every filter out, so that the card's filters can join the next pass's graph. Removing a
  // filter puts an existing enumerator out of step with the graph, so each round asks for a new
  // one and takes its first filter, until none is left.
  void Empty() {
    for (;;) {
      ComPtr<IEnumFilters> filters;
      ComPtr<IBaseFilter> filter;
      if (FAILED(graph->EnumFilters(&filters)) || filters->Next(1, &filter, nullptr) != S_OK) break;
      graph->RemoveFilter(filter.Get());
    }
  }
};

// Mean milliseconds per iteration, stored by RatioReporter and read in main; 0 stands for no
// result.
double g_timeshiftObject = 0, g_timeshiftDirect = 0, g_netObject = 0, g_netDirect = 0, g_seek = 0;

void BM_TimeshiftThroughObject(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  ComPtr<CATVCtrl> object = Initialised(card);
  const RecordFormatParams params = Block(g_home + "/shift.ts");
  // The object and the parameter block are made once; the time covers opening the mode and closing
  // it again, the counterpart of building and emptying the graph in BM_TimeshiftBuiltDirectly.
  for (auto _ : state) {
    if (object->TimeshiftMode(0, 2, 1, 1, params, 0, 0, 0, 0) != S_OK) state.SkipWithError("time-shift failed");
    object->CloseVideo();
  }
}

// MPEG-2 encoder, TimeShift filter, demultiplexer with its two pins, the decoders, VMR-9 and the
// DirectSound renderer, as engine 1 builds them for a line input.
void BM_TimeshiftBuiltDirectly(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  // Lives through all passes, but its filters do not: ReleaseAll at the end of a pass lets the
  // next CreateDemux begin afresh.
  CMSFilters stock;
  for (auto _ : state) {
    DirectGraph d(card);
    // stream follows the single path as it grows: capture video, encoder output, TimeShift output,
    // and last the demultiplexer's input.
    ComPtr<IPin> stream = d.video;
    ComPtr<IBaseFilter> encoder = Insert(d.graph.Get(), CLSID_CorvexaMpeg2Encoder, stream);
    ComPtr<IPin> audioIn;
    // Insert links only one input, here the picture at input 0. The encoder's sound input, number
    // 1, has to be found and connected by hand before the stream goes on.
    if (encoder) CBaseGraph::GetPin(encoder.Get(), PINDIR_INPUT, 1, &audioIn);
    if (!encoder || !audioIn || d.graph->ConnectDirect(d.audio.Get(), audioIn.Get(), nullptr) != S_OK) {
      state.SkipWithError("encoder");
      // SkipWithError only marks the run as failed; leaving the loop is up to the code.
      break;
    }
    Insert(d.graph.Get(), CLSID_CorvexaTimeShift, stream);
    stock.CreateDemux();
    d.graph->AddFilter(stock.GetDemux().Get(), u"MPEG-2 Demultiplexer");
    ComPtr<IPin> demuxIn, video, audio;
    CBaseGraph::GetPin(stock.GetDemux().Get(), PINDIR_INPUT, 0, &demuxIn);
    d.graph->ConnectDirect(stream.Get(), demuxIn.Get(), nullptr);
    // From here the graph has two branches. video and audio start as the demultiplexer's new
    // output pins, and the four Insert calls below move each through its decoder to its renderer.
    stock.CreateDemuxOutputPin(MEDIASUBTYPE_MPEG2_VIDEO, u"Video", &video, 720, 480);
    stock.CreateDemuxOutputPin(MEDIASUBTYPE_MPEG1Payload, u"Audio", &audio, 0, 0);
    Insert(d.graph.Get(), CLSID_CorvexaVideoDecoder, video);
    Insert(d.graph.Get(), CLSID_VideoMixingRenderer9, video);
    Insert(d.graph.Get(), CLSID_CorvexaAudioDecoder, audio);
    Insert(d.graph.Get(), CLSID_DSoundRender, audio);
    // The graph gives up its filters first, and then stock drops its own references, the
    // demultiplexer among them.
    d.Empty();
    stock.ReleaseAll();
  }
}

NetStreamParams NetBlock() {
  NetStreamParams params{};
  params.transport = 2;
  params.format = 1;
  // Fills the sender values with 1 to 8, in order; everything not set in this function stays zero.
  for (LONG i = 0; i < 8; ++i) params.senderParams[i] = i + 1;
  const LONG section[13] = {352, 240, 0, 0, 2000, 0, 0, 1, 15, 3, 48000, 224, 1};
  std::memcpy(params.formatParams, section, sizeof section);
  return params;
}

void BM_NetPreviewThroughObject(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  ComPtr<CATVCtrl> object = Initialised(card);
  const NetStreamParams params = NetBlock();
  // Like the time-shift pair, this measures opening and closing only: Run is not called, so
  // nothing is sent during the measurement.
  for (auto _ : state) {
    if (object->NetPreviewModeW(0, 2, 1, 1, params) != S_OK) state.SkipWithError("net preview failed");
    object->CloseVideo();
  }
}

// Video and audio encoders, the multiplexer and the sender, as MPEG over HTTP builds them.
void BM_NetPreviewBuiltDirectly(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  for (auto _ : state) {
    DirectGraph d(card);
    // Copies of the source pins, which the Insert calls then move along; the members of d keep
    // pointing at the capture filter.
    ComPtr<IPin> video = d.video, audio = d.audio;
    Insert(d.graph.Get(), CLSID_CorvexaVideoEncoder, video);
    Insert(d.graph.Get(), CLSID_CorvexaAudioEncoder, audio);
    // Joins the picture branch at input 0, after which video is the multiplexer's output. The
    // sound branch still ends at its encoder and is linked to input 1 below.
    ComPtr<IBaseFilter> mux = Insert(d.graph.Get(), CLSID_CorvexaMultiplexer, video);
    ComPtr<IPin> muxAudio;
    // If the multiplexer was not inserted, muxAudio stays null and the test below reports the
    // failure.
    if (mux) CBaseGraph::GetPin(mux.Get(), PINDIR_INPUT, 1, &muxAudio);
    if (!muxAudio || d.graph->ConnectDirect(audio.Get(), muxAudio.Get(), nullptr) != S_OK) {
      state.SkipWithError("multiplexer");
      break;
    }
    Insert(d.graph.Get(), CLSID_CorvexaAmsSender, video);
    d.Empty();
  }
}

// Over the stream buffer: each seek goes 5 s back and waits for the playback object's picture
// to change.
void BM_TimeshiftSeek(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  ComPtr<CATVCtrl> object = Initialised(card);
  // Selects the engine that works over the stream buffer. It has to be set before TimeshiftMode,
  // which builds the graphs.
  object->m_FilterSettings.m_nTimeshiftEngine = 2;
  const std::string folder = g_home + "/seek/";
  std::filesystem::create_directories(folder);
  if (object->TimeshiftMode(0, 2, 1, 1, Block(folder + "shift.dvr-ms"), 0, 0, 0, 0) != S_OK || object->Run() != S_OK) {
    state.SkipWithError("no time-shift");
    return;
  }
  ComPtr<ILiveControl> live;
  // The pictures come from the separate playback object, which is there only once the mode is
  // open. If the interface is missing, live stays null and picture() returns an empty vector.
  object->m_spTimeshiftPlayback->QueryInterface(IID_ILiveControl, reinterpret_cast<void**>(&live));
  auto picture = [&] {
    BYTE* image = nullptr;
    std::vector<BYTE> bytes;
    if (live && SUCCEEDED(live->CaptureImage(&image)) && image) {
      const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image);
      // The image starts with its BITMAPINFOHEADER and the pixels follow, so the length is the sum
      // of both sizes: a 40-byte header and 1,036,800 bytes of pixels make 1,036,840.
      bytes.assign(image, image + header->biSize + header->biSizeImage);
      CoTaskMemFree(image);
    }
    return bytes;
  };
  LONG position = 0;
  const auto start = std::chrono::steady_clock::now();
  // Lets playback get 8 s in, so that the first seek has its full 5 s to go back. The wait ends
  // after 60 s at the latest, and the loop below then works with whatever position was reached.
  while (position < 8 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    object->GetReadPos(&position);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto _ : state) {
    object->GetReadPos(&position);
    const std::vector<BYTE> before = picture();
    const auto seekStart = std::chrono::steady_clock::now();
    // From 8 this seeks to 3; from 5 or less it goes to 0, so the target is not negative.
    object->SetReadPos(position > 5 ? position - 5 : 0);
    // Ends at the first picture that differs from the one copied before the seek, or after 3 s, so
    // a stalled playback cannot hang the run.
    while (picture() == before && std::chrono::steady_clock::now() - seekStart < std::chrono::seconds(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - seekStart).count());
    // Comes after SetIterationTime, so these 2 s are not part of the result.
    std::this_thread::sleep_for(std::chrono::seconds(2));  // play on past the seek
  }
  object->Stop();
  object->CloseVideo();
}

}  // namespace

BENCHMARK(BM_TimeshiftThroughObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeshiftBuiltDirectly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetPreviewThroughObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetPreviewBuiltDirectly)->Unit(benchmark::kMillisecond);
// Manual time leaves out the start-up wait and the pause after each seek. The count is fixed at
// three, as each pass takes over 2 s.
BENCHMARK(BM_TimeshiftSeek)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the usual table first, then keeps one mean per benchmark. If a name is reported more
  // than once, the last value stays.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // The value comes in the run's own unit; all five benchmarks here are registered in
      // milliseconds, so the factor is 1.
      const double ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1 : 1e-6);
      const std::string name = run.benchmark_name();
      if (name.find("TimeshiftThroughObject") != std::string::npos) g_timeshiftObject = ms;
      if (name.find("TimeshiftBuiltDirectly") != std::string::npos) g_timeshiftDirect = ms;
      if (name.find("NetPreviewThroughObject") != std::string::npos) g_netObject = ms;
      if (name.find("NetPreviewBuiltDirectly") != std::string::npos) g_netDirect = ms;
      if (name.find("TimeshiftSeek") != std::string::npos) g_seek = ms;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_timeshiftObject > 0 && g_timeshiftDirect > 0)
    std::printf("time-shift through the object / built directly: %.2f\n", g_timeshiftObject / g_timeshiftDirect);
  if (g_netObject > 0 && g_netDirect > 0)
    std::printf("net preview through the object / built directly: %.2f\n", g_netObject / g_netDirect);
  // One GOP is 15 × 33.37 = 500.5 ms, so a seek that takes 1001 ms prints 2.00.
  if (g_seek > 0) std::printf("seek to the first new picture / one GOP (15 pictures): %.2f\n", g_seek / (15 * 1001.0 / 30));
  benchmark::Shutdown();
  return 0;
}
