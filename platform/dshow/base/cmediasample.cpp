/*
 * Implements a reusable sample whose content is either bytes in its buffer or a picture held by
 * reference. SetPicture stores plane pointers with an owner that keeps them alive, GetPicture
 * shares them, and the first GetPointer copies them into the buffer and drops the owner. The bits
 * in m_dwFlags decide which stored times and type count, so clearing a bit is enough to discard a
 * time. The picture fields are guarded by m_pictureLock, but flags, times and media type are
 * changed without a lock. At reference count zero the sample is reset and handed to its allocator.
 */
#include "platform/dshow/base/cmediasample.h"

#include <cstring>

#include "platform/dshow/base/cunknown.h"

CMediaSample::CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG length)
    : m_pAllocator(pAllocator), m_pBuffer(pBuffer), m_cbBuffer(length) {}

CMediaSample::~CMediaSample() { DeleteMediaType(m_pMediaType); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown is answered through the IMediaSample base each time, because COM tells objects apart
  // by comparing their IUnknown pointers.
  if (riid == IID_IUnknown || riid == IID_IMediaSample) return GetInterface(static_cast<IMediaSample*>(this), ppv);
  if (riid == IID_ISamplePicture) return GetInterface(static_cast<ISamplePicture*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 0, not 1: a sample resting in the pool has no references, and the
// allocator's GetBuffer adds the first.
ULONG CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CMediaSample::Release() {
  // The new count is kept in a local because no member may be read once ReleaseBuffer has run.
  LONG left = --m_cRef;
  if (left == 0) {
    // Must come before ReleaseBuffer: once the sample is back in the free list, another thread may
    // already be filling it.
    ResetProperties();
    // The allocator owns the sample and takes it back; it may free it.
    m_pAllocator->ReleaseBuffer(this);
  }
  return static_cast<ULONG>(left);
}

void CMediaSample::ResetProperties() {
  // The atomic test spares samples without a picture the cost of the lock.
  if (m_hasPicture.load(std::memory_order_acquire)) {
    std::lock_guard guard(m_pictureLock);
    m_hasPicture = false;
    m_picture = {};
    m_pictureOwner.reset();  // the producer's picture goes back to it with the sample
  }
  m_dwFlags = 0;
  m_lActual = 0;
  DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
}

void CMediaSample::SetPointer(BYTE* pBuffer, LONG length) {
  m_pBuffer = pBuffer;
  m_cbBuffer = length;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  // The acquire load pairs with the release store in PackPicture, so a reader that sees false
  // after a packing also sees the packed bytes.
  if (m_hasPicture.load(std::memory_order_acquire)) PackPicture();
  *ppBuffer = m_pBuffer;
  return S_OK;
}

LONG CMediaSample::GetSize() { return m_cbBuffer; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!(m_dwFlags & kStartValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
  *pTimeStart = m_start;
  // With only a start time, the end is reported as one unit later: a start of 5000 gives 5001, and
  // the success code tells the caller that the end is not a real one.
  if (!(m_dwFlags & kStopValid)) {
    *pTimeEnd = m_start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *pTimeEnd = m_end;
  return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  // Both bits go first, so a null start leaves the sample without times and an end given without a
  // start is ignored.
  m_dwFlags &= ~(kStartValid | kStopValid);
  if (pTimeStart) {
    m_start = *pTimeStart;
    m_dwFlags |= kStartValid;
    if (pTimeEnd) {
      m_end = *pTimeEnd;
      m_dwFlags |= kStopValid;
    }
  }
  return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return (m_dwFlags & kSyncPoint) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetSyncPoint(BOOL b) {
  m_dwFlags = b ? (m_dwFlags | kSyncPoint) : (m_dwFlags & ~kSyncPoint);
  return S_OK;
}
HRESULT CMediaSample::IsPreroll() { return (m_dwFlags & kPreroll) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetPreroll(BOOL b) {
  m_dwFlags = b ? (m_dwFlags | kPreroll) : (m_dwFlags & ~kPreroll);
  return S_OK;
}
HRESULT CMediaSample::IsDiscontinuity() { return (m_dwFlags & kDiscontinuity) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetDiscontinuity(BOOL b) {
  m_dwFlags = b ? (m_dwFlags | kDiscontinuity) : (m_dwFlags & ~kDiscontinuity);
  return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return m_lActual; }

HRESULT CMediaSample::SetActualDataLength(LONG length) {
  // Zero and the full buffer size are both accepted; a refused length leaves the old one in place.
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  // The caller gets its own copy and must free it. S_FALSE with a null pointer means the type has
  // not changed.
  if (!(m_dwFlags & kTypeChanged) || !m_pMediaType) {
    *ppMediaType = nullptr;
    return S_FALSE;
  }
  *ppMediaType = CreateMediaType(m_pMediaType);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  // The old type is dropped before the copy is made, so running out of memory leaves the sample
  // with no type change at all.
  DeleteMediaType(m_pMediaType);
  m_pMediaType = nullptr;
  if (!pMediaType) {
    m_dwFlags &= ~kTypeChanged;
    return S_OK;
  }
  m_pMediaType = CreateMediaType(pMediaType);
  if (!m_pMediaType) {
    m_dwFlags &= ~kTypeChanged;
    return E_OUTOFMEMORY;
  }
  m_dwFlags |= kTypeChanged;
  return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart || !pTimeEnd) return E_POINTER;
  if (!(m_dwFlags & kMediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  *pTimeStart = m_mediaStart;
  *pTimeEnd = m_mediaEnd;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart) {
    m_dwFlags &= ~kMediaTimeValid;
    return S_OK;
  }
  // Unlike SetTime, a start without an end is refused, and the earlier media times then stay
  // valid.
  if (!pTimeEnd) return E_POINTER;
  m_mediaStart = *pTimeStart;
  m_mediaEnd = *pTimeEnd;
  m_dwFlags |= kMediaTimeValid;
  return S_OK;
}

// Takes over a picture without copying pixels. The checks guarantee that a later GetPointer can
// pack it: three planes, an owner, strides no shorter than the rows, and enough buffer.
HRESULT CMediaSample::SetPicture(const SamplePlanes& planes, std::shared_ptr<const void> owner) {
  const LONG bytes = PackedPictureBytes(planes.width, planes.height);
  if (bytes <= 0 || !owner || !planes.data[0] || !planes.data[1] || !planes.data[2]) return E_INVALIDARG;
  // Chroma is halved rounding up, so an odd width of 5 needs 3 chroma bytes per row.
  const int chromaWidth = (planes.width + 1) / 2;
  if (planes.stride[0] < planes.width || planes.stride[1] < chromaWidth || planes.stride[2] < chromaWidth)
    return E_INVALIDARG;
  if (bytes > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;  // GetPointer could not pack it
  std::lock_guard guard(m_pictureLock);
  m_picture = planes;
  m_pictureOwner = std::move(owner);
  // The length is set as if the planes were already packed, so it stays right whichever form the
  // reader asks for.
  m_lActual = bytes;
  m_hasPicture.store(true, std::memory_order_release);
  return S_OK;
}

HRESULT CMediaSample::GetPicture(SamplePlanes* planes, std::shared_ptr<const void>* owner) {
  if (!planes || !owner) return E_POINTER;
  std::lock_guard guard(m_pictureLock);
  // S_FALSE leaves both outputs untouched. It is also the answer once GetPointer has packed the
  // picture, and the reader then uses the bytes.
  if (!m_hasPicture) return S_FALSE;
  *planes = m_picture;
  *owner = m_pictureOwner;
  return S_OK;
}

// Writes the three planes one after another without row padding. A 5x3 picture becomes 5*3 bytes
// for the first plane and 3*2 for each of the others, 27 in all.
void CMediaSample::PackPicture() {
  std::lock_guard guard(m_pictureLock);
  if (!m_hasPicture) return;  // another reader packed it first
  BYTE* at = m_pBuffer;
  const int widths[3] = {m_picture.width, (m_picture.width + 1) / 2, (m_picture.width + 1) / 2};
  const int heights[3] = {m_picture.height, (m_picture.height + 1) / 2, (m_picture.height + 1) / 2};
  for (int plane = 0; plane < 3; ++plane) {
    const BYTE* row = m_picture.data[plane];
    const size_t width = static_cast<size_t>(widths[plane]);
    // The source moves by its stride and the target by the visible width, which is what drops the
    // padding.
    for (int y = 0; y < heights[plane]; ++y, row += m_picture.stride[plane], at += width) std::memcpy(at, row, width);
  }
  m_picture = {};
  m_pictureOwner.reset();
  // Cleared only after the copy is complete, since GetPointer skips the lock when it reads false.
  m_hasPicture.store(false, std::memory_order_release);
}
