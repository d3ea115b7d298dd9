/*
 * Gives the sections gathered by collector_ to callers as plain handles with HRESULT results. A
 * getter fetches a section as shared bytes, and HandOut fills the handle with a pointer into them
 * while outstanding_ holds a reference until ReleaseHandle. The system time table takes another
 * path: GetSTTSection keeps its own short list and needs no release. handlesLock_ guards both of
 * these stores.
 */
#include "outside/psiparser/psi_parser_collector.h"

namespace {
// With a ninth distinct section the oldest is let go, and a pointer to it may then dangle.
constexpr size_t kSttKept = 8;

// Points `handle` at `bytes`, which the caller keeps alive.
void Describe(WORD pid, const SectionBytes& bytes, PSISectionHandle* handle) {
  handle->Pid = pid;
  // Reads the first byte, so the section must be neither null nor empty; both callers test for
  // null first.
  handle->TableId = (*bytes)[0];
  handle->Length = static_cast<DWORD>(bytes->size());
  handle->Section = bytes->data();
}

// The tables that come as several sections: their count, and one by index (none when out of range).
HRESULT CountInto(const std::vector<SectionBytes>& all, LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(all.size());
  return S_OK;
}

// Returns a copy of the reference, which keeps the bytes alive after the caller's temporary vector
// is gone.
SectionBytes SectionAt(const std::vector<SectionBytes>& all, LONG index) {
  return index >= 0 && static_cast<size_t>(index) < all.size() ? all[index] : nullptr;
}
}  // namespace

// Clears the handle before looking at the section, so a caller that gets E_FAIL holds an empty
// handle and no old pointer.
HRESULT CPSIParserCollector::HandOut(WORD pid, const SectionBytes& bytes, PSISectionHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = PSISectionHandle{};
  if (!bytes) return E_FAIL;
  std::lock_guard guard(handlesLock_);
  Describe(pid, bytes, handle);
  // Keyed by the address that the handle carries, which is how ReleaseHandle finds the entry
  // again.
  outstanding_.emplace(bytes->data(), bytes);
  return S_OK;
}

HRESULT CPSIParserCollector::ReleaseHandle(PSISectionHandle* handle) {
  if (!handle) return E_POINTER;
  std::lock_guard guard(handlesLock_);
  // Only sections we handed out; a stale or foreign handle is refused.
  auto it = outstanding_.find(handle->Section);
  if (it == outstanding_.end()) return E_INVALIDARG;
  // This may free the bytes, so the caller's handle is cleared as well. Handles from GetSTTSection
  // are not entered here and do not need releasing.
  outstanding_.erase(it);
  *handle = PSISectionHandle{};
  return S_OK;
}

HRESULT CPSIParserCollector::ResetSections() {
  // Sections already handed out stay readable, because outstanding_ still holds them.
  collector_.Reset();
  return S_OK;
}

HRESULT CPSIParserCollector::SetTableArrivalCallback(PSITableArrivalCallback callback, void* user) {
  // The user pointer is stored with the callback and must stay valid until another call replaces
  // or removes it.
  if (callback)
    collector_.SetListTableListener([callback, user] { callback(user); });
  else
    collector_.SetListTableListener(nullptr);
  return S_OK;
}

HRESULT CPSIParserCollector::StartScrambleCheck(LONG count, const WORD* pids) {
  // A null array is fine with a count of 0: the range is then empty.
  if (count < 0 || (count > 0 && !pids)) return E_INVALIDARG;
  collector_.StartScrambleCheck(std::vector<WORD>(pids, pids + count));
  return S_OK;
}

HRESULT CPSIParserCollector::GetScrambleState(WORD pid, BOOL* scrambled) {
  if (!scrambled) return E_POINTER;
  *scrambled = collector_.IsScrambled(pid) ? TRUE : FALSE;
  return S_OK;
}

HRESULT CPSIParserCollector::StopScrambleCheck() {
  collector_.StopScrambleCheck();
  return S_OK;
}

HRESULT CPSIParserCollector::GetPATSection(DWORD, PSISectionHandle* handle) {
  return HandOut(SectionCollector::kPatPid, collector_.PAT(), handle);
}

HRESULT CPSIParserCollector::GetPMTSection(WORD pmtPid, WORD programNumber, PSISectionHandle* handle) {
  return HandOut(pmtPid, collector_.PMT(pmtPid, programNumber), handle);
}

HRESULT CPSIParserCollector::ResetPMTSections() {
  collector_.ResetPMTSections();
  return S_OK;
}

HRESULT CPSIParserCollector::GetNITSection(DWORD other, DWORD sectionNumber, PSISectionHandle* handle) {
  // Tested before the cast to BYTE, where 256 would wrap to 0 and fetch the wrong section. Going
  // through HandOut still clears the handle.
  if (sectionNumber > 255) return HandOut(0, nullptr, handle);
  return HandOut(SectionCollector::kNitPid, collector_.NIT(other ? 0x41 : 0x40, static_cast<BYTE>(sectionNumber)), handle);
}

HRESULT CPSIParserCollector::GetSDTSectionCount(DWORD other, LONG* count) {
  return CountInto(collector_.SDTs(other ? 0x46 : 0x42), count);
}

HRESULT CPSIParserCollector::GetSDTSection(DWORD other, LONG index, PSISectionHandle* handle) {
  // The list is fetched anew on each call, so it may have changed since the count was read; an
  // index now out of range ends in E_FAIL.
  SectionBytes s = SectionAt(collector_.SDTs(other ? 0x46 : 0x42), index);
  return HandOut(SectionCollector::kSdtPid, s, handle);
}

HRESULT CPSIParserCollector::GetEITTableState(BYTE tableId, LONG* state) {
  if (!state) return E_POINTER;
  *state = collector_.EITTableState(tableId);
  return S_OK;
}

HRESULT CPSIParserCollector::GetEITSection(BYTE tableId, BYTE sectionNumber, WORD serviceId, PSISectionHandle* handle) {
  return HandOut(SectionCollector::kEitPid, collector_.DVBEIT(tableId, sectionNumber, serviceId), handle);
}

HRESULT CPSIParserCollector::SetEITReadState(LONG finished) {
  eitReadState_ = finished;
  return S_OK;
}

HRESULT CPSIParserCollector::GetMGTSection(PSISectionHandle* handle) {
  return HandOut(SectionCollector::kPsipBasePid, collector_.MGT(), handle);
}

HRESULT CPSIParserCollector::GetVCTSectionCount(LONG* count) {
  return CountInto(collector_.VCTs(), count);
}

HRESULT CPSIParserCollector::GetVCTSection(LONG index, PSISectionHandle* handle) {
  SectionBytes s = SectionAt(collector_.VCTs(), index);
  return HandOut(SectionCollector::kPsipBasePid, s, handle);
}

HRESULT CPSIParserCollector::GetSTTSection(PSISectionHandle* handle) {
  if (!handle) return E_POINTER;
  *handle = PSISectionHandle{};
  SectionBytes s = collector_.STT();
  if (!s) return E_FAIL;
  std::lock_guard guard(handlesLock_);
  // Callers keep the pointer without releasing it: keep the last few alive.
  if (sttHandedOut_.empty() || sttHandedOut_.back() != s) {
    sttHandedOut_.push_back(s);
    if (sttHandedOut_.size() > kSttKept) sttHandedOut_.erase(sttHandedOut_.begin());
  }
  Describe(SectionCollector::kPsipBasePid, s, handle);
  return S_OK;
}

HRESULT CPSIParserCollector::GetATSCEITSectionCount(WORD tableType, LONG* count) {
  return CountInto(collector_.ATSCEITs(tableType), count);
}

HRESULT CPSIParserCollector::GetATSCEITSection(WORD tableType, LONG index, WORD sourceId, PSISectionHandle* handle) {
  SectionBytes s = SectionAt(collector_.ATSCEITs(tableType), index);
  // The source id is in bytes 3 and 4, high byte first: 0x01 0x02 is 258. An id of 0 accepts any
  // source. The index counts all sections of the type, so a mismatch gives E_FAIL and does not
  // move on to the next match.
  if (s && sourceId != 0 && ((((*s)[3]) << 8) | (*s)[4]) != sourceId) s = nullptr;
  return HandOut(0, s, handle);
}

HRESULT CPSIParserCollector::SetATSCEITReadState(LONG finished) {
  atscEitReadState_ = finished;
  return S_OK;
}

HRESULT CPSIParserCollector::GetETTSection(DWORD etmId, PSISectionHandle* handle) {
  return HandOut(0, collector_.ETT(etmId), handle);
}

HRESULT CPSIParserCollector::SetATSCGuideReadState(LONG finished) {
  atscGuideReadState_ = finished;
  return S_OK;
}

HRESULT CPSIParserCollector::GetRRTSectionCount(LONG* count) {
  return CountInto(collector_.RRTs(), count);
}

HRESULT CPSIParserCollector::GetRRTSection(LONG index, PSISectionHandle* handle) {
  SectionBytes s = SectionAt(collector_.RRTs(), index);
  return HandOut(SectionCollector::kPsipBasePid, s, handle);
}
