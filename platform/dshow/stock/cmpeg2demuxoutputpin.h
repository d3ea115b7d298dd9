// CMpeg2DemuxOutputPin: one output of the demultiplexer with its PID map. It gathers
// packets or payload into one sample per input buffer and sends PES packets and sections
// as samples of their own.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <memory>
#include <vector>

#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/stock_interfaces.h"

class CMpeg2Demultiplexer;

// Assembly state of one PID on one pin (PES packet or section in progress).
struct DemuxStreamState {
  int lastCounter = -1;
  bool started = false;
  bool discontinuity = true;
  std::vector<BYTE> buffer;
  // Changes at every reset, so a delivery that called back into the PID map can tell.
  unsigned generation = 0;
  void Reset() {
    ++generation;
    lastCounter = -1;
    started = false;
    discontinuity = true;
    buffer.clear();
  }
};

class CMpeg2DemuxOutputPin : public CBaseOutputPin, public IMPEG2PIDMap {
 public:
  CMpeg2DemuxOutputPin(CMpeg2Demultiplexer* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                       const AM_MEDIA_TYPE& mt);
  ~CMpeg2DemuxOutputPin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT MapPID(ULONG culPID, ULONG* pulPID, MEDIA_SAMPLE_CONTENT MediaSampleContent) override;
  HRESULT UnmapPID(ULONG culPID, ULONG* pulPID) override;
  HRESULT EnumPIDMap(IEnumPIDMap** pIEnumPIDMap) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  void SetOfferedType(const AM_MEDIA_TYPE& mt);

  // Streaming side, under the demultiplexer's receive lock.
  // Shared with the route, so a state unmapped during a delivery outlives that delivery.
  std::shared_ptr<DemuxStreamState> StateFor(ULONG pid);
  void DropState(ULONG pid);
  void ResetStates();
  void AppendBytes(const BYTE* data, size_t size, bool discontinuity);
  void FlushPending();
  // One unit (a PES payload or a section) as sample(s) of its own.
  void DeliverUnit(const BYTE* data, size_t size, const REFERENCE_TIME* start, bool discontinuity);
  void DiscardPending();

 private:
  CMediaType m_offered;
  std::map<ULONG, std::shared_ptr<DemuxStreamState>> m_states;
  IMediaSample* m_pending = nullptr;
  BYTE* m_pendingData = nullptr;
  LONG m_pendingSize = 0;
  LONG m_pendingCapacity = 0;
  bool m_pendingDiscontinuity = false;
  CMpeg2Demultiplexer* m_pDemux;
};

CORVEXA_EXPORT_END
