#include "outside/psiparser/psi_parser_graph_filter.h"

#include <mutex>
#include <new>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/stock/section_sample.h"

namespace {

constexpr ULONG kNullPid = kTsNullPid;
// The tables every stream may carry on fixed PIDs: PAT, NIT, SDT, DVB EIT, ATSC base.
constexpr ULONG kFixedPids[] = {SectionCollector::kPatPid, SectionCollector::kNitPid, SectionCollector::kSdtPid,
                                SectionCollector::kEitPid, SectionCollector::kPsipBasePid};

bool IsFixedPid(ULONG pid) {
  for (ULONG fixed : kFixedPids)
    if (pid == fixed) return true;
  return false;
}

bool IsSectionType(const AM_MEDIA_TYPE& mt) {
  return mt.majortype == MEDIATYPE_MPEG2_SECTIONS && (mt.subtype == MEDIASUBTYPE_MPEG2DATA || mt.subtype == GUID_NULL);
}

bool IsTransportType(const AM_MEDIA_TYPE& mt) {
  return mt.majortype == MEDIATYPE_Stream && mt.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT;
}

// The demultiplexer sends packets of a PID mapped for whole packets (the scrambling check) in
// samples of their own, never mixed with a section, and without a section's PID.
bool IsPacketRun(const BYTE* data, size_t size) {
  if (size == 0 || size % kTsPacketSize != 0) return false;
  for (size_t i = 0; i < size; i += kTsPacketSize)
    if (data[i] != 0x47) return false;
  return true;
}

size_t SectionEnd(const std::vector<BYTE>& s) {
  // Bytes before the CRC, bounded by what is there.
  if (s.size() < 3) return 0;
  size_t total = 3 + (((s[1] & 0x0F) << 8) | s[2]);
  if (total > s.size()) total = s.size();
  return total >= 4 ? total - 4 : 0;
}

// program_number -> PMT PID of a PAT section (program 0 names the NIT and is left out).
std::map<WORD, ULONG> PmtPidsOf(const SectionBytes& pat) {
  std::map<WORD, ULONG> out;
  if (!pat) return out;
  const auto& s = *pat;
  size_t end = SectionEnd(s);
  for (size_t i = 8; i + 4 <= end; i += 4) {
    WORD program = static_cast<WORD>((s[i] << 8) | s[i + 1]);
    ULONG pid = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
    if (program != 0) out[program] = pid;
  }
  return out;
}

// The PIDs of the ATSC EIT and ETT tables an MGT section lists.
std::vector<ULONG> GuidePidsOf(const SectionBytes& mgt) {
  std::vector<ULONG> out;
  if (!mgt) return out;
  const auto& s = *mgt;
  size_t end = SectionEnd(s);
  if (end < 11) return out;
  int tables = (s[9] << 8) | s[10];
  size_t i = 11;
  for (int n = 0; n < tables && i + 11 <= end; ++n) {
    WORD type = static_cast<WORD>((s[i] << 8) | s[i + 1]);
    ULONG pid = ((s[i + 2] & 0x1F) << 8) | s[i + 3];
    size_t descriptors = ((s[i + 9] & 0x0F) << 8) | s[i + 10];
    bool eit = type >= 0x0100 && type <= 0x017F;
    bool ett = (type >= 0x0200 && type <= 0x027F) || type == 0x0004;
    if (eit || ett) out.push_back(pid);
    i += 11 + descriptors;
  }
  return out;
}

}  // namespace

// The collector's interfaces, aggregated into the filter; the operations that change what
// the filter must receive tell the filter after the collector acted.
class CPSIParserFilter::Interfaces final : public CPSIParserCollector {
 public:
  Interfaces(IUnknown* outer, CPSIParserFilter* filter) : CPSIParserCollector(outer), filter_(filter) {}

  HRESULT ResetSections() override {
    HRESULT hr = CPSIParserCollector::ResetSections();
    filter_->SectionsReset();
    return hr;
  }
  HRESULT StartScrambleCheck(LONG count, const WORD* pids) override {
    HRESULT hr = CPSIParserCollector::StartScrambleCheck(count, pids);
    if (SUCCEEDED(hr)) filter_->ScrambleCheckStarted(std::vector<WORD>(pids, pids + count));
    return hr;
  }
  HRESULT StopScrambleCheck() override {
    HRESULT hr = CPSIParserCollector::StopScrambleCheck();
    filter_->ScrambleCheckStopped();
    return hr;
  }

 private:
  CPSIParserFilter* filter_;
};

// ---- input pin ----

CPSIParserInputPin::CPSIParserInputPin(CPSIParserFilter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin("CPSIParserInputPin", pFilter, pLock, phr, CPSIParserFilter::kPinName), m_pParser(pFilter) {}

HRESULT CPSIParserInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  return IsSectionType(*pmt) || IsTransportType(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPSIParserInputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 1) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = CMediaType(iPosition == 0 ? &MEDIATYPE_MPEG2_SECTIONS : &MEDIATYPE_Stream);
  pMediaType->SetSubtype(iPosition == 0 ? &MEDIASUBTYPE_MPEG2DATA : &MEDIASUBTYPE_MPEG2_TRANSPORT);
  return S_OK;
}

HRESULT CPSIParserInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  return m_pParser->Connected(m_mt, pReceivePin);
}

HRESULT CPSIParserInputPin::BreakConnect() {
  m_pParser->Disconnected();
  return CBaseInputPin::BreakConnect();
}

HRESULT CPSIParserInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;  // failures, and S_FALSE while flushing
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data)) || !data) return S_OK;
  LONG length = pSample->GetActualDataLength();
  ULONG pid = 0;
  bool hasPid = GetSectionPid(pSample, &pid);
  if (length > 0) m_pParser->Feed(data, static_cast<size_t>(length), hasPid ? static_cast<LONG>(pid) : -1);
  return S_OK;
}

HRESULT CPSIParserInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_pParser->EndOfStreamArrived();
  return S_OK;
}

HRESULT CPSIParserInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  m_pParser->FlushArrived();
  return hr;
}

// ---- filter ----

CUnknown* CPSIParserFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CPSIParserFilter(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CPSIParserFilter::CPSIParserFilter(IUnknown* pUnkOuter, HRESULT* phr)
    : CBaseFilter("CPSIParserFilter", pUnkOuter, this, CLSID_CorvexaPSIParserFilter, phr) {
  m_pInput.reset(new (std::nothrow) CPSIParserInputPin(this, this, phr));
  m_pInterfaces = new (std::nothrow) Interfaces(GetOwner(), this);
  if ((!m_pInput || !m_pInterfaces) && phr) *phr = E_OUTOFMEMORY;
}

CPSIParserFilter::~CPSIParserFilter() {
  if (m_pInterfaces) m_pInterfaces->GetInnerUnknown()->Release();
}

HRESULT CPSIParserFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IPSIParserFilter || riid == IID_IPSIParserFilter2 || riid == IID_IPSITableArrival) {
    if (!m_pInterfaces) return E_NOINTERFACE;
    return m_pInterfaces->NonDelegatingQueryInterface(riid, ppv);
  }
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CPSIParserFilter::GetPin(int n) { return n == 0 ? m_pInput.get() : nullptr; }

SectionCollector& CPSIParserFilter::Collector() { return m_pInterfaces->Collector(); }

std::map<ULONG, MEDIA_SAMPLE_CONTENT> CPSIParserFilter::MappedPids() const {
  std::lock_guard guard(m_mapLock);
  return m_mapped;
}

HRESULT CPSIParserFilter::Stop() {
  CAutoLock lock(this);
  HRESULT hr = CBaseFilter::Stop();
  std::lock_guard guard(m_eosLock);
  m_eosPending = false;
  m_completeSent = false;
  return hr;
}

HRESULT CPSIParserFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(this);
  HRESULT hr = CBaseFilter::Run(tStart);
  // An end of stream that arrived while paused is reported now.
  std::lock_guard guard(m_eosLock);
  if (SUCCEEDED(hr)) SendCompleteIfDue();
  return hr;
}

HRESULT CPSIParserFilter::Connected(const CMediaType& mt, IPin* upstream) {
  m_sectionInput = IsSectionType(mt);
  if (!m_sectionInput || !upstream) return S_OK;
  // A section source without a PID map (one that chose its PIDs itself) is fine too.
  ComPtr<IMPEG2PIDMap> map;
  if (FAILED(upstream->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))) || !map) return S_OK;
  std::vector<ULONG> fixed(std::begin(kFixedPids), std::end(kFixedPids));
  {
    std::lock_guard guard(m_mapLock);
    m_pidMap = map;
    m_mapped.clear();
    m_scrambleMapped.clear();
    m_followedPat = m_followedMgt = nullptr;
    for (ULONG pid : fixed) m_mapped[pid] = MEDIA_MPEG2_PSI;
  }
  HRESULT hr = map->MapPID(static_cast<ULONG>(fixed.size()), fixed.data(), MEDIA_MPEG2_PSI);
  if (FAILED(hr)) {
    std::lock_guard guard(m_mapLock);
    m_pidMap = nullptr;
    m_mapped.clear();
  }
  return hr;
}

void CPSIParserFilter::Disconnected() {
  ComPtr<IMPEG2PIDMap> map;
  std::vector<ULONG> pids;
  {
    std::lock_guard guard(m_mapLock);
    map = m_pidMap;
    m_pidMap = nullptr;
    for (const auto& [pid, content] : m_mapped) pids.push_back(pid);
    m_mapped.clear();
    m_scrambleMapped.clear();
    m_followedPat = m_followedMgt = nullptr;
  }
  // Leave the demultiplexer's pin as we found it.
  if (map && !pids.empty()) map->UnmapPID(static_cast<ULONG>(pids.size()), pids.data());
  m_sectionInput = false;
}

void CPSIParserFilter::Feed(const BYTE* data, size_t size, LONG sectionPid) {
  SectionCollector& collector = Collector();
  if (sectionPid >= 0)
    collector.PushSection(static_cast<WORD>(sectionPid), data, size);
  else if (!m_sectionInput || IsPacketRun(data, size))
    collector.PushPackets(data, size);
  // A section that does not say its PID cannot be filed: the same table id means different
  // tables on different PIDs. It is dropped.
  FollowTables();
}

void CPSIParserFilter::FollowTables() {
  SectionCollector& collector = Collector();
  SectionBytes pat = collector.PAT(), mgt = collector.MGT();
  std::vector<ULONG> psi;
  {
    std::lock_guard guard(m_mapLock);
    if (!m_pidMap || (pat == m_followedPat && mgt == m_followedMgt)) return;
    auto take = [&](ULONG pid, MEDIA_SAMPLE_CONTENT content, std::vector<ULONG>& list) {
      if (pid >= kNullPid || IsFixedPid(pid) || m_mapped.count(pid)) return;
      m_mapped[pid] = content;
      list.push_back(pid);
    };
    if (pat != m_followedPat)
      for (const auto& [program, pid] : PmtPidsOf(pat)) take(pid, MEDIA_MPEG2_PSI, psi);
    // Which EIT-n or ETT-n a section belongs to shows only in its PID, which comes with it.
    if (mgt != m_followedMgt)
      for (ULONG pid : GuidePidsOf(mgt)) take(pid, MEDIA_MPEG2_PSI, psi);
    m_followedPat = pat;
    m_followedMgt = mgt;
  }
  // Called on the streaming thread, inside the demultiplexer's delivery of a PAT or MGT
  // section: the PIDs mapped here are never the one being delivered (fixed PIDs are skipped).
  MapPids(psi, MEDIA_MPEG2_PSI);
}

void CPSIParserFilter::MapPids(const std::vector<ULONG>& pids, MEDIA_SAMPLE_CONTENT content) {
  if (pids.empty()) return;
  ComPtr<IMPEG2PIDMap> map;
  {
    std::lock_guard guard(m_mapLock);
    map = m_pidMap;
  }
  if (!map) return;
  std::vector<ULONG> list(pids);
  if (SUCCEEDED(map->MapPID(static_cast<ULONG>(list.size()), list.data(), content))) return;
  std::lock_guard guard(m_mapLock);
  for (ULONG pid : pids) m_mapped.erase(pid);
}

void CPSIParserFilter::UnmapPids(const std::vector<ULONG>& pids) {
  if (pids.empty()) return;
  ComPtr<IMPEG2PIDMap> map;
  {
    std::lock_guard guard(m_mapLock);
    map = m_pidMap;
  }
  std::vector<ULONG> list(pids);
  if (map) map->UnmapPID(static_cast<ULONG>(list.size()), list.data());
}

void CPSIParserFilter::SectionsReset() {
  // The PMT and guide PIDs belonged to the stream before: drop them and follow anew. They are
  // unmapped first and forgotten after: a table arriving in between finds them still in the
  // map and maps nothing, and the next one maps them again. Forgotten first, a PAT arriving
  // before the unmap had them mapped anew only to lose them to it, and the PMT never came.
  std::vector<ULONG> learnt;
  {
    std::lock_guard guard(m_mapLock);
    for (const auto& [pid, content] : m_mapped)
      if (!IsFixedPid(pid) && !m_scrambleMapped.count(pid)) learnt.push_back(pid);
  }
  UnmapPids(learnt);
  std::lock_guard guard(m_mapLock);
  for (ULONG pid : learnt)
    if (!m_scrambleMapped.count(pid)) m_mapped.erase(pid);
  m_followedPat = m_followedMgt = nullptr;
}

void CPSIParserFilter::ScrambleCheckStarted(const std::vector<WORD>& pids) {
  // Scrambling shows in packet headers: the watched PIDs come as whole packets.
  std::vector<ULONG> added;
  {
    std::lock_guard guard(m_mapLock);
    if (!m_pidMap) return;
    for (WORD pid : pids) {
      if (pid >= kNullPid || m_mapped.count(pid)) continue;
      m_mapped[pid] = MEDIA_TRANSPORT_PACKET;
      m_scrambleMapped.insert(pid);
      added.push_back(pid);
    }
  }
  MapPids(added, MEDIA_TRANSPORT_PACKET);
}

void CPSIParserFilter::ScrambleCheckStopped() {
  std::vector<ULONG> removed;
  {
    std::lock_guard guard(m_mapLock);
    for (ULONG pid : m_scrambleMapped) {
      m_mapped.erase(pid);
      removed.push_back(pid);
    }
    m_scrambleMapped.clear();
  }
  UnmapPids(removed);
}

void CPSIParserFilter::EndOfStreamArrived() {
  std::lock_guard guard(m_eosLock);
  m_eosPending = true;
  SendCompleteIfDue();
}

void CPSIParserFilter::FlushArrived() {
  std::lock_guard guard(m_eosLock);
  m_eosPending = false;
  m_completeSent = false;
}

void CPSIParserFilter::SendCompleteIfDue() {
  // A sink in the graph: the graph's completion waits for its end of stream too.
  if (m_eosPending && !m_completeSent && m_State == State_Running) {
    m_completeSent = true;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
}

// ---- registration ----

namespace {

const CFactoryTemplate kPsiParserTemplate = {u"Corvexa PSI Parser Filter", &CLSID_CorvexaPSIParserFilter,
                                             CPSIParserFilter::CreateInstance, nullptr, nullptr};

}  // namespace

HRESULT RegisterPsiParserFilter() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    auto* factory = new (std::nothrow) CClassFactory(&kPsiParserTemplate);
    if (!factory) {
      result = E_OUTOFMEMORY;
      return;
    }
    factory->AddRef();
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_CorvexaPSIParserFilter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                   &cookie);
    factory->Release();  // the runtime keeps its own reference
  });
  return result;
}
