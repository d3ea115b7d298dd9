/*
 * Turns sliced teletext lines into pictures of one chosen page. Receive hands the lines to
 * libzvbi, whose page event marks the chosen page as arrived, and SendPage then fetches it from
 * the cache, makes its text and pixels and delivers the picture. A sample that does not bring the
 * page in sends nothing downstream. The decoder and its cache live from StartStreaming to
 * StopStreaming, while the page number and last text are guarded by m_lock.
 */
#include "platform/dshow/render/cwstdecoder.h"

#include <libzvbi.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/render/overlay_picture.h"

namespace {
constexpr LONG kPictureBytes = CWstDecoder::kWidth * CWstDecoder::kHeight * 4;
}  // namespace

struct CWstDecoder::Decoder {
  vbi_decoder* decoder = nullptr;
  int wanted = 0x100;
  bool arrived = false;  // the wanted page came in during the last sample

  Decoder() {
    decoder = vbi_decoder_new();
    if (decoder) vbi_event_handler_register(decoder, VBI_EVENT_TTX_PAGE, &Decoder::PageEvent, this);
  }
  ~Decoder() {
    if (decoder) vbi_decoder_delete(decoder);
  }
  // libzvbi calls this from within vbi_decode, on the thread running Receive, so wanted and
  // arrived need no lock.
  static void PageEvent(vbi_event* event, void* self) {
    auto* d = static_cast<Decoder*>(self);
    if (event->ev.ttx_page.pgno == d->wanted) d->arrived = true;
  }
};

CWstDecoder::CWstDecoder(IUnknown* pUnk, HRESULT* phr) : CTransformFilter("CWstDecoder", pUnk, CLSID_WSTDecoder) {
  if (phr) *phr = S_OK;
}

CWstDecoder::~CWstDecoder() = default;

HRESULT CWstDecoder::CheckInputType(const CMediaType* mtIn) {
  return *mtIn->Type() == KSDATAFORMAT_TYPE_VBI && *mtIn->Subtype() == KSDATAFORMAT_SUBTYPE_TELETEXT
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWstDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (CheckInputType(mtIn) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return IsOverlayPictureType(mtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CWstDecoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  SetOverlayPictureType(pMediaType, kWidth, kHeight);
  return S_OK;
}

HRESULT CWstDecoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideOverlayPictureBuffers(pAllocator, pprop, kPictureBytes);
}

HRESULT CWstDecoder::StartStreaming() {
  m_decoder = std::make_unique<Decoder>();
  return m_decoder->decoder ? S_OK : E_FAIL;
}

HRESULT CWstDecoder::StopStreaming() {
  m_decoder.reset();
  return S_OK;
}

// Takes effect at the next sample, when Receive copies the number into the decoder's wanted page.
HRESULT CWstDecoder::SetPage(LONG page) {
  if (page < 0x100 || page > 0x8FF) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  m_page = page;
  return S_OK;
}

LONG CWstDecoder::Page() {
  std::lock_guard guard(m_lock);
  return m_page;
}

std::string CWstDecoder::PageText() {
  std::lock_guard guard(m_lock);
  return m_text;
}

HRESULT CWstDecoder::Receive(IMediaSample* pSample) {
  if (!m_decoder) return E_UNEXPECTED;
  BYTE* data = nullptr;
  LONG length = pSample->GetActualDataLength();
  if (FAILED(pSample->GetPointer(&data)) || !data || length <= 0) return S_OK;
  m_decoder->wanted = static_cast<int>(Page());
  // Whole lines only; a torn one at the end is dropped.
  std::vector<vbi_sliced> lines(static_cast<size_t>(length / kLineBytes));
  // A 100-byte sample gives 100 / 42 = 2 lines, and its last 16 bytes are left unread.
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i] = vbi_sliced{};
    lines[i].id = VBI_SLICED_TELETEXT_B;
    std::memcpy(lines[i].data, data + i * kLineBytes, kLineBytes);
  }
  if (lines.empty()) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = pSample->GetTime(&start, &stop);
  bool hasTime = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
  // Cleared before each decode, or a page from an earlier sample would be sent again.
  m_decoder->arrived = false;
  // Reference time counts 100 ns units and libzvbi wants seconds: 15,000,000 becomes 1.5.
  vbi_decode(m_decoder->decoder, lines.data(), static_cast<int>(lines.size()), hasTime ? start / 1e7 : 0.0);
  if (!m_decoder->arrived) return S_OK;
  return SendPage(hasTime ? &start : nullptr);
}

HRESULT CWstDecoder::SendPage(const REFERENCE_TIME* start) {
  vbi_page pg;
  // A page that cannot be fetched is skipped with S_OK, so the stream goes on.
  if (!vbi_fetch_vt_page(m_decoder->decoder, &pg, static_cast<int>(Page()), VBI_ANY_SUBNO, VBI_WST_LEVEL_1p5, 25,
                         FALSE))
    return S_OK;
  std::vector<char> text(8192);
  int length = vbi_print_page(&pg, text.data(), static_cast<int>(text.size()) - 1, "UTF-8", TRUE, TRUE);
  std::vector<BYTE> rgba(static_cast<size_t>(kPictureBytes));
  // The picture buffer holds 41 * 12 = 492 by 25 * 10 = 250 pixels; a larger page would be drawn
  // past its end, so only its text is kept.
  bool fits = pg.columns * 12 <= kWidth && pg.rows * 10 <= kHeight;
  if (fits) vbi_draw_vt_page_region(&pg, VBI_PIXFMT_RGBA32_LE, rgba.data(), kWidth * 4, 0, 0, pg.columns, pg.rows, 0, 1);
  vbi_unref_page(&pg);
  {
    // Held just for the copy, so PageText never waits on the delivery below.
    std::lock_guard guard(m_lock);
    m_text.assign(text.data(), static_cast<size_t>(length > 0 ? length : 0));
  }
  if (!fits) return S_OK;
  return DeliverRgbaOverlayPicture(m_pOutput, rgba.data(), kPictureBytes, start);
}
