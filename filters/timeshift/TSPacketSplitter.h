// TSPacketSplitter: cuts the input byte stream into whole transport packets of 188 or 204 bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/mpegts/packet_sync.h"
#include "platform/win32/types.h"

class TSPacketSplitter {
 public:
  static constexpr BYTE kSync = 0x47;
  // Unsynced input is dropped once this much has piled up without a sync.
  static constexpr size_t kUnsyncedDropBytes = 2048;
  // Room for a sync search (more than five packets) plus a sample, whatever the upstream buffer.
  static constexpr size_t kMinimumCapacity = 8192;

  // Room for two input buffers of `inputBufferSize` bytes; false when that cannot be had (the
  // splitter then has no buffer and every append fails).
  bool Allocate(LONG inputBufferSize);
  // Copies a sample behind the bytes carried over; false when it does not fit.
  bool Append(const BYTE* data, LONG length);
  // Queues the whole packets found; false when there are none yet.
  bool Split();
  // The queued packets in order; null after the last one.
  const BYTE* NextPacket();
  // At the end of a stream: the carried bytes when they are exactly one packet, else null.
  const BYTE* TakeLastPacket();
  // When the carried bytes begin a packet that `data` completes, and the next packet's sync byte
  // follows in `data`: that packet (valid until the next append), with *used set to the bytes
  // taken from `data`. Else null and nothing changes.
  const BYTE* CompleteCarried(const BYTE* data, LONG length, LONG* used);
  // Forgets buffered bytes; the packet size and sync stay.
  void Reset();

  int PacketSize() const { return m_packetSize; }
  bool Synced() const { return m_synced; }
  size_t Capacity() const { return m_buffer.size(); }
  // Nothing buffered or carried over.
  bool Empty() const { return m_end == 0; }

 private:
  // 188 or 204 from the first run of sync bytes in the buffer (188 first); 0 when there is none.
  int FindPacketSize() const;
  void MoveCarryToFront();

  std::vector<BYTE> m_buffer;
  size_t m_end = 0;
  size_t m_carryPos = 0;
  std::vector<size_t> m_queue;
  size_t m_handed = 0;
  int m_packetSize = 204;
  bool m_synced = false;
};
