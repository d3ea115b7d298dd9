// Stream-buffer time-shift (engine 2): the sink behind the demultiplexer, the playback object
// that plays the buffer, its rebuild after Stop, the slots the playback object takes over while
// it exists, and ITimeshiftControl (the playback object's, else the maker TimeShift filter's).
#include <cstring>

#include "graph/analog/atv_timeshift.h"
#include "graph/analog/catvctrl.h"
#include "graph/core/graph_log.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

// Asks the playback object for iid and makes the call on it; the request's failure otherwise.
template <class I, class Call>
HRESULT OnPlayback(IUnknown* playback, REFIID iid, Call call) {
  // The reference in face lasts until call has returned, so call may use the raw pointer during
  // the call but must not keep it. Callers pass lambdas that capture their arguments by reference,
  // which works because call runs before this function returns.
  ComPtr<I> face;
  HRESULT hr = playback->QueryInterface(iid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  // A query that reports success yet yields no pointer is turned into E_NOINTERFACE, so call can
  // rely on a non-null argument.
  if (!face) return E_NOINTERFACE;
  return call(face.Get());
}

}  // namespace

// ---- the sink and the playback object ----

HRESULT CATVCtrl::ConnectSbeSinkInput(IPin* pin) {
  // The sink comes from the holder, so CreateStreamBufferSink has to run before this; without a
  // sink the answer is E_POINTER, the same as for a null pin.
  ComPtr<IBaseFilter> sink = m_MSFilters.GetStreamBufferSink();
  if (!sink || !pin) return E_POINTER;
  ComPtr<IPin> input;
  // The input is looked up anew on each call instead of being kept, because a pin that is already
  // connected refuses a second ConnectDirect and each stream needs an input of its own.
  if (FAILED(GetPinByMediaType(sink.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &input)) || !input) return E_FAIL;
  return m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr);
}

namespace {

// Hands the playback object the settings it plays with.
void PassPlaybackSettings(IUnknown* playback, LONG renderer, LONG dataServices, BOOL makerVideo,
                          const WCHAR* videoName, BOOL makerAudio, const WCHAR* audioName) {
  // Nothing is reported back: a playback object without this settings interface keeps the settings
  // it already has, and the callers go on to InitializeGraph.
  ComPtr<IGraphFilterSetting> settings;
  if (FAILED(playback->QueryInterface(IID_IGraphFilterSetting, reinterpret_cast<void**>(&settings))) || !settings)
    return;
  settings->SetVideoRender(renderer);
  settings->SetDataServices(dataServices);
  // The decoder name is handed over whether or not the maker flag is 1, so the playback object
  // gets both the choice and the name for the other case.
  settings->SetVideoDecoder(makerVideo ? 1 : 0, videoName);
  settings->SetAudioDecoder(makerAudio ? 1 : 0, audioName);
}

// Converts the holder's UTF-8 name and keeps at most 259 UTF-16 units, so the name with its
// terminator fits in 260. A name of 300 units loses its last 41. TimeShift and ReBuildSbeGraphSrc
// both take the name from here, which keeps sink and playback object on the same stub.
std::u16string StubName(const CMSFilters& filters) {
  std::u16string stub = Utf8ToUtf16(filters.GetSbeFileName());
  if (stub.size() > 259) stub.resize(259);
  return stub;
}

}  // namespace

// Builds engine 2 in a fixed order: sink, its inputs, configuration, initialisation, optional
// recorder, then the playback object that opens the stub. The three unnamed values are the
// linear-buffer flag, buffer time and buffer size from TimeshiftMode; this engine ignores them and
// configures the sink with the constants further down.
HRESULT CATVCtrl::TimeShift(IPin* video, IPin* audio, IPin* third, IPin* fourth, LONG saveToDisk, LONG, LONG, LONG,
                            const RecordFormatParams& params) {
  // A name without a folder leaves the engine nowhere to put its buffer.
  std::u16string folder;
  // The folder is worked out before a filter is created, so an unusable path returns with the
  // graph as it was.
  if (!StreamBufferFolder(params.outputPath, &folder)) return E_INVALIDARG;
  if (!m_pGraphBuilder || FAILED(m_MSFilters.CreateStreamBufferSink())) return E_FAIL;
  ComPtr<IBaseFilter> sink = m_MSFilters.GetStreamBufferSink();
  m_pGraphBuilder->AddFilter(sink.Get(), m_MSFilters.GetStreamBufferSinkName());
  // Null pins are passed over; TimeshiftMode gives null for the third and fourth. The streams have
  // to be joined before the sink is initialised, because a stream-buffer sink fixes its set of
  // streams when its profile is locked.
  for (IPin* pin : {video, audio, third, fourth})
    if (pin) ConnectSbeSinkInput(pin);
  if (FAILED(m_MSFilters.SetSbeConfig(folder.c_str(), 7200, 4, 6))) {
    OutputDebugStringA("[ATV][TimeShift][ERROR]: SetSbeConfig  fail");
    return E_FAIL;
  }
  if (FAILED(m_MSFilters.InitializeSbeSink())) OutputDebugStringA("[ATV][TimeShift][ERROR]: initialize sbeSink fail");
  // A recorder is made when the caller wants the programme kept, and then its failure ends the
  // build. It comes after the initialisation because a stream-buffer sink creates recorders on a
  // locked profile.
  if (saveToDisk && FAILED(m_MSFilters.CreateSbeRecorder(params.outputPath))) {
    OutputDebugStringA("[ATV][TimeShift][ERROR]: SaveSbeFile fail");
    return E_FAIL;
  }
  // Dropping an earlier playback object first means the member names either the new object or
  // nothing once CoCreateInstance is done. That matters because the other methods choose their
  // route by testing this member.
  m_spTimeshiftPlayback.Reset();
  HRESULT hr = CoCreateInstance(CLSID_SbeSourceGraphEx, nullptr, CLSCTX_INPROC_SERVER, IID_ISbeSourceGraph,
                                reinterpret_cast<void**>(&m_spTimeshiftPlayback));
  if (hr != S_OK || !m_spTimeshiftPlayback) {
    m_spTimeshiftPlayback.Reset();
    LogMessage(1, "[ATV][TimeShift][ERROR]: Create SbeSourceGraphEx failure!");
  } else {
    // The settings go in before InitializeGraph here and in ReBuildSbeGraphSrc, so the playback
    // object already holds them when it is told to set up its graph.
    PassPlaybackSettings(m_spTimeshiftPlayback.Get(), m_FilterSettings.m_nVideoRenderer, m_nDataServices,
                         m_bUseMakerVideoDecoder, m_wszVideoDecoderName, m_bUseMakerAudioDecoder,
                         m_wszAudioDecoderName);
    const std::u16string stub = StubName(m_MSFilters);
    hr = OnPlayback<ISbeSourceGraph>(m_spTimeshiftPlayback.Get(), IID_ISbeSourceGraph,
                                     [&](ISbeSourceGraph* g) { return g->InitializeGraph(stub.c_str()); });
    // Just S_OK counts as success; another success code such as S_FALSE is handled as a failure
    // and the playback object is released.
    if (hr == 0) return S_OK;
    LogMessage(1, "[ATV][TimeShift][ERROR]: InitializeGraph failure!");
    ReleaseTimeshiftPlayback();
  }
  // Both playback failures, no object and no graph, arrive here. The sink leaves the graph before
  // the holder lets go of it, and the local reference keeps it alive during the removal.
  m_pGraphBuilder->RemoveFilter(sink.Get());
  m_MSFilters.ReleaseStreamBufferSink();
  return E_FAIL;
}

// Has the playback object take down its graph before the reference is dropped. Afterwards the
// forwarding methods see a null member and go back to the capture graph or the maker filter.
// Calling it with no playback object does nothing.
void CATVCtrl::ReleaseTimeshiftPlayback() {
  if (!m_spTimeshiftPlayback) return;
  OnPlayback<ISbeSourceGraph>(m_spTimeshiftPlayback.Get(), IID_ISbeSourceGraph,
                              [](ISbeSourceGraph* g) { return g->ReleaseGraph(); });
  m_spTimeshiftPlayback.Reset();
}

// Stop calls this to prepare the next run: the old sink is replaced by a new one on the same
// demultiplexer pins, and the playback object is set up again on the same stub name. It gives
// S_FALSE if there was nothing to rebuild, E_POINTER if a needed part is absent, and otherwise the
// result of restoring the window or E_FAIL.
HRESULT CATVCtrl::ReBuildSbeGraphSrc() {
  ComPtr<IBaseFilter> sink = m_MSFilters.GetStreamBufferSink();
  ComPtr<IBaseFilter> demux = m_MSFilters.GetDemux();
  if (!m_pGraphBuilder || !sink || !m_spTimeshiftPlayback || !demux) return E_POINTER;
  ComPtr<IStreamBufferSink> locked;
  // IsProfileLocked answers S_OK for a locked profile and S_FALSE for an unlocked one, so the
  // comparison has to be with S_OK; SUCCEEDED would accept both. A profile that is still locked
  // means the present sink can stay.
  if (SUCCEEDED(sink->QueryInterface(IID_IStreamBufferSink, reinterpret_cast<void**>(&locked))) && locked &&
      locked->IsProfileLocked() == S_OK)
    return S_FALSE;
  // The playback graph reads the buffer of the old sink, so it is taken down before that sink
  // goes. The object itself is kept, since it is initialised again further down.
  OnPlayback<ISbeSourceGraph>(m_spTimeshiftPlayback.Get(), IID_ISbeSourceGraph,
                              [](ISbeSourceGraph* g) { return g->ReleaseGraph(); });
  ComPtr<IPin> video, audio;
  // The pins belong to the demultiplexer, which survives the rebuild, so they can be fetched now
  // and joined to the new sink later. A stream that is not found is logged and then skipped in the
  // loop.
  if (FAILED(GetPinByMediaType(demux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Video, nullptr, FALSE, &video)) || !video)
    LogMessage(0, "[ATV][ReBuildSbeGraphSrc][ERROR] Find Video Pin Failure");
  if (FAILED(GetPinByMediaType(demux.Get(), PINDIR_OUTPUT, &MEDIATYPE_Audio, nullptr, FALSE, &audio)) || !audio)
    LogMessage(0, "[ATV][ReBuildSbeGraphSrc][ERROR] Find Audio Pin Failure");
  m_pGraphBuilder->RemoveFilter(sink.Get());
  // The two locals are references to the old sink as well. They are cleared along with the
  // holder's so that the old filter can go away before its successor claims the same stub name.
  sink.Reset();
  locked.Reset();
  m_MSFilters.ReleaseStreamBufferSink();
  if (SUCCEEDED(m_MSFilters.CreateStreamBufferSink())) {
    sink = m_MSFilters.GetStreamBufferSink();
    m_pGraphBuilder->AddFilter(sink.Get(), m_MSFilters.GetStreamBufferSinkName());
    bool joined = true;
    for (IPin* pin : {video.Get(), audio.Get()}) {
      // After one refused connection the remaining pin is skipped and joined stays false, which
      // leads to the clean-up below. A null pin does not count as a refusal.
      if (!pin || !joined) continue;
      ComPtr<IPin> input;
      joined = SUCCEEDED(GetPinByMediaType(sink.Get(), PINDIR_INPUT, nullptr, nullptr, TRUE, &input)) && input &&
               SUCCEEDED(m_pGraphBuilder->ConnectDirect(pin, input.Get(), nullptr));
    }
    if (joined) {
      PassPlaybackSettings(m_spTimeshiftPlayback.Get(), 3, m_nDataServices, m_bUseMakerVideoDecoder,
                           m_wszVideoDecoderName, m_bUseMakerAudioDecoder, m_wszAudioDecoderName);
      const std::u16string stub = StubName(m_MSFilters);
      // The old sink took its stub and backing files with it: the new one locks the same name,
      // which the playback object is told again.
      CBaseGraph::RelockStreamBufferSink(sink.Get(), stub.c_str());
      HRESULT hr = OnPlayback<ISbeSourceGraph>(m_spTimeshiftPlayback.Get(), IID_ISbeSourceGraph,
                                               [&](ISbeSourceGraph* g) { return g->InitializeGraph(stub.c_str()); });
      if (hr == 0) {
        // The playback graph is new, so it is given the window and rectangle last saved by the two
        // setters. The playback object exists at this point, so both calls go to it, and the
        // result of the second becomes the result of the rebuild.
        SetParentWindow(m_hSavedParent, m_bSavedVisible, m_dwSavedStyle);
        return SetVideoRect(m_rcSavedVideo.left, m_rcSavedVideo.top, m_rcSavedVideo.right, m_rcSavedVideo.bottom);
      }
      LogMessage(1, "[ATV][TimeShift][ERROR]: InitializeGraph failure!");
      // The playback object is dropped as well, so later calls go to the capture graph instead of
      // to an object without a graph.
      ReleaseTimeshiftPlayback();
    }
    m_pGraphBuilder->RemoveFilter(sink.Get());
    m_MSFilters.ReleaseStreamBufferSink();
  }
  return E_FAIL;
}

// ---- IBaseGraph slots the playback object takes over ----

HRESULT CATVCtrl::Pause() {
  if (!m_spTimeshiftPlayback) return CATVBaseGraph::Pause();
  // Playback is paused before the capture graph, and its result is the one returned; the outcome
  // of pausing the capture graph is not passed on.
  HRESULT hr = OnPlayback<IBaseGraph>(m_spTimeshiftPlayback.Get(), IID_IBaseGraph, [](IBaseGraph* g) { return g->Pause(); });
  CATVBaseGraph::Pause();
  return hr;
}

HRESULT CATVCtrl::Stop() {
  if (!m_spTimeshiftPlayback) return CATVBaseGraph::Stop();
  // The order matters: the recorder is closed while the sink is still being fed, then the capture
  // graph stops, then playback, and the rebuild comes last because it removes and reconnects
  // filters.
  m_MSFilters.StopSbeRecorder(0);
  CATVBaseGraph::Stop();
  OnPlayback<IBaseGraph>(m_spTimeshiftPlayback.Get(), IID_IBaseGraph, [](IBaseGraph* g) { return g->Stop(); });
  // The caller gets the rebuild's result, so a Stop that worked can still answer S_FALSE when the
  // profile was found locked.
  return ReBuildSbeGraphSrc();
}

HRESULT CATVCtrl::SetParentWindow(HWND window, BOOL visible, DWORD windowStyle) {
  // Saved on both routes and before the call, so that ReBuildSbeGraphSrc can replay the values
  // even if this call fails.
  m_hSavedParent = window, m_bSavedVisible = visible, m_dwSavedStyle = windowStyle;
  if (!m_spTimeshiftPlayback) return CATVBaseGraph::SetParentWindow(window, visible, windowStyle);
  return OnPlayback<IBaseGraph>(m_spTimeshiftPlayback.Get(), IID_IBaseGraph,
                                [&](IBaseGraph* g) { return g->SetParentWindow(window, visible, windowStyle); });
}

HRESULT CATVCtrl::SetVideoRect(LONG left, LONG top, LONG right, LONG bottom) {
  // Kept for the same replay after a rebuild, whichever graph shows the picture now.
  m_rcSavedVideo = {left, top, right, bottom};
  if (!m_spTimeshiftPlayback) {
    LogMessage(1, "[CATVBaseGraph][SetVideoRect][ENTRY]: (%d, %d, %d, %d)", left, top, right, bottom);
    HRESULT hr = CATVBaseGraph::SetVideoRect(left, top, right, bottom);
    if (FAILED(hr)) return hr;
    // A new window size or a new renderer shows the whole frame again: crop it as the viewer set.
    BOOL fullScreen = FALSE;
    // In full screen the crop is left out. If the state cannot be read, the window counts as not
    // full screen and the crop is applied.
    if (SUCCEEDED(EVRGetFullScreen(&fullScreen)) && fullScreen) return hr;
    // The stored array is not in the argument order of this call: elements 2, 0, 3 and 1 are
    // passed in that sequence, so a change to either layout has to be made in both.
    return SetOverScanSizeEx(static_cast<UINT>(m_rcOverScan[2]), static_cast<UINT>(m_rcOverScan[0]),
                             static_cast<UINT>(m_rcOverScan[3]), static_cast<UINT>(m_rcOverScan[1]));
  }
  return OnPlayback<IBaseGraph>(m_spTimeshiftPlayback.Get(), IID_IBaseGraph,
                                [&](IBaseGraph* g) { return g->SetVideoRect(left, top, right, bottom); });
}

// The slots that only pass on: the playback object's while it exists, else the graph's own.
#define ATV_PLAYBACK_SLOT(Interface, name, params, args)                                             \
  HRESULT CATVCtrl::name params {                                                                   \
    if (!m_spTimeshiftPlayback) return CATVBaseGraph::name args;                                    \
    return OnPlayback<Interface>(m_spTimeshiftPlayback.Get(), IID_##Interface,                      \
                                 [&](Interface* face) { return face->name args; });                 \
  }
// Each line defines a whole method, with parameter and argument lists in parentheses so that their
// commas survive the macro. Here GetVolume calls CATVBaseGraph::GetVolume(volume) or the same name
// on IBaseGraph, so the name and signature have to match in both places.
ATV_PLAYBACK_SLOT(IBaseGraph, GetVolume, (LONG* volume), (volume))
ATV_PLAYBACK_SLOT(IBaseGraph, SetVolume, (LONG volume), (volume))
ATV_PLAYBACK_SLOT(IBaseGraph, GetNotifyEvent, (LONG* eventCode, LONG_PTR* param1, LONG_PTR* param2),
                  (eventCode, param1, param2))
ATV_PLAYBACK_SLOT(IBaseGraph, GetVideoWindow, (HWND* window), (window))
ATV_PLAYBACK_SLOT(IBaseGraph, GetBalance, (LONG* balance), (balance))
ATV_PLAYBACK_SLOT(IBaseGraph, SetBalance, (LONG balance), (balance))
ATV_PLAYBACK_SLOT(IBaseVideoCtrl, SetDefaultDestPosition, (), ())
ATV_PLAYBACK_SLOT(IBaseVideoCtrl, SetDestPosition, (LONG left, LONG top, LONG right, LONG bottom),
                  (left, top, right, bottom))
ATV_PLAYBACK_SLOT(IBaseVideoCtrl, GetDestPosition, (RECT* rect), (rect))
ATV_PLAYBACK_SLOT(IBaseGraph, GetVideoRect, (RECT* rect), (rect))
ATV_PLAYBACK_SLOT(IBaseGraph, SetNotifyWindow, (HWND window, UINT message), (window, message))
#undef ATV_PLAYBACK_SLOT

// Through the Overlay Mixer the Zooming filter crops the picture: its source rectangle is the
// picture's, which the renderer does not know.
HRESULT CATVCtrl::GetSourcePosition(RECT* rect) {
  if (m_spTimeshiftPlayback)
    return OnPlayback<IBaseVideoCtrl>(m_spTimeshiftPlayback.Get(), IID_IBaseVideoCtrl,
                                      [&](IBaseVideoCtrl* face) { return face->GetSourcePosition(rect); });
  // The null check covers the capture graph's route; the playback object receives the pointer as
  // it came.
  if (!rect) return E_POINTER;
  // The zoom rectangle applies when the overlay mixer is in use and a zoom filter exists; in the
  // other cases the base graph's answer is right.
  if (m_bOverlayMixer && !m_ZelkFilters.IsZoomingNull()) return m_ZelkFilters.GetZoomingSourceRect(rect);
  return CATVBaseGraph::GetSourcePosition(rect);
}

// ---- ITimeshiftControl ----

// While the playback object exists each slot is its: the same slot with the same arguments.
#define ATV_TIMESHIFT_FORWARD(name, call)                                                         \
  if (m_spTimeshiftPlayback)                                                                      \
    return OnPlayback<ITimeshiftControl>(m_spTimeshiftPlayback.Get(), IID_ITimeshiftControl,       \
                                         [&](ITimeshiftControl* t) { return t->call; });

namespace {

// Whole seconds, with the remainder cut off: 10,800,000 bytes at 1,073,152 bytes per second give
// 10. A rate of 0 gives 0 instead of a division by zero.
LONG SecondsOf(LONGLONG bytes, LONG rate) { return rate != 0 ? static_cast<LONG>(bytes / rate) : 0; }

}  // namespace

HRESULT CATVCtrl::GetTotalBufferSize(LONGLONG* bytes) {
  // The macro expands to a test with a return inside, so the lines after it run when there is no
  // playback object. The null check that follows therefore guards the maker filter's route alone.
  ATV_TIMESHIFT_FORWARD(GetTotalBufferSize, GetTotalBufferSize(bytes))
  if (!bytes) return E_POINTER;
  if (m_ZelkFilters.IsTimeShiftNull()) return E_FAIL;
  return m_ZelkFilters.GetTimeShiftStatus(reinterpret_cast<LONG*>(bytes));
}

HRESULT CATVCtrl::GetCurrentBufferSize(LONGLONG* bytes) {
  ATV_TIMESHIFT_FORWARD(GetCurrentBufferSize, GetCurrentBufferSize(bytes))
  if (!bytes) return E_POINTER;
  if (m_ZelkFilters.IsTimeShiftNull()) return E_FAIL;
  // The same filter call as in GetTotalBufferSize and GetBufferSize, so with the maker filter the
  // three sizes are one figure; they can differ when the playback object answers.
  return m_ZelkFilters.GetTimeShiftStatus(reinterpret_cast<LONG*>(bytes));
}

HRESULT CATVCtrl::GetBufferSize(LONGLONG* bytes) {
  ATV_TIMESHIFT_FORWARD(GetBufferSize, GetBufferSize(bytes))
  if (!bytes) return E_POINTER;
  if (m_ZelkFilters.IsTimeShiftNull()) return E_FAIL;
  return m_ZelkFilters.GetTimeShiftStatus(reinterpret_cast<LONG*>(bytes));
}

HRESULT CATVCtrl::GetTotalBufferTime(LONG* seconds) {
  ATV_TIMESHIFT_FORWARD(GetTotalBufferTime, GetTotalBufferTime(seconds))
  if (!seconds) return E_POINTER;
  // The start value of 0 stands in for a size that cannot be read: the query's result is not
  // looked at, and the caller then gets 0 seconds with S_OK.
  LONGLONG bytes = 0;
  GetTotalBufferSize(&bytes);
  *seconds = SecondsOf(bytes, m_nTSBytesPerSecond);
  return S_OK;
}

HRESULT CATVCtrl::GetCurrentBufferTime(LONG* seconds) {
  ATV_TIMESHIFT_FORWARD(GetCurrentBufferTime, GetCurrentBufferTime(seconds))
  if (!seconds) return E_POINTER;
  // As in GetTotalBufferTime, a size that cannot be read comes out as 0 seconds and S_OK.
  LONGLONG bytes = 0;
  GetCurrentBufferSize(&bytes);
  *seconds = SecondsOf(bytes, m_nTSBytesPerSecond);
  return S_OK;
}

HRESULT CATVCtrl::GetBufferTime(LONG* seconds) {
  ATV_TIMESHIFT_FORWARD(GetBufferTime, GetBufferTime(seconds))
  if (!seconds) return E_POINTER;
  // The zero covers a failed size query here too, so the method reports an empty buffer and not an
  // error.
  LONGLONG bytes = 0;
  GetBufferSize(&bytes);
  *seconds = SecondsOf(bytes, m_nTSBytesPerSecond);
  return S_OK;
}

HRESULT CATVCtrl::GetReadPosBytes(LONGLONG* bytes) {
  ATV_TIMESHIFT_FORWARD(GetReadPosBytes, GetReadPosBytes(bytes))
  if (!bytes) return E_POINTER;
  if (m_ZelkFilters.IsTimeShiftNull()) return E_FAIL;
  return m_ZelkFilters.TimeShiftMethod6(reinterpret_cast<LONG*>(bytes));
}

HRESULT CATVCtrl::GetReadPos(LONG* seconds) {
  ATV_TIMESHIFT_FORWARD(GetReadPos, GetReadPos(seconds))
  LogMessage(1, "[CATVBaseGraph][GetReadPos][ENTRY] ");
  if (!seconds) return E_POINTER;
  *seconds = 0;
  LONGLONG position = 0;
  GetReadPosBytes(&position);
  // The offset noted by the last SetReadPosBytes is taken off before the conversion. With a
  // position of 3,000,000, an offset of 512,000 and 1,073,152 bytes per second, 2,488,000 bytes
  // remain, which is 2 seconds. A position at or below the offset stays at 0.
  if (position > m_nTSReadOffset) *seconds = SecondsOf(position - m_nTSReadOffset, m_nTSBytesPerSecond);
  LogMessage(1, "[CATVBaseGraph][GetReadPos][DEBUG] nPos = %d", *seconds);
  return S_OK;
}

HRESULT CATVCtrl::SetReadPosBytes(LONGLONG bytes) {
  ATV_TIMESHIFT_FORWARD(SetReadPosBytes, SetReadPosBytes(bytes))
  if (m_ZelkFilters.IsTimeShiftNull()) return E_FAIL;
  LONGLONG written = 0;
  // If the size cannot be read the buffer counts as empty, which moves a positive target back to
  // 0.
  if (FAILED(GetTotalBufferSize(&written))) written = 0;
  const LONGLONG target = bytes > written ? written : bytes;
  // The filter takes the 64-bit position as two halves, low first: 5,000,000,000 goes over as
  // 0x2A05F200 and 1.
  HRESULT hr = m_ZelkFilters.SetTimeShiftPosition(static_cast<LONG>(target & 0xFFFFFFFF),
                                                  static_cast<LONG>(target >> 32), 1);
  if (bytes > written) {
    m_nTSReadOffset = 0;
  } else {
    // The offset is the distance behind the written end, up to a limit, and GetReadPos subtracts
    // it later. With 10,000,000 bytes written and 9,000,000 requested, the distance of 1,000,000
    // is kept under the larger limit and becomes 512,000 under the smaller one.
    const LONG cap = m_bVistaOrLater ? 3072000 : 512000;
    const LONG lag = static_cast<LONG>(written - bytes);
    m_nTSReadOffset = lag > cap ? cap : lag;
  }
  return hr;
}

HRESULT CATVCtrl::SetReadPos(LONG seconds) {
  // Without a byte rate seconds cannot be turned into a position, so the filter's route fails here
  // instead of jumping to byte 0.
  ATV_TIMESHIFT_FORWARD(SetReadPos, SetReadPos(seconds))
  if (m_nTSBytesPerSecond == 0) return E_FAIL;
  // Widened before the multiplication, because 3,000 seconds at 1,073,152 bytes per second is
  // 3,219,456,000, more than a LONG can hold.
  LONGLONG target = static_cast<LONGLONG>(seconds) * m_nTSBytesPerSecond;
  LONGLONG written = 0;
  if (FAILED(GetTotalBufferSize(&written))) written = 0;
  // A time past the end becomes the end itself. SetReadPosBytes reads the size again, so data
  // written in between shows up there as a small offset.
  if (target >= written) target = written;
  return SetReadPosBytes(target);
}

HRESULT CATVCtrl::PauseTimeshift() {
  HRESULT hr;
  // Written out instead of using the forwarding macro, because the macro returns at once and the
  // paused flag below has to be updated for both routes.
  if (m_spTimeshiftPlayback)
    hr = OnPlayback<ITimeshiftControl>(m_spTimeshiftPlayback.Get(), IID_ITimeshiftControl,
                                       [](ITimeshiftControl* t) { return t->PauseTimeshift(); });
  else
    hr = m_ZelkFilters.IsTimeShiftNull() ? E_FAIL : m_ZelkFilters.PauseTimeShift();
  if (SUCCEEDED(hr)) m_bTimeshiftPaused = 1;
  return hr;
}

HRESULT CATVCtrl::ResumeTimeshift() {
  HRESULT hr;
  if (m_spTimeshiftPlayback)
    hr = OnPlayback<ITimeshiftControl>(m_spTimeshiftPlayback.Get(), IID_ITimeshiftControl,
                                       [](ITimeshiftControl* t) { return t->ResumeTimeshift(); });
  else
    hr = m_ZelkFilters.IsTimeShiftNull() ? E_FAIL : m_ZelkFilters.ResumeTimeShift();
  // The flag is cleared after a successful resume; on failure it keeps its earlier value, matching
  // PauseTimeshift.
  if (SUCCEEDED(hr)) m_bTimeshiftPaused = 0;
  return hr;
}

HRESULT CATVCtrl::TimeshiftCommand() {
  ATV_TIMESHIFT_FORWARD(TimeshiftCommand, TimeshiftCommand())
  return E_NOTIMPL;
}

HRESULT CATVCtrl::IsTimeshiftPaused(LONG* paused) {
  ATV_TIMESHIFT_FORWARD(IsTimeshiftPaused, IsTimeshiftPaused(paused))
  if (m_ZelkFilters.IsTimeShiftNull()) return E_FAIL;
  LONG state = 0;
  HRESULT hr = m_ZelkFilters.TimeShiftMethod11(&state);
  // The state is read from the filter and not from m_bTimeshiftPaused. State 1 is reported as 1
  // and other values as 0; a null argument is accepted, and the filter's result is returned either
  // way.
  if (paused) *paused = state == 1 ? 1 : 0;
  return hr;
}

HRESULT CATVCtrl::GetKeepTimeshiftFile(LONG* keep) {
  ATV_TIMESHIFT_FORWARD(GetKeepTimeshiftFile, GetKeepTimeshiftFile(keep))
  if (m_ZelkFilters.IsTimeShiftNull() || !keep) return E_FAIL;
  // Zeroed first, so if the filter writes nothing the caller reads 0 for keep.
  LONG status[16] = {};
  m_ZelkFilters.TimeShiftMethod4(status);
  *keep = status[4] & 1;  // the 32-bit value at byte offset 16
  return S_OK;
}

#undef ATV_TIMESHIFT_FORWARD
