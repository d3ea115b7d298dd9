// The program-control families on the build graph: the shared slots and the getters go to the
// program parts; the setters and the signal slots are placeholders the creatable object replaces;
// the PSI parse timer's stop and the program data a retune drops.
#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/psi/guide/dtv_guide.h"
#include "graph/psi/program_control.h"

// ---- Shared slots ----

HRESULT CDTVBuildGraph::StopProgramParsing() { return m_programs->CancelParsingProgram(); }
// Like most slots in this group, this only passes the call on to m_programs, so argument checks
// and result codes are those of the program parts.
HRESULT CDTVBuildGraph::IsParsingProgramOK(BOOL* ok) { return m_programs->IsParsingProgramOK(ok); }
// The outputs are not written, so a caller must look at the result before reading them; the same
// holds for GetSignalQuality.
HRESULT CDTVBuildGraph::GetSignalPresent(LONG*, LONG*) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::GetSignalQuality(LONG*) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetCountry(LONG code) { return m_programs->SetCountry(code); }
HRESULT CDTVBuildGraph::SetAudioPID(LONG pid) { return m_programs->mapping.SetAudioPID(pid); }
// Reads one audio entry by index through the four-argument overload of the mapping's GetAudioPID.
// The cast only changes the pointer type; the language bytes are not converted, and no buffer size
// is passed along.
HRESULT CDTVBuildGraph::GetAudioPIDInfo(LONG index, LONG* pid, LONG* ac3, char* language) {
  return m_programs->mapping.GetAudioPID(index, pid, ac3, reinterpret_cast<BYTE*>(language));
}
// The one-argument overload has no index: it asks the mapping for a single PID and not for an
// entry of the list.
HRESULT CDTVBuildGraph::GetAudioPID(LONG* pid) { return m_programs->mapping.GetAudioPID(pid); }
HRESULT CDTVBuildGraph::SetNextAudio() { return m_programs->mapping.SetNextAudio(); }
HRESULT CDTVBuildGraph::GetAudioCurrentIndex(LONG* index) { return m_programs->mapping.GetAudioCurrentIndex(index); }
HRESULT CDTVBuildGraph::GetDigitalAudioCount(LONG* count) { return m_programs->mapping.GetAudioCount(count); }

// ---- Setters: placeholders ----

HRESULT CDTVBuildGraph::SetDVBTProgramA(DVBTProgramInfo) { return E_NOTIMPL; }
// The record comes by value and is dropped unread, as in the other setters of this group, so a
// call changes nothing in the graph.
HRESULT CDTVBuildGraph::SetDVBTProgramW(DVBTProgramInfoW) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetDVBTProgram(DVBTProgramInfoWEx) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetDVBSProgramA(DVBSProgramInfo) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetDVBSProgramW(DVBSProgramInfoW) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetDVBSProgram(DVBSProgramInfoWEx) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetATSCProgram(ATSCProgramInfo) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetATSCProgram2(ATSCProgramInfoW) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetATSCProgramWEx(ATSCProgramInfoWEx) { return E_NOTIMPL; }
HRESULT CDTVBuildGraph::SetATSCProgramWEx2(ATSCProgramInfoWEx2) { return E_NOTIMPL; }

// ---- Getters ----

// The slot names, then the program parts' names they map to.
#define CORVEXA_DTV_GETTERS(Get, Count, ByIndex, Record, PartGet, PartCount, PartByIndex)             \
  HRESULT CDTVBuildGraph::Get(Record* program) { return m_programs->PartGet(program); }              \
  HRESULT CDTVBuildGraph::Count(LONG* count) { return m_programs->PartCount(count); }                \
  HRESULT CDTVBuildGraph::ByIndex(LONG index, Record* program) { return m_programs->PartByIndex(index, program); }

// Each use defines three methods for one record type: a getter without index, the count, and the
// getter by index. Watch the names, as they shift between the two sides: GetATSCProgramInfo takes
// an index on this class, while the part's method of that name takes none. The A forms map to the
// parts' names without a suffix, and the ATSC forms ending in 2 map to W, except WEx2, which keeps
// its ending.
CORVEXA_DTV_GETTERS(GetDVBTProgramA, GetDVBTProgramInfoCountA, GetDVBTProgramInfoA, DVBTProgramInfo,
                    GetDVBTProgramInfo, GetDVBTProgramInfoCount, GetDVBTProgramInfoByIndex)
CORVEXA_DTV_GETTERS(GetDVBTProgramW, GetDVBTProgramInfoCountW, GetDVBTProgramInfoW, DVBTProgramInfoW,
                    GetDVBTProgramInfoW, GetDVBTProgramInfoCountW, GetDVBTProgramInfoByIndexW)
CORVEXA_DTV_GETTERS(GetDVBTProgramWEx, GetDVBTProgramInfoCountWEx, GetDVBTProgramInfoWEx, DVBTProgramInfoWEx,
                    GetDVBTProgramWEx, GetDVBTProgramInfoCountWEx, GetDVBTProgramInfoByIndexWEx)
CORVEXA_DTV_GETTERS(GetDVBSProgramA, GetDVBSProgramInfoCountA, GetDVBSProgramInfoA, DVBSProgramInfo,
                    GetDVBSProgramInfo, GetDVBSProgramInfoCount, GetDVBSProgramInfoByIndex)
CORVEXA_DTV_GETTERS(GetDVBSProgramW, GetDVBSProgramInfoCountW, GetDVBSProgramInfoW, DVBSProgramInfoW,
                    GetDVBSProgramInfoW, GetDVBSProgramInfoCountW, GetDVBSProgramInfoByIndexW)
CORVEXA_DTV_GETTERS(GetDVBSProgramWEx, GetDVBSProgramInfoCountWEx, GetDVBSProgramInfoWEx, DVBSProgramInfoWEx,
                    GetDVBSProgramWEx, GetDVBSProgramInfoCountWEx, GetDVBSProgramInfoByIndexWEx)
CORVEXA_DTV_GETTERS(GetATSCProgram, GetATSCProgramInfoCount, GetATSCProgramInfo, ATSCProgramInfo,
                    GetATSCProgramInfo, GetATSCProgramInfoCount, GetATSCProgramInfoByIndex)
CORVEXA_DTV_GETTERS(GetATSCProgram2, GetATSCProgramInfoCount2, GetATSCProgramInfo2, ATSCProgramInfoW,
                    GetATSCProgramInfoW, GetATSCProgramInfoCountW, GetATSCProgramInfoByIndexW)
CORVEXA_DTV_GETTERS(GetATSCProgramWEx, GetATSCProgramInfoCountWEx, GetATSCProgramInfoWEx, ATSCProgramInfoWEx,
                    GetATSCProgramInfoWEx, GetATSCProgramInfoCountWEx, GetATSCProgramInfoByIndexWEx)
CORVEXA_DTV_GETTERS(GetATSCProgramWEx2, GetATSCProgramInfoCountWEx2, GetATSCProgramInfoWEx2, ATSCProgramInfoWEx2,
                    GetATSCProgramInfoWEx2, GetATSCProgramInfoCountWEx2, GetATSCProgramInfoByIndexWEx2)
#undef CORVEXA_DTV_GETTERS

HRESULT CDTVBuildGraph::SetRRTStoragePath(const WCHAR* path) { return m_programs->SetRRTStoragePath(path); }
// The rating tables' own (the guide part keeps the window and posts to it when a changed table
// is stored).
HRESULT CDTVBuildGraph::SetNotifyRRTChange(HWND window, UINT message) {
  // Without a guide part the call still reports S_OK, but the window and message are not kept, so
  // S_OK alone does not prove that notices will arrive.
  return m_guide != nullptr ? m_guide->SetNotifyRRTChange(window, message) : S_OK;
}

// ---- Modulation and cable settings ----

HRESULT CDTVBuildGraph::SetModulationMode(LONG mode) { return m_programs->SetModulationMode(mode); }
HRESULT CDTVBuildGraph::GetModulationMode(LONG* mode) { return m_programs->GetModulationMode(mode); }
// The value is fixed at 0 and does not come from the program parts. A null pointer is accepted and
// also gives S_OK.
HRESULT CDTVBuildGraph::GetModulationReserved(LONG* value) {
  if (value) *value = 0;
  return S_OK;
}
HRESULT CDTVBuildGraph::SetCableMode(LONG mode) { return m_programs->SetCableMode(mode); }
HRESULT CDTVBuildGraph::SetCablePlan(LONG plan) { return m_programs->SetCablePlan(plan); }
// This getter and GetCableMode return the value itself, not an HRESULT, so the result must not be
// tested with FAILED.
LONG CDTVBuildGraph::GetCablePlan() { return m_programs->CablePlan(); }
LONG CDTVBuildGraph::GetCableMode() { return m_programs->CableMode(); }

// ---- The parse timer's stop and the program data ----

void CDTVBuildGraph::StopParseTimer() {
  // The sources of new parse work go first, both timers and the watch on table arrivals. If the
  // counters were cleared before that, a tick starting in between could count them up again.
  KillTimerMember(&m_uParseTimer);
  WatchTableArrivals(false);
  KillTimerMember(&m_uParseWakeTimer);
  {
    // The three fields are reset under one lock, so a reader that takes m_stateLock sees them all
    // old or all new. The lock ends with this block, before the wait below: a tick that needs
    // m_stateLock to finish would otherwise hold up the very thread waiting for it. As
    // m_parseRunLock is a plain std::mutex, a thread that already holds it must not call this
    // method.
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nParseTicks = 0;
    m_nTablesReadyTick = 0;
    m_bProgramListReady = 0;
  }
  m_programs->lists.SetReady(false);
  // A tick that already let go of its timer may still be building the lists: wait for it.
  std::lock_guard<std::mutex> running(m_parseRunLock);
}

// Forgets the current program in every place that holds a part of it: the graph's own PIDs, the
// mapping, the program lists, the guide and the parser's sections. Clearing only some would leave
// old and new data side by side after a retune.
void CDTVBuildGraph::ClearDTVProgramData() {
  LogMessage(1, "[DTV][CDTVBuildGraph][DEBUG]: ClearDTVProgramData()");
  // These are the graph's own copies, apart from those in the mapping. ReBuildSbeGraphSrc hands
  // them to SetDemuxProgram, so after this a rebuild passes 0 for both until they are set again.
  m_nVideoPID = 0;
  m_nAudioPID = 0;
  m_programs->mapping.ClearPids();
  m_programs->lists.Clear();
  ClearGuideData();
  // The parser may be absent, and then only the stored data is dropped. With one present, its
  // sections are reset so that tables gathered for the old program do not carry over.
  if (ComPtr<IPSIParserFilter> psi = PsiParserCtrl()) psi->ResetSections();
}
