// CBasePin: connection and media-type negotiation common to input and output pins.
// A pin lives inside its filter and counts its references on the filter.
#pragma once

#include "platform/win32/export.h"
// Declares the pin base that CBaseOutputPin builds on, exposing IPin and IQualityControl from one
// object. The public calls drive a connection and reach the derived class through virtual hooks,
// of which CheckMediaType and the two flush calls have no default. The protected helpers and
// fields carry the state of that connection, and the type version ties the pin to its
// CEnumMediaTypes enumerators.
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <string>

#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/critsec.h"
#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/core/filter_interfaces.h"

class CBaseFilter;

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
           PIN_DIRECTION dir);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pPin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT QueryPinInfo(PIN_INFO* pInfo) override;
  HRESULT QueryDirection(PIN_DIRECTION* pPinDir) override;
  HRESULT QueryId(LPWSTR* Id) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override = 0;
  HRESULT EndFlush() override = 0;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  HRESULT Notify(IBaseFilter* pSender, Quality q) override;
  HRESULT SetSink(IQualityControl* piqc) override;

  // Must return exactly S_OK to accept; S_FALSE counts as a refusal while connecting.
  virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
  virtual HRESULT SetMediaType(const CMediaType* pmt);
  virtual HRESULT CheckConnect(IPin* pPin);
  // Runs after failed attempts as well as on disconnect, so an override must cope with little or
  // nothing having been set up.
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* pReceivePin);
  // Media types this pin offers, by position; VFW_S_NO_MORE_ITEMS past the end.
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
  virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
  // Call this when the list behind GetMediaType changes: enumerators made earlier then fail Next
  // with VFW_E_ENUM_OUT_OF_SYNC until they are reset.
  void IncrementTypeVersion() { ++m_TypeVersion; }
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  bool IsConnected() const { return m_Connected != nullptr; }
  // A borrowed pointer, unlike the one from ConnectedTo, which adds a reference.
  IPin* GetConnected() const { return m_Connected; }
  bool IsStopped() const;
  const std::u16string& Name() const { return m_pName; }
  CMediaType& CurrentMediaType() { return m_mt; }
  CBaseFilter* Filter() const { return m_pFilter; }
  REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
  REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
  double CurrentRate() const { return m_dRate; }

 protected:
  HRESULT DisconnectInternal();
  HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
  HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);

  std::u16string m_pName;
  IPin* m_Connected = nullptr;
  PIN_DIRECTION m_dir;
  // The pin owns neither the lock nor the filter; both must outlive it.
  CCritSec* m_pLock;
  CBaseFilter* m_pFilter;
  IQualityControl* m_pQSink = nullptr;
  LONG m_TypeVersion = 1;
  CMediaType m_mt;
  REFERENCE_TIME m_tStart = 0;
  // The largest signed 64-bit value, so the segment is open-ended until NewSegment sets a stop.
  REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFFll;
  double m_dRate = 1.0;
  std::atomic<bool> m_bRunTimeError{false};  // set and read by the streaming thread, cleared by state changes
  // Lets Connect and ReceiveConnection go ahead while the filter is not stopped; Disconnect
  // demands a stopped filter regardless.
  bool m_bCanReconnectWhenActive = false;
  // Chooses whose list AgreeMediaType walks first; false starts with the receiver's.
  bool m_bTryMyTypesFirst = false;
};

CORVEXA_EXPORT_END
