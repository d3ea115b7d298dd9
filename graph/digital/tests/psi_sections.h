// Test helper: PSI sections as a multiplexer writes them (long form, CRC), for the section
// collector that stands in for the PSI parser filter.
#pragma once

#include <utility>
#include <vector>

#include "platform/mpegts/crc32.h"
#include "platform/win32/types.h"

// A long-form section: table id, extension, payload, CRC.
inline std::vector<BYTE> Section(BYTE tableId, WORD extension, const std::vector<BYTE>& payload) {
  size_t length = 5 + payload.size() + 4;
  std::vector<BYTE> s = {tableId, static_cast<BYTE>(0xB0 | (length >> 8)), static_cast<BYTE>(length),
                         static_cast<BYTE>(extension >> 8), static_cast<BYTE>(extension), 0xC1, 0, 0};
  s.insert(s.end(), payload.begin(), payload.end());
  DWORD crc = Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<BYTE>(crc >> shift));
  return s;
}

// A PAT of (program number, PMT PID) pairs.
inline std::vector<BYTE> Pat(const std::vector<std::pair<WORD, WORD>>& programs) {
  std::vector<BYTE> payload;
  for (auto [number, pid] : programs)
    payload.insert(payload.end(), {static_cast<BYTE>(number >> 8), static_cast<BYTE>(number),
                                   static_cast<BYTE>(0xE0 | (pid >> 8)), static_cast<BYTE>(pid)});
  return Section(0x00, 1, payload);
}
