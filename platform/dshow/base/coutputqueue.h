// COutputQueue: delivers samples and stream events to a downstream pin on its own thread (or
// directly, when not queued), so the caller's thread never waits on the downstream filter.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dshow/core/filter_interfaces.h"

class COutputQueue {
 public:
  COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto = TRUE, BOOL bQueue = TRUE, LONG lBatchSize = 1,
               BOOL bBatchExact = FALSE, LONG lListSize = 10, DWORD dwPriority = 0, bool bFlushingOpt = false);
  ~COutputQueue();
  COutputQueue(const COutputQueue&) = delete;
  COutputQueue& operator=(const COutputQueue&) = delete;

  // Takes over the caller's reference to the sample.
  HRESULT Receive(IMediaSample* pSample);
  HRESULT ReceiveMultiple(IMediaSample** ppSamples, LONG nSamples, LONG* nSamplesProcessed);
  void EOS();
  void BeginFlush();
  void EndFlush();
  void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  // Delivers a partial batch now.
  void SendAnyway();
  // Clears a downstream failure so delivery starts again.
  void Reset();
  bool IsIdle();
  bool IsQueued() const { return m_bQueue; }

 private:
  enum class Kind { Sample, EndOfStream, NewSegment, SendAnyway };
  struct Item {
    Kind kind;
    IMediaSample* sample;
    REFERENCE_TIME start, stop;
    double rate;
  };
  void ThreadProc();
  void DeliverBatch(std::vector<IMediaSample*>& batch);
  void FreeQueued();

  IPin* m_pPin;
  IMemInputPin* m_pInputPin = nullptr;
  bool m_bQueue;
  LONG m_lBatchSize;
  bool m_bBatchExact;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<Item> m_items;
  bool m_busy = false;
  bool m_flushing = false;
  bool m_dropBatch = false;  // a flush asks the thread to let go of a partial batch
  bool m_terminate = false;
  HRESULT m_hr = S_OK;
  std::thread m_thread;
};

CORVEXA_EXPORT_END
