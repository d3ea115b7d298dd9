// CTransformFilter: one input, one output; each input sample becomes one output sample
// through Transform. Derived filters say which types they take and make.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/core/cmediatype.h"

class CTransformInputPin;
class CTransformOutputPin;

// A derived filter must supply the four pure virtuals; the streaming and connection hooks default
// to success and may be overridden singly.
class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid);
  ~CTransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
  HRESULT Stop() override;
  HRESULT Pause() override;

  // Not pure, because a filter that overrides Receive, such as CTransInPlaceFilter, need not
  // implement it. S_FALSE from an override drops the sample without an error.
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

  // Called with m_csFilter and m_csReceive held, so the input pin cannot pass a sample in
  // meanwhile; a failure keeps the filter from pausing.
  virtual HRESULT StartStreaming() { return S_OK; }
  virtual HRESULT StopStreaming() { return S_OK; }
  virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
  virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
  virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
  virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

  CCritSec* pStateLock() { return &m_csFilter; }
  CTransformInputPin* InputPin() { return m_pInput; }
  CTransformOutputPin* OutputPin() { return m_pOutput; }

 protected:
  friend class CTransformInputPin;
  friend class CTransformOutputPin;
  virtual void CreatePins();

  // Keeps repeated pauses with no input from sending end of stream twice before a Stop.
  bool m_bEOSDelivered = false;
  // Set when Transform drops a sample; InitializeOutputSample turns it into a discontinuity and
  // clears it.
  bool m_bSampleSkipped = false;
  CCritSec m_csFilter;
  // Held by the input pin through Receive and EndOfStream; taken after m_csFilter where both are
  // needed.
  CCritSec m_csReceive;
  // Owned here and deleted in the destructor; null until CreatePins runs.
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
};

CORVEXA_EXPORT_END
