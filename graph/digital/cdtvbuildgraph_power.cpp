// Standby and resume: the graph stops, a recording moves to a new part, the H.264 decoder lets
// go of the EVR; after resume it is attached again and the resume tick runs the graph. In the
// stream-buffer style a stop also replaces the sink (a stopped sink cannot be opened again).
#include <algorithm>

#include "graph/core/graph_log.h"
#include "graph/digital/dtv_feature_faces.h"
#include "graph/psi/program_control.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// Standby lets the H.264 decoder go of the EVR (only without a 3D presenter); resume links them
// again.
bool EvrLinkApplies(LONG h264, LONG renderer, bool presenter) { return h264 && renderer == 4 && !presenter; }

// The H.264 decoder's output 0 and the EVR's input 0; logs which is missing for `operation`.
bool FindEvrLink(IBaseFilter* decoder, IBaseFilter* evr, const char* operation, IPin** decoderOut,
                 IPin** evrIn) {
  // The null test stands first so that GetPin is not called without a filter. On success the
  // caller owns a reference to each pin.
  if (!decoder || FAILED(CBaseGraph::GetPin(decoder, PINDIR_OUTPUT, 0, decoderOut))) {
    LogMessage(1, "[CDTVBuildGraph][%s][ERROR]: Find H264 decoder output pin fail", operation);
    return false;
  }
  if (!evr || FAILED(CBaseGraph::GetPin(evr, PINDIR_INPUT, 0, evrIn))) {
    LogMessage(1, "[CDTVBuildGraph][%s][ERROR]: Find EVR input pin 1 fail", operation);
    return false;
  }
  return true;
}

}  // namespace

// Prepares the graph for standby. The order matters: the state is read before the stop would
// change it, and the recording and the decoder link are touched only after the stop.
HRESULT CDTVBuildGraph::ProcessSuspend() {
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    // Zero equals State_Stopped, so until the real state is stored, or if the timeshift path
    // returns early, the saved state reads as stopped.
    m_nSuspendState = 0;
  }
  LogMessage(1, "[CDTVBuildGraph][ProcessSuspend][ENTRY]: ");
  // With a timeshift playback object the stop is the whole job: no state is saved, no new
  // recording part begins and the EVR link stays.
  if (m_spTimeshiftPlayback) return Stop();
  OAFilterState state = State_Stopped;
  // Waits up to 1000 ms for a state change in progress to settle, so that the saved value is not a
  // passing one.
  if (m_pMediaControl) m_pMediaControl->GetState(1000, &state);
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_nSuspendState = static_cast<LONG>(state);
  }
  LogMessage(1, "[CDTVBuildGraph][ProcessSuspend][DEBUG]: Current State : %d ", static_cast<int>(state));
  if (state != State_Stopped) Stop();
  StartNextRecordFile();
  if (EvrLinkApplies(m_bH264Video, m_nVideoRendererType, !m_ZelkFilters.IsEvr3dPresenterNull())) {
    ComPtr<IPin> decoderOut, evrIn;
    // By now the graph is stopped and the recording has been moved on, so E_FAIL reports the
    // missing link only and undoes nothing.
    if (!FindEvrLink(ChainFilter(ChainRole::MakerH264Decoder), ChainFilter(ChainRole::EVR), "ProcessSuspend",
                     &decoderOut, &evrIn))
      return E_FAIL;
    m_pGraphBuilder->Disconnect(decoderOut.Get());
    m_pGraphBuilder->Disconnect(evrIn.Get());
  }
  return S_OK;
}

HRESULT CDTVBuildGraph::ProcessResume() {
  LogMessage(1, "[CDTVBuildGraph][ProcessResume][DEBUG]:");
  // The timer starts before the link is restored, so a missing pin or a failed connect below does
  // not keep the resume tick from being set up.
  StartTimer(&m_uResumeTimer, 5000);
  if (EvrLinkApplies(m_bH264Video, m_nVideoRendererType, !m_ZelkFilters.IsEvr3dPresenterNull())) {
    ComPtr<IPin> decoderOut, evrIn;
    if (!FindEvrLink(ChainFilter(ChainRole::MakerH264Decoder), ChainFilter(ChainRole::EVR), "ProcessResume",
                     &decoderOut, &evrIn))
      return E_FAIL;
    // Connect, unlike ConnectDirect, may add filters in between when the two pins do not agree
    // directly.
    HRESULT hr = m_pGraphBuilder->Connect(decoderOut.Get(), evrIn.Get());
    if (FAILED(hr)) {
      LogMessage(1, "[CDTVBuildGraph][ProcessResume][ERROR]: Connect H264 decoder and EVR fail");
      return hr;
    }
  }
  return S_OK;
}

HRESULT CDTVBuildGraph::PowerFace::ProcessResume() { return g_.ProcessResume(); }
HRESULT CDTVBuildGraph::PowerFace::ProcessSuspend() { return g_.ProcessSuspend(); }

// Returns false when there is no timeshift playback object and nothing was done. True means this
// path was taken, not that Run succeeded. The calling thread is held for 1.5 seconds before the
// graph runs.
bool CDTVBuildGraph::ResumePlayback() {
  if (!m_spTimeshiftPlayback) return false;
  Sleep(1500);
  Run();
  // Run sets the playback going, so a pause that was in force is applied again afterwards.
  if (m_bTimeshiftPaused) PauseTimeshift();
  return true;
}

// Brings the playback's real pause state in line with the remembered m_bTimeshiftPaused; if the
// real state cannot be read, nothing is changed.
void CDTVBuildGraph::RestoreTimeshiftPause() {
  LONG paused = 0;
  if (FAILED(IsTimeshiftPaused(&paused))) return;
  // Both sides are reduced to true or false first, so 1 and -1 count as the same paused state.
  if ((paused != 0) == (m_bTimeshiftPaused != 0)) return;
  if (m_bTimeshiftPaused) PauseTimeshift();
  else ResumeTimeshift();
}

// Replaces the stream-buffer sink with a new one, links the demultiplexer's outputs to it and
// opens the playback object on its file again.
HRESULT CDTVBuildGraph::ReBuildSbeGraphSrc() {
  ComPtr<IBaseFilter> sink = m_MSFilters.GetStreamBufferSink();
  if (!m_pGraphBuilder || !sink || !m_spTimeshiftPlayback || !m_spDemux) return E_POINTER;
  ComPtr<IStreamBufferSink> locked;
  // A locked profile means the present sink is still in use, so it is kept. S_FALSE is a success
  // code: callers must compare with S_OK to learn whether a rebuild took place.
  if (SUCCEEDED(sink->QueryInterface(IID_IStreamBufferSink, reinterpret_cast<void**>(&locked))) && locked &&
      locked->IsProfileLocked() == S_OK)
    return S_FALSE;
  ComPtr<ISbeSourceGraph> playback = PlaybackFace<ISbeSourceGraph>();
  if (playback) playback->ReleaseGraph();
  ComPtr<IPin> video, audio;
  if (FAILED(CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video, nullptr, FALSE, &video)))
    LogMessage(0, "[DTV][ReBuildSbeGraphSrc][ERROR] Find Video Pin Failure");
  if (FAILED(CBaseGraph::GetPinByMediaType(m_spDemux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Audio, nullptr, FALSE, &audio)))
    LogMessage(0, "[DTV][ReBuildSbeGraphSrc][ERROR] Find Audio Pin Failure");
  m_pGraphBuilder->RemoveFilter(sink.Get());
  // Drops the local reference as well, so that it does not keep the old sink alive while the new
  // one is created.
  sink.Reset();
  m_MSFilters.ReleaseStreamBufferSink();
  if (FAILED(m_MSFilters.CreateStreamBufferSink()) || !(sink = m_MSFilters.GetStreamBufferSink())) return E_FAIL;
  // The sink must be in the graph before ConnectDirect can link its pins.
  m_pGraphBuilder->AddFilter(sink.Get(), m_MSFilters.GetStreamBufferSinkName());
  auto linkToSink = [&](IPin* out) -> HRESULT {
    ComPtr<IPin> in;
    // The input is looked up anew for every link, because a pin that is already connected takes no
    // second stream.
    HRESULT hr = CBaseGraph::GetPinByMediaType(sink.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &in);
    return FAILED(hr) ? hr : m_pGraphBuilder->ConnectDirect(out, in.Get(), nullptr);
  };
  HRESULT status = S_OK;
  if (video) status = linkToSink(video.Get());
  if (audio) status = linkToSink(audio.Get());
  struct DataPin {
    LONG bit;
    DemuxOutput kind;
    const char* failure;
  };
  static const DataPin kDataPins[] = {
      {0x2, DemuxOutput::Teletext, "[DTV][ReBuildSbeGraphSrc][ERROR]: Connect Teletext service fail"},
      {0x4, DemuxOutput::Subtitle, "[DTV][ReBuildSbeGraphSrc][ERROR]: Connect DVB Subtitle service fail"},
      {0x8, DemuxOutput::DSMCC, "[DTV][ReBuildSbeGraphSrc][ERROR]: Connect DSMCC service fail"},
  };
  for (const DataPin& data : kDataPins) {
    // Each bit of m_nSbeDataServices asks for one service: 6 links teletext and subtitles but not
    // DSMCC. A failed link is logged and leaves `status` alone, so playback still opens without
    // that service.
    if (!(m_nSbeDataServices & data.bit)) continue;
    ComPtr<IPin> pin;
    if (FAILED(GetDemuxPin(data.kind, &pin, nullptr, FALSE)) || FAILED(linkToSink(pin.Get())))
      LogMessage(0, "%s", data.failure);
  }
  // Tells a failed open from a failed link: only a failed open also drops the playback object,
  // while both take the new sink out again.
  bool openFailed = false;
  if (status == S_OK) {
    if (auto settings = PlaybackFace<IGraphFilterSetting>()) {
      // The choices are handed over before InitializeGraph, which builds the playback graph.
      settings->SetVideoRender(3);  // the playback object renders with VMR-9 whatever the host chose
      settings->SetDataServices(m_nSbeDataServices);
      settings->SetVideoDecoder(m_bZelkVideoDecoder, m_szVideoDecoderName.c_str());
      settings->SetAudioDecoder(m_bZelkAudioDecoder, m_szAudioDecoderName.c_str());
    }
    std::u16string stub = Utf8ToUtf16(m_MSFilters.GetSbeFileName());
    // 259 characters and a terminator make up the 260 of MAX_PATH.
    if (stub.size() > 259) stub.resize(259);
    // Anything but S_OK counts as a failed open, S_FALSE included.
    openFailed = !playback || playback->InitializeGraph(stub.c_str()) != S_OK;
    if (!openFailed) {
      SetDemuxProgram(m_programs->mapping.PmtPid(), m_programs->mapping.ProgramNumber(), m_nVideoPID, m_nAudioPID);
      if (auto graph = PlaybackFace<IBaseGraph>()) {
        // The window call decides the result, but the rectangle is set either way, and a failure
        // here leaves the new sink and playback in place.
        HRESULT hr = graph->SetParentWindow(m_hParentWnd, m_bVisible, m_dwHostWindowStyle);
        graph->SetVideoRect(m_rcVideo.left, m_rcVideo.top, m_rcVideo.right, m_rcVideo.bottom);
        return hr;
      }
      return S_OK;
    }
  }
  if (openFailed) {
    if (playback) playback->ReleaseGraph();
    m_spTimeshiftPlayback.Reset();
  }
  m_pGraphBuilder->RemoveFilter(sink.Get());
  m_MSFilters.ReleaseStreamBufferSink();
  return E_FAIL;
}
