// CNullRenderer: takes any stream and drops it, counting samples and bytes; reports the end
// of its stream to the graph once it runs, as a renderer does.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>

#include "platform/dshow/base/cbasefilter.h"

class CNullRendererInputPin;

class CNullRenderer : public CBaseFilter {
 public:
  CNullRenderer(IUnknown* pUnk, HRESULT* phr);
  ~CNullRenderer() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  ULONGLONG SampleCount() const { return m_samples; }
  ULONGLONG ByteCount() const { return m_bytes; }
  ULONGLONG EndOfStreamCount() const { return m_endOfStreams; }
  ULONGLONG FlushCount() const { return m_flushes; }

  // Called by the pin.
  void CountSample(LONG bytes);
  void OnEndOfStream();
  void OnBeginFlush();

 private:
  void SendCompleteIfDue();

  CCritSec m_lock;
  std::unique_ptr<CNullRendererInputPin> m_pin;
  std::atomic<ULONGLONG> m_samples{0};
  std::atomic<ULONGLONG> m_bytes{0};
  std::atomic<ULONGLONG> m_endOfStreams{0};
  std::atomic<ULONGLONG> m_flushes{0};
  bool m_eosPending = false;
  bool m_completeSent = false;
};

CORVEXA_EXPORT_END
