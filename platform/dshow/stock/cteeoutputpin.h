// CTeeOutputPin: one branch of CInfTee; offers the input's type. While streaming each branch
// delivers on a queue thread of its own, so a branch that holds its samples back (a renderer
// waiting for its time) never delays the others.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>

#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/base/coutputqueue.h"

class CInfTee;

class CTeeOutputPin : public CBaseOutputPin {
 public:
  CTeeOutputPin(CInfTee* pTee, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT Deliver(IMediaSample* pSample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

 private:
  // The streaming thread delivers on the queue while the thread stopping the graph takes it
  // away: each delivery holds its own reference, so the queue ends with the last one.
  std::shared_ptr<COutputQueue> Queue();

  CInfTee* m_pTee;
  std::mutex m_queueLock;
  std::shared_ptr<COutputQueue> m_queue;
};

CORVEXA_EXPORT_END
