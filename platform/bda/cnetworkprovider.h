// CNetworkProvider: the network providers (generic, ATSC, DVB-T, DVB-S, DVB-C by class id). One
// output pin feeds a device filter's input 0; ITuner keeps the tuning space and the last tune
// request and tunes the connected device with it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseoutputpin.h"

class CNetworkProvider;

class CProviderOutputPin : public CBaseOutputPin {
 public:
  CProviderOutputPin(CNetworkProvider* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

 private:
  CNetworkProvider* provider_;
};

class CNetworkProvider : public CBaseFilter, public ITuner {
 public:
  // clsid: one of the provider class identifiers; it is also the network type the pin offers.
  CNetworkProvider(REFCLSID clsid, IUnknown* outer, HRESULT* phr);
  ~CNetworkProvider() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  static CUnknown* CreateGeneric(IUnknown* outer, HRESULT* phr);
  static CUnknown* CreateAtsc(IUnknown* outer, HRESULT* phr);
  static CUnknown* CreateDvbT(IUnknown* outer, HRESULT* phr);
  static CUnknown* CreateDvbS(IUnknown* outer, HRESULT* phr);
  static CUnknown* CreateDvbC(IUnknown* outer, HRESULT* phr);

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? output_.get() : nullptr; }
  const CLSID& NetworkType() const { return m_clsid; }

  HRESULT get_TuningSpace(ITuningSpace** space) override;
  HRESULT put_TuningSpace(ITuningSpace* space) override;
  HRESULT EnumTuningSpaces(IEnumTuningSpaces** enumerator) override;
  HRESULT get_TuneRequest(ITuneRequest** request) override;
  HRESULT put_TuneRequest(ITuneRequest* request) override;
  HRESULT Validate(ITuneRequest* request) override;
  HRESULT get_SignalStrength(LONG* strength) override;
  HRESULT TriggerSignalEvents(LONG intervalMs) override;

 private:
  ComPtr<IBdaTunerDevice> ConnectedDevice();

  CCritSec m_lock;
  std::unique_ptr<CProviderOutputPin> output_;
  ComPtr<ITuningSpace> space_;
  ComPtr<ITuneRequest> request_;
};

CORVEXA_EXPORT_END
