// The record file series both graph objects keep while recording: the next part's name
// ("%s_%d%s"), the 98 % split limit, the writer switch that hands a writer the next name, the
// split tick, and the names the MP4 multiplexer reports. The state is shared by the timer
// thread, the writers' callbacks and the host's thread, so it carries its own lock.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/com/com.h"
#include "platform/win32/types.h"

inline constexpr size_t kRecordNameChars = 260;

// Builds base "_" count extension into out. The extension is the part from the last dot after
// the last path separator; without one, "_" and the count are appended. False (out untouched)
// when the name would not fit in outChars with its terminator.
bool MakeSeriesFileName(LPCWSTR baseName, LONG count, WCHAR* out, size_t outChars);

// 98 % of the split size: the written size at which a part is closed.
LONGLONG SplitLimitBytes(LONG splitSizeMB);

// The writers a split may hand the next name to, in the switch's order. An empty function or a
// null pointer is a writer that does not exist.
struct RecordWriters {
  // The maker's FileWrite filter: its name, then mode 1 with size -1.
  std::function<HRESULT(LPCWSTR name)> fileWriteSetName;
  std::function<HRESULT(LONG mode, DWORD sizeLow, DWORD sizeHigh)> fileWriteSetMode;
  // The maker's MP4 multiplexer (its private interface, property 8); tried by the exception
  // event only, after the stock writers when allowed to by the caller's order.
  IUnknown* mp4Multiplexer = nullptr;
  // The stock writers in order (file writer, second file writer, WAV Dest's writer, ASF writer);
  // the first one present is asked for IFileSinkFilter2, no later one is tried.
  IUnknown* stockWriters[4] = {};
};

enum class WriterOrder {
  FileWriteThenStock,         // split tick and suspend split
  FileWriteThenMp4ThenStock,  // the analog exception event
  FileWriteThenStockThenMp4,  // the digital exception event
};

// Hands name to the first writer present. S_OK: taken; S_FALSE: no writer present; a failure:
// the writer refused (its mode is then left alone, so the part it is writing is not truncated).
HRESULT SwitchRecordWriter(const RecordWriters& writers, LPCWSTR name, WriterOrder order);

class CRecordFileSeries {
 public:
  // Callers hold it around every read or write of the fields below.
  std::mutex& Mutex() { return m_lock; }
  // Held by a split tick from its size check to its run, and by the owner's stop: a stop never
  // lands between the tick's stop and run (which would run the stopped recording again, into a
  // part that the teardown leaves empty). Recursive: the tick's own stop goes through the
  // owner's stop.
  std::recursive_mutex& SplitGate() { return m_splitGate; }

  WCHAR m_wszRecordBaseFile[kRecordNameChars] = {};
  WCHAR m_wszRecordFile[kRecordNameChars] = {};
  LONG m_nSplitSizeMB = 0;
  LONG m_nRecordFileCount = 0;
  double m_dRecordedDuration = 0;

  // A new recording (lock held by the caller): base and current name, the split size, count
  // and duration from 0. False for a name that does not fit (the series is then cleared).
  bool Begin(LPCWSTR baseName, LONG splitSizeMB);
  void StartSplitCount(LONG splitSizeMB);
  void Clear();

  // The state a split can roll back to.
  struct Saved {
    WCHAR file[kRecordNameChars];
    LONG count;
    double duration;
  };
  Saved Save() const;
  void Restore(const Saved& saved);
  // Count + 1 and the next name into m_wszRecordFile. False, with nothing changed, when there is
  // no base name or the next name does not fit.
  bool Advance();

  // A name reported by the MP4 multiplexer: copied bounded. False (logged, nothing changed) for
  // a name of kRecordNameChars characters or more. Equal names change nothing either.
  enum class Reported { Taken, Same, Refused };
  Reported TakeReportedName(LPCWSTR name, bool countEqualName);

  // One log line per run of refusals: true the first time since the last accepted switch.
  bool FirstRefusal() { return !std::exchange(m_refusing, true); }
  void SwitchAccepted() { m_refusing = false; }

 private:
  std::mutex m_lock;
  std::recursive_mutex m_splitGate;
  bool m_refusing = false;
};

// What a split tick needs of its graph object.
class IRecordSplitHost {
 public:
  // The object's own IRecordControl::GetRecordFileSize.
  virtual HRESULT GetWrittenSize(ULONGLONG* bytes) = 0;
  // The recording's graph runs: a stopped (or paused) one is not split and not run again.
  virtual bool GraphRunning() = 0;
  virtual double CurrentPositionSeconds() = 0;
  virtual void StopGraph() = 0;
  virtual void RunGraph() = 0;
  virtual HRESULT SwitchWriter(LPCWSTR name) = 0;
  // Posts the record-file message when a window is set.
  virtual void NotifyNewFile() = 0;

 protected:
  ~IRecordSplitHost() = default;
};

// True when `graph` runs, or is on its way to running.
bool GraphBuilderRunning(IUnknown* graph);

enum class SplitResult { NotYet, Split, Refused, Failed };

// One 500 ms tick: when the written size reached the limit while the graph runs, closes the part
// and goes on in the next, holding the series' split gate throughout. A writer that refuses the name leaves name, count and duration as they were, the graph
// runs on in the current file, nothing is posted, and the refusal is logged once.
SplitResult RecordSplitTick(CRecordFileSeries& series, IRecordSplitHost& host, const char* logTag);
