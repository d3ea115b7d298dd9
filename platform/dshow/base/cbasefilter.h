// CBaseFilter: state, clock, pins and graph membership of a filter. A derived filter
// supplies its pins through GetPinCount and GetPin.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <string>

#include "platform/dshow/core/critsec.h"
#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/dshow/core/setup_records.h"

class CBasePin;

// Abstract base: m_pLock is supplied by the creator and not owned, so it must outlive the filter.
class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  CBaseFilter(const char* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr = nullptr);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetClassID(CLSID* pClsID) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD dwMSecs, FILTER_STATE* State) override;
  HRESULT SetSyncSource(IReferenceClock* pClock) override;
  HRESULT GetSyncSource(IReferenceClock** pClock) override;
  HRESULT EnumPins(IEnumPins** ppEnum) override;
  HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* pInfo) override;
  HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
  HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) override;
  HRESULT Register() override;
  HRESULT Unregister() override;

  // The pin loops read the count once and then ask for indexes 0 to count - 1. GetPin may return
  // null for an index, which those loops skip, and the pointer it returns is not released by them.
  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int n) = 0;
  // The null default makes Register and Unregister return S_FALSE without touching the
  // registration.
  virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }
  virtual LONG GetPinVersion() { return m_PinVersion; }
  void IncrementPinVersion() { ++m_PinVersion; }

  // Tells the graph of an event; S_FALSE outside a graph.
  HRESULT NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
  // Returned without AddRef; a caller that keeps the pointer must take its own reference.
  IFilterGraph* GetFilterGraph() const { return m_pGraph; }
  // Paused counts as active, as pins are already activated in that state.
  bool IsActive() const { return m_State != State_Stopped; }
  bool IsStopped() const { return m_State == State_Stopped; }
  FILTER_STATE State() const { return m_State; }

 protected:
  // Atomic because GetState and the accessors above read it without taking m_pLock.
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  IReferenceClock* m_pClock = nullptr;
  // Start time from the latest Run call, stored before the pins are told to run.
  REFERENCE_TIME m_tStart = 0;
  CLSID m_clsid;
  CCritSec* m_pLock;
  // Empty until JoinFilterGraph supplies a name, and emptied again when it is given null.
  std::u16string m_pName;
  IFilterGraph* m_pGraph = nullptr;     // not counted: the graph holds the filter
  IMediaEventSink* m_pSink = nullptr;   // not counted, as above
  std::atomic<LONG> m_PinVersion{1};
};

CORVEXA_EXPORT_END
