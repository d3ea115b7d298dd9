// CMpeg2DemuxOutputPin: one output of the demultiplexer with its PID map. It gathers
// packets or payload into one sample per input buffer and sends PES packets and sections
// as samples of their own. On a program stream it maps stream ids instead.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <memory>
#include <vector>

#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/mpegts/pes_assembler.h"
#include "platform/mpegts/section_assembler.h"

class CMpeg2Demultiplexer;

// Assembly state of one PID on one pin (PES packet or section in progress).
struct DemuxStreamState {
  SectionAssembler sections;
  PesAssembler pes;
  // Changes at every reset, so a delivery that called back into the PID map can tell.
  unsigned generation = 0;
  void Reset() {
    ++generation;
    sections.Reset();
    pes.Reset();
  }
};

class CMpeg2DemuxOutputPin : public CBaseOutputPin, public IMPEG2PIDMap, public IMPEG2StreamIdMap {
 public:
  CMpeg2DemuxOutputPin(CMpeg2Demultiplexer* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                       const AM_MEDIA_TYPE& mt);
  ~CMpeg2DemuxOutputPin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT MapPID(ULONG culPID, ULONG* pulPID, MEDIA_SAMPLE_CONTENT MediaSampleContent) override;
  HRESULT UnmapPID(ULONG culPID, ULONG* pulPID) override;
  HRESULT EnumPIDMap(IEnumPIDMap** pIEnumPIDMap) override;

  HRESULT MapStreamId(ULONG ulStreamId, DWORD MediaSampleContent, ULONG ulSubstreamFilterValue,
                      int32_t iDataOffset) override;
  HRESULT UnmapStreamId(ULONG culStreamId, ULONG* pulStreamId) override;
  HRESULT EnumStreamIdMap(IEnumStreamIdMap** ppIEnumStreamIdMap) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  void SetOfferedType(const AM_MEDIA_TYPE& mt);

  // Streaming side, under the demultiplexer's receive lock.
  DemuxStreamState* StateFor(ULONG pid);
  // A state unmapped during a delivery must outlive that delivery: it is retired, and freed by
  // FreeRetiredStates between two input buffers.
  void DropState(ULONG pid);
  void FreeRetiredStates() {
    if (!m_retired.empty()) m_retired.clear();
  }
  void ResetStates();
  void AppendBytes(const BYTE* data, size_t size, bool discontinuity);
  void FlushPending();
  // One unit (a PES payload or a section) as sample(s) of its own.
  // A section names its PID (section_sample.h); `sectionPid` is negative for a PES payload.
  void DeliverUnit(const BYTE* data, size_t size, const REFERENCE_TIME* start, bool discontinuity,
                   LONG sectionPid = -1);
  void DiscardPending();

 private:
  CMediaType m_offered;
  std::map<ULONG, std::unique_ptr<DemuxStreamState>> m_states;
  std::vector<std::unique_ptr<DemuxStreamState>> m_retired;
  IMediaSample* m_pending = nullptr;
  BYTE* m_pendingData = nullptr;
  LONG m_pendingSize = 0;
  LONG m_pendingCapacity = 0;
  bool m_pendingDiscontinuity = false;
  CMpeg2Demultiplexer* m_pDemux;
};

CORVEXA_EXPORT_END
