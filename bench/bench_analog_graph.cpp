// The analog graph object on the virtual analog card: PreviewMode + CloseVideo against the same
// topology built directly on the graph manager (a regression guard for the object's own work),
// and a channel change (SetTunerChannel to the first new picture at the Snapshot filter) against
// the 200 ms wait plus one frame period that the tuning call owes. Ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "graph/analog/catvctrl.h"
#include "graph/core/graph_server.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/tessera.h"
#include "outside/analogdevice/analog_device_control.h"
#include "outside/makerfilters/maker_filters.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "tools/analog_stand_ins.h"

namespace {

// Gives the same answer for whatever card it is asked about: both strings are ignored, the model
// id is 0 and the device API class is the default one.
int Identify(const char*, const char*, int* cardModelId, GUID* deviceApiClass) {
  *cardModelId = 0;
  *deviceApiClass = CLSID_DefaultDeviceAPI;
  return 1;
}

// The static's initialiser runs once per process, however often the library re-enters a benchmark
// function to settle its iteration count. Each benchmark calls this first, so a command-line
// filter may pick any one of them.
void SetUpProcess() {
  static bool done = [] {
    MakeProcessHome("bench-analog");
    setenv("CORVEXA_HEADLESS", "1", 1);
    RegisterAnalogStandIns(&Identify);
    return true;
  }();
  (void)done;
}

// The two build benchmarks pass false, as they do not call Run; the channel change passes true
// because it measures against the real frame period.
AnalogCardFilters MakeCard(bool paced) {
  AnalogCard description = BuiltInAnalogCard();
  description.paced = paced;
  return CreateAnalogCardFilters(std::make_shared<VirtualAnalogCard>(description));
}

// Written by RatioReporter and read in main. All three hold milliseconds, whatever the name ends
// in, and 0 means that the benchmark gave no result.
double g_objectNs = 0, g_directNs = 0, g_tuneMs = 0;

void BM_PreviewThroughObject(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard(false);
  ComPtr<CATVCtrl> object;
  object.Attach(new CATVCtrl);
  object->InitializeEx2(card.capture.Get(), card.crossbar.Get(), card.tvAudio.Get(), card.tvTuner.Get(), "Card", "p");
  // PreviewMode and CloseVideo are timed as a pair, to match the build and take-down in
  // BM_PreviewBuiltDirectly; creating the card and the object stays outside the loop.
  for (auto _ : state) {
    if (object->PreviewMode(2, 1, 1, 0) != S_OK) state.SkipWithError("preview failed");
    object->CloseVideo();
  }
}

// The same filters and links as PreviewMode(composite, chain 1): device filters, Pause Video,
// Snapshot, VMR-7, the unconnected Stream Count.
void BM_PreviewBuiltDirectly(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard(false);
  for (auto _ : state) {
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->AddFilter(card.capture.Get(), u"Card");
    graph->AddFilter(card.crossbar.Get(), u"Crossbar");
    graph->AddFilter(card.tvAudio.Get(), u"TV Audio");
    graph->AddFilter(card.tvTuner.Get(), u"TV Tuner");
    ComPtr<IPin> pin;
    CBaseGraph::GetPinByMediaType(card.capture.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video, nullptr, TRUE, &pin);
    const CLSID* chain[] = {&CLSID_CorvexaPauseVideo, &CLSID_CorvexaSnapshot};
    // pin is the loose end of the chain: it starts as the capture's video output, moves to Pause
    // Video's output, then to Snapshot's, which the renderer is linked to below.
    for (const CLSID* clsid : chain) {
      ComPtr<IBaseFilter> filter;
      CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
      graph->AddFilter(filter.Get(), u"Step");
      ComPtr<IPin> in, out;
      CBaseGraph::GetPin(filter.Get(), PINDIR_INPUT, 0, &in);
      graph->ConnectDirect(pin.Get(), in.Get(), nullptr);
      CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, &out);
      pin = out;
    }
    ComPtr<IBaseFilter> vmr, counter;
    CoCreateInstance(CLSID_VideoRendererDefault, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&vmr));
    graph->AddFilter(vmr.Get(), u"VMR Renderer");
    ComPtr<IPin> in;
    CBaseGraph::GetPin(vmr.Get(), PINDIR_INPUT, 0, &in);
    if (graph->ConnectDirect(pin.Get(), in.Get(), nullptr) != S_OK) state.SkipWithError("direct build failed");
    CoCreateInstance(CLSID_CorvexaStreamCount, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                     reinterpret_cast<void**>(&counter));
    graph->AddFilter(counter.Get(), u"Corvexa Stream Count");
    // The card's filters outlive this graph and join a new one in the next pass, so they have to
    // leave it here. The two chain filters are not removed by hand; they go with the graph.
    for (IBaseFilter* f : {counter.Get(), vmr.Get(), card.tvTuner.Get(), card.tvAudio.Get(), card.crossbar.Get(),
                           card.capture.Get()})
      graph->RemoveFilter(f);
    graph.Reset();
  }
}

// SetTunerChannel on a running, paced preview until the Snapshot filter holds a new picture.
void BM_ChannelChange(benchmark::State& state) {
  SetUpProcess();
  AnalogCardFilters card = MakeCard(true);
  ComPtr<CATVCtrl> object;
  object.Attach(new CATVCtrl);
  object->InitializeEx2(card.capture.Get(), card.crossbar.Get(), card.tvAudio.Get(), card.tvTuner.Get(), "Card", "p");
  if (object->PreviewMode(1, 1, 1, 0) != S_OK || object->Run() != S_OK) {
    state.SkipWithError("no preview");
    return;
  }
  // Returns a copy of the Snapshot filter's current picture and frees the filter's own buffer. The
  // result is empty when there is no picture to give.
  auto picture = [&] {
    BYTE* image = nullptr;
    std::vector<BYTE> bytes;
    if (SUCCEEDED(object->m_ZelkFilters.GetSnapshotImage(&image)) && image) {
      uint32_t size = 0;
      // A BMP file header keeps the whole file's size at offset 2, which is not aligned for a
      // 32-bit read, hence the memcpy.
      std::memcpy(&size, image + 2, 4);
      bytes.assign(image, image + size);
      CoTaskMemFree(image);
    }
    return bytes;
  };
  LONG channel = 2;
  for (auto _ : state) {
    // Alternates so that each pass is a real change: the five iterations tune 3, 2, 3, 2, 3.
    channel = channel == 2 ? 3 : 2;
    const std::vector<BYTE> before = picture();
    // The clock starts after the old picture is copied, so that copy is not counted.
    const auto start = std::chrono::steady_clock::now();
    object->SetTunerChannel(channel);
    // Polls every 2 ms, which is also the resolution of the result. The 2 s limit keeps an
    // unchanged picture from hanging the run.
    while (picture() == before && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  object->Stop();
  object->CloseVideo();
}

}  // namespace

BENCHMARK(BM_PreviewThroughObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewBuiltDirectly)->Unit(benchmark::kMillisecond);
// UseManualTime reports what SetIterationTime was given instead of the loop's own time; the fixed
// count bounds the waiting to about 10 s.
BENCHMARK(BM_ChannelChange)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

namespace {

// Keeps the mean time per iteration of each benchmark and prints the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // The library gives the time per iteration in the run's own unit. Anything but milliseconds
      // is taken as nanoseconds: 2,000,000 becomes 2.
      const double ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1 : 1e-6);
      // Searched for as a part of the name, since the library appends settings such as the
      // iteration count to it.
      if (run.benchmark_name().find("PreviewThroughObject") != std::string::npos) g_objectNs = ms;
      if (run.benchmark_name().find("PreviewBuiltDirectly") != std::string::npos) g_directNs = ms;
      if (run.benchmark_name().find("ChannelChange") != std::string::npos) g_tuneMs = ms;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark left out by the filter leaves its 0, so its ratio is dropped and nothing is
  // divided by zero.
  if (g_objectNs > 0 && g_directNs > 0)
    std::printf("preview through the object / built directly: %.2f\n", g_objectNs / g_directNs);
  // The divisor is 200 + 33.37 = 233.37 ms, so a change that takes 280 ms prints 1.20.
  if (g_tuneMs > 0) std::printf("channel change / (200 ms + one NTSC frame): %.2f\n", g_tuneMs / (200.0 + 1001.0 / 30));
  benchmark::Shutdown();
  return 0;
}
