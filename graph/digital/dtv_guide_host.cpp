// The digital object as its programme guide's host (IDtvGuideHost): the guide sub-object is
// aggregated and answers the object's guide and rating-table interfaces.
#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/psi/guide/dtv_guide.h"
#include "graph/psi/program_control.h"
#include "platform/user/message.h"

// Answers the guide's questions by reading the graph at the moment of the call; nothing is cached
// here, so a change of network type, programme or timer shows at the next call. The graph is held
// by plain reference and must outlive this host.
class CDTVBuildGraph::GuideHost final : public IDtvGuideHost {
 public:
  explicit GuideHost(CDTVBuildGraph& graph) : g_(graph) {}

  LONG NetworkType() override { return g_.NetworkType(); }
  // The pointer returned carries the reference QueryInterface took, and the caller has to release
  // it; the local ComPtr gives back its own on return. Null when the graph has no parser control.
  IUnknown* PSIParserFilter() override {
    ComPtr<IPSIParserFilter> parser = g_.PsiParserCtrl();
    IUnknown* unknown = nullptr;
    if (parser) parser->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    return unknown;
  }
  // A failed statistics query counts as no signal, the same as a tuner that is not locked.
  bool SignalPresent() override {
    BOOL locked = FALSE;
    return SUCCEEDED(g_.GetSignalStatistics(nullptr, &locked, nullptr, nullptr)) && locked;
  }
  // Waits at most 1000 ms for a state change to finish. Without a media control the answer stays
  // State_Stopped.
  LONG GraphState() override {
    OAFilterState state = State_Stopped;
    if (g_.m_pMediaControl) g_.m_pMediaControl->GetState(1000, &state);
    return static_cast<LONG>(state);
  }
  std::vector<DVBTProgramInfoWEx> DVBTPrograms() override { return g_.Programs().lists.DVBT(); }
  std::vector<DVBSProgramInfoWEx> DVBSPrograms() override { return g_.Programs().lists.DVBS(); }
  std::vector<ATSCProgramInfoWEx2> ATSCPrograms() override { return g_.Programs().lists.ATSC(); }
  DVBTProgramInfoWEx CurrentDVBTProgram() override { return g_.LockedProgramCopy(g_.m_DVBTProgram); }
  DVBSProgramInfoWEx CurrentDVBSProgram() override { return g_.LockedProgramCopy(g_.m_DVBSProgram); }
  ATSCProgramInfoWEx2 CurrentATSCProgram() override { return g_.LockedProgramCopy(g_.m_ATSCProgram); }
  bool PSIParseTimerRunning() override { return g_.Timers().parse != 0; }
  void RebuildProgramLists() override { g_.ParseDTVProgram(); }
  LONG SubProgramStreamCount() override { return g_.SubProgramCount(); }
  bool SubProgramNumber(LONG index, LONG* programNumber) override {
    // The range is checked before the cast to size_t, where -1 would become a huge index. On false
    // programNumber is left as it was.
    if (index < 0 || index >= g_.SubProgramCount() || !programNumber) return false;
    SubProgramInfo info{};
    if (FAILED(g_.m_subPrograms[static_cast<size_t>(index)]->GetProgram(&info))) return false;
    *programNumber = info.ProgramNumber;
    return true;
  }
  // The argument is ignored; the graph's own StartRRTTimer takes none.
  UINT StartRRTTimer(UINT) override { return g_.StartRRTTimer(); }
  std::u16string RRTStoragePath() override { return g_.Programs().RRTStoragePath(); }
  void PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (window) PostMessageW(window, message, wParam, lParam);
  }

 private:
  CDTVBuildGraph& g_;
};

void CDTVBuildGraph::CreateGuide() {
  // The host comes first because the guide's constructor takes a reference to it. The deleter is
  // written here, where GuideHost is a complete type.
  m_guideHost = {new GuideHost(*this), [](GuideHost* host) { delete host; }};
  // Aggregated: the interfaces it hands out count on this object.
  m_guide = new CDTVGuide(*m_guideHost, static_cast<IUnknown*>(static_cast<ISubDigitalGraph3*>(this)));
}

void CDTVBuildGraph::ReleaseGuide() {
  // The guide's ordinary Release would count on the graph, so its own count is dropped with the
  // non-delegating one. The host is left in place and is still there while the guide goes away.
  if (m_guide) m_guide->NonDelegatingRelease();
  m_guide = nullptr;
}

// Each cast adjusts the pointer to the interface asked for; the caller sees a bare void* and could
// not do it later. No reference is added here.
void* CDTVBuildGraph::GuideFace(DtvFace face) {
  if (!m_guide) return nullptr;
  switch (face) {
    case DtvFace::DVBEPG4: return static_cast<IDVBEPG4*>(m_guide);
    case DtvFace::ATSCEPG4: return static_cast<IATSCEPG4*>(m_guide);
    case DtvFace::SubProgramEPG2: return static_cast<IDTVSubProgramEPG2*>(m_guide);
    case DtvFace::RrtInfo: return static_cast<IRrtInfo*>(m_guide);
    default: return nullptr;
  }
}

void CDTVBuildGraph::ClearGuideData() {
  if (m_guide) m_guide->ClearGuideLists();
}

// The rating tables start their poll again on the next load only when told it ended.
void CDTVBuildGraph::StopRRTPoll() {
  KillTimerMember(&m_uRRTTimer);
  if (m_guide) m_guide->RatingTables().RRTTimerStopped();
}

// Runs the timer's handler at once, without waiting for a tick.
void CDTVBuildGraph::GetLiveRRT() {
  if (m_guide) m_guide->OnRRTTimer();
}
