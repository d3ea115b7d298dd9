// CWstDecoder: the stock WST Decoder on libzvbi. Takes World System Teletext lines as a VBI codec
// gives them (42 bytes a line: the packet address and 40 data bytes, bits in transmission order),
// keeps the pages in libzvbi's cache and sends the chosen page as a picture for a renderer's
// overlay stream whenever it arrives again: top-down ARGB32, 41 x 25 cells of 12 x 10 pixels.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>
#include <string>

#include "platform/dshow/base/ctransformfilter.h"

DS_GUID(CLSID_WSTDecoder, 0x70BC06E0, 0x5666, 0x11D3, 0xA1, 0x84, 0x00, 0x10, 0x5A, 0xEF, 0x9F, 0x33);

class CWstDecoder : public CTransformFilter {
 public:
  CWstDecoder(IUnknown* pUnk, HRESULT* phr);
  ~CWstDecoder() override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;

  // The page shown, as hex digits 100 to 8FF.
  HRESULT SetPage(LONG page);
  LONG Page();
  // The text of the page last sent, rows joined by line feeds (UTF-8).
  std::string PageText();

  static constexpr int kLineBytes = 42;
  static constexpr int kWidth = 41 * 12;
  static constexpr int kHeight = 25 * 10;

  struct Decoder;

 private:
  HRESULT SendPage(const REFERENCE_TIME* start);

  std::unique_ptr<Decoder> m_decoder;
  std::mutex m_lock;
  LONG m_page = 0x100;
  std::string m_text;
};

CORVEXA_EXPORT_END
