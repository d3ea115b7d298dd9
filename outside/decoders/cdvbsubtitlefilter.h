// CDvbSubtitleFilter: the maker's DVB Subtitle Filter on libavcodec. Takes the demultiplexer's
// subtitle PES payloads and sends one picture per display set: the whole display (720x576
// unless the stream defines another) as top-down ARGB32, transparent where no region is, timed
// from the PES time. Only the page chosen by composition and ancillary page id is shown; an
// absent page shows nothing; disabled, the filter sends one clear picture and then nothing. It
// starts disabled: it sits in every digital chain, and subtitles are something a viewer chooses.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>

#include "interfaces/subtitle_interfaces.h"
#include "platform/dshow/base/ctransformfilter.h"

class CDvbSubtitleFilter : public CTransformFilter, public IDVBSubtitleFilter {
 public:
  CDvbSubtitleFilter(IUnknown* pUnk, HRESULT* phr);
  ~CDvbSubtitleFilter() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndFlush() override;

  HRESULT Enable(LONG enable) override;
  HRESULT GetEnable(LONG* enable) override;
  HRESULT SetPage(WORD compositionPageId, WORD ancillaryPageId, BYTE subtitlingType) override;
  HRESULT GetPage(WORD* compositionPageId, WORD* ancillaryPageId, BYTE* subtitlingType) override;

  static constexpr int kWidth = 720;
  static constexpr int kHeight = 576;

 private:
  struct Decoder;  // libavcodec's DVB subtitle decoder
  HRESULT SendPicture(const std::vector<BYTE>& bgra, const REFERENCE_TIME* start, const REFERENCE_TIME* stop);

  std::unique_ptr<Decoder> m_decoder;
  std::mutex m_settingsLock;
  bool m_enabled = false;
  bool m_pageSet = false;
  bool m_reopen = false;  // a new page: the decoder starts over with it
  bool m_sendClear = false;
  bool m_streaming = false;
  WORD m_composition = 0;
  WORD m_ancillary = 0;
  BYTE m_type = 0;
};

HRESULT RegisterDvbSubtitleFilter();

CORVEXA_EXPORT_END
