// IBaseGraph in place of the base: calls go to the time-shift playback object while it exists.
#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/digital/dtv_live_control.h"

template <class Call>
HRESULT CDTVBuildGraph::Forward(REFIID iid, Call call, bool* forwarded) {
  *forwarded = false;
  if (!m_spTimeshiftPlayback) return S_OK;
  *forwarded = true;
  void* face = nullptr;
  HRESULT hr = m_spTimeshiftPlayback->QueryInterface(iid, &face);
  if (FAILED(hr) || !face) return FAILED(hr) ? hr : E_NOINTERFACE;
  auto* graph = static_cast<IBaseGraph*>(face);
  hr = call(graph);
  graph->Release();
  return hr;
}

#define DTV_FORWARD_OR_BASE(method, params, args)                                              \
  HRESULT CDTVBuildGraph::method params {                                                        \
    bool forwarded;                                                                            \
    HRESULT hr = Forward(IID_IBaseGraph, [&](IBaseGraph* g) { return g->method args; }, &forwarded); \
    return forwarded ? hr : CBaseGraph::method args;                                           \
  }

DTV_FORWARD_OR_BASE(GetNotifyEvent, (LONG * eventCode, LONG_PTR * param1, LONG_PTR * param2), (eventCode, param1, param2))
DTV_FORWARD_OR_BASE(GetVideoWindow, (HWND * window), (window))
DTV_FORWARD_OR_BASE(GetVideoRect, (RECT * rect), (rect))
DTV_FORWARD_OR_BASE(GetVolume, (LONG * volume), (volume))
DTV_FORWARD_OR_BASE(SetVolume, (LONG volume), (volume))
DTV_FORWARD_OR_BASE(GetBalance, (LONG * balance), (balance))
DTV_FORWARD_OR_BASE(SetBalance, (LONG balance), (balance))
#undef DTV_FORWARD_OR_BASE

HRESULT CDTVBuildGraph::Pause() {
  bool forwarded;
  Forward(IID_IBaseGraph, [](IBaseGraph* g) { return g->Pause(); }, &forwarded);
  return CBaseGraph::Pause();
}

HRESULT CDTVBuildGraph::SetVideoRect(LONG left, LONG top, LONG right, LONG bottom) {
  m_rcVideo = RECT{left, top, right, bottom};
  bool forwarded;
  HRESULT hr = Forward(IID_IBaseGraph, [&](IBaseGraph* g) { return g->SetVideoRect(left, top, right, bottom); },
                       &forwarded);
  if (forwarded) return hr;
  hr = CBaseGraph::SetVideoRect(left, top, right, bottom);
  if (FAILED(hr)) return hr;
  // A new window size or a new renderer (a new mode) shows the whole frame again: crop it as the
  // viewer set, except while the EVR shows the whole frame full screen.
  BOOL fullScreen = FALSE;
  if (SUCCEEDED(EVRGetFullScreen(&fullScreen)) && fullScreen) return hr;
  if (!m_liveControl || (!m_rcOverScan[0] && !m_rcOverScan[1] && !m_rcOverScan[2] && !m_rcOverScan[3])) return hr;
  // The window is placed either way: a crop that cannot be made (no picture) is logged, not returned.
  if (const HRESULT cropped = m_liveControl->ReapplyOverscan(); FAILED(cropped))
    LogMessage(1, "[DTV][SetVideoRect][DEBUG]: overscan not applied, 0x%X", static_cast<unsigned>(cropped));
  return hr;
}

HRESULT CDTVBuildGraph::SetNotifyWindow(HWND window, UINT message) {
  bool forwarded;
  Forward(IID_IBaseGraph, [&](IBaseGraph* g) { return g->SetNotifyWindow(window, message); }, &forwarded);
  return CBaseGraph::SetNotifyWindow(window, message);
}

HRESULT CDTVBuildGraph::SetParentWindow(HWND window, BOOL visible, DWORD windowStyle) {
  bool forwarded;
  HRESULT hr = Forward(IID_IBaseGraph, [&](IBaseGraph* g) { return g->SetParentWindow(window, visible, windowStyle); },
                       &forwarded);
  if (!forwarded) return CBaseGraph::SetParentWindow(window, visible, windowStyle);
  if (hr != E_NOINTERFACE) {
    m_hParentWnd = window;
    m_bVisible = visible;
    m_dwHostWindowStyle = windowStyle;
  }
  return hr;
}

HRESULT CDTVBuildGraph::Run() {
  if (!m_ZelkFilters.IsStreamCount2Null() && FAILED(m_ZelkFilters.SetStreamCountState(2)))
    LogMessage(1, "[DTV][Run][ERROR]: SetGraphState failure!");
  OAFilterState state = State_Running;
  if (m_pMediaControl && SUCCEEDED(m_pMediaControl->GetState(0, &state)) && state == State_Stopped)
    ShareRendererTimeBase();
  if (m_spTimeshiftPlayback) {
    // The live graph and the recorder first, so what is saved starts with the buffer.
    CBaseGraph::Run();
    if (m_MSFilters.HasSbeRecorder() && FAILED(m_MSFilters.StartSbeRecorder(0)))
      LogMessage(0, "[DTV][Run][ERROR]: the time-shift recording did not start");
    bool forwarded;
    return Forward(IID_IBaseGraph, [](IBaseGraph* g) { return g->Run(); }, &forwarded);
  }
  // A caller that pauses first has told the multiplexer already (it takes properties only while
  // stopped).
  if (state == State_Stopped) TellMultiplexer(1);
  return CBaseGraph::Run();
}

void CDTVBuildGraph::TellMultiplexer(LONG graphState) {
  if (!m_ZelkFilters.IsMultiplexerNull()) m_ZelkFilters.SetMultiplexerProperty4(graphState);
}

HRESULT CDTVBuildGraph::Stop() {
  LogMessage(1, "[CDTVBuildGraph][Stop][ENTRY]");
  // Recording split: a split in flight ends first (its run would start the stopped recording again).
  std::lock_guard<std::recursive_mutex> gate(m_record.SplitGate());
  if (!m_ZelkFilters.IsStreamCount2Null() && FAILED(m_ZelkFilters.SetStreamCountState(0)))
    LogMessage(1, "[DTV][Stop][ERROR]: SetGraphState failure!");
  if (m_spTimeshiftPlayback) {
    if (m_MSFilters.HasSbeRecorder()) m_MSFilters.StopSbeRecorder(0);
    HRESULT hr = CBaseGraph::Stop();
    bool forwarded;
    Forward(IID_IBaseGraph, [](IBaseGraph* g) { return g->Stop(); }, &forwarded);
    // A stopped stream-buffer sink is replaced so the playback object can open the buffer again.
    return m_MSFilters.IsStreamBufferSinkNull() ? hr : ReBuildSbeGraphSrc();
  }
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nTSReadOffset = 0;
  }
  const HRESULT hr = CBaseGraph::Stop();
  // After the stop: the multiplexer takes its properties only while stopped.
  TellMultiplexer(4);
  return hr;
}

HRESULT CDTVBuildGraph::BasePosition(double* seconds) { return CBaseGraph::GetCurrentPosition(seconds); }

HRESULT CDTVBuildGraph::GetCurrentPosition(double* seconds) {
  HRESULT hr = BasePosition(seconds);
  if (FAILED(hr) || !seconds) return hr;
  bool splitting;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    splitting = m_uSplitTimer != 0;
  }
  // A split recording counts from the start of its first part.
  if (splitting) *seconds += RecordedDuration();
  return hr;
}
