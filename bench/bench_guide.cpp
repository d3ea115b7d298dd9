// Guide records per second: a full 7-day schedule of 50 services (tables 0x50 and 0x51,
// 3-hour segments of one section, short and extended event descriptors) sits in the section
// collector; GetEPGServiceCountWEx collects it into WEx records (4098 section requests per
// service), and libdvbpsi decodes the same sections with its EIT, short and extended event
// decoders, in one run. The last line prints the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/eit.h>
#include <dvbpsi/dr_4d.h>
#include <dvbpsi/dr_4e.h>
}

#include "bench/dvb_sections.h"
#include "graph/psi/guide/dtv_guide.h"
#include "outside/psiparser/psi_parser_collector.h"

namespace {

// One synthetic event schedule goes to two decoders, and their rates are compared. Schedule keeps
// it both as plain sections, which BenchHost pushes into the collector behind the guide object,
// and as transport packets, which Dvbpsi decodes from scratch on each pass. TheSchedule and
// TheGuide are built once and shared by the benchmarks and by ratioLine, whose destructor times
// both sides again at exit.
constexpr int kServices = 50;
constexpr int kSegmentsPerTable[2] = {32, 24};  // 4 days in 0x50, 3 in 0x51
constexpr int kEventsPerSection = 3;             // one per hour of a 3-hour segment

// Packs two decimal digits into one byte: 21 gives 0x21. Holds for 0 to 99.
BYTE Bcd(int v) { return static_cast<BYTE>((v / 10) << 4 | (v % 10)); }

// Builds one section; table is 0 or 1 and selects table id 0x50 or 0x51. With table 1 and segment
// 10, day is 4 + 10 / 8 = 5 and the hours are 6, 7 and 8, so the event ids are 126 to 128.
Bytes EitSection(int service, int table, int segment) {
  const int lastSegment = kSegmentsPerTable[table] - 1;
  Bytes p;
  Put16(p, 1);
  Put16(p, 0x85);
  p.push_back(static_cast<BYTE>(segment * 8));  // segment_last_section_number: one section a segment
  p.push_back(0x51);
  const int day = table * 4 + segment / 8;
  for (int e = 0; e < kEventsPerSection; ++e) {
    const int hour = (segment % 8) * 3 + e;
    Bytes d;
    AppendEventTexts(d, "Sendung " + std::to_string(day * 24 + hour) + " \xC8" "ubersicht",
                     "Ausfuehrliche Beschreibung der Handlung ueber mehrere Saetze hinweg, so wie Sender sie senden.");
    d.insert(d.end(), {0x54, 0x02, 0x21, 0x00, 0x55, 0x04, 'D', 'E', 'U', 0x0C});
    Put16(p, static_cast<unsigned>(day * 24 + hour));
    Put16(p, 60400 + day);
    // Start time, then a duration of 01:00:00, both in BCD; the date written before them is a
    // Modified Julian Date.
    p.insert(p.end(), {Bcd(hour), 0x00, 0x00, 0x01, 0x00, 0x00});
    // The descriptor length has only the low 12 bits, so d must stay below 4096 bytes.
    Put16(p, 0x8000 | static_cast<unsigned>(d.size()));
    p.insert(p.end(), d.begin(), d.end());
  }
  // A segment spans eight section numbers, so segment 5 is section 40 and table 0x50 ends at 31 *
  // 8 = 248.
  return Section(static_cast<BYTE>(0x50 + table), static_cast<unsigned>(0x1000 + service),
                 static_cast<BYTE>(segment * 8), static_cast<BYTE>(lastSegment * 8), p);
}

struct Schedule {
  std::vector<Bytes> sections;
  Bytes ts;
  size_t events = 0;
  Schedule() {
    for (int s = 0; s < kServices; ++s)
      for (int t = 0; t < 2; ++t)
        for (int g = 0; g < kSegmentsPerTable[t]; ++g) sections.push_back(EitSection(s, t, g));
    events = sections.size() * kEventsPerSection;
    BYTE counter = 0;
    // Twice round, as on air: libdvbpsi hands a table on when its sections come again.
    for (int round = 0; round < 2; ++round)
      for (const Bytes& section : sections) {
        size_t done = 0;
        bool first = true;
        while (done < section.size()) {
          // Sync byte, the start flag on a section's first packet, PID 0x12, payload only, and a
          // 4-bit continuity counter that runs on across sections and rounds.
          Bytes p{0x47, static_cast<BYTE>(first ? 0x40 : 0), 0x12, static_cast<BYTE>(0x10 | (counter++ & 0x0F))};
          // The pointer field: 0 means the section starts right after it. It costs a byte, so 400
          // bytes go out as 183 + 184 + 33, the last packet filled up with 0xFF.
          if (first) p.push_back(0);
          size_t take = std::min(section.size() - done, 188 - p.size());
          p.insert(p.end(), section.begin() + done, section.begin() + done + take);
          done += take;
          p.resize(188, 0xFF);
          ts.insert(ts.end(), p.begin(), p.end());
          first = false;
        }
      }
  }
};

const Schedule& TheSchedule() {
  static const Schedule schedule;
  return schedule;
}

struct BenchHost : IDtvGuideHost {
  BenchHost() : collector(MakeComObject<CPSIParserCollector>()) {
    for (const Bytes& s : TheSchedule().sections) collector->Collector().PushSection(0x12, s.data(), s.size());
    for (int s = 0; s < kServices; ++s) {
      // The SIDs match the service ids that EitSection writes, 0x1000 to 0x1031, so each listed
      // program has events in the collector.
      DVBTProgramInfoWEx p{};
      p.SID = 0x1000 + s;
      programs.push_back(p);
    }
  }
  LONG NetworkType() override { return 2; }
  IUnknown* PSIParserFilter() override {
    IUnknown* u = nullptr;
    // QueryInterface adds a reference, which passes to the caller with the returned pointer.
    collector->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u));
    return u;
  }
  bool SignalPresent() override { return true; }
  LONG GraphState() override { return 2; }
  std::vector<DVBTProgramInfoWEx> DVBTPrograms() override { return programs; }
  std::vector<DVBSProgramInfoWEx> DVBSPrograms() override { return {}; }
  std::vector<ATSCProgramInfoWEx2> ATSCPrograms() override { return {}; }
  DVBTProgramInfoWEx CurrentDVBTProgram() override { return {}; }
  DVBSProgramInfoWEx CurrentDVBSProgram() override { return {}; }
  ATSCProgramInfoWEx2 CurrentATSCProgram() override { return {}; }
  bool PSIParseTimerRunning() override { return false; }
  void RebuildProgramLists() override {}
  LONG SubProgramStreamCount() override { return 0; }
  bool SubProgramNumber(LONG, LONG*) override { return false; }
  UINT StartRRTTimer(UINT) override { return 0; }
  std::u16string RRTStoragePath() override { return {}; }
  void PostToWindow(HWND, UINT, WPARAM, LPARAM) override {}

  ComPtr<CPSIParserCollector> collector;
  std::vector<DVBTProgramInfoWEx> programs;
};

size_t Ours(CDTVGuide& guide) {
  LONG count = 0;
  guide.GetEPGServiceCountWEx(&count);
  return static_cast<size_t>(count);
}

struct DvbpsiRun {
  size_t events = 0;
  std::vector<std::pair<BYTE, WORD>> attached;
};

// libdvbpsi hands over a finished table here together with its ownership; the delete at the end
// frees the events, the descriptors and their decoded forms.
void Decoded(void* data, dvbpsi_eit_t* eit) {
  auto* run = static_cast<DvbpsiRun*>(data);
  for (dvbpsi_eit_event_t* e = eit->p_first_event; e; e = e->p_next) {
    for (dvbpsi_descriptor_t* d = e->p_first_descriptor; d; d = d->p_next) {
      if (d->i_tag == 0x4D) dvbpsi_DecodeShortEventDr(d);
      if (d->i_tag == 0x4E) dvbpsi_DecodeExtendedEventDr(d);
    }
    ++run->events;
  }
  dvbpsi_eit_delete(eit);
}

// Runs when the demux meets a table id and extension it has no decoder for. Only successful
// attachments are remembered, for Dvbpsi to detach.
void NewTable(dvbpsi_t* h, uint8_t t, uint16_t ext, void* data) {
  auto* run = static_cast<DvbpsiRun*>(data);
  if ((t == 0x50 || t == 0x51) && dvbpsi_eit_attach(h, t, ext, Decoded, run)) run->attached.push_back({t, ext});
}

size_t Dvbpsi(const Bytes& ts) {
  DvbpsiRun run;
  // A new handle has seen no tables, so each pass decodes everything again instead of dropping
  // versions it already knows.
  dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  dvbpsi_AttachDemux(h, NewTable, &run);
  Bytes packet(188);
  for (size_t i = 0; i + 188 <= ts.size(); i += 188) {
    std::copy(ts.begin() + i, ts.begin() + i + 188, packet.begin());
    dvbpsi_packet_push(h, packet.data());
  }
  // Table decoders come off before the demux that holds them, and the demux before the handle.
  for (auto [t, ext] : run.attached) dvbpsi_eit_detach(h, t, ext);
  dvbpsi_DetachDemux(h);
  dvbpsi_delete(h);
  return run.events;
}

// One guide object for every run, as the graph keeps one: its lists keep their storage from
// refill to refill, so the first fill (which makes it) is done before timing.
CDTVGuide& TheGuide() {
  // Declared before guide, so it is built first and destroyed last.
  static BenchHost host;
  static ComPtr<CDTVGuide> guide = [] {
    auto g = MakeComObject<CDTVGuide>(host);
    Ours(*g);
    return g;
  }();
  return *guide;
}

void BM_GuideRecords_Ours(benchmark::State& state) {
  CDTVGuide& guide = TheGuide();
  size_t records = 0;
  for (auto _ : state) records += Ours(guide);
  state.SetItemsProcessed(static_cast<int64_t>(records));
}
BENCHMARK(BM_GuideRecords_Ours)->Unit(benchmark::kMillisecond);

void BM_GuideEvents_Libdvbpsi(benchmark::State& state) {
  size_t events = 0;
  for (auto _ : state) events += Dvbpsi(TheSchedule().ts);
  state.SetItemsProcessed(static_cast<int64_t>(events));
}
BENCHMARK(BM_GuideEvents_Libdvbpsi)->Unit(benchmark::kMillisecond);

struct RatioLine {
  // Building the guide also builds the schedule, through BenchHost, so both still exist in the
  // destructor.
  RatioLine() { TheGuide(); }  // built first, so it outlives this object
  // Passes alternate, so a busy machine slows both sides alike.
  ~RatioLine() {
    using Clock = std::chrono::steady_clock;
    Dvbpsi(TheSchedule().ts);
    size_t ourItems = 0, theirItems = 0;
    Clock::duration ourTime{}, theirTime{};
    for (int pass = 0; pass < 20; ++pass) {
      auto start = Clock::now();
      ourItems += Ours(TheGuide());
      auto middle = Clock::now();
      theirItems += Dvbpsi(TheSchedule().ts);
      auto end = Clock::now();
      ourTime += middle - start;
      theirTime += end - middle;
    }
    // Total items over total seconds, not a mean of the passes: 8000 items in 0.02 s are 400,000
    // per second. A ratio above 1 means ours is the faster.
    double ours = static_cast<double>(ourItems) / std::chrono::duration<double>(ourTime).count();
    double theirs = static_cast<double>(theirItems) / std::chrono::duration<double>(theirTime).count();
    std::printf("Guide: ours %.0f records/s, libdvbpsi %.0f events/s, ratio ours/libdvbpsi %.2f\n", ours, theirs,
                ours / theirs);
  }
} ratioLine;

}  // namespace
