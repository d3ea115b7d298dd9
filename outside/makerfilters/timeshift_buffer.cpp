#include "outside/makerfilters/timeshift_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include "outside/makerfilters/program_stream_times.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

constexpr uint64_t kPtsMask = (uint64_t{1} << 33) - 1;
constexpr LONGLONG kMB = 1 << 20;
// How much of the stream's time a paused reader walks for a first picture before it gives up.
constexpr uint64_t kCueSpan = 2 * 90000;

void Put64(LONG* out, LONGLONG value) { std::memcpy(out, &value, sizeof value); }

}  // namespace

CTimeShiftBuffer::~CTimeShiftBuffer() {
  Stop();
  std::lock_guard lock(m_lock);
  ReleaseFile();
}

// ---- the slots ----

HRESULT CTimeShiftBuffer::Method4(LONG* record) {
  if (!record) return E_POINTER;
  std::lock_guard lock(m_lock);
  const LONG values[kRecordWords] = {0, m_values[0], m_values[1], m_values[2], m_values[3], m_values[4]};
  std::memcpy(record, values, sizeof values);
  return S_OK;
}

HRESULT CTimeShiftBuffer::GetStatus(LONG* status) {
  if (!status) return E_POINTER;
  std::lock_guard lock(m_lock);
  Put64(status, m_write - Oldest());
  return S_OK;
}

HRESULT CTimeShiftBuffer::Method6(LONG* position) {
  if (!position) return E_POINTER;
  std::lock_guard lock(m_lock);
  Put64(position, std::max(m_read, Oldest()) - Oldest());
  return S_OK;
}

HRESULT CTimeShiftBuffer::SetPosition(LONG low, LONG high, LONG flag) {
  const LONGLONG position =
      static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<ULONG>(high)) << 32) | static_cast<ULONG>(low));
  if (position < 0 || (flag != 0 && flag != 1)) return E_INVALIDARG;
  std::lock_guard lock(m_lock);
  if (m_fd < 0) return S_OK;  // nothing held: playback is live already
  m_read = Oldest() + std::min(position, m_write - Oldest());
  m_seekPending = true;
  m_wake.notify_all();
  return S_OK;
}

HRESULT CTimeShiftBuffer::Pause() {
  std::lock_guard lock(m_lock);
  m_paused = true;
  return S_OK;
}

HRESULT CTimeShiftBuffer::Resume() {
  std::lock_guard lock(m_lock);
  if (!m_paused) return S_OK;
  m_paused = false;
  m_rebase = true;
  m_wake.notify_all();
  return S_OK;
}

HRESULT CTimeShiftBuffer::Method11(LONG* paused) {
  if (!paused) return E_POINTER;
  std::lock_guard lock(m_lock);
  *paused = m_paused ? 1 : 0;
  return S_OK;
}

HRESULT CTimeShiftBuffer::SetBufferUnit(LONG bytes) {
  if (bytes <= 0 || bytes > kMaxUnit) return E_INVALIDARG;
  std::lock_guard lock(m_lock);
  m_unit = bytes;
  return S_OK;
}

HRESULT CTimeShiftBuffer::Method16(LONG* bytes) {
  if (!bytes) return E_POINTER;
  std::lock_guard lock(m_lock);
  *bytes = m_unit;
  return S_OK;
}

HRESULT CTimeShiftBuffer::SetPacketCount(LONG count) {
  if (count < 0) return E_INVALIDARG;
  std::lock_guard lock(m_lock);
  m_packetCount = count;
  return S_OK;
}

HRESULT CTimeShiftBuffer::Method18(LONG* count) {
  if (!count) return E_POINTER;
  std::lock_guard lock(m_lock);
  *count = m_packetCount;
  return S_OK;
}

HRESULT CTimeShiftBuffer::SetFile(LPCWSTR path, LONG reserved, LONG sizeLow, LONG sizeHigh, LONG flags, LONG reserved2) {
  std::lock_guard lock(m_lock);
  if (!path) {
    ReleaseFile();
    m_wake.notify_all();
    return S_OK;
  }
  const std::u16string name(path);
  const ULONGLONG sizeMB = (static_cast<ULONGLONG>(static_cast<ULONG>(sizeHigh)) << 32) | static_cast<ULONG>(sizeLow);
  // A name that would not come back whole from GetFileName, an empty ring, or one past any disk.
  if (name.empty() || name.size() >= kPathUnits || sizeMB == 0 || sizeMB > (ULONGLONG{1} << 30)) return E_INVALIDARG;
  const std::string file = Utf16ToUtf8(name);
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return E_FAIL;
  ReleaseFile();
  m_fd = fd;
  m_path = file;
  m_name = name;
  const LONG values[] = {reserved, sizeLow, sizeHigh, flags, reserved2};
  std::copy(std::begin(values), std::end(values), m_values);
  m_flags = flags;
  m_capacity = static_cast<LONGLONG>(sizeMB) * kMB;
  ResetPositions();
  m_wake.notify_all();
  return S_OK;
}

HRESULT CTimeShiftBuffer::GetFileName(LPWSTR buffer) {
  if (!buffer) return E_POINTER;
  std::lock_guard lock(m_lock);
  const size_t n = std::min(m_name.size(), kPathUnits - 1);
  std::copy_n(m_name.data(), n, buffer);
  buffer[n] = 0;
  return S_OK;
}

HRESULT CTimeShiftBuffer::AfterRetune() {
  std::lock_guard lock(m_lock);
  ResetPositions();
  m_wake.notify_all();
  return S_OK;
}

// ---- the filter's side ----

bool CTimeShiftBuffer::Paused() const {
  std::lock_guard lock(m_lock);
  return m_paused;
}

bool CTimeShiftBuffer::HasFile() const {
  std::lock_guard lock(m_lock);
  return m_fd >= 0;
}

void CTimeShiftBuffer::ResetPositions() {
  m_write = m_read = 0;
  m_seekPending = false;
  m_break = true;
  m_rebase = true;
  m_programStream = false;
  m_inputEnded = m_endSent = false;
  m_pictures = {};
  m_cueRead = 0;
  m_cueOver = m_haveCueStamp = false;
}

void CTimeShiftBuffer::ReleaseFile() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
  if (!(m_flags & 1)) unlink(m_path.c_str());
  m_path.clear();
  m_name.clear();
  std::fill(std::begin(m_values), std::end(m_values), 0);
  m_capacity = 0;
  ResetPositions();
  m_paused = false;
}

HRESULT CTimeShiftBuffer::Write(const BYTE* data, size_t size) {
  std::lock_guard lock(m_lock);
  if (m_fd < 0) return S_FALSE;
  if (!data || size == 0) return S_OK;
  if (m_write == 0) m_programStream = StartsProgramStreamPack(data, size);
  if (static_cast<LONGLONG>(size) > m_capacity) {  // only the newest bytes can stay
    const size_t skipped = size - static_cast<size_t>(m_capacity);
    data += skipped;
    size -= skipped;
    m_write += static_cast<LONGLONG>(skipped);
  }
  for (size_t done = 0; done < size;) {
    const LONGLONG offset = (m_write + static_cast<LONGLONG>(done)) % m_capacity;
    const size_t piece = std::min(size - done, static_cast<size_t>(m_capacity - offset));
    const ssize_t n = pwrite(m_fd, data + done, piece, offset);
    if (n <= 0) {
      // The disk refused: those bytes are lost, the stream goes on after a break.
      m_break = true;
      return S_OK;
    }
    done += static_cast<size_t>(n);
  }
  m_write += static_cast<LONGLONG>(size);
  m_wake.notify_all();
  return S_OK;
}

void CTimeShiftBuffer::EndOfInput() {
  std::lock_guard lock(m_lock);
  m_inputEnded = true;
  m_wake.notify_all();
}

bool CTimeShiftBuffer::ReadAt(LONGLONG position, BYTE* out, size_t size) const {
  for (size_t done = 0; done < size;) {
    const LONGLONG offset = (position + static_cast<LONGLONG>(done)) % m_capacity;
    const size_t piece = std::min(size - done, static_cast<size_t>(m_capacity - offset));
    const ssize_t n = pread(m_fd, out + done, piece, offset);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void CTimeShiftBuffer::Start(DeliverBlock deliver, Signal flush, Signal endOfStream) {
  Stop();
  std::lock_guard lock(m_lock);
  m_deliver = std::move(deliver);
  m_flush = std::move(flush);
  m_endOfStream = std::move(endOfStream);
  ResetPositions();  // a pause stays: the viewer asked for it
  m_haveOut = false;
  m_stopRequest = false;
  m_running = true;
  m_reader = std::thread([this] { ReaderThread(); });
}

void CTimeShiftBuffer::Stop() {
  {
    std::lock_guard lock(m_lock);
    if (!m_running) return;
    m_stopRequest = true;
    m_wake.notify_all();
  }
  m_reader.join();
  std::lock_guard lock(m_lock);
  m_running = false;
  m_deliver = nullptr;
  m_flush = m_endOfStream = nullptr;
}

// The first stamp after a break continues the time line from the last one handed on, as far on
// as the clock has gone since; the rest keep their distance to it.
uint64_t CTimeShiftBuffer::Shift(uint64_t pts) {
  if (m_rebase) {
    m_rebase = false;
    m_rebaseAnchor = true;
    m_shift = 0;
    if (m_haveOut) {
      const uint64_t expected = m_lastOut + (ClockTickMs() - m_lastOutMs) * 90;
      m_shift = static_cast<int64_t>(expected) - static_cast<int64_t>(pts);
    }
  }
  const uint64_t out = static_cast<uint64_t>(static_cast<int64_t>(pts) + m_shift) & kPtsMask;
  const uint64_t now = ClockTickMs();
  if (!m_haveOut || m_rebaseAnchor) {
    m_anchorPts = out;
    m_anchorMs = now;
    m_rebaseAnchor = false;
  }
  m_haveOut = true;
  m_lastOut = out;
  m_lastOutMs = now;
  return out;
}

int64_t CTimeShiftBuffer::AheadMs() {
  if (!m_haveOut) return 0;
  // The 33-bit difference as a signed one, so a wrap of the stamps reads as a small step.
  int64_t played = static_cast<int64_t>((m_lastOut - m_anchorPts) & kPtsMask);
  if (played >= int64_t{1} << 32) played -= int64_t{1} << 33;
  const int64_t ahead = played / 90 - static_cast<int64_t>(ClockTickMs() - m_anchorMs);
  if (ahead > kJumpMs || ahead < -kJumpMs) {  // a jump in the stream: the time line starts here
    m_anchorPts = m_lastOut;
    m_anchorMs = ClockTickMs();
    return 0;
  }
  return ahead;
}

void CTimeShiftBuffer::NoteCueStamp(uint64_t pts) {
  if (!m_haveCueStamp) {
    m_haveCueStamp = true;
    m_cueFirstStamp = pts;
    return;
  }
  const uint64_t span = (pts - m_cueFirstStamp) & kPtsMask;
  if (span > kCueSpan && span < (uint64_t{1} << 32)) m_cueOver = true;
}

void CTimeShiftBuffer::ReaderThread() {
  std::vector<BYTE> block;
  LONGLONG need = 1;  // bytes beyond the cursor the next block waits for
  bool wasCue = false;  // `need` belongs to the cue's cursor
  std::unique_lock lock(m_lock);
  for (;;) {
    m_wake.wait(lock, [&] {
      if (m_stopRequest) return true;
      if (m_fd < 0) return false;
      if (m_paused) {
        // A seek waits for the resume; the cue goes on from its own cursor.
        if (!Cueing()) return false;
        return m_write - std::max(m_read, m_cueRead) >= (wasCue ? need : 1) || m_inputEnded;
      }
      if (m_seekPending) return true;
      return m_write - m_read >= (wasCue ? 1 : need) || (m_inputEnded && !m_endSent);
    });
    if (m_stopRequest) return;
    const bool cue = Cueing();
    if (cue != wasCue) {
      wasCue = cue;
      need = 1;
    }
    if (!cue && m_seekPending) {
      m_seekPending = false;
      m_endSent = false;  // the end comes again after what is played again
      need = 1;
      m_break = true;
      m_rebase = true;
      m_cueRead = 0;  // nothing played here went out paused
      if (m_flush) {
        Signal flush = m_flush;
        lock.unlock();
        flush();
        lock.lock();
      }
      continue;
    }
    if (m_read < Oldest()) {  // the ring lapped the reader: on from the oldest byte held
      m_read = Oldest();
      m_break = true;
      m_rebase = true;
      m_cueRead = 0;
    }
    if (cue && m_cueRead < m_read) m_cueRead = m_read;
    LONGLONG& cursor = cue ? m_cueRead : m_read;
    const LONGLONG available = m_write - cursor;
    if (available < need) {
      if (cue) {  // the input ended before a picture: nothing to show
        if (m_inputEnded) m_cueOver = true;
        continue;
      }
      // the input ended: what is left goes as it is, then the end
      if (available > 0) need = available;
      else {
        m_endSent = true;
        Signal end = m_endOfStream;
        lock.unlock();
        if (end) end();
        lock.lock();
        continue;
      }
    }
    const LONGLONG position = cursor;
    const size_t size = static_cast<size_t>(std::min<LONGLONG>(available, m_unit));
    const bool programStream = m_programStream, ended = m_inputEnded;
    block.resize(size);
    if (!ReadAt(position, block.data(), size)) {
      m_break = true;
      need = available + 1;  // try again once more has come
      continue;
    }
    size_t offset = 0, length = size;
    if (programStream) {
      // From a break on, the stream starts again at a pack, its stamps moved on.
      if (m_break) {
        offset = NextProgramStreamPack(block.data(), size, 0);
        if (offset == size) {
          // No pack yet: what cannot begin one is passed over (a start code may straddle).
          cursor = ended ? m_write : position + static_cast<LONGLONG>(size > 3 ? size - 3 : 0);
          need = m_write - cursor + 1;
          continue;
        }
        // The decoders start afresh: their first picture is owed again.
        m_pictures = {};
        m_cueOver = m_haveCueStamp = false;
      }
      // Paused, the cue stops with the unit that makes the first picture whole.
      size_t limit = size - offset;
      if (cue) {
        ProgramStreamPictures ahead = m_pictures;
        const size_t through = FollowProgramStreamPictures(block.data() + offset, limit, &ahead);
        if (ahead.whole) limit = through;
      }
      length = ShiftProgramStreamTimes(block.data() + offset, limit, [this, cue](uint64_t pts) {
        if (cue) NoteCueStamp(pts);
        return Shift(pts);
      });
      if (length == 0) {
        // An unfinished unit waits for its end; a full block that holds none goes as it is.
        if (size - offset < static_cast<size_t>(m_unit) && !ended) {
          cursor = position + static_cast<LONGLONG>(offset);
          need = static_cast<LONGLONG>(size - offset) + 1;
          continue;
        }
        length = size - offset;
      }
      BYTE* units = block.data() + offset;
      const LONGLONG start = position + static_cast<LONGLONG>(offset);
      if (!m_pictures.whole) FollowProgramStreamPictures(units, length, &m_pictures);
      if (cue) {
        PadProgramStreamPackets(units, length, false);  // a paused picture is silent
      } else if (start < m_cueRead) {
        // Its pictures went out while paused; its sound goes now.
        PadProgramStreamPackets(units, static_cast<size_t>(std::min<LONGLONG>(m_cueRead - start, length)), true);
      }
    }
    need = 1;
    // Played again from the buffer, the stream goes no faster than its stamps, so the read
    // position stays near what is being shown; at the live end the input sets the pace. The
    // paused picture goes at once.
    const bool behind = m_write > position + static_cast<LONGLONG>(size);
    if (programStream && behind && !cue) {
      if (const int64_t ahead = AheadMs(); ahead > kLeadMs) {
        m_wake.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(ahead - kLeadMs, 200)),
                        [&] { return m_stopRequest || m_seekPending || m_paused; });
        continue;  // the block is read again, or the change seen to first
      }
    }
    const bool mark = m_break;
    m_break = false;
    DeliverBlock deliver = m_deliver;
    lock.unlock();
    if (deliver) deliver(block.data() + offset, static_cast<LONG>(length), mark);
    lock.lock();
    const LONGLONG next = position + static_cast<LONGLONG>(offset + length);
    if (cue) {
      if (m_cueRead == position) m_cueRead = next;
      // Play goes on from the pack the cue started at.
      if (mark && !m_seekPending && m_read <= position + static_cast<LONGLONG>(offset))
        m_read = position + static_cast<LONGLONG>(offset);
    } else if (m_read == position && !m_seekPending) {
      m_read = next;
    }
  }
}
