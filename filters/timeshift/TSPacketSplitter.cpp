/*
 * Turns arbitrary slices of a byte stream into whole packets without copying them out. Append puts
 * bytes behind the carry, Split records packet offsets, and NextPacket hands out pointers into the
 * same buffer. Drain NextPacket to null before the next Append, since only that last call moves
 * the unfinished tail to the front.
 */
#include "filters/timeshift/TSPacketSplitter.h"

#include <algorithm>
#include <cstring>
#include <new>

bool TSPacketSplitter::Allocate(LONG inputBufferSize) {
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  Reset();
  if (inputBufferSize < 0) return false;
  try {
    // Widening before doubling keeps a large LONG from overflowing; an input size of 3000 still
    // gets 8192 bytes.
    m_buffer.resize(std::max(2 * static_cast<size_t>(inputBufferSize), kMinimumCapacity));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool TSPacketSplitter::Append(const BYTE* data, LONG length) {
  if (!data || length < 0 || m_buffer.empty()) return false;
  if (static_cast<size_t>(length) > m_buffer.size() - m_end) return false;
  std::memcpy(m_buffer.data() + m_end, data, static_cast<size_t>(length));
  m_end += static_cast<size_t>(length);
  m_queue.clear();
  m_handed = 0;
  return true;
}

int TSPacketSplitter::FindPacketSize() const {
  // The splitter keeps packets whole, so only sizes whose sync byte starts the unit. More than
  // five packets after the first make a sure run (188 first); with less in hand, two packets
  // in a row do, so a short stream still gets through.
  static constexpr size_t kSizes[] = {188, 204};
  auto grid = FindPacketGrid(m_buffer.data(), m_end, false, 7, kSizes);
  if (!grid) grid = FindPacketGrid(m_buffer.data(), m_end, false, 2, kSizes);
  return grid ? static_cast<int>(grid->packetSize) : 0;
}

bool TSPacketSplitter::Split() {
  m_queue.clear();
  m_handed = 0;
  if (!m_synced) {
    const int size = FindPacketSize();
    if (size == 0) {
      // Below the limit the bytes stay, so the next sample extends the same search.
      if (m_end >= kUnsyncedDropBytes) m_end = 0;
      return false;
    }
    m_packetSize = size;
    m_synced = true;
  }
  const size_t size = static_cast<size_t>(m_packetSize);
  size_t at = 0;
  // A packet counts once the sync byte of the packet after it is here.
  while (m_end - at > size) {
    // With size 188 and 400 bytes in step, offsets 0 and 188 are queued and 24 bytes carried. Out
    // of step, the scan slides one byte at a time and the skipped bytes are lost.
    if (IsConfirmedPacket(m_buffer.data(), m_end, at, size)) {
      m_queue.push_back(at);
      at += size;
    } else {
      ++at;
    }
  }
  m_carryPos = at;
  if (m_queue.empty()) {
    MoveCarryToFront();
    return false;
  }
  return true;
}

const BYTE* TSPacketSplitter::NextPacket() {
  if (m_handed < m_queue.size()) return m_buffer.data() + m_queue[m_handed++];
  MoveCarryToFront();
  m_queue.clear();
  m_handed = 0;
  return nullptr;
}

const BYTE* TSPacketSplitter::TakeLastPacket() {
  if (!m_synced || !m_queue.empty() || m_end != static_cast<size_t>(m_packetSize)) return nullptr;
  if (m_buffer[0] != kSync) return nullptr;
  // Only the count is cleared, so the returned bytes stay intact until the next append.
  m_end = 0;
  return m_buffer.data();
}

const BYTE* TSPacketSplitter::CompleteCarried(const BYTE* data, LONG length, LONG* used) {
  const size_t size = static_cast<size_t>(m_packetSize);
  if (!m_synced || m_end == 0 || m_end > size || !m_queue.empty() || m_buffer[0] != kSync || !data) return nullptr;
  const size_t need = size - m_end;
  // With 100 of 188 bytes carried, need is 88, so data must hold at least 89 bytes with a sync
  // byte at index 88.
  if (length < 0 || static_cast<size_t>(length) <= need || data[need] != kSync) return nullptr;
  std::memcpy(m_buffer.data() + m_end, data, need);
  m_end = 0;
  *used = static_cast<LONG>(need);
  return m_buffer.data();
}

void TSPacketSplitter::MoveCarryToFront() {
  const size_t carried = m_end - std::min(m_carryPos, m_end);
  // The ranges can overlap when the scan slid only a few bytes, hence memmove.
  if (carried > 0 && m_carryPos > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_carryPos, carried);
  m_end = carried;
  m_carryPos = 0;
}

void TSPacketSplitter::Reset() {
  m_end = 0;
  m_carryPos = 0;
  m_queue.clear();
  m_handed = 0;
}
