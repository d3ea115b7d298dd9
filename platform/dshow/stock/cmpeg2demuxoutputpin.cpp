/*
 * Turns demultiplexed bytes into media samples for one downstream connection. Mapping calls are
 * checked and passed on to the demultiplexer with this pin as the owner, while the assembly states
 * for each PID live here. Bytes leave in two ways: AppendBytes gathers them in one open sample
 * that FlushPending sends, and DeliverUnit copies a whole unit into samples of its own after
 * flushing the open one. Both do nothing on an unconnected pin. The open sample and the states are
 * not locked here, so the streaming calls rely on the demultiplexer's receive lock.
 */
#include "platform/dshow/stock/cmpeg2demuxoutputpin.h"

#include <algorithm>
#include <cstring>

#include "platform/dshow/stock/cenumpidmap.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/section_sample.h"

namespace {
constexpr LONG kSampleBytes = 256 * 1024;
constexpr LONG kSampleCount = 16;
}  // namespace

CMpeg2DemuxOutputPin::CMpeg2DemuxOutputPin(CMpeg2Demultiplexer* pFilter, CCritSec* pLock, HRESULT* phr,
                                           LPCWSTR pName, const AM_MEDIA_TYPE& mt)
    : CBaseOutputPin("CMpeg2DemuxOutputPin", pFilter, pLock, phr, pName), m_offered(mt), m_pDemux(pFilter) {}

CMpeg2DemuxOutputPin::~CMpeg2DemuxOutputPin() { DiscardPending(); }

HRESULT CMpeg2DemuxOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMPEG2PIDMap) return GetInterface(static_cast<IMPEG2PIDMap*>(this), ppv);
  if (riid == IID_IMPEG2StreamIdMap) return GetInterface(static_cast<IMPEG2StreamIdMap*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMpeg2DemuxOutputPin::MapPID(ULONG culPID, ULONG* pulPID, MEDIA_SAMPLE_CONTENT MediaSampleContent) {
  if (!pulPID) return E_POINTER;
  // A PID is 13 bits wide, so 8191 is the highest one.
  for (ULONG i = 0; i < culPID; ++i)
    if (pulPID[i] >= 8192) return E_INVALIDARG;  // check all before mapping any
  for (ULONG i = 0; i < culPID; ++i) {
    HRESULT hr = m_pDemux->MapPid(this, pulPID[i], MediaSampleContent);
    // PIDs mapped before the failing one stay mapped.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CMpeg2DemuxOutputPin::UnmapPID(ULONG culPID, ULONG* pulPID) {
  if (!pulPID) return E_POINTER;
  HRESULT result = S_OK;
  for (ULONG i = 0; i < culPID; ++i) {
    HRESULT hr = m_pDemux->UnmapPid(this, pulPID[i]);
    // Go on after a failure so that the other PIDs are still unmapped; the caller gets the last
    // failure.
    if (FAILED(hr)) result = hr;
  }
  return result;
}

HRESULT CMpeg2DemuxOutputPin::EnumPIDMap(IEnumPIDMap** pIEnumPIDMap) {
  if (!pIEnumPIDMap) return E_POINTER;
  auto* e = new CEnumPIDMap(m_pDemux->PidMapOf(this));
  // This reference becomes the caller's, who has to release the enumerator.
  e->AddRef();
  *pIEnumPIDMap = e;
  return S_OK;
}

HRESULT CMpeg2DemuxOutputPin::MapStreamId(ULONG ulStreamId, DWORD MediaSampleContent, ULONG ulSubstreamFilterValue,
                                          int32_t iDataOffset) {
  return m_pDemux->MapStreamId(this, ulStreamId, MediaSampleContent, ulSubstreamFilterValue, iDataOffset);
}

HRESULT CMpeg2DemuxOutputPin::UnmapStreamId(ULONG culStreamId, ULONG* pulStreamId) {
  if (!pulStreamId) return E_POINTER;
  HRESULT result = S_OK;
  for (ULONG i = 0; i < culStreamId; ++i) {
    HRESULT hr = m_pDemux->UnmapStreamId(this, pulStreamId[i]);
    if (FAILED(hr)) result = hr;
  }
  return result;
}

HRESULT CMpeg2DemuxOutputPin::EnumStreamIdMap(IEnumStreamIdMap** ppIEnumStreamIdMap) {
  if (!ppIEnumStreamIdMap) return E_POINTER;
  auto* e = new CEnumStreamIdMap(m_pDemux->StreamIdMapOf(this));
  e->AddRef();
  *ppIEnumStreamIdMap = e;
  return S_OK;
}

HRESULT CMpeg2DemuxOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() != m_offered.majortype) return S_FALSE;
  // An offer without a subtype takes any subtype of its major type; the format block is not
  // compared.
  if (m_offered.subtype != GUID_NULL && *pmt->Subtype() != m_offered.subtype) return S_FALSE;
  return S_OK;
}

HRESULT CMpeg2DemuxOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // There is one type to offer, at position 0.
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = m_offered;
  return S_OK;
}

void CMpeg2DemuxOutputPin::SetOfferedType(const AM_MEDIA_TYPE& mt) {
  m_offered = mt;
  // Lets enumerators opened on the previous type notice the change.
  IncrementTypeVersion();
}

HRESULT CMpeg2DemuxOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
  ALLOCATOR_PROPERTIES want = *pProp;
  // The incoming request is raised where needed but not cut: 65,536 bytes in 32 buffers becomes
  // 262,144 bytes in 32 buffers.
  want.cbBuffer = std::max(want.cbBuffer, kSampleBytes);
  want.cBuffers = std::max(want.cBuffers, kSampleCount);
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = pAlloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may grant less than was asked. Smaller samples still work because the copy loops
  // go by each sample's own size; the least accepted is one 188-byte transport packet.
  return actual.cbBuffer >= static_cast<LONG>(188) ? S_OK : E_FAIL;
}

DemuxStreamState* CMpeg2DemuxOutputPin::StateFor(ULONG pid) {
  auto& slot = m_states[pid];
  if (!slot) slot = std::make_unique<DemuxStreamState>();
  // This also resets a state that already existed, so mapping a PID again starts its assembly
  // afresh. The pin keeps ownership of the returned pointer.
  slot->Reset();
  return slot.get();
}

void CMpeg2DemuxOutputPin::DropState(ULONG pid) {
  auto it = m_states.find(pid);
  if (it == m_states.end()) return;
  // The reset has to come before the move, which leaves the map entry null.
  it->second->Reset();  // a delivery in progress on this PID stops there
  m_retired.push_back(std::move(it->second));
  m_states.erase(it);
}

void CMpeg2DemuxOutputPin::ResetStates() {
  for (auto& [pid, state] : m_states) state->Reset();
}

void CMpeg2DemuxOutputPin::DiscardPending() {
  // Releasing without Deliver drops the gathered bytes and lets go of the buffer.
  if (m_pending) m_pending->Release();
  m_pending = nullptr;
  m_pendingData = nullptr;
  m_pendingSize = m_pendingCapacity = 0;
}

void CMpeg2DemuxOutputPin::AppendBytes(const BYTE* data, size_t size, bool discontinuity) {
  if (!IsConnected()) return;
  // Input is cut to the room left. With 262,100 of 262,144 bytes filled and 188 arriving, the
  // first turn copies 44 and sends the sample, and the second puts the other 144 into a new one.
  while (size > 0) {
    if (!m_pending) {
      if (FAILED(GetDeliveryBuffer(&m_pending, nullptr, nullptr, 0)) || !m_pending) {
        m_pending = nullptr;
        return;  // downstream is stopping; the data has nowhere to go
      }
      m_pending->GetPointer(&m_pendingData);
      m_pendingCapacity = m_pending->GetSize();
      m_pendingSize = 0;
      m_pendingDiscontinuity = discontinuity;
    }
    size_t room = static_cast<size_t>(m_pendingCapacity - m_pendingSize);
    size_t take = std::min(room, size);
    std::memcpy(m_pendingData + m_pendingSize, data, take);
    m_pendingSize += static_cast<LONG>(take);
    data += take;
    size -= take;
    if (m_pendingSize == m_pendingCapacity) FlushPending();
  }
}

void CMpeg2DemuxOutputPin::FlushPending() {
  if (!m_pending) return;
  IMediaSample* sample = m_pending;
  // Cleared before Deliver, so that a DiscardPending call made during the delivery cannot release
  // the same sample twice.
  m_pending = nullptr;
  sample->SetActualDataLength(m_pendingSize);
  sample->SetDiscontinuity(m_pendingDiscontinuity);
  Deliver(sample);
  sample->Release();
  m_pendingData = nullptr;
  m_pendingSize = m_pendingCapacity = 0;
}

void CMpeg2DemuxOutputPin::DeliverUnit(const BYTE* data, size_t size, const REFERENCE_TIME* start,
                                       bool discontinuity, LONG sectionPid) {
  if (!IsConnected()) return;
  FlushPending();  // keep the order of what this pin sends
  bool first = true;
  // A unit larger than a sample is split: 600,000 bytes in samples of 262,144 go out as 262,144,
  // 262,144 and 75,712.
  while (size > 0) {
    IMediaSample* sample = nullptr;
    // Without a buffer the rest of the unit is dropped.
    if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0)) || !sample) return;
    BYTE* out = nullptr;
    sample->GetPointer(&out);
    size_t take = std::min(size, static_cast<size_t>(sample->GetSize()));
    std::memcpy(out, data, take);
    sample->SetActualDataLength(static_cast<LONG>(take));
    if (sectionPid >= 0) SetSectionPid(sample, static_cast<ULONG>(sectionPid));
    if (first) {
      // Only the first piece of a unit carries its time and starts a unit.
      if (start) {
        REFERENCE_TIME t = *start;
        sample->SetTime(&t, nullptr);
      }
      sample->SetSyncPoint(start != nullptr);
      sample->SetDiscontinuity(discontinuity);
    }
    Deliver(sample);
    sample->Release();
    data += take;
    size -= take;
    first = false;
  }
}
