/*
 * Serves a live TV graph's interface queries, timers, record-file switches, video format read-out
 * and teardown. Multimedia timers call TimerCallback, and OnTimer matches the timer id with the
 * members to pick a tick: buffer rate, file split, table parse, resume, conditional access or RRT.
 * A parse begins in StartParseTimer or its slow twin, is advanced by ticks and by table arrivals,
 * and ends once in ParseDTVProgram. m_stateLock guards timer ids and parse state, m_programLock
 * the tune records, and the record series has its own mutex. These locks are dropped before timers
 * are killed or the graph is stopped or run, because ticks and callbacks take them too. CloseVideo
 * takes down recording and decoding, TearDownFrontEnd the parser and its timers.
 */
#include <algorithm>
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/digital/dtv_live_control.h"
#include "interfaces/sbe_playback_interfaces.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdlib>
#include <cstring>

#include "graph/core/graph_log.h"
#include "graph/digital/video_format.h"
#include "graph/psi/program_control.h"
#include "platform/dshow/core/media_types.h"
#include "platform/mpegts/section_reader.h"
#include "platform/user/message.h"
#include "platform/win32/clock.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {

bool NoStereoVideo() { return false; }

}  // namespace

// Lists (program number, PID) pairs from a PAT section, or nothing when the section is short or
// its length field runs past the buffer. The 9 is 5 header bytes plus the 4-byte CRC: a
// section_length of 17 leaves 8 bytes, so two programs.
std::vector<std::pair<WORD, WORD>> PatPrograms(const BYTE* section, size_t length) {
  std::vector<std::pair<WORD, WORD>> programs;
  SectionReader whole(section, length);
  whole.u8();
  size_t sectionLength = whole.u16be() & 0x0FFF;
  if (whole.error() || sectionLength < 9 || sectionLength + 3 > length) return programs;
  // After the 5 header bytes that follow section_length, before the CRC.
  SectionReader loop(section + 8, sectionLength - 9);
  // Four bytes make one entry; a cut-off tail shorter than that is dropped.
  while (loop.canRead(4)) {
    WORD number = loop.u16be();
    WORD pid = loop.u16be() & 0x1FFF;
    programs.emplace_back(number, pid);
  }
  return programs;
}

// With everyOne the walk stops at the first program lacking a PMT, so pmtFound ends true only if
// each one has it; otherwise it stops at the first PMT found. pmtFound thus holds the result of
// the last program looked at, and stays as constructed when the PAT lists no program.
PatWalk WalkProgramPmts(IPSIParserFilter* psi, bool everyOne) {
  PatWalk walk;
  PSISectionHandle pat{};
  if (!psi || FAILED(psi->GetPATSection(0, &pat)) || !pat.Section) return walk;
  walk.patFound = true;
  std::vector<std::pair<WORD, WORD>> programs = PatPrograms(pat.Section, pat.Length);
  // The pairs are copies, so the PAT can be handed back before the PMT lookups.
  psi->ReleasePATSection(&pat);
  for (auto [number, pid] : programs) {
    // Program number 0 points to the network PID, not to a PMT.
    if (number == 0) continue;
    PSISectionHandle pmt{};
    walk.pmtFound = SUCCEEDED(psi->GetPMTSection(pid, number, &pmt)) && pmt.Section;
    if (walk.pmtFound) psi->ReleasePMTSection(&pmt);
    if (everyOne ? !walk.pmtFound : walk.pmtFound) break;
  }
  return walk;
}

// Tests presence only: each section obtained is released at once. The SDT is required in both
// modes, the NIT just when withNit is set.
bool ServiceTablesPresent(IPSIParserFilter* psi, bool withNit) {
  PSISectionHandle table{};
  if (FAILED(psi->GetSDTSection(0, 0, &table)) || !table.Section) return false;
  psi->ReleaseSDTSection(&table);
  if (!withNit) return true;
  // Cleared so that the Section test below sees what the NIT call stored, not the SDT's pointer.
  table = {};
  if (FAILED(psi->GetNITSection(0, 0, &table)) || !table.Section) return false;
  psi->ReleaseNITSection(&table);
  return true;
}

// Replaceable check handed to DtvConditionHolds for the StereoVideo rows; the default answers no.
bool (*CDTVBuildGraph::s_stereoCheck)() = NoStereoVideo;

// The split tick's view of the object.
class CDTVBuildGraph::SplitHost final : public IRecordSplitHost {
 public:
  // Keeps a plain reference, so the host must not outlive the graph; SplitTick builds one on its
  // stack for each tick.
  explicit SplitHost(CDTVBuildGraph& graph) : graph_(graph) {}
  bool GraphRunning() override { return GraphBuilderRunning(graph_.GraphBuilder()); }
  HRESULT GetWrittenSize(ULONGLONG* bytes) override { return graph_.GetRecordFileSize(bytes); }
  double CurrentPositionSeconds() override {
    double seconds = 0;
    return SUCCEEDED(graph_.CBaseGraph::GetCurrentPosition(&seconds)) ? seconds : 0;
  }
  void StopGraph() override { graph_.Stop(); }
  void RunGraph() override { graph_.Run(); }
  HRESULT SwitchWriter(LPCWSTR name) override {
    return SwitchRecordWriter(graph_.CurrentRecordWriters(), name, WriterOrder::FileWriteThenStock);
  }
  void NotifyNewFile() override { graph_.NotifyNewRecordFile(); }

 private:
  CDTVBuildGraph& graph_;
};


// An interface is given only if its row exists, the row's condition holds for the current network
// type and Face has a pointer for it. The answer can therefore change with the network type. *ppv
// is null on each refusal.
HRESULT CDTVBuildGraph::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const DtvInterfaceRow* row = FindDtvInterfaceRow(DtvBuildInterfaceRows(), riid);
  if (!row) return E_NOINTERFACE;
  bool holds;
  if (row->condition == DtvCondition::StereoVideo) {
    LogMessage(0, "[DTV][QueryInterface][DEBUG] CheckNvidiaVGA");
    holds = DtvConditionHolds(row->condition, NetworkType(), s_stereoCheck);
    LogMessage(0, holds ? "[DTV][QueryInterface][DEBUG] CheckNvidiaVGA succeed"
                        : "[DTV][QueryInterface][DEBUG] CheckNvidiaVGA Failed");
  } else {
    holds = DtvConditionHolds(row->condition, NetworkType(), s_stereoCheck);
  }
  if (!holds) return E_NOINTERFACE;
  void* face = Face(row->face);
  if (!face) return E_NOINTERFACE;
  *ppv = face;
  // The count is taken on the graph even for the live-control face, whose object the graph owns
  // and which must not outlive it.
  AddRef();
  return S_OK;
}

// The static_casts matter: each base sits at its own offset, and once the pointer is a void* the
// compiler can no longer adjust it.
void* CDTVBuildGraph::Face(DtvFace face) {
  switch (face) {
    case DtvFace::SubDigitalGraph3:
      return static_cast<ISubDigitalGraph3*>(this);
    case DtvFace::BaseGraph:
      return static_cast<IBaseGraph*>(this);
    case DtvFace::BaseVideoCtrl:
      return static_cast<IBaseVideoCtrl*>(this);
    case DtvFace::BaseEVRControl:
      return static_cast<IBaseEVRControl*>(this);
    case DtvFace::RecordControl2:
      return static_cast<IRecordControl2*>(this);
    case DtvFace::TSDump2:
      return static_cast<ITSDump2*>(this);
    case DtvFace::LiveControl3:
      // Made on the first request and kept, so later queries get the same pointer.
      if (!m_liveControl) m_liveControl = std::make_unique<CDtvLiveControl>(*this);
      return static_cast<ILiveControl3*>(m_liveControl.get());
    case DtvFace::TimeshiftControl:
      return static_cast<ITimeshiftControl*>(this);
    case DtvFace::H264RecordSupportFormat:
      return static_cast<IH264RecordSupportFormat*>(this);
    case DtvFace::DVBTProgramControl3:
      return static_cast<IDVBTProgramControl3*>(this);
    case DtvFace::DVBSProgramControl3:
      return static_cast<IDVBSProgramControl3*>(this);
    case DtvFace::ATSCProgramControl4:
      return static_cast<IATSCProgramControl4*>(this);
    case DtvFace::DTVModulationControl:
      return static_cast<IDTVModulationControl*>(this);
    case DtvFace::ATSCProgramSetting:
      return static_cast<IATSCProgramSetting*>(this);
    case DtvFace::DVBEPG4:
    case DtvFace::ATSCEPG4:
    case DtvFace::SubProgramEPG2:
    case DtvFace::RrtInfo:
      return GuideFace(face);
    default:
      return FeatureFace(face);
  }
}

// ---- Record names ----

void CDTVBuildGraph::SetRecordFileName(LPCWSTR fileName) {
  std::lock_guard<std::mutex> lock(m_record.Mutex());
  // The split size in force is handed back to Begin, so a new name does not change it.
  LONG splitSizeMB = m_record.m_nSplitSizeMB;
  if (!m_record.Begin(fileName, splitSizeMB))
    LogMessage(0, "[CDTVBuildGraph][SetRecordFileName][ERROR]: file name too long, 0x%X",
               static_cast<unsigned>(E_INVALIDARG));
}

// Window and message are copied as a pair under the lock and posted after it. Without a window
// nothing is sent.
void CDTVBuildGraph::NotifyNewRecordFile() {
  HWND window;
  UINT message;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    window = m_hRecordNotifyWnd;
    message = m_uRecordNotifyMsg;
  }
  if (window) PostMessageW(window, message, 0, 0);
}

// ---- Timers ----

void CDTVBuildGraph::TimerCallback(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  if (user) reinterpret_cast<CDTVBuildGraph*>(user)->OnTimer(timerId);
}

UINT CDTVBuildGraph::StartTimer(UINT* member, UINT periodMs) {
  // On failure timeSetEvent gives 0: the member then reads as no timer, the caller gets 0, and the
  // previous timer is still ended.
  UINT id = timeSetEvent(periodMs, 0, &CDTVBuildGraph::TimerCallback, reinterpret_cast<DWORD_PTR>(this), TIME_PERIODIC);
  UINT previous;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    previous = std::exchange(*member, id);
  }
  // A replaced timer would find no member on its next tick and be killed there; end it now.
  if (previous) timeKillEvent(previous);
  return id;
}

// For use outside a tick. The member is zeroed first, so a tick that looks later matches nothing.
// The kill must stay outside m_stateLock: it waits for a running tick, and that tick may be
// waiting for the same lock.
void CDTVBuildGraph::KillTimerMember(UINT* member) {
  UINT id;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    id = std::exchange(*member, 0u);
  }
  // Outside a tick this waits for a tick in flight, so nothing runs on after it returns.
  if (id) timeKillEvent(id);
}

void CDTVBuildGraph::StopTimerFromTick(UINT* member, UINT id) {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // A timer restarted while this tick ran has put a new id here; that one must survive, so only
    // the tick's own id is cleared.
    if (*member == id) *member = 0;
  }
  timeKillEvent(id);
}

UINT CDTVBuildGraph::StartRecordTimer(LONG splitSizeMB) {
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    // The count is set before the timer starts, so the first tick, 500 ms on, already sees the new
    // split size.
    m_record.StartSplitCount(splitSizeMB);
  }
  return StartTimer(&m_uSplitTimer, 500);
}

UINT CDTVBuildGraph::StartTimeshiftTimer() {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Old samples would mix two buffers in one rate, so RateTick must start from zeros.
    m_nTSBytesPerSecond = 0;
    std::memset(m_llTSRateSample, 0, sizeof(m_llTSRateSample));
  }
  return StartTimer(&m_uTSRateTimer, 1000);
}

// Starts a parse with 100 ms ticks. ParseCheck counts ticks, not time, so its limit of 100 ticks
// comes after about 10 s here. The counters are reset before the timer starts, or the first ticks
// would go on from an earlier scan.
UINT CDTVBuildGraph::StartParseTimer() {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nParseTicks = 0;
    m_nTablesReadyTick = 0;
    m_bProgramListReady = 0;
    m_parseStartMs = ClockTickMs();
  }
  // A new scan: the lists are not ready until its parse is done.
  m_programs->lists.SetReady(false);
  const UINT id = StartTimer(&m_uParseTimer, 100);
  // Must follow StartTimer: TableArrived ignores arrivals while m_uParseTimer is 0.
  WatchTableArrivals(true);
  return id;
}

// Same scan with 150 ms ticks, which stretches each limit in ParseCheck by half: 100 ticks take
// about 15 s, and the relaxed PMT rule starts after 3 s instead of 2.
UINT CDTVBuildGraph::StartParseTimerSlow() {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nParseTicks = 0;
    m_nTablesReadyTick = 0;
    m_bProgramListReady = 0;
    m_parseStartMs = ClockTickMs();
  }
  // A new scan: the lists are not ready until its parse is done.
  m_programs->lists.SetReady(false);
  const UINT id = StartTimer(&m_uParseTimer, 150);
  WatchTableArrivals(true);
  return id;
}

// Drops the present registration first, even when switching on, so at most one parser is being
// watched. The stored pointer is what allows the later removal, even after m_spPSIParserCtrl has
// been replaced.
void CDTVBuildGraph::WatchTableArrivals(bool on) {
  ComPtr<IPSITableArrival> arrival;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    arrival = std::move(m_spTableArrival);
  }
  // Outside the lock: this waits for a call in flight, which takes it.
  if (arrival) arrival->SetTableArrivalCallback(nullptr, nullptr);
  if (!on) return;
  ComPtr<IPSIParserFilter> psi = PsiParserCtrl();
  arrival.Reset();
  // A parser without the interface is polled by the ticks alone.
  if (!psi || FAILED(psi.QueryInterface(&arrival)) || !arrival) return;
  arrival->SetTableArrivalCallback(&CDTVBuildGraph::TableArrived, this);
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_spTableArrival = std::move(arrival);
}

void CDTVBuildGraph::TableArrived(void* user) {
  // On the thread that fed the parser: only a look is asked for, on the timer thread, so the
  // tables are read and the lists built where the ticks do it, one at a time.
  auto* graph = static_cast<CDTVBuildGraph*>(user);
  // Held across timeSetEvent on purpose: OnTimer takes the same lock, so the one-shot cannot be
  // looked up before its id is stored. While a look is pending further arrivals are dropped, so a
  // burst of tables costs one check.
  std::lock_guard<std::mutex> lock(graph->m_stateLock);
  if (graph->m_uParseTimer == 0 || graph->m_uParseWakeTimer != 0) return;
  graph->m_uParseWakeTimer =
      timeSetEvent(1, 0, &CDTVBuildGraph::TimerCallback, reinterpret_cast<DWORD_PTR>(graph), TIME_ONESHOT);
}

UINT CDTVBuildGraph::StartCaTimer() { return StartTimer(&m_uCaTimer, 1000); }
UINT CDTVBuildGraph::StartRRTTimer() { return StartTimer(&m_uRRTTimer, 5000); }

// The id is matched under the lock, but the tick runs after it is released, since the handlers
// lock again. A late tick of a stopped or replaced timer matches no member and ends as None, where
// its timer is killed. Parse and RRT ticks end there too when no parser is present.
void CDTVBuildGraph::OnTimer(UINT timerId) {
  // Unset members hold 0, so a zero id would match the first idle timer.
  if (timerId == 0) return;
  // Asked before the lock below: PsiParserCtrl takes m_stateLock itself, and a std::mutex cannot
  // be locked twice by one thread.
  bool parser = PsiParserCtrl() != nullptr;
  Tick tick = Tick::None;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (timerId == m_uTSRateTimer)
      tick = Tick::Rate;
    else if (timerId == m_uSplitTimer)
      tick = Tick::Split;
    else if (timerId == m_uParseTimer)
      tick = parser ? Tick::Parse : Tick::None;
    else if (timerId == m_uParseWakeTimer)
      tick = Tick::ParseWake;
    else if (timerId == m_uResumeTimer)
      tick = Tick::Resume;
    else if (timerId == m_uCaTimer)
      tick = Tick::Ca;
    else if (timerId == m_uRRTTimer)
      tick = parser ? Tick::RRT : Tick::None;
  }
  switch (tick) {
    case Tick::Rate:
      return RateTick(timerId);
    case Tick::Split:
      return SplitTick();
    case Tick::Parse:
      return ParseTick(timerId);
    case Tick::ParseWake:
      return ParseWakeTick(timerId);
    case Tick::Resume:
      return ResumeTick(timerId);
    case Tick::Ca:
      return CaTick(timerId);
    case Tick::RRT:
      return GetLiveRRT();
    case Tick::None:
      // The conditional-access part keeps its own retry timer on this callback.
      if (m_programs && timerId == m_programs->ca.RetryTimerId()) return m_programs->ca.OnRetryTick();
      timeKillEvent(timerId);
      return;
  }
}


// Measures the buffer's growth from three rising samples one second apart, then stops its own
// timer. Sizes of 4,000,000, 6,000,000 and 8,000,000 fill s[0], s[1] and s[2] on three ticks and
// give (8,000,000 - 4,000,000) / 2 = 2,000,000 bytes per second. A sample that is zero or has not
// risen is taken again on the next tick.
void CDTVBuildGraph::RateTick(UINT id) {
  LONGLONG size = 0;
  if (FAILED(GetTotalBufferSize(&size))) return;
  LONG perSecond = 0;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    LONGLONG* s = m_llTSRateSample;
    if (s[0] <= 0 || s[0] <= s[2]) {
      s[0] = size;
      return;
    }
    if (s[1] <= 0 || s[1] <= s[0]) {
      s[1] = size;
      return;
    }
    if (s[1] <= s[2]) {
      s[1] = size;
      return;
    }
    s[2] = size;
    // The buffer shrank or stood still against the first sample; the next tick finds s[0] <= s[2]
    // and takes s[0] anew.
    if (s[2] <= s[0]) return;
    perSecond = static_cast<LONG>((s[2] - s[0]) / 2);
    m_nTSBytesPerSecond = perSecond;
  }
  LogMessage(1, "[DTV][TimerCallback:timeshift][DEBUG]: size of one second: %d", perSecond);
  StopTimerFromTick(&m_uTSRateTimer, id);
}

void CDTVBuildGraph::SplitTick() {
  SplitHost host(*this);
  RecordSplitTick(m_record, host, "[DTV][TimerCallback:split]");
}

// Returns a counted reference, so a tick can go on using the parser while TearDownFrontEnd clears
// the member.
ComPtr<IPSIParserFilter> CDTVBuildGraph::PsiParserCtrl() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_spPSIParserCtrl;
}

// ONID, TSID and SID all equal to 9 in either tune record mark a scan; ParseCheck then waits for
// the NIT as well.
bool CDTVBuildGraph::IsScanTune() {
  std::lock_guard<std::mutex> lock(m_programLock);
  auto marked = [](const auto& p) { return p.ONID == 9 && p.TSID == 9 && p.SID == 9; };
  return marked(m_DVBTProgram) || marked(m_DVBSProgram);
}

void CDTVBuildGraph::ParseTick(UINT id) { ParseCheck(id, true); }

// A look between ticks, prompted by an arriving table. Its id is cleared first so that the next
// arrival can order another look, and the check runs under the parse timer's id, because that is
// the timer to stop when the parse is complete.
void CDTVBuildGraph::ParseWakeTick(UINT id) {
  UINT parse;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (m_uParseWakeTimer == id) m_uParseWakeTimer = 0;
    parse = m_uParseTimer;
  }
  // A one-shot is gone once fired; a tick run by hand leaves it behind.
  timeKillEvent(id);
  if (parse) ParseCheck(parse, false);
}

// One look at the tables. Up to tick 19 each program in the PAT needs its PMT, from tick 20 a
// single PMT is enough, and at tick 100 the parse ends with whatever has arrived. A look with
// counted false neither moves the count nor triggers the reset or the time limit, but it can
// complete the parse early.
void CDTVBuildGraph::ParseCheck(UINT id, bool counted) {
  ComPtr<IPSIParserFilter> psi = PsiParserCtrl();
  if (!psi) return;
  LONG ticks;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    if (counted) {
      if (m_nParseTicks == 0) LogMessage(1, "[DTV][Timer:ParseProgram][DEBUG]: Start detect Table");
      ++m_nParseTicks;
    }
    ticks = m_nParseTicks;
  }
  const PatWalk walk = WalkProgramPmts(psi.Get(), ticks < 20);
  const bool pmtReady = walk.pmtFound;
  // Only a counted tick may do this: the count stands at 20 for a whole period, and arrivals
  // within it would reset the PMT store again.
  if (counted && ticks == 20 && !pmtReady) {
    psi->ResetPMTSections();
    LogMessage(1, "[DTV][Timer:ParseProgram][DEBUG]: PMT store has some error, Reset PMT Section");
  }
  bool done = false;
  if (counted && ticks >= 100) {
    done = true;
    LogMessage(1, "[DTV][Timer:ParseProgram][DEBUG]: PMT Ready : %s", pmtReady ? "Yes" : "No");
  }
  if (pmtReady && !done) {
    PSISectionHandle table{};
    // ATSC is complete with an MGT and a VCT. Other networks need the SDT, and a scan also waits a
    // limited time for the NIT.
    if (NetworkType() == kNetworkATSC) {
      if (SUCCEEDED(psi->GetMGTSection(&table)) && table.Section) {
        psi->ReleaseMGTSection(&table);
        table = {};
        if (SUCCEEDED(psi->GetVCTSection(0, &table)) && table.Section) {
          psi->ReleaseVCTSection(&table);
          done = true;
        }
      }
    } else {
      done = ServiceTablesPresent(psi.Get(), false);
      if (done && IsScanTune() && !ServiceTablesPresent(psi.Get(), true)) {
        // A scan waits for the NIT (channel numbers, network name) one table distance more: as
        // long again as PAT, PMT and SDT took, at least the 2 s within which DVB repeats the
        // SDT. A multiplex without a NIT is listed from PAT, PMT and SDT then.
        constexpr LONG kSdtDistanceTicks = 25;
        LONG readyTick;
        {
          std::lock_guard<std::mutex> lock(m_stateLock);
          // Before the first tick a table's arrival counts as tick 1.
          if (m_nTablesReadyTick == 0) m_nTablesReadyTick = std::max<LONG>(ticks, 1);
          readyTick = m_nTablesReadyTick;
        }
        // SDT seen at tick 8: max(16, 25), so the wait ends at tick 25. Seen at tick 20: max(40,
        // 25), so at tick 40. The tick 100 limit still applies.
        done = ticks >= std::max(2 * readyTick, kSdtDistanceTicks);
        if (done) LogMessage(1, "[DTV][Timer:ParseProgram][DEBUG]: No NIT after %d ticks", ticks);
      }
    }
  }
  if (counted || done) LogMessage(1, "[DTV][Timer:ParseProgram][DEBUG]: Parsing Time: %d", ticks);
  if (done || (counted && ticks > 99)) {
    {
      // A tick and an arrival look can both find the tables complete. The second waits here until
      // the list is built, then sees a changed timer id and leaves, so each parse builds once.
      // Taken before m_stateLock, never inside it.
      std::lock_guard<std::mutex> running(m_parseRunLock);
      {
        std::lock_guard<std::mutex> lock(m_stateLock);
        // A look on arrival may find the parse stopped or another one started meanwhile.
        if (m_uParseTimer != id) return;
        m_nParseTicks = 0;
        m_nTablesReadyTick = 0;
        m_bProgramListReady = 1;
      }
      // Stopped before the list is built: the cleared member is what turns a second look away.
      StopTimerFromTick(&m_uParseTimer, id);
      ParseDTVProgram();
    }
    // The early return above skips this, since the watch may by then belong to a newer parse.
    WatchTableArrivals(false);
  }
}

void CDTVBuildGraph::CaTick(UINT id) {
  // Repeats each second until the hand-over reports that it is finished.
  if (CaHandOverTick()) StopTimerFromTick(&m_uCaTimer, id);
}

// Brings the graph back after a suspend. If ResumePlayback does the job nothing more happens here;
// otherwise the graph is restarted, given 5 s, and run once more if it is still not running. The
// sleeps hold the timer thread for 5 to 7 s.
void CDTVBuildGraph::ResumeTick(UINT id) {
  LogMessage(1, "[DTV][Timer::Resume][DEBUG]:");
  // First, so that no further tick starts a second resume during the sleeps.
  StopTimerFromTick(&m_uResumeTimer, id);
  if (ResumePlayback()) return;
  OAFilterState state = State_Stopped;
  if (m_pMediaControl) m_pMediaControl->GetState(1000, &state);
  LogMessage(1, "[CDTVBuildGraph][ProcessResume][DEBUG]: Current State : %d ", static_cast<int>(state));
  if (SuspendState() != -1) {
    Stop();
    Sleep(2000);
    Run();
  }
  Run();
  Sleep(5000);
  state = State_Stopped;
  if (m_pMediaControl) m_pMediaControl->GetState(1000, &state);
  if (state != State_Running)
    Run();
  else
    LogMessage(1, "[CDTVBuildGraph][ProcessResume][DEBUG]: Running ");
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Ends the suspended state: CloseVideo stops waiting for it and exception events are handled
    // again.
    m_nSuspendState = -1;
  }
  RestoreTimeshiftPause();
  LogMessage(1, "[DTV][Timer::Resume][DEBUG]: END");
}

// ---- Writers' callbacks and Stream Count events ----

void CDTVBuildGraph::FileWriteCallback(DWORD, void* context) {
  if (context) static_cast<CDTVBuildGraph*>(context)->OnFileWriteNewFile();
}

void CDTVBuildGraph::MP4MuxCallback(LPCWSTR fileName, void* context) {
  if (context) static_cast<CDTVBuildGraph*>(context)->OnMP4MuxNewFile(fileName);
}

void CDTVBuildGraph::ExceptionCallback(DWORD eventCode, void* context) {
  if (context) static_cast<CDTVBuildGraph*>(context)->ProcessNotifyExceptionEvent(static_cast<LONG>(eventCode));
}


// Takes the new name from the writer itself. Any result but S_OK, S_FALSE included, leaves the
// series and the count untouched.
void CDTVBuildGraph::OnFileWriteNewFile() {
  WCHAR name[kRecordNameChars] = {};
  if (ReadFileWriteName(name, kRecordNameChars) != S_OK) return;
  name[kRecordNameChars - 1] = 0;
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    ++m_record.m_nRecordFileCount;
    // Copies the whole zero-filled array, terminator included; both buffers must hold
    // kRecordNameChars characters.
    std::memcpy(m_record.m_wszRecordFile, name, sizeof(name));
  }
  NotifyNewRecordFile();
}

void CDTVBuildGraph::OnMP4MuxNewFile(LPCWSTR fileName) {
  if (!HasMp4Multiplexer()) return;
  CRecordFileSeries::Reported reported;
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    reported = m_record.TakeReportedName(fileName, true);
  }
  if (reported == CRecordFileSeries::Reported::Taken) NotifyNewRecordFile();
}

// Code 2 restarts the graph and remaps the program, code 1 moves the recording to its next file,
// and other codes are ignored. During a suspend nothing is done, as the resume restarts the graph
// itself.
HRESULT CDTVBuildGraph::ProcessNotifyExceptionEvent(LONG eventCode) {
  LogMessage(1, "[CDTVBuildGraph][ProcessNotifyExceptionEvent][ENTRY]: lEventCode: %d", eventCode);
  if (SuspendState() != -1) {
    LogMessage(1, "[CDTVBuildGraph][ProcessNotifyExceptionEvent][DEBUG]: During S3/S4");
    return S_OK;
  }
  if (eventCode == 2) {
    Stop();
    Run();
    RemapCurrentProgram();
    return S_OK;
  }
  if (eventCode != 1) return S_OK;
  CRecordFileSeries::Saved saved;
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    // An empty base name means no recording is set up, so there is no file to follow.
    if (m_record.m_wszRecordBaseFile[0] == 0) return S_OK;
    saved = m_record.Save();
  }
  ULONGLONG written = 0;
  // A file of 10,000 bytes or less is kept, so repeated events do not leave a row of tiny files.
  // If the size cannot be read, the switch goes ahead.
  if (SUCCEEDED(GetRecordFileSize(&written)) && written <= 10000) return S_OK;
  // The writers are switched on a stopped graph; both ways out below run it again.
  Stop();
  WCHAR next[kRecordNameChars] = {};
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    if (m_record.Advance()) std::memcpy(next, m_record.m_wszRecordFile, sizeof(next));
  }
  // When Advance gives no name, next stays empty and takes the same path back as a writer's
  // refusal.
  HRESULT hr = next[0] ? SwitchRecordWriter(CurrentRecordWriters(), next, WriterOrder::FileWriteThenStockThenMp4)
                       : E_INVALIDARG;
  if (FAILED(hr)) {
    bool first;
    {
      std::lock_guard<std::mutex> lock(m_record.Mutex());
      // Puts the series back to the file it had before Advance, so its name and the count match
      // what the writers still hold.
      m_record.Restore(saved);
      first = m_record.FirstRefusal();
    }
    if (first)
      LogMessage(0, "[CDTVBuildGraph][ProcessNotifyExceptionEvent][ERROR]: next record file refused, 0x%X",
                 static_cast<unsigned>(hr));
    Run();
    return S_OK;
  }
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    m_record.SwitchAccepted();
  }
  RemapCurrentProgram();
  Run();
  NotifyNewRecordFile();
  return S_OK;
}

// ---- Tune records and read-outs ----

void CDTVBuildGraph::SetCurrentDVBT(const DVBTProgramInfoWEx& program) {
  std::lock_guard<std::mutex> lock(m_programLock);
  m_DVBTProgram = program;
}

void CDTVBuildGraph::SetCurrentDVBS(const DVBSProgramInfoWEx& program) {
  std::lock_guard<std::mutex> lock(m_programLock);
  m_DVBSProgram = program;
}

CDTVBuildGraph::TimerIds CDTVBuildGraph::Timers() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return {m_uTSRateTimer, m_uSplitTimer, m_uParseTimer, m_uResumeTimer, m_uCaTimer, m_uRRTTimer, m_uParseWakeTimer};
}

LONG CDTVBuildGraph::ParseTicks() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_nParseTicks;
}

LONG CDTVBuildGraph::TSBytesPerSecond() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_nTSBytesPerSecond;
}

// -1 means no suspend is under way.
LONG CDTVBuildGraph::SuspendState() {
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_nSuspendState;
}

std::u16string CDTVBuildGraph::RecordFile() {
  std::lock_guard<std::mutex> lock(m_record.Mutex());
  return std::u16string(m_record.m_wszRecordFile);
}

LONG CDTVBuildGraph::RecordFileCount() {
  std::lock_guard<std::mutex> lock(m_record.Mutex());
  return m_record.m_nRecordFileCount;
}

double CDTVBuildGraph::RecordedDuration() {
  std::lock_guard<std::mutex> lock(m_record.Mutex());
  return m_record.m_dRecordedDuration;
}

// ---- Close ----

HRESULT CDTVBuildGraph::GetCurrentVideoFormat(DtvVideoFormat* format) {
  if (!format) return E_POINTER;
  // The decoder's output type follows the stream (it renegotiates on a new size or aspect).
  IPin* decoded = (m_bH264Video ? m_spH264DecoderOut : m_spMpeg2DecoderOut).Get();
  // The other decoder is tried when the expected one has no output pin.
  if (!decoded) decoded = (m_bH264Video ? m_spMpeg2DecoderOut : m_spH264DecoderOut).Get();
  AM_MEDIA_TYPE mt{};
  if (!decoded || decoded->ConnectionMediaType(&mt) != S_OK) return E_FAIL;
  HRESULT hr = E_FAIL;
  DtvVideoFormat read{};
  if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2) && mt.pbFormat) {
    VIDEOINFOHEADER2 v;
    // Copied to a local struct after the size check, because the format block is only a byte
    // pointer with its own length.
    std::memcpy(&v, mt.pbFormat, sizeof v);
    read.width = v.bmiHeader.biWidth;
    // A negative biHeight marks a top-down picture; only the size is wanted.
    read.height = std::abs(v.bmiHeader.biHeight);
    read.aspectX = static_cast<LONG>(v.dwPictAspectRatioX);
    read.aspectY = static_cast<LONG>(v.dwPictAspectRatioY);
    read.frameDuration = v.AvgTimePerFrame;
    hr = S_OK;
  } else if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat) {
    VIDEOINFOHEADER v;
    std::memcpy(&v, mt.pbFormat, sizeof v);
    // This header carries no aspect ratio, so the picture size stands in for it: 720 by 576 is
    // reported as 720:576, which means square pixels.
    read.width = read.aspectX = v.bmiHeader.biWidth;
    read.height = read.aspectY = std::abs(v.bmiHeader.biHeight);
    read.frameDuration = v.AvgTimePerFrame;
    hr = S_OK;
  }
  FreeMediaType(mt);
  // Callers may divide by these values, so zero or negative ones fail the call. *format is written
  // on success only.
  if (SUCCEEDED(hr) && (read.width <= 0 || read.height <= 0 || read.aspectX <= 0 || read.aspectY <= 0)) hr = E_FAIL;
  if (SUCCEEDED(hr)) *format = read;
  return hr;
}

// The order matters: timers end before the state they write is cleared, the format is read while
// the decoder is still connected, and the graph stops before its filters are removed.
HRESULT CDTVBuildGraph::CloseVideo() {
  LogMessage(1, "[CDTVBuildGraph][CloseVideo][ENTRY]");
  m_pictureWatch.Disarm();
  KillTimerMember(&m_uResumeTimer);
  // Gives a resume in progress up to 10 s to finish; after that the suspended state is cleared
  // regardless.
  for (int round = 0; round < 10; ++round) {
    LogMessage(1, "[CDTVBuildGraph][CloseVideo][DEBUG] waiting");
    if (SuspendState() == -1) break;
    Sleep(1000);
  }
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nSuspendState = -1;
  }
  KillTimerMember(&m_uTSRateTimer);
  KillTimerMember(&m_uSplitTimer);
  StopRRTPoll();
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nTSBytesPerSecond = 0;
    std::memset(m_llTSRateSample, 0, sizeof(m_llTSRateSample));
    m_bEVRConnected = 0;
  }
  {
    std::lock_guard<std::mutex> lock(m_record.Mutex());
    m_record.Clear();
  }
  if (ReadLogLevel() >= 2 && m_dwRotRegister) RemoveGraphFromRot();
  // The playback graph goes first, so the sink's release may delete the buffer.
  if (auto playback = m_spTimeshiftPlayback.As<ISbeSourceGraph>()) playback->ReleaseGraph();
  m_spTimeshiftPlayback.Reset();
  DtvVideoFormat format{};
  // Last chance to read it, since the teardown below breaks the decoder's connections. On failure
  // the earlier values stay.
  if (SUCCEEDED(GetCurrentVideoFormat(&format))) {
    m_nVideoWidth = format.width;
    m_nVideoHeight = format.height;
    m_nAspectX = format.aspectX;
    m_nAspectY = format.aspectY;
    m_byAspectFrameRate = AspectFrameRateByte(format.aspectX, format.aspectY, format.frameDuration);
  }
  Stop();
  SetParentWindow(m_hParentWnd, FALSE, 0);
  DeleteVideoWindow4EVR();
  TearDownDecodingChain();
  TearDownModeFilters();
  LogMessage(1, "[CDTVBuildGraph][CloseVideo][DEBUG] END");
  return S_OK;
}

// Walks the demultiplexer's outputs, cutting each connected branch and removing its filters, and
// only then drops the held filter and pin references. Outputs that cannot be found are skipped.
void CDTVBuildGraph::TearDownDecodingChain() {
  m_pDisplayControl.Reset();
  if (m_spDemux && m_pGraphBuilder) {
    struct Output {
      DemuxOutput kind;
      const char16_t* name;  // named lookups make the pin when missing, as the getters do
      bool deleteAfter;
    };
    static const Output kOutputs[] = {
        {DemuxOutput::Teletext, nullptr, false}, {DemuxOutput::DSMCC, nullptr, false},
        {DemuxOutput::Subtitle, nullptr, false}, {DemuxOutput::Video, nullptr, true},
        {DemuxOutput::H264, nullptr, true},      {DemuxOutput::MpegAudio, nullptr, false},
        {DemuxOutput::AAC, nullptr, false},      {DemuxOutput::Audio3, nullptr, false},
    };
    for (const Output& output : kOutputs) {
      ComPtr<IPin> pin;
      if (FAILED(GetDemuxPin(output.kind, &pin, output.name, FALSE)) || !pin) continue;
      ComPtr<IPin> peer;
      if (pin->ConnectedTo(&peer) == S_OK && peer) {
        PIN_INFO info{};
        ComPtr<IBaseFilter> downstream;
        // QueryPinInfo returns the filter with a reference added; Attach takes that one over
        // without adding another.
        if (SUCCEEDED(peer->QueryPinInfo(&info))) downstream.Attach(info.pFilter);
        // Disconnect frees one pin only, so both ends are needed.
        m_pGraphBuilder->Disconnect(peer.Get());
        m_pGraphBuilder->Disconnect(pin.Get());
        if (downstream) {
          // What lies behind the filter goes first, while it can still be reached through it.
          RemoveFilterChain(downstream.Get(), TRUE);
          m_pGraphBuilder->RemoveFilter(downstream.Get());
        }
      }
      // The next mode makes the video pins again with the format seen now.
      if (output.deleteAfter) {
        PIN_INFO info{};
        std::u16string name;
        if (SUCCEEDED(pin->QueryPinInfo(&info))) {
          name = info.achName;
          if (info.pFilter) info.pFilter->Release();
        }
        // Our own reference is let go before the demultiplexer is asked to delete the pin, which
        // is why the name was copied.
        pin.Reset();
        if (auto demux = m_spDemux.As<IMpeg2Demultiplexer>(); demux && !name.empty()) demux->DeleteOutputPin(name.data());
      }
    }
  }
  if (IBaseFilter* counter = ChainFilter(ChainRole::StreamCount)) m_pGraphBuilder->RemoveFilter(counter);
  for (auto& filter : m_chain) filter.Reset();
  for (int role = 0; role < static_cast<int>(ChainRole::Count); ++role) ReleaseChainHolder(static_cast<ChainRole>(role));
  m_spVideoDecoderOut.Reset();
  m_spRendererInput.Reset();
  ReleaseFeatureChain();
}

// Arrivals can order a new wake timer until the callback is removed, so that timer is killed after
// WatchTableArrivals. The parser is released once its timers have ended, and the base front end
// goes last.
HRESULT CDTVBuildGraph::TearDownFrontEnd() {
  KillTimerMember(&m_uParseTimer);
  WatchTableArrivals(false);
  KillTimerMember(&m_uParseWakeTimer);
  KillTimerMember(&m_uCaTimer);
  StopRRTPoll();
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_spPSIParserCtrl.Reset();
  }
  return CDTVBDAGraph::TearDownFrontEnd();
}

HRESULT CDTVBuildGraph::UnInitialize() { return TearDownFrontEnd(); }
