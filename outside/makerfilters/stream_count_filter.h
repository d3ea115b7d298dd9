// Internal to outside/makerfilters: CStreamCountFilter, the maker's Stream Count filter: passes
// every sample through unchanged and counts the bytes the filter downstream took (64-bit). State 0 stops the count, any other
// state counts (counting is on from the start). The exception callback hears code 1 when the
// filter downstream refuses a sample.
#pragma once

#include <atomic>
#include <mutex>

#include "outside/makerfilters/maker_interfaces.h"
#include "platform/dshow/base/ctransinplacefilter.h"

class CStreamCountFilter final : public CTransInPlaceFilter {
 public:
  explicit CStreamCountFilter(HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  HRESULT Transform(IMediaSample*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;

  // IStreamCount, IStreamCountEvents.
  HRESULT GetByteCount(LONGLONG* count);
  HRESULT SetState(LONG state);
  HRESULT SetExceptionCallback(MakerEventCallback callback, void* context);

 private:
  MakerInterfaces m_interfaces;
  std::atomic<uint64_t> m_bytes{0};
  std::atomic<LONG> m_state{2};
  std::mutex m_callbackLock;
  MakerEventCallback m_callback = nullptr;
  void* m_context = nullptr;
};
