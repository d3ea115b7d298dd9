// Private to the program-stream tests: pack headers and PES packets written by hand, byte by byte.
#pragma once

#include <vector>

#include "platform/win32/types.h"

// A 33-bit PTS in its five bytes, marker bits set, '0010' prefix.
inline void PutPts(std::vector<BYTE>& p, long long pts) {
  p.push_back(static_cast<BYTE>(0x21 | ((pts >> 29) & 0x0E)));
  p.push_back(static_cast<BYTE>(pts >> 22));
  p.push_back(static_cast<BYTE>(0x01 | ((pts >> 14) & 0xFE)));
  p.push_back(static_cast<BYTE>(pts >> 7));
  p.push_back(static_cast<BYTE>(0x01 | ((pts << 1) & 0xFE)));
}

// The PES length field over what follows it.
inline std::vector<BYTE> WithPesLength(std::vector<BYTE> p) {
  size_t length = p.size() - 6;
  p[4] = static_cast<BYTE>(length >> 8);
  p[5] = static_cast<BYTE>(length);
  return p;
}

// MPEG-2 pack header with `stuffing` bytes after it.
inline std::vector<BYTE> Pack2(int stuffing = 0) {
  std::vector<BYTE> p{0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0x01, 0x89, 0xC3, static_cast<BYTE>(0xF8 | stuffing)};
  p.insert(p.end(), static_cast<size_t>(stuffing), 0xFF);
  return p;
}

// MPEG-1 pack header.
inline std::vector<BYTE> Pack1() { return {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x83}; }

// MPEG-2 PES with a PTS (or none) and the payload.
inline std::vector<BYTE> Pes2(BYTE id, const std::vector<BYTE>& payload, long long pts = -1) {
  std::vector<BYTE> p{0, 0, 1, id, 0, 0, 0x81, static_cast<BYTE>(pts >= 0 ? 0x80 : 0),
                      static_cast<BYTE>(pts >= 0 ? 5 : 0)};
  if (pts >= 0) PutPts(p, pts);
  p.insert(p.end(), payload.begin(), payload.end());
  return WithPesLength(std::move(p));
}

// MPEG-1 PES: stuffing, buffer size, PTS.
inline std::vector<BYTE> Pes1(BYTE id, const std::vector<BYTE>& payload, long long pts) {
  std::vector<BYTE> p{0, 0, 1, id, 0, 0, 0xFF, 0xFF, 0x60, 0x00};
  PutPts(p, pts);
  p.insert(p.end(), payload.begin(), payload.end());
  return WithPesLength(std::move(p));
}
