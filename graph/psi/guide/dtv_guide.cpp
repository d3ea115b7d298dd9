/*
 * Serves guide records to a host from the PSI parser filter that the host supplies. A count call
 * clears one of the object's lists and refills it from the filter's tables, and the copy-by-index
 * calls then read that list, so an index holds only until the list is next filled or cleared. A
 * scan fills the same lists, but first waits for tables to arrive and then reports each record
 * through a callback. One recursive lock guards the lists and is held for nearly the whole scan. A
 * process-wide flag lets a stop call end a scan without needing that lock.
 */
#include "graph/psi/guide/dtv_guide.h"

#include <cstring>
#include <type_traits>

#include "graph/core/graph_log.h"
#include "platform/com/combase.h"
#include "platform/win32/clock.h"

namespace {

// The running scan's start value; 0 when none runs. One for the whole process.
std::atomic<LONG> scanFlag{0};

// The three DVB values must stay adjacent, since the checks for a DVB network test the range from
// kDVBT to kDVBC.
constexpr LONG kATSC = 1, kDVBT = 2, kDVBS = 3, kDVBC = 4;
// Selects the ATSC list and its parse function. The switches below treat every value other than
// the first three as kVersionWEx2, so a new version needs its own case in each of them.
constexpr int kVersionA = 0, kVersionW = 1, kVersionWEx = 2, kVersionWEx2 = 3;

template <typename Record>
Record ZeroedRecord() {
  static_assert(std::is_trivially_copyable_v<Record>);
  Record r;
  std::memset(&r, 0, sizeof r);
  return r;
}

template <typename Record>
void ZeroIfGiven(Record* r) {
  if (r) std::memset(r, 0, sizeof *r);
}

template <typename Record>
void Report(EPGScanCallback<Record> callback, LONG code, LONG param, const Record& record, void* context) {
  // A host may pass no callback; the scan then still runs and fills its list.
  if (callback) callback(code, param, 0, record, context);
}

// The callback takes a record with every code, so codes that have none send a zeroed one.
template <typename Record>
void ReportEmpty(EPGScanCallback<Record> callback, LONG code, LONG param, void* context) {
  Report(callback, code, param, ZeroedRecord<Record>(), context);
}

// Tested in the wait and report loops, so a stop takes effect at the next turn rather than at
// once.
bool Scanning() { return scanFlag.load() != 0; }

// Start only when no scan runs; a stop ends whichever scan runs.
bool TryStartScan(LONG value) {
  LONG idle = 0;
  // The swap from 0 is atomic, so of two threads starting together only one gets the scan. A start
  // value of 0 is stored as 1, because 0 means idle.
  return scanFlag.compare_exchange_strong(idle, value ? value : 1);
}

bool IsDVBFamily(REFIID riid) {
  return riid == IID_IDVBEPG || riid == IID_IDVBEPG2 || riid == IID_IDVBEPG3 || riid == IID_IDVBEPG4;
}
bool IsATSCFamily(REFIID riid) {
  return riid == IID_IATSCEPG || riid == IID_IATSCEPG2 || riid == IID_IATSCEPG3 || riid == IID_IATSCEPG4;
}

// Some ATSC lists wrap the record together with its caption summary, others hold it bare. The
// choice is made at compile time, and both ways give a reference into the list, valid only while
// the lock is held.
template <typename Entry>
const auto& RecordOf(const Entry& entry) {
  if constexpr (requires { entry.Record; }) {
    return entry.Record;
  } else {
    return entry;
  }
}

// A copy for the host: the caption slots never leave the object.
template <typename Record>
Record HandedOut(const Record& r) {
  Record copy = r;
  // Record types without a CaptionFlag member skip this block and are copied as they are.
  if constexpr (requires { copy.CaptionFlag; }) {
    // Only the copy is cleared; the listed record keeps its flag because FindCaptionSummary tests
    // it.
    copy.CaptionFlag = 0;
    copy.CaptionSummary = 0;
  }
  return copy;
}

}  // namespace

CDTVGuide::CDTVGuide(IDtvGuideHost& host, IUnknown* outer) : ComObject(outer), host_(host), rrt_(host) {}

CDTVGuide::~CDTVGuide() = default;

bool CDTVGuide::ScanRunning() { return Scanning(); }

// Which guide interfaces are offered depends on the host's network type at the time of the call:
// the DVB ones for terrestrial, satellite and cable, the ATSC ones for ATSC alone. Other
// interfaces go straight to the base class.
HRESULT CDTVGuide::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv) *ppv = nullptr;
  LONG type = host_.NetworkType();
  if (IsDVBFamily(riid) && (type < kDVBT || type > kDVBC)) return E_NOINTERFACE;
  if (IsATSCFamily(riid) && type != kATSC) return E_NOINTERFACE;
  return ComObject::NonDelegatingQueryInterface(riid, ppv);
}

ComPtr<IPSIParserFilter> CDTVGuide::Filter(bool* present) {
  ComPtr<IUnknown> unknown;
  // Attach takes over the reference that the host call returned instead of adding another.
  unknown.Attach(host_.PSIParserFilter());
  // Lets a caller tell a host without a filter from a filter that lacks the interface; the scans
  // answer E_POINTER for the first and E_FAIL for the second.
  if (present) *present = unknown != nullptr;
  ComPtr<IPSIParserFilter> filter;
  if (unknown) unknown->QueryInterface(IID_IPSIParserFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
  return filter;
}

void CDTVGuide::ClearGuideLists() {
  // While another thread scans, this waits until that scan has made its last report.
  std::lock_guard lock(guideLock_);
  dvbA_.clear();
  dvbW_.clear();
  dvbWEx_.clear();
  dvbWEx2_.clear();
  atscA_.clear();
  atscW_.clear();
  atscWEx_.clear();
  atscWEx2_.clear();
}

// ---- DVB scan

template <typename Record, typename List, typename Parse>
HRESULT CDTVGuide::ScanDVB(EPGScanCallback<Record> callback, BOOL start, LONG scope, LONG serviceId, void* context,
                           List& list, Parse parse) {
  bool present = false;
  ComPtr<IPSIParserFilter> filter = Filter(&present);
  if (!present) return E_POINTER;
  if (!filter) return E_FAIL;
  if (!host_.SignalPresent() || host_.GraphState() != 2) {
    ReportEmpty(callback, kEPGScanNotPossible, 0, context);
    return S_FALSE;
  }
  if (!start) {
    // The stop path returns before the lock is taken, as the scanning thread holds it. S_OK means
    // a scan was running; that scan then sends kEPGScanStopped from its own thread.
    return scanFlag.exchange(0) != 0 ? S_OK : S_FALSE;
  }
  // A start while another scan runs, even one on another object, returns S_FALSE without any
  // callback.
  if (!TryStartScan(start)) return S_FALSE;

  // Held during the callbacks too. The mutex is recursive, so a callback on this thread can call
  // the copy methods, while other threads wait.
  std::lock_guard lock(guideLock_);
  WORD sid = static_cast<WORD>(serviceId);
  ReportEmpty(callback, kEPGScanStarted, 0, context);
  list.clear();
  filter->SetEITReadState(0);

  // Scope 0 asks for present and following only, 1 for the schedule only, and 2 for both.
  if (scope == 0 || scope == 2) {
    LONG state = 0;
    HRESULT hr = filter->GetEITTableState(0x4E, &state);
    // A filter with no present/following table at all ends a present/following-only scan.
    if ((FAILED(hr) || state == 0) && scope == 0) {
      scanFlag = 0;
      ReportEmpty(callback, kEPGScanEnded, 0, context);
      return S_OK;
    }
    // Section 0 holds the present event and section 1 the following one. Each gets up to 10 tries
    // 100 ms apart, about a second. Only the arrival counts here, so the handle is released
    // unread.
    for (BYTE number = 0; number < 2 && Scanning(); ++number) {
      for (int attempt = 0; attempt < 10 && Scanning(); ++attempt) {
        PSISectionHandle handle{};
        if (filter->GetEITSection(0x4E, number, sid, &handle) == S_OK && handle.Section) {
          filter->ReleaseEITSection(&handle);
          break;
        }
        Sleep(100);
      }
    }
  }
  if (scope == 1 || scope == 2) {
    bool available = false;
    // Waits up to four times 500 ms, about two seconds, for the first schedule table. Without it
    // the schedule walk is skipped and the parse works with what the filter has.
    for (int attempt = 0; attempt < 4 && Scanning() && !available; ++attempt) {
      LONG state = 0;
      available = SUCCEEDED(filter->GetEITTableState(0x50, &state)) && (state == 1 || state == 2);
      if (!available) Sleep(500);
    }
    if (available) {
      EITInfo info;
      // Tries for up to about five seconds to get one section. On success info describes that
      // section, and the walk below reads its limits from there. A stop also ends the wait with
      // false.
      auto await = [&](BYTE table, BYTE number) {
        for (int attempt = 0; attempt < 10 && Scanning(); ++attempt) {
          if (FetchDVBEIT(filter.Get(), parser_, table, number, sid, info)) return true;
          Sleep(500);
        }
        return false;
      };
      if (await(0x50, 0)) {
        int lastTable = info.LastTableId, lastSection = info.LastSectionNumber;
        // A segment covers eight section numbers and may leave its last ones unused. With several
        // segments only the first section of each is awaited: segment 0 ending at 1 and a last
        // section of 24 give 0, 8, 16 and 24. A single segment is walked one by one.
        int step = info.SegmentLastSectionNumber != info.LastSectionNumber ? 8 : 1;
        bool walking = true;
        for (int table = 0x50; table <= lastTable && walking && Scanning(); ++table) {
          // The counters are int because a BYTE would wrap: with a last section of 255, number
          // goes from 248 to 256 and the loop ends.
          for (int number = 0; number <= lastSection && Scanning(); number += step) {
            bool got = await(static_cast<BYTE>(table), static_cast<BYTE>(number));
            if (got) {
              // Each table has its own last section number, so the limits follow the section just
              // received.
              lastTable = info.LastTableId;
              lastSection = info.LastSectionNumber;
            } else if (number == 0) {
              // A table whose first section does not arrive ends the walk, as later tables would
              // each cost the full wait too. A missing later section is just passed over.
              walking = false;
              break;
            }
          }
        }
      }
    }
  }
  // The waits above only gave the sections time to arrive; the records are built here in one go. A
  // scan stopped before this point leaves its list empty.
  if (Scanning()) parse(filter.Get(), parser_, sid, list);
  filter->SetEITReadState(1);
  // The size is read again on each turn, since a callback can re-enter through the recursive lock
  // and refill the list. A WEx2 record's Texts still belong to the list here, unlike those from
  // GetEPGServiceWEx2.
  for (size_t i = 0; i < list.size() && Scanning(); ++i) Report(callback, kEPGScanRecord, 1, list[i], context);
  ReportEmpty(callback, kEPGScanAllReported, 3, context);
  // The old flag value tells the two endings apart: still set means the scan ran to its end,
  // already 0 means a stop came in. The flag is cleared before the report, so a new scan can start
  // once the host hears of the end.
  if (scanFlag.exchange(0) != 0) {
    ReportEmpty(callback, kEPGScanEnded, 0, context);
  } else {
    ReportEmpty(callback, kEPGScanStopped, 0, context);
  }
  return S_OK;
}

HRESULT CDTVGuide::ScanEPGService(EPGScanCallback<DVBEPGService> callback, BOOL start, LONG scope, LONG serviceId,
                                  void* context) {
  return ScanDVB(callback, start, scope, serviceId, context, dvbA_, ParseDVBEPG);
}
HRESULT CDTVGuide::ScanEPGServiceW(EPGScanCallback<DVBEPGServiceW> callback, BOOL start, LONG scope, LONG serviceId,
                                   void* context) {
  return ScanDVB(callback, start, scope, serviceId, context, dvbW_, ParseDVBEPGW);
}
HRESULT CDTVGuide::ScanEPGServiceWEx(EPGScanCallback<DVBEPGServiceWEx> callback, BOOL start, LONG scope,
                                     LONG serviceId, void* context) {
  return ScanDVB(callback, start, scope, serviceId, context, dvbWEx_, ParseDVBEPGWEx);
}
HRESULT CDTVGuide::ScanEPGServiceWEx2(EPGScanCallback<DVBEPGServiceWEx2> callback, BOOL start, LONG scope,
                                      LONG serviceId, void* context) {
  return ScanDVB(callback, start, scope, serviceId, context, dvbWEx2_, ParseDVBEPGWEx2);
}

// ---- Counts (DVB and ATSC branch)

template <typename List, typename ParseDVB>
HRESULT CDTVGuide::CountDVBOrATSC(LONG* count, List& list, int atscVersion, ParseDVB parse) {
  if (!count) return E_POINTER;
  ComPtr<IPSIParserFilter> filter = Filter();
  if (!filter) return E_FAIL;
  LONG type = host_.NetworkType();
  // Hands over before the lock and the DVB list are touched; CountATSC does its own locking and
  // clearing. Every version but WEx2 has the host rebuild its program lists first.
  if (type == kATSC) return CountATSC(count, atscVersion, atscVersion != kVersionWEx2);
  if (type < kDVBT || type > kDVBC) return E_FAIL;

  std::lock_guard lock(guideLock_);
  // The read state stays 0 while the list is refilled and goes back to 1 after the last service.
  filter->SetEITReadState(0);
  list.clear();
  std::vector<LONG> services;
  // A cable multiplex's services are kept in the terrestrial records (the cable face converts them).
  if (type == kDVBT || type == kDVBC) {
    auto programs = host_.DVBTPrograms();
    // An empty program list is rebuilt here only while the host's parse timer is not running, and
    // is then read once more.
    if (programs.empty() && !host_.PSIParseTimerRunning()) {
      host_.RebuildProgramLists();
      programs = host_.DVBTPrograms();
    }
    // Still no programs after that: the current program alone supplies the service, so its events
    // can be listed all the same.
    if (programs.empty()) {
      services.push_back(host_.CurrentDVBTProgram().SID);
    } else {
      for (const auto& p : programs) services.push_back(p.SID);
    }
  } else if (type == kDVBS) {
    auto programs = host_.DVBSPrograms();
    if (programs.empty() && !host_.PSIParseTimerRunning()) {
      host_.RebuildProgramLists();
      programs = host_.DVBSPrograms();
    }
    if (programs.empty()) {
      services.push_back(host_.CurrentDVBSProgram().SID);
    } else {
      for (const auto& p : programs) services.push_back(p.SID);
    }
  }
  // Each parse appends, so the records lie in the order of the services, and the indexes given to
  // the copy calls follow that order.
  for (LONG sid : services) parse(filter.Get(), parser_, static_cast<WORD>(sid), list);
  filter->SetEITReadState(1);
  *count = static_cast<LONG>(list.size());
  return S_OK;
}

size_t CDTVGuide::ATSCListSize(int version) {
  switch (version) {
    case kVersionA: return atscA_.size();
    case kVersionW: return atscW_.size();
    case kVersionWEx: return atscWEx_.size();
    default: return atscWEx2_.size();
  }
}

// Appends to the chosen list without locking, so the caller must hold guideLock_.
void CDTVGuide::ParseATSCVersion(IPSIParserFilter* filter, int version, LONG programNumber) {
  switch (version) {
    case kVersionA: ParseATSCEPG(filter, parser_, programNumber, atscA_); break;
    case kVersionW: ParseATSCEPGW(filter, parser_, programNumber, atscW_); break;
    case kVersionWEx: ParseATSCEPGWEx(filter, parser_, rrt_, programNumber, atscWEx_); break;
    default: ParseATSCEPGWEx2(filter, parser_, programNumber, atscWEx2_); break;
  }
}

HRESULT CDTVGuide::CountATSC(LONG* count, int version, bool rebuildPrograms) {
  if (!count) return E_POINTER;
  ComPtr<IPSIParserFilter> filter = Filter();
  if (!filter) return E_FAIL;
  std::lock_guard lock(guideLock_);
  filter->SetATSCEITReadState(0);
  filter->SetATSCGuideReadState(0);
  switch (version) {
    case kVersionA: atscA_.clear(); break;
    case kVersionW: atscW_.clear(); break;
    case kVersionWEx: atscWEx_.clear(); break;
    default: atscWEx2_.clear(); break;
  }
  if (rebuildPrograms) host_.RebuildProgramLists();
  auto programs = host_.ATSCPrograms();
  // With no program list, the current program alone is parsed.
  if (programs.empty()) {
    ParseATSCVersion(filter.Get(), version, host_.CurrentATSCProgram().ProgramNumber);
  } else {
    for (const auto& p : programs) ParseATSCVersion(filter.Get(), version, p.ProgramNumber);
  }
  filter->SetATSCEITReadState(1);
  filter->SetATSCGuideReadState(1);
  *count = static_cast<LONG>(ATSCListSize(version));
  return S_OK;
}

HRESULT CDTVGuide::GetEPGServiceCount(LONG* count) { return CountDVBOrATSC(count, dvbA_, kVersionA, ParseDVBEPG); }
HRESULT CDTVGuide::GetEPGServiceCountW(LONG* count) { return CountDVBOrATSC(count, dvbW_, kVersionW, ParseDVBEPGW); }
HRESULT CDTVGuide::GetEPGServiceCountWEx(LONG* count) {
  LogMessage(1, "[DTV][GetEPGServiceCountWEx][ENTRY]");
  // Through ATSC this count fills the W list, which the W and WEx counts share.
  return CountDVBOrATSC(count, dvbWEx_, kVersionW, ParseDVBEPGWEx);
}
HRESULT CDTVGuide::GetEPGServiceCountWEx2(LONG* count) {
  return CountDVBOrATSC(count, dvbWEx2_, kVersionWEx2, ParseDVBEPGWEx2);
}
HRESULT CDTVGuide::GetAtscEPGServiceCountWEx(LONG* count) {
  // Tested ahead of the count pointer, so without a filter even a null count gives E_FAIL. From
  // here the ATSC path is taken whatever the network type.
  if (!Filter()) return E_FAIL;
  return CountATSC(count, kVersionWEx, true);
}
HRESULT CDTVGuide::GetAtscEPGServiceCountWEx2(LONG* count) {
  if (!Filter()) return E_FAIL;
  return CountATSC(count, kVersionWEx2, true);
}

// ---- Copies by index

namespace {

template <typename List, typename Record>
HRESULT CopyByIndex(std::recursive_mutex& lock, const List& list, LONG index, Record* record) {
  if (!record) return E_POINTER;
  std::lock_guard guard(lock);
  // Cleared before the index test, so a caller with a bad index gets a zeroed record rather than
  // its old contents.
  std::memset(record, 0, sizeof *record);
  // S_FALSE is a success code, so a caller must compare with S_OK to know that a record was
  // copied.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return S_FALSE;
  *record = HandedOut(RecordOf(list[index]));
  return S_OK;
}

}  // namespace

HRESULT CDTVGuide::GetEPGService(LONG index, DVBEPGService* record) {
  return CopyByIndex(guideLock_, dvbA_, index, record);
}
HRESULT CDTVGuide::GetEPGServiceW(LONG index, DVBEPGServiceW* record) {
  return CopyByIndex(guideLock_, dvbW_, index, record);
}
HRESULT CDTVGuide::GetEPGServiceWEx(LONG index, DVBEPGServiceWEx* record) {
  LogMessage(1, "[DTV][GetEPGServiceWEx][ENTRY]");
  return CopyByIndex(guideLock_, dvbWEx_, index, record);
}
// Does not use CopyByIndex because this record points to its texts: a plain copy would share
// memory that the list frees when it is cleared.
HRESULT CDTVGuide::GetEPGServiceWEx2(LONG index, DVBEPGServiceWEx2* record) {
  if (!record) return E_POINTER;
  std::lock_guard lock(guideLock_);
  std::memset(record, 0, sizeof *record);
  if (index < 0 || static_cast<size_t>(index) >= dvbWEx2_.size()) return S_FALSE;
  *record = dvbWEx2_[index];
  // The caller gets its own texts; without memory for them, none.
  record->Texts = CopyEventTexts(dvbWEx2_[index].Texts, dvbWEx2_[index].TextCount);
  // A count above zero beside a null pointer would lead the caller to read through it.
  if (!record->Texts) record->TextCount = 0;
  return S_OK;
}
HRESULT CDTVGuide::GetAtscEPGService(LONG index, ATSCEPGService* record) {
  return CopyByIndex(guideLock_, atscA_, index, record);
}
HRESULT CDTVGuide::GetAtscEPGServiceW(LONG index, ATSCEPGServiceW* record) {
  return CopyByIndex(guideLock_, atscW_, index, record);
}
HRESULT CDTVGuide::GetAtscEPGServiceWEx(LONG index, ATSCEPGServiceWEx* record) {
  LogMessage(1, "[CDTVBuildGraph][GetAtscEPGServiceWEx][ENTRY] Index = %d", index);
  // Reads the list filled by GetAtscEPGServiceCountWEx and the WEx scan, not the one that
  // GetEPGServiceCountWEx fills on ATSC.
  return CopyByIndex(guideLock_, atscWEx_, index, record);
}
HRESULT CDTVGuide::GetAtscEPGServiceWEx2(LONG index, ATSCEPGServiceWEx2* record) {
  LogMessage(1, "[CDTVBuildGraph][GetAtscEPGServiceWEx2][ENTRY] Index = %d", index);
  return CopyByIndex(guideLock_, atscWEx2_, index, record);
}

// ---- DVB present and following

template <typename Record, typename Append>
HRESULT CDTVGuide::PresentFollowing(Record* present, Record* following, Append append) {
  // Either pointer may be null; that event is then left out and the other is still delivered.
  ZeroIfGiven(present);
  ZeroIfGiven(following);
  ComPtr<IPSIParserFilter> filter = Filter();
  if (!filter) return E_FAIL;
  // Cable falls under the terrestrial branch, since its services are kept in the terrestrial
  // records.
  LONG sid = host_.NetworkType() == kDVBS ? host_.CurrentDVBSProgram().SID : host_.CurrentDVBTProgram().SID;
  using List = std::conditional_t<std::is_same_v<Record, DVBEPGServiceWEx2>, DVBEPGServiceWEx2List, GuideList<Record>>;
  // A list private to this call, so no lock is needed and the indexes of the shared lists stay
  // valid.
  List list;
  EITInfo info;
  for (BYTE number = 0; number < 2; ++number) {
    if (FetchDVBEIT(filter.Get(), parser_, 0x4E, number, static_cast<WORD>(sid), info, DvbTextFormsOf<List>())) {
      append(info, list);
    }
  }
  // Positions, with -1 for none. A null output pointer keeps its position at -1, so the texts of
  // that record stay with the list and are freed by it. If several records have the same kind, the
  // last one is used.
  int presentAt = -1, followingAt = -1;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].EventKind == 0 && present) presentAt = static_cast<int>(i);
    if (list[i].EventKind == 1 && following) followingAt = static_cast<int>(i);
  }
  if (presentAt >= 0) *present = list[presentAt];
  if (followingAt >= 0) *following = list[followingAt];
  if constexpr (std::is_same_v<Record, DVBEPGServiceWEx2>) {
    // The texts handed out now belong to the caller; the private list frees the rest.
    for (size_t i = 0; i < list.size(); ++i) {
      // Without this the list's destructor would free texts that the caller has just received.
      if (static_cast<int>(i) == presentAt || static_cast<int>(i) == followingAt) list[i].Texts = nullptr;
    }
  }
  // One event found is enough for S_OK; the other record then stays zeroed.
  return list.empty() ? S_FALSE : S_OK;
}

HRESULT CDTVGuide::GetPresentFollowingEPG(DVBEPGService* present, DVBEPGService* following) {
  return PresentFollowing(present, following, AppendEPGServices);
}
HRESULT CDTVGuide::GetPresentFollowingEPGW(DVBEPGServiceW* present, DVBEPGServiceW* following) {
  return PresentFollowing(present, following, AppendEPGServicesW);
}
HRESULT CDTVGuide::GetPresentFollowingEPGWEx(DVBEPGServiceWEx* present, DVBEPGServiceWEx* following) {
  return PresentFollowing(present, following, AppendEPGServicesWEx);
}
HRESULT CDTVGuide::GetPresentFollowingEPGWEx2(DVBEPGServiceWEx2* present, DVBEPGServiceWEx2* following) {
  return PresentFollowing(present, following, AppendEPGServicesWEx2);
}

HRESULT CDTVGuide::GetDvbCurrentEPGService(LONG index, DVBEPGServiceWEx2* present, DVBEPGServiceWEx2* following) {
  LONG streams = host_.SubProgramStreamCount();
  if (streams <= 0) return E_POINTER;
  if (index < 0 || index >= streams) return E_FAIL;
  LogMessage(1, "[CDTVBuildGraph][GetDvbCurrentEPGService][ENTRY]");
  ZeroIfGiven(present);
  ZeroIfGiven(following);
  // Both records are required here, but the test comes after the clearing, so a single given
  // record is still zeroed.
  if (!present || !following) return E_POINTER;
  LONG count = 0;
  // Called to refill dvbWEx2_, which is searched below; the count itself is not used.
  GetEPGServiceCountWEx2(&count);
  LONG programNumber = 0;
  // From here on S_OK does not mean an event was found: an unknown or unlisted program also
  // returns it, with both records zeroed.
  if (!host_.SubProgramNumber(index, &programNumber)) return S_OK;
  // The service must be one of the front end's own list: a satellite card's services are in the
  // DVB-S list (the terrestrial one is stale or empty there), cable's in the terrestrial one.
  bool listed = false;
  if (host_.NetworkType() == kDVBS) {
    for (const auto& program : host_.DVBSPrograms()) listed = listed || program.SID == programNumber;
  } else {
    for (const auto& program : host_.DVBTPrograms()) listed = listed || program.SID == programNumber;
  }
  if (!listed) return S_OK;
  std::lock_guard lock(guideLock_);
  for (const auto& r : dvbWEx2_) {
    if (r.ServiceID != programNumber) continue;
    // A ServiceID of 0 marks present as free, as it was zeroed above. The service's first record
    // thus goes to present and its second to following, in list order and without looking at the
    // times.
    DVBEPGServiceWEx2* slot = present->ServiceID == 0 ? present : following;
    *slot = r;
    slot->Texts = nullptr;
    if (slot == following) break;
  }
  return S_OK;
}

// ---- ATSC scan

template <typename Record, typename List, typename Parse>
HRESULT CDTVGuide::ScanATSC(EPGScanCallback<Record> callback, BOOL start, LONG programNumber, void* context,
                            List& list, int version, Parse) {
  bool present = false;
  ComPtr<IPSIParserFilter> filter = Filter(&present);
  if (!present) return E_POINTER;
  if (!filter) return E_FAIL;
  if (!host_.SignalPresent() || host_.GraphState() != 2) {
    ReportEmpty(callback, kEPGScanNotPossible, 0, context);
    return S_FALSE;
  }
  if (!start) return scanFlag.exchange(0) != 0 ? S_OK : S_FALSE;
  if (!TryStartScan(start)) return S_FALSE;

  std::lock_guard lock(guideLock_);
  ReportEmpty(callback, kEPGScanStarted, 0, context);
  list.clear();
  MGTInfo mgt;
  VCTInfo vct;
  bool haveMgt = FetchMGT(filter.Get(), parser_, mgt);
  // The result is not needed: without channels nothing below is waited for, and the scan ends with
  // no records.
  FetchFirstVCT(filter.Get(), parser_, vct);
  // Without the MGT there is no list of event tables to follow, so the scan gives up after having
  // reported its start.
  if (!haveMgt) {
    scanFlag = 0;
    ReportEmpty(callback, kEPGScanNotPossible, 0, context);
    return S_FALSE;
  }
  filter->SetATSCEITReadState(0);
  filter->SetATSCGuideReadState(0);
  for (const MGTTable& table : mgt.Tables) {
    // Only the first ten event tables are waited for. The parse below covers the full range and
    // takes in later tables that are already there.
    if (table.TableType < 0x0100 || table.TableType > 0x0109) continue;
    for (const VCTChannel& channel : vct.Channels) {
      if (channel.ProgramNumber != programNumber) continue;
      // Up to six tries 500 ms apart, about three seconds for each table and matching channel.
      // With one channel and all ten tables absent that comes to some 30 seconds.
      for (int attempt = 0; attempt < 6 && Scanning(); ++attempt) {
        LONG sections = 0;
        if (SUCCEEDED(filter->GetATSCEITSectionCount(table.TableType, &sections)) && sections != 0) break;
        Sleep(500);
      }
    }
  }
  // The parse picks its list by version while the reports below read the list parameter, so
  // callers must pass a matching pair, such as atscW_ with kVersionW.
  if (Scanning()) ParseATSCVersion(filter.Get(), version, programNumber);
  filter->SetATSCEITReadState(1);
  filter->SetATSCGuideReadState(1);
  for (size_t i = 0; i < list.size() && Scanning(); ++i) {
    // Sends a copy without the caption slots, as the copy-by-index calls do.
    Report(callback, kEPGScanRecord, 1, HandedOut(RecordOf(list[i])), context);
  }
  ReportEmpty(callback, kEPGScanAllReported, 3, context);
  if (scanFlag.exchange(0) != 0) {
    ReportEmpty(callback, kEPGScanEnded, 0, context);
  } else {
    ReportEmpty(callback, kEPGScanStopped, 0, context);
  }
  return S_OK;
}

HRESULT CDTVGuide::ScanAtscEPGService(EPGScanCallback<ATSCEPGService> callback, BOOL start, LONG programNumber,
                                      void* context) {
  return ScanATSC(callback, start, programNumber, context, atscA_, kVersionA, 0);
}
HRESULT CDTVGuide::ScanAtscEPGServiceW(EPGScanCallback<ATSCEPGServiceW> callback, BOOL start, LONG programNumber,
                                       void* context) {
  return ScanATSC(callback, start, programNumber, context, atscW_, kVersionW, 0);
}
HRESULT CDTVGuide::ScanAtscEPGServiceWEx(EPGScanCallback<ATSCEPGServiceWEx> callback, BOOL start, LONG programNumber,
                                         void* context) {
  return ScanATSC(callback, start, programNumber, context, atscWEx_, kVersionWEx, 0);
}
HRESULT CDTVGuide::ScanAtscEPGServiceWEx2(EPGScanCallback<ATSCEPGServiceWEx2> callback, BOOL start,
                                          LONG programNumber, void* context) {
  return ScanATSC(callback, start, programNumber, context, atscWEx2_, kVersionWEx2, 0);
}

// ---- ATSC running and next event

template <typename Record, typename List>
HRESULT CDTVGuide::CurrentATSC(Record* now, Record* next, List& list, LONG programNumber,
                               HRESULT (CDTVGuide::*rebuild)(LONG*)) {
  ZeroIfGiven(now);
  ZeroIfGiven(next);
  if (!now || !next) return E_POINTER;
  // The rebuild method must be the count call that fills the list passed in, or the search below
  // would run over old records.
  LONG count = 0;
  (this->*rebuild)(&count);
  ComPtr<IPSIParserFilter> filter = Filter();
  if (!filter) return E_FAIL;
  LONG time = ReadSTTNow(filter.Get(), parser_);
  bool known = false;
  for (const auto& p : host_.ATSCPrograms()) known = known || p.ProgramNumber == programNumber;
  // An unlisted program gives S_OK with both records zeroed, so callers must look at ProgramNumber
  // to see whether an event was found.
  if (!known) return S_OK;
  std::lock_guard lock(guideLock_);
  for (const auto& entry : list) {
    const auto& r = RecordOf(entry);
    // A nonzero ProgramNumber marks a record as filled, which works because both were zeroed at
    // the start.
    if (now->ProgramNumber != 0 && next->ProgramNumber != 0) break;
    if (r.ProgramNumber != programNumber) continue;
    if (now->ProgramNumber == 0) {
      // Both ends count as running. With events from 100 to 200 and from 200 to 300, time 200
      // gives the first as now and the second as next. Next is simply the program's following
      // record in the list, so it stays zeroed when no event is running.
      if (r.StartTime <= time && time <= r.EndTime) *now = HandedOut(r);
    } else if (next->ProgramNumber == 0) {
      *next = HandedOut(r);
    }
  }
  return S_OK;
}

HRESULT CDTVGuide::GetCurrentEPGService(ATSCEPGService* now, ATSCEPGService* next) {
  // The count call fills atscA_ only while the host's network type is ATSC.
  return CurrentATSC(now, next, atscA_, host_.CurrentATSCProgram().ProgramNumber, &CDTVGuide::GetEPGServiceCount);
}
HRESULT CDTVGuide::GetCurrentEPGServiceW(ATSCEPGServiceW* now, ATSCEPGServiceW* next) {
  return CurrentATSC(now, next, atscW_, host_.CurrentATSCProgram().ProgramNumber, &CDTVGuide::GetEPGServiceCountW);
}
HRESULT CDTVGuide::GetCurrentEPGServiceWEx(ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next) {
  return GetAtscCurrentEPGServiceWEx(now, next);
}
HRESULT CDTVGuide::GetAtscCurrentEPGServiceWEx(ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next) {
  return CurrentATSC(now, next, atscWEx_, host_.CurrentATSCProgram().ProgramNumber,
                     &CDTVGuide::GetAtscEPGServiceCountWEx);
}
HRESULT CDTVGuide::GetCurrentEPGServiceWEx2(ATSCEPGServiceWEx2* now, ATSCEPGServiceWEx2* next) {
  return CurrentATSC(now, next, atscWEx2_, host_.CurrentATSCProgram().ProgramNumber,
                     &CDTVGuide::GetAtscEPGServiceCountWEx2);
}

HRESULT CDTVGuide::GetAtscCurrentEPGService(LONG index, ATSCEPGServiceWEx* now, ATSCEPGServiceWEx* next) {
  LogMessage(1, "[CDTVBuildGraph][GetAtscCurrentEPGService][ENTRY]");
  LONG streams = host_.SubProgramStreamCount();
  // No streams gives E_POINTER and an index outside them E_FAIL, both before the caller's records
  // are touched.
  if (streams <= 0) return E_POINTER;
  if (index < 0 || index >= streams) return E_FAIL;
  LONG programNumber = 0;
  host_.SubProgramNumber(index, &programNumber);
  return CurrentATSC(now, next, atscWEx_, programNumber, &CDTVGuide::GetAtscEPGServiceCountWEx);
}

HRESULT CDTVGuide::GetAtscCurrentEPGService2(LONG index, ATSCEPGServiceWEx2* now, ATSCEPGServiceWEx2* next) {
  LogMessage(1, "[CDTVBuildGraph][GetAtscCurrentEPGService][ENTRY]");
  LONG streams = host_.SubProgramStreamCount();
  if (streams <= 0) return E_POINTER;
  if (index < 0 || index >= streams) return E_FAIL;
  LONG programNumber = 0;
  host_.SubProgramNumber(index, &programNumber);
  return CurrentATSC(now, next, atscWEx2_, programNumber, &CDTVGuide::GetAtscEPGServiceCountWEx2);
}

// Searches the lists as the last count or scan left them and does not refill them. On failure the
// caller's summary is left unchanged.
HRESULT CDTVGuide::FindCaptionSummary(LONG programNumber, LONG now, ATSCCaptionSummary* summary) {
  if (!summary) return E_POINTER;
  std::lock_guard lock(guideLock_);
  auto search = [&](const auto& list) {
    for (const auto& entry : list) {
      const auto& r = entry.Record;
      // Start and end both count as running, as in CurrentATSC.
      if (r.ProgramNumber != programNumber || r.StartTime > now || r.EndTime < now) continue;
      // The first running record decides for its list.
      if (r.CaptionFlag != 1 || !entry.Caption) return false;
      *summary = *entry.Caption;
      return true;
    }
    return false;
  };
  // The WEx list is asked only when the WEx2 list gives no summary, either because no record is
  // running there or because the running one has none.
  return search(atscWEx2_) || search(atscWEx_) ? S_OK : E_FAIL;
}
