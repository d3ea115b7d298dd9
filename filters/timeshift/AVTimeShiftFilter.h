// CAVTimeShiftFilter: the time-shift filter: "Input" takes a transport stream, the engine keeps
// it in its ring file, and "Output" sends on what the engine's reader hands back, through a
// delivery queue with its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "filters/timeshift/ZelkTimeShifter.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/base/coutputqueue.h"
#include "platform/dshow/core/stock_interfaces.h"

class CAVTimeShiftFilter;

class CAVTimeShiftInputPin final : public CBaseInputPin {
 public:
  CAVTimeShiftInputPin(CAVTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckStreaming() override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }

 private:
  CAVTimeShiftFilter* m_pTimeShift;
};

class CAVTimeShiftOutputPin final : public CBaseOutputPin {
 public:
  static constexpr LONG kInitialBufferSize = 204800;
  static constexpr LONG kBufferCount = 100;

  CAVTimeShiftOutputPin(CAVTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr);
  ~CAVTimeShiftOutputPin() override;

  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  HRESULT Deliver(IMediaSample* pSample) override;
  HRESULT DeliverEndOfStream() override;
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;
  HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT Notify(IBaseFilter* pSender, Quality q) override;

  // One block of the engine's output as one sample; dropped when it cannot be sent.
  void DeliverChunk(const BYTE* data, LONG length, bool discontinuity);
  LONG BufferSize() const { return m_bufferSize; }
  void SetBufferSize(LONG size) { m_bufferSize = size; }

 private:
  CAVTimeShiftFilter* m_pTimeShift;
  std::mutex m_queueLock;  // the reader thread delivers while the graph thread may drop the queue
  std::unique_ptr<COutputQueue> m_queue;
  std::atomic<LONG> m_bufferSize{kInitialBufferSize};
};

class CAVTimeShiftFilter final : public CBaseFilter, public ISpecifyPropertyPages {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CAVTimeShiftFilter(IUnknown* pUnkOuter, HRESULT* phr);
  ~CAVTimeShiftFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetPages(CAUUID* pPages) override;

  // Media types both pins take.
  HRESULT CheckTransportType(const CMediaType* pmt);
  HRESULT ReceiveSample(IMediaSample* pSample);
  HRESULT RenegotiateOutput();
  CCritSec* ReceiveLock() { return &m_receiveLock; }
  CZelkTimeShifter* Engine() { return m_engine; }
  CAVTimeShiftInputPin* InputPin() { return m_input.get(); }
  CAVTimeShiftOutputPin* OutputPin() { return m_output.get(); }

 private:
  // The engine's delivery callback.
  static bool OnShifterData(const BYTE* data, LONG length, BYTE discontinuity, void* context);
  void MakePins();

  CCritSec m_lock;
  CCritSec m_receiveLock;
  CZelkTimeShifter* m_engine = nullptr;
  std::unique_ptr<CAVTimeShiftInputPin> m_input;
  std::unique_ptr<CAVTimeShiftOutputPin> m_output;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_writeFailureTold{false};  // the engine's write failure went to the graph
};
