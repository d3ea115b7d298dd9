/*
 * Scales each video frame to the size the mode selects, keeping the pixel format. While the output
 * connects, GetMediaType offers one type and CheckTransform accepts that size alone, both through
 * targetSize. SetMediaType keeps the agreed pictures in m_in and m_out, which then size the
 * buffers and drive the conversion. SetMode and SetSize do not touch those two, so a change counts
 * only when types are negotiated again.
 */
#include "outside/makerfilters/downscale_filter.h"

#include "interfaces/maker_filter_classes.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/core/codes.h"

CDownScaleFilter::CDownScaleFilter(HRESULT* phr)
    : CTransformFilter("CDownScaleFilter", nullptr, CLSID_CorvexaDownScale), m_interfaces(CLSID_CorvexaDownScale) {
  if (phr) *phr = S_OK;
  m_interfaces.AddForwarder<IDownScaleMode>(GetOwner(), this);
  m_interfaces.AddForwarder<IDownScaleSize>(GetOwner(), this);
}

HRESULT CDownScaleFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Takes m_settings itself, so a caller must not already hold it. A 1920x1080 input gives 320x240
// in mode 4, the set size in modes 3 and 5 (640x480 by default) and 1920x1080 in any other; the
// aspect ratio is not preserved.
void CDownScaleFilter::targetSize(LONG inWidth, LONG inHeight, LONG* width, LONG* height) {
  std::lock_guard lock(m_settings);
  *width = inWidth;
  *height = inHeight;
  if (m_mode == 4) {
    *width = 320;
    *height = 240;
  } else if (m_mode == 3 || m_mode == 5) {
    *width = m_width;
    *height = m_height;
  }
}

HRESULT CDownScaleFilter::CheckInputType(const CMediaType* type) {
  VideoPicture picture;
  return ReadVideoPicture(*type, &picture) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDownScaleFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  VideoPicture from, to;
  if (!ReadVideoPicture(*in, &from) || !ReadVideoPicture(*out, &to)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (from.subtype != to.subtype) return VFW_E_TYPE_NOT_ACCEPTED;
  LONG width = 0, height = 0;
  targetSize(from.width, from.height, &width, &height);
  // Compared with the settings as they are now: a type GetMediaType offered before a SetMode or
  // SetSize can be refused here.
  return to.width == width && to.height == height ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDownScaleFilter::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  VideoPicture from;
  if (!ReadVideoPicture(m_pInput->CurrentMediaType(), &from)) return VFW_S_NO_MORE_ITEMS;
  LONG width = 0, height = 0;
  targetSize(from.width, from.height, &width, &height);
  *type = MakeVideoType(from.subtype, width, height, m_pInput->CurrentMediaType());
  return S_OK;
}

HRESULT CDownScaleFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  ReadVideoPicture(*type, direction == PINDIR_INPUT ? &m_in : &m_out);
  return S_OK;
}

HRESULT CDownScaleFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  ALLOCATOR_PROPERTIES want = *properties;
  // The incoming requests are only ever raised to what this filter needs, so a larger wish is
  // kept.
  if (want.cBuffers < 2) want.cBuffers = 2;
  if (want.cbBuffer < static_cast<LONG>(m_out.imageSize)) want.cbBuffer = static_cast<LONG>(m_out.imageSize);
  if (want.cbAlign < 1) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed yet grant less than asked, and a whole output picture has to fit.
  return actual.cbBuffer < static_cast<LONG>(m_out.imageSize) ? E_FAIL : S_OK;
}

HRESULT CDownScaleFilter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* source = nullptr;
  BYTE* target = nullptr;
  in->GetPointer(&source);
  out->GetPointer(&target);
  // S_FALSE drops this one frame without failing the stream. An input shorter than its picture is
  // not converted, as the converter expects all of it.
  if (!source || !target || static_cast<DWORD>(in->GetActualDataLength()) < m_in.imageSize) return S_FALSE;
  if (!m_converter.Convert(m_in, source, m_out, target)) return S_FALSE;
  out->SetActualDataLength(static_cast<LONG>(m_out.imageSize));
  return S_OK;
}

HRESULT CDownScaleFilter::SetMode(LONG mode) {
  std::lock_guard lock(m_settings);
  // Any value is stored; targetSize treats one it does not know as the input's own size.
  m_mode = mode;
  return S_OK;
}

HRESULT CDownScaleFilter::GetMode(LONG* mode) {
  if (!mode) return E_POINTER;
  std::lock_guard lock(m_settings);
  *mode = m_mode;
  return S_OK;
}

HRESULT CDownScaleFilter::SetSize(LONG width, LONG height) {
  // Even sizes only: the 4:2:x pictures cannot take odd ones.
  if (width < 16 || height < 16 || width > 4096 || height > 4096 || (width & 1) || (height & 1)) return E_INVALIDARG;
  std::lock_guard lock(m_settings);
  // Both change under one lock, so targetSize cannot pair a new width with an old height.
  m_width = width;
  m_height = height;
  return S_OK;
}

HRESULT CDownScaleFilter::GetSize(LONG* width, LONG* height) {
  if (!width || !height) return E_POINTER;
  std::lock_guard lock(m_settings);
  *width = m_width;
  *height = m_height;
  return S_OK;
}
