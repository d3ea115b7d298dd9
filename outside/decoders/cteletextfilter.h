// CTeletextFilter: the maker's Teletext Filter on libzvbi. Takes the demultiplexer's teletext
// PES payloads (EN 300 472), keeps the pages in libzvbi's cache and sends the chosen page as a
// picture at once when it is chosen or shown and the decoder holds it, and whenever it arrives
// again: top-down ARGB32 at teletext's cell size (41 x 25 cells of 12 x 10 pixels), untimed, so
// it lies over whatever picture is on screen. A page that never comes shows nothing, and nothing is
// shown until the host asks for it (a page set to show, or the display mode to the video): the
// filter sits in every digital chain, and teletext is something a viewer opens.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <mutex>
#include <string>

#include "interfaces/subtitle_interfaces.h"
#include "platform/dshow/base/ctransformfilter.h"

class CTeletextFilter : public CTransformFilter, public ITeletextFilter, public ITeletextPage2 {
 public:
  CTeletextFilter(IUnknown* pUnk, HRESULT* phr);
  ~CTeletextFilter() override;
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

  HRESULT SetPage(LONG page, LONG subpage, LONG show) override;
  HRESULT Enable(LONG enable) override;
  // The page interface speaks as a viewer types: pages 100 to 899, sub-pages 0 to 79 (the
  // control interface's SetPage takes the hex page numbers of the standard). The page shown, jumps
  // between pages, the page events and a fresh start after a new program; the other page methods
  // are not offered here.
  HRESULT SetDisplayMode(LONG toVideo) override;
  HRESULT GetDisplayMode(LONG* toVideo) override;
  HRESULT SetCurrentPage(LONG page, LONG subPage) override;
  HRESULT GetCurrentPage(LONG* page, LONG* subPage) override;
  // 0 the index page 100; 2 and 5 the next and previous page (899 and 100 wrap round); 1 and 4
  // the next and previous sub-page (0 to 79, wrapping).
  HRESULT JumpPage(LONG type) override;
  // Page events go through a call token (platform/win32/call_token.h), the first value; 0 stops
  // them. Event 1 each time a page arrives: its number and sub-page as a viewer types them.
  HRESULT SetNotifyPageEvent(LONG token, LONG unused) override;
  // A new program: the old one's pages are forgotten and its picture leaves the screen.
  HRESULT Reset() override;

  // The text of the page last sent, rows joined by line feeds (UTF-8).
  std::string PageText();

  static constexpr int kWidth = 41 * 12;  // libzvbi draws 41 columns
  static constexpr int kHeight = 25 * 10;

  struct Decoder;  // libzvbi's PES demultiplexer and teletext decoder

 private:
  HRESULT SendPage(const REFERENCE_TIME* start);
  // A transparent picture over the last one, at once (from the caller's thread, in turn with
  // the streaming thread's deliveries); nothing while stopped.
  void ClearPicture();
  // The chosen page at once from what the decoder holds, when it holds it (the viewer opened
  // teletext or chose a page): no wait for the broadcast to send it again.
  void ShowHeldPage();

  std::unique_ptr<Decoder> m_decoder;
  std::mutex m_lock;
  LONG m_page = 0x100;
  LONG m_subpage = 0;
  LONG m_notifyToken = 0;
  bool m_show = false;
  bool m_enabled = true;
  std::string m_text;
};

HRESULT RegisterTeletextFilter();

CORVEXA_EXPORT_END
