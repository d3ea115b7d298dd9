#include "filters/timeshift/ZelkTimeShifter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/com/combase.h"
#include "platform/win32/debug.h"
#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {

constexpr LONGLONG kMB = 1048576;
const char kDefaultName[] = "ZelkTS.ts";

void Log(const char* method, const std::string& text) {
  OutputDebugStringA(("[CZelkTimeShifter][" + std::string(method) + "] " + text + "\n").c_str());
}

LONGLONG RingBytes(LONGLONG sizeMB) {
  return std::max(CZelkTimeShifter::kRingGrid, sizeMB * kMB / CZelkTimeShifter::kRingGrid * CZelkTimeShifter::kRingGrid);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

void DiscontinuityList::Add(LONGLONG position) {
  // A new entry goes before an equal one.
  m_positions.insert(std::lower_bound(m_positions.begin(), m_positions.end(), position), position);
}

void DiscontinuityList::PruneBelow(LONGLONG position) {
  m_positions.erase(m_positions.begin(), std::lower_bound(m_positions.begin(), m_positions.end(), position));
}

void DiscontinuityList::PruneAbove(LONGLONG position) {
  m_positions.erase(std::upper_bound(m_positions.begin(), m_positions.end(), position), m_positions.end());
}

LONGLONG DiscontinuityList::FindInRange(LONGLONG from, LONGLONG to) const {
  auto it = std::lower_bound(m_positions.begin(), m_positions.end(), from);
  return it != m_positions.end() && *it <= to ? *it : -1;
}

VolumeInfo QueryVolume(const std::string& folder) {
  // The folder may not exist yet: ask about the nearest one that does.
  std::string probe = folder;
  while (!probe.empty() && GetFileAttributesW(Utf8ToUtf16(probe).c_str()) == INVALID_FILE_ATTRIBUTES) {
    while (!probe.empty() && IsSeparator(probe.back())) probe.pop_back();
    const size_t cut = LastSeparator(probe);
    probe = cut == std::string::npos ? std::string() : probe.substr(0, cut + 1);
  }
  VolumeInfo info;
  if (probe.empty()) return info;
  const std::u16string wide = Utf8ToUtf16(probe);
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return info;
  info.known = true;
  info.freeBytes = available.QuadPart;
  info.fileSystem = FileSystemNameOf(wide.c_str());
  return info;
}

CZelkTimeShifter::CZelkTimeShifter(IUnknown* owner) : m_owner(owner) {
  for (auto& refs : m_pidRefs) refs.store(0);
}

CZelkTimeShifter::~CZelkTimeShifter() {
  Stop();
  std::lock_guard<std::mutex> data(m_dataLock);
  ReleaseFile();
  CloseFile();
}

HRESULT CZelkTimeShifter::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IZelkTSTimeShifter) {
    *ppv = static_cast<IZelkTSTimeShifter*>(this);
    AddRef();
    return S_OK;
  }
  if (!m_owner) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  return m_owner->QueryInterface(riid, ppv);
}

ULONG CZelkTimeShifter::AddRef() { return static_cast<ULONG>(++m_refs); }

ULONG CZelkTimeShifter::Release() {
  const LONG refs = --m_refs;
  if (refs == 0) delete this;
  return static_cast<ULONG>(refs);
}

HRESULT CZelkTimeShifter::SetTimeShiftEnable(BOOL enable) {
  std::lock_guard<std::mutex> state(m_stateLock);
  if (m_state != kTimeShiftStopped) return E_FAIL;
  m_enabled = (enable & 0xFF) != 0;
  return S_OK;
}

HRESULT CZelkTimeShifter::GetTimeShiftEnable(BYTE* enable) {
  if (!enable) return E_POINTER;
  {
    std::lock_guard<std::mutex> data(m_dataLock);
    if (!HasFile() && m_state != kTimeShiftStopped) m_enabled = false;
  }
  *enable = m_enabled ? 1 : 0;
  return S_OK;
}

HRESULT CZelkTimeShifter::SetBufferFile(TSBufferFileInfo info) {
  std::lock_guard<std::mutex> state(m_stateLock);
  if (m_state != kTimeShiftStopped || !info.path) return E_FAIL;
  const std::string path = Utf16ToUtf8(info.path);
  if (path.empty() || path.size() >= kNameBytes) return E_FAIL;
  const size_t lastSeparator = LastSeparator(path);
  if (lastSeparator == std::string::npos) return E_FAIL;

  const VolumeInfo volume = m_volumeQuery(path.substr(0, lastSeparator + 1));
  const LONGLONG freeMB = volume.known ? static_cast<LONGLONG>(volume.freeBytes / kMB) : 0;
  std::lock_guard<std::mutex> data(m_dataLock);
  if (freeMB <= kReservedMB) {
    // No room for a ring beside the reserve: no ring file, the stream passes through.
    Log("SetBufferFile", "only " + std::to_string(freeMB) + " MB free for " + path + "; passing the stream through");
    ReleaseFile();
    CloseFile();
    return E_FAIL;
  }
  LONGLONG sizeMB = info.sizeMB;
  if (sizeMB <= 0) sizeMB = kDefaultSizeMB;
  // The reserve stays free whatever was asked.
  if (sizeMB > freeMB - kReservedMB) sizeMB = freeMB - kReservedMB;
  if (volume.fileSystem != u"NTFS" && sizeMB > kFatLimitMB) sizeMB = kFatLimitMB;

  // The file held so far goes by the choice made for it: a kept recording is not deleted
  // because the next ring is not to be kept.
  ReleaseFile();
  CloseFile();
  m_ringSizeMB = sizeMB;
  m_ringSize = RingBytes(sizeMB);
  m_wrapLogged = false;
  m_keep = info.keep != 0;
  if (!CreateRingFile(path)) {
    Log("SetBufferFile", "cannot create the ring file " + path);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CZelkTimeShifter::GetBufferFile(TSBufferFileInfo* info) {
  if (!info || !info->path) return E_INVALIDARG;
  std::lock_guard<std::mutex> data(m_dataLock);
  if (m_name.empty()) m_name = kDefaultName;
  std::u16string name = Utf8ToUtf16(m_name);
  name.resize(std::min<size_t>(name.size(), kTSBufferPathChars - 1));
  std::copy(name.begin(), name.end(), info->path);
  info->path[name.size()] = 0;
  info->sizeMB = m_ringSizeMB;
  info->keep = m_keep ? 1 : 0;
  return S_OK;
}

HRESULT CZelkTimeShifter::ReleaseBufferFile() {
  std::lock_guard<std::mutex> state(m_stateLock);
  if (m_state != kTimeShiftStopped) return E_FAIL;
  std::lock_guard<std::mutex> data(m_dataLock);
  ReleaseFile();
  return S_OK;
}

void CZelkTimeShifter::AddPID(LONG pid) {
  // Packets carry 13-bit PIDs: other values could never match one.
  if (pid < 0 || pid >= kPidCount) return;
  std::lock_guard<std::mutex> hold(m_pidLock);
  if (m_pidRefs[static_cast<size_t>(pid)].fetch_add(1) == 0) m_pidOrder.push_back(pid);
}

void CZelkTimeShifter::RemovePID(LONG pid) {
  if (pid < 0 || pid >= kPidCount) return;
  std::lock_guard<std::mutex> hold(m_pidLock);
  auto& refs = m_pidRefs[static_cast<size_t>(pid)];
  if (refs.load() == 0) return;
  if (refs.fetch_sub(1) == 1) m_pidOrder.erase(std::find(m_pidOrder.begin(), m_pidOrder.end(), pid));
}

HRESULT CZelkTimeShifter::AddPIDs(ULONG count, const LONG* pids) {
  if (!pids) return S_FALSE;
  for (ULONG i = 0; i < count; ++i) AddPID(pids[i]);
  return S_OK;
}

HRESULT CZelkTimeShifter::RemovePIDs(ULONG count, const LONG* pids) {
  if (!pids) return S_FALSE;
  for (ULONG i = 0; i < count; ++i) RemovePID(pids[i]);
  return S_OK;
}

HRESULT CZelkTimeShifter::ResetPIDs(ULONG removeCount, const LONG* removePids, ULONG addCount, const LONG* addPids) {
  {
    std::lock_guard<std::mutex> writer(m_writerLock);
    std::lock_guard<std::mutex> data(m_dataLock);
    ResetPositions();
  }
  RemovePIDs(removeCount, removePids);
  AddPIDs(addCount, addPids);
  return S_OK;
}

HRESULT CZelkTimeShifter::GetPIDs(TSPIDList* list) {
  if (!list) return E_INVALIDARG;
  std::lock_guard<std::mutex> hold(m_pidLock);
  list->count = static_cast<ULONG>(m_pidOrder.size());
  list->pids = static_cast<LONG*>(CoTaskMemAlloc(std::max<size_t>(1, m_pidOrder.size()) * sizeof(LONG)));
  if (!list->pids) {
    list->count = 0;
    return E_OUTOFMEMORY;
  }
  std::copy(m_pidOrder.begin(), m_pidOrder.end(), list->pids);
  return S_OK;
}

HRESULT CZelkTimeShifter::GetWrittenLength(LONGLONG* length) {
  if (!length) return E_POINTER;
  std::lock_guard<std::mutex> data(m_dataLock);
  *length = m_write >= kMinimumReported ? m_write - m_start : 0;
  return S_OK;
}

HRESULT CZelkTimeShifter::SeekReadPosition(const LONGLONG* offset) {
  if (!offset) return E_POINTER;
  std::lock_guard<std::mutex> data(m_dataLock);
  // Before the oldest byte held the ring already holds newer data: clamp to the start. Offsets
  // are compared with what is held before adding, so no value overflows the position.
  // Every target is a packet start: the oldest byte and the write position are.
  const LONGLONG offsetInRing = std::max<LONGLONG>(*offset, 0);
  LONGLONG read = offsetInRing < m_write - m_start ? m_start + AlignDown(offsetInRing) : m_write;
  if (read >= m_write) {
    const LONGLONG back = m_write - AlignDown(kSeekBackFromEnd);
    read = back > 0 ? std::max(back, m_start) : m_write;
  }
  m_read = read;
  m_seeked = true;
  m_readerWake.notify_all();
  return S_OK;
}

HRESULT CZelkTimeShifter::GetReadPosition(LONGLONG* position) {
  if (!position) return E_POINTER;
  std::lock_guard<std::mutex> data(m_dataLock);
  *position = m_write >= kMinimumReported ? m_read - m_start : 0;
  return S_OK;
}

HRESULT CZelkTimeShifter::Pause() {
  std::unique_lock<std::mutex> state(m_stateLock);
  if (!m_enabled || m_state == kTimeShiftStopped || !m_shifting) return S_FALSE;
  if (m_state == kTimeShiftPaused) return S_OK;
  std::unique_lock<std::mutex> data(m_dataLock);
  m_parkRequest = true;
  m_readerWake.notify_all();
  m_parkedChanged.wait(data, [this] { return m_parked || m_readerGone; });
  m_state = kTimeShiftPaused;
  return S_OK;
}

HRESULT CZelkTimeShifter::Resume() {
  // Checked under the state lock: a Stop between the check and the start must not be undone.
  std::lock_guard<std::mutex> state(m_stateLock);
  if (m_state != kTimeShiftPaused) return S_FALSE;
  return StartLocked();
}

HRESULT CZelkTimeShifter::GetState(LONG* state) {
  if (!state) return E_POINTER;
  *state = m_state;
  return S_OK;
}

HRESULT CZelkTimeShifter::SetDeliveryCallback(DeliveryCallback callback, void* context) {
  m_callback = callback;
  m_context = context;
  return S_OK;
}

HRESULT CZelkTimeShifter::SetInputBufferSize(LONG bufferSize) {
  std::lock_guard<std::mutex> writer(m_writerLock);
  std::lock_guard<std::mutex> data(m_dataLock);
  m_chunkSize = kChunkSize;
  return m_splitter.Allocate(bufferSize) ? S_OK : E_FAIL;
}

HRESULT CZelkTimeShifter::WriteData(const BYTE* data, LONG length, BOOL discontinuity) {
  if (!data || length < 0 || m_state == kTimeShiftStopped) return S_FALSE;
  if (!m_shifting) {
    if (m_callback) m_callback(data, length, discontinuity ? 1 : 0, m_context);
    return S_OK;
  }
  std::lock_guard<std::mutex> writer(m_writerLock);
  if (!m_shifting) return S_FALSE;
  if (FAILED(m_writeFailure.load())) return m_writeFailure.load();
  if (m_cache.size() != kWriteCacheSize) m_cache.resize(kWriteCacheSize);
  if (discontinuity) {
    // A whole packet still waiting for the next sync byte belongs before the break.
    if (const BYTE* last = m_splitter.TakeLastPacket()) StorePacket(last, false);
    m_splitter.Reset();
  }
  bool pendingMark = discontinuity != FALSE;
  LONG used = 0;
  if (const BYTE* carried = m_splitter.CompleteCarried(data, length, &used)) {
    if (StorePacket(carried, pendingMark)) pendingMark = false;
    data += used;
    length -= used;
  }
  if (m_splitter.Synced() && m_splitter.Empty()) {
    // In step with the packets and nothing carried: take them straight from the sample, by the
    // same rule (a packet counts once the next one's sync byte is there); the rest is buffered.
    const LONG size = m_splitter.PacketSize();
    LONG at = 0;
    LONG run = 0;  // kept packets not yet copied start here
    auto copyRun = [&] {
      if (at > run) {
        std::memcpy(m_cache.data() + m_fill, data + run, static_cast<size_t>(at - run));
        m_fill += static_cast<size_t>(at - run);
      }
    };
    while (length - at > size && data[at] == TSPacketSplitter::kSync && data[at + size] == TSPacketSplitter::kSync) {
      const bool fits = m_fill + static_cast<size_t>(at - run + size) <= kWriteCacheSize;
      if (pendingMark || !fits || !IsPIDMapped(((data[at + 1] & 0x1F) << 8) | data[at + 2])) {
        // Runs of kept packets are copied at once; anything special goes one packet at a time.
        copyRun();
        if (StorePacket(data + at, pendingMark)) pendingMark = false;
        at += size;
        run = at;
        continue;
      }
      at += size;
    }
    copyRun();
    data += at;
    length -= at;
  }
  if (!m_splitter.Append(data, length) || !m_splitter.Split()) return S_OK;
  while (const BYTE* packet = m_splitter.NextPacket()) {
    if (StorePacket(packet, pendingMark)) pendingMark = false;
  }
  return m_writeFailure.load();
}

bool CZelkTimeShifter::StorePacket(const BYTE* packet, bool mark) {
  if (!IsPIDMapped(((packet[1] & 0x1F) << 8) | packet[2])) return false;
  const size_t size = static_cast<size_t>(m_splitter.PacketSize());
  if (m_fill + size > kWriteCacheSize) FlushWriteCache();
  if (mark) {
    // The mark goes where this packet lands in the stream.
    std::lock_guard<std::mutex> hold(m_dataLock);
    m_discontinuities.Add(m_write + static_cast<LONGLONG>(m_fill));
  }
  std::memcpy(m_cache.data() + m_fill, packet, size);
  m_fill += size;
  return true;
}

HRESULT CZelkTimeShifter::FlushPending() {
  std::lock_guard<std::mutex> writer(m_writerLock);
  if (!m_shifting) return S_FALSE;
  if (m_cache.size() != kWriteCacheSize) m_cache.resize(kWriteCacheSize);
  if (const BYTE* last = m_splitter.TakeLastPacket()) StorePacket(last, false);
  FlushWriteCache();
  return S_OK;
}

bool CZelkTimeShifter::WriteAt(LONGLONG offset, const BYTE* data, DWORD length, DWORD* written) {
  *written = 0;
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) return false;
  return WriteFile(m_file, data, length, written, nullptr) != FALSE;
}

LONGLONG CZelkTimeShifter::WriteRing(LONGLONG write, const BYTE* data, size_t length) {
  const LONGLONG ring = m_ringSize;
  const LONGLONG offset = write % ring;
  const DWORD first = static_cast<DWORD>(std::min<LONGLONG>(static_cast<LONGLONG>(length), ring - offset));
  DWORD written = 0;
  if (!WriteAt(offset, data, first, &written)) m_lastWriteError = GetLastError();
  LONGLONG landed = written;
  if (written == first && first < length) {
    if (!WriteAt(0, data + first, static_cast<DWORD>(length - first), &written)) m_lastWriteError = GetLastError();
    landed += written;
  }
  return landed;
}

void CZelkTimeShifter::FlushWriteCache() {
  if (!HasFile() || m_ringSize <= 0 || m_fill == 0) {
    m_fill = 0;
    return;
  }
  size_t done = 0;
  while (done < m_fill) {
    const size_t length = m_fill - done;
    LONGLONG write;
    {
      // Claim the bytes about to be overwritten before touching them: a reader that read them
      // meanwhile sees the start moved past its chunk and drops it.
      std::lock_guard<std::mutex> data(m_dataLock);
      m_grid = m_splitter.PacketSize();
      write = m_write;
      const LONGLONG end = write + static_cast<LONGLONG>(length);
      if (end - m_start > m_ringSize) {
        m_start = end - m_ringSize;
        m_discontinuities.PruneBelow(m_start);
        m_discontinuities.Add(m_start);
      }
      if (m_start > m_read) {
        m_read = std::min(m_start + AlignDown(m_chunkSize), write);
        m_overrun = true;
      }
    }
    // Only this thread writes (the writer lock is held), and the reader has its own handle.
    const LONGLONG landed = WriteRing(write, m_cache.data() + done, length);
    std::lock_guard<std::mutex> data(m_dataLock);
    // A packet cut short is lost with the rest: positions stay on packet starts.
    const LONGLONG kept = AlignDown(landed);
    m_write += kept;
    done += static_cast<size_t>(kept);
    if (landed == static_cast<LONGLONG>(length)) break;
    if (m_start == 0 && m_write >= kMB && m_write < m_ringSize) {
      // The volume filled up while the ring was still growing: the ring ends where it got to,
      // and the rest goes to its start, so live playback goes on.
      if (!m_wrapLogged) {
        Log("FlushWriteCache", "the volume is full: the ring wraps at " + std::to_string(m_write) + " bytes");
        m_wrapLogged = true;
      }
      m_ringSize = m_write;
      continue;
    }
    if (m_start == 0 && m_write < kMB) {
      // Full before the ring held a megabyte: too little to wrap in, and every later flush would
      // be lost as this one. The time-shift cannot go on; the filter tells the graph's owner.
      const bool full = m_lastWriteError == ERROR_DISK_FULL || m_lastWriteError == ERROR_FILE_TOO_LARGE;
      if (m_writeFailure.load() == S_OK)
        Log("FlushWriteCache", std::string(full ? "the volume is full" : "the ring file cannot be written") +
                                   " after " + std::to_string(m_write) + " bytes: the time-shift cannot go on");
      m_writeFailure = HRESULT_FROM_WIN32(full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
      break;
    }
    // What did not land is gone: the stream resumes right behind what did, with a break there.
    Log("FlushWriteCache", "wrote " + std::to_string(landed) + " of " + std::to_string(length) + " bytes");
    m_discontinuities.PruneAbove(m_write);
    m_discontinuities.Add(m_write);
    break;
  }
  std::lock_guard<std::mutex> data(m_dataLock);
  m_fill = 0;
  m_readerWake.notify_all();
}

DWORD CZelkTimeShifter::ReadRing(HANDLE file, LONGLONG position, BYTE* out, DWORD length) {
  DWORD total = 0;
  const LONGLONG ring = m_ringSize;
  while (total < length) {
    const LONGLONG offset = (position + total) % ring;
    const DWORD part = static_cast<DWORD>(std::min<LONGLONG>(length - total, ring - offset));
    LARGE_INTEGER to;
    to.QuadPart = offset;
    DWORD got = 0;
    if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN)) break;
    ReadFile(file, out + total, part, &got, nullptr);
    total += got;
    if (got < part) break;
  }
  return total;
}

bool CZelkTimeShifter::CreateRingFile(const std::string& path) {
  const size_t lastSeparator = LastSeparator(path);
  if (lastSeparator != std::string::npos && lastSeparator > 0)
    CreateFolderChain(Utf8ToUtf16(path.substr(0, lastSeparator)).c_str());
  // Only a dot in the file's own name starts the extension.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (lastSeparator != std::string::npos && dot < lastSeparator)) return false;
  const std::string base = path.substr(0, dot);
  const std::string extension = path.substr(dot);
  std::string candidate = path;
  for (int n = 1; GetFileAttributesW(Utf8ToUtf16(candidate).c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
    candidate = base + "_" + std::to_string(n) + extension;
    if (candidate.size() >= kNameBytes) return false;
  }
  HANDLE file = CreateFileW(Utf8ToUtf16(candidate).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  m_file = file;
  m_name = candidate;
  SetEndOfFile(m_file);
  return true;
}

void CZelkTimeShifter::ReleaseFile() {
  if (!HasFile()) return;
  if (m_keep) {
    LARGE_INTEGER to;
    to.QuadPart = std::min(m_write, m_ringSize.load());
    if (SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) SetEndOfFile(m_file);
    return;
  }
  CloseHandle(m_file);
  m_file = nullptr;
  DeleteFileW(Utf8ToUtf16(m_name).c_str());
  m_name.clear();
}

void CZelkTimeShifter::CloseFile() {
  if (!HasFile()) return;
  CloseHandle(m_file);
  m_file = nullptr;
}

void CZelkTimeShifter::ResetPositions() {
  ++m_epoch;
  m_writeFailure = S_OK;
  m_lastWriteError = 0;
  m_write = m_read = m_start = 0;
  m_seeked = m_overrun = m_resumed = false;
  m_discontinuities.Clear();
  m_discontinuities.Add(0);
  // Packets gathered before the reset belong to the old positions.
  m_fill = 0;
  m_splitter.Reset();
}

HRESULT CZelkTimeShifter::Start() {
  std::lock_guard<std::mutex> state(m_stateLock);
  return StartLocked();
}

HRESULT CZelkTimeShifter::StartLocked() {
  if (m_state == kTimeShiftStopped) {
    m_writeFailure = S_OK;  // a new start may find room again
    if (m_enabled && HasFile()) {
      std::lock_guard<std::mutex> writer(m_writerLock);
      std::lock_guard<std::mutex> data(m_dataLock);
      LARGE_INTEGER zero;
      zero.QuadPart = 0;
      if (SetFilePointerEx(m_file, zero, nullptr, FILE_BEGIN)) SetEndOfFile(m_file);
      ResetPositions();
      m_ringSize = RingBytes(m_ringSizeMB);  // the room an earlier run may have lacked is free again
      m_stopRequest = m_parkRequest = m_parked = m_readerGone = false;
      m_readerFile = CreateFileW(Utf8ToUtf16(m_name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (m_readerFile == INVALID_HANDLE_VALUE) {
        m_readerFile = nullptr;
        Log("Start", "cannot open the ring file for reading");
        return S_FALSE;
      }
      try {
        m_reader = std::thread([this] { ReaderThread(); });
      } catch (const std::system_error&) {
        Log("Start", "cannot start the reader thread");
        CloseHandle(m_readerFile);
        m_readerFile = nullptr;
        return S_FALSE;
      }
      // Shifting before running, so no sample slips through as pass-through.
      m_shifting = true;
      m_state = kTimeShiftRunning;
      return S_OK;
    }
    m_state = kTimeShiftRunning;  // pass-through
    return S_OK;
  }
  std::lock_guard<std::mutex> data(m_dataLock);
  if (m_state == kTimeShiftPaused) m_resumed = true;
  m_parkRequest = false;
  m_readerWake.notify_all();
  m_state = kTimeShiftRunning;
  return S_OK;
}

HRESULT CZelkTimeShifter::Stop() {
  std::lock_guard<std::mutex> state(m_stateLock);
  if (m_state == kTimeShiftStopped) return S_FALSE;
  if (m_reader.joinable()) {
    {
      std::lock_guard<std::mutex> writer(m_writerLock);
      // A kept file holds everything that came in, the last whole packet too.
      if (const BYTE* last = m_splitter.TakeLastPacket()) StorePacket(last, false);
      FlushWriteCache();
      std::lock_guard<std::mutex> data(m_dataLock);
      m_stopRequest = true;
      m_parkRequest = false;
      m_readerWake.notify_all();
    }
    m_reader.join();
    CloseHandle(m_readerFile);
    m_readerFile = nullptr;
  }
  std::lock_guard<std::mutex> writer(m_writerLock);
  std::lock_guard<std::mutex> data(m_dataLock);
  m_state = kTimeShiftStopped;
  m_shifting = false;
  m_stopRequest = false;
  m_fill = 0;
  m_splitter.Reset();
  ReleaseFile();
  return S_OK;
}

void CZelkTimeShifter::ReaderThread() {
  std::vector<BYTE> chunk;
  std::unique_lock<std::mutex> data(m_dataLock);
  try {
    chunk.resize(static_cast<size_t>(m_chunkSize));
  } catch (const std::bad_alloc&) {
    m_readerGone = true;
    m_parkedChanged.notify_all();
    return;
  }
  while (!m_stopRequest) {
    if (m_parkRequest) {
      m_parked = true;
      m_parkedChanged.notify_all();
      m_readerWake.wait(data, [this] { return !m_parkRequest || m_stopRequest; });
      m_parked = false;
      continue;
    }
    const LONGLONG available = m_write >= kMinimumReadable && HasFile() ? m_write - m_read : 0;
    if (available <= 0) {
      // Whoever changes what the reader waits for notifies under the data lock: no wake is lost.
      m_readerWake.wait(data);
      continue;
    }
    LONGLONG length = std::min<LONGLONG>(std::min<LONGLONG>(m_chunkSize, static_cast<LONGLONG>(chunk.size())), available);
    bool mark = false;
    const LONGLONG at = m_discontinuities.FindInRange(m_read, m_read + length - 1);
    if (at == m_read) {
      mark = true;
      const LONGLONG next = m_discontinuities.FindInRange(m_read + 1, m_read + length - 1);
      if (next >= 0) length = next - m_read;
    } else if (at > m_read) {
      length = at - m_read;
    }
    // Read without the data lock, so the writer is never held up by it; the positions say
    // afterwards whether the chunk still stands.
    const LONGLONG from = m_read;
    const ULONGLONG epoch = m_epoch;
    data.unlock();
    const DWORD got = ReadRing(m_readerFile, from, chunk.data(), static_cast<DWORD>(length));
    data.lock();
    if (m_read != from || m_start > from || m_epoch != epoch) continue;  // sought, lapped or reset meanwhile
    if (got == 0) {
      Log("ReaderThread", "cannot read the ring file");
      m_readerWake.wait(data);
      continue;
    }
    m_read += got;
    if (m_seeked) mark = true;
    if (m_overrun) mark = true;
    if (m_resumed) mark = true;
    m_seeked = m_overrun = m_resumed = false;
    data.unlock();
    if (m_callback) m_callback(chunk.data(), static_cast<LONG>(got), mark ? 1 : 0, m_context);
    data.lock();
  }
  m_readerGone = true;
  m_parkedChanged.notify_all();
}
