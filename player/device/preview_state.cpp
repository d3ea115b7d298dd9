/*
 * Shows the live picture by starting a preview mode on an analog or digital graph object that the
 * caller supplies and keeps owning. The constructor used decides which of the two pointers is set,
 * and that pointer selects the branch taken later. Parameters come first, then CreateStateMode,
 * then ChangeAction to run the graph; window, rectangle and renderer calls reach it through
 * CallInterface.
 */
#include "player/device/preview_state.h"

#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/graph_interfaces.h"
#include "platform/com/comptr.h"

namespace KORVAN::DEVICE {

PreviewState::PreviewState(IGraphMasterAnalogGraph* analog) : TVDeviceState(kStatePreview), m_pAnalog(analog) {}
PreviewState::PreviewState(IGraphMasterDigitalGraph* digital) : TVDeviceState(kStatePreview), m_pDigital(digital) {}

PreviewState::~PreviewState() {
  ChangeAction(kActionStopped);
  if (m_pAnalog) m_pAnalog->CloseVideo();
  if (m_pDigital) m_pDigital->CloseVideo();
}

HRESULT PreviewState::GetInterface(REFIID iid, void** out) {
  if (m_pAnalog) return m_pAnalog->GetInterface(iid, out);
  if (m_pDigital) return m_pDigital->GetInterface(iid, out);
  return E_FAIL;
}

BOOL PreviewState::CreateStateMode(DWORD mixer, INT mainMute, INT third) {
  const CommParams& p = m_CommParams;
  if (m_pAnalog) {
    // The mixer is used only when the sound neither runs through the graph nor is captured by
    // wave-in. A mainMute of 1 keeps the playback line muted, any other value opens it; the record
    // line is not touched.
    if (!p.m_bGraphAudio && !p.m_bWaveInCapture) OpenMixerControls(mixer, FALSE, mainMute != 1);
    HRESULT hr = E_FAIL;
    ComPtr<IGraphMasterAnalogPreview> withAudioInput;
    if (!p.m_bGraphAudio && p.m_bWaveInCapture &&
        m_pAnalog->QueryInterface(IID_IGraphMasterAnalogPreview, reinterpret_cast<void**>(&withAudioInput)) >= 0 &&
        withAudioInput) {
      // Unlike the plain PreviewMode below, this call carries the audio input number. A graph
      // without the extra interface falls back to the plain call.
      hr = withAudioInput->PreviewModeEx(p.m_nAudioInputNumber, p.m_nInputType, third, p.m_bIs525Line,
                                         p.m_bGraphAudio);
    } else {
      hr = m_pAnalog->PreviewMode(p.m_nInputType, third, p.m_bIs525Line, p.m_bGraphAudio);
    }
    if (hr < 0) return 0;
    ApplyColorValues();
    ApplyAspectRatio();
    return 1;
  }
  if (m_pDigital) {
    if (m_pDigital->PreviewMode() < 0) return 0;
    ApplyAspectRatio();  // the colour values follow when the preview runs
    return 1;
  }
  return 0;
}

BOOL PreviewState::ChangeAction(INT action) {
  if (action < kActionStopped || action > kActionRunning || (!m_pAnalog && !m_pDigital)) return 0;
  ComPtr<IBaseGraph> graph;
  if (GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)) < 0 || !graph) return 0;
  if (m_pAnalog) {
    // Neither kind of graph pauses a preview. The analog branch then sends Stop or Run on each
    // request, even a repeated one.
    if (action == kActionPaused) return 0;
    if ((action == kActionStopped ? graph->Stop() : graph->Run()) < 0) return 0;
    m_nActionId = action;
    return 1;
  }
  if (action == kActionPaused || m_nActionId == kActionPaused) return 0;
  // A repeated request on a digital graph succeeds without another Stop or Run. Destroying a
  // preview that never ran therefore only closes the video.
  if (action == m_nActionId) return 1;
  if (action == kActionStopped) {
    if (graph->Stop() < 0) return 0;
  } else {
    if (graph->Run() < 0) return 0;
    ApplyColorValues();
  }
  m_nActionId = action;
  return 1;
}

BOOL PreviewState::SetParentWindow(const HWND* window) {
  // WS_CHILD (0x40000000) combined with WS_CLIPCHILDREN (0x02000000).
  constexpr DWORD kChildClipChildren = 0x42000000;
  // The handle is read through the pointer, so window must not be null here.
  return CallInterface<IBaseGraph>([&](IBaseGraph* g) { return g->SetParentWindow(*window, -1, kChildClipChildren); });
}

BOOL PreviewState::SetVideoRect(const RECT* r) {
  // Passes edges, not a size: a rectangle from 10,10 to 330,250 goes on as those four numbers, not
  // as 320 by 240.
  return CallInterface<IBaseGraph>([&](IBaseGraph* g) { return g->SetVideoRect(r->left, r->top, r->right, r->bottom); });
}

BOOL PreviewState::IsEvr(BOOL* active) {
  // Fails without making the call when the graph does not offer IBaseEVRControl, so *active then
  // keeps the caller's value. The other renderer calls below behave the same way.
  return CallInterface<IBaseEVRControl>([&](IBaseEVRControl* e) { return e->IsEVRActive(active); });
}
BOOL PreviewState::EvrRepaintVideo() {
  return CallInterface<IBaseEVRControl>([&](IBaseEVRControl* e) { return e->EVRRepaintVideo(); });
}
BOOL PreviewState::EvrSetFullScreen(BOOL on) {
  return CallInterface<IBaseEVRControl>([&](IBaseEVRControl* e) { return e->EVRSetFullScreen(on); });
}
BOOL PreviewState::EvrGetFullScreen(BOOL* on) {
  return CallInterface<IBaseEVRControl>([&](IBaseEVRControl* e) { return e->EVRGetFullScreen(on); });
}
BOOL PreviewState::EvrSetNonLinerStretch(BOOL on) {
  return CallInterface<IBaseEVRControl>([&](IBaseEVRControl* e) { return e->EVRSetNonLinerStretch(on); });
}
BOOL PreviewState::EvrGetNonLinerStretch(BOOL* on) {
  return CallInterface<IBaseEVRControl>([&](IBaseEVRControl* e) { return e->EVRGetNonLinerStretch(on); });
}

}  // namespace KORVAN::DEVICE
