/*
 * Keeps a list of filters, joins their pins, moves them together between stopped, paused and
 * running, and gathers their events into one queue. Connecting or rendering a pin can search the
 * registered filters for a chain to insert, state changes walk the list from renderers back to
 * sources, and seeks go to the filters that offer IMediaSeeking. m_graphLock guards the list, the
 * clock and the state, and nested calls take it again, so it must be recursive. The mutex in
 * m_eventWake guards the event queue separately, so a filter can post an event while a state
 * change holds the graph lock.
 */
#include "platform/dshow/graph/cfiltergraph.h"

#include <algorithm>
#include <mutex>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cenumfilters.h"
#include "platform/dshow/base/cfiltermapper.h"
#include "platform/dshow/graph/cfilterinfo.h"
#include "platform/dshow/graph/cregfilterinfo.h"
#include "platform/dshow/graph/cunknowncollection.h"
#include "platform/dshow/stock/csystemclock.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include <cstdio>
#include "platform/win32/sync.h"

namespace {

// Guards g_poster, which all graphs in the process share.
std::mutex g_posterLock;
GraphNotifyPoster g_poster;

// Connect and Render start at depth 1 and each level adds one filter, so a chain gets at most five
// inserted filters.
constexpr int kMaxChainDepth = 5;
// REFERENCE_TIME counts in units of 100 ns.
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

// The events that end WaitForCompletion; others stay queued for GetEvent.
bool IsCompletionEvent(LONG code) { return code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT; }

PIN_DIRECTION DirectionOf(IPin* pin) {
  PIN_DIRECTION dir = PINDIR_INPUT;
  pin->QueryDirection(&dir);
  return dir;
}

// Owner filter of a pin, with a reference.
ComPtr<IBaseFilter> FilterOf(IPin* pin) {
  ComPtr<IBaseFilter> filter;
  PIN_INFO info{};
  // QueryPinInfo returns pFilter with a reference, so Attach takes it over without adding another.
  if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) filter.Attach(info.pFilter);
  return filter;
}

// Returns a snapshot with a reference on each pin, so callers can connect and disconnect while
// looping without upsetting an enumerator.
std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> e;
  if (FAILED(filter->EnumPins(&e)) || !e) return pins;
  IPin* pin = nullptr;
  while (e->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    held.Attach(pin);
    pins.push_back(held);
  }
  return pins;
}

// Returns the peer with a reference, or null when the pin has none.
ComPtr<IPin> ConnectedPin(IPin* pin) {
  ComPtr<IPin> other;
  pin->ConnectedTo(&other);
  return other;
}

// Collects the major type and subtype pairs by which ConnectThroughRegistered looks up candidates.
// The limit of 16 bounds the walk over a pin that lists types without end.
std::vector<std::pair<GUID, GUID>> TypesOf(IPin* pin) {
  std::vector<std::pair<GUID, GUID>> types;
  ComPtr<IEnumMediaTypes> e;
  if (FAILED(pin->EnumMediaTypes(&e)) || !e) return types;
  AM_MEDIA_TYPE* mt = nullptr;
  while (types.size() < 16 && e->Next(1, &mt, nullptr) == S_OK && mt) {
    types.emplace_back(mt->majortype, mt->subtype);
    // The caller owns each type the enumerator returns, so it is freed once its GUIDs are copied.
    DeleteMediaType(mt);
  }
  return types;
}

}  // namespace

// Replaces the poster for the whole process; an empty one turns posting off. An event that has
// already copied the old poster may still call it.
void SetGraphNotifyPoster(GraphNotifyPoster poster) {
  std::lock_guard<std::mutex> guard(g_posterLock);
  g_poster = std::move(poster);
}

CFilterGraph::CFilterGraph(IUnknown* pUnk, HRESULT* phr)
    : CUnknown("CFilterGraph", pUnk),
      m_rendererControls(GetOwner(), [this](REFIID riid, void** ppv) { return FindRendererInterface(riid, ppv); }) {
  // Manual reset, so the handle stays signalled as long as events are queued: QueueEvent sets it,
  // and whoever takes the last event resets it.
  m_eventHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (phr) *phr = m_eventHandle ? S_OK : E_OUTOFMEMORY;
}

CFilterGraph::~CFilterGraph() {
  Stop();
  // Break every connection first: connected pins hold each other's filters.
  for (auto& entry : m_filters) DisconnectFilter(entry.filter);
  // Others may still hold a filter after this, so it must forget the clock and the graph before
  // the list's reference goes.
  for (auto& entry : m_filters) {
    entry.filter->SetSyncSource(nullptr);
    entry.filter->JoinFilterGraph(nullptr, nullptr);
    entry.filter->Release();
  }
  m_filters.clear();
  if (m_clock) m_clock->Release();
  if (m_eventHandle) CloseHandle(m_eventHandle);
}

CUnknown* CFilterGraph::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CFilterGraph(pUnk, phr); }

// The window, video and audio controls come from m_rendererControls, the rest from the graph
// itself. Each cast picks the base whose vtable the caller will use.
HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder)
    return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
  if (riid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), ppv);
  if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx)
    return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
  if (riid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  if (riid == IID_IMediaFilter || riid == IID_IPersist) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(&m_rendererControls), ppv);
  if (riid == IID_IBasicVideo) return GetInterface(static_cast<IBasicVideo*>(&m_rendererControls), ppv);
  if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(&m_rendererControls), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Asks the filters in the order they were added and returns the first one's interface, with the
// reference QueryInterface added.
HRESULT CFilterGraph::FindRendererInterface(REFIID riid, void** ppv) {
  CAutoLock lock(&m_graphLock);
  *ppv = nullptr;
  for (const auto& e : m_filters)
    if (SUCCEEDED(e.filter->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  return E_NOINTERFACE;
}

// Compares raw pointers, so it must be given the same IBaseFilter pointer that was added. The
// caller holds m_graphLock.
bool CFilterGraph::Contains(IBaseFilter* filter) const {
  return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter == filter; });
}

// Returns the wanted name, or the first free numbered one: a second "Video" becomes "Video 0001",
// a third "Video 0002". A null or empty name starts from "Filter".
std::u16string CFilterGraph::UniqueName(LPCWSTR wanted, bool* renamed) const {
  std::u16string base = wanted && *wanted ? std::u16string(wanted) : std::u16string(u"Filter");
  auto taken = [&](const std::u16string& name) {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == name; });
  };
  *renamed = false;
  if (!taken(base)) return base;
  *renamed = true;
  for (int n = 1;; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof(digits), " %04d", n);
    std::u16string candidate = base;
    // The suffix is plain ASCII, so widening it one char at a time gives the right UTF-16.
    for (const char* p = digits; *p; ++p) candidate.push_back(static_cast<char16_t>(*p));
    if (!taken(candidate)) return candidate;
  }
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  if (Contains(pFilter)) return E_INVALIDARG;
  bool renamed = false;
  std::u16string name = UniqueName(pName, &renamed);
  // The filter joins before it enters the list, so a refusal leaves the graph as it was.
  HRESULT hr = pFilter->JoinFilterGraph(this, name.c_str());
  if (FAILED(hr)) return hr;
  // This reference belongs to the list; RemoveFilter or the destructor releases it.
  pFilter->AddRef();
  m_filters.push_back({pFilter, name});
  // Setting a clock reaches only the filters present at the time, so a later one gets it here.
  if (m_clock) pFilter->SetSyncSource(m_clock);
  // A generated name is no news; a caller's name that had to change is.
  return renamed && pName && *pName ? VFW_S_DUPLICATE_NAME : S_OK;
}

// Breaks both ends of every connection, since Disconnect on a pin drops only that pin's side. The
// peer is fetched first because a disconnected pin can no longer name it.
void CFilterGraph::DisconnectFilter(IBaseFilter* filter) {
  for (auto& pin : PinsOf(filter)) {
    ComPtr<IPin> other = ConnectedPin(pin);
    if (!other) continue;
    other->Disconnect();
    pin->Disconnect();
  }
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter == pFilter; });
  if (it == m_filters.end()) return VFW_E_NOT_FOUND;
  // Pins normally refuse to disconnect while their filter is active, so the filter stops first.
  if (m_state != State_Stopped) pFilter->Stop();
  DisconnectFilter(pFilter);
  m_filters.erase(it);
  pFilter->SetSyncSource(nullptr);
  pFilter->JoinFilterGraph(nullptr, nullptr);
  // Comes last, as it may be the final reference and destroy the filter.
  pFilter->Release();
  return S_OK;
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  std::vector<IBaseFilter*> filters;
  // Plain pointers are enough here: the lock keeps the entries in place until the enumerator has
  // taken its own references.
  for (const auto& e : m_filters) filters.push_back(e.filter);
  auto* e = new CEnumFilters(filters);
  e->AddRef();
  *ppEnum = e;
  return S_OK;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (!pName || !ppFilter) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  *ppFilter = nullptr;
  for (const auto& e : m_filters) {
    // An exact, case-sensitive match. UniqueName keeps the names distinct, so at most one filter
    // fits.
    if (e.name == pName) {
      *ppFilter = e.filter;
      e.filter->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

// Joins exactly these two pins with nothing in between; a null pmt leaves the choice of type to
// them.
HRESULT CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  if (DirectionOf(ppinOut) != PINDIR_OUTPUT || DirectionOf(ppinIn) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  ComPtr<IBaseFilter> upstream = FilterOf(ppinOut);
  ComPtr<IBaseFilter> downstream = FilterOf(ppinIn);
  // A pin whose filter cannot be found gives null here, which is in no entry, so it too is
  // reported as not in the graph.
  if (!Contains(upstream.Get()) || !Contains(downstream.Get())) return VFW_E_NOT_IN_GRAPH;
  return ppinOut->Connect(ppinIn, pmt);
}

HRESULT CFilterGraph::Reconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  ComPtr<IPin> other = ConnectedPin(ppin);
  if (!other) return VFW_E_NOT_CONNECTED;
  // The caller may pass either end, but Connect has to be called on the output pin.
  IPin* out = DirectionOf(ppin) == PINDIR_OUTPUT ? ppin : other.Get();
  IPin* in = out == ppin ? other.Get() : ppin;
  AM_MEDIA_TYPE mt{};
  // The type must be copied while the pins are still connected, as it is gone once they part.
  HRESULT hr = out->ConnectionMediaType(&mt);
  if (FAILED(hr)) return hr;
  in->Disconnect();
  out->Disconnect();
  hr = out->Connect(in, &mt);
  FreeMediaType(mt);
  // If the old type is no longer accepted, the pins may agree on a new one.
  if (FAILED(hr)) hr = out->Connect(in, nullptr);
  return hr;
}

// Breaks only the given pin's side; the caller has to disconnect the peer as well.
HRESULT CFilterGraph::Disconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  return ppin->Disconnect();
}

HRESULT CFilterGraph::SetDefaultSyncSource() {
  CAutoLock lock(&m_graphLock);
  // Undoes the mark SetSyncSource leaves, so Run may again supply a clock when there is none.
  m_clockChosen = false;
  HRESULT hr = S_OK;
  auto* clock = new CSystemClock(nullptr, &hr);
  // This is the reference m_clock owns, dropped when the clock is replaced or the graph is
  // destroyed.
  clock->NonDelegatingAddRef();
  if (m_clock) m_clock->Release();
  m_clock = clock;
  for (const auto& e : m_filters) e.filter->SetSyncSource(m_clock);
  return S_OK;
}

// Searches depth first for registered filters that lead from `out` to `in` or, when `in` is null,
// to a filter without outputs. Each candidate is added to the graph and joined to `out`, then its
// outputs are connected onwards, directly or by a deeper call. For instance, a compressed stream
// may get a decoder at depth 1, whose output gets a renderer at depth 2. A candidate that leads
// nowhere is removed before the next is tried. Callers hold m_graphLock.
HRESULT CFilterGraph::ConnectThroughRegistered(IPin* out, IPin* in, int depth) {
  if (depth > kMaxChainDepth) return in ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
  ComPtr<IBaseFilter> source = FilterOf(out);
  CLSID sourceClass = GUID_NULL;
  if (source) source->GetClassID(&sourceClass);
  // The lowest merit asked for is one above MERIT_DO_NOT_USE, which keeps out filters registered
  // as not for automatic use.
  auto candidates = CFilterMapper::MatchingFilters(MERIT_DO_NOT_USE + 1, false, true, TypesOf(out), false, false, {});
  for (const auto& candidate : candidates) {
    if (candidate.clsid == sourceClass) continue;  // a filter never follows itself
    ComPtr<IBaseFilter> filter;
    if (FAILED(CoCreateInstance(candidate.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&filter))) ||
        !filter)
      continue;
    // A changed name still counts as success, so two filters of the same class can be in one
    // graph.
    if (FAILED(AddFilter(filter.Get(), candidate.name.c_str()))) continue;
    bool done = false;
    for (auto& pin : PinsOf(filter.Get())) {
      if (DirectionOf(pin) != PINDIR_INPUT || ConnectedPin(pin)) continue;
      if (FAILED(out->Connect(pin, nullptr))) continue;
      // The new filter is in the chain; now finish it downstream.
      std::vector<ComPtr<IPin>> outputs;
      // Listed only after the input is connected, because a filter may create its output pins once
      // it knows its input type.
      for (auto& p : PinsOf(filter.Get()))
        if (DirectionOf(p) == PINDIR_OUTPUT) outputs.push_back(p);
      if (in) {
        for (auto& next : outputs) {
          // The direct connection is tried before a deeper search, which keeps the chain short.
          // One output that reaches `in` is enough.
          if (SUCCEEDED(next->Connect(in, nullptr)) || SUCCEEDED(ConnectThroughRegistered(next, in, depth + 1))) {
            done = true;
            break;
          }
        }
      } else if (outputs.empty()) {
        done = true;  // a renderer
      } else {
        // Every output is tried and one success is enough, so a splitter whose audio cannot be
        // rendered may still show its video.
        for (auto& next : outputs)
          if (SUCCEEDED(ConnectThroughRegistered(next, nullptr, depth + 1))) done = true;
      }
      if (done) break;
      // Frees `out` for the next candidate. Deeper calls that failed have already removed the
      // filters they added, so only this one is left to take out.
      pin->Disconnect();
      out->Disconnect();
      break;
    }
    if (done) return S_OK;
    RemoveFilter(filter.Get());
  }
  return in ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
}

HRESULT CFilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  HRESULT hr = ConnectDirect(ppinOut, ppinIn, nullptr);
  // No filter placed in between could cure these failures, so the search is not started for them.
  if (SUCCEEDED(hr) || hr == VFW_E_ALREADY_CONNECTED || hr == VFW_E_NOT_IN_GRAPH || hr == VFW_E_INVALID_DIRECTION)
    return hr;
  // With the input taken, every chain would fail at its last step, so it is turned down before any
  // filter is created.
  if (ConnectedPin(ppinIn)) return VFW_E_ALREADY_CONNECTED;
  return ConnectThroughRegistered(ppinOut, ppinIn, 1);
}

HRESULT CFilterGraph::Render(IPin* ppinOut) {
  if (!ppinOut) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  if (DirectionOf(ppinOut) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (ConnectedPin(ppinOut)) return VFW_E_ALREADY_CONNECTED;
  // A null target lets the chain end at any filter without outputs.
  return ConnectThroughRegistered(ppinOut, nullptr, 1);
}

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
  if (!lpcwstrFileName || !ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  HRESULT hr = S_OK;
  auto* source = new CFilePushSource(nullptr, &hr);
  // Keeps the source alive through the steps below, whether or not they succeed. It is dropped at
  // the end, when the graph and the caller hold references of their own.
  source->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = source->Load(lpcwstrFileName);
  if (SUCCEEDED(hr)) hr = AddFilter(source, lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
  if (SUCCEEDED(hr)) {
    *ppFilter = source;
    source->AddRef();
  }
  source->NonDelegatingRelease();
  // Turns other success codes, such as VFW_S_DUPLICATE_NAME from AddFilter, into S_OK.
  return SUCCEEDED(hr) ? S_OK : hr;
}

// Renders each output of the file's source on its own. If the video output renders and the audio
// output fails, the result is VFW_S_PARTIAL_RENDER; if none renders, it is VFW_E_CANNOT_RENDER.
HRESULT CFilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) {
  ComPtr<IBaseFilter> source;
  HRESULT hr = AddSourceFilter(lpcwstrFile, nullptr, &source);
  if (FAILED(hr)) return hr;
  bool any = false, all = true;
  for (auto& pin : PinsOf(source.Get())) {
    if (DirectionOf(pin) != PINDIR_OUTPUT) continue;
    if (SUCCEEDED(Render(pin)))
      any = true;
    else
      all = false;
  }
  if (!any) return VFW_E_CANNOT_RENDER;
  return all ? S_OK : VFW_S_PARTIAL_RENDER;
}

HRESULT CFilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }
HRESULT CFilterGraph::Abort() {
  // Sets a flag that ShouldOperationContinue reports and the next Run clears.
  m_abort = true;
  return S_OK;
}
HRESULT CFilterGraph::ShouldOperationContinue() { return m_abort ? S_FALSE : S_OK; }

// Lists each filter once, after the filters its outputs feed: a source, decoder and renderer come
// back as renderer, decoder, source. Changing state in this order makes a renderer ready before
// data is sent to it, and on a stop lets it free an upstream thread blocked in delivery.
std::vector<IBaseFilter*> CFilterGraph::DownstreamFirst() {
  std::vector<IBaseFilter*> order;
  std::set<IBaseFilter*> visited;
  std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* filter) {
    // Marked before its outputs are followed, so a filter reached by two branches is listed once
    // and a loop cannot recurse for ever.
    if (!visited.insert(filter).second) return;
    for (auto& pin : PinsOf(filter)) {
      if (DirectionOf(pin) != PINDIR_OUTPUT) continue;
      ComPtr<IPin> other = ConnectedPin(pin);
      if (!other) continue;
      ComPtr<IBaseFilter> next = FilterOf(other);
      if (next && Contains(next.Get())) visit(next.Get());
    }
    // Added only after everything below it, which is what gives the order.
    order.push_back(filter);
  };
  for (const auto& e : m_filters) visit(e.filter);
  return order;
}

void CFilterGraph::BeginCompletionTracking() {
  // Filters with inputs and no outputs render; each must report the end of its stream.
  m_renderersExpected = 0;
  for (const auto& e : m_filters) {
    bool inputs = false, outputs = false;
    for (auto& pin : PinsOf(e.filter)) {
      // An output counts even when unconnected, but an input only when connected: a renderer that
      // is fed nothing would never report an end, so it must not be waited for.
      if (DirectionOf(pin) == PINDIR_OUTPUT)
        outputs = true;
      else if (ConnectedPin(pin))
        inputs = true;
    }
    if (inputs && !outputs) ++m_renderersExpected;
  }
  std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
  m_completed.clear();
  m_completeSent = false;
}

// Moves every filter to `target` and keeps the stream time across pauses and stops. A failed run
// or pause ends with the whole graph stopped, while a stop sets the state to stopped even when a
// filter reports failure.
HRESULT CFilterGraph::ChangeState(FILTER_STATE target) {
  CAutoLock lock(&m_graphLock);
  if (target == m_state) return S_OK;
  // Done only on leaving the stopped state, so resuming from a pause does not forget the renderers
  // that have already finished.
  if (m_state == State_Stopped) BeginCompletionTracking();
  HRESULT result = S_OK;
  std::vector<IBaseFilter*> order = DownstreamFirst();
  REFERENCE_TIME start = 0;
  if (target == State_Running) {
    if (m_clock) m_clock->GetTime(&start);
    // Moves the start back by the time already played: paused at 3 s and resumed when the clock
    // reads 100 s, the run starts at 97 s and the streams carry on from 3 s.
    start -= m_pausedStreamTime;
    m_runStart = start;
  }
  // Must be read here, while m_state and m_pausedStreamTime still describe the old state.
  if (target == State_Stopped) m_stoppedStreamTime = StreamTimeReached();
  for (IBaseFilter* filter : order) {
    HRESULT hr = target == State_Stopped  ? filter->Stop()
                 : target == State_Paused ? filter->Pause()
                                          : filter->Run(start);
    // The first failure is kept, and the remaining filters still get their call.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    if (hr == S_FALSE && result == S_OK) result = S_FALSE;  // a filter still on its way
  }
  if (target == State_Paused && m_state == State_Running && m_clock) {
    REFERENCE_TIME now = 0;
    m_clock->GetTime(&now);
    // The run's own start: `start` is only set when going to run.
    m_pausedStreamTime = now - m_runStart;
  }
  // The next run starts from zero; m_stoppedStreamTime keeps the old position for
  // GetCurrentPosition.
  if (target == State_Stopped) m_pausedStreamTime = 0;
  if (FAILED(result) && target != State_Stopped) {
    // A filter refused: leave every filter stopped rather than half running.
    for (IBaseFilter* filter : order) filter->Stop();
    m_state = State_Stopped;
    return result;
  }
  m_state = target;
  return result;
}

HRESULT CFilterGraph::Run() {
  m_abort = false;
  {
    // SetSyncSource(nullptr) also sets m_clockChosen, so a graph told to run with no clock is left
    // without one.
    CAutoLock lock(&m_graphLock);
    // A running graph keeps time: unless told otherwise it takes the system's clock.
    if (!m_clock && !m_clockChosen) SetDefaultSyncSource();
  }
  return ChangeState(State_Running);
}

HRESULT CFilterGraph::Pause() { return ChangeState(State_Paused); }
HRESULT CFilterGraph::Stop() { return ChangeState(State_Stopped); }

HRESULT CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  if (!pfs) return E_POINTER;
  // The filters are copied with a reference each so that the wait below runs outside the lock, and
  // a filter still changing state can call back into the graph.
  std::vector<IBaseFilter*> filters;
  {
    CAutoLock lock(&m_graphLock);
    *pfs = m_state;
    for (const auto& e : m_filters) {
      e.filter->AddRef();
      filters.push_back(e.filter);
    }
  }
  // One deadline covers all the filters: with 500 ms, a first filter that takes 200 ms leaves 300
  // ms for the rest.
  uint64_t deadline = ClockDeadline(static_cast<DWORD>(msTimeout));
  HRESULT result = S_OK;
  for (IBaseFilter* filter : filters) {
    uint64_t now = ClockTickMs();
    DWORD left = deadline == kClockForever ? INFINITE : static_cast<DWORD>(deadline > now ? deadline - now : 0);
    FILTER_STATE state;
    HRESULT hr = filter->GetState(left, &state);
    // A failure replaces any earlier result; an intermediate code replaces only S_OK.
    if (FAILED(hr))
      result = hr;
    else if (hr != S_OK && result == S_OK)
      result = hr;  // VFW_S_STATE_INTERMEDIATE or VFW_S_CANT_CUE
    filter->Release();
  }
  return result;
}

HRESULT CFilterGraph::RenderFile(LPCWSTR strFilename) { return RenderFile(strFilename, nullptr); }

HRESULT CFilterGraph::AddSourceFilter(LPCWSTR strFilename, IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  // Starts as null, so a failed call hands the caller a null pointer.
  IBaseFilter* filter = nullptr;
  HRESULT hr = AddSourceFilter(strFilename, nullptr, &filter);
  *ppUnk = filter;
  return hr;
}

HRESULT CFilterGraph::get_FilterCollection(IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  std::vector<ComPtr<IUnknown>> items;
  {
    CAutoLock lock(&m_graphLock);
    for (const auto& e : m_filters) {
      // The collection is a snapshot: filters added later do not show up in it.
      auto info = MakeComObject<CFilterInfo>(e.filter);
      items.emplace_back(static_cast<IFilterInfo*>(info.Get()));
    }
  }
  *ppUnk = static_cast<IAMCollection*>(MakeComObject<CUnknownCollection>(std::move(items)).Detach());
  return S_OK;
}

HRESULT CFilterGraph::get_RegFilterCollection(IUnknown** ppUnk) {
  if (!ppUnk) return E_POINTER;
  // Items create their filter into this graph.
  std::vector<ComPtr<IUnknown>> items;
  for (auto& f : CFilterMapper::ReadCategory(CLSID_LegacyAmFilterCategory)) {
    auto info = MakeComObject<CRegFilterInfo>(static_cast<IGraphBuilder*>(this), f.clsid, f.name);
    items.emplace_back(static_cast<IRegFilterInfo*>(info.Get()));
  }
  *ppUnk = static_cast<IAMCollection*>(MakeComObject<CUnknownCollection>(std::move(items)).Detach());
  return S_OK;
}

// Pausing lets the renderers receive their first data, so a stopped graph can show the frame at
// its new position. The wait has no time limit.
HRESULT CFilterGraph::StopWhenReady() {
  HRESULT hr = Pause();
  if (FAILED(hr)) return hr;
  OAFilterState state;
  GetState(INFINITE, &state);
  return Stop();
}

// Events

void CFilterGraph::QueueEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  // These are copied under the mutex and used after it is released, so the poster can call back
  // into the graph without a deadlock.
  OAHWND window;
  LONG message;
  LONG_PTR instance;
  bool post;
  {
    std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
    m_events.push_back({code, param1, param2});
    // Set under the same mutex as the resets, so the handle cannot end up reset while an event is
    // waiting.
    SetEvent(m_eventHandle);
    window = m_notifyWindow;
    message = m_notifyMessage;
    instance = m_notifyInstance;
    // The flag holds back only the posted message; the event is still queued and the handle set.
    post = window != 0 && !(m_notifyFlags & AM_MEDIAEVENT_NONOTIFY);
  }
  // Wakes all waiters, because GetEvent and WaitForCompletion wait for different conditions and a
  // single wake could reach the wrong one.
  m_eventWake.NotifyAll();
  if (post) {
    GraphNotifyPoster poster;
    {
      std::lock_guard<std::mutex> guard(g_posterLock);
      poster = g_poster;
    }
    if (poster) poster(window, message, 0, instance);
  }
}

// Queues a filter's event, but merges EC_COMPLETE: with two renderers, the first report is only
// noted and the second queues one event for the whole graph.
HRESULT CFilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  if (EventCode == EC_COMPLETE) {
    bool sendNow = false;
    {
      std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
      // After CancelDefaultHandling(EC_COMPLETE) each renderer's own event goes to the queue
      // unmerged.
      if (m_noDefaultHandling.count(EC_COMPLETE) == 0) {
        // One EC_COMPLETE for the graph once every renderer has finished.
        m_completed.insert(EventParam2);
        // m_completeSent makes any report after the graph's own event drop silently until a new
        // start or a seek clears it.
        if (!m_completeSent && m_completed.size() >= m_renderersExpected) {
          m_completeSent = true;
          sendNow = true;
        }
        if (!sendNow) return S_OK;
      }
    }
    if (sendNow) {
      // Carries no sender, since it speaks for all the renderers.
      QueueEvent(EC_COMPLETE, S_OK, 0);
      return S_OK;
    }
  }
  QueueEvent(EventCode, EventParam1, EventParam2);
  return S_OK;
}

// The handle stays the graph's own: the destructor closes it, so the caller must not.
HRESULT CFilterGraph::GetEventHandle(OAEVENT* hEvent) {
  if (!hEvent) return E_POINTER;
  *hEvent = reinterpret_cast<OAEVENT>(m_eventHandle);
  return S_OK;
}

// Takes the oldest event, waiting up to msTimeout for one; -1 becomes INFINITE in the cast. On a
// timeout the outputs are zeroed and E_ABORT is returned.
HRESULT CFilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
  if (!lEventCode || !lParam1 || !lParam2) return E_POINTER;
  std::unique_lock<std::mutex> lock(m_eventWake.Mutex());
  if (!m_eventWake.WaitUntil(lock, ClockDeadline(static_cast<DWORD>(msTimeout)), [this] { return !m_events.empty(); })) {
    *lEventCode = 0;
    *lParam1 = *lParam2 = 0;
    return E_ABORT;
  }
  Event e = m_events.front();
  m_events.pop_front();
  if (m_events.empty()) ResetEvent(m_eventHandle);
  *lEventCode = e.code;
  *lParam1 = e.param1;
  *lParam2 = e.param2;
  return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
  if (!pEvCode) return E_POINTER;
  *pEvCode = 0;
  {
    // The graph lock is released before the wait, so another thread can still pause or stop the
    // graph.
    CAutoLock lock(&m_graphLock);
    if (m_state != State_Running) return VFW_E_WRONG_STATE;
  }
  std::unique_lock<std::mutex> lock(m_eventWake.Mutex());
  auto completion = [this] {
    return std::find_if(m_events.begin(), m_events.end(), [](const Event& e) { return IsCompletionEvent(e.code); });
  };
  if (!m_eventWake.WaitUntil(lock, ClockDeadline(static_cast<DWORD>(msTimeout)),
                             [&] { return completion() != m_events.end(); }))
    return E_ABORT;
  // The mutex has been held since the condition was met, so the event is still there to be found.
  auto it = completion();
  *pEvCode = it->code;
  // Removes only the completion event; those queued before and after it stay for GetEvent.
  m_events.erase(it);
  if (m_events.empty()) ResetEvent(m_eventHandle);
  return S_OK;
}

// Notify looks up only EC_COMPLETE in this set, so other codes change nothing there.
HRESULT CFilterGraph::CancelDefaultHandling(LONG lEvCode) {
  std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
  m_noDefaultHandling.insert(lEvCode);
  return S_OK;
}

HRESULT CFilterGraph::RestoreDefaultHandling(LONG lEvCode) {
  std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
  m_noDefaultHandling.erase(lEvCode);
  return S_OK;
}

HRESULT CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// A window of 0 turns posting off; events are still queued.
HRESULT CFilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
  std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
  m_notifyWindow = hwnd;
  m_notifyMessage = lMsg;
  m_notifyInstance = lInstanceData;
  return S_OK;
}

HRESULT CFilterGraph::SetNotifyFlags(LONG lNoNotifyFlags) {
  // AM_MEDIAEVENT_NONOTIFY is the only flag accepted.
  if (lNoNotifyFlags & ~AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
  m_notifyFlags = lNoNotifyFlags;
  return S_OK;
}

HRESULT CFilterGraph::GetNotifyFlags(LONG* lplNoNotifyFlags) {
  if (!lplNoNotifyFlags) return E_POINTER;
  std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
  *lplNoNotifyFlags = m_notifyFlags;
  return S_OK;
}

// Seeking: passed to every filter that seeks; answers come from the first one.

std::vector<IMediaSeeking*> CFilterGraph::Seekers() {
  // Each pointer carries a reference that the caller must release, which SeekerList does. The lock
  // ends with this call, so the references are what keep a filter alive if it is removed during a
  // seek.
  CAutoLock lock(&m_graphLock);
  std::vector<IMediaSeeking*> seekers;
  for (const auto& e : m_filters) {
    IMediaSeeking* seeking = nullptr;
    if (SUCCEEDED(e.filter->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking))) && seeking)
      seekers.push_back(seeking);
  }
  return seekers;
}

namespace {
// Releases the references from Seekers on every return path.
struct SeekerList {
  std::vector<IMediaSeeking*> list;
  ~SeekerList() {
    for (auto* s : list) s->Release();
  }
};
}  // namespace

HRESULT CFilterGraph::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  SeekerList s{Seekers()};
  *pCapabilities = 0;
  if (s.list.empty()) return E_NOTIMPL;
  // Starts with all bits set and keeps those that every answering filter has: 0x7 and 0x5 give
  // 0x5.
  DWORD all = ~0u;
  for (auto* seeker : s.list) {
    DWORD caps = 0;
    if (SUCCEEDED(seeker->GetCapabilities(&caps))) all &= caps;
  }
  *pCapabilities = all;
  return S_OK;
}

// Reports the longest stream: 60 s of audio and 62 s of video give 62 s. Filters that fail are
// passed over, and E_NOTIMPL comes back only when none answers.
HRESULT CFilterGraph::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  SeekerList s{Seekers()};
  if (s.list.empty()) return E_NOTIMPL;
  HRESULT result = E_NOTIMPL;
  *pDuration = 0;
  for (auto* seeker : s.list) {
    LONGLONG d = 0;
    if (SUCCEEDED(seeker->GetDuration(&d))) {
      *pDuration = std::max(*pDuration, d);
      result = S_OK;
    }
  }
  return result;
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  SeekerList s{Seekers()};
  if (s.list.empty()) return E_NOTIMPL;
  return s.list.front()->GetStopPosition(pStop);
}

// How far the stream has played, in 100 ns units. Paused and stopped graphs return the value
// ChangeState saved; a running one is measured from m_runStart. The caller holds m_graphLock.
REFERENCE_TIME CFilterGraph::StreamTimeReached() {
  if (m_state == State_Stopped) return m_stoppedStreamTime;
  if (m_state == State_Paused) return m_pausedStreamTime;
  REFERENCE_TIME now = 0;
  // Without a readable clock the run cannot be measured, so the time of the last pause stands in.
  if (!m_clock || FAILED(m_clock->GetTime(&now))) return m_pausedStreamTime;
  // The floor covers a clock that still reads earlier than the start.
  return std::max<REFERENCE_TIME>(0, now - m_runStart);
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  SeekerList s{Seekers()};
  if (s.list.empty()) {
    // A live graph (a capture card, a tuner) seeks nowhere: its position is how long it has run,
    // kept after a stop until it runs again.
    CAutoLock lock(&m_graphLock);
    *pCurrent = StreamTimeReached();
    return S_OK;
  }
  return s.list.front()->GetCurrentPosition(pCurrent);
}

HRESULT CFilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  SeekerList s{Seekers()};
  if (s.list.empty()) return E_NOTIMPL;
  HRESULT result = S_OK;
  for (auto* seeker : s.list) {
    // Fresh copies for each filter, since a seeker may write through these pointers and the next
    // one must still see the caller's values.
    LONGLONG current = pCurrent ? *pCurrent : 0;
    LONGLONG stop = pStop ? *pStop : 0;
    HRESULT hr = seeker->SetPositions(pCurrent ? &current : nullptr, dwCurrentFlags, pStop ? &stop : nullptr,
                                      dwStopFlags);
    // Every filter gets the seek even after one fails; the first failure is returned.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  // The stream starts again: renderers will report their end anew.
  std::lock_guard<std::mutex> guard(m_eventWake.Mutex());
  // Left set, m_completeSent would swallow the EC_COMPLETE that follows the seek.
  m_completed.clear();
  m_completeSent = false;
  return result;
}

HRESULT CFilterGraph::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  SeekerList s{Seekers()};
  if (s.list.empty()) return E_NOTIMPL;
  return s.list.front()->GetPositions(pCurrent, pStop);
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  SeekerList s{Seekers()};
  if (s.list.empty()) return E_NOTIMPL;
  return s.list.front()->GetAvailable(pEarliest, pLatest);
}

HRESULT CFilterGraph::SetRate(double dRate) {
  // Streams would not advance at rate 0; holding them still is the job of Pause.
  if (dRate == 0.0) return E_INVALIDARG;
  SeekerList s{Seekers()};
  if (s.list.empty()) return E_NOTIMPL;
  HRESULT result = S_OK;
  for (auto* seeker : s.list) {
    HRESULT hr = seeker->SetRate(dRate);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

HRESULT CFilterGraph::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  SeekerList s{Seekers()};
  // With nothing to set a rate on, the graph plays at normal speed.
  if (s.list.empty()) {
    *pdRate = 1.0;
    return S_OK;
  }
  return s.list.front()->GetRate(pdRate);
}

HRESULT CFilterGraph::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}

// IMediaPosition counts in seconds, so 25000000 units give 2.5. On failure *plength is left as it
// was.
HRESULT CFilterGraph::get_Duration(REFTIME* plength) {
  if (!plength) return E_POINTER;
  LONGLONG d = 0;
  HRESULT hr = GetDuration(&d);
  if (SUCCEEDED(hr)) *plength = static_cast<double>(d) / kUnitsPerSecond;
  return hr;
}

HRESULT CFilterGraph::put_CurrentPosition(REFTIME llTime) {
  // The cast drops any fraction of a 100 ns unit.
  LONGLONG t = static_cast<LONGLONG>(llTime * kUnitsPerSecond);
  return SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CFilterGraph::get_CurrentPosition(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG t = 0;
  HRESULT hr = GetCurrentPosition(&t);
  if (SUCCEEDED(hr)) *pllTime = static_cast<double>(t) / kUnitsPerSecond;
  return hr;
}

HRESULT CFilterGraph::get_StopTime(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  LONGLONG t = 0;
  HRESULT hr = GetStopPosition(&t);
  if (SUCCEEDED(hr)) *pllTime = static_cast<double>(t) / kUnitsPerSecond;
  return hr;
}

HRESULT CFilterGraph::put_StopTime(REFTIME llTime) {
  LONGLONG t = static_cast<LONGLONG>(llTime * kUnitsPerSecond);
  // The null current position with NoPositioning leaves the play position alone while the stop
  // moves.
  return SetPositions(nullptr, AM_SEEKING_NoPositioning, &t, AM_SEEKING_AbsolutePositioning);
}

HRESULT CFilterGraph::get_PrerollTime(REFTIME* pllTime) {
  if (!pllTime) return E_POINTER;
  *pllTime = 0;
  return S_OK;
}

// Accepts the value and ignores it; get_PrerollTime keeps answering 0.
HRESULT CFilterGraph::put_PrerollTime(REFTIME) { return S_OK; }
HRESULT CFilterGraph::put_Rate(double dRate) { return SetRate(dRate); }
HRESULT CFilterGraph::get_Rate(double* pdRate) { return GetRate(pdRate); }

HRESULT CFilterGraph::CanSeekForward(LONG* pCanSeekForward) {
  if (!pCanSeekForward) return E_POINTER;
  DWORD caps = 0;
  // When no filter seeks, the call fails and leaves caps at 0, so the answer is no.
  GetCapabilities(&caps);
  *pCanSeekForward = (caps & AM_SEEKING_CanSeekForwards) ? -1 : 0;  // OATRUE / OAFALSE
  return S_OK;
}

HRESULT CFilterGraph::CanSeekBackward(LONG* pCanSeekBackward) {
  if (!pCanSeekBackward) return E_POINTER;
  DWORD caps = 0;
  GetCapabilities(&caps);
  *pCanSeekBackward = (caps & AM_SEEKING_CanSeekBackwards) ? -1 : 0;
  return S_OK;
}

HRESULT CFilterGraph::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = CLSID_FilterGraph;
  return S_OK;
}

// The start time passed in is ignored: ChangeState works out its own from the clock and the paused
// time.
HRESULT CFilterGraph::Run(REFERENCE_TIME) { return Run(); }

HRESULT CFilterGraph::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  OAFilterState state = State_Stopped;
  // Both types are 32 bits wide, so INFINITE passes through as -1 and is cast back unchanged in
  // the other overload.
  HRESULT hr = GetState(static_cast<LONG>(dwMilliSecsTimeout), &state);
  *State = static_cast<FILTER_STATE>(state);
  return hr;
}

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(&m_graphLock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  // Added before the old clock is released, so setting the current clock again cannot destroy it.
  if (pClock) pClock->AddRef();
  if (m_clock) m_clock->Release();
  m_clock = pClock;
  // Also set for a null clock, which tells Run not to supply one.
  m_clockChosen = true;
  for (const auto& e : m_filters) e.filter->SetSyncSource(m_clock);
  return S_OK;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock lock(&m_graphLock);
  *pClock = m_clock;
  // The caller gets its own reference; with no clock the result is S_OK and a null pointer.
  if (m_clock) m_clock->AddRef();
  return S_OK;
}
