/*
 * Turns line-21 byte pairs into caption pictures. Receive unwraps a sample and hands its pairs to
 * DecodePairs, which feeds them to libzvbi; the event handler notes when the wanted page changed,
 * and SendPage then draws the page and delivers it. The setters deliver nothing themselves: they
 * store a setting under m_lock, and a change of service or state also raises m_sendClear, which
 * makes the next pairs send a picture. Pairs are accepted only between StartStreaming and
 * StopStreaming, which create and drop the decoder.
 */
#include "platform/dshow/render/cline21decoder.h"

#include <libzvbi.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/render/overlay_picture.h"
#include "platform/win32/debug.h"

namespace {

constexpr LONG kPictureBytes = CLine21Decoder::kWidth * CLine21Decoder::kHeight * 4;

// libzvbi's caption pages: 1 and 2 the caption channels, 5 and 6 the text channels.
int PageOf(AM_LINE21_CCSERVICE service) {
  switch (service) {
    case AM_L21_CCSERVICE_Caption1: return 1;
    case AM_L21_CCSERVICE_Caption2: return 2;
    case AM_L21_CCSERVICE_Text1: return 5;
    case AM_L21_CCSERVICE_Text2: return 6;
    default: return 0;
  }
}

// Writes a page as one debug line, each row trimmed and quoted: a row HELLO, a row of spaces and a
// row YOU give just two quoted words.
void TracePage(int page, const std::string& text) {
  std::string line = "Line 21 decoder: caption page " + std::to_string(page) + ":";
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(begin, end - begin);
    // For a row of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
    // is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    row.erase(0, row.find_first_not_of(' '));
    if (!row.empty()) line += " \"" + row + "\"";
    begin = end + 1;
  }
  OutputDebugStringA((line + "\n").c_str());
}

}  // namespace

// Its own address is registered as the handler's argument, so an instance must stay where it was
// built. The decoder pointer is null when libzvbi could not create one, which StartStreaming
// reports as E_FAIL.
struct CLine21Decoder::Decoder {
  vbi_decoder* decoder = vbi_decoder_new();
  int wanted = 1;
  bool changed = false;  // the wanted page changed during the last pairs

  Decoder() {
    if (decoder) vbi_event_handler_register(decoder, VBI_EVENT_CAPTION, &Decoder::PageEvent, this);
  }
  ~Decoder() {
    if (decoder) vbi_decoder_delete(decoder);
  }
  // libzvbi calls this from inside vbi_decode, on the thread that runs DecodePairs, so wanted and
  // changed need no lock.
  static void PageEvent(vbi_event* event, void* self) {
    auto* d = static_cast<Decoder*>(self);
    if (event->ev.caption.pgno == d->wanted) d->changed = true;
  }
};

CLine21Decoder::CLine21Decoder(REFCLSID clsid, IUnknown* pUnk, HRESULT* phr)
    : CTransformFilter("CLine21Decoder", pUnk, clsid) {
  if (phr) *phr = S_OK;
}

// Defaulted here, where Decoder is complete: the header only declares it, and unique_ptr cannot
// delete an incomplete type.
CLine21Decoder::~CLine21Decoder() = default;

HRESULT CLine21Decoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMLine21Decoder) return GetInterface(static_cast<IAMLine21Decoder*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CLine21Decoder::CheckInputType(const CMediaType* mtIn) {
  return *mtIn->Type() == MEDIATYPE_AUXLine21Data && *mtIn->Subtype() == MEDIASUBTYPE_Line21_BytePair
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLine21Decoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (CheckInputType(mtIn) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  return IsOverlayPictureType(mtOut) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CLine21Decoder::GetOutputFormat(BITMAPINFOHEADER* lpbmih) {
  if (!lpbmih) return E_POINTER;
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = kWidth;
  h.biHeight = -kHeight;  // top-down rows
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biSizeImage = kPictureBytes;
  *lpbmih = h;
  return S_OK;
}

HRESULT CLine21Decoder::SetOutputFormat(BITMAPINFOHEADER* lpbmi) {
  if (!lpbmi) return E_POINTER;
  // The renderer scales the picture; the decoder draws at its own cell size only.
  return lpbmi->biWidth == kWidth && std::abs(lpbmi->biHeight) == kHeight && lpbmi->biBitCount == 32 ? S_OK
                                                                                                     : E_INVALIDARG;
}

HRESULT CLine21Decoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  SetOverlayPictureType(pMediaType, kWidth, kHeight);
  return S_OK;
}

HRESULT CLine21Decoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideOverlayPictureBuffers(pAllocator, pprop, kPictureBytes);
}

HRESULT CLine21Decoder::StartStreaming() {
  m_decoder = std::make_unique<Decoder>();
  m_pairs = 0;
  return m_decoder->decoder ? S_OK : E_FAIL;
}

HRESULT CLine21Decoder::StopStreaming() {
  m_decoder.reset();
  return S_OK;
}

// Sends one picture of the current page. The picture starts as all zeros, fully transparent, and
// stays so when captions are off, no service is chosen or the page is blank; it is still delivered
// then, which replaces the caption shown before.
HRESULT CLine21Decoder::SendPage(const REFERENCE_TIME* start) {
  std::vector<BYTE> picture(static_cast<size_t>(kPictureBytes), 0);
  AM_LINE21_CCSTATE state;
  AM_LINE21_DRAWBGMODE background;
  int page;
  {
    // Copies the settings so that drawing and delivery run without m_lock, and a setter need not
    // wait for the downstream filter.
    std::lock_guard guard(m_lock);
    state = m_state;
    background = m_background;
    page = PageOf(m_service);
  }
  if (state == AM_L21_CCSTATE_On && page) {
    vbi_page pg;
    if (!vbi_fetch_cc_page(m_decoder->decoder, &pg, page, TRUE)) return S_OK;
    std::vector<char> text(4096);
    int length = vbi_print_page(&pg, text.data(), static_cast<int>(text.size()) - 1, "UTF-8", TRUE, TRUE);
    std::vector<BYTE> rgba(static_cast<size_t>(kPictureBytes), 0);
    // At 16 x 26 pixels a cell, 34 columns and 15 rows fill the picture exactly. A larger page is
    // not drawn, since it would not fit in rgba, but its text is still recorded.
    bool fits = pg.columns * 16 <= kWidth && pg.rows * 26 <= kHeight;
    if (fits) vbi_draw_cc_page_region(&pg, VBI_PIXFMT_RGBA32_LE, rgba.data(), kWidth * 4, 0, 0, pg.columns, pg.rows);
    // libzvbi paints transparent-space cells opaque in their background colour: they must let
    // the picture through, or the caption blacks it out.
    if (fits && background == AM_L21_DRAWBGMODE_Transparent) {
      for (int row = 0; row < pg.rows; ++row)
        for (int column = 0; column < pg.columns; ++column) {
          // Only the alpha byte of the cell's pixels is cleared: the cell at row 2, column 3
          // covers y 52 to 77 and x 48 to 63.
          if (pg.text[row * pg.columns + column].opacity != VBI_TRANSPARENT_SPACE) continue;
          for (int y = row * 26; y < row * 26 + 26; ++y)
            for (int x = column * 16; x < column * 16 + 16; ++x) rgba[(static_cast<size_t>(y) * kWidth + x) * 4 + 3] = 0;
        }
    }
    vbi_unref_page(&pg);
    std::string shown(text.data(), static_cast<size_t>(length > 0 ? length : 0));
    bool changed;
    {
      std::lock_guard guard(m_lock);
      changed = shown != m_text;
      m_text = shown;
    }
    // A page without a character shows nothing, whatever background its cells carry.
    bool blank = std::all_of(shown.begin(), shown.end(), [](char c) { return c == ' ' || c == '\n' || c == '\0'; });
    // What the viewer reads, in the trace: the one way to tell from outside which channel is shown.
    if (changed && !blank) TracePage(page, shown);
    // libzvbi draws R, G, B, A; the picture is B, G, R, A. An opaque background covers all.
    for (size_t i = 0; i < rgba.size() && !blank; i += 4) {
      picture[i] = rgba[i + 2];
      picture[i + 1] = rgba[i + 1];
      picture[i + 2] = rgba[i];
      picture[i + 3] = background == AM_L21_DRAWBGMODE_Opaque ? 255 : rgba[i + 3];
    }
  }
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr) || !out) return FAILED(hr) ? hr : E_FAIL;
  BYTE* target = nullptr;
  out->GetPointer(&target);
  if (!target || out->GetSize() < kPictureBytes) {
    out->Release();
    return S_OK;
  }
  std::memcpy(target, picture.data(), picture.size());
  out->SetActualDataLength(kPictureBytes);
  REFERENCE_TIME s = start ? *start : 0;
  // No stop time is given: how long the page stands is not known until a later change sends the
  // next picture.
  if (start) out->SetTime(&s, nullptr);
  out->SetSyncPoint(TRUE);
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

HRESULT CLine21Decoder::Receive(IMediaSample* pSample) {
  if (!m_decoder) return E_UNEXPECTED;
  BYTE* data = nullptr;
  LONG length = pSample->GetActualDataLength();
  if (FAILED(pSample->GetPointer(&data)) || !data || length < 2) return S_OK;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT timed = pSample->GetTime(&start, &stop);
  // VFW_S_NO_STOP_TIME still leaves a valid start, the only time used here.
  bool hasTime = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
  return DecodePairs(data, static_cast<size_t>(length), hasTime ? &start : nullptr);
}

// Decodes the pairs of one sample, then sends at most one picture, so several changes within a
// sample show only as their final state, at the sample's start time.
HRESULT CLine21Decoder::DecodePairs(const BYTE* data, size_t length, const REFERENCE_TIME* start) {
  if (!m_decoder) return E_UNEXPECTED;
  bool clear;
  {
    std::lock_guard guard(m_lock);
    // Read afresh on each call, so a new service takes effect with the next pairs. m_sendClear is
    // taken and lowered in the same locked step, so a request made after it is kept for the next
    // call.
    m_decoder->wanted = PageOf(m_service);
    clear = m_sendClear;
    m_sendClear = false;
  }
  m_decoder->changed = false;
  // An odd last byte is left out: a length of 5 gives the pairs at 0 and 2.
  for (size_t at = 0; at + 1 < length; at += 2) {
    vbi_sliced line{};
    line.id = VBI_SLICED_CAPTION_525_F1;
    line.line = 21;
    line.data[0] = data[at];
    line.data[1] = data[at + 1];
    // One pair a frame: libzvbi's clock runs at the NTSC frame rate.
    vbi_decode(m_decoder->decoder, &line, 1, static_cast<double>(m_pairs++) * 1001.0 / 30000.0);
  }
  // With clear set a picture is sent even though no page event came, so turning captions off takes
  // effect without waiting for new text.
  if (!m_decoder->changed && !clear) return S_OK;
  return SendPage(start);
}

HRESULT CLine21Decoder::GetDecoderLevel(AM_LINE21_CCLEVEL* lpLevel) {
  if (!lpLevel) return E_POINTER;
  *lpLevel = AM_L21_CCLEVEL_TC2;
  return S_OK;
}

HRESULT CLine21Decoder::GetCurrentService(AM_LINE21_CCSERVICE* lpService) {
  if (!lpService) return E_POINTER;
  std::lock_guard guard(m_lock);
  *lpService = m_service;
  return S_OK;
}

HRESULT CLine21Decoder::SetCurrentService(AM_LINE21_CCSERVICE Service) {
  // XDS carries no picture; the rest are the four channels, or none.
  if (Service != AM_L21_CCSERVICE_None && !PageOf(Service)) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  if (Service != m_service) m_sendClear = true;
  m_service = Service;
  return S_OK;
}

HRESULT CLine21Decoder::GetServiceState(AM_LINE21_CCSTATE* lpState) {
  if (!lpState) return E_POINTER;
  std::lock_guard guard(m_lock);
  *lpState = m_state;
  return S_OK;
}

HRESULT CLine21Decoder::SetServiceState(AM_LINE21_CCSTATE State) {
  if (State != AM_L21_CCSTATE_Off && State != AM_L21_CCSTATE_On) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  if (State != m_state) m_sendClear = true;  // captions off: the next pairs send a clear picture
  m_state = State;
  return S_OK;
}

HRESULT CLine21Decoder::GetBackgroundColor(DWORD* pdwPhysColor) {
  if (!pdwPhysColor) return E_POINTER;
  std::lock_guard guard(m_lock);
  *pdwPhysColor = m_backgroundColour;
  return S_OK;
}

HRESULT CLine21Decoder::SetBackgroundColor(DWORD dwPhysColor) {
  std::lock_guard guard(m_lock);
  m_backgroundColour = dwPhysColor;
  return S_OK;
}

HRESULT CLine21Decoder::GetRedrawAlways(BOOL* lpbOption) {
  if (!lpbOption) return E_POINTER;
  std::lock_guard guard(m_lock);
  *lpbOption = m_redrawAlways;
  return S_OK;
}

HRESULT CLine21Decoder::SetRedrawAlways(BOOL bOption) {
  std::lock_guard guard(m_lock);
  m_redrawAlways = bOption;
  return S_OK;
}

HRESULT CLine21Decoder::GetDrawBackgroundMode(AM_LINE21_DRAWBGMODE* lpMode) {
  if (!lpMode) return E_POINTER;
  std::lock_guard guard(m_lock);
  *lpMode = m_background;
  return S_OK;
}

HRESULT CLine21Decoder::SetDrawBackgroundMode(AM_LINE21_DRAWBGMODE Mode) {
  if (Mode != AM_L21_DRAWBGMODE_Opaque && Mode != AM_L21_DRAWBGMODE_Transparent) return E_INVALIDARG;
  std::lock_guard guard(m_lock);
  m_background = Mode;
  return S_OK;
}

std::string CLine21Decoder::PageText() {
  std::lock_guard guard(m_lock);
  // Returns a copy made under the lock, since the streaming thread may replace m_text at any time.
  return m_text;
}
