/*
 * Classifies and parses program stream bytes without keeping any state between calls. ReadPsUnit
 * looks at the front of a buffer and says how many bytes to step over or how many are needed;
 * ProgramStreamReader holds incomplete bytes and asks again. A unit reported as kPes then goes to
 * ReadPsPesHeader with its exact length, which finds the payload and PTS.
 */
#include "platform/mpegts/ps_reader.h"

#include <cstring>

namespace {

constexpr BYTE kEndCode = 0xB9;
constexpr BYTE kPackHeader = 0xBA;

// Needs four readable bytes. Codes below 0xB9 do not count, so a resync runs past them.
bool IsStartCode(const BYTE* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] >= kEndCode; }

bool CarriesPes(BYTE id) { return id == 0xBD || (id >= 0xC0 && id <= 0xEF) || (id >= 0xFA && id <= 0xFE); }

}  // namespace

PsUnit ReadPsUnit(const BYTE* data, size_t size) {
  if (size < 4) return {PsUnit::kNeedMore, 4};
  if (!IsStartCode(data)) {
    for (size_t at = 1; at + 4 <= size; ++at) {
      const void* zero = std::memchr(data + at, 0, size - at);
      if (!zero) break;
      at = static_cast<size_t>(static_cast<const BYTE*>(zero) - data);
      // This zero is among the last three bytes and may begin a start code, so the skip stops
      // before it.
      if (at + 4 > size) return {PsUnit::kSkip, at};
      if (IsStartCode(data + at)) return {PsUnit::kSkip, at};
    }
    // Keep the last three bytes: they may begin a start code.
    return {PsUnit::kSkip, size - 3};
  }
  BYTE id = data[3];
  if (id == kEndCode) return {PsUnit::kOther, 4};
  if (id == kPackHeader) {
    if (size < 5) return {PsUnit::kNeedMore, 5};
    if ((data[4] & 0xC0) == 0x40) {  // MPEG-2: 14 bytes and up to 7 of stuffing
      if (size < 14) return {PsUnit::kNeedMore, 14};
      // The low three bits count the stuffing: 0xFB gives 14 + 3 = 17 bytes.
      size_t length = 14 + (data[13] & 0x07);
      return size < length ? PsUnit{PsUnit::kNeedMore, length} : PsUnit{PsUnit::kOther, length};
    }
    if ((data[4] & 0xF0) == 0x20) return size < 12 ? PsUnit{PsUnit::kNeedMore, 12} : PsUnit{PsUnit::kOther, 12};
    // Stepping over the start code itself keeps the next call from matching it again.
    return {PsUnit::kSkip, 4};
  }
  if (size < 6) return {PsUnit::kNeedMore, 6};
  size_t declared = (static_cast<size_t>(data[4]) << 8) | data[5];
  if (declared == 0) return {PsUnit::kSkip, 4};  // no unbounded packets in a program stream
  // The declared length excludes the first six bytes: 0x07EC is 2028, so the unit is 2034 bytes.
  size_t length = 6 + declared;
  if (size < length) return {PsUnit::kNeedMore, length};
  return {CarriesPes(id) ? PsUnit::kPes : PsUnit::kOther, length};
}

bool ReadPsPesHeader(const BYTE* data, size_t size, PsPesPacket* pes) {
  pes->data = data;
  pes->size = size;
  pes->streamId = data[3];
  pes->hasPts = false;
  if (PesHasNoOptionalHeader(pes->streamId)) {
    pes->payloadOffset = 6;
    return true;
  }
  if (size < 7) return false;
  if ((data[6] & 0xC0) == 0x80) {  // MPEG-2 header
    if (size < 9) return false;
    size_t offset = 9 + static_cast<size_t>(data[8]);
    if (offset > size) return false;
    // A PTS flag with a header too short for it leaves the packet valid but untimed.
    if ((data[7] & 0x80) && data[8] >= 5) {
      pes->hasPts = true;
      pes->pts = ReadPesTimestamp(data + 9);
    }
    pes->payloadOffset = offset;
    return true;
  }
  // MPEG-1 header: stuffing, optional buffer size, then the time stamps or 0x0F.
  size_t at = 6;
  while (at < size && data[at] == 0xFF && at < 6 + 16) ++at;
  // This may step past the end; the next check catches it.
  if (at < size && (data[at] & 0xC0) == 0x40) at += 2;
  if (at >= size) return false;
  BYTE flags = data[at] & 0xF0;
  if (flags == 0x20 || flags == 0x30) {
    // 0x30 means PTS and DTS, ten bytes, of which only the PTS is read: from offset 6 the payload
    // starts at 16.
    size_t fields = flags == 0x20 ? 5 : 10;
    if (at + fields > size) return false;
    pes->hasPts = true;
    pes->pts = ReadPesTimestamp(data + at);
    at += fields;
  } else if (data[at] == 0x0F) {
    ++at;
  } else {
    return false;
  }
  pes->payloadOffset = at;
  return true;
}
