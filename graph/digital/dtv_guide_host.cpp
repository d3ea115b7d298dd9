// The digital object as its guide's host (IDtvGuideHost): the guide sub-object is aggregated and
// made on the first ask for one of its interfaces.
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/psi/guide/dtv_guide.h"
#include "graph/psi/guide/guide_host.h"
#include "graph/psi/program_control.h"
#include "platform/user/message.h"

class CDTVBuildGraph::GuideHost final : public IDtvGuideHost {
 public:
  GuideHost(CDTVBuildGraph& graph, IDtvProgramHost& program) : g_(graph), program_(program) {}

  LONG NetworkType() override { return g_.NetworkType(); }
  IUnknown* PSIParserFilter() override {
    ComPtr<IPSIParserFilter> psi = g_.PsiParserCtrl();
    return psi ? static_cast<IUnknown*>(psi.Detach()) : nullptr;
  }
  bool SignalPresent() override {
    BOOL present = FALSE, locked = FALSE;
    LONG strength = 0, quality = 0;
    return SUCCEEDED(g_.GetSignalStatistics(&present, &locked, &strength, &quality)) && present;
  }
  LONG GraphState() override { return static_cast<LONG>(program_.GetGraphState()); }
  std::vector<DVBTProgramInfoWEx> DVBTPrograms() override { return g_.Programs().lists.DVBT(); }
  std::vector<DVBSProgramInfoWEx> DVBSPrograms() override { return g_.Programs().lists.DVBS(); }
  std::vector<ATSCProgramInfoWEx2> ATSCPrograms() override { return g_.Programs().lists.ATSC(); }
  // The programs last tuned and the parse timer, as the program parts see them.
  DVBTProgramInfoWEx CurrentDVBTProgram() override { return program_.CurrentDVBT(); }
  DVBSProgramInfoWEx CurrentDVBSProgram() override { return program_.CurrentDVBS(); }
  ATSCProgramInfoWEx2 CurrentATSCProgram() override { return program_.CurrentATSC(); }
  bool PSIParseTimerRunning() override { return program_.ParseTimerRunning(); }
  void RebuildProgramLists() override { g_.Programs().lists.ParseDTVProgram(); }
  // The multi-program view's streams are not shown through the guide yet.
  LONG SubProgramStreamCount() override { return 0; }
  bool SubProgramNumber(LONG, LONG*) override { return false; }
  // No live rating-table poll yet: the built-in and stored tables serve.
  UINT StartRRTTimer(UINT) override { return 0; }
  std::u16string RRTStoragePath() override { return g_.Programs().RRTStoragePath(); }
  void PostToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (window) PostMessageW(window, message, wParam, lParam);
  }

 private:
  CDTVBuildGraph& g_;
  IDtvProgramHost& program_;
};

void* CDTVBuildGraph::GuideFace(DtvFace face) {
  {
    std::lock_guard<std::mutex> lock(m_guideLock);
    if (!m_guide) {
      if (!m_guideHost)
        m_guideHost = {new GuideHost(*this, ProgramHostInterface()), [](GuideHost* host) { delete host; }};
      m_guide = new CDTVGuide(*m_guideHost, static_cast<IUnknown*>(static_cast<IBaseGraph*>(this)));
    }
  }
  switch (face) {
    case DtvFace::DVBEPG4: return static_cast<IDVBEPG4*>(m_guide);
    case DtvFace::ATSCEPG4: return static_cast<IATSCEPG4*>(m_guide);
    case DtvFace::SubProgramEPG2: return static_cast<IDTVSubProgramEPG2*>(m_guide);
    case DtvFace::RrtInfo: return static_cast<IRrtInfo*>(m_guide);
    default: return nullptr;
  }
}

void CDTVBuildGraph::ReleaseGuide() {
  std::lock_guard<std::mutex> lock(m_guideLock);
  if (m_guide) m_guide->NonDelegatingRelease();
  m_guide = nullptr;
}
