// CMemAllocator: a fixed pool of samples in one block of memory. GetBuffer blocks until a
// sample comes back or the allocator is decommitted, which is how a stop unblocks a source.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/base/cmediasample.h"
#include "platform/dshow/base/cunknown.h"

class CMemAllocator : public CUnknown, public IMemAllocator {
 public:
  CMemAllocator(const char* pName, IUnknown* pUnk, HRESULT* phr);
  ~CMemAllocator() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
  HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT Commit() override;
  HRESULT Decommit() override;
  HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                    DWORD dwFlags) override;
  HRESULT ReleaseBuffer(IMediaSample* pBuffer) override;

  // Samples handed out and not yet returned.
  LONG OutstandingCount();

 private:
  void FreeLocked();

  std::mutex m_lock;
  std::condition_variable m_returned;
  ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
  bool m_propsSet = false;
  bool m_committed = false;
  std::unique_ptr<BYTE[]> m_memory;
  std::vector<std::unique_ptr<CMediaSample>> m_samples;
  std::vector<CMediaSample*> m_free;
};

CORVEXA_EXPORT_END
