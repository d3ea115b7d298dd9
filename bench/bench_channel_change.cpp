// Tuning on the paced virtual tuner, each against what the stream itself allows, from the same
// file at its constant mux rate:
//  - the scan tune (identifiers 9) to the program list, on each phase's carrier (below), against
//    the distance from that carrier's file start until PAT, every PMT, SDT and NIT have begun;
//  - SetDVBTProgram to the first decoded picture, a service change (same carrier) and a retune
//    apart, against the distance until PAT and the program's PMT have begun and then the whole
//    of the next random-access picture of its video has come. A tuner restarts the file, so each
//    retune goes to a carrier of its own whose file starts at another point of the stream
//    (kPhases of them), as a tuner meets a broadcast at any GOP phase, and is divided by the
//    distance from that point; the service change meets the running stream wherever it is, and
//    is divided by the mean distance: each first lets the stream run on for a random part of a
//    GOP (a fixed seed), so the changes meet it at every phase alike (one change takes about a
//    GOP: back to back they would all meet it at one phase).
//    The first change after the scan is left out. The settle wait (it ends on lock) is reported
//    apart; both ratios are printed, without and with it: the changes' mean time over their mean
//    distance. The distance runs until the I-frame's last packet (no receiver shows a picture
//    before it is whole); the ratio against the distance to its first packet, the measure used
//    before, is printed beside.
// Each change includes the preview chain's build and the graph's start, in the player's order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "bench/bench_files.h"
#include "bench/bench_stream_distance.h"
#include "graph/digital/cdtvctrl.h"
#include "graph/psi/program_control.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "outside/tsdump/ts_dump_filter.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/testing/virtual_catalogue_file.h"
#include "platform/bda/tuned_device.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

constexpr double kMuxRate = 4000000;  // bit/s, as the file is made

const std::string& Stream() { return TwoServiceChannelChangeStream(); }

constexpr int kPhases = 8;
// The stream's GOP: 12 pictures at 25 per second.
constexpr DWORD kGopMs = 480;
constexpr LONG kScanned = 474000;
constexpr LONG kNothingOnAir = 858000;
// The carrier of phase k: the stream joined k/kPhases of the way in.
LONG PhaseCarrier(int k) { return 482000 + 8000 * k; }

// ---- The stream's own distances ----

using Packet = StreamPacket;

// Seconds from the start of `packets` (a stream running on round to its start) until PAT, the
// PMTs (PIDs 0x1000 on, as ffmpeg lays them out), SDT and NIT have all begun; -1 when they never do.
double TablesDistance(const std::vector<Packet>& packets, int programs) {
  std::set<int> seen;
  for (size_t i = 0; i < packets.size(); ++i) {
    const Packet& k = packets[i];
    if (k.pid == 0 && k.tableId == 0x00) seen.insert(-1);
    if (k.pid >= 0x1000 && k.pid < 0x1000 + programs && k.tableId == 0x02) seen.insert(k.pid);
    if (k.pid == 0x11 && k.tableId == 0x42) seen.insert(-2);
    if (k.pid == 0x10 && k.tableId == 0x40) seen.insert(-3);
    if (static_cast<int>(seen.size()) == programs + 3) return static_cast<double>(i + 1) * 188 * 8 / kMuxRate;
  }
  return -1;
}

// ---- The object ----

class TimedCtrl final : public CDTVCtrl {
 public:
  std::atomic<uint64_t> settledMs{0};

 protected:
  // The time the settle wait really took: it ends when the tuner locks.
  void SettleSleep(DWORD ms) override {
    const auto start = std::chrono::steady_clock::now();
    CDTVCtrl::SettleSleep(ms);
    settledMs += static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
};

bool Setup() {
  static const bool ready = [] {
    setenv("CORVEXA_HEADLESS", "1", 1);
    MakeProcessHome("bench-channel-change");
    if (Stream().empty()) return false;
    const std::vector<std::string> phases = RotatedTransportStreams(Stream(), kPhases);
    if (phases.size() != kPhases) return false;
    std::string muxes = "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(kScanned) +
                        "\" Bandwidth=\"8\" File=\"" + Stream() + "\"/>";
    for (int k = 0; k < kPhases; ++k)
      muxes += "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(PhaseCarrier(k)) + "\" Bandwidth=\"8\" File=\"" +
               phases[static_cast<size_t>(k)] + "\"/>";
    bda_testing::WriteCatalogue(
        "<Card Name=\"Bench DVB-T\" CardId=\"1\" Standards=\"DVB-T\" Inputs=\"Antenna\">" + muxes + "</Card>\n", true);
    return RegisterStockClassObjects() == S_OK && RegisterBdaClassObjects() == S_OK &&
           RegisterRendererClasses() == S_OK && RegisterDecoderFilters() == S_OK && RegisterTSDumpFilter() == S_OK &&
           RegisterPsiParserFilter() == S_OK && RegisterMakerFilters() == S_OK;
  }();
  return ready;
}

TimedCtrl* Initialised() {
  for (auto& [name, moniker] : ListTunerCards()) {
    if (name != u"Bench DVB-T") continue;
    ComPtr<IBaseFilter> device;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device)))) break;
    auto* graph = new TimedCtrl;
    if (graph->InitializeEx(nullptr, device.Get(), "Bench DVB-T", nullptr) == S_OK) return graph;
    graph->Release();
  }
  return nullptr;
}

DVBTProgramInfoWEx ScanRecord(LONG frequency) {
  DVBTProgramInfoWEx p{};
  p.Frequency = frequency;
  p.BandWidth = 8;
  p.ONID = p.TSID = p.SID = 9;
  return p;
}

// Seconds from the scan tune to the program list; the list through `programs`.
double ScanOnce(TimedCtrl* graph, LONG frequency, std::vector<DVBTProgramInfoWEx>* programs) {
  auto start = std::chrono::steady_clock::now();
  graph->SetDVBTProgram(ScanRecord(frequency));
  graph->Run();
  BOOL ok = FALSE;
  for (int i = 0; i < 30000 && !ok; ++i)
    if (FAILED(graph->IsParsingProgramOK(&ok)) || !ok) Sleep(1);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  graph->Stop();
  LONG count = 0;
  graph->GetDVBTProgramInfoCountWEx(&count);
  programs->clear();
  for (LONG i = 0; i < count; ++i) {
    DVBTProgramInfoWEx p{};
    if (graph->GetDVBTProgramInfoWEx(i, &p) == S_OK) programs->push_back(p);
  }
  return ok ? seconds : -1;
}

// Seconds from the start of the preview to the first picture shown; the setter's own share in
// `setter`. As the player starts a digital preview: the chain is built and the graph runs, then the
// programme is set on the running graph (which reads its PMT and switches decoders only when the
// coding differs). The stream runs on `joinDelayMs` before the change begins.
double TuneOnce(TimedCtrl* graph, const DVBTProgramInfoWEx& program, double* setter, DWORD joinDelayMs = 0) {
  graph->CloseVideo();
  if (joinDelayMs) {
    // Read on while it runs, so the change meets the stream live and not a stopped tuner's backlog.
    graph->Run();
    Sleep(joinDelayMs);
    graph->Stop();
  }
  auto start = std::chrono::steady_clock::now();
  if (FAILED(graph->PreviewMode())) return -1;
  IBaseFilter* renderer = nullptr;
  for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
    if (!renderer) renderer = graph->ChainFilter(role);
  if (!renderer) return -1;
  auto* video = static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer));
  graph->Run();
  const auto set = std::chrono::steady_clock::now();
  graph->SetDVBTProgram(program);
  *setter = std::chrono::duration<double>(std::chrono::steady_clock::now() - set).count();
  for (int i = 0; i < 20000 && video->RenderedCount() == 0; ++i) Sleep(1);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool shown = video->RenderedCount() > 0;
  graph->Stop();
  return shown ? seconds : -1;
}

// Tunes against the stream's distance from where each met it: mean time over mean distance.
struct Against {
  double time = 0, distance = 0;
  size_t changes = 0;
  bool goal = true;  // false: printed for comparison only
};
std::map<std::string, Against> g_against;

// The scan tune to each phase's carrier (a tuner starts the file there), against the distance
// from that point until every table the scan waits for has begun.
void BM_ScanTuneToProgramList(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot make the stream or register the filters");
  TimedCtrl* graph = Initialised();
  if (!graph) return state.SkipWithError("the virtual card does not initialise");
  const std::vector<std::string> phases = RotatedTransportStreams(Stream(), kPhases);
  std::vector<DVBTProgramInfoWEx> programs;
  Against scans;
  int turn = 0;
  for (auto _ : state) {
    const int phase = turn++ % kPhases;
    double seconds = ScanOnce(graph, PhaseCarrier(phase), &programs);
    if (seconds < 0 || programs.empty()) {
      state.SkipWithError("no program list");
      break;
    }
    const double peer =
        TablesDistance(ReadStreamPackets(phases[static_cast<size_t>(phase)]), static_cast<int>(programs.size()));
    if (peer <= 0) {
      state.SkipWithError("the stream lacks a table the scan waits for");
      break;
    }
    state.SetIterationTime(seconds);
    scans.time += seconds;
    scans.distance += peer;
    ++scans.changes;
  }
  if (scans.changes > 0) {
    state.counters["peer_s"] = scans.distance / static_cast<double>(scans.changes);
    state.counters["ratio"] = scans.time / scans.distance;
    g_against["scan tune to the program list (tables: PAT, PMTs, SDT, NIT)"] = scans;
  }
  graph->Release();
}
BENCHMARK(BM_ScanTuneToProgramList)->UseManualTime()->Iterations(kPhases)->Unit(benchmark::kMillisecond);

// range(0): 0 a service change on the same carrier, 1 a retune to the other one. Each change is
// divided by the stream's own distance from where it met the stream: a retune's phase carrier from
// its file's start; a service change meets the running stream anywhere, so by the mean distance.
void BM_SetDVBTProgramToFirstPicture(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot make the stream or register the filters");
  TimedCtrl* graph = Initialised();
  if (!graph) return state.SkipWithError("the virtual card does not initialise");
  std::vector<DVBTProgramInfoWEx> programs;
  if (ScanOnce(graph, 474000, &programs) < 0 || programs.size() < 2) {
    graph->Release();
    return state.SkipWithError("no program list");
  }
  const bool retune = state.range(0) == 1;
  const std::vector<Packet> packets = ReadStreamPackets(Stream());
  const std::vector<std::string> phases = RotatedTransportStreams(Stream(), kPhases);
  std::vector<double> times, withWaits, waits, setters, peers, firstPackets;
  std::minstd_rand joinPhases(63);
  int turn = 0;
  for (auto _ : state) {
    const int phase = turn % kPhases;
    const DVBTProgramInfoWEx& program = programs[static_cast<size_t>(turn % 2)];
    DVBTProgramInfoWEx target = program;
    // Each retune goes to the next phase's carrier; a service change stays on the scanned one.
    target.Frequency = retune ? PhaseCarrier(phase) : kScanned;
    const bool counted = turn++ > 0;  // the first change after the scan is left out
    const uint64_t settledBefore = graph->settledMs;
    double setter = 0;
    const DWORD joinDelayMs = retune ? 0 : static_cast<DWORD>(joinPhases() % kGopMs);
    double seconds = TuneOnce(graph, target, &setter, joinDelayMs);
    if (seconds < 0) {
      state.SkipWithError("no picture");
      break;
    }
    const double waited = static_cast<double>(graph->settledMs - settledBefore) / 1000;
    state.SetIterationTime(seconds);
    // The next retune starts where nothing is received: a picture of the carrier left behind,
    // shown between the graph's start and the change, would stop the clock early.
    if (retune) graph->SetDVBTProgram(ScanRecord(kNothingOnAir));
    if (!counted) continue;
    const auto pmt = static_cast<uint16_t>(program.PMTPID), video = static_cast<uint16_t>(program.VideoPID);
    auto distance = [&](KeyFrame until) {
      return retune ? ServiceDistanceFrom(ReadStreamPackets(phases[static_cast<size_t>(phase)]), 0, pmt, video,
                                          kMuxRate, until)
                    : MeanServiceDistance(packets, pmt, video, kMuxRate, until);
    };
    const double peer = distance(KeyFrame::Whole), keyBegun = distance(KeyFrame::FirstPacket);
    if (peer <= 0 || keyBegun <= 0) {
      state.SkipWithError("the stream has no PAT, PMT or random-access point");
      break;
    }
    times.push_back(seconds - waited);
    withWaits.push_back(seconds);
    waits.push_back(waited);
    setters.push_back(setter - waited);
    peers.push_back(peer);
    firstPackets.push_back(keyBegun);
  }
  state.counters["peer_s"] = Median(peers);
  state.counters["settle_wait_s"] = Median(waits);
  state.counters["setter_s"] = Median(setters);
  if (!times.empty()) {
    const std::string name = retune ? "retune" : "service change";
    double distance = 0, time = 0, timeWithWaits = 0, toFirstPackets = 0;
    for (size_t i = 0; i < times.size(); ++i)
      distance += peers[i], time += times[i], timeWithWaits += withWaits[i], toFirstPackets += firstPackets[i];
    g_against[name + " to the first picture (PAT, PMT, whole I-frame)"] = {time, distance, times.size()};
    g_against[name + " with the settle wait"] = {timeWithWaits, distance, times.size()};
    g_against[name + " against the distance to the I-frame's first packet (the old measure)"] = {
        time, toFirstPackets, times.size(), false};
    state.counters["ratio"] = time / distance;
    state.counters["ratio_with_settle"] = timeWithWaits / distance;
  }
  graph->Release();
}
// Service changes meet the stream at random phases: four times as many of them.
BENCHMARK(BM_SetDVBTProgramToFirstPicture)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(4 * kPhases + 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetDVBTProgramToFirstPicture)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(kPhases + 1)
    ->Unit(benchmark::kMillisecond);

struct PrintRatios {
  ~PrintRatios() {
    for (const auto& [name, a] : g_against)
      std::printf("%s: %.2f x the stream's own distance (mean of %zu tunes %.3f s against %.3f s%s)\n",
                  name.c_str(), a.time / a.distance, a.changes, a.time / static_cast<double>(a.changes),
                  a.distance / static_cast<double>(a.changes), a.goal ? "; goal 1.2" : "");
  }
} g_print;

}  // namespace
