#include "outside/makerfilters/program_stream_times.h"

#include <algorithm>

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

namespace {

// The length of the whole unit at `p` (pack header, system header, PES packet, end code); 0 when
// it is unfinished within `size` or no program-stream unit.
size_t UnitLength(const BYTE* p, size_t size) {
  if (size < 4 || !IsStartCode(p) || p[3] < 0xB9) return 0;
  size_t unit = 0;
  if (p[3] == 0xB9) {
    unit = 4;
  } else if (p[3] == 0xBA) {
    if (size < 5) return 0;
    if ((p[4] & 0xC0) == 0x40) {
      if (size < 14) return 0;
      unit = 14 + (p[13] & 7u);
    } else if ((p[4] & 0xF0) == 0x20) {
      unit = 12;
    } else {
      return 0;
    }
  } else {
    if (size < 6) return 0;
    unit = 6 + ((size_t{p[4]} << 8) | p[5]);
    if (unit == 6) return 0;  // unbounded packets have no place in a program stream
  }
  return unit <= size ? unit : 0;
}

bool IsVideo(BYTE code) { return code >= 0xE0 && code <= 0xEF; }
bool IsSound(BYTE code) { return code == 0xBD || (code >= 0xC0 && code <= 0xDF); }

// Where a PES packet's payload starts, past its header (MPEG-2 or MPEG-1).
size_t PayloadStart(const BYTE* p, size_t unit) {
  if (unit >= 9 && (p[6] & 0xC0) == 0x80) return std::min(unit, 9 + size_t{p[8]});
  size_t j = 6;
  while (j < unit && p[j] == 0xFF && j < 6 + 16) ++j;
  if (j + 2 <= unit && (p[j] & 0xC0) == 0x40) j += 2;
  if (j < unit && (p[j] & 0xF0) == 0x20) j += 5;
  else if (j < unit && (p[j] & 0xF0) == 0x30) j += 10;
  else if (j < unit && p[j] == 0x0F) j += 1;
  return std::min(unit, j);
}

void FollowVideoBytes(const BYTE* data, size_t size, ProgramStreamPictures* state) {
  for (size_t k = 0; k < size && !state->whole; ++k) {
    const BYTE b = data[k];
    if (state->typeIn > 0 && --state->typeIn == 0) {
      const int type = (b >> 3) & 7;  // after the 10-bit temporal reference
      // A decoder starts at an I picture after a sequence header; P pictures lean on it.
      if (state->sequence && (type == 1 || (type == 2 && state->references > 0))) ++state->references;
    }
    state->window = (state->window << 8) | b;
    if ((state->window & 0xFFFFFF00u) != 0x00000100u) continue;
    // A start code other than a slice ends the picture before it.
    if (b == 0x00 || b == 0xB3 || b == 0xB7 || b == 0xB8) {
      // A decoder gives a reference picture once the next one is decoded.
      if (state->references >= 2) state->whole = true;
    }
    if (b == 0xB3) state->sequence = true;
    if (b == 0x00) state->typeIn = 2;
  }
}

}  // namespace

size_t FollowProgramStreamPictures(const BYTE* data, size_t size, ProgramStreamPictures* state) {
  size_t i = 0;
  while (!state->whole) {
    const size_t unit = UnitLength(data + i, size - i);
    if (unit == 0) break;
    if (IsVideo(data[i + 3])) {
      const size_t payload = PayloadStart(data + i, unit);
      FollowVideoBytes(data + i + payload, unit - payload, state);
    }
    i += unit;
  }
  return i;
}

void PadProgramStreamPackets(BYTE* data, size_t size, bool video) {
  for (size_t i = 0; i < size;) {
    const size_t unit = UnitLength(data + i, size - i);
    if (unit == 0) return;
    const BYTE code = data[i + 3];
    if (video ? IsVideo(code) : IsSound(code)) data[i + 3] = 0xBE;
    i += unit;
  }
}

size_t ShiftProgramStreamTimes(BYTE* data, size_t size, const PtsShift& shift) {
  size_t i = 0;
  while (i + 4 <= size) {
    const BYTE* p = data + i;
    const size_t unit = UnitLength(p, size - i);
    if (unit == 0) return i;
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
