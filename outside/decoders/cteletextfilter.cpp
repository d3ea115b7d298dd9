#include "outside/decoders/cteletextfilter.h"

#include <libzvbi.h>

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/render/overlay_picture.h"
#include "platform/win32/call_token.h"

namespace {
constexpr LONG kPictureBytes = CTeletextFilter::kWidth * CTeletextFilter::kHeight * 4;

// The standard's page numbers are hex digits; a viewer types them as a decimal number. -1 for a
// number with a digit past 9 (time-filling and hidden pages), which no viewer can type.
LONG HexDigitsAsNumber(LONG hex) {
  LONG number = 0, scale = 1;
  for (; hex > 0; hex >>= 4, scale *= 10) {
    if ((hex & 0xF) > 9) return -1;
    number += (hex & 0xF) * scale;
  }
  return number;
}

LONG NumberAsHexDigits(LONG number) {
  LONG hex = 0;
  for (int shift = 0; number > 0; number /= 10, shift += 4) hex |= (number % 10) << shift;
  return hex;
}
}  // namespace

struct CTeletextFilter::Decoder {
  vbi_decoder* decoder = nullptr;
  vbi_dvb_demux* demux = nullptr;
  int wanted = 0x100;
  bool arrived = false;  // the wanted page came in during the last feed
  std::vector<std::pair<int, int>> pages;  // every page (number, sub-page) of the last feed

  Decoder() {
    decoder = vbi_decoder_new();
    demux = vbi_dvb_pes_demux_new(&Decoder::Lines, this);
    if (decoder) vbi_event_handler_register(decoder, VBI_EVENT_TTX_PAGE, &Decoder::PageEvent, this);
  }
  ~Decoder() {
    if (demux) vbi_dvb_demux_delete(demux);
    if (decoder) vbi_decoder_delete(decoder);
  }
  bool Ok() const { return decoder && demux; }

  static vbi_bool Lines(vbi_dvb_demux*, void* self, const vbi_sliced* sliced, unsigned int lines, int64_t pts) {
    auto* d = static_cast<Decoder*>(self);
    vbi_decode(d->decoder, const_cast<vbi_sliced*>(sliced), static_cast<int>(lines), static_cast<double>(pts) / 90000);
    return TRUE;
  }
  static void PageEvent(vbi_event* event, void* self) {
    auto* d = static_cast<Decoder*>(self);
    if (event->ev.ttx_page.pgno == d->wanted) d->arrived = true;
    d->pages.emplace_back(event->ev.ttx_page.pgno, event->ev.ttx_page.subno);
  }
};

CTeletextFilter::CTeletextFilter(IUnknown* pUnk, HRESULT* phr)
    : CTransformFilter("CTeletextFilter", pUnk, CLSID_CorvexaTeletextFilter) {
  if (phr) *phr = S_OK;
}

CTeletextFilter::~CTeletextFilter() = default;

CUnknown* CTeletextFilter::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new (std::nothrow) CTeletextFilter(pUnk, phr);
}

HRESULT CTeletextFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ITeletextFilter) return GetInterface(static_cast<ITeletextFilter*>(this), ppv);
  if (riid == IID_ITeletextPage || riid == IID_ITeletextPage2)
    return GetInterface(static_cast<ITeletextPage2*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTeletextFilter::CheckInputType(const CMediaType* mtIn) {
  // The demultiplexer's teletext PES payload, or an analog VBI codec's sliced 42-byte lines.
  const bool stream = *mtIn->Type() == MEDIATYPE_Stream || *mtIn->Type() == KSDATAFORMAT_TYPE_VBI;
  return stream && *mtIn->Subtype() == KSDATAFORMAT_SUBTYPE_TELETEXT ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

namespace {

// Sliced lines (42 bytes each, in the order libzvbi slices them) as an EN 300 472 PES payload:
// the data identifier, then one teletext data unit per line with its bytes bit-reversed as the
// standard carries them.
BYTE Hamming84(int nibble) {
  const int d0 = nibble & 1, d1 = (nibble >> 1) & 1, d2 = (nibble >> 2) & 1, d3 = (nibble >> 3) & 1;
  const int p1 = 1 ^ d0 ^ d2 ^ d3, p2 = 1 ^ d0 ^ d1 ^ d3, p3 = 1 ^ d0 ^ d1 ^ d2;
  const int p4 = 1 ^ p1 ^ d0 ^ p2 ^ d1 ^ p3 ^ d2 ^ d3;
  return static_cast<BYTE>(p1 | d0 << 1 | p2 << 2 | d1 << 3 | p3 << 4 | d2 << 5 | p4 << 6 | d3 << 7);
}

std::vector<BYTE> VbiLinesAsPesPayload(const BYTE* lines, size_t length) {
  std::vector<BYTE> payload{0x10};
  BYTE line = 7;  // the lines' own numbers are not kept by the codec: first field, from line 7
  auto unit = [&](const BYTE* packet) {
    payload.insert(payload.end(), {0x02, 0x2C, static_cast<BYTE>(0xC0 | line), 0xE4});
    for (size_t i = 0; i < 42; ++i) {
      BYTE b = packet[i], r = 0;
      for (int bit = 0; bit < 8; ++bit) r |= static_cast<BYTE>(((b >> bit) & 1) << (7 - bit));
      payload.push_back(r);
    }
    line = line < 22 ? line + 1 : 22;
  };
  const BYTE* header = nullptr;
  for (size_t at = 0; at + 42 <= length; at += 42) {
    const int address = vbi_unham16p(lines + at);
    if (address >= 0 && (address >> 3) == 0) header = lines + at;
    unit(lines + at);
  }
  // A page sent again each frame is complete only once another header of its magazine comes:
  // a time-filling header (page xFF) closes it, as broadcasters send between pages.
  if (header) {
    BYTE filler[42];
    std::memcpy(filler, header, sizeof filler);
    filler[2] = filler[3] = Hamming84(0xF);
    for (size_t i = 10; i < 42; ++i) filler[i] = 0x20;  // a space with odd parity
    unit(filler);
  }
  // Stuffing units fill the packet to whole transport packets (4 units a 184 bytes less the
  // header), as the standard's PES packets are.
  while ((payload.size() - 1) / 46 % 4 != 3) {
    payload.insert(payload.end(), {0xFF, 0x2C});
    payload.insert(payload.end(), 44, 0xFF);
  }
  return payload;
}

}  // namespace

HRESULT CTeletextFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (CheckInputType(mtIn) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return IsOverlayPictureType(mtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CTeletextFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  SetOverlayPictureType(pMediaType, kWidth, kHeight);
  return S_OK;
}

HRESULT CTeletextFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideOverlayPictureBuffers(pAllocator, pprop, kPictureBytes);
}

HRESULT CTeletextFilter::StartStreaming() {
  m_decoder = std::make_unique<Decoder>();
  return m_decoder->Ok() ? S_OK : E_FAIL;
}

HRESULT CTeletextFilter::StopStreaming() {
  m_decoder.reset();
  return S_OK;
}

HRESULT CTeletextFilter::SendPage(const REFERENCE_TIME* start) {
  LONG page, subpage;
  {
    std::lock_guard guard(m_lock);
    page = m_page;
    subpage = m_subpage;
  }
  vbi_page pg;
  if (!vbi_fetch_vt_page(m_decoder->decoder, &pg, page, subpage ? subpage : VBI_ANY_SUBNO, VBI_WST_LEVEL_1p5, 25,
                         FALSE))
    return S_OK;
  std::vector<char> text(8192);
  int length = vbi_print_page(&pg, text.data(), static_cast<int>(text.size()) - 1, "UTF-8", TRUE, TRUE);
  std::vector<BYTE> rgba(static_cast<size_t>(kPictureBytes));
  bool fits = pg.columns * 12 <= kWidth && pg.rows * 10 <= kHeight;
  if (fits) vbi_draw_vt_page_region(&pg, VBI_PIXFMT_RGBA32_LE, rgba.data(), kWidth * 4, 0, 0, pg.columns, pg.rows, 0, 1);
  vbi_unref_page(&pg);
  {
    std::lock_guard guard(m_lock);
    m_text.assign(text.data(), static_cast<size_t>(length > 0 ? length : 0));
  }
  if (!fits) return S_OK;
  return DeliverRgbaOverlayPicture(m_pOutput, rgba.data(), kPictureBytes, start);
}

HRESULT CTeletextFilter::Receive(IMediaSample* pSample) {
  if (!m_decoder) return E_UNEXPECTED;
  BYTE* data = nullptr;
  LONG length = pSample->GetActualDataLength();
  if (FAILED(pSample->GetPointer(&data)) || !data || length <= 0) return S_OK;
  std::vector<BYTE> sliced;
  if (*m_pInput->CurrentMediaType().Type() == KSDATAFORMAT_TYPE_VBI) {
    sliced = VbiLinesAsPesPayload(data, static_cast<size_t>(length));
    if (sliced.size() < 2) return S_OK;
    data = sliced.data();
    length = static_cast<LONG>(sliced.size());
  }
  if (pSample->IsDiscontinuity() == S_OK) vbi_dvb_demux_reset(m_decoder->demux);
  {
    std::lock_guard guard(m_lock);
    m_decoder->wanted = static_cast<int>(m_page);
  }
  // The demultiplexer's payload is the PES without its header; libzvbi reads whole PES packets.
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = pSample->GetTime(&start, &stop);
  bool hasTime = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
  long long pts = hasTime ? start * 9 / 1000 : 0;
  // EN 300 472's header: data aligned, PTS only, 36 bytes of header data (stuffing after the PTS).
  constexpr size_t kHeader = 9 + 0x24;
  std::vector<BYTE> pes(kHeader + static_cast<size_t>(length), 0xFF);
  const BYTE header[14] = {0x00, 0x00, 0x01, 0xBD, 0, 0, 0x84, 0x80, 0x24,
                           static_cast<BYTE>(0x21 | ((pts >> 29) & 0x0E)), static_cast<BYTE>(pts >> 22),
                           static_cast<BYTE>(0x01 | ((pts >> 14) & 0xFE)), static_cast<BYTE>(pts >> 7),
                           static_cast<BYTE>(0x01 | ((pts << 1) & 0xFE))};
  std::memcpy(pes.data(), header, sizeof header);
  std::memcpy(pes.data() + kHeader, data, static_cast<size_t>(length));
  size_t pesLength = pes.size() - 6;
  if (pesLength > 0xFFFF) return S_OK;
  pes[4] = static_cast<BYTE>(pesLength >> 8);
  pes[5] = static_cast<BYTE>(pesLength);
  m_decoder->arrived = false;
  m_decoder->pages.clear();
  vbi_dvb_demux_feed(m_decoder->demux, pes.data(), static_cast<unsigned>(pes.size()));
  bool show, enabled;
  LONG token;
  {
    std::lock_guard guard(m_lock);
    show = m_show;
    enabled = m_enabled;
    token = m_notifyToken;
  }
  // Outside the lock: the host's callback may call back into the page interface.
  if (token != 0) {
    for (const auto& [pgno, subno] : m_decoder->pages) {
      const LONG page = HexDigitsAsNumber(pgno), subPage = HexDigitsAsNumber(subno & 0xFF);
      if (page >= 100 && page <= 899) CallThroughToken(token, 1, page, subPage < 0 ? 0 : subPage);
    }
  }
  if (!m_decoder->arrived || !show || !enabled) return S_OK;
  // A page goes on the picture as it arrives, untimed: the picture below may be played from a
  // time-shift buffer on another time line (the teletext comes live), and a page held for a time
  // the picture has not reached yet would show late, flicker or never show.
  return SendPage(nullptr);
}

HRESULT CTeletextFilter::SetPage(LONG page, LONG subpage, LONG show) {
  // Page numbers read as hex digits 100 to 8FF; subpages 0000 to 3F7F.
  if (page < 0x100 || page > 0x8FF || subpage < 0 || subpage > 0x3F7F) return E_INVALIDARG;
  bool hidden, shown;
  {
    std::lock_guard guard(m_lock);
    m_page = page;
    m_subpage = subpage;
    hidden = m_show && show == 0;
    m_show = show != 0;
    shown = m_show && m_enabled;
  }
  if (hidden) ClearPicture();
  if (shown) ShowHeldPage();
  return S_OK;
}

void CTeletextFilter::ShowHeldPage() {
  CAutoLock receive(&m_csReceive);
  if (!m_decoder || !m_pOutput || !m_pOutput->IsConnected()) return;
  SendPage(nullptr);
}

HRESULT CTeletextFilter::SetDisplayMode(LONG toVideo) {
  bool hidden, shown;
  {
    std::lock_guard guard(m_lock);
    hidden = m_show && toVideo == 0;
    shown = !m_show && toVideo != 0 && m_enabled;
    m_show = toVideo != 0;
  }
  if (hidden) ClearPicture();
  if (shown) ShowHeldPage();
  return S_OK;
}

HRESULT CTeletextFilter::GetDisplayMode(LONG* toVideo) {
  if (!toVideo) return E_POINTER;
  std::lock_guard guard(m_lock);
  *toVideo = m_show ? 1 : 0;
  return S_OK;
}

void CTeletextFilter::ClearPicture() {
  CAutoLock receive(&m_csReceive);
  if (!m_decoder || !m_pOutput || !m_pOutput->IsConnected()) return;
  std::vector<BYTE> clear(static_cast<size_t>(kPictureBytes), 0);
  DeliverRgbaOverlayPicture(m_pOutput, clear.data(), kPictureBytes, nullptr);
}

HRESULT CTeletextFilter::SetCurrentPage(LONG page, LONG subPage) {
  if (page < 100 || page > 899 || subPage < 0 || subPage > 79) return E_INVALIDARG;
  bool show;
  {
    std::lock_guard guard(m_lock);
    show = m_show;
  }
  return SetPage(NumberAsHexDigits(page), NumberAsHexDigits(subPage), show ? 1 : 0);
}

HRESULT CTeletextFilter::GetCurrentPage(LONG* page, LONG* subPage) {
  if (!page || !subPage) return E_POINTER;
  std::lock_guard guard(m_lock);
  // A page chosen through SetPage with hex digits past 9 has no number a viewer can type.
  const LONG number = HexDigitsAsNumber(m_page), sub = HexDigitsAsNumber(m_subpage & 0xFF);
  *page = number < 0 ? 0 : number;
  *subPage = sub < 0 ? 0 : sub;
  return S_OK;
}

HRESULT CTeletextFilter::JumpPage(LONG type) {
  LONG page = 0, subPage = 0;
  GetCurrentPage(&page, &subPage);
  if (page < 100 || page > 899) page = 100;
  switch (type) {
    case 0: page = 100; subPage = 0; break;
    case 2: page = page == 899 ? 100 : page + 1; subPage = 0; break;
    case 5: page = page == 100 ? 899 : page - 1; subPage = 0; break;
    case 1: subPage = subPage >= 79 ? 0 : subPage + 1; break;
    case 4: subPage = subPage <= 0 ? 79 : subPage - 1; break;
    default: return E_INVALIDARG;
  }
  return SetCurrentPage(page, subPage);
}

HRESULT CTeletextFilter::SetNotifyPageEvent(LONG token, LONG) {
  std::lock_guard guard(m_lock);
  m_notifyToken = token;
  return S_OK;
}

HRESULT CTeletextFilter::Reset() {
  {
    std::lock_guard guard(m_lock);
    m_text.clear();
  }
  {
    CAutoLock receive(&m_csReceive);
    // A new decoder: libzvbi's channel switch empties its cache only at the next decode, and the
    // old programme's page must not be shown from it when the viewer chooses a page meanwhile.
    if (m_decoder) {
      auto fresh = std::make_unique<Decoder>();
      if (fresh->Ok()) m_decoder = std::move(fresh);
    }
  }
  ClearPicture();
  return S_OK;
}

HRESULT CTeletextFilter::Enable(LONG enable) {
  bool hidden, shown;
  {
    std::lock_guard guard(m_lock);
    hidden = m_enabled && m_show && enable == 0;
    shown = !m_enabled && m_show && enable != 0;
    m_enabled = enable != 0;
  }
  if (hidden) ClearPicture();
  if (shown) ShowHeldPage();
  return S_OK;
}

std::string CTeletextFilter::PageText() {
  std::lock_guard guard(m_lock);
  return m_text;
}

namespace {
const CFactoryTemplate kTeletextTemplate = {kTeletextFilterName, &CLSID_CorvexaTeletextFilter,
                                            CTeletextFilter::CreateInstance, nullptr, nullptr};
}  // namespace

HRESULT RegisterTeletextFilter() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    auto* factory = new (std::nothrow) CClassFactory(&kTeletextTemplate);
    if (!factory) {
      result = E_OUTOFMEMORY;
      return;
    }
    factory->AddRef();
    DWORD cookie = 0;
    result =
        CoRegisterClassObject(CLSID_CorvexaTeletextFilter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();  // the runtime keeps its own reference
  });
  return result;
}
