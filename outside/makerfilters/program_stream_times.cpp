#include "outside/makerfilters/program_stream_times.h"

namespace {

bool IsStartCode(const BYTE* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Streams whose PES header carries time stamps: private stream 1, audio, video.
bool CarriesTimes(BYTE code) { return code == 0xBD || (code >= 0xC0 && code <= 0xEF); }

}  // namespace

bool StartsProgramStreamPack(const BYTE* data, size_t size) {
  return size >= 4 && IsStartCode(data) && data[3] == 0xBA;
}

size_t NextProgramStreamPack(const BYTE* data, size_t size, size_t from) {
  for (size_t i = from; i + 4 <= size; ++i)
    if (StartsProgramStreamPack(data + i, size - i)) return i;
  return size;
}

uint64_t ReadPesTimestamp(const BYTE* p) {
  return (uint64_t{static_cast<BYTE>(p[0] >> 1) & 7u} << 30) | (uint64_t{p[1]} << 22) |
         (uint64_t{static_cast<BYTE>(p[2] >> 1)} << 15) | (uint64_t{p[3]} << 7) | (p[4] >> 1);
}

void WritePesTimestamp(BYTE* p, uint64_t value) {
  p[0] = static_cast<BYTE>((p[0] & 0xF1) | ((value >> 29) & 0x0E));
  p[1] = static_cast<BYTE>(value >> 22);
  p[2] = static_cast<BYTE>(((value >> 14) & 0xFE) | 1);
  p[3] = static_cast<BYTE>(value >> 7);
  p[4] = static_cast<BYTE>(((value << 1) & 0xFE) | 1);
}

size_t ShiftProgramStreamTimes(BYTE* data, size_t size, const PtsShift& shift) {
  size_t i = 0;
  while (i + 4 <= size) {
    const BYTE* p = data + i;
    if (!IsStartCode(p) || p[3] < 0xB9) return i;
    size_t unit = 0;
    if (p[3] == 0xB9) {
      unit = 4;
    } else if (p[3] == 0xBA) {
      if (i + 5 > size) return i;
      if ((p[4] & 0xC0) == 0x40) {
        if (i + 14 > size) return i;
        unit = 14 + (p[13] & 7u);
      } else if ((p[4] & 0xF0) == 0x20) {
        unit = 12;
      } else {
        return i;
      }
    } else {
      if (i + 6 > size) return i;
      unit = 6 + ((size_t{p[4]} << 8) | p[5]);
      if (unit == 6) return i;  // unbounded packets have no place in a program stream
    }
    if (i + unit > size) return i;
    if (CarriesTimes(p[3])) {
      BYTE* unitData = data + i;
      const size_t end = unit;
      size_t pts = 0, dts = 0;
      if ((unitData[6] & 0xC0) == 0x80 && end >= 9) {  // MPEG-2 PES header
        const BYTE flags = unitData[7] >> 6;
        const size_t headerEnd = 9 + size_t{unitData[8]};
        if ((flags & 2) && headerEnd >= 14 && headerEnd <= end) pts = 9;
        if (flags == 3 && headerEnd >= 19 && headerEnd <= end) dts = 14;
      } else {  // MPEG-1: stuffing, buffer size, then the stamps
        size_t j = 6;
        while (j < end && unitData[j] == 0xFF && j < 6 + 16) ++j;
        if (j + 2 <= end && (unitData[j] & 0xC0) == 0x40) j += 2;
        if (j + 5 <= end && (unitData[j] & 0xF0) == 0x20) pts = j;
        if (j + 10 <= end && (unitData[j] & 0xF0) == 0x30) pts = j, dts = j + 5;
      }
      if (pts) WritePesTimestamp(unitData + pts, shift(ReadPesTimestamp(unitData + pts)));
      if (dts) WritePesTimestamp(unitData + dts, shift(ReadPesTimestamp(unitData + dts)));
    }
    i += unit;
  }
  return i;
}
