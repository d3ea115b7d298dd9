// CPSIParserFilter: the PSI parser as a media-graph filter. Its one input pin "Input" takes
// either the demultiplexer's section output (one whole section per sample, its PID in the
// sample's media time: platform/dshow/stock/section_sample.h) or a transport stream (188-byte
// packets), feeds a SectionCollector, and answers IPSIParserFilter, IPSIParserFilter2 and
// IPSITableArrival through an aggregated CPSIParserCollector, under the filter's identity.
//
// On a section input whose upstream pin has a PID map, the filter maps what it needs
// itself: the fixed table PIDs (PAT, NIT, SDT, EIT, ATSC base) at connection, each PMT PID
// the PAT names and the ATSC EIT and ETT PIDs the MGT names as sections, and the PIDs under a
// scrambling check as whole packets (scrambling shows in packet headers only).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "outside/psiparser/psi_parser_collector.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/core/stock_interfaces.h"

class CPSIParserFilter;

class CPSIParserInputPin final : public CBaseInputPin {
 public:
  CPSIParserInputPin(CPSIParserFilter* pFilter, CCritSec* pLock, HRESULT* phr);

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;

 private:
  CPSIParserFilter* m_pParser;
};

// Creates the filter's class object and registers it in this process under
// CLSID_CorvexaPSIParserFilter; later calls do nothing. The graph calls it before creating
// the filter with CoCreateInstance.
HRESULT RegisterPsiParserFilter();

class CPSIParserFilter final : public CCritSec, public CBaseFilter {
 public:
  static constexpr const char16_t* kPinName = u"Input";

  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  CPSIParserFilter(IUnknown* pUnkOuter, HRESULT* phr);
  ~CPSIParserFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  SectionCollector& Collector();
  // PIDs mapped on the upstream pin by this filter, with their content.
  std::map<ULONG, MEDIA_SAMPLE_CONTENT> MappedPids() const;

 private:
  friend class CPSIParserInputPin;
  class Interfaces;

  // Pin side.
  HRESULT Connected(const CMediaType& mt, IPin* upstream);
  void Disconnected();
  // `sectionPid`: the PID a section sample names, negative for packets.
  void Feed(const BYTE* data, size_t size, LONG sectionPid);
  void EndOfStreamArrived();
  void FlushArrived();

  // Interface side (called after the collector acted).
  void SectionsReset();
  void ScrambleCheckStarted(const std::vector<WORD>& pids);
  void ScrambleCheckStopped();

  // Maps on the upstream pin what the PAT and MGT now name; never remaps a mapped PID.
  void FollowTables();
  void MapPids(const std::vector<ULONG>& pids, MEDIA_SAMPLE_CONTENT content);
  void UnmapPids(const std::vector<ULONG>& pids);
  void SendCompleteIfDue();

  std::unique_ptr<CPSIParserInputPin> m_pInput;
  Interfaces* m_pInterfaces = nullptr;  // aggregated; its inner reference is ours

  bool m_sectionInput = false;  // set at connection, read on the streaming thread

  mutable std::mutex m_mapLock;  // never held while calling the upstream pin
  ComPtr<IMPEG2PIDMap> m_pidMap;
  std::map<ULONG, MEDIA_SAMPLE_CONTENT> m_mapped;
  std::set<ULONG> m_scrambleMapped;
  SectionBytes m_followedPat, m_followedMgt;

  std::mutex m_eosLock;
  bool m_eosPending = false;
  bool m_completeSent = false;
};

CORVEXA_EXPORT_END
