// CSampleGrabber: passes samples through unchanged and shows each one to the application:
// a callback, a copy of the last buffer, or a single sample (one-shot).
#pragma once

#include "platform/win32/export.h"
// Joins an in-place transform filter with the ISampleGrabber settings interface. The wanted type
// is consulted when an input type is checked, the other settings as each sample passes, so those
// take effect in a running stream.
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/dshow/base/ctransinplacefilter.h"
#include "platform/dshow/core/stock_interfaces.h"

class CSampleGrabber : public CTransInPlaceFilter, public ISampleGrabber {
 public:
  CSampleGrabber(IUnknown* pUnk, HRESULT* phr);
  ~CSampleGrabber() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetOneShot(BOOL OneShot) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* pType) override;
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* pType) override;
  HRESULT SetBufferSamples(BOOL BufferThem) override;
  HRESULT GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) override;
  HRESULT GetCurrentSample(IMediaSample** ppSample) override;
  HRESULT SetCallback(ISampleGrabberCB* pCallback, LONG WhichMethodToCallback) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT Transform(IMediaSample* pSample) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT Stop() override;
  using CTransformFilter::SetMediaType;

 private:
  // Guards the members below between the setters and the streaming thread.
  CCritSec m_grabLock;
  CMediaType m_wanted;
  bool m_oneShot = false;
  // Set by Receive after the first one-shot sample; cleared by SetOneShot and Stop.
  bool m_shotTaken = false;
  bool m_buffer = false;
  std::vector<BYTE> m_lastBuffer;
  // Tells a copied sample of zero bytes from no sample at all.
  bool m_haveBuffer = false;
  // Holds a reference, released on replacement and in the destructor.
  ISampleGrabberCB* m_callback = nullptr;
  LONG m_callbackMethod = 0;
};

CORVEXA_EXPORT_END
