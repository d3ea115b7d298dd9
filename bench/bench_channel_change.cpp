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
// Zaps across codecs, picture sizes and multiplexes (BM_ZapAcrossCodecs): on a running preview,
// SetDVBTProgram from one service to another of two multiplexes tools/make_far_clock_mux.py makes
// (MPEG-2 SD beside H.264 SD; H.264 HD beside MPEG-2 HD; B-pictures, each service's PCR on its
// video PID, its own clock and colour) until the renderer shows the new service's colour, against
// the same distance: the mean one within a multiplex, the lock and the distance from the file's
// start for another multiplex (the tuner restarts the file).
// Each ratio is the changes' mean time over their mean distance; with --benchmark_repetitions=N
// (and --benchmark_enable_random_interleaving=true to alternate the cases) the closing lines give
// the median, min and max of the N runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "platform/dshow/core/stock_interfaces.h"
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

// ---- The zap multiplexes ----

// Two services each, service 1 on PMT 0x1000 and video 0x100, service 2 on 0x1100 and 0x300; every
// service one colour at its own tone.
struct ZapMux {
  const char* file;
  LONG frequency;
  const char* arguments;
};
constexpr ZapMux kZapMuxes[] = {
    {"corvexa-bench-zap-sd.ts", 610000,
     "--codec mpeg2video,h264 --size 720x576 --audio mp2,aac --offsets 600,18600 --tsid 11"
     " --pictures color=c=0x3050C0,color=c=0xE08020"},
    {"corvexa-bench-zap-hd.ts", 618000,
     "--codec h264,mpeg2video --size 1280x720 --audio ac3,mp2 --offsets 7200,3600 --tsid 12"
     " --pictures color=c=0x30C050,color=c=0xC03090"},
};

std::string ZapMuxFile(const ZapMux& mux) { return BenchTempFolder() + "/" + mux.file; }

// Made once and kept for later runs, as the other streams are.
bool MakeZapMuxes() {
  for (const ZapMux& mux : kZapMuxes) {
    std::error_code ec;
    if (std::filesystem::exists(ZapMuxFile(mux), ec)) continue;
    const std::string make = "python3 '" CORVEXA_SOURCE_DIR "/tools/make_far_clock_mux.py' --seconds 20 --gop 25"
                             " --bframes 2 " + std::string(mux.arguments) + " --out " + Quoted(ZapMuxFile(mux));
    if (std::system(make.c_str()) != 0) return false;
  }
  return true;
}

struct ZapService {
  const char* name;
  int mux, sid;
  BYTE r, g, b;
};
constexpr ZapService kZapServices[] = {{"MPEG-2 SD", 0, 1, 0x30, 0x50, 0xC0},
                                       {"H.264 SD", 0, 2, 0xE0, 0x80, 0x20},
                                       {"H.264 HD", 1, 1, 0x30, 0xC0, 0x50},
                                       {"MPEG-2 HD", 1, 2, 0xC0, 0x30, 0x90}};
// (from, to) in kZapServices: each codec change both ways within a multiplex and across, each
// size change both ways.
constexpr int kZapPairs[][2] = {{0, 1}, {1, 0}, {2, 3}, {3, 2}, {0, 2}, {2, 0}, {1, 2}, {2, 1}, {3, 0}, {1, 3}};

// Whether the renderer's current picture is all of `s`'s colour (a grid of points across it).
bool ShowsService(IBaseFilter* renderer, const ZapService& s, std::vector<LONG>* image) {
  ComPtr<IBasicVideo> basic;
  LONG size = 0;
  if (FAILED(renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic))) ||
      FAILED(basic->GetCurrentImage(&size, nullptr)) || size <= static_cast<LONG>(sizeof(BITMAPINFOHEADER)))
    return false;
  image->resize(static_cast<size_t>(size + 3) / 4);
  if (FAILED(basic->GetCurrentImage(&size, image->data()))) return false;
  BITMAPINFOHEADER header;
  std::memcpy(&header, image->data(), sizeof header);
  const LONG width = header.biWidth, height = std::abs(header.biHeight);
  const BYTE* pixels = reinterpret_cast<const BYTE*>(image->data()) + sizeof header;
  for (int gy = 1; gy < 8; ++gy)
    for (int gx = 1; gx < 8; ++gx) {
      const BYTE* q = pixels + (static_cast<size_t>(height * gy / 8) * width + width * gx / 8) * 4;
      if (std::abs(q[2] - s.r) >= 40 || std::abs(q[1] - s.g) >= 40 || std::abs(q[0] - s.b) >= 40) return false;
    }
  return true;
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
    if (!MakeZapMuxes()) return false;
    for (const ZapMux& mux : kZapMuxes)
      muxes += "<Mux Standard=\"DVB-T\" Frequency=\"" + std::to_string(mux.frequency) + "\" Bandwidth=\"8\" File=\"" +
               ZapMuxFile(mux) + "\"/>";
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

// range(0): the pair of kZapPairs. Each iteration starts on the pair's first service (shown),
// lets the stream run a random part of a GOP, then changes to the second on the running preview
// and times until the renderer shows its colour.
void BM_ZapAcrossCodecs(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot make the streams or register the filters");
  const ZapService& from = kZapServices[kZapPairs[state.range(0)][0]];
  const ZapService& to = kZapServices[kZapPairs[state.range(0)][1]];
  const bool retune = from.mux != to.mux;
  TimedCtrl* graph = Initialised(kLockMs);
  if (!graph) return state.SkipWithError("the virtual card does not initialise");
  // Both multiplexes scanned: the services' records.
  DVBTProgramInfoWEx records[std::size(kZapServices)]{};
  for (size_t i = 0; i < std::size(kZapServices); ++i) {
    std::vector<DVBTProgramInfoWEx> programs;
    if (ScanOnce(graph, kZapMuxes[kZapServices[i].mux].frequency, &programs) < 0) break;
    for (const DVBTProgramInfoWEx& p : programs)
      if (p.SID == kZapServices[i].sid) records[i] = p;
  }
  const auto index = [](const ZapService& s) { return static_cast<size_t>(&s - kZapServices); };
  const DVBTProgramInfoWEx& fromRecord = records[index(from)];
  const DVBTProgramInfoWEx& toRecord = records[index(to)];
  if (fromRecord.SID == 0 || toRecord.SID == 0) {
    graph->Release();
    return state.SkipWithError("the zap multiplexes do not scan");
  }
  graph->CloseVideo();
  IBaseFilter* renderer = nullptr;
  if (SUCCEEDED(graph->PreviewMode()))
    for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
      if (!renderer) renderer = graph->ChainFilter(role);
  if (!renderer) {
    graph->Release();
    return state.SkipWithError("no preview chain");
  }
  graph->Run();
  std::vector<LONG> image;
  auto waitFor = [&](const ZapService& s) {
    for (int i = 0; i < 4000; ++i) {
      if (ShowsService(renderer, s, &image)) return true;
      Sleep(5);
    }
    return false;
  };
  const std::vector<Packet> packets = ReadStreamPackets(ZapMuxFile(kZapMuxes[to.mux]));
  const auto pmt = static_cast<uint16_t>(toRecord.PMTPID), video = static_cast<uint16_t>(toRecord.VideoPID);
  // Within a multiplex the change meets the stream anywhere; another multiplex's file restarts.
  const double peer = retune ? kLockMs / 1000.0 + ServiceDistanceFrom(packets, 0, pmt, video, kMuxRate)
                             : MeanServiceDistance(packets, pmt, video, kMuxRate);
  std::minstd_rand joinPhases(63);
  Against zaps;
  for (auto _ : state) {
    graph->SetDVBTProgram(fromRecord);
    if (!waitFor(from)) {
      state.SkipWithError("the first service's picture never shows");
      break;
    }
    Sleep(static_cast<DWORD>(joinPhases() % 1000));  // a random part of the 1 s GOP
    const auto start = std::chrono::steady_clock::now();
    graph->SetDVBTProgram(toRecord);
    if (!waitFor(to)) {
      state.SkipWithError("the new service's picture never shows");
      break;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    zaps.time += seconds;
    zaps.distance += peer;
    ++zaps.changes;
  }
  graph->Stop();
  if (zaps.changes > 0 && peer > 0) {
    state.counters["peer_s"] = peer;
    state.counters["ratio"] = zaps.time / zaps.distance;
    Note(std::string("zap ") + from.name + " to " + to.name + (retune ? ", other multiplex" : ", same multiplex") +
             " (" + (retune ? "lock, " : "") + "PAT, PMT, whole I-frame" + LockNote(kLockMs) + ")",
         zaps);
  }
  graph->Release();
}
BENCHMARK(BM_ZapAcrossCodecs)
    ->DenseRange(0, static_cast<int>(std::size(kZapPairs)) - 1)
    ->UseManualTime()
    ->Iterations(6)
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
