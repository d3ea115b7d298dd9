// The timer dispatcher and its ticks on the virtual clock: PSI parse, time-shift rate, record
// split, CA retry, unknown ids; the exception event; CloseVideo against running ticks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "graph/digital/cdtvctrl.h"
#include "graph/digital/tests/psi_sections.h"
#include "outside/psiparser/psi_parser_collector.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

std::vector<BYTE> Pmt(WORD number) {
  // PCR PID 0x100, no program info, one MPEG-2 video stream on 0x100.
  return Section(0x02, number, {0xE1, 0x00, 0xF0, 0x00, 0x02, 0xE1, 0x00, 0xF0, 0x00});
}

// The object with the seams the tests watch.
class TestDigital final : public CDTVCtrl {
 public:
  explicit TestDigital(ComPtr<CPSIParserCollector> psi) {
    if (psi) {
      m_spPSIParserCtrl = static_cast<IPSIParserFilter*>(psi.Get());
    }
  }
  std::atomic<int> parsed{0};
  std::atomic<int> caTicks{0};
  std::atomic<bool> caReady{false};
  std::vector<LONGLONG> bufferSizes;
  size_t nextSize = 0;

 protected:
  void ParseDTVProgram() override { ++parsed; }
  bool CaHandOverTick() override {
    ++caTicks;
    return caReady.load();
  }
  HRESULT GetTotalBufferSize(LONGLONG* bytes) override {
    if (nextSize >= bufferSizes.size()) return E_FAIL;
    *bytes = bufferSizes[nextSize++];
    return S_OK;
  }
};

struct Tables {
  bool pat = true;
  int pmts = 2;  // of the PAT's two programs
  bool sdt = true, nit = false, mgt = false, vct = false;
};

ComPtr<CPSIParserCollector> Collector(const Tables& t) {
  ComPtr<CPSIParserCollector> psi = MakeComObject<CPSIParserCollector>();
  SectionCollector& c = psi->Collector();
  auto push = [&](WORD pid, const std::vector<BYTE>& s) { c.PushSection(pid, s.data(), s.size()); };
  if (t.pat) push(0x0000, Pat({{0, 0x10}, {1, 0x101}, {2, 0x102}}));
  if (t.pmts >= 1) push(0x101, Pmt(1));
  if (t.pmts >= 2) push(0x102, Pmt(2));
  if (t.sdt) push(0x11, Section(0x42, 1, {0x00, 0x01, 0xFF}));
  if (t.nit) push(0x10, Section(0x40, 1, {0xF0, 0x00, 0xF0, 0x00}));
  if (t.mgt) push(0x1FFB, Section(0xC7, 0, {0x00, 0x00, 0x00, 0xF0, 0x00}));
  if (t.vct) push(0x1FFB, Section(0xC8, 1, {0x00, 0x00, 0xF0, 0x00}));
  return psi;
}

class DigitalTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("dtv-timers");
    clock_ = std::make_unique<VirtualClock>();
  }
  void TearDown() override { clock_.reset(); }

  std::filesystem::path home_;
  std::unique_ptr<VirtualClock> clock_;
};

// Ticks until the parse is done; 0 when it is still waiting after `limit` ticks.
int TicksToParse(TestDigital& graph, int limit) {
  UINT id = graph.StartParseTimer();
  for (int tick = 1; tick <= limit; ++tick) {
    graph.OnTimer(id);
    if (graph.parsed.load() > 0) {
      EXPECT_EQ(graph.Timers().parse, 0u);
      EXPECT_EQ(graph.ParseTicks(), 0);
      return tick;
    }
  }
  return 0;
}

TEST_F(DigitalTimers, ParseWaitsForTheTablesOfTheNetworkType) {
  struct Case {
    const char* name;
    LONG networkType;
    bool scan;
    Tables tables;
    int tick;  // when the parse is done
  } cases[] = {
      {"DVB-T tune: PAT, PMTs, SDT", kNetworkDVBT, false, {}, 1},
      // Without a NIT a scan lists PAT, PMT and SDT a table distance later (at least 2.5 s),
      // not at the 10 s limit.
      {"DVB-T scan without a NIT", kNetworkDVBT, true, {}, 25},
      {"DVB-T scan with NIT", kNetworkDVBT, true, {.nit = true}, 1},
      {"DVB-S scan with NIT", kNetworkDVBS, true, {.nit = true}, 1},
      {"one PMT missing: accepted from tick 20", kNetworkDVBT, false, {.pmts = 1}, 20},
      {"no tables: parsed at tick 100", kNetworkDVBT, false, {.pat = false, .pmts = 0, .sdt = false}, 100},
      {"ATSC with MGT and VCT", kNetworkATSC, false, {.sdt = false, .mgt = true, .vct = true}, 1},
      {"ATSC without VCT", kNetworkATSC, false, {.sdt = false, .mgt = true}, 100},
      {"ATSC ignores the SDT", kNetworkATSC, false, {}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* graph = new TestDigital(Collector(c.tables));
    graph->SetNetworkType(c.networkType);
    DVBTProgramInfoWEx dvbt{};
    DVBSProgramInfoWEx dvbs{};
    if (c.scan) {
      dvbt.ONID = dvbt.TSID = dvbt.SID = 9;
      dvbs.ONID = dvbs.TSID = dvbs.SID = 9;
      if (c.networkType == kNetworkDVBT)
        graph->SetCurrentDVBT(dvbt);
      else
        graph->SetCurrentDVBS(dvbs);
    }
    EXPECT_EQ(TicksToParse(*graph, 120), c.tick);
    EXPECT_EQ(graph->parsed.load(), 1);
    graph->Release();
  }
}

// The NIT's wait follows the stream: tables that came slowly give the NIT as long again.
TEST_F(DigitalTimers, ScanWaitsForTheNitAsLongAgainAsTheOtherTablesTook) {
  Tables none{.pat = false, .pmts = 0, .sdt = false};
  ComPtr<CPSIParserCollector> psi = Collector(none);
  auto* graph = new TestDigital(psi);
  graph->SetNetworkType(kNetworkDVBT);
  DVBTProgramInfoWEx scan{};
  scan.ONID = scan.TSID = scan.SID = 9;
  graph->SetCurrentDVBT(scan);
  UINT id = graph->StartParseTimer();
  constexpr int kTablesAt = 30;
  int parsedAt = 0;
  for (int tick = 1; tick <= 99 && !parsedAt; ++tick) {
    if (tick == kTablesAt) {
      SectionCollector& c = psi->Collector();
      for (auto [pid, section] : {std::pair{WORD{0}, Pat({{1, 0x101}})}, {WORD{0x101}, Pmt(1)},
                                  {WORD{0x11}, Section(0x42, 1, {0x00, 0x01, 0xFF})}})
        c.PushSection(pid, section.data(), section.size());
    }
    graph->OnTimer(id);
    if (graph->parsed.load() > 0) parsedAt = tick;
  }
  EXPECT_EQ(parsedAt, 2 * kTablesAt);
  // A NIT that comes within that time ends the wait at once.
  graph->parsed = 0;
  id = graph->StartParseTimer();
  graph->OnTimer(id);
  EXPECT_EQ(graph->parsed.load(), 0);
  const std::vector<BYTE> nit = Section(0x40, 1, {0xF0, 0x00, 0xF0, 0x00});
  psi->Collector().PushSection(0x10, nit.data(), nit.size());
  graph->OnTimer(id);
  EXPECT_EQ(graph->parsed.load(), 1);
  graph->Release();
}

// A scan ends when its last table comes, not at the tick after: the parser's arrival call asks
// for a look at once (a one-shot on the timer thread), which ends the parse as a tick would but
// counts no tick, so the time-outs counted in ticks stay as they were.
TEST_F(DigitalTimers, ScanEndsOnTheLastTablesArrivalBetweenTicks) {
  Tables none{.pat = false, .pmts = 0, .sdt = false};
  ComPtr<CPSIParserCollector> psi = Collector(none);
  auto* graph = new TestDigital(psi);
  graph->SetNetworkType(kNetworkDVBT);
  DVBTProgramInfoWEx scan{};
  scan.ONID = scan.TSID = scan.SID = 9;
  graph->SetCurrentDVBT(scan);
  SectionCollector& c = psi->Collector();
  auto push = [&](WORD pid, const std::vector<BYTE>& section) { c.PushSection(pid, section.data(), section.size()); };
  // No parse running: an arrival asks for nothing.
  push(0x11, Section(0x42, 1, {0x00, 0x01, 0xFF}));
  EXPECT_EQ(graph->Timers().parseWake, 0u);
  const UINT id = graph->StartParseTimer();
  graph->OnTimer(id);
  ASSERT_EQ(graph->ParseTicks(), 1);
  // PAT and PMT come: a look between ticks finds the scan still waiting for its NIT.
  push(0x0000, Pat({{1, 0x101}}));
  push(0x101, Pmt(1));
  UINT wake = graph->Timers().parseWake;
  ASSERT_NE(wake, 0u);
  graph->OnTimer(wake);
  EXPECT_EQ(graph->parsed.load(), 0);
  EXPECT_EQ(graph->ParseTicks(), 1) << "a look on arrival is not a tick";
  EXPECT_EQ(graph->Timers().parseWake, 0u);
  EXPECT_EQ(graph->Timers().parse, id);
  // The NIT comes: the list is built on its arrival, the parse timer stopped.
  push(0x10, Section(0x40, 1, {0xF0, 0x00, 0xF0, 0x00}));
  wake = graph->Timers().parseWake;
  ASSERT_NE(wake, 0u);
  graph->OnTimer(wake);
  EXPECT_EQ(graph->parsed.load(), 1);
  EXPECT_EQ(graph->Timers().parse, 0u);
  EXPECT_EQ(graph->ParseTicks(), 0);
  // A stopped scan takes its pending look with it: a table's arrival after a stop asks for none,
  // and one asked for before the stop builds nothing.
  graph->parsed = 0;
  psi->ResetSections();
  graph->StartParseTimer();
  push(0x0000, Pat({{1, 0x101}}));
  wake = graph->Timers().parseWake;
  ASSERT_NE(wake, 0u);
  graph->StopParseTimer();
  EXPECT_EQ(graph->Timers().parseWake, 0u);
  graph->OnTimer(wake);
  push(0x101, Pmt(1));
  EXPECT_EQ(graph->Timers().parseWake, 0u);
  EXPECT_EQ(graph->parsed.load(), 0);
  graph->Release();
}

TEST_F(DigitalTimers, PatProgramsAreReadWithinTheSection) {
  std::vector<BYTE> pat = Pat({{1, 0x101}, {2, 0x102}});
  EXPECT_EQ(PatPrograms(pat.data(), pat.size()),
            (std::vector<std::pair<WORD, WORD>>{{1, 0x101}, {2, 0x102}}));
  // Cut short: the section claims more than there is, so nothing is read.
  EXPECT_TRUE(PatPrograms(pat.data(), pat.size() - 1).empty());
  // A section_length that leaves no room for the header.
  std::vector<BYTE> tiny = {0x00, 0xB0, 0x05, 0, 0, 0, 0, 0};
  EXPECT_TRUE(PatPrograms(tiny.data(), tiny.size()).empty());
  // A loop that ends in a partial entry stops before it.
  std::vector<BYTE> odd = Section(0x00, 1, {0x00, 0x01, 0xE1, 0x01, 0x00, 0x02});
  EXPECT_EQ(PatPrograms(odd.data(), odd.size()).size(), 1u);
  EXPECT_TRUE(PatPrograms(nullptr, 0).empty());
}

TEST_F(DigitalTimers, ParseWithoutTheParserKillsTheTimer) {
  auto* graph = new TestDigital(nullptr);
  UINT id = graph->StartParseTimer();
  graph->OnTimer(id);
  EXPECT_EQ(graph->parsed.load(), 0);
  // The id stays in the member, the timer is gone: a second kill finds nothing.
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
  graph->Release();
}

TEST_F(DigitalTimers, RateFromThreeSamples) {
  auto* graph = new TestDigital(nullptr);
  graph->bufferSizes = {0, 2500000, 5000000, 7500000, 10000000};
  UINT id = graph->StartTimeshiftTimer();
  for (int tick = 0; tick < 4; ++tick) graph->OnTimer(id);
  EXPECT_EQ(graph->TSBytesPerSecond(), 2500000);
  EXPECT_EQ(graph->Timers().rate, 0u);
  EXPECT_EQ(graph->nextSize, 4u);  // stopped after the third sample
  graph->Release();
}

TEST_F(DigitalTimers, SplitAtNinetyEightPercentAndNamedInSeries) {
  auto* graph = new TestDigital(nullptr);
  std::filesystem::path base = home_ / "News.ts";
  graph->SetRecordFileName(Utf8ToUtf16(base.string()).c_str());
  // A recording's graph runs (an empty one here): a stopped recording is not split.
  ASSERT_EQ(RegisterStockClassObjects(), S_OK);
  ASSERT_EQ(graph->BuildGraph(), S_OK);
  ASSERT_EQ(graph->CBaseGraph::Run(), S_OK);
  UINT id = graph->StartRecordTimer(4044);
  auto size = [](const std::filesystem::path& path, off_t bytes) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, bytes), 0);  // sparse: nothing is written
    ::close(fd);
  };
  size(base, 4155632516LL);
  graph->OnTimer(id);
  EXPECT_EQ(graph->RecordFileCount(), 0);
  size(base, 4155632517LL);
  graph->OnTimer(id);
  EXPECT_EQ(graph->RecordFile(), Utf8ToUtf16((home_ / "News_1.ts").string()));
  EXPECT_EQ(graph->RecordFileCount(), 1);
  // The new part is still small: no further split.
  graph->OnTimer(id);
  EXPECT_EQ(graph->RecordFileCount(), 1);
  size(home_ / "News_1.ts", 4155632517LL);
  graph->OnTimer(id);
  EXPECT_EQ(graph->RecordFile(), Utf8ToUtf16((home_ / "News_2.ts").string()));
  graph->CloseVideo();
  EXPECT_EQ(graph->RecordFile(), u"");
  EXPECT_EQ(graph->Timers().split, 0u);
  graph->Release();
}

TEST_F(DigitalTimers, ExceptionEventSplitsOnlyAboveTenThousandBytes) {
  auto* graph = new TestDigital(nullptr);
  std::filesystem::path base = home_ / "Event.ts";
  graph->SetRecordFileName(Utf8ToUtf16(base.string()).c_str());
  std::ofstream(base.string()).close();
  for (auto [bytes, count] : {std::pair<uintmax_t, LONG>{10000, 0}, {10001, 1}}) {
    std::filesystem::resize_file(base, bytes);
    graph->ProcessNotifyExceptionEvent(1);
    EXPECT_EQ(graph->RecordFileCount(), count) << bytes;
  }
  EXPECT_EQ(graph->RecordFile(), Utf8ToUtf16((home_ / "Event_1.ts").string()));
  graph->Release();
}

TEST_F(DigitalTimers, CaRetriesUntilTheHandOverAndUnknownIdsAreKilled) {
  auto* graph = new TestDigital(nullptr);
  UINT id = graph->StartCaTimer();
  graph->OnTimer(id);
  graph->OnTimer(id);
  EXPECT_EQ(graph->caTicks.load(), 2);
  EXPECT_EQ(graph->Timers().ca, id);
  graph->caReady = true;
  graph->OnTimer(id);
  EXPECT_EQ(graph->Timers().ca, 0u);

  // A timer the object holds no id of: its first tick kills it.
  UINT stray = timeSetEvent(1000, 0, &CDTVBuildGraph::TimerCallback, reinterpret_cast<DWORD_PTR>(graph), TIME_PERIODIC);
  ASSERT_NE(stray, 0u);
  graph->OnTimer(stray);
  EXPECT_EQ(timeKillEvent(stray), MMSYSERR_INVALPARAM);
  graph->Release();
}

TEST_F(DigitalTimers, CloseVideoRacingTicksAndCallbacks) {
  for (int round = 0; round < 5; ++round) {
    auto* graph = new TestDigital(Collector({.pmts = 1}));
    graph->SetRecordFileName(Utf8ToUtf16((home_ / "Race.ts").string()).c_str());
    graph->StartRecordTimer(1);
    graph->StartParseTimer();
    graph->StartCaTimer();
    graph->StartTimeshiftTimer();
    std::atomic<bool> stop{false};
    std::thread ticks([&] {
      while (!stop.load()) clock_->Advance(50);
    });
    std::thread callbacks([&] {
      for (int i = 0; !stop.load(); ++i) {
        CDTVBuildGraph::MP4MuxCallback(u"/tmp/none.mp4", graph);
        CDTVBuildGraph::ExceptionCallback(i % 3, graph);
        CDTVBuildGraph::FileWriteCallback(0, graph);
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(graph->CloseVideo(), S_OK);
    EXPECT_EQ(graph->Timers().split, 0u);
    EXPECT_EQ(graph->Timers().rate, 0u);
    stop = true;
    ticks.join();
    callbacks.join();
    graph->Release();  // kills the parse and CA timers, waiting for a tick in flight
  }
}

}  // namespace
