/*
 * Moves a running recording into its next file once the part being written nears the split size.
 * RecordSplitTick drives the move: it compares the written size with the limit, stops the graph,
 * has the series build the next name, passes that name to the writer through the host and runs the
 * graph again. When the name cannot be built or the writer refuses it, the state saved before the
 * stop is put back. The series methods take no lock themselves; the tick takes Mutex() for short
 * stretches around them and calls the host outside it, while SplitGate() spans the whole tick.
 */
#include "graph/core/record_series.h"

#include <cstring>
#include <string>

#include "graph/core/graph_log.h"
#include "interfaces/recording_filters.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/text.h"
#include "platform/win32/utf.h"

namespace {

// Property 8 of the MP4 multiplexer's private interface: the output file name.
constexpr LONG kMp4FileNameProperty = 8;

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

std::string Narrow(LPCWSTR text) { return text ? Utf16ToUtf8(std::u16string(text)) : std::string(); }

HRESULT SwitchFileWrite(const RecordWriters& w, LPCWSTR name) {
  HRESULT hr = w.fileWriteSetName(name);
  if (FAILED(hr)) return hr;
  // Without a mode function, the accepted name alone counts as success.
  if (!w.fileWriteSetMode) return S_OK;
  // Mode 1, size -1 (both halves all ones).
  return w.fileWriteSetMode(1, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

HRESULT SwitchMp4(IUnknown* mux, LPCWSTR name) {
  ComPtr<IMP4MultiplexerProperties> props;
  HRESULT hr = mux->QueryInterface(IID_IMP4MultiplexerProperties, reinterpret_cast<void**>(&props));
  // A query that succeeds but hands back null is turned into E_NOINTERFACE, so the caller sees a
  // failure and the pointer is not used.
  if (FAILED(hr) || !props) return FAILED(hr) ? hr : E_NOINTERFACE;
  return props->SetProperty(kMp4FileNameProperty, name);
}

// present tells "a writer exists but failed" from "no writer at all", because the caller may go on
// to the MP4 multiplexer only in the second case.
HRESULT SwitchStock(const RecordWriters& w, LPCWSTR name, bool* present) {
  for (IUnknown* writer : w.stockWriters) {
    if (!writer) continue;
    *present = true;
    ComPtr<IFileSinkFilter2> sink;
    HRESULT hr = writer->QueryInterface(IID_IFileSinkFilter2, reinterpret_cast<void**>(&sink));
    if (FAILED(hr) || !sink) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = sink->SetFileName(name, nullptr);
    if (FAILED(hr)) return hr;
    return sink->SetMode(AM_FILE_OVERWRITE);
  }
  *present = false;
  return S_FALSE;
}

}  // namespace

// With count 2, "rec/clip.mp4" gives "rec/clip_2.mp4". In "a.b/clip" the scan meets the separator
// before the dot, so the folder's dot is not taken for an extension and the result is
// "a.b/clip_2".
bool MakeSeriesFileName(LPCWSTR baseName, LONG count, WCHAR* out, size_t outChars) {
  if (!baseName || !out || outChars == 0) return false;
  size_t length = wcsnlen16(baseName, outChars);
  if (length >= outChars) return false;
  size_t dot = length;
  // i stands one past the character examined, so the unsigned index stops at 0 instead of
  // wrapping.
  for (size_t i = length; i > 0; --i) {
    if (IsSeparator(baseName[i - 1])) break;
    if (baseName[i - 1] == u'.') {
      dot = i - 1;
      break;
    }
  }
  std::u16string next(baseName, dot);
  next += u'_';
  for (char c : std::to_string(count)) next += static_cast<char16_t>(c);
  next.append(baseName + dot, length - dot);
  // The terminator needs its own place: with outChars 12, "clip_10.mp4" (11 characters) fits and
  // "clip_100.mp4" does not.
  if (next.size() + 1 > outChars) return false;
  std::memcpy(out, next.c_str(), (next.size() + 1) * sizeof(WCHAR));
  return true;
}

// Widening to 64 bits comes first, since 4096 MB already exceeds a 32-bit byte count. Multiplying
// before dividing keeps the precision: 1 MB gives 1048576 * 98 / 100 = 1027604, rounded down.
LONGLONG SplitLimitBytes(LONG splitSizeMB) {
  return static_cast<LONGLONG>(splitSizeMB) * 1048576LL * 98 / 100;
}

// FileWrite wins in each order. With FileWriteThenStock the MP4 multiplexer is never tried, even
// when it is the sole writer present, and the result is S_FALSE.
HRESULT SwitchRecordWriter(const RecordWriters& writers, LPCWSTR name, WriterOrder order) {
  if (writers.fileWriteSetName) return SwitchFileWrite(writers, name);
  if (order == WriterOrder::FileWriteThenMp4ThenStock && writers.mp4Multiplexer)
    return SwitchMp4(writers.mp4Multiplexer, name);
  bool present = false;
  HRESULT hr = SwitchStock(writers, name, &present);
  if (present) return hr;
  if (order == WriterOrder::FileWriteThenStockThenMp4 && writers.mp4Multiplexer)
    return SwitchMp4(writers.mp4Multiplexer, name);
  return S_FALSE;
}

// Clearing comes first, so a rejected name leaves no base name behind and a later Advance returns
// false. The longest name accepted has 259 characters, which leaves room for the terminator.
bool CRecordFileSeries::Begin(LPCWSTR baseName, LONG splitSizeMB) {
  Clear();
  if (!baseName || wcsnlen16(baseName, kRecordNameChars) >= kRecordNameChars) return false;
  wcscpy_s(m_wszRecordBaseFile, baseName);
  wcscpy_s(m_wszRecordFile, baseName);
  StartSplitCount(splitSizeMB);
  return true;
}

// Both file names stay as they are; the next Advance therefore starts again at "_1" on the same
// base name.
void CRecordFileSeries::StartSplitCount(LONG splitSizeMB) {
  m_nSplitSizeMB = splitSizeMB;
  m_nRecordFileCount = 0;
  m_dRecordedDuration = 0;
  m_refusing = false;
}

void CRecordFileSeries::Clear() {
  m_wszRecordBaseFile[0] = 0;
  m_wszRecordFile[0] = 0;
  m_nSplitSizeMB = 0;
  m_nRecordFileCount = 0;
  m_dRecordedDuration = 0;
  m_refusing = false;
}

// The refusal flag is left out on purpose of the snapshot: Restore after a refused split must not
// reset it, or the same refusal would be logged at each tick.
CRecordFileSeries::Saved CRecordFileSeries::Save() const {
  Saved saved{};
  std::memcpy(saved.file, m_wszRecordFile, sizeof(saved.file));
  saved.count = m_nRecordFileCount;
  saved.duration = m_dRecordedDuration;
  return saved;
}

void CRecordFileSeries::Restore(const Saved& saved) {
  std::memcpy(m_wszRecordFile, saved.file, sizeof(m_wszRecordFile));
  m_nRecordFileCount = saved.count;
  m_dRecordedDuration = saved.duration;
}

bool CRecordFileSeries::Advance() {
  if (m_wszRecordBaseFile[0] == 0) return false;
  WCHAR next[kRecordNameChars];
  // The name is built from the base, not from the current name, so parts run clip_1, clip_2 and
  // not clip_1_2. It goes into a local buffer first, so a name that does not fit changes neither
  // count nor file.
  if (!MakeSeriesFileName(m_wszRecordBaseFile, m_nRecordFileCount + 1, next, kRecordNameChars)) return false;
  ++m_nRecordFileCount;
  std::memcpy(m_wszRecordFile, next, sizeof(next));
  return true;
}

// A differing name raises the count and replaces the current one. An equal name raises the count
// only when countEqualName is set, and is reported as Same either way.
CRecordFileSeries::Reported CRecordFileSeries::TakeReportedName(LPCWSTR name, bool countEqualName) {
  if (!name || wcsnlen16(name, kRecordNameChars) >= kRecordNameChars) {
    LogMessage(1, "[Record][OnMP4MuxNewFile][ERROR]: file name too long, refused");
    return Reported::Refused;
  }
  bool same = wcscmp16(name, m_wszRecordFile) == 0;
  if (same && !countEqualName) return Reported::Same;
  ++m_nRecordFileCount;
  if (same) return Reported::Same;
  wcscpy_s(m_wszRecordFile, name);
  return Reported::Taken;
}

bool GraphBuilderRunning(IUnknown* graph) {
  ComPtr<IMediaControl> control;
  if (!graph || FAILED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))) || !control)
    return false;
  OAFilterState state = State_Stopped;
  // The zero timeout keeps the call from waiting. A graph still in transition answers with a
  // success code other than S_OK and the state it is heading for, hence SUCCEEDED.
  return SUCCEEDED(control->GetState(0, &state)) && state == State_Running;
}

// Locks are taken in the order SplitGate(), then Mutex(); code that needs both must keep that
// order to avoid a deadlock.
SplitResult RecordSplitTick(CRecordFileSeries& series, IRecordSplitHost& host, const char* logTag) {
  std::lock_guard<std::recursive_mutex> gate(series.SplitGate());
  // The owner stopped the recording before this tick: it stays stopped.
  if (!host.GraphRunning()) return SplitResult::NotYet;
  ULONGLONG written = 0;
  if (FAILED(host.GetWrittenSize(&written))) return SplitResult::NotYet;
  CRecordFileSeries::Saved saved;
  {
    std::lock_guard<std::mutex> lock(series.Mutex());
    if (static_cast<LONGLONG>(written) < SplitLimitBytes(series.m_nSplitSizeMB)) return SplitResult::NotYet;
    // Taken before the duration and count change, so Restore undoes both.
    saved = series.Save();
  }
  double position = host.CurrentPositionSeconds();
  host.StopGraph();
  WCHAR next[kRecordNameChars];
  {
    std::lock_guard<std::mutex> lock(series.Mutex());
    series.m_dRecordedDuration += position;
    if (!series.Advance()) {
      // Advance changed nothing, but the duration was already raised above and has to go back.
      series.Restore(saved);
      if (series.FirstRefusal()) LogMessage(1, "%s: no next record file name, recording goes on", logTag);
      // An empty name carries the failure out of the locked block. It cannot be mistaken for a
      // success, as a built name holds at least "_" and a digit.
      next[0] = 0;
    } else {
      std::memcpy(next, series.m_wszRecordFile, sizeof(next));
    }
  }
  if (next[0] == 0) {
    // The graph was stopped above, so each way out from here has to run it again.
    host.RunGraph();
    return SplitResult::Failed;
  }
  HRESULT hr = host.SwitchWriter(next);
  if (FAILED(hr)) {
    bool first;
    {
      std::lock_guard<std::mutex> lock(series.Mutex());
      series.Restore(saved);
      // The flag is read under the lock; the message is written after the lock is released.
      first = series.FirstRefusal();
    }
    if (first) LogMessage(1, "%s: the writer refused %s (0x%08X), recording goes on in the current file", logTag,
                          Narrow(next).c_str(), static_cast<unsigned>(hr));
    host.RunGraph();
    return SplitResult::Refused;
  }
  {
    std::lock_guard<std::mutex> lock(series.Mutex());
    series.SwitchAccepted();
  }
  host.RunGraph();
  host.NotifyNewFile();
  return SplitResult::Split;
}
