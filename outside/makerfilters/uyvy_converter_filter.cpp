/*
 * Turns UYVY pictures into YUY2 by swapping the two bytes of each 16-bit word, which leaves the
 * picture's dimensions and byte count as they were. SetMediaType keeps the input's picture in
 * m_in, and both DecideBufferSize and Transform take their size from it.
 */
#include "outside/makerfilters/uyvy_converter_filter.h"

#include "interfaces/maker_filter_classes.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"

CUYVYToYUY2Filter::CUYVYToYUY2Filter(HRESULT* phr)
    : CTransformFilter("CUYVYToYUY2Filter", nullptr, CLSID_CorvexaUYVYToYUY2) {
  if (phr) *phr = S_OK;
}

HRESULT CUYVYToYUY2Filter::CheckInputType(const CMediaType* type) {
  VideoPicture picture;
  return ReadVideoPicture(*type, &picture) && picture.subtype == MEDIASUBTYPE_UYVY ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CUYVYToYUY2Filter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  VideoPicture from, to;
  if (!ReadVideoPicture(*in, &from) || !ReadVideoPicture(*out, &to)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Width and height must match exactly, because Transform runs through the bytes without regard
  // to rows: 720 in and 736 out is refused.
  const bool same = from.subtype == MEDIASUBTYPE_UYVY && to.subtype == MEDIASUBTYPE_YUY2 &&
                    from.width == to.width && from.height == to.height;
  return same ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CUYVYToYUY2Filter::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  VideoPicture from;
  if (!ReadVideoPicture(m_pInput->CurrentMediaType(), &from)) return VFW_S_NO_MORE_ITEMS;
  *type = MakeVideoType(MEDIASUBTYPE_YUY2, from.width, from.height, m_pInput->CurrentMediaType());
  return S_OK;
}

HRESULT CUYVYToYUY2Filter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type) {
  // Nothing is kept for the output, whose dimensions CheckTransform ties to the input's.
  if (direction == PINDIR_INPUT) ReadVideoPicture(*type, &m_in);
  return S_OK;
}

HRESULT CUYVYToYUY2Filter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  ALLOCATOR_PROPERTIES want = *properties;
  if (want.cBuffers < 2) want.cBuffers = 2;
  if (want.cbBuffer < static_cast<LONG>(m_in.imageSize)) want.cbBuffer = static_cast<LONG>(m_in.imageSize);
  if (want.cbAlign < 1) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // Transform writes a whole picture into one sample, so a smaller grant fails the connection. A
  // 720x576 picture at two bytes a pixel needs 829,440.
  return actual.cbBuffer < static_cast<LONG>(m_in.imageSize) ? E_FAIL : S_OK;
}

HRESULT CUYVYToYUY2Filter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* source = nullptr;
  BYTE* target = nullptr;
  in->GetPointer(&source);
  out->GetPointer(&target);
  const DWORD size = m_in.imageSize;
  // A short picture is dropped rather than passed on half converted.
  if (!source || !target || static_cast<DWORD>(in->GetActualDataLength()) < size ||
      static_cast<DWORD>(out->GetSize()) < size)
    return S_FALSE;
  // U Y0 V Y1 -> Y0 U Y1 V.
  for (DWORD i = 0; i + 1 < size; i += 2) {
    // Bytes 80 10 90 20 become 10 80 20 90. Source and target must be separate buffers: in place,
    // the first store would overwrite the byte the second one reads.
    target[i] = source[i + 1];
    target[i + 1] = source[i];
  }
  out->SetActualDataLength(static_cast<LONG>(size));
  return S_OK;
}
