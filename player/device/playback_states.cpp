/*
 * Plays a list of recorded files through the graph broker's playback object, and a disc through
 * its DVD object. The playback graph is requested in the constructor; PlayNext closes the open
 * file, moves the list index and opens the file there, carrying the mute over and sending the
 * picture settings again. It leaves the graph stopped, so ChangeAction must follow to start the
 * picture. A PreviewState can run beside the playback on a graph object of its own. The disc state
 * gets its graph only in CreateStateMode, and its other operations fail until then.
 */
#include "player/device/playback_states.h"

#include "interfaces/graph_option_interfaces.h"

#include "interfaces/decoder_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace KORVAN::DEVICE {

PlayBackState::PlayBackState() : TVDeviceState(kStatePlayBack) {
  if (CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterPlaybackGraph,
                       reinterpret_cast<void**>(&m_pGraph)) < 0)
    m_pGraph = nullptr;
}

PlayBackState::~PlayBackState() {
  // As a member, the inner preview would otherwise be destroyed only after this body, when the
  // playback graph is already closed and released.
  if (m_pInner) {
    m_pInner->ChangeAction(kActionStopped);
    m_pInner.reset();
  }
  // Must come before the release, because ChangeAction gets IBaseGraph from m_pGraph. Stopping
  // also precedes PlaybackClose here, as it does in PlayNext.
  ChangeAction(kActionStopped);
  if (m_pGraph) {
    m_pGraph->PlaybackClose();
    m_pGraph->Release();
  }
}

BOOL PlayBackState::SetCommParams(const CommParams& params) {
  // The inner preview holds its own copy of the parameters, so both copies are replaced. Storing
  // them sends nothing to either graph.
  if (m_pInner) m_pInner->SetCommParams(params);
  return TVDeviceState::SetCommParams(params);
}

BOOL PlayBackState::CreateStateMode(DWORD mixer, INT, INT) {
  m_hMixer = mixer;
  return 1;
}

HRESULT PlayBackState::GetInterface(REFIID iid, void** out) {
  if (!m_pGraph) return E_FAIL;
  return m_pGraph->GetInterface(iid, out);
}

BOOL PlayBackState::GetMute(INT* mute) {
  // Asks the graph without the base's check for a mixer line, since this state opens none of its
  // own.
  return CallInterface<ILiveControl>([&](ILiveControl* live) { return live->GetMute(reinterpret_cast<LONG*>(mute)); });
}
BOOL PlayBackState::SetMute(INT mute) {
  return CallInterface<ILiveControl>([&](ILiveControl* live) { return live->SetMute(mute); });
}
void PlayBackState::SetVolume(INT value) {
  // The value is meant for the inner preview's mixer line: an analog preview may have opened one,
  // and the base SetVolume does nothing without it.
  if (m_pInner) m_pInner->SetVolume(value);
}

// Only stores the list and points at its first entry; no file is opened. PlayNext with a step of 0
// then opens that entry, while a step of 1 on a longer list would go straight to the second.
BOOL PlayBackState::SetPlaybackParams(const std::vector<std::u16string>& files) {
  m_nIndex = 0;
  m_files = files;
  for (size_t i = 0; i < m_files.size(); ++i)
    KORVAN::LOG::LogDebug(m_logger.get(), u"Playback(%d):%s", static_cast<INT>(i + 1), m_files[i].c_str());
  return 1;
}

BOOL PlayBackState::SetRate(double rate) {
  return CallInterface<IBaseGraph>([&](IBaseGraph* g) { return g->SetRate(rate); });
}
BOOL PlayBackState::GetRate(double* rate) {
  return CallInterface<IBaseGraph>([&](IBaseGraph* g) { return g->GetRate(rate); });
}

BOOL PlayBackState::IsEndofPlayCounter() const {
  // With 3 files this becomes true at index 2. An empty list counts as being at its end.
  return m_files.empty() || m_nIndex >= static_cast<INT>(m_files.size()) - 1;
}

std::u16string PlayBackState::GetFileName() const {
  if (m_nIndex < 0 || m_nIndex >= static_cast<INT>(m_files.size())) return {};
  return m_files[static_cast<size_t>(m_nIndex)];
}

// Takes direct as a step through the list: 1 for the next file, -1 for the previous, 0 to open the
// current one again. Returns 0 when there is no graph or list, or when the file cannot be opened.
BOOL PlayBackState::PlayNext(IBaseFilter** filters, INT direct) {
  if (!m_pGraph || m_files.empty()) return 0;
  CallInterface<IBaseGraph>([](IBaseGraph* g) { return g->Stop(); });
  // Read while the old file is still open, so the same mute can be set on the new one. It stays 0
  // when the live control cannot be reached.
  LONG mute = 0;
  CallInterface<ILiveControl>([&](ILiveControl* live) { return live->GetMute(&mute); });
  ChangeAction(kActionStopped);
  m_pGraph->PlaybackClose();

  const INT count = static_cast<INT>(m_files.size());
  m_nIndex += direct;
  // With 3 files, index 2 plus 1 gives 3 and wraps to 0, and index 0 minus 1 gives -1 and wraps to
  // 2. This is no modulo: any overshoot lands on the first or last entry. The index has moved
  // before the open, so after a failure it names the file that did not open, and another step
  // continues from there.
  if (m_nIndex >= count) m_nIndex = 0;
  if (m_nIndex < 0) m_nIndex = count - 1;
  const std::u16string& path = m_files[static_cast<size_t>(m_nIndex)];

  HRESULT hr = E_FAIL;
  ComPtr<IGraphMasterPlaybackGraph2> wide;
  if (m_pGraph->QueryInterface(IID_IGraphMasterPlaybackGraph2, reinterpret_cast<void**>(&wide)) >= 0 && wide) {
    hr = wide->PlaybackInitializeW(filters, path.c_str());
  } else {
    // The narrow call takes 259 bytes and a terminator: a longer path is refused rather than cut
    // into the name of some other file.
    const std::string narrow = Utf16ToUtf8(path);
    if (narrow.size() > 259) {
      KORVAN::LOG::LogError(m_logger.get(), u"Next Error(path too long for PlaybackInitialize) %d %s", direct,
                            path.c_str());
      return 0;
    }
    hr = m_pGraph->PlaybackInitialize(filters, narrow.c_str());
  }
  if (hr < 0) {
    KORVAN::LOG::LogError(m_logger.get(), u"Next Error(iPlaybackInitialize Failed!! %d %s\n", direct, path.c_str());
    return 0;
  }
  CallInterface<ILiveControl>([&](ILiveControl* live) {
    live->SetAspectRatioMode(m_CommParams.m_nAspectRatioMode);
    if (!m_CommParams.IsHDInput())
      for (LONG index = 0; index < 5; ++index)
        live->SetColorControlValues(index, m_CommParams.m_anColorValues[static_cast<size_t>(index)], 2);
    live->SetMute(mute);
    // Failures of these settings are ignored: the file is open, so PlayNext still reports success.
    return S_OK;
  });
  return 1;
}

BOOL PlayBackState::ChangeAction(INT action) {
  if (!m_pGraph || action < kActionStopped || action > kActionRunning) return 0;
  ComPtr<IBaseGraph> graph;
  if (GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)) < 0 || !graph) return 0;
  switch (action) {
    case kActionStopped:
      if (graph->Stop() < 0) return 0;
      // Stopping also rewinds, so the next run starts from the beginning; pausing keeps the
      // position.
      graph->SetCurrentPosition(0.0);
      break;
    case kActionPaused:
      if (graph->Pause() < 0) return 0;
      break;
    default:
      if (graph->Run() < 0) return 0;
      m_nActionId = action;
      ApplyColorValues();
      // Only running is passed on. Pausing or stopping the playback leaves the inner preview as it
      // is.
      if (m_pInner) m_pInner->ChangeAction(kActionRunning);
      return 1;
  }
  m_nActionId = action;
  return 1;
}

BOOL PlayBackState::StartInnerPreview(std::unique_ptr<PreviewState> inner, const HWND* window, BOOL run) {
  // Must precede CreateStateMode, which reads the input type, audio flags and aspect ratio from
  // these parameters. If the mode fails, inner is not moved and its destructor closes the video on
  // return.
  inner->SetCommParams(m_CommParams);
  BOOL result = 0;
  if (inner->CreateStateMode(m_hMixer, 1, 0)) {  // starts muted
    m_pInner = std::move(inner);
    RECT client{};
    if (window) GetClientRect(*window, &client);
    m_pInner->SetParentWindow(window);
    m_pInner->SetVideoRect(&client);
    // The mute passed to CreateStateMode only reaches a mixer line. Where none was opened, as on a
    // digital graph, this call mutes through the graph's live control instead.
    m_pInner->SetMute(1);
    result = 1;
  }
  if (run && m_pInner) m_pInner->ChangeAction(kActionRunning);
  return result;
}

BOOL PlayBackState::CreateInnerPreview(IGraphMasterDigitalGraph* digital, const HWND* window, BOOL run) {
  // The old preview must go before the new one starts. Left to the move assignment in
  // StartInnerPreview, its destructor would call CloseVideo after the new mode had begun, ending
  // that mode if both use the same graph object.
  m_pInner.reset();
  return StartInnerPreview(std::make_unique<PreviewState>(digital), window, run);
}

BOOL PlayBackState::CreateInnerPreview2(IGraphMasterAnalogGraph* analog, const HWND* window, BOOL run) {
  m_pInner.reset();
  return StartInnerPreview(std::make_unique<PreviewState>(analog), window, run);
}

BOOL PlayBackState::CloseInnerPreview() {
  if (!m_pInner) return 0;
  m_pInner.reset();
  return 1;
}

BOOL PlayBackState::SetAC3Output(BOOL on) {
  if (!m_pGraph) return 0;
  return CallInterface<IAC3AudioCfg>([&](IAC3AudioCfg* ac3) { return ac3->EnableAC3Support(on); });
}

// ---- PlayBackDvdState ----

PlayBackDvdState::~PlayBackDvdState() {
  // A null pointer means CreateStateMode was not called or failed, and in the failing case it has
  // already undone its own steps.
  if (!m_pDvd) return;
  ChangeAction(kActionStopped);
  m_pDvd->DvdClose();
  m_pDvd->DvdUninitialize();
  m_pDvd->Release();
}

BOOL PlayBackDvdState::CreateStateMode(DWORD, INT, INT) {
  if (CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterDvdGraph,
                       reinterpret_cast<void**>(&m_pDvd)) < 0 || !m_pDvd) {
    m_pDvd = nullptr;
    return 0;
  }
  // Any result other than 0 counts as failure, positive success codes included. Each failing step
  // undoes the earlier ones in reverse order and clears m_pDvd, so the destructor does not release
  // it a second time.
  if (m_pDvd->DvdInitialize() != 0) {
    m_pDvd->Release();
    m_pDvd = nullptr;
    return 0;
  }
  if (m_pDvd->DvdOpen() != 0) {
    m_pDvd->DvdUninitialize();
    m_pDvd->Release();
    m_pDvd = nullptr;
    return 0;
  }
  return 1;
}

HRESULT PlayBackDvdState::GetInterface(REFIID iid, void** out) {
  if (!m_pDvd) return E_FAIL;
  return m_pDvd->GetInterface(iid, out);
}

BOOL PlayBackDvdState::ChangeAction(INT action) {
  if (!m_pDvd || action < kActionStopped || action > kActionRunning) return 0;
  ComPtr<IBaseGraph> graph;
  if (GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)) != 0 || !graph) return 0;
  // Unlike the file playback, stopping a disc does not set the position back, and no colour values
  // are sent on run.
  const HRESULT hr = action == kActionStopped ? graph->Stop() : action == kActionPaused ? graph->Pause() : graph->Run();
  if (hr < 0) return 0;
  m_nActionId = action;
  return 1;
}

}  // namespace KORVAN::DEVICE
