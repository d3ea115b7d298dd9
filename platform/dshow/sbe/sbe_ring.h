// SbeRing: the ring of backing files a sink writes and its readers read. Each file holds the
// samples of at most one span of stream time; when the ring is full the oldest file is reused.
// Records are numbered from 0 for the life of the ring; a number below Oldest() was overwritten.
//
// Backing file: "CVSF" magic, u16 version (1), u16 slot, u32 file sequence, u32 zero; then records
// of u8 stream, u8 flags, u16 zero, s64 start, s64 stop, u32 length (big-endian), the bytes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/core/codes.h"
#include "platform/dshow/sbe/sbe_stub.h"
#include "platform/win32/clock.h"

#ifndef E_BOUNDS
#define E_BOUNDS static_cast<HRESULT>(0x8000000Bu)
#endif
#ifndef VFW_E_INVALID_FILE_FORMAT
#define VFW_E_INVALID_FILE_FORMAT static_cast<HRESULT>(0x8004022Fu)
#endif

enum SbeSampleFlags : BYTE {
  kSbeSyncPoint = 1,
  kSbeDiscontinuity = 2,
  kSbeStartValid = 4,
  kSbeStopValid = 8,
};

struct SbeSample {
  DWORD stream = 0;
  BYTE flags = 0;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  REFERENCE_TIME key = 0;  // the ring's time line: start, never going back
  // The sample's own start on that time line: below the key where streams interleave or
  // pictures are reordered, so playback stamps each sample with its own time.
  REFERENCE_TIME line = 0;
  std::vector<BYTE> bytes;
};

inline constexpr size_t kSbeBackingHeaderSize = 16;
inline constexpr size_t kSbeRecordHeaderSize = 24;
inline constexpr DWORD kSbeMaxRecordBytes = 16u << 20;

class SbeRing {
 public:
  ~SbeRing();
  SbeRing(const SbeRing&) = delete;
  SbeRing& operator=(const SbeRing&) = delete;

  // A writer's ring: creates the folder and the profile's backing files.
  static HRESULT Create(const SbeProfile& profile, REFERENCE_TIME span, std::shared_ptr<SbeRing>* ring);
  // A reader of the backing files a stub names; a damaged or truncated file is refused.
  static HRESULT Open(const SbeProfile& profile, std::shared_ptr<SbeRing>* ring, std::string* error);

  static std::string BackingFilePath(const SbeProfile& profile, DWORD slot);
  // The ring of a live sink by its stub path, so a reader in the same process follows the writer.
  static void Publish(const std::string& stubPath, const std::shared_ptr<SbeRing>& ring);
  static void Withdraw(const std::string& stubPath, const SbeRing* ring);
  static std::shared_ptr<SbeRing> FindLive(const std::string& stubPath);

  const SbeProfile& Profile() const { return m_profile; }

  HRESULT Append(DWORD stream, BYTE flags, REFERENCE_TIME start, REFERENCE_TIME stop, const BYTE* data, DWORD length);
  // No more writes: readers at the end see the end of the stream.
  void Finish();
  bool Finished() const;

  // Key times of the oldest and newest record; false while empty.
  bool Window(REFERENCE_TIME* earliest, REFERENCE_TIME* latest) const;
  uint64_t Oldest() const;
  uint64_t End() const;
  // First record at or after `key` (a sync point of `stream` when asked), clamped to the window.
  uint64_t Find(REFERENCE_TIME key, int syncStream = -1) const;
  // S_FALSE when the record was overwritten, E_BOUNDS when not yet written.
  HRESULT Read(uint64_t number, SbeSample* sample) const;
  // Waits until record `number` exists, the ring finishes or the tick reaches `deadlineMs`.
  bool WaitFor(uint64_t number, uint64_t deadlineMs, const std::function<bool()>& cancelled);
  // Wakes every WaitFor, to look at its cancel condition again.
  void Wake();

  // The files (and the stub) go when the last owner of the ring lets it go.
  void DeleteFilesAtClose(const std::string& stubPath);
  // Called on the writer's thread after each record; removal waits for a call in progress.
  uint64_t AddListener(std::function<void()> listener);
  void RemoveListener(uint64_t id);

  // Payload bytes of the records numbered [from, to) still in the ring.
  uint64_t BytesBetween(uint64_t from, uint64_t to) const;

  // Counts for tests: the slot each record lies in.
  DWORD SlotOf(uint64_t number) const;
  size_t FilesUsed() const;

 private:
  struct Entry {
    DWORD slot;
    uint64_t offset;  // of the payload
    DWORD length;
    DWORD stream;
    BYTE flags;
    REFERENCE_TIME start, stop, key, line;
  };
  struct Slot {
    int fd = -1;
    bool used = false;
    DWORD sequence = 0;
    uint64_t size = 0;
    REFERENCE_TIME firstKey = 0;
  };

  explicit SbeRing(SbeProfile profile);
  HRESULT StartSlot(DWORD slot, REFERENCE_TIME key);
  bool StubNamesThisRing(const std::string& stubPath) const;
  // The ring's time line from a sample's time: rising, and carried on across a clock that
  // restarts or jumps (a new graph run, a PTS wrap), so files still switch by their span.
  REFERENCE_TIME NextKey(BYTE flags, REFERENCE_TIME start, REFERENCE_TIME* line);
  HRESULT ScanFile(DWORD slot, std::vector<std::pair<DWORD, std::vector<Entry>>>* files, std::string* error);

  SbeProfile m_profile;
  REFERENCE_TIME m_span = 0;
  bool m_writer = false;
  mutable ClockCondition m_cond;  // its mutex guards everything below
  std::vector<Slot> m_slots;
  std::deque<Entry> m_entries;
  uint64_t m_oldest = 0;
  DWORD m_current = 0;
  DWORD m_nextSequence = 0;
  REFERENCE_TIME m_lastKey = 0;
  REFERENCE_TIME m_keyOffset = 0;
  bool m_anyKey = false;
  bool m_finished = false;
  bool m_deleteAtClose = false;
  std::string m_stubPath;

  std::mutex m_listenerLock;
  std::map<uint64_t, std::function<void()>> m_listeners;
  uint64_t m_nextListener = 1;
};

CORVEXA_EXPORT_END
