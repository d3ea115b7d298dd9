// CLine21Decoder: the stock Line 21 Decoder and Line 21 Decoder 2 (one class, two class ids) on
// libzvbi's caption decoder. Takes line-21 byte pairs (field 1), decodes the chosen service
// (caption 1 or 2, text 1 or 2) and sends its page as a top-down ARGB32 picture whenever it
// changes, for a video renderer's overlay stream; `IAMLine21Decoder` as the graphs call it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>
#include <string>

#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/core/line21_interfaces.h"

class CLine21Decoder : public CTransformFilter, public IAMLine21Decoder {
 public:
  CLine21Decoder(REFCLSID clsid, IUnknown* pUnk, HRESULT* phr);
  ~CLine21Decoder() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;

  HRESULT GetDecoderLevel(AM_LINE21_CCLEVEL* lpLevel) override;
  HRESULT GetCurrentService(AM_LINE21_CCSERVICE* lpService) override;
  HRESULT SetCurrentService(AM_LINE21_CCSERVICE Service) override;
  HRESULT GetServiceState(AM_LINE21_CCSTATE* lpState) override;
  HRESULT SetServiceState(AM_LINE21_CCSTATE State) override;
  HRESULT GetOutputFormat(BITMAPINFOHEADER* lpbmih) override;
  HRESULT SetOutputFormat(BITMAPINFOHEADER* lpbmi) override;
  HRESULT GetBackgroundColor(DWORD* pdwPhysColor) override;
  HRESULT SetBackgroundColor(DWORD dwPhysColor) override;
  HRESULT GetRedrawAlways(BOOL* lpbOption) override;
  HRESULT SetRedrawAlways(BOOL bOption) override;
  HRESULT GetDrawBackgroundMode(AM_LINE21_DRAWBGMODE* lpMode) override;
  HRESULT SetDrawBackgroundMode(AM_LINE21_DRAWBGMODE Mode) override;

  // The text of the page last sent, rows joined by line feeds (UTF-8).
  std::string PageText();

  // 32 caption columns plus a margin each side, 15 rows, in libzvbi's caption cells (16 x 26).
  static constexpr int kWidth = 34 * 16;
  static constexpr int kHeight = 15 * 26;

  struct Decoder;  // libzvbi's caption decoder

 protected:
  // Decodes line-21 byte pairs of field 1 and sends the page when it changed.
  HRESULT DecodePairs(const BYTE* pairs, size_t size, const REFERENCE_TIME* start);

 private:
  HRESULT SendPage(const REFERENCE_TIME* start);

  std::unique_ptr<Decoder> m_decoder;
  std::mutex m_lock;
  AM_LINE21_CCSERVICE m_service = AM_L21_CCSERVICE_Caption1;
  AM_LINE21_CCSTATE m_state = AM_L21_CCSTATE_On;
  AM_LINE21_DRAWBGMODE m_background = AM_L21_DRAWBGMODE_Transparent;
  DWORD m_backgroundColour = 0;
  BOOL m_redrawAlways = FALSE;
  bool m_sendClear = false;
  std::string m_text;
  LONGLONG m_pairs = 0;  // pairs decoded, which give libzvbi its frame clock
};

CORVEXA_EXPORT_END
