// CVChipDecoderFilter: one input pin "CC" whose samples are line-21 field-2 byte pairs; the
// decoded content-advisory rating is offered through IZelkVChipDecoder.
#pragma once

#include <memory>

#include "filters/vchip/XDSToRat.h"
#include "interfaces/vchip_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/core/stock_interfaces.h"

class CVChipDecoderFilter;

class CVChipDecoderInputPin final : public CBaseInputPin {
 public:
  CVChipDecoderInputPin(CVChipDecoderFilter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT BreakConnect() override;
  // The base pin's Active and Inactive stay: they clear a run-time error (a refused type
  // change), which would otherwise keep the pin refusing samples across stop and run.
  HRESULT Receive(IMediaSample* pSample) override;

 private:
  CVChipDecoderFilter* m_pDecoderFilter;
};

// The filter object is its own lock (the filter lock), shared with its base filter and pin.
class CVChipDecoderFilter final : public CCritSec,
                                  public CBaseFilter,
                                  public ISpecifyPropertyPages,
                                  public IZelkVChipDecoder {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

  CVChipDecoderFilter(IUnknown* pUnkOuter, HRESULT* phr);
  ~CVChipDecoderFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // ISpecifyPropertyPages
  HRESULT GetPages(CAUUID* pPages) override;

  // IZelkVChipDecoder
  HRESULT ResetRating() override;
  HRESULT GetRating(INT* system, INT* level, INT* attributes) override;
  HRESULT SetRatingCallback(RatingCallback callback, void* context) override;

  // CBaseFilter
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  const AMOVIESETUP_FILTER* GetSetupData() override { return nullptr; }
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

 private:
  friend class CVChipDecoderInputPin;

  // Feeds the bytes of one sample, pairing a byte left over from the previous sample first.
  void FeedSample(const BYTE* data, LONG length, bool discontinuity);
  void FeedPair(BYTE first, BYTE second);

  std::unique_ptr<CVChipDecoderInputPin> m_pInputPin;
  INT m_nRatingSystem = VBI_VCHIP_TvRat_SystemDontKnow;
  INT m_nRatingLevel = VBI_VCHIP_TvRat_LevelDontKnow;
  INT m_nAttributes = VBI_VCHIP_BfAttrNone;
  RatingCallback m_pCallback = nullptr;
  void* m_pCallbackContext = nullptr;
  INT m_bPending = 0;
  BYTE m_PendingByte = 0;
  std::unique_ptr<CXDSToRat> m_pDecoder;
};
