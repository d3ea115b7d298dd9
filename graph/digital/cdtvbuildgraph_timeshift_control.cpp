// Time-shift control over whichever engine the time-shift mode built: the stream-buffer
// playback object (every slot passed on), the maker's TimeShift filter, or the transport-stream
// time-shift filter of kbxts2. Bytes turn into seconds by the measured bytes-per-second figure.
#include <algorithm>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "interfaces/ts_timeshift_interfaces.h"

namespace {

// Upper bounds in bytes for the lag that SetReadPosBytes stores in m_nTSReadOffset. The first
// applies to the transport-stream filter, the other two to the maker's filter, chosen by
// m_bVistaSP1.
constexpr LONG kTSLagCap = 8704000;
constexpr LONG kMakerLagCapVistaSP1 = 3072000;
constexpr LONG kMakerLagCap = 512000;

}  // namespace

// The playback object's ITimeshiftControl: `*forwarded` tells whether there is one; `*hr` is a
// failing QueryInterface's error.
#define DTV_TIMESHIFT_FORWARD(call)                                                                  \
  if (m_spTimeshiftPlayback) {                                                                       \
    ComPtr<ITimeshiftControl> playback;                                                              \
    HRESULT query = m_spTimeshiftPlayback->QueryInterface(IID_ITimeshiftControl,                     \
                                                          reinterpret_cast<void**>(&playback));      \
    if (FAILED(query) || !playback) return FAILED(query) ? query : E_NOINTERFACE;                    \
    return playback->call;                                                                           \
  }

namespace {

// The figure comes in by reference so that the read itself happens under the lock, not at the call
// site. The caller must not already hold the lock, because std::mutex is not recursive.
LONG BytesPerSecondOf(std::mutex& lock, const LONG& figure) {
  std::lock_guard<std::mutex> guard(lock);
  return figure;
}

}  // namespace

// Asks for the interface afresh on each call. The result is null when no such filter was built and
// also when it does not offer the interface; the callers answer E_FAIL to both.
ComPtr<IZelkTSTimeShifter> CDTVBuildGraph::TSTimeShifter() {
  return m_spTSTimeShift ? m_spTSTimeShift.As<IZelkTSTimeShifter>() : nullptr;
}

// ---- Byte counts ----

HRESULT CDTVBuildGraph::GetTotalBufferSize(LONGLONG* bytes) {
  // With a playback object this line returns from the method, so everything below it, the null
  // check included, serves only the two filters.
  DTV_TIMESHIFT_FORWARD(GetTotalBufferSize(bytes))
  if (!bytes) return E_POINTER;
  // The maker's filter is asked first; the transport-stream filter is reached only when the
  // maker's does not exist.
  if (!m_ZelkFilters.IsTimeShiftNull()) {
    // Starts at 0 because it is copied out whatever the call returns, and a half of the 64-bit
    // value left unwritten must read as zero.
    LONGLONG value = 0;
    HRESULT hr = m_ZelkFilters.GetTimeShiftStatus(reinterpret_cast<LONG*>(&value));
    *bytes = value;
    return hr;
  }
  ComPtr<IZelkTSTimeShifter> shifter = TSTimeShifter();
  if (!shifter) return E_FAIL;
  return shifter->GetWrittenLength(bytes);
}

// Without a playback object there is one figure for total, current and plain buffer size, so this
// and GetBufferSize hand over to GetTotalBufferSize.
HRESULT CDTVBuildGraph::GetCurrentBufferSize(LONGLONG* bytes) {
  DTV_TIMESHIFT_FORWARD(GetCurrentBufferSize(bytes))
  return GetTotalBufferSize(bytes);
}

HRESULT CDTVBuildGraph::GetBufferSize(LONGLONG* bytes) {
  DTV_TIMESHIFT_FORWARD(GetBufferSize(bytes))
  return GetTotalBufferSize(bytes);
}

HRESULT CDTVBuildGraph::GetReadPosBytes(LONGLONG* bytes) {
  DTV_TIMESHIFT_FORWARD(GetReadPosBytes(bytes))
  if (!bytes) return E_POINTER;
  if (!m_ZelkFilters.IsTimeShiftNull()) {
    // Zeroed for the same reason as in GetTotalBufferSize: it is copied out even when the call
    // fails.
    LONGLONG value = 0;
    HRESULT hr = m_ZelkFilters.TimeShiftMethod6(reinterpret_cast<LONG*>(&value));
    *bytes = value;
    return hr;
  }
  ComPtr<IZelkTSTimeShifter> shifter = TSTimeShifter();
  if (!shifter) return E_FAIL;
  return shifter->GetReadPosition(bytes);
}

// ---- Seconds ----

namespace {

// Rounds down to whole seconds: 10,000,000 bytes at 3,000,000 per second give 3. A rate of 0, not
// measured yet, gives 0 instead of a division by zero.
LONG Seconds(LONGLONG bytes, LONG perSecond) {
  return perSecond ? static_cast<LONG>(bytes / perSecond) : 0;
}

}  // namespace

HRESULT CDTVBuildGraph::GetTotalBufferTime(LONG* seconds) {
  DTV_TIMESHIFT_FORWARD(GetTotalBufferTime(seconds))
  if (!seconds) return E_POINTER;
  LONGLONG bytes = 0;
  // The result is dropped on purpose of the answer's shape: with no engine the size call fails,
  // bytes stays 0, and the caller gets 0 seconds with S_OK.
  static_cast<ITimeshiftControl*>(this)->GetTotalBufferSize(&bytes);
  *seconds = Seconds(bytes, BytesPerSecondOf(m_stateLock, m_nTSBytesPerSecond));
  LogMessage(1, "[DTV][GetTotalBufferTime][ENTRY] Total time = %d", static_cast<int>(*seconds));
  return S_OK;
}

HRESULT CDTVBuildGraph::GetCurrentBufferTime(LONG* seconds) {
  DTV_TIMESHIFT_FORWARD(GetCurrentBufferTime(seconds))
  if (!seconds) return E_POINTER;
  LONGLONG bytes = 0;
  // As in GetTotalBufferTime, a failed size call shows up as 0 seconds and not as an error.
  static_cast<ITimeshiftControl*>(this)->GetCurrentBufferSize(&bytes);
  *seconds = Seconds(bytes, BytesPerSecondOf(m_stateLock, m_nTSBytesPerSecond));
  LogMessage(1, "[DTV][GetCurrentBufferTime][ENTRY] Total time = %d", static_cast<int>(*seconds));
  return S_OK;
}

HRESULT CDTVBuildGraph::GetBufferTime(LONG* seconds) {
  DTV_TIMESHIFT_FORWARD(GetBufferTime(seconds))
  if (!seconds) return E_POINTER;
  LONGLONG bytes = 0;
  static_cast<ITimeshiftControl*>(this)->GetBufferSize(&bytes);
  *seconds = Seconds(bytes, BytesPerSecondOf(m_stateLock, m_nTSBytesPerSecond));
  return S_OK;
}

HRESULT CDTVBuildGraph::GetReadPos(LONG* seconds) {
  DTV_TIMESHIFT_FORWARD(GetReadPos(seconds))
  if (!seconds) return E_POINTER;
  *seconds = 0;
  LONGLONG position = 0;
  // A failure leaves position at 0, which the test below turns into 0 seconds.
  static_cast<ITimeshiftControl*>(this)->GetReadPosBytes(&position);
  LONG perSecond, correction;
  {
    // Rate and lag are copied under one lock so that both belong to the same moment;
    // SetReadPosBytes writes the lag under this lock.
    std::lock_guard<std::mutex> lock(m_stateLock);
    perSecond = m_nTSBytesPerSecond;
    correction = m_nTSReadOffset;
  }
  // Widened through ULONG so that the lag can never count as negative and push the reported time
  // forward.
  const LONGLONG lag = static_cast<LONGLONG>(static_cast<ULONG>(correction));
  // The time shown is the engine's position less the lag of the last seek. Position 9,000,000 with
  // lag 3,000,000 at 2,000,000 bytes per second gives 3 seconds; a position at or below the lag
  // stays at 0.
  if (position > lag && perSecond) *seconds = static_cast<LONG>((position - lag) / perSecond);
  LogMessage(1, "[DTV][GetReadPos][ENTRY] pos time = %d", static_cast<int>(*seconds));
  return S_OK;
}

// ---- Seeking ----

HRESULT CDTVBuildGraph::SetReadPosBytes(LONGLONG position) {
  DTV_TIMESHIFT_FORWARD(SetReadPosBytes(position))
  const bool maker = !m_ZelkFilters.IsTimeShiftNull();
  ComPtr<IZelkTSTimeShifter> shifter;
  // The interface is fetched only when the maker's filter is absent, and a missing engine ends the
  // call before any state changes. Past this line shifter is valid whenever maker is false.
  if (!maker && !(shifter = TSTimeShifter())) return E_FAIL;
  LONGLONG size = 0;
  static_cast<ITimeshiftControl*>(this)->GetTotalBufferSize(&size);
  // The engines differ only for a position exactly at the end, and the outcome is the same: the
  // target is size and the lag is 0.
  const bool live = maker ? position > size : position >= size;
  const LONGLONG target = live ? size : position;
  LONG correction = 0;
  if (!live) {
    const LONG cap = !maker ? kTSLagCap : m_bVistaSP1 ? kMakerLagCapVistaSP1 : kMakerLagCap;
    // The lag is the distance to the end, limited by the cap. With size 10,000,000 and position
    // 9,000,000 the transport-stream filter gets 1,000,000, while the maker's filter without
    // m_bVistaSP1 gets 512,000.
    correction = static_cast<LONG>(std::min<ULONGLONG>(static_cast<ULONG>(size - position), static_cast<ULONG>(cap)));
  }
  // The maker's filter takes the position as two 32-bit halves, low first: 0x100000005 goes over
  // as 5 and 1. The other filter takes the 64-bit value by address.
  HRESULT hr = maker ? m_ZelkFilters.SetTimeShiftPosition(static_cast<LONG>(target & 0xFFFFFFFF),
                                                          static_cast<LONG>(target >> 32), 1)
                     : shifter->SeekReadPosition(&target);
  // Locked only after the seek, so m_stateLock is not held during the call into the filter.
  // GetReadPos subtracts the value stored here.
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_nTSReadOffset = correction;
  return hr;
}

HRESULT CDTVBuildGraph::SetReadPos(LONG seconds) {
  DTV_TIMESHIFT_FORWARD(SetReadPos(seconds))
  const LONG perSecond = BytesPerSecondOf(m_stateLock, m_nTSBytesPerSecond);
  // Without a measured rate a time cannot become a byte position, so the call fails and the read
  // position stays where it is.
  if (!perSecond) return E_FAIL;
  LONGLONG size = 0;
  static_cast<ITimeshiftControl*>(this)->GetTotalBufferSize(&size);
  // Both as unsigned 32-bit values: a negative time reads huge and lands at the live end.
  LONGLONG target = static_cast<LONGLONG>(ULONGLONG{static_cast<ULONG>(seconds)} * static_cast<ULONG>(perSecond));
  // A time past the end becomes the end: 100 seconds at 1,000,000 bytes per second in a buffer of
  // 60,000,000 seeks to 60,000,000. SetReadPosBytes reads the size again, so growth in between
  // counts as lag.
  if (target >= size) target = size;
  return static_cast<ITimeshiftControl*>(this)->SetReadPosBytes(target);
}

// ---- Pause and resume ----

HRESULT CDTVBuildGraph::PauseTimeshift() {
  HRESULT hr;
  // Written out instead of using the forward macro, which would return at once and skip the pause
  // flag below.
  if (m_spTimeshiftPlayback) {
    ComPtr<ITimeshiftControl> playback;
    hr = m_spTimeshiftPlayback->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&playback));
    if (SUCCEEDED(hr) && playback) hr = playback->PauseTimeshift();
  } else if (!m_ZelkFilters.IsTimeShiftNull()) {
    hr = m_ZelkFilters.PauseTimeShift();
  } else if (ComPtr<IZelkTSTimeShifter> shifter = TSTimeShifter()) {
    hr = shifter->Pause();
    // S_FALSE: the engine was not shifting, nothing is paused.
    if (hr != S_OK) return hr;
  } else {
    return E_FAIL;
  }
  // Every engine keeps the flag, so the resume tick restores the user's pause.
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_bTimeshiftPaused = 1;
  }
  // A failure from the playback object or the maker's filter arrives here with the flag unchanged.
  return hr;
}

// Counterpart of PauseTimeshift with the same choice of engine. The flag is cleared only once the
// engine has accepted the resume, so a failed resume still counts as paused.
HRESULT CDTVBuildGraph::ResumeTimeshift() {
  HRESULT hr;
  if (m_spTimeshiftPlayback) {
    ComPtr<ITimeshiftControl> playback;
    hr = m_spTimeshiftPlayback->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&playback));
    if (SUCCEEDED(hr) && playback) hr = playback->ResumeTimeshift();
  } else if (!m_ZelkFilters.IsTimeShiftNull()) {
    hr = m_ZelkFilters.ResumeTimeShift();
  } else if (ComPtr<IZelkTSTimeShifter> shifter = TSTimeShifter()) {
    hr = shifter->Resume();
    // S_FALSE counts as success for SUCCEEDED, so it has to leave here or the flag would be
    // cleared.
    if (hr != S_OK) return hr;
  } else {
    return E_FAIL;
  }
  if (SUCCEEDED(hr)) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_bTimeshiftPaused = 0;
  }
  return hr;
}

HRESULT CDTVBuildGraph::TimeshiftCommand() {
  // Only the playback object has this command; the two filters have no counterpart here.
  if (!m_spTimeshiftPlayback) return E_NOTIMPL;
  ComPtr<ITimeshiftControl> playback;
  HRESULT hr = m_spTimeshiftPlayback->QueryInterface(IID_ITimeshiftControl, reinterpret_cast<void**>(&playback));
  if (FAILED(hr) || !playback) return FAILED(hr) ? hr : E_NOINTERFACE;
  playback->TimeshiftCommand();
  LONG paused = 0;
  // The command may change the pause state, so the flag is read back from the playback object
  // instead of being assumed. The method returns this query's result, not the command's.
  hr = playback->IsTimeshiftPaused(&paused);
  std::lock_guard<std::mutex> lock(m_stateLock);
  // When the state cannot be read, the flag falls back to not paused.
  m_bTimeshiftPaused = SUCCEEDED(hr) ? paused : 0;
  return hr;
}

// Asks the engine itself and not m_bTimeshiftPaused, so the answer follows the engine's own state.
HRESULT CDTVBuildGraph::IsTimeshiftPaused(LONG* paused) {
  DTV_TIMESHIFT_FORWARD(IsTimeshiftPaused(paused))
  if (!paused) return E_POINTER;
  if (!m_ZelkFilters.IsTimeShiftNull()) {
    // Only the value 1 reads as paused; any other value, and a call that writes nothing, gives 0.
    LONG value = 0;
    HRESULT hr = m_ZelkFilters.TimeShiftMethod11(&value);
    *paused = value == 1 ? 1 : 0;
    return hr;
  }
  ComPtr<IZelkTSTimeShifter> shifter = TSTimeShifter();
  if (!shifter) return E_FAIL;
  // Preset to running so that a failed query that writes nothing is reported as not paused.
  LONG state = kTimeShiftRunning;
  HRESULT hr = shifter->GetState(&state);
  *paused = state == kTimeShiftPaused ? 1 : 0;
  return hr;
}

HRESULT CDTVBuildGraph::GetKeepTimeshiftFile(LONG* keep) {
  DTV_TIMESHIFT_FORWARD(GetKeepTimeshiftFile(keep))
  if (!keep) return E_FAIL;
  if (!m_ZelkFilters.IsTimeShiftNull()) {
    // The filter's file record: the keep flag is bit 0 of the value at byte 16.
    LONG record[64] = {};
    *keep = SUCCEEDED(m_ZelkFilters.TimeShiftMethod4(record)) ? (record[4] & 1) : 0;
    // S_OK even when the record could not be read; the keep flag is then reported as 0.
    return S_OK;
  }
  ComPtr<IZelkTSTimeShifter> shifter = TSTimeShifter();
  if (!shifter) return E_FAIL;
  // The info record points at this buffer, so it must outlive the GetBufferFile call. Only the
  // keep field is used afterwards.
  WCHAR path[kTSBufferPathChars] = {};
  TSBufferFileInfo info{path, 0, 0};
  HRESULT hr = shifter->GetBufferFile(&info);
  // On failure the caller's value is left untouched, unlike the maker's branch, which writes 0.
  if (SUCCEEDED(hr)) *keep = info.keep;
  return hr;
}

#undef DTV_TIMESHIFT_FORWARD
