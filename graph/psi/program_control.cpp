/*
 * Answers the host's questions about DVB-T, DVB-S and ATSC programs and keeps a few settings. A
 * current-program getter starts from the host's record, puts in the PIDs of the mapping and adds
 * details from the list entry with the same program id. Count and index getters read the lists
 * alone and return S_FALSE until these are ready. Current and count getters may start a parse
 * through ParseWhen, but index getters never do, so a caller should ask for the count first.
 * Records are kept in their widest form and converted to the version the caller asked for.
 */
#include "graph/psi/program_control.h"

#include <cstring>

#include "graph/psi/program_records.h"
#include "platform/win32/utf.h"

// Marking the lists ready lets the count and index getters serve whatever the lists hold now;
// otherwise they would go on returning S_FALSE after the timer has stopped.
HRESULT CDtvPrograms::CancelParsingProgram() {
  host_.KillParseTimer();
  lists.SetReady(true);
  return S_OK;
}

// A missing PSI parser gives the same E_POINTER as a null argument, and in both cases the output
// is left untouched.
HRESULT CDtvPrograms::IsParsingProgramOK(BOOL* ok) {
  if (!ok || !host_.PsiParser()) return E_POINTER;
  *ok = lists.Ready() ? 1 : 0;
  return S_OK;
}

// The code is stored unchecked. The slot is atomic, so Country() may be called from another
// thread.
HRESULT CDtvPrograms::SetCountry(LONG code) {
  country_.store(code);
  return S_OK;
}

HRESULT CDtvPrograms::SetRRTStoragePath(const WCHAR* path) {
  if (!path) return E_POINTER;
  const std::u16string_view text = TextFieldView(path, 260);
  // The longest path accepted has 259 units. The check comes before the assignment, so a refused
  // path leaves the old one in force.
  if (text.size() >= 260) return E_INVALIDARG;
  {
    // The lock covers the assignment only, so the host's logging doesn't run while it is held.
    std::lock_guard guard(pathLock_);
    rrtPath_ = text;
  }
  HostLog(host_, 1, "[CDTVBuildGraph][SetRRTStoragePath][DEBUG]: RRT path = %s", Utf16ToUtf8(text).c_str());
  return S_OK;
}

// Returns a copy made under the lock, so a later SetRRTStoragePath can't change the string a
// caller is using.
std::u16string CDtvPrograms::RRTStoragePath() const {
  std::lock_guard guard(pathLock_);
  return rrtPath_;
}

HRESULT CDtvPrograms::SetModulationMode(LONG mode) {
  const HRESULT hr = host_.SetModulationType(mode);
  HostLog(host_, 1, "[DTV][SetModulationMode][DEBUG]: %d, hr=0x%X", mode, static_cast<unsigned>(hr));
  return hr;
}

HRESULT CDtvPrograms::GetModulationMode(LONG* mode) {
  const HRESULT hr = host_.GetModulationType(mode);
  // The host call comes first so that the log shows the mode it delivered. A null pointer is
  // logged as 0, and the host's own result is returned.
  HostLog(host_, 1, "[DTV][GetModulationMode][DEBUG]: %d hr=0x%X", mode ? *mode : 0, static_cast<unsigned>(hr));
  return hr;
}

// Cable mode and plan are stored unchecked, for CableMode() and CablePlan() to return.
HRESULT CDtvPrograms::SetCableMode(LONG mode) {
  cableMode_.store(mode);
  return S_OK;
}

HRESULT CDtvPrograms::SetCablePlan(LONG plan) {
  cablePlan_.store(plan);
  return S_OK;
}

// Both bounds are inclusive: (2, 4) admits types 2, 3 and 4, while (3, 3) admits 3 alone. A
// running parse timer blocks the call, so a getter polled by the host doesn't start another parse
// on top of it.
void CDtvPrograms::ParseWhen(bool listEmpty, LONG low, LONG high) {
  const LONG type = host_.NetworkType();
  if (listEmpty && type >= low && type <= high && !host_.ParseTimerRunning()) lists.ParseDTVProgram();
}

// The size is passed as a callable so that it is read only after the ready check. Lists that
// aren't ready give S_FALSE and 0, while an empty finished list gives S_OK and 0. SUCCEEDED
// accepts both, so callers must compare with S_OK.
template <typename Get>
HRESULT CDtvPrograms::Count(LONG* count, Get size) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!lists.Ready()) return S_FALSE;
  *count = static_cast<LONG>(size());
  return S_OK;
}

namespace {

// The index getters: the list element in the version's form.
template <typename Record, typename Stored, typename At, typename Convert>
HRESULT ByIndex(const CDtvProgramLists& lists, LONG index, Record* info, At at, Convert convert) {
  if (!info) return E_POINTER;
  Stored stored;
  // Lists that aren't ready and an index without an entry both return S_FALSE, and the caller's
  // record stays unchanged. The order of the tests keeps the list from being read before it is
  // ready.
  if (!lists.Ready() || !at(index, stored)) return S_FALSE;
  *info = convert(stored);
  return S_OK;
}

// The converter for getters whose record already has the stored form.
template <typename T>
T Same(const T& value) {
  return value;
}

}  // namespace

// DVB-T.

DVBTProgramInfoWEx CDtvPrograms::CurrentDVBT(bool wide) {
  // The host's record supplies the identity of the program and every field not replaced below.
  // Without a matching list entry only the PIDs change.
  DVBTProgramInfoWEx r = host_.CurrentDVBT();
  r.VideoPID = mapping.VideoPid();
  r.AudioPID = mapping.AudioPid();
  if (wide)
    ParseWhen(lists.DVBTCount() == 0, 2, 2);
  else
    ParseWhen(lists.DVBTCount() == 0, 2, 4);
  // The loop comes after ParseWhen so that it can use entries the parse has added. It doesn't stop
  // at a match, so with duplicate SIDs the last entry wins.
  for (const DVBTProgramInfoWEx& e : lists.DVBT()) {
    if (e.SID != r.SID) continue;
    r.ServiceType = e.ServiceType;
    r.IsScramble = e.IsScramble;
    // For the A and W getters these three fields keep the host's values.
    if (wide) {
      r.VideoType = e.VideoType;
      r.AudioType = e.AudioType;
      r.CASystemID = e.CASystemID;
    }
  }
  return r;
}

HRESULT CDtvPrograms::GetDVBTProgramInfo(DVBTProgramInfo* info) {
  if (!info) return E_POINTER;
  *info = ToDVBTProgramInfo(CurrentDVBT(false));
  return S_OK;
}
HRESULT CDtvPrograms::GetDVBTProgramInfoW(DVBTProgramInfoW* info) {
  if (!info) return E_POINTER;
  *info = ToDVBTProgramInfoW(CurrentDVBT(false));
  return S_OK;
}
HRESULT CDtvPrograms::GetDVBTProgramWEx(DVBTProgramInfoWEx* info) {
  host_.Log(1, "[DTV][GetDVBTProgramWEx][ENTRY]");
  // Starting from E_POINTER gives a null argument the same path to the closing log line as a
  // normal call.
  HRESULT hr = E_POINTER;
  if (info) {
    *info = CurrentDVBT(true);
    hr = S_OK;
  }
  host_.Log(1, "[DTV][GetDVBTProgramWEx][END]");
  return hr;
}
HRESULT CDtvPrograms::GetDVBTProgramInfoCount(LONG* count) {
  // The parse is tried before the pointer is checked, so even a call with a null count can start
  // one.
  ParseWhen(lists.DVBTCount() == 0, 2, 4);
  return Count(count, [&] { return lists.DVBTCount(); });
}
HRESULT CDtvPrograms::GetDVBTProgramInfoCountW(LONG* count) { return GetDVBTProgramInfoCount(count); }
HRESULT CDtvPrograms::GetDVBTProgramInfoCountWEx(LONG* count) {
  // Narrower than the A and W counts: with network type 3 or 4 this getter starts no parse.
  ParseWhen(lists.DVBTCount() == 0, 2, 2);
  return Count(count, [&] { return lists.DVBTCount(); });
}
HRESULT CDtvPrograms::GetDVBTProgramInfoByIndex(LONG index, DVBTProgramInfo* info) {
  // The template arguments are spelled out because the stored type appears in no parameter and so
  // can't be deduced.
  return ByIndex<DVBTProgramInfo, DVBTProgramInfoWEx>(
      lists, index, info, [&](LONG i, DVBTProgramInfoWEx& e) { return lists.DVBTAt(i, e); }, ToDVBTProgramInfo);
}
HRESULT CDtvPrograms::GetDVBTProgramInfoByIndexW(LONG index, DVBTProgramInfoW* info) {
  return ByIndex<DVBTProgramInfoW, DVBTProgramInfoWEx>(
      lists, index, info, [&](LONG i, DVBTProgramInfoWEx& e) { return lists.DVBTAt(i, e); }, ToDVBTProgramInfoW);
}
HRESULT CDtvPrograms::GetDVBTProgramInfoByIndexWEx(LONG index, DVBTProgramInfoWEx* info) {
  return ByIndex<DVBTProgramInfoWEx, DVBTProgramInfoWEx>(
      lists, index, info, [&](LONG i, DVBTProgramInfoWEx& e) { return lists.DVBTAt(i, e); },
      Same<DVBTProgramInfoWEx>);
}

// DVB-S.

DVBSProgramInfoWEx CDtvPrograms::CurrentDVBS() {
  DVBSProgramInfoWEx r = host_.CurrentDVBS();
  r.VideoPID = mapping.VideoPid();
  r.AudioPID = mapping.AudioPid();
  // All three DVB-S versions share this path and the single type 3; there is no wide variant as
  // for DVB-T.
  ParseWhen(lists.DVBSCount() == 0, 3, 3);
  for (const DVBSProgramInfoWEx& e : lists.DVBS()) {
    if (e.SID != r.SID) continue;
    r.ServiceType = e.ServiceType;
    r.IsScramble = e.IsScramble;
  }
  return r;
}

HRESULT CDtvPrograms::GetDVBSProgramInfo(DVBSProgramInfo* info) {
  if (!info) return E_POINTER;
  *info = ToDVBSProgramInfo(CurrentDVBS());
  return S_OK;
}
HRESULT CDtvPrograms::GetDVBSProgramInfoW(DVBSProgramInfoW* info) {
  if (!info) return E_POINTER;
  *info = ToDVBSProgramInfoW(CurrentDVBS());
  return S_OK;
}
HRESULT CDtvPrograms::GetDVBSProgramWEx(DVBSProgramInfoWEx* info) {
  if (!info) return E_POINTER;
  *info = CurrentDVBS();
  return S_OK;
}
HRESULT CDtvPrograms::GetDVBSProgramInfoCount(LONG* count) {
  ParseWhen(lists.DVBSCount() == 0, 3, 3);
  return Count(count, [&] { return lists.DVBSCount(); });
}
HRESULT CDtvPrograms::GetDVBSProgramInfoCountW(LONG* count) { return GetDVBSProgramInfoCount(count); }
HRESULT CDtvPrograms::GetDVBSProgramInfoCountWEx(LONG* count) { return GetDVBSProgramInfoCount(count); }
HRESULT CDtvPrograms::GetDVBSProgramInfoByIndex(LONG index, DVBSProgramInfo* info) {
  return ByIndex<DVBSProgramInfo, DVBSProgramInfoWEx>(
      lists, index, info, [&](LONG i, DVBSProgramInfoWEx& e) { return lists.DVBSAt(i, e); }, ToDVBSProgramInfo);
}
HRESULT CDtvPrograms::GetDVBSProgramInfoByIndexW(LONG index, DVBSProgramInfoW* info) {
  return ByIndex<DVBSProgramInfoW, DVBSProgramInfoWEx>(
      lists, index, info, [&](LONG i, DVBSProgramInfoWEx& e) { return lists.DVBSAt(i, e); }, ToDVBSProgramInfoW);
}
HRESULT CDtvPrograms::GetDVBSProgramInfoByIndexWEx(LONG index, DVBSProgramInfoWEx* info) {
  return ByIndex<DVBSProgramInfoWEx, DVBSProgramInfoWEx>(
      lists, index, info, [&](LONG i, DVBSProgramInfoWEx& e) { return lists.DVBSAt(i, e); },
      Same<DVBSProgramInfoWEx>);
}

// ATSC.

ATSCProgramInfoWEx2 CDtvPrograms::CurrentATSC(bool ratings, bool parseAlways) {
  ATSCProgramInfoWEx2 r = host_.CurrentATSC();
  r.VideoPID = mapping.VideoPid();
  r.AudioPID = mapping.AudioPid();
  // With parseAlways the list counts as empty, so each call starts a new parse unless the network
  // type isn't 1 or the timer runs. Only the WEx2 getter asks for this.
  ParseWhen(parseAlways || lists.ATSCCount() == 0, 1, 1);
  for (const ATSCProgramInfoWEx2& e : lists.ATSC()) {
    if (e.ProgramNumber != r.ProgramNumber) continue;
    r.IsScramble = e.IsScramble;
    // Copies the list's raw rating blocks over the host's. With ratings false, the host's own
    // blocks stay.
    if (ratings) std::memcpy(r.Ratings, e.Ratings, sizeof r.Ratings);
  }
  return r;
}

ATSCProgramInfoWEx CDtvPrograms::ToWEx(const ATSCProgramInfoWEx2& from) {
  ATSCProgramInfoWEx to;
  // Rating blocks that aren't rendered below must read as zero, so the whole record is cleared
  // first.
  std::memset(&to, 0, sizeof to);
  const ATSCProgramInfoW w = ToATSCProgramInfoW(from);
  // Depends on ATSCProgramInfoWEx beginning with exactly the layout of ATSCProgramInfoW. A field
  // added to only one of them ahead of the ratings would shift the data.
  std::memcpy(&to, &w, sizeof w);
  // A region below 1 marks an unused block. It is skipped without ending the loop, so a used block
  // behind it is still rendered, at the same index.
  for (int i = 0; i < kMaxRatingBlocks; ++i)
    if (from.Ratings[i].RatingRegion >= 1) host_.RenderRatingBlock(from.Ratings[i], to.Ratings[i]);
  return to;
}

HRESULT CDtvPrograms::GetATSCProgramInfo(ATSCProgramInfo* info) {
  if (!info) return E_POINTER;
  *info = ToATSCProgramInfo(CurrentATSC(false, false));
  return S_OK;
}
HRESULT CDtvPrograms::GetATSCProgramInfoW(ATSCProgramInfoW* info) {
  if (!info) return E_POINTER;
  *info = ToATSCProgramInfoW(CurrentATSC(false, false));
  return S_OK;
}
HRESULT CDtvPrograms::GetATSCProgramInfoWEx(ATSCProgramInfoWEx* info) {
  if (!info) return E_POINTER;
  // The stored record's own blocks, not the list's.
  *info = ToWEx(CurrentATSC(false, false));
  return S_OK;
}
HRESULT CDtvPrograms::GetATSCProgramInfoWEx2(ATSCProgramInfoWEx2* info) {
  if (!info) return E_POINTER;
  *info = CurrentATSC(true, true);
  return S_OK;
}
HRESULT CDtvPrograms::GetATSCProgramInfoCount(LONG* count) {
  ParseWhen(lists.ATSCCount() == 0, 1, 1);
  return Count(count, [&] { return lists.ATSCCount(); });
}
HRESULT CDtvPrograms::GetATSCProgramInfoCountW(LONG* count) { return GetATSCProgramInfoCount(count); }
HRESULT CDtvPrograms::GetATSCProgramInfoCountWEx(LONG* count) {
  const HRESULT hr = GetATSCProgramInfoCount(count);
  // A null count has already produced E_POINTER and must not be dereferenced for the log. While
  // the lists aren't ready, 0 is logged.
  if (count) HostLog(host_, 1, "[CDTVBuildGraph][GetATSCProgramInfoCountWEx][DEBUG]: Count = %d", *count);
  return hr;
}
HRESULT CDtvPrograms::GetATSCProgramInfoCountWEx2(LONG* count) {
  const HRESULT hr = GetATSCProgramInfoCount(count);
  if (count) HostLog(host_, 1, "[CDTVBuildGraph][GetATSCProgramInfoCountWEx2][DEBUG]: Count = %d", *count);
  return hr;
}
HRESULT CDtvPrograms::GetATSCProgramInfoByIndex(LONG index, ATSCProgramInfo* info) {
  return ByIndex<ATSCProgramInfo, ATSCProgramInfoWEx2>(
      lists, index, info, [&](LONG i, ATSCProgramInfoWEx2& e) { return lists.ATSCAt(i, e); }, ToATSCProgramInfo);
}
HRESULT CDtvPrograms::GetATSCProgramInfoByIndexW(LONG index, ATSCProgramInfoW* info) {
  return ByIndex<ATSCProgramInfoW, ATSCProgramInfoWEx2>(
      lists, index, info, [&](LONG i, ATSCProgramInfoWEx2& e) { return lists.ATSCAt(i, e); }, ToATSCProgramInfoW);
}
HRESULT CDtvPrograms::GetATSCProgramInfoByIndexWEx(LONG index, ATSCProgramInfoWEx* info) {
  // The conversion needs this object, because ToWEx renders ratings through the host. Here the
  // blocks come from the list entry, unlike in GetATSCProgramInfoWEx.
  return ByIndex<ATSCProgramInfoWEx, ATSCProgramInfoWEx2>(
      lists, index, info, [&](LONG i, ATSCProgramInfoWEx2& e) { return lists.ATSCAt(i, e); },
      [&](const ATSCProgramInfoWEx2& e) { return ToWEx(e); });
}
HRESULT CDtvPrograms::GetATSCProgramInfoByIndexWEx2(LONG index, ATSCProgramInfoWEx2* info) {
  return ByIndex<ATSCProgramInfoWEx2, ATSCProgramInfoWEx2>(
      lists, index, info, [&](LONG i, ATSCProgramInfoWEx2& e) { return lists.ATSCAt(i, e); },
      Same<ATSCProgramInfoWEx2>);
}
