/*
 * Turns DVB subtitle payloads into full-size 32-bit overlay pictures for the downstream pin.
 * Receive copies the settings under m_settingsLock, restarts the libavcodec decoder if asked,
 * sends a pending clear picture, then decodes the sample and passes a finished display set to
 * SendPicture with times derived from the sample. Enable, SetPage and EndFlush don't touch the
 * decoder: they leave flags that the next Receive acts on. The decoder exists from StartStreaming
 * to StopStreaming, and segments collect in it across samples until a display set is complete.
 */
#include "outside/decoders/cdvbsubtitlefilter.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/render/overlay_picture.h"

namespace {
// 720 x 576 x 4 = 1,658,880 bytes. Buffer negotiation, the capacity check and the copy in
// SendPicture rely on this one size.
constexpr LONG kPictureBytes = CDvbSubtitleFilter::kWidth * CDvbSubtitleFilter::kHeight * 4;
}  // namespace

// Owns one libavcodec context and hides its types from the header. Open must have succeeded before
// Decode is called.
struct CDvbSubtitleFilter::Decoder {
  AVCodecContext* context = nullptr;

  ~Decoder() { avcodec_free_context(&context); }

  // Can be called again on a live decoder: the old context goes first, and with it any
  // half-collected display set. After a failure an unopened context may remain, which the next
  // Open or the destructor frees.
  bool Open(bool pageSet, WORD composition, WORD ancillary) {
    avcodec_free_context(&context);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVB_SUBTITLE);
    if (!codec || !(context = avcodec_alloc_context3(codec))) return false;
    if (pageSet) {
      // The decoder takes its page from four set-up bytes: composition id, ancillary id.
      context->extradata = static_cast<uint8_t*>(av_mallocz(4 + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!context->extradata) return false;
      // High byte first: composition 0x0102 with ancillary 0x0304 gives 01 02 03 04. This has to
      // be in place before avcodec_open2, where the decoder reads it.
      const uint8_t ids[4] = {static_cast<uint8_t>(composition >> 8), static_cast<uint8_t>(composition),
                              static_cast<uint8_t>(ancillary >> 8), static_cast<uint8_t>(ancillary)};
      std::memcpy(context->extradata, ids, 4);
      context->extradata_size = 4;
    }
    return avcodec_open2(context, codec, nullptr) >= 0;
  }

  // The segments of the chosen page (composition or ancillary id), each whole; every page's
  // when none is chosen. A segment running past the payload ends the walk.
  static std::vector<BYTE> PageSegments(const BYTE* data, size_t size, const WORD* pages) {
    std::vector<BYTE> kept;
    size_t at = 0;
    // A segment header takes six bytes: sync byte 0x0F, type, two bytes of page id, two of length.
    // Any other byte where a sync byte is due ends the walk, as the 0xFF end marker does.
    while (at + 6 <= size && data[at] == 0x0F) {
      WORD page = static_cast<WORD>((data[at + 2] << 8) | data[at + 3]);
      // The length field leaves out the header, so bytes 00 0A mean 6 + 10 = 16 bytes to the next
      // segment.
      size_t length = 6 + ((static_cast<size_t>(data[at + 4]) << 8) | data[at + 5]);
      if (at + length > size) break;
      if (!pages || page == pages[0] || page == pages[1]) kept.insert(kept.end(), data + at, data + at + length);
      at += length;
    }
    return kept;
  }

  // One PES payload; true with the display drawn when it completed a display set.
  bool Decode(const BYTE* data, size_t size, const WORD* pages, std::vector<BYTE>* bgra, uint32_t* startMs,
              uint32_t* endMs) {
    // The PES payload starts with data_identifier 0x20 and the stream id, then the segments.
    if (size >= 2 && data[0] == 0x20 && data[1] == 0x00) {
      // Steps over the two prefix bytes so the walk starts on a sync byte. A payload that already
      // starts with a segment is taken as it is.
      data += 2;
      size -= 2;
    }
    std::vector<BYTE> segments = PageSegments(data, size, pages);
    if (segments.empty()) return false;  // nothing of this page here
    data = segments.data();
    size = segments.size();
    AVPacket* packet = av_packet_alloc();
    // av_new_packet adds the zeroed padding libavcodec may read past the end, which the segment
    // vector doesn't have.
    if (!packet || av_new_packet(packet, static_cast<int>(size)) < 0) {
      av_packet_free(&packet);
      return false;
    }
    std::memcpy(packet->data, data, size);
    AVSubtitle subtitle{};
    int got = 0;
    int used = avcodec_decode_subtitle2(context, &subtitle, &got, packet);
    av_packet_free(&packet);
    // No picture without an error is normal: the segments stay in the context until a later
    // payload completes the set.
    if (used < 0 || !got) return false;
    // Starts fully transparent, so a display set without rectangles gives a clear picture that
    // wipes the previous subtitle.
    bgra->assign(static_cast<size_t>(kPictureBytes), 0);
    for (unsigned i = 0; i < subtitle.num_rects; ++i) {
      const AVSubtitleRect* r = subtitle.rects[i];
      // data[0] holds one palette index per pixel and data[1] the palette, four bytes per colour.
      if (r->type != SUBTITLE_BITMAP || !r->data[0] || !r->data[1]) continue;
      for (int y = 0; y < r->h; ++y) {
        int ty = r->y + y;
        // Rows and pixels outside the display are dropped one by one, so a rectangle at x 700 that
        // is 40 wide keeps columns 700 to 719 and loses the other 20.
        if (ty < 0 || ty >= kHeight) continue;
        for (int x = 0; x < r->w; ++x) {
          int tx = r->x + x;
          if (tx < 0 || tx >= kWidth) continue;
          uint8_t index = r->data[0][static_cast<size_t>(y) * r->linesize[0] + x];
          // Keeps the palette read within its nb_colors entries; such a pixel stays transparent.
          if (index >= r->nb_colors) continue;
          uint32_t argb;
          std::memcpy(&argb, r->data[1] + 4 * index, 4);
          // 0xAARRGGBB in memory order B, G, R, A: the picture's own byte order.
          std::memcpy(&(*bgra)[(static_cast<size_t>(ty) * kWidth + tx) * 4], &argb, 4);
        }
      }
    }
    *startMs = subtitle.start_display_time;
    *endMs = subtitle.end_display_time;
    // Frees the rectangles, so it has to follow the last read of their pixels.
    avsubtitle_free(&subtitle);
    return true;
  }
};

CDvbSubtitleFilter::CDvbSubtitleFilter(IUnknown* pUnk, HRESULT* phr)
    : CTransformFilter("CDvbSubtitleFilter", pUnk, CLSID_CorvexaDVBSubtitleFilter) {
  if (phr) *phr = S_OK;
}

// Defined here because unique_ptr needs the complete Decoder type to delete it.
CDvbSubtitleFilter::~CDvbSubtitleFilter() = default;

CUnknown* CDvbSubtitleFilter::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new (std::nothrow) CDvbSubtitleFilter(pUnk, phr);
}

HRESULT CDvbSubtitleFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IDVBSubtitleFilter) return GetInterface(static_cast<IDVBSubtitleFilter*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDvbSubtitleFilter::CheckInputType(const CMediaType* mtIn) {
  return *mtIn->Type() == MEDIATYPE_Stream && *mtIn->Subtype() == MEDIASUBTYPE_DVB_SUBTITLES ? S_OK
                                                                                              : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDvbSubtitleFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (CheckInputType(mtIn) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return IsOverlayPictureType(mtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Offers a single output type, at position 0.
HRESULT CDvbSubtitleFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  SetOverlayPictureType(pMediaType, kWidth, kHeight);
  return S_OK;
}

HRESULT CDvbSubtitleFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideOverlayPictureBuffers(pAllocator, pprop, kPictureBytes);
}

HRESULT CDvbSubtitleFilter::StartStreaming() {
  m_decoder = std::make_unique<Decoder>();
  std::lock_guard guard(m_settingsLock);
  // Open below already uses the current page, so an earlier restart request is settled.
  m_reopen = false;
  m_streaming = true;
  return m_decoder->Open(m_pageSet, m_composition, m_ancillary) ? S_OK : E_FAIL;
}

HRESULT CDvbSubtitleFilter::StopStreaming() {
  {
    std::lock_guard guard(m_settingsLock);
    m_streaming = false;
  }
  m_decoder.reset();
  return S_OK;
}

HRESULT CDvbSubtitleFilter::EndFlush() {
  {
    // Lock order is m_csReceive, then m_settingsLock. Both are released before the base class is
    // called.
    CAutoLock receive(&m_csReceive);
    std::lock_guard guard(m_settingsLock);
    m_reopen = true;  // what was half received belongs to another place in the stream
  }
  return CTransformFilter::EndFlush();
}

HRESULT CDvbSubtitleFilter::SendPicture(const std::vector<BYTE>& bgra, const REFERENCE_TIME* start,
                                        const REFERENCE_TIME* stop) {
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr) || !out) return FAILED(hr) ? hr : E_FAIL;
  BYTE* target = nullptr;
  out->GetPointer(&target);
  // A buffer that can't hold the whole picture is given back and the picture skipped; S_OK keeps
  // the stream running.
  if (!target || out->GetSize() < kPictureBytes) {
    out->Release();
    return S_OK;
  }
  std::memcpy(target, bgra.data(), static_cast<size_t>(kPictureBytes));
  out->SetActualDataLength(kPictureBytes);
  REFERENCE_TIME s = start ? *start : 0, e = stop ? *stop : 0;
  // Without a start the sample goes out untimed and a stop is ignored.
  if (start) out->SetTime(&s, stop ? &e : nullptr);
  out->SetSyncPoint(TRUE);
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

HRESULT CDvbSubtitleFilter::Receive(IMediaSample* pSample) {
  if (!m_decoder) return E_UNEXPECTED;
  bool enabled, reopen, clear;
  bool pageSet;
  WORD composition, ancillary;
  {
    // Takes settings and one-shot flags in one step, so a request made later waits for the next
    // sample. Decoding and delivery then run without this lock and don't hold up the setters.
    std::lock_guard guard(m_settingsLock);
    enabled = m_enabled;
    reopen = m_reopen;
    clear = m_sendClear;
    pageSet = m_pageSet;
    composition = m_composition;
    ancillary = m_ancillary;
    m_reopen = m_sendClear = false;
  }
  // Uses the same copied ids as the segment filter below, so decoder and filter agree on the page
  // even if SetPage runs meanwhile.
  if (reopen && !m_decoder->Open(pageSet, composition, ancillary)) return E_FAIL;
  // Comes before the sample's data is looked at, so even an empty sample carries the clear picture
  // out. It is sent while disabled too, since Enable(0) asks for it.
  if (clear) {
    HRESULT hr = SendPicture(std::vector<BYTE>(static_cast<size_t>(kPictureBytes), 0), nullptr, nullptr);
    if (FAILED(hr)) return hr;
  }
  BYTE* data = nullptr;
  LONG length = pSample->GetActualDataLength();
  if (FAILED(pSample->GetPointer(&data)) || !data || length <= 0) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = pSample->GetTime(&start, &stop);
  bool hasTime = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
  std::vector<BYTE> picture;
  uint32_t startMs = 0, endMs = 0;
  // Decoded even while disabled, so the page is whole the moment subtitles come back on.
  const WORD pages[2] = {composition, ancillary};
  if (!m_decoder->Decode(data, static_cast<size_t>(length), pageSet ? pages : nullptr, &picture, &startMs, &endMs) ||
      !enabled)
    return S_OK;
  // Milliseconds to 100 ns units: a sample at 50,000,000 (5 s) with startMs 200 is shown from
  // 52,000,000.
  REFERENCE_TIME shownFrom = start + REFERENCE_TIME{startMs} * 10000;
  // A display set with no time-out given lasts until the next one.
  bool until = endMs > startMs && endMs != UINT32_MAX;
  REFERENCE_TIME shownUntil = start + REFERENCE_TIME{endMs} * 10000;
  return SendPicture(picture, hasTime ? &shownFrom : nullptr, hasTime && until ? &shownUntil : nullptr);
}

HRESULT CDvbSubtitleFilter::Enable(LONG enable) {
  std::lock_guard guard(m_settingsLock);
  bool now = enable != 0;
  // Only the change from on to off asks for a clear picture; disabling again adds none.
  if (m_enabled && !now) m_sendClear = true;
  m_enabled = now;
  return S_OK;
}

HRESULT CDvbSubtitleFilter::GetEnable(LONG* enable) {
  if (!enable) return E_POINTER;
  std::lock_guard guard(m_settingsLock);
  *enable = m_enabled ? 1 : 0;
  return S_OK;
}

HRESULT CDvbSubtitleFilter::SetPage(WORD compositionPageId, WORD ancillaryPageId, BYTE subtitlingType) {
  std::lock_guard guard(m_settingsLock);
  // Setting the same page again must not restart the decoder, which would lose the regions
  // collected so far.
  if (m_pageSet && m_composition == compositionPageId && m_ancillary == ancillaryPageId) {
    m_type = subtitlingType;
    return S_OK;
  }
  // This flag, not a nonzero id, turns page filtering on, so page id 0 is a valid choice.
  m_pageSet = true;
  m_composition = compositionPageId;
  m_ancillary = ancillaryPageId;
  m_type = subtitlingType;
  m_reopen = true;
  m_sendClear = m_enabled && m_streaming;  // the old page's picture goes away
  return S_OK;
}

HRESULT CDvbSubtitleFilter::GetPage(WORD* compositionPageId, WORD* ancillaryPageId, BYTE* subtitlingType) {
  // With any pointer null, none of the three is written.
  if (!compositionPageId || !ancillaryPageId || !subtitlingType) return E_POINTER;
  std::lock_guard guard(m_settingsLock);
  *compositionPageId = m_composition;
  *ancillaryPageId = m_ancillary;
  *subtitlingType = m_type;
  return S_OK;
}

namespace {
const CFactoryTemplate kSubtitleTemplate = {kDVBSubtitleFilterName, &CLSID_CorvexaDVBSubtitleFilter,
                                            CDvbSubtitleFilter::CreateInstance, nullptr, nullptr};
}  // namespace

HRESULT RegisterDvbSubtitleFilter() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // Registers once per process; later calls return the first result, a failure included.
  std::call_once(once, [] {
    auto* factory = new (std::nothrow) CClassFactory(&kSubtitleTemplate);
    if (!factory) {
      result = E_OUTOFMEMORY;
      return;
    }
    // Holds the factory with a reference of its own while it is being registered.
    factory->AddRef();
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_CorvexaDVBSubtitleFilter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie);
    factory->Release();  // the runtime keeps its own reference
  });
  return result;
}
