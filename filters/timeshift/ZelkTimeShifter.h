// CZelkTimeShifter: keeps the transport stream in a ring file on disk, filtered by PID, and plays
// it back from any held position on its reader thread. Without time-shift or a ring file it
// passes the input straight through.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filters/timeshift/TSPacketSplitter.h"
#include "interfaces/ts_timeshift_interfaces.h"

// Stream positions at which delivered data must carry a discontinuity mark, ascending.
class DiscontinuityList {
 public:
  void Add(LONGLONG position);
  void Clear() { m_positions.clear(); }
  // Drops every entry below `position`.
  void PruneBelow(LONGLONG position);
  // Drops every entry above `position`.
  void PruneAbove(LONGLONG position);
  // The first entry in [from, to], or -1.
  LONGLONG FindInRange(LONGLONG from, LONGLONG to) const;
  const std::vector<LONGLONG>& Positions() const { return m_positions; }

 private:
  std::vector<LONGLONG> m_positions;
};

// What the ring file's volume offers; a test replaces the query to stand in for small or FAT disks.
struct VolumeInfo {
  bool known = false;
  ULONGLONG freeBytes = 0;
  std::u16string fileSystem;  // "NTFS" for large-file systems, "FAT32"/"FAT" otherwise
};
using VolumeQuery = std::function<VolumeInfo(const std::string& folder)>;
VolumeInfo QueryVolume(const std::string& folder);

class CZelkTimeShifter final : public IZelkTSTimeShifter {
 public:
  // Called with each block to deliver; the result is ignored.
  using DeliveryCallback = bool (*)(const BYTE* data, LONG length, BYTE discontinuity, void* context);

  static constexpr LONG kChunkSize = 65536;
  static constexpr size_t kWriteCacheSize = 1048576;
  static constexpr LONGLONG kMinimumReadable = 4096;  // the reader waits for this much
  static constexpr LONGLONG kMinimumReported = 1024;  // lengths read 0 below this
  static constexpr LONGLONG kSeekBackFromEnd = 100LL * kChunkSize;
  static constexpr LONGLONG kDefaultSizeMB = 100;
  static constexpr LONGLONG kReservedMB = 100;  // left free on the volume
  static constexpr LONGLONG kFatLimitMB = 4095;  // FAT32 files stay below 4 GB
  static constexpr int kPidCount = 8192;
  // Ring sizes are a multiple of every packet size (188, 192, 204), so the oldest byte held is
  // always a packet start, however often the ring has lapped.
  static constexpr LONGLONG kRingGrid = 153408;
  static constexpr size_t kNameBytes = 260;

  // `owner` answers every interface but IZelkTSTimeShifter; it is not counted.
  explicit CZelkTimeShifter(IUnknown* owner);
  ~CZelkTimeShifter();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT SetTimeShiftEnable(BOOL enable) override;
  HRESULT GetTimeShiftEnable(BYTE* enable) override;
  HRESULT SetBufferFile(TSBufferFileInfo info) override;
  HRESULT GetBufferFile(TSBufferFileInfo* info) override;
  HRESULT ReleaseBufferFile() override;
  HRESULT AddPIDs(ULONG count, const LONG* pids) override;
  HRESULT RemovePIDs(ULONG count, const LONG* pids) override;
  HRESULT ResetPIDs(ULONG removeCount, const LONG* removePids, ULONG addCount, const LONG* addPids) override;
  HRESULT GetPIDs(TSPIDList* list) override;
  HRESULT GetWrittenLength(LONGLONG* length) override;
  HRESULT SeekReadPosition(const LONGLONG* offset) override;
  HRESULT GetReadPosition(LONGLONG* position) override;
  HRESULT Pause() override;
  HRESULT Resume() override;
  HRESULT GetState(LONG* state) override;

  // Used by the filter.
  HRESULT SetDeliveryCallback(DeliveryCallback callback, void* context);
  HRESULT SetInputBufferSize(LONG bufferSize);
  // A failure (HRESULT_FROM_WIN32 of ERROR_DISK_FULL or ERROR_WRITE_FAULT) once the ring file
  // could not take the stream: the volume filled before the ring held a megabyte, so it cannot
  // wrap and nothing more can be shown. It stays until the next start.
  HRESULT WriteData(const BYTE* data, LONG length, BOOL discontinuity);
  HRESULT WriteFailure() const { return m_writeFailure.load(); }
  // End of the input: what waits in the write cache goes to the ring.
  HRESULT FlushPending();
  HRESULT Start();
  HRESULT Stop();

  bool IsPIDMapped(int pid) const {
    return pid >= 0 && pid < kPidCount && m_pidRefs[static_cast<size_t>(pid)].load(std::memory_order_relaxed) > 0;
  }
  void SetVolumeQuery(VolumeQuery query) { m_volumeQuery = std::move(query); }

 private:
  void AddPID(LONG pid);
  void RemovePID(LONG pid);
  // Puts a packet of a mapped PID into the write cache (writer lock held); false when dropped.
  bool StorePacket(const BYTE* packet, bool mark);
  void ResetPositions();  // writer and data lock held
  void FlushWriteCache();  // writer lock held, data lock not
  bool WriteAt(LONGLONG offset, const BYTE* data, DWORD length, DWORD* written);
  // Writes bytes of whole packets at stream position `write`, wrapping at the ring's end; the
  // bytes that landed.
  LONGLONG WriteRing(LONGLONG write, const BYTE* data, size_t length);
  LONGLONG AlignDown(LONGLONG position) const { return position - position % m_grid; }  // data lock held
  DWORD ReadRing(HANDLE file, LONGLONG position, BYTE* out, DWORD length);
  bool CreateRingFile(const std::string& path);  // data lock held
  void ReleaseFile();  // data lock held
  void CloseFile();
  HRESULT StartLocked();  // state lock held
  void ReaderThread();
  bool HasFile() const { return m_file != nullptr; }

  IUnknown* m_owner;
  std::atomic<LONG> m_refs{1};
  VolumeQuery m_volumeQuery = QueryVolume;

  // Lock order: state, writer, data. File writes hold the writer lock, reads are the reader's.
  std::mutex m_stateLock;   // Start, Stop, Pause
  std::mutex m_writerLock;  // the write cache and the splitter
  std::mutex m_dataLock;    // positions, file, discontinuities, reader flags
  std::condition_variable m_readerWake;  // data, seek, park change or stop, for the reader
  std::condition_variable m_parkedChanged;  // for Pause

  std::string m_name;  // the held ring file's name, empty when none
  HANDLE m_file = nullptr;        // written by the writer only
  HANDLE m_readerFile = nullptr;  // the reader's own handle on the same file, while running
  bool m_keep = false;
  std::atomic<bool> m_enabled{false};
  std::atomic<LONG> m_state{kTimeShiftStopped};
  std::atomic<bool> m_shifting{false};  // started with a ring file: the reader thread runs
  LONGLONG m_write = 0, m_read = 0, m_start = 0;
  std::atomic<LONGLONG> m_ringSize{0};  // bytes; the reader reads it unlocked
  LONGLONG m_ringSizeMB = 0;            // as set, for GetBufferFile
  LONGLONG m_grid = 188;                // packet size of the stream in the ring
  bool m_wrapLogged = false;
  DWORD m_lastWriteError = 0;                // of the last ring write that fell short (writer)
  std::atomic<HRESULT> m_writeFailure{S_OK};  // see WriteData
  ULONGLONG m_epoch = 0;  // counts position resets
  LONG m_chunkSize = kChunkSize;

  // Reader flags, under the data lock.
  bool m_seeked = false, m_overrun = false, m_resumed = false;
  bool m_parkRequest = false, m_parked = false, m_stopRequest = false, m_readerGone = false;
  std::thread m_reader;

  DeliveryCallback m_callback = nullptr;
  void* m_context = nullptr;

  // PID filter: a direct table for the per-packet lookup, the ordered list for GetPIDs.
  std::array<std::atomic<LONG>, kPidCount> m_pidRefs{};
  std::vector<LONG> m_pidOrder;
  std::mutex m_pidLock;

  std::vector<BYTE> m_cache;
  size_t m_fill = 0;
  TSPacketSplitter m_splitter;
  DiscontinuityList m_discontinuities;
};
