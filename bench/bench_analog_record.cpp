// The analog graph object's RecordMode + CloseVideo per record format on the virtual card (the
// maker stand-ins and the stock writers), and the WAV record topology built directly on the graph
// manager: a regression guard for the object's own work, its ratio printed at the end; an MPEG-2
// recording cut by the FileWrite filter itself, whose parts must hold every byte it got; and the
// gap a timer-driven cut of a WAV recording leaves.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>

#include "graph/analog/catvctrl.h"
#include "graph/analog/record_formats.h"
#include "graph/core/graph_server.h"
#include "graph/core/msfilters.h"
#include "interfaces/maker_filter_classes.h"
#include "outside/encoders/recording_filters.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"
#include "tools/analog_stand_ins.h"

namespace {

std::string g_home;

void SetUpProcess() {
  static bool done = [] {
    g_home = MakeProcessHome("bench-analog-record").string();
    setenv("CORVEXA_HEADLESS", "1", 1);
    RegisterAnalogStandIns(&StandInCardIdentity);
    RegisterRecordingFilters();
    RegisterRecordClassObjects();
    RegisterCompressorClasses();
    return true;
  }();
  (void)done;
}

AnalogCardFilters MakeCard() {
  AnalogCard description = BuiltInAnalogCard();
  description.paced = false;
  return CreateAnalogCardFilters(std::make_shared<VirtualAnalogCard>(description));
}

RecordFormatParams Block(LONG format) {
  RecordFormatParams block{};
  block.kind = format;
  const std::u16string name = Utf8ToUtf16(g_home + "/bench_" + std::to_string(format) + ".bin");
  std::memcpy(block.outputPath, name.data(), name.size() * 2);
  auto set = [&](int index, LONG value) { SetRecordBlockValue(block, index, value); };
  auto text = [&](size_t offset, const std::u16string& value) {
    std::memcpy(block.part.bytes + offset, value.data(), value.size() * 2);
  };
  switch (format) {
    case 5:
      set(0, 320), set(1, 240), set(3, 48000), set(4, 16), set(5, 2), set(7, 48000), set(8, 16), set(9, 2);
      text(44, u"None");
      text(300, u"PCM");
      break;
    case 6:
      set(0, 44100), set(1, 16), set(2, 2);
      break;
    case 7:
      set(0, 48000), set(1, 16), set(2, 2), set(3, 48000), set(4, 16), set(5, 2);
      text(28, u"PCM");
      break;
    case 9:
      set(0, 640), set(1, 480), set(6, 1500), set(12, 9), set(15, 7), set(18, 3);
      break;
    default:
      set(0, 352), set(1, 240), set(4, 1500), set(10, 44100), set(11, 224);
      break;
  }
  return block;
}

double g_objectWavMs = 0, g_directWavMs = 0, g_splitRatio = 0, g_gapMs = 0;

void BM_RecordModeThroughObject(benchmark::State& state) {
  SetUpProcess();
  const LONG format = static_cast<LONG>(state.range(0));
  AnalogCardFilters card = MakeCard();
  ComPtr<CATVCtrl> object;
  object.Attach(new CATVCtrl);
  object->InitializeEx2(card.capture.Get(), card.crossbar.Get(), card.tvAudio.Get(), card.tvTuner.Get(), "Card", "p");
  object->m_FilterSettings.m_nVideoRenderer = 2;  // VMR-7, as the direct build
  const RecordFormatParams block = Block(format);
  for (auto _ : state) {
    if (object->RecordMode(1, 2, 1, 1, 0, block, 0) != S_OK) state.SkipWithError("RecordMode failed");
    object->CloseVideo();
  }
  object->UnInitialize();
}

ComPtr<IBaseFilter> Make(const CLSID& clsid) {
  ComPtr<IBaseFilter> filter;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  return filter;
}

// Adds `filter` behind `pin` and gives its output pin `output`.
ComPtr<IPin> Chain(IGraphBuilder* graph, IPin* pin, IBaseFilter* filter, const char16_t* name, int output = 0) {
  graph->AddFilter(filter, name);
  ComPtr<IPin> in, out;
  CBaseGraph::GetPinByMediaType(filter, PINDIR_INPUT, nullptr, nullptr, TRUE, &in);
  if (!in || graph->ConnectDirect(pin, in.Get(), nullptr) != S_OK) return nullptr;
  CBaseGraph::GetPin(filter, PINDIR_OUTPUT, output, &out);
  return out;
}

// The WAV record graph of RecordMode(composite, DirectSound) built step by step: the device
// filters, capture → Snapshot → VMR-7; the card's sound → tee → Wave Effect → renderer and
// tee → ACM Wrapper → Stream Count → WAV Dest → File writer; the exception Stream Count.
void BM_WavRecordBuiltDirectly(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  const std::u16string file = Utf8ToUtf16(g_home + "/bench_direct.wav");
  for (auto _ : state) {
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->AddFilter(card.capture.Get(), u"Card");
    graph->AddFilter(card.crossbar.Get(), u"Crossbar");
    graph->AddFilter(card.tvAudio.Get(), u"TV Audio");
    graph->AddFilter(card.tvTuner.Get(), u"TV Tuner");
    ComPtr<IPin> video, audio;
    card.capture->FindPin(u"Capture", &video);
    card.capture->FindPin(u"Audio", &audio);
    ComPtr<IPin> pin = Chain(graph.Get(), video.Get(), Make(CLSID_CorvexaSnapshot).Get(), u"Corvexa Snapshot");
    bool ok = pin && Chain(graph.Get(), pin.Get(), Make(CLSID_VideoRendererDefault).Get(), u"VMR Renderer") == nullptr;
    ComPtr<IBaseFilter> tee = Make(CLSID_InfTee);
    ComPtr<IPin> live = Chain(graph.Get(), audio.Get(), tee.Get(), u"Audio InfTee");
    ComPtr<IPin> effect = live ? Chain(graph.Get(), live.Get(), Make(CLSID_CorvexaWaveEffect).Get(), u"Wave Effect")
                               : nullptr;
    ComPtr<IBaseFilter> renderer = Make(CLSID_AudioRender);
    if (effect) Chain(graph.Get(), effect.Get(), renderer.Get(), u"WaveOut Audio Render");
    ComPtr<IPin> record;
    CBaseGraph::GetPinByMediaType(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &record);
    CMSFilters stock;
    stock.CreateACMWrapper();
    stock.CreateWavDest();
    stock.CreateWavFileWriter(file.c_str());
    pin = record ? Chain(graph.Get(), record.Get(), stock.GetACMWrapper().Get(), u"ACM Wrapper") : nullptr;
    if (pin) pin = Chain(graph.Get(), pin.Get(), Make(CLSID_CorvexaStreamCount).Get(), u"Corvexa Stream Count");
    if (pin) pin = Chain(graph.Get(), pin.Get(), stock.GetWavDest().Get(), u"WAV Dest");
    ok = ok && pin;
    if (pin) Chain(graph.Get(), pin.Get(), stock.GetWavFileWriter().Get(), u"File writer");
    graph->AddFilter(Make(CLSID_CorvexaStreamCount).Get(), u"Corvexa Stream Count");
    if (!ok) state.SkipWithError("direct build failed");
    // Taken down as CloseVideo does: every filter out of the graph.
    for (;;) {
      ComPtr<IEnumFilters> filters;
      graph->EnumFilters(&filters);
      ComPtr<IBaseFilter> filter;
      ULONG fetched = 0;
      if (!filters || filters->Next(1, &filter, &fetched) != S_OK) break;
      graph->RemoveFilter(filter.Get());
    }
  }
}

// An MPEG-2 recording the FileWrite filter cuts itself: the bytes in all parts against the bytes
// the writer received (1.000: nothing lost at a cut). One second of stream time per iteration.
void BM_WriterSplitKeepsEveryByte(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  ComPtr<CATVCtrl> object;
  object.Attach(new CATVCtrl);
  object->InitializeEx2(card.capture.Get(), card.crossbar.Get(), card.tvAudio.Get(), card.tvTuner.Get(), "Card", "p");
  const std::filesystem::path folder = std::filesystem::path(g_home) / "split";
  for (auto _ : state) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    RecordFormatParams block = Block(1);
    const std::u16string name = Utf8ToUtf16((folder / "part.mpg").string());
    std::memset(block.outputPath, 0, sizeof block.outputPath);
    std::memcpy(block.outputPath, name.data(), name.size() * 2);
    if (object->RecordMode(1, 2, 1, 1, 1, block, 0) != S_OK) {
      state.SkipWithError("RecordMode failed");
      break;
    }
    const REFERENCE_TIME stop = 10000000;
    for (const char16_t* pinName : {u"Capture", u"Audio"}) {
      ComPtr<IPin> pin;
      card.capture->FindPin(pinName, &pin);
      ComPtr<IAMStreamControl> control;
      if (pin && SUCCEEDED(pin->QueryInterface(IID_IAMStreamControl, reinterpret_cast<void**>(&control))))
        control->StopAt(&stop, FALSE, 0);
    }
    object->Run();
    ComPtr<IMediaEvent> events;
    object->GraphBuilder()->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    LONG code = 0;
    if (events) events->WaitForCompletion(60000, &code);
    object->Stop();
    LONGLONG received = 0, part = 0;
    object->m_ZelkFilters.GetFileWriteSize(&received, &part);
    object->CloseVideo();
    uintmax_t written = 0;
    double parts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) written += entry.file_size(), ++parts;
    if (received > 0) g_splitRatio = static_cast<double>(written) / static_cast<double>(received);
    state.counters["parts"] = parts;
  }
  object->UnInitialize();
}

// A WAV recording cut by the record timer's step: the time from the graph's stop to its run
// again, and the sound that arrives in that time at the stream's 192000 bytes per second.
void BM_TimerSplitGap(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard();
  ComPtr<CATVCtrl> object;
  object.Attach(new CATVCtrl);
  object->InitializeEx2(card.capture.Get(), card.crossbar.Get(), card.tvAudio.Get(), card.tvTuner.Get(), "Card", "p");
  if (object->RecordMode(1, 2, 1, 1, 1, Block(7), 0) != S_OK) {
    state.SkipWithError("RecordMode failed");
    return;
  }
  object->KillTimers();  // the benchmark takes the timer's place
  object->Run();
  for (auto _ : state) {
    ULONGLONG written = 0;
    const auto wait = std::chrono::steady_clock::now();
    // Until the part holds its 98 % (the Stream Count counts from the last cut).
    while ((FAILED(object->GetRecordFileSize(&written)) || written - object->m_ullPartStartBytes.load() < 1027604) &&
           std::chrono::steady_clock::now() - wait < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    object->SplitTick();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    g_gapMs = seconds * 1000;
  }
  object->Stop();
  object->CloseVideo();
  object->UnInitialize();
}

}  // namespace

BENCHMARK(BM_TimerSplitGap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterSplitKeepsEveryByte)->Iterations(2)->Unit(benchmark::kMillisecond);
// Formats 0 to 7 and 9 (Windows Media needs a profile of the host's).
BENCHMARK(BM_RecordModeThroughObject)->DenseRange(0, 7)->Arg(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavRecordBuiltDirectly)->Unit(benchmark::kMillisecond);

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const double ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1 : 1e-6);
      if (run.benchmark_name() == "BM_RecordModeThroughObject/7") g_objectWavMs = ms;
      if (run.benchmark_name().find("WavRecordBuiltDirectly") != std::string::npos) g_directWavMs = ms;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_gapMs > 0)
    std::printf("timer split of a WAV recording: %.1f ms from stop to run, %.0f bytes of sound at 192000 B/s\n",
                g_gapMs, g_gapMs * 192.0);
  if (g_splitRatio > 0) std::printf("bytes in the writer's parts / bytes it received: %.3f\n", g_splitRatio);
  if (g_objectWavMs > 0 && g_directWavMs > 0)
    std::printf("WAV record mode through the object / built directly: %.2f\n", g_objectWavMs / g_directWavMs);
  benchmark::Shutdown();
  return 0;
}
