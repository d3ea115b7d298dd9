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
//    The first change after the scan is left out. The distance runs until the I-frame's last
//    packet (no receiver shows a picture before it is whole); the ratio against the distance to
//    its first packet, the measure used before, is printed beside.
// The card locks kLockMs after each tune, as a real front end does, so the tune's settle wait is
// on the path: a scan's and a retune's distance begin with the lock. The same cases run on a card
// that locks at once too (the measure before), named by their lock time. A retune is also held
// against its floor: the moment the I-frame's last packet really left the tuner in that run (the
// tuner's stream start after the lock, plus the distance), so what lies between the picture's
// data and the picture shows apart from the tune's own cost.
// Each change includes the preview chain's build and the graph's start, in the player's order.
// Each ratio is the changes' mean time over their mean distance; with --benchmark_repetitions=N
// (and --benchmark_enable_random_interleaving=true to alternate the cases) the closing lines give
// the median, min and max of the N runs.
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
#include "platform/bda/virtual_tuner.h"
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
// How long after a tune the bench card locks; nothing is received before. A second card with the
// same multiplexes locks at once.
constexpr DWORD kLockMs = 300;

std::u16string CardName(DWORD lockMs) { return u"Bench DVB-T " + Utf8ToUtf16(std::to_string(lockMs)) + u" ms"; }
std::string LockNote(DWORD lockMs) { return ", card locking in " + std::to_string(lockMs) + " ms"; }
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
    std::string cards;
    for (DWORD lockMs : {kLockMs, DWORD{0}})
      cards += "<Card Name=\"" + Utf16ToUtf8(CardName(lockMs)) + "\" CardId=\"" + std::to_string(lockMs + 1) +
               "\" Standards=\"DVB-T\" Inputs=\"Antenna\" LockMs=\"" + std::to_string(lockMs) + "\">" + muxes +
               "</Card>\n";
    bda_testing::WriteCatalogue(cards, true);
    return RegisterStockClassObjects() == S_OK && RegisterBdaClassObjects() == S_OK &&
           RegisterRendererClasses() == S_OK && RegisterDecoderFilters() == S_OK && RegisterTSDumpFilter() == S_OK &&
           RegisterPsiParserFilter() == S_OK && RegisterMakerFilters() == S_OK;
  }();
  return ready;
}

TimedCtrl* Initialised(DWORD lockMs) {
  for (auto& [name, moniker] : ListTunerCards()) {
    if (name != CardName(lockMs)) continue;
    ComPtr<IBaseFilter> device;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device)))) break;
    auto* graph = new TimedCtrl;
    if (graph->InitializeEx(nullptr, device.Get(), Utf16ToUtf8(name).c_str(), nullptr) == S_OK) return graph;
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
// `setter`; in `streamStart`, seconds from the start until the stream the tuner plays now began
// (after a retune: its lock). As the player starts a digital preview: the chain is built and the graph runs, then the
// programme is set on the running graph (which reads its PMT and switches decoders only when the
// coding differs). The stream runs on `joinDelayMs` before the change begins.
double TuneOnce(TimedCtrl* graph, const DVBTProgramInfoWEx& program, double* setter, double* streamStart,
                DWORD joinDelayMs = 0) {
  graph->CloseVideo();
  if (joinDelayMs) {
    // Read on while it runs, so the change meets the stream live and not a stopped tuner's backlog.
    graph->Run();
    Sleep(joinDelayMs);
    graph->Stop();
  }
  auto start = std::chrono::steady_clock::now();
  const uint64_t startTick = ClockTickMs();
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
  const uint64_t streamTick = VirtualTuner::LastTunedStreamStartMs();
  *streamStart = static_cast<double>(static_cast<int64_t>(streamTick) - static_cast<int64_t>(startTick)) / 1000;
  graph->Stop();
  return shown ? seconds : -1;
}

// Tunes against the stream's distance from where each met it: mean time over mean distance, one
// ratio per run of the case.
struct Against {
  double time = 0, distance = 0;
  size_t changes = 0;
  double goal = 1.2;  // 0: printed for comparison only
};
struct Runs {
  std::vector<double> ratios;
  double goal = 0;
  Against last;
};
std::map<std::string, Runs> g_against;

void Note(const std::string& name, const Against& a) {
  if (a.changes == 0 || a.distance <= 0) return;
  Runs& runs = g_against[name];
  runs.ratios.push_back(a.time / a.distance);
  runs.goal = a.goal;
  runs.last = a;
}

// The scan tune to each phase's carrier (a tuner starts the file there), against the distance
// from that point until every table the scan waits for has begun. range(0): the card's lock time.
void BM_ScanTuneToProgramList(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot make the stream or register the filters");
  const auto lockMs = static_cast<DWORD>(state.range(0));
  TimedCtrl* graph = Initialised(lockMs);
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
    const double tables =
        TablesDistance(ReadStreamPackets(phases[static_cast<size_t>(phase)]), static_cast<int>(programs.size()));
    const double peer = lockMs / 1000.0 + tables;
    if (tables <= 0) {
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
    Note("scan tune to the program list (lock, then PAT, PMTs, SDT, NIT" + LockNote(lockMs) + ")", scans);
  }
  graph->Release();
}
BENCHMARK(BM_ScanTuneToProgramList)
    ->Arg(kLockMs)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(kPhases)
    ->Unit(benchmark::kMillisecond);

// range(0): 0 a service change on the same carrier, 1 a retune to the other one; range(1): the
// card's lock time. Each change is
// divided by the stream's own distance from where it met the stream: a retune's phase carrier from
// its file's start; a service change meets the running stream anywhere, so by the mean distance.
void BM_SetDVBTProgramToFirstPicture(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot make the stream or register the filters");
  const auto lockMs = static_cast<DWORD>(state.range(1));
  TimedCtrl* graph = Initialised(lockMs);
  if (!graph) return state.SkipWithError("the virtual card does not initialise");
  std::vector<DVBTProgramInfoWEx> programs;
  if (ScanOnce(graph, 474000, &programs) < 0 || programs.size() < 2) {
    graph->Release();
    return state.SkipWithError("no program list");
  }
  const bool retune = state.range(0) == 1;
  // The channel scan that found the services tuned every multiplex once, as the scan case does:
  // the virtual card reads a file through at its first tune in a process (its cost, not a
  // card's), so the retunes meet what a zap after a scan meets whichever case runs first.
  if (retune) {
    for (int k = 0; k < kPhases; ++k) graph->SetDVBTProgram(ScanRecord(PhaseCarrier(k)));
    graph->SetDVBTProgram(ScanRecord(kNothingOnAir));
  }
  const std::vector<Packet> packets = ReadStreamPackets(Stream());
  const std::vector<std::string> phases = RotatedTransportStreams(Stream(), kPhases);
  std::vector<double> times, waits, setters, peers, firstPackets, floors;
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
    double setter = 0, streamStart = 0;
    const DWORD joinDelayMs = retune ? 0 : static_cast<DWORD>(joinPhases() % kGopMs);
    double seconds = TuneOnce(graph, target, &setter, &streamStart, joinDelayMs);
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
    if (peer <= 0 || keyBegun <= 0 || (retune && streamStart < 0)) {
      state.SkipWithError("the stream has no PAT, PMT or random-access point, or the tuner no stream");
      break;
    }
    // A retune waits for the lock before anything comes; a service change meets the running stream.
    const double lock = retune ? lockMs / 1000.0 : 0;
    times.push_back(seconds);
    waits.push_back(waited);
    setters.push_back(setter);
    peers.push_back(lock + peer);
    firstPackets.push_back(lock + keyBegun);
    if (retune) floors.push_back(streamStart + peer);
  }
  state.counters["peer_s"] = Median(peers);
  state.counters["settle_wait_s"] = Median(waits);
  state.counters["setter_s"] = Median(setters);
  if (!times.empty()) {
    const std::string name = retune ? "retune" : "service change";
    const std::string card = LockNote(lockMs);
    auto sum = [](const std::vector<double>& v) {
      double total = 0;
      for (double x : v) total += x;
      return total;
    };
    const double time = sum(times), distance = sum(peers);
    Note(name + (retune ? " to the first picture (lock, PAT, PMT, whole I-frame" : " to the first picture (PAT, PMT, whole I-frame") +
             card + ")",
         {time, distance, times.size()});
    Note(name + " against the distance to the I-frame's first packet (the old measure" + card + ")",
         {time, sum(firstPackets), times.size(), 0});
    state.counters["ratio"] = time / distance;
    if (retune) {
      Note("retune against its floor (the I-frame's last packet out of the tuner in that run" + card + ")",
           {time, sum(floors), times.size(), 1.05});
      state.counters["floor_s"] = Median(floors);
      state.counters["ratio_to_floor"] = time / sum(floors);
    }
  }
  graph->Release();
}
// Service changes meet the stream at random phases: four times as many of them.
BENCHMARK(BM_SetDVBTProgramToFirstPicture)
    ->Args({0, kLockMs})
    ->UseManualTime()
    ->Iterations(4 * kPhases + 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetDVBTProgramToFirstPicture)
    ->Args({1, kLockMs})
    ->Args({1, 0})
    ->UseManualTime()
    ->Iterations(kPhases + 1)
    ->Unit(benchmark::kMillisecond);

struct PrintRatios {
  ~PrintRatios() {
    for (auto& [name, runs] : g_against) {
      std::vector<double> r = runs.ratios;
      std::sort(r.begin(), r.end());
      const Against& a = runs.last;
      std::printf("%s: %.2f x (min %.2f, max %.2f over %zu runs; last run's mean of %zu tunes %.3f s against %.3f s",
                  name.c_str(), Median(r), r.front(), r.back(), r.size(), a.changes,
                  a.time / static_cast<double>(a.changes), a.distance / static_cast<double>(a.changes));
      if (runs.goal > 0) std::printf("; goal %.2f", runs.goal);
      std::printf(")\n");
    }
  }
} g_print;

}  // namespace
