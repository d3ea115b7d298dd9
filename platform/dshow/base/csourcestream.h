// CSourceStream: an output pin with its own streaming thread. The thread starts when the
// filter leaves Stopped, fills and delivers samples until FillBuffer answers S_FALSE (end of
// stream) or the filter stops; stopping decommits the allocator first, so a thread waiting
// for a buffer wakes up.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <thread>

#include "platform/dshow/base/cbaseoutputpin.h"

class CSource;

class CSourceStream : public CBaseOutputPin {
 public:
  CSourceStream(const char* pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
  ~CSourceStream() override;

  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

  // S_OK: the sample is filled; S_FALSE: no more data (end of stream); an error stops the thread.
  virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }
  virtual HRESULT DoBufferProcessingLoop();

  HRESULT Active() override;
  HRESULT Inactive() override;

  // The pin's one media type; the list form answers it at position 0.
  virtual HRESULT GetMediaType(CMediaType* pMediaType);
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckMediaType(const CMediaType* pMediaType) override;

  // True when the filter asked the thread to stop (the command comes back in pCom).
  bool CheckRequest(Command* pCom);
  bool ThreadExists() const { return m_thread.joinable(); }

 protected:
  CSource* m_pFilter;

 private:
  void ThreadProc();

  std::thread m_thread;
  std::atomic<bool> m_stopRequested{false};
};

CORVEXA_EXPORT_END
