// Packet sync for the three transport-stream packet sizes: 188 bytes, 192 (a 4-byte time-code
// prefix before each 188-byte packet, as M2TS files have) and 204 (16 trailing bytes of error
// correction). FindPacketGrid finds the size and the first packet from a run of sync bytes;
// TsPacketReader cuts any run of input into the 188-byte packets on that grid.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "platform/mpegts/ts_packet.h"

inline constexpr size_t kTsPacketSizes[] = {188, 192, 204};
inline constexpr size_t kTsLargestPacket = 204;
// Sync bytes in a row at one spacing that establish a grid.
inline constexpr size_t kTsSyncRun = 5;

struct TsPacketGrid {
  size_t packetSize;  // 188, 192 or 204: from one sync byte to the next
  size_t firstSync;   // offset of the first sync byte of the run (after a 192-byte packet's prefix)
};

// The first run of `run` sync bytes at one of the packet sizes. With `wholeData` the bytes are
// all there are (a short file): a shorter run counts too when it covers every whole packet to
// the end and starts within the first packet (a lone packet: at the very start, after the
// prefix of a 192-byte unit), the longest such run winning; so a file of one or two packets has
// a grid while a stray 0x47 in junk does not. Nothing when there is no grid.
// `sizes`: the packet sizes to look for, in order of preference.
std::optional<TsPacketGrid> FindPacketGrid(const BYTE* data, size_t size, bool wholeData, size_t run = kTsSyncRun,
                                           std::span<const size_t> sizes = kTsPacketSizes);

// The packet rule of a stream in pieces: a sync byte at `pos` starts a packet once the sync byte
// of the next one, `step` further on, is there too.
inline bool IsConfirmedPacket(const BYTE* data, size_t size, size_t pos, size_t step) {
  return pos + step < size && data[pos] == kTsSyncByte && data[pos + step] == kTsSyncByte;
}

// Cuts a byte stream delivered in pieces into 188-byte packets on the 0x47 grid of one packet
// size. A packet counts once the sync byte of the packet after it is where it should be, so a
// stray 0x47 or a packet cut short is skipped (and counted) whatever the pieces; the last packet
// waits for more input, Flush() or Finish(). Not thread-safe; no allocation.
class TsPacketReader {
 public:
  // `synced`: the input starts on a packet, so Flush() may hand out the first packet before any
  // other confirmed it.
  explicit TsPacketReader(size_t packetSize = kTsPacketSize, bool synced = false)
      : packetSize_(packetSize), startSynced_(synced), synced_(synced) {}

  size_t PacketSize() const { return packetSize_; }
  // Starts over with another packet size (held bytes are dropped).
  void SetPacketSize(size_t packetSize) {
    packetSize_ = packetSize;
    Reset();
  }
  // Drops held bytes (counted as skipped) and goes back to the starting sync state.
  void Reset() { Reset(startSynced_); }
  void Reset(bool synced) {
    skipped_ += held_;
    held_ = 0;
    skipDebt_ = 0;
    synced_ = synced;
  }
  bool Synced() const { return synced_; }
  size_t HeldBytes() const { return held_; }
  ULONGLONG SkippedBytes() const { return skipped_; }
  void ClearSkippedBytes() { skipped_ = 0; }

  // Calls onPacket(const BYTE* packet) for each 188-byte packet found; a packet split across
  // calls is joined first. The pointer is valid during the call only.
  template <class OnPacket>
  void Push(const BYTE* data, size_t size, OnPacket&& onPacket) {
    if (skipDebt_ > 0) {  // the tail of a 192/204-byte unit that ended past the last input
      size_t n = skipDebt_ < size ? skipDebt_ : size;
      data += n;
      size -= n;
      skipDebt_ -= n;
    }
    size_t pos = 0;
    if (held_ > 0) {
      // Held bytes joined with enough new ones to get past them.
      BYTE joined[sizeof(carry_) + 2 * kTsLargestPacket + 1];
      size_t extra = size < 2 * kTsLargestPacket + 1 ? size : 2 * kTsLargestPacket + 1;
      std::memcpy(joined, carry_, held_);
      std::memcpy(joined + held_, data, extra);
      size_t total = held_ + extra;
      size_t used = Scan(joined, total, 0, onPacket);
      if (used < held_) {
        // Too little new input to get past the held bytes: all of it is in `joined`.
        Hold(joined, total, used);
        return;
      }
      pos = used - held_;
      held_ = 0;
    }
    if (pos < size) pos = Scan(data, size, pos, onPacket);
    if (pos > size) {
      skipDebt_ = pos - size;
      held_ = 0;
    } else {
      Hold(data, size, pos);
    }
  }

  // For input cut on packet boundaries (samples of whole packets): a whole packet held at the
  // end goes out now instead of waiting for the next sync byte. In sync any whole one does;
  // out of sync only one that ends exactly where the input ends.
  template <class OnPacket>
  void Flush(OnPacket&& onPacket) {
    if (held_ < kTsPacketSize || carry_[0] != kTsSyncByte) return;
    size_t unitRest = packetSize_ == 192 ? kTsPacketSize : packetSize_;  // a 192 unit's prefix comes first
    if (!synced_ && held_ != unitRest) return;
    onPacket(static_cast<const BYTE*>(carry_));
    if (held_ <= unitRest) {
      skipDebt_ = unitRest - held_;
      held_ = 0;
    } else {
      held_ -= unitRest;
      std::memmove(carry_, carry_ + unitRest, held_);
    }
    synced_ = true;
  }

  // At the end of the stream: a whole packet still held goes out as Flush() says (in sync, the
  // last whole packet before a partial one); the rest is dropped.
  template <class OnPacket>
  void Finish(OnPacket&& onPacket) {
    Flush(onPacket);
    skipped_ += held_;
    held_ = 0;
    skipDebt_ = 0;
  }

 private:
  // Packets of data[pos, size); returns where the next packet would start (past `size` when
  // the last unit's prefix or trailer is still to come).
  template <class OnPacket>
  size_t Scan(const BYTE* data, size_t size, size_t pos, OnPacket& onPacket) {
    const size_t step = packetSize_;
    while (pos < size) {
      if (data[pos] != kTsSyncByte) {
        synced_ = false;
        const void* found = std::memchr(data + pos, kTsSyncByte, size - pos);
        size_t at = found ? static_cast<size_t>(static_cast<const BYTE*>(found) - data) : size;
        skipped_ += at - pos;
        pos = at;
        if (pos == size) break;
      }
      if (pos + step >= size) break;  // the confirming byte is not here yet
      if (data[pos + step] == kTsSyncByte) {
        synced_ = true;
        onPacket(static_cast<const BYTE*>(data + pos));
        pos += step;
        continue;
      }
      // In sync, the packet is the last whole one of a stream (a partial one follows) or was
      // cut short: only a whole packet after it tells, so wait for one or for the end.
      if (synced_ && size - (pos + step) < kTsPacketSize) break;
      synced_ = false;  // a stray 0x47, or a packet cut short
      ++skipped_;
      ++pos;
    }
    return pos;
  }

  void Hold(const BYTE* data, size_t size, size_t from) {
    held_ = size - from;  // at most a unit and a partial packet by construction of Scan
    std::memmove(carry_, data + from, held_);
  }

  size_t packetSize_;
  bool startSynced_;
  bool synced_;
  size_t held_ = 0;
  size_t skipDebt_ = 0;
  ULONGLONG skipped_ = 0;
  BYTE carry_[2 * kTsLargestPacket];
};

CORVEXA_EXPORT_END
