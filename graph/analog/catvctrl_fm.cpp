// The FM radio quick switch (a running preview's picture branch swapped for a Null Renderer and
// back) and the preview settings with the capture-size override.
#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "graph/core/video_device.h"
#include "platform/dshow/core/uuids.h"

namespace {

// Two source numbers count as radio, kInputSourceFmRadio and the literal 10. They are the two
// values FMQuickSwitchIn can store, so FMQuickSwitchOut accepts a graph left in either one.
bool IsRadio(LONG source) { return source == kInputSourceFmRadio || source == 10; }

}  // namespace

// Returns the state found before stopping, which the caller hands to RestoreAfterSwitch once the
// rewiring is done. Without a media control the state stays 0 and Stop is not called.
LONG CATVCtrl::StopForSwitch() {
  OAFilterState state = 0;
  // INFINITE makes the call wait for a pending state change, so the state read is a settled one.
  if (m_pMediaControl) m_pMediaControl->GetState(INFINITE, &state);
  // 0 is State_Stopped. A filter refuses to have its pins disconnected while it is paused or
  // running, so the stop has to come before any teardown.
  if (state != 0) Stop();
  return static_cast<LONG>(state);
}

// State_Stopped matches neither branch, so a graph that was idle before the switch stays idle
// after it.
void CATVCtrl::RestoreAfterSwitch(LONG state) {
  if (state == State_Running)
    Run();
  else if (state == State_Paused)
    Pause();
}

// Follows the capture pin to the filter it feeds, cuts that link and removes the filter with what
// hangs behind it. If the capture pin is missing or unconnected it returns without touching the
// graph, so it can be called when no branch exists.
void CATVCtrl::TearDownCaptureBranch() {
  if (!m_spCaptureBuilder || !m_pGraphBuilder) return;
  ComPtr<IPin> capture, peer;
  // FALSE asks for the pin even when it is connected. The two switch methods pass TRUE in the same
  // call afterwards, because by then the pin must be free.
  m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0,
                              &capture);
  if (!capture || FAILED(capture->ConnectedTo(&peer)) || !peer) return;
  // The graph's Disconnect breaks only the pin it is given, so each end of the link needs its own
  // call.
  m_pGraphBuilder->Disconnect(capture.Get());
  m_pGraphBuilder->Disconnect(peer.Get());
  PIN_INFO info{};
  // QueryPinInfo hands back pFilter with a reference already added. Attach takes that reference
  // over without adding another, and the zeroed struct leaves a null filter if the call fails.
  peer->QueryPinInfo(&info);
  ComPtr<IBaseFilter> filter;
  filter.Attach(info.pFilter);
  if (!filter) return;
  // The chain goes first: removing a filter from the graph also breaks its connections, and the
  // filters behind it could then no longer be reached from it.
  RemoveFilterChain(filter.Get(), TRUE);
  m_pGraphBuilder->RemoveFilter(filter.Get());
}

// Answers 1 whatever the current mode is. The real precondition, a running preview mode, is tested
// by FMQuickSwitchIn itself.
HRESULT CATVCtrl::IsFMQuickSwitchSupported(LONG* supported) {
  if (!supported) return E_POINTER;
  *supported = 1;
  return S_OK;
}

// Stops the graph, removes the picture branch, drops the held renderers, ties the freed capture
// pin to a Null Renderer and restores the earlier state. Outside preview mode it answers E_NOTIMPL
// and changes nothing.
HRESULT CATVCtrl::FMQuickSwitchIn(LONG radio10) {
  LogMessage(1, "[ATV][FMQuickSwitchIn][ENTRY]: ");
  if (m_nGraphMode != kAnalogModePreview) return E_NOTIMPL;
  const LONG radio = radio10 ? 10 : kInputSourceFmRadio;
  // With a radio input already selected there is no picture branch to swap, so only the source
  // number changes and the graph keeps playing. S_FALSE still passes SUCCEEDED.
  if (IsRadio(m_nInputSource)) {
    m_nInputSource = radio;
    return S_FALSE;
  }
  const LONG state = StopForSwitch();
  m_nInputSource = radio;
  TearDownCaptureBranch();
  // Which renderer the branch ended in depends on the setting and on fallbacks, so the references
  // to all of the candidates are dropped.
  m_MSFilters.ReleaseOverlayMixer();
  m_MSFilters.ReleaseVideoRenderer();
  m_MSFilters.ReleaseVMR();
  m_MSFilters.ReleaseEVR();
  ComPtr<IPin> pin;
  HRESULT hr = m_spCaptureBuilder ? m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT,
                                                                &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, TRUE, 0, &pin)
                                  : E_POINTER;
  // A success code without a pin is turned into a failure, so the code below never hands on a null
  // pin.
  if (SUCCEEDED(hr) && !pin) hr = E_FAIL;
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][FMQuickSwitchIn][ERROR]: Find video capture capture pin fail, 0x%X", hr);
  } else {
    hr = ConnectNULLRender(pin.Get());
    if (FAILED(hr)) {
      CloseVideo();
      return hr;
    }
    m_nGraphMode = kAnalogModePreview;
    // No exception events while the radio plays.
    if (!m_ZelkFilters.IsStreamCount2Null()) {
      // The filter leaves the graph while its pointer is still held, then the pointer is released.
      // FMQuickSwitchOut tests that same pointer for null to decide whether to connect the
      // exception events again.
      m_pGraphBuilder->RemoveFilter(m_ZelkFilters.GetStreamCount2().Get());
      m_ZelkFilters.ReleaseStreamCount2();
    }
    RebuildFilterNames("FMQuickSwitchIn");
  }
  RestoreAfterSwitch(state);
  return hr;
}

// Rebuilds the picture branch from the capture pin outwards: capture format, converter if needed,
// pause filter, processing filters in the order chosen by chain, renderer. It needs preview mode
// (else E_NOTIMPL) and a radio source (else E_FAIL).
HRESULT CATVCtrl::FMQuickSwitchOut(LONG source, LONG ntsc, LONG chain) {
  LogMessage(1, "[ATV][FMQuickSwitchOut][ENTRY]: NTSC: %s", ntsc ? "Yes" : "No");
  if (m_nGraphMode != kAnalogModePreview) return E_NOTIMPL;
  if (!IsRadio(m_nInputSource)) return E_FAIL;
  const LONG state = StopForSwitch();
  m_nInputSource = source;
  m_bNTSC = ntsc;
  TearDownCaptureBranch();
  m_MSFilters.ReleaseNullRenderer();
  ComPtr<IPin> pin;
  HRESULT hr = m_spCaptureBuilder ? m_spCaptureBuilder->FindPin(m_spCaptureFilter.Get(), PINDIR_OUTPUT,
                                                                &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, TRUE, 0, &pin)
                                  : E_POINTER;
  if (SUCCEEDED(hr) && !pin) hr = E_FAIL;
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][FMQuickSwitchOut][ERROR]: Find video capture capture pin fail, 0x%X", hr);
    RestoreAfterSwitch(state);
    return hr;
  }
  SIZE size{720, ntsc ? 480 : 576};
  // Flag and pointer are both tested before the pointer is read; SetPreviewSizeOverride holds a
  // value only while the flag is nonzero. Without an override the frame is 720x480 or 720x576.
  if (m_bPreviewSizeOverride && m_pPreviewSizeOverride) size = PreviewOverrideSize(m_pPreviewSizeOverride->sizeCode, ntsc);
  bool uyvy = false;
  hr = SetCaptureFormat(size, &uyvy, "FMQuickSwitchOut");
  if (FAILED(hr)) {
    LogMessage(0, "[ATV][FMQuickSwitchOut][ERROR]: SetVideoBuffer fail, 0x%X", hr);
    return hr;
  }
  m_bUYVYCapture = uyvy;
  if (uyvy) {
    hr = InsertUYVYConverter(pin, "FMQuickSwitchOut");
    if (FAILED(hr)) return hr;
  }
  // Runs one insert method on the current pin and moves pin on to the new filter's output. On
  // failure, or success without an output, it logs and leaves pin where it was, so the next filter
  // attaches to the last good output. The caller decides from the result whether the failure
  // matters.
  auto optional = [&](HRESULT (CATVBaseGraph::*insert)(IPin*, IPin**), const char* failure) {
    ComPtr<IPin> out;
    HRESULT result = (this->*insert)(pin.Get(), &out);
    if (SUCCEEDED(result) && out)
      pin = out;
    else
      LogMessage(0, failure, result);
    return result;
  };
  // Despite the helper's name this filter is required: if it fails, both chains are skipped and
  // its error is returned.
  hr = optional(&CATVBaseGraph::ConnectPauseVideo, "[ATV][FMQuickSwitchOut][ERROR]: Connect pause video filter fail, 0x%X");
  if (SUCCEEDED(hr)) {
    // Chain 1 puts the plug-in before the enhancement filter. Other values put it after, add noise
    // reduction for the tuner and require Snapshot on every card model.
    if (chain == 1) {
      optional(&CATVBaseGraph::ConnectPlugIn, "[ATV][PreviewMode][ERROR]: Connect ZelkPlugIn filter fail, 0x%X");
      optional(&CATVBaseGraph::ConnectVideoEnhancement,
               "[ATV][PreviewMode][ERROR]: Connect Video Enhancement filter fail, 0x%X");
      // In chain 1 only these card models get the Snapshot filter, and for them its failure ends
      // the switch.
      if (m_nCardModelId == 148 || m_nCardModelId == 153 || m_nCardModelId == 159 || m_nCardModelId == 164 ||
          m_nCardModelId == 166 || m_nCardModelId == 602) {
        hr = optional(&CATVBaseGraph::ConnectSnapshot, "[ATV][PreviewMode][ERROR]: Connect Snapshot filter fail, 0x%X");
        if (FAILED(hr)) return hr;
      }
      const LONG renderer = m_FilterSettings.m_nVideoRenderer;
      if (renderer == 3) {
        hr = ConnectVMR(pin.Get(), TRUE);
      } else if (renderer == 4) {
        // Setting 4 falls back to the same VMR call as setting 3 when the EVR cannot be connected.
        hr = ConnectEVR(pin.Get());
        if (FAILED(hr)) hr = ConnectVMR(pin.Get(), TRUE);
      } else {
        hr = ConnectVMR(pin.Get(), FALSE);
      }
      if (FAILED(hr)) LogMessage(0, "[ATV][FMQuickSwitchOut][ERROR]: Connect video renderer fail, 0x%X", hr);
    } else {
      // For sources other than the tuner, hr still holds the success of the pause filter, so the
      // next test passes.
      if (source == kInputSourceTuner)
        hr = optional(&CATVBaseGraph::ConnectNoiseReduction,
                      "[ATV][FMQuickSwitchOut][ERROR]: Connect noise reduction filter fail, 0x%X");
      if (SUCCEEDED(hr)) {
        // The results of these two inserts are ignored: a failure is logged and the branch goes on
        // without that filter.
        optional(&CATVBaseGraph::ConnectVideoEnhancement,
                 "[ATV][PreviewMode][ERROR]: Connect Video Enhancement filter fail, 0x%X");
        optional(&CATVBaseGraph::ConnectPlugIn, "[ATV][PreviewMode][ERROR]: Connect ZelkPlugIn filter fail, 0x%X");
        hr = optional(&CATVBaseGraph::ConnectSnapshot,
                      "[ATV][FMQuickSwitchOut][ERROR]: Connect Snapshot filter fail, 0x%X");
      }
      if (SUCCEEDED(hr)) {
        ConnectPictureInserts(pin);
        hr = ConnectVideoRenderBySetting(pin.Get());
        if (FAILED(hr)) {
          CloseVideo();
          return hr;
        }
      }
    }
  }
  if (SUCCEEDED(hr)) {
    m_nGraphMode = kAnalogModePreview;
    // Connects the events only if no StreamCount2 is held. A failure is only logged, since the
    // picture works without them.
    if (m_ZelkFilters.IsStreamCount2Null() && ConnectExceptionEvent() != S_OK)
      LogMessage(0, "[ATV][FMQuickSwitchOut][ERROR] ConnectExceptionEvent Failure!");
    RebuildFilterNames("FMQuickSwitchOut");
  }
  RestoreAfterSwitch(state);
  return hr;
}

// ---- IAnalogPreviewSetting ----

HRESULT CATVCtrl::GetPreviewFlagA(LONG* flag) {
  if (!flag) return E_POINTER;
  *flag = 1;
  return S_OK;
}

// Flags A, B and C answer the fixed values 1, 0 and 1; no state of the object is read.
HRESULT CATVCtrl::GetPreviewFlagB(LONG* flag) {
  if (!flag) return E_POINTER;
  *flag = 0;
  return S_OK;
}

HRESULT CATVCtrl::GetPreviewFlagC(LONG* flag) {
  if (!flag) return E_POINTER;
  *flag = 1;
  return S_OK;
}

// Only stores the value; a graph already built is not rewired. A zero flag drops the old value and
// ignores the new one.
HRESULT CATVCtrl::SetPreviewSizeOverride(LONG flag, PreviewSizeOverride value) {
  m_pPreviewSizeOverride.reset();
  m_bPreviewSizeOverride = flag;
  if (flag) m_pPreviewSizeOverride = std::make_unique<PreviewSizeOverride>(value);
  return S_OK;
}

// With the override off, value may be null and is left unwritten. It is required only when the
// flag is on.
HRESULT CATVCtrl::GetPreviewSizeOverride(LONG* flag, PreviewSizeOverride* value) {
  if (!flag) return E_POINTER;
  *flag = m_bPreviewSizeOverride;
  if (!m_bPreviewSizeOverride) return S_OK;
  if (!value) return E_POINTER;
  if (!m_pPreviewSizeOverride) return E_FAIL;
  *value = *m_pPreviewSizeOverride;
  return S_OK;
}

HRESULT CATVCtrl::GetPreviewSupportFormat(LONG standard, LONG* sizeMask, LONG* rateMask, LONG* third) {
  HRESULT hr = GetCapturePinSupportFormat(standard, sizeMask, rateMask);
  // Card model 145 replaces the size mask found by the pin query with 76 (64 + 8 + 4, bits 2, 3
  // and 6), even if that query failed.
  if (m_nCardModelId == 145 && sizeMask) *sizeMask = 76;
  if (third) *third = 1;
  return hr;
}

HRESULT CATVCtrl::PreviewReserved9(LONG) { return E_NOTIMPL; }
HRESULT CATVCtrl::PreviewReserved10(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}
HRESULT CATVCtrl::PreviewReserved11(LONG, LONG) { return E_NOTIMPL; }
HRESULT CATVCtrl::PreviewReserved12(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG) {
  return E_NOTIMPL;
}
