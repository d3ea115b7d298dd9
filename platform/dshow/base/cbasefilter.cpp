/*
 * Runs a filter's life on behalf of its graph: state changes, clock, pin lookup, name and event
 * reporting. Stop, Pause and Run walk the pins that the derived class supplies and call Inactive,
 * Active or Run on the connected ones, then record the new state. They do this under m_pLock,
 * which also covers clock changes and joining a graph. Run goes through Pause when the filter is
 * stopped, so pins become active before they run. Events reach the graph only after
 * JoinFilterGraph has found a sink there.
 */
#include "platform/dshow/base/cbasefilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/base/cenumpins.h"
#include "platform/dshow/base/registration.h"

CBaseFilter::CBaseFilter(const char* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {
  if (phr) *phr = S_OK;
}

CBaseFilter::~CBaseFilter() {
  // The clock is the one interface held here with a counted reference; the graph and sink pointers
  // are borrowed and must not be released.
  if (m_pClock) m_pClock->Release();
}

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // IBaseFilter derives from IMediaFilter, which derives from IPersist, so one pointer answers for
  // all three.
  if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
    return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClsID) {
  if (!pClsID) return E_POINTER;
  *pClsID = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  // A filter already stopped leaves its pins alone, so a repeated Stop does not call Inactive
  // twice.
  if (m_State != State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Inactive();
        // Keeps going after a failure so that each connected pin gets its Inactive call, and
        // reports the first error. If three pins return S_OK, E_FAIL and E_OUTOFMEMORY, the result
        // is E_FAIL and the state still becomes Stopped.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

HRESULT CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Pins are activated only when coming from Stopped. Going from Running to Paused changes just
  // the state, as the pins are active already.
  if (m_State == State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    // Pause takes m_pLock again on this thread, so the lock has to be recursive.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Run(tStart);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  *State = m_State;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(m_pLock);
  // AddRef comes before Release in case the same clock is set again: a count of 1 goes to 2 and
  // back to 1, where the other order could drop it to 0 and destroy the clock.
  if (pClock) pClock->AddRef();
  if (m_pClock) m_pClock->Release();
  m_pClock = pClock;
  return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pClock = m_pClock;
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  auto* e = new CEnumPins(this, nullptr);
  return GetInterface(e, reinterpret_cast<void**>(ppEnum));
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  CAutoLock lock(m_pLock);
  std::u16string_view want(Id);
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    CBasePin* pin = GetPin(i);
    if (pin && pin->Name() == want) return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
  }
  *ppPin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  std::memset(pInfo->achName, 0, sizeof(pInfo->achName));
  // Leaves room for the terminating zero written by the memset. With MAX_FILTER_NAME at 128, a
  // name of 200 characters is cut to 127.
  size_t n = std::min(m_pName.size(), static_cast<size_t>(MAX_FILTER_NAME - 1));
  std::memcpy(pInfo->achName, m_pName.data(), n * sizeof(WCHAR));
  pInfo->pGraph = m_pGraph;
  // The caller receives a counted reference and must release pGraph, although the filter itself
  // holds none.
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  CAutoLock lock(m_pLock);
  m_pGraph = pGraph;
  // Cleared first, so that leaving the graph (null pGraph) or joining one without an event sink
  // makes NotifyEvent return S_FALSE.
  m_pSink = nullptr;
  if (pGraph) {
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
      m_pSink = sink;
      sink->Release();  // weak, like the graph pointer
    }
  }
  m_pName = pName ? std::u16string(pName) : std::u16string();
  return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  IMediaEventSink* sink = m_pSink;
  if (!sink) return S_FALSE;
  // EC_COMPLETE carries the sending filter in its second parameter; a pin or derived class may
  // pass 0 and have it filled in here.
  if (EventCode == EC_COMPLETE && EventParam2 == 0) {
    EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  }
  return sink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::Register() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (!setup) return S_FALSE;
  return AMovieSetupRegisterFilter(setup, true);
}

HRESULT CBaseFilter::Unregister() {
  const AMOVIESETUP_FILTER* setup = GetSetupData();
  if (!setup) return S_FALSE;
  return AMovieSetupRegisterFilter(setup, false);
}
