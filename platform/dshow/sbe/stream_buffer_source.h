// StreamBufferSource: plays back a sink's ring (tied with SetStreamSink, or through a stub file
// with Load), one output pin per stream of the profile. One thread delivers the records in
// order, paced by the clock at the playback rate; seeking moves within the buffered window and
// the reader never passes the writer. A reader whose records were overwritten jumps to the
// oldest data and marks the jump as a discontinuity. While paused, a segment's first pictures
// still go out (the renderer shows the one it holds), so a pause before the first picture is not
// black; playing on delivers the rest without sending those again.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/media_time_seeking.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/dshow/sbe/sbe_ring.h"
#include "platform/win32/clock.h"

class StreamBufferSource;

class SbeSourceOutputPin : public CBaseOutputPin {
 public:
  SbeSourceOutputPin(StreamBufferSource* source, CCritSec* lock, HRESULT* phr, LPCWSTR name, const CMediaType& mt);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;

 private:
  CMediaType m_type;
};

class StreamBufferSource : public CBaseFilter,
                           public IStreamBufferSource,
                           public IFileSourceFilter,
                           public CMediaTimeSeeking,
                           public IStreamBufferInitialize {
 public:
  StreamBufferSource(IUnknown* pUnk, HRESULT* phr);
  ~StreamBufferSource() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  HRESULT SetStreamSink(IUnknown* pIStreamBufferSink) override;
  HRESULT Load(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  HRESULT SetHKEY(HKEY hkeyRoot) override;
  HRESULT SetSIDs(DWORD cSIDs, void** ppSID) override;

  HRESULT GetCapabilities(DWORD* pCapabilities) override;
  HRESULT GetDuration(LONGLONG* pDuration) override;
  HRESULT GetStopPosition(LONGLONG* pStop) override;
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  HRESULT SetRate(double dRate) override;
  HRESULT GetRate(double* pdRate) override;
  HRESULT GetPreroll(LONGLONG* pllPreroll) override;

  // Bytes buffered and bytes from the oldest buffered data to the playback position.
  HRESULT GetBufferBytes(LONGLONG* buffered, LONGLONG* played);

  // Records delivered and discontinuities marked, for tests.
  uint64_t DeliveredCount();
  uint64_t JumpCount();

 private:
  HRESULT Attach(std::shared_ptr<SbeRing> ring);
  void ThreadProc();
  void StopThread();
  // With m_cond's mutex held.
  REFERENCE_TIME RunningTime() const;
  void StartSegment(REFERENCE_TIME key);
  // A new position: its first pictures are owed to a paused graph.
  void RestartCue();
  // While paused: delivers the next owed picture record or waits for one; false when none is owed.
  bool CueStep(std::unique_lock<std::mutex>& state);
  void Deliver(const SbeSample& sample, REFERENCE_TIME due, bool discontinuity);

  CCritSec m_lock;
  std::vector<std::unique_ptr<SbeSourceOutputPin>> m_pins;
  std::shared_ptr<SbeRing> m_ring;
  std::u16string m_fileName;
  int m_syncStream = -1;  // the first video stream: seeks land on its sync points
  std::thread m_thread;

  ClockCondition m_cond;  // its mutex guards the playback state below
  bool m_exit = false;
  bool m_running = false;
  uint64_t m_runStartTick = 0;
  REFERENCE_TIME m_runningBefore = 0;
  REFERENCE_TIME m_segmentKey = 0;
  REFERENCE_TIME m_segmentRunning = 0;
  uint64_t m_cursor = 0;
  bool m_positioned = false;
  REFERENCE_TIME m_position = 0;
  uint64_t m_generation = 0;
  double m_rate = 1.0;
  std::vector<bool> m_discontinuity;
  uint64_t m_cueCursor = 0;  // picture records before it went out while paused
  bool m_cueDone = true;
  bool m_endSent = false;
  bool m_flushing = false;  // a seek's flush: nothing goes out until the renderers take samples again
  uint64_t m_delivered = 0;
  uint64_t m_jumps = 0;
  std::atomic<uint64_t> m_changes{0};
};

CORVEXA_EXPORT_END
