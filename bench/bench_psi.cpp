// Guide tables per second: a real-sized stream of DVB EIT schedule sections (and SDT
// sections) goes through our section collector and parsers, and through libdvbpsi's
// decoders, in one run; the last lines print the ratio.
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
#include <dvbpsi/sdt.h>
}

#include "bench/dvb_sections.h"
#include "graph/psi/psi_parse.h"
#include "outside/psiparser/section_collector.h"

namespace {

// 40 services with 32 sections each give 1,280 EIT sections in a round, the figure OursEit reaches
// when every section is found and parsed.
constexpr int kServices = 40;
constexpr int kScheduleSections = 32;  // per service, table 0x50: four days of 3-hour segments
constexpr int kEventsPerSection = 4;
constexpr int kSdtSections = 24;       // many multiplexes' SDT (other) sections
constexpr int kServicesPerSdt = 20;

// Builds section `number` of one service's schedule. The extension 0x1000 + service and the
// section number are the same keys OursEit later looks up, so the two must change together.
Bytes EitSection(int service, int number) {
  Bytes p;
  Put16(p, 1);      // transport_stream_id
  Put16(p, 0x85);   // original_network_id
  // Segments are groups of eight sections, and setting the low three bits gives the last of the
  // group: section 13 yields 15.
  p.push_back(static_cast<BYTE>(number | 7));  // segment_last_section_number
  p.push_back(0x50);
  for (int e = 0; e < kEventsPerSection; ++e) {
    Bytes d;
    AppendEventTexts(d, "Sendung " + std::to_string(number * kEventsPerSection + e) + " \xC8" "ubersicht",
                     "Ausfuehrliche Beschreibung der Handlung ueber mehrere Saetze hinweg, so wie Sender sie im Langtext senden.");
    // Each descriptor is a tag, a length and a payload, so the lengths 6, 2 and 4 have to change
    // along with the bytes after them.
    d.insert(d.end(), {0x50, 0x06, 0xF1, 0x03, 0x01, 'd', 'e', 'u', 0x54, 0x02, 0x21, 0x00, 0x55, 0x04, 'D', 'E', 'U', 0x0C});
    Put16(p, static_cast<unsigned>(number * kEventsPerSection + e));
    // Each section covers three hours, eight to a day. Section 13 falls on day 60401 (13 / 8 = 1)
    // at hour (13 % 8) * 3 = 15, written as BCD 0x15 in the next line.
    Put16(p, 60400 + number / 8);
    p.insert(p.end(), {static_cast<BYTE>(((number % 8) * 3 / 10) << 4 | ((number % 8) * 3 % 10)), static_cast<BYTE>(e * 0x15), 0x00, 0x00, 0x45, 0x00});
    // The low 12 bits are the descriptor loop length and the bits above it hold the running status
    // and the scrambling flag, so `d` must stay under 4,096 bytes.
    Put16(p, 0x8000 | static_cast<unsigned>(d.size()));
    p.insert(p.end(), d.begin(), d.end());
  }
  return Section(0x50, static_cast<unsigned>(0x1000 + service), static_cast<BYTE>(number), kScheduleSections - 1, p);
}

// Each index has its own extension and is section 0 of 0, so every SDT section is a complete
// table. That is why the libdvbpsi count for SDT is scaled by 1.
Bytes SdtSection(int index) {
  Bytes p;
  Put16(p, 0x85);
  p.push_back(0xFF);
  for (int s = 0; s < kServicesPerSdt; ++s) {
    Bytes d{0x01};
    Text(d, "Anbieter " + std::to_string(index));
    Text(d, "\x05Programm " + std::to_string(index * kServicesPerSdt + s) + " \xDE");
    Put16(p, static_cast<unsigned>(index * kServicesPerSdt + s));
    p.push_back(0xFD);
    // The loop length counts the descriptor's tag and length bytes too, hence the 2 added to the
    // payload.
    Put16(p, 0x8000 | static_cast<unsigned>(d.size() + 2));
    p.push_back(0x48);
    p.push_back(static_cast<BYTE>(d.size()));
    p.insert(p.end(), d.begin(), d.end());
  }
  return Section(0x46, static_cast<unsigned>(0x100 + index), 0, 0, p);
}

// Every section starts in a new packet and the rest of its last packet is stuffed with 0xFF. The
// continuity counter runs on across sections and rounds, since a jump would look like packet loss
// to a decoder.
Bytes Packetize(WORD pid, const std::vector<Bytes>& sections) {
  Bytes out;
  BYTE counter = 0;
  // Twice round, as on air: libdvbpsi hands a table on when its sections come again.
  for (int round = 0; round < 2; ++round)
    for (const Bytes& section : sections) {
      size_t done = 0;
      bool first = true;
      while (done < section.size()) {
        Bytes p{0x47, static_cast<BYTE>((first ? 0x40 : 0) | (pid >> 8)), static_cast<BYTE>(pid), static_cast<BYTE>(0x10 | (counter++ & 0x0F))};
        if (first) p.push_back(0);
        // The first packet of a section has 183 bytes of room, because of the pointer field, and
        // later ones 184. A 400-byte section takes 183 + 184 + 33 bytes in three packets, the last
        // with 151 bytes of stuffing.
        size_t take = std::min(section.size() - done, 188 - p.size());
        p.insert(p.end(), section.begin() + done, section.begin() + done + take);
        done += take;
        p.resize(188, 0xFF);
        out.insert(out.end(), p.begin(), p.end());
        first = false;
      }
    }
  return out;
}

struct GuideStream {
  std::vector<Bytes> eitSections, sdtSections;
  Bytes eit, sdt;
  GuideStream() {
    for (int s = 0; s < kServices; ++s)
      for (int n = 0; n < kScheduleSections; ++n) eitSections.push_back(EitSection(s, n));
    for (int i = 0; i < kSdtSections; ++i) sdtSections.push_back(SdtSection(i));
    eit = Packetize(SectionCollector::kEitPid, eitSections);
    sdt = Packetize(SectionCollector::kSdtPid, sdtSections);
  }
};

// Built once, on the first call. The constructor of `ratioLines` makes that call before main, so
// no benchmark times the building.
const GuideStream& Stream() {
  static const GuideStream stream;
  return stream;
}

// Ours: collect the sections from the packets, then parse every one of them.
size_t OursEit(const Bytes& ts) {
  // A new collector for each call makes every pass pay for the collecting again, as Dvbpsi does
  // with its new handle.
  SectionCollector collector;
  collector.PushPackets(ts.data(), ts.size());
  CPSIParse parse;
  size_t sections = 0;
  EITInfo info;
  for (int s = 0; s < kServices; ++s)
    for (int n = 0; n < kScheduleSections; ++n) {
      // Each key is asked for once, so the second round of packets does not raise the count; a
      // section that is absent or fails to parse is left out.
      SectionBytes b = collector.DVBEIT(0x50, static_cast<BYTE>(n), static_cast<WORD>(0x1000 + s));
      if (b && parse.ParseDVBEIT(b->data(), b->size(), info)) ++sections;
    }
  return sections;
}

size_t OursSdt(const Bytes& ts) {
  SectionCollector collector;
  collector.PushPackets(ts.data(), ts.size());
  CPSIParse parse;
  size_t sections = 0;
  SDTInfo info;
  for (const SectionBytes& b : collector.SDTs(0x46))
    if (parse.ParseSDT(b->data(), b->size(), info)) ++sections;
  return sections;
}

struct DvbpsiRun {
  size_t sections = 0;
  // Decoders attached during the run, kept so that Dvbpsi can detach each one.
  std::vector<std::pair<BYTE, WORD>> attached;
};

// Called by the libdvbpsi demultiplexer for a table id and extension that has no decoder yet. The
// lambdas capture nothing because the C interface takes plain function pointers; `run` reaches
// them as the data argument.
void NewTable(dvbpsi_t* h, uint8_t t, uint16_t ext, void* data) {
  auto* run = static_cast<DvbpsiRun*>(data);
  bool ok = false;
  if (t == 0x50)
    ok = dvbpsi_eit_attach(h, t, ext, [](void* d, dvbpsi_eit_t* eit) {
      ++static_cast<DvbpsiRun*>(d)->sections;  // a whole table of sections; counted below
      // The callback owns the decoded table and has to delete it.
      dvbpsi_eit_delete(eit);
    }, run);
  if (t == 0x46)
    ok = dvbpsi_sdt_attach(h, t, ext, [](void* d, dvbpsi_sdt_t* sdt) {
      ++static_cast<DvbpsiRun*>(d)->sections;
      dvbpsi_sdt_delete(sdt);
    }, run);
  if (ok) run->attached.push_back({t, ext});
}

// libdvbpsi: the same packets through its demultiplexer and table decoders.
size_t Dvbpsi(const Bytes& ts, size_t sectionsPerTable) {
  DvbpsiRun run;
  dvbpsi_t* h = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  dvbpsi_AttachDemux(h, NewTable, &run);
  Bytes packet(188);
  for (size_t i = 0; i + 188 <= ts.size(); i += 188) {
    // dvbpsi_packet_push takes a pointer to writable bytes while `ts` is const, so each packet is
    // copied first; the copy is part of the measured time.
    std::copy(ts.begin() + i, ts.begin() + i + 188, packet.begin());
    dvbpsi_packet_push(h, packet.data());
  }
  // Table decoders go first, then the demultiplexer, then the handle they all hang on.
  for (auto [t, ext] : run.attached) {
    if (t == 0x50) dvbpsi_eit_detach(h, t, ext);
    else dvbpsi_sdt_detach(h, t, ext);
  }
  dvbpsi_DetachDemux(h);
  dvbpsi_delete(h);
  // Callbacks count tables, our side counts sections. 40 EIT tables handed over once each become
  // 40 * 32 = 1,280, which makes the rates comparable.
  return run.sections * sectionsPerTable;
}

void BM_EitSections_Ours(benchmark::State& state) {
  size_t sections = 0;
  for (auto _ : state) sections += OursEit(Stream().eit);
  state.SetItemsProcessed(static_cast<int64_t>(sections));
}
BENCHMARK(BM_EitSections_Ours)->Unit(benchmark::kMillisecond);

void BM_EitSections_Libdvbpsi(benchmark::State& state) {
  size_t sections = 0;
  for (auto _ : state) sections += Dvbpsi(Stream().eit, kScheduleSections);
  state.SetItemsProcessed(static_cast<int64_t>(sections));
}
BENCHMARK(BM_EitSections_Libdvbpsi)->Unit(benchmark::kMillisecond);

void BM_SdtSections_Ours(benchmark::State& state) {
  size_t sections = 0;
  for (auto _ : state) sections += OursSdt(Stream().sdt);
  state.SetItemsProcessed(static_cast<int64_t>(sections));
}
BENCHMARK(BM_SdtSections_Ours)->Unit(benchmark::kMillisecond);

void BM_SdtSections_Libdvbpsi(benchmark::State& state) {
  size_t sections = 0;
  for (auto _ : state) sections += Dvbpsi(Stream().sdt, 1);
  state.SetItemsProcessed(static_cast<int64_t>(sections));
}
BENCHMARK(BM_SdtSections_Libdvbpsi)->Unit(benchmark::kMillisecond);

// Parsing alone, sections already assembled.
void BM_ParseDVBEIT(benchmark::State& state) {
  // The parser and `info` are reused for all sections and no packets are involved, so this shows
  // how much of BM_EitSections_Ours is parsing.
  CPSIParse parse;
  EITInfo info;
  size_t sections = 0;
  for (auto _ : state)
    for (const Bytes& s : Stream().eitSections) sections += parse.ParseDVBEIT(s.data(), s.size(), info);
  state.SetItemsProcessed(static_cast<int64_t>(sections));
}
BENCHMARK(BM_ParseDVBEIT)->Unit(benchmark::kMillisecond);

// Sections per second over a fixed number of passes, for the ratio lines printed at exit.
template <typename F>
double SectionsPerSecond(F run) {
  size_t sections = 0;
  auto start = std::chrono::steady_clock::now();
  // `run` returns the sections of one pass, so five full EIT passes add up to 6,400.
  for (int pass = 0; pass < 5; ++pass) sections += run();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(sections) / elapsed.count();
}

struct RatioLines {
  RatioLines() { Stream(); }  // built first, so it outlives this object
  // Runs at static destruction, after the benchmarks, and does its own timing, so the ratios are
  // printed whichever benchmarks were selected. Above 1 means ours is faster: 200,000 against
  // 100,000 sections/s prints 2.00.
  ~RatioLines() {
    const GuideStream& s = Stream();
    double oursEit = SectionsPerSecond([&] { return OursEit(s.eit); });
    double theirsEit = SectionsPerSecond([&] { return Dvbpsi(s.eit, kScheduleSections); });
    double oursSdt = SectionsPerSecond([&] { return OursSdt(s.sdt); });
    double theirsSdt = SectionsPerSecond([&] { return Dvbpsi(s.sdt, 1); });
    std::printf("EIT: ours %.0f sections/s, libdvbpsi %.0f sections/s, ratio ours/libdvbpsi %.2f\n", oursEit, theirsEit, oursEit / theirsEit);
    std::printf("SDT: ours %.0f sections/s, libdvbpsi %.0f sections/s, ratio ours/libdvbpsi %.2f\n", oursSdt, theirsSdt, oursSdt / theirsSdt);
  }
} ratioLines;

}  // namespace
