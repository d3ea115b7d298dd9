// CBdaDeviceFilter: the device filter of one card. Input 0 takes a network provider (and answers
// IKsPropertySet for the tuner's property sets); output 1 gives the multiplex as BDA MPEG-2
// transport, read from the card's back end on the pin's own thread. IBDA_Topology hands out
// control node A (tuner: frequency filter, LNB, statistics, DiSEqC) and node B (demodulator,
// statistics).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/bda/bda_device_control.h"
#include "platform/bda/device_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"

DEFINE_GUID(CLSID_CorvexaBdaDevice, 0x8E5B3A71, 0x0C2D, 0x4F6A, 0x9B, 0x14, 0x27, 0xD0, 0x3C, 0x55, 0xA1, 0x6E);

class CBdaDeviceFilter;

class CBdaInputPin : public CBaseInputPin, public IKsPropertySet {
 public:
  CBdaInputPin(CBdaDeviceFilter* filter, CCritSec* lock, HRESULT* phr);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT Receive(IMediaSample*) override { return S_OK; }

  HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength) override;
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instanceLength, void* data, DWORD dataLength,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

 private:
  CBdaDeviceFilter* device_;
};

class CBdaTransportStream : public CSourceStream {
 public:
  CBdaTransportStream(HRESULT* phr, CBdaDeviceFilter* filter);

  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT GetMediaType(CMediaType* mediaType) override { return GetMediaType(0, mediaType); }
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Inactive() override;
  // A sample read before the device's last tune is dropped; the first of a tune says the stream
  // jumped (discontinuity).
  HRESULT Deliver(IMediaSample* sample) override;
  // After a tune: a receiver that queues samples on a thread of its own (a tee, a time-shift
  // stage) would still hand on the previous multiplex's packets; a flush drops them all the
  // way down. Called with no delivery under way.
  void DropWhatReceiversHold();

 private:
  CBdaDeviceFilter* device_;
  uint64_t readGeneration_ = 0;                   // the tune the sample being filled was read after
  uint64_t deliveredGeneration_ = UINT64_MAX;     // the tune of the last sample delivered
};

class CBdaDeviceFilter : public CSource, public IBDA_Topology, public IBdaTunerDevice {
 public:
  CBdaDeviceFilter(const std::u16string& name, std::vector<DeliverySystem> systems,
                   std::unique_ptr<TunerBackend> backend, HRESULT* phr);
  ~CBdaDeviceFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;

  HRESULT GetNodeTypes(ULONG* count, ULONG maxCount, ULONG* types) override;
  HRESULT GetControlNode(ULONG inputPinId, ULONG outputPinId, ULONG nodeType, IUnknown** node) override;

  HRESULT SupportsNetworkType(REFGUID networkType) override;
  HRESULT TuneRequest(ITuneRequest* request) override { return control_.TuneRequest(request); }
  HRESULT get_SignalStrength(LONG* strength) override;

  BdaDeviceControl& Control() { return control_; }
  const std::u16string& DeviceName() const { return name_; }

 private:
  std::u16string name_;
  BdaDeviceControl control_;
  std::unique_ptr<CBdaInputPin> input_;
};

// A new device filter for a card; its reference is the caller's.
ComPtr<IBaseFilter> CreateBdaDeviceFilter(const std::u16string& name, std::vector<DeliverySystem> systems,
                                          std::unique_ptr<TunerBackend> backend);

CORVEXA_EXPORT_END
