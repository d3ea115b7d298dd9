// A program change through the UI-side wrapper against the digital graph object alone, on the
// paced virtual tuner and the same file:
//  - peer: SetDVBTProgram, the preview mode's chain, Run, to the first picture shown (the graph
//    object's own tune-to-first-frame, as bench_channel_change measures it);
//  - CVylControl: a program selected on the stopped device (kept for the start), then
//    StartPreview with run: state change, the preview chain, Run and the wrapper's SetProgram
//    through the control layer and the device class, to the first picture shown.
// Each change tunes a carrier of its own whose file starts at another point of the stream
// (kPhases of them), so the changes meet the stream at spread-out GOP phases, the same ones for
// both, each phase once with either programme; the first change after the scan is left out. The
// wrapper's own waits (the program tables' 100 ms polls, the 500 ms settle, which this start does
// not ask for) hold its thread but not the picture, which is timed on the renderer. The graph
// object's settle wait ends when the tuner locks, which the virtual card does at once; the time
// it really took is what is left out of the first ratio. Both ratios are printed (min, median,
// max over the changes' phases); the target is 1.05. Each side is also divided by the stream's own
// distance from the point each change met (PAT, the programme's PMT, then the whole of its video's
// next random-access picture): mean time over mean distance, goal 1.2; beside it the same against
// the distance to that picture's first packet, the measure used before.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_stream_distance.h"
#include "graph/core/graph_server.h"
#include "graph/digital/cdtvctrl.h"
#include "outside/volutrix/volutrix.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/bda/tuned_device.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/testing/process_home.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"

using namespace KORVAN::CONTROL;

namespace {

const std::string& Stream() { return TwoServiceChannelChangeStream(); }

constexpr int kPhases = 8;
// The carrier of phase k: the stream joined k/kPhases of the way in.
LONG PhaseCarrier(int k) { return 482000 + 8000 * k; }

// The graph object the library makes, timed: its settle waits counted and, once it runs, its video
// renderer published for the timing thread.
class TimedCtrl final : public CDTVCtrl {
 public:
  std::atomic<uint64_t> settledMs{0};
  std::atomic<CRendererBase*> renderer{nullptr};

  HRESULT Run() override {
    const HRESULT hr = CDTVCtrl::Run();
    IBaseFilter* video = nullptr;
    for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
      if (!video) video = ChainFilter(role);
    renderer = video ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(video)) : nullptr;
    return hr;
  }
  HRESULT Stop() override {
    renderer = nullptr;
    return CDTVCtrl::Stop();
  }

 protected:
  void SettleSleep(DWORD ms) override {
    const auto start = std::chrono::steady_clock::now();
    CDTVCtrl::SettleSleep(ms);
    settledMs += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
};

std::atomic<TimedCtrl*> g_lastMade{nullptr};

CGraphObject* MakeTimed() {
  auto* graph = new (std::nothrow) TimedCtrl;
  g_lastMade = graph;
  return graph;
}

bool Setup() {
  static const bool ready = [] {
    setenv("CORVEXA_HEADLESS", "1", 1);
    setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 0);
    setenv("CORVEXA_TESSERA_MODELS", TESSERA_MODELS, 0);
    MakeProcessHome("bench-vyl-set-program");
    if (Stream().empty()) return false;
    const std::vector<std::string> phases = RotatedTransportStreams(Stream(), kPhases);
    if (phases.size() != kPhases) return false;
    std::string muxes = "<Mux Standard=\"DVB-T\" Frequency=\"474000\" Bandwidth=\"8\" File=\"" + Stream() + "\"/>";
    for (int k = 0; k < kPhases; ++k)
      muxes += "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(PhaseCarrier(k)) + "\" Bandwidth=\"8\" File=\"" +
               phases[static_cast<size_t>(k)] + "\"/>";
    // Card id 110: a DVB-T model of the maker's list, so the factory builds its device class.
    bda_testing::WriteCatalogue(
        "<Card Name=\"Bench DVB-T\" CardId=\"110\" Standards=\"DVB-T\" Inputs=\"Antenna\">" + muxes + "</Card>\n",
        true);
    device_testing::RegisterBrokerStandIns();
    // The graph library in this process, its digital objects timed.
    SetDigitalGraphCreator(&MakeTimed);
    IClassFactory* factory = nullptr;
    if (FAILED(GraphServerGetClassObject(CLSID_Q410Graph, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
      return false;
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(CLSID_Q410Graph, factory, CLSCTX_INPROC_SERVER, 0, &cookie);
    factory->Release();
    return SUCCEEDED(hr);
  }();
  return ready;
}

double WaitFirstPicture(TimedCtrl* graph, std::chrono::steady_clock::time_point start) {
  for (int i = 0; i < 20000; ++i) {
    CRendererBase* video = graph->renderer.load();
    if (video && video->RenderedCount() > 0)
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Sleep(1);
  }
  return -1;
}

std::vector<DVBTProgramInfoWEx> ScanPrograms(TimedCtrl* graph) {
  DVBTProgramInfoWEx scan{};
  scan.Frequency = 474000;
  scan.BandWidth = 8;
  scan.ONID = scan.TSID = scan.SID = 9;
  graph->SetDVBTProgram(scan);
  graph->Run();
  BOOL ok = FALSE;
  for (int i = 0; i < 30000 && !ok; ++i)
    if (FAILED(graph->IsParsingProgramOK(&ok)) || !ok) Sleep(1);
  graph->Stop();
  std::vector<DVBTProgramInfoWEx> programs;
  LONG count = 0;
  graph->GetDVBTProgramInfoCountWEx(&count);
  for (LONG i = 0; i < count; ++i) {
    DVBTProgramInfoWEx p{};
    if (graph->GetDVBTProgramInfoWEx(i, &p) == S_OK) programs.push_back(p);
  }
  return programs;
}

constexpr double kMuxRate = 4000000;  // bit/s, as the file is made

// The stream's own PAT + PMT + I-frame distance of each counted change, in turn order (the same
// phases and programmes for both sides), and the same until each I-frame's first packet only.
std::vector<double> g_distances, g_toFirstPackets;

double g_peer = 0, g_wrapper = 0, g_peerWithWaits = 0, g_wrapperWithWaits = 0;
// Per counted change, in turn order, so the two sides' changes of the same phase and programme
// pair up.
std::vector<double> g_peerTimes, g_wrapperTimes, g_peerTimesWithWaits, g_wrapperTimesWithWaits;
constexpr int kChanges = 2 * kPhases + 1;  // every phase with both programmes, and the first one

void BM_GraphObjectTuneToFirstPicture(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot make the stream or register the classes");
  TimedCtrl* graph = nullptr;
  for (auto& [name, moniker] : ListTunerCards()) {
    ComPtr<IBaseFilter> device;
    if (name != u"Bench DVB-T" ||
        FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device))))
      continue;
    graph = static_cast<TimedCtrl*>(MakeTimed());
    if (graph->InitializeEx(nullptr, device.Get(), "Bench DVB-T", nullptr) != S_OK) {
      graph->Release();
      graph = nullptr;
    }
  }
  if (!graph) return state.SkipWithError("the virtual card does not initialise");
  const std::vector<DVBTProgramInfoWEx> programs = ScanPrograms(graph);
  if (programs.size() < 2) {
    graph->Release();
    return state.SkipWithError("no program list");
  }
  {
    const std::vector<std::string> phases = RotatedTransportStreams(Stream(), kPhases);
    g_distances.clear();
    g_toFirstPackets.clear();
    for (int turn = 1; turn < kChanges; ++turn) {
      const DVBTProgramInfoWEx& p = programs[static_cast<size_t>((turn / kPhases) % 2)];
      const std::vector<StreamPacket> packets = ReadStreamPackets(phases[static_cast<size_t>(turn % kPhases)]);
      for (KeyFrame until : {KeyFrame::Whole, KeyFrame::FirstPacket})
        (until == KeyFrame::Whole ? g_distances : g_toFirstPackets)
            .push_back(ServiceDistanceFrom(packets, 0, static_cast<uint16_t>(p.PMTPID),
                                           static_cast<uint16_t>(p.VideoPID), kMuxRate, until));
    }
  }
  std::vector<double> times, withWaits;
  int turn = 0;
  for (auto _ : state) {
    graph->CloseVideo();
    const uint64_t settled = graph->settledMs;
    DVBTProgramInfoWEx target = programs[static_cast<size_t>((turn / kPhases) % 2)];
    target.Frequency = PhaseCarrier(turn % kPhases);
    const bool counted = turn++ > 0;  // the first change after the scan is left out
    const auto start = std::chrono::steady_clock::now();
    graph->SetDVBTProgram(target);
    if (FAILED(graph->PreviewMode())) {
      state.SkipWithError("no preview chain");
      break;
    }
    graph->Run();
    const double seconds = WaitFirstPicture(graph, start);
    graph->Stop();
    if (seconds < 0) {
      state.SkipWithError("no picture");
      break;
    }
    state.SetIterationTime(seconds);
    if (!counted) continue;
    times.push_back(seconds - static_cast<double>(graph->settledMs - settled) / 1000);
    withWaits.push_back(seconds);
  }
  graph->CloseVideo();
  graph->Release();
  g_peer = Median(times);
  g_peerWithWaits = Median(withWaits);
  g_peerTimes = times;
  g_peerTimesWithWaits = withWaits;
  state.counters["first_picture_s"] = g_peer;
}
BENCHMARK(BM_GraphObjectTuneToFirstPicture)->UseManualTime()->Iterations(kChanges)->Unit(benchmark::kMillisecond);

void BM_VylControlSetProgramToFirstPicture(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot make the stream or register the classes");
  CVylControl vyl;
  if (!vyl.Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), kVolutrixChangeMessage, u"Corvexa TV Player",
                      nullptr, u"") ||
      vyl.GetDeviceCount() < 1)
    return state.SkipWithError("the device layer did not start");
  CommParams params;
  params.SetInputType(kInputDVBT);
  params.m_bGraphAudio = 1;
  if (!vyl.SetInSource(0, kInputDVBT, params, 1)) return state.SkipWithError("no DVB-T input");
  // The program list as a scan leaves it: scan mode on the running preview.
  BaseProgramInfo scan;
  scan.tuning.frequency = 474000;
  scan.tuning.bandwidth = 8;
  scan.networkid = scan.tstreamid = scan.serviceid = 9;
  vyl.StartPreview(0, nullptr, 1);
  Controllayer& layer = *vyl.GetControllayer();
  layer.SetInChannel(0, scan, 0);
  INT parsed = 0, count = 0;
  for (int i = 0; i < 3000 && !parsed; ++i) {
    layer.CheckProgramParsingOK(0, &parsed, &count);
    if (!parsed) Sleep(1);
  }
  std::vector<BaseProgramInfo> programs;
  for (INT p = 0; p < count; ++p) {
    BaseProgramInfo program;
    if (layer.GetCurrentProgram(0, p, &program)) programs.push_back(program);
  }
  vyl.StopDevice(0);
  TimedCtrl* graph = g_lastMade.load();
  if (programs.size() < 2 || !graph) return state.SkipWithError("no program list");
  std::vector<double> times, withWaits;
  int turn = 0;
  for (auto _ : state) {
    BaseProgramInfo target = programs[static_cast<size_t>((turn / kPhases) % 2)];
    target.tuning.frequency = PhaseCarrier(turn % kPhases);
    const bool counted = turn++ > 0;  // the first change after the scan is left out
    vyl.SetProgram(0, target, 0, kWindowPreview, 0);  // kept for the start
    const uint64_t settled = graph->settledMs;
    const auto start = std::chrono::steady_clock::now();
    std::thread ui([&] { vyl.StartPreview(0, nullptr, 1); });
    const double seconds = WaitFirstPicture(graph, start);
    ui.join();
    vyl.StopDevice(0);
    if (seconds < 0) {
      state.SkipWithError("no picture");
      break;
    }
    state.SetIterationTime(seconds);
    if (!counted) continue;
    times.push_back(seconds - static_cast<double>(graph->settledMs - settled) / 1000);
    withWaits.push_back(seconds);
  }
  g_wrapper = Median(times);
  g_wrapperWithWaits = Median(withWaits);
  g_wrapperTimes = times;
  g_wrapperTimesWithWaits = withWaits;
  state.counters["first_picture_s"] = g_wrapper;
  if (g_peer > 0) state.counters["ratio"] = g_wrapper / g_peer;
  if (g_peerWithWaits > 0) state.counters["ratio_with_settle"] = g_wrapperWithWaits / g_peerWithWaits;
}
BENCHMARK(BM_VylControlSetProgramToFirstPicture)
    ->UseManualTime()
    ->Iterations(kChanges)
    ->Unit(benchmark::kMillisecond);

// The ratio of each change to the peer's change of the same phase and programme: min, median, max.
void PrintRatios(const char* what, const std::vector<double>& wrapper, const std::vector<double>& peer) {
  std::vector<double> ratios;
  for (size_t i = 0; i < wrapper.size() && i < peer.size(); ++i)
    if (peer[i] > 0) ratios.push_back(wrapper[i] / peer[i]);
  if (ratios.empty()) return;
  auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  std::printf("%s: %.2f / %.2f / %.2f x the graph object's (min / median / max of %zu changes; target 1.05)\n", what,
              *low, Median(ratios), *high, ratios.size());
}

// Each side's changes against the stream's own distance from where they met it (`distances`, of
// the same changes in turn order): their mean time over the mean distance.
void PrintStreamRatio(const char* what, const std::vector<double>& times,
                      const std::vector<double>& distances = g_distances) {
  double time = 0, distance = 0;
  const size_t changes = std::min(times.size(), distances.size());
  for (size_t i = 0; i < changes; ++i) {
    if (distances[i] <= 0) return;
    time += times[i];
    distance += distances[i];
  }
  if (distance <= 0) return;
  const bool goal = &distances == &g_distances;
  std::printf("%s: %.2f x the stream's PAT + PMT + %s distance (mean of %zu changes %.3f s against %.3f s%s)\n", what,
              time / distance, goal ? "whole I-frame" : "I-frame's first packet", changes,
              time / static_cast<double>(changes), distance / static_cast<double>(changes),
              goal ? "; goal 1.2" : ", the old measure");
}

struct PrintRatio {
  ~PrintRatio() {
    PrintStreamRatio("graph object retune to first picture", g_peerTimes);
    PrintStreamRatio("  with its settle waits", g_peerTimesWithWaits);
    PrintStreamRatio("  against the old measure", g_peerTimes, g_toFirstPackets);
    PrintStreamRatio("CVylControl retune to first picture", g_wrapperTimes);
    PrintStreamRatio("  with the graph object's settle waits", g_wrapperTimesWithWaits);
    PrintStreamRatio("  against the old measure", g_wrapperTimes, g_toFirstPackets);
    PrintRatios("CVylControl program change to first picture", g_wrapperTimes, g_peerTimes);
    PrintRatios("  with the graph object's settle waits", g_wrapperTimesWithWaits, g_peerTimesWithWaits);
  }
} g_print;

}  // namespace
