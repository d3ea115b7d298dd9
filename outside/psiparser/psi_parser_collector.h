// The PSI parser filter's interfaces over a SectionCollector. The media-graph filter that
// feeds it packets or sections wraps this object; tests and tools feed it directly.
#pragma once

#include "platform/win32/export.h"
// Answers the queries of IPSIParserFilter2 and IPSITableArrival from one SectionCollector that the
// object owns. Data comes in through Collector(), and sections go out as PSISectionHandle values
// that the caller gives back. Sections are shared, reference-counted byte vectors, so a handle's
// bytes stay alive after the collector has replaced or dropped them. The typed release methods
// share one ReleaseHandle, while STT sections are kept in a list of their own.
CORVEXA_EXPORT_BEGIN

#include <map>
#include <mutex>

#include "interfaces/psi_parser_filter.h"
#include "outside/psiparser/section_collector.h"
#include "platform/com/object.h"

class CPSIParserCollector : public ComObject<IPSIParserFilter2, IPSITableArrival> {
 public:
  // A non-null outer makes this object part of an aggregate; the graph filter creates it that way
  // and lets go of it through its inner unknown.
  explicit CPSIParserCollector(IUnknown* outer = nullptr) : ComObject(outer) {}

  SectionCollector& Collector() { return collector_; }
  LONG EITReadState() const { return eitReadState_; }

  // The graph filter overrides this call and the start and stop of the scramble check: it runs the
  // version here first, then adjusts the PIDs it maps upstream.
  HRESULT ResetSections() override;
  // After success the graph filter copies count values from pids, so success must mean that pids
  // points at that many.
  HRESULT StartScrambleCheck(LONG count, const WORD* pids) override;
  HRESULT GetScrambleState(WORD pid, BOOL* scrambled) override;
  HRESULT StopScrambleCheck() override;
  HRESULT GetPATSection(DWORD reserved, PSISectionHandle* handle) override;
  HRESULT ReleasePATSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT GetPMTSection(WORD pmtPid, WORD programNumber, PSISectionHandle* handle) override;
  HRESULT ReleasePMTSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT ResetPMTSections() override;
  HRESULT GetNITSection(DWORD other, DWORD sectionNumber, PSISectionHandle* handle) override;
  HRESULT ReleaseNITSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT GetSDTSectionCount(DWORD other, LONG* count) override;
  HRESULT GetSDTSection(DWORD other, LONG index, PSISectionHandle* handle) override;
  HRESULT ReleaseSDTSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT GetEITTableState(BYTE tableId, LONG* state) override;
  HRESULT GetEITSection(BYTE tableId, BYTE sectionNumber, WORD serviceId, PSISectionHandle* handle) override;
  HRESULT ReleaseEITSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT SetEITReadState(LONG finished) override;
  HRESULT GetMGTSection(PSISectionHandle* handle) override;
  HRESULT ReleaseMGTSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT GetVCTSectionCount(LONG* count) override;
  HRESULT GetVCTSection(LONG index, PSISectionHandle* handle) override;
  HRESULT ReleaseVCTSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT GetSTTSection(PSISectionHandle* handle) override;
  HRESULT GetATSCEITSectionCount(WORD tableType, LONG* count) override;
  HRESULT GetATSCEITSection(WORD tableType, LONG index, WORD sourceId, PSISectionHandle* handle) override;
  HRESULT ReleaseATSCEITSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT SetATSCEITReadState(LONG finished) override;
  HRESULT GetETTSection(DWORD etmId, PSISectionHandle* handle) override;
  HRESULT ReleaseETTSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT SetATSCGuideReadState(LONG finished) override;
  HRESULT GetRRTSectionCount(LONG* count) override;
  HRESULT GetRRTSection(LONG index, PSISectionHandle* handle) override;
  HRESULT ReleaseRRTSection(PSISectionHandle* handle) override { return ReleaseHandle(handle); }
  HRESULT SetTableArrivalCallback(PSITableArrivalCallback callback, void* user) override;

 private:
  // The PID is passed beside the bytes because a section does not contain its own PID. A collector
  // lookup that finds nothing yields null bytes.
  HRESULT HandOut(WORD pid, const SectionBytes& bytes, PSISectionHandle* handle);
  // Two callers with the same section have two entries under one address, so a release may take
  // out just one of them; erasing by key would take both.
  HRESULT ReleaseHandle(PSISectionHandle* handle);

  SectionCollector collector_;
  std::mutex handlesLock_;
  // Sections handed out and not yet released, kept alive by the handle; one entry per
  // handle, as two callers may hold the same section.
  std::multimap<const BYTE*, SectionBytes> outstanding_;
  // The last STTs handed out: callers never release them.
  std::vector<SectionBytes> sttHandedOut_;
  LONG eitReadState_ = 1, atscEitReadState_ = 1, atscGuideReadState_ = 1;
};

CORVEXA_EXPORT_END
