// Builders for line-21 field-2 byte-pair streams used by the decoder tests.
#pragma once

#include <utility>
#include <vector>

#include "platform/win32/types.h"

using BytePair = std::pair<BYTE, BYTE>;
using PairStream = std::vector<BytePair>;

// The checksum byte that makes class + type + data + end code + checksum a multiple of 128.
inline BYTE XdsChecksum(BYTE classCode, BYTE typeCode, const std::vector<BYTE>& data) {
  unsigned sum = (classCode & 0x7Fu) + (typeCode & 0x7Fu) + 0x0Fu;
  for (BYTE b : data) sum += b & 0x7Fu;
  return static_cast<BYTE>((128 - (sum & 0x7F)) & 0x7F);
}

// Start pair, data pairs (padded with 0x00 to an even count), end pair with checksum.
inline PairStream XdsPacketPairs(BYTE classCode, BYTE typeCode, std::vector<BYTE> data) {
  if (data.size() % 2) data.push_back(0x00);
  PairStream out{{classCode, typeCode}};
  for (size_t i = 0; i < data.size(); i += 2) out.push_back({data[i], data[i + 1]});
  out.push_back({0x0F, XdsChecksum(classCode, typeCode, data)});
  return out;
}

inline void Append(PairStream& to, const PairStream& from) { to.insert(to.end(), from.begin(), from.end()); }

// Sets the top bit so the byte has odd parity, as line 21 carries it.
inline BYTE OddParity(BYTE b) {
  b &= 0x7F;
  return (__builtin_popcount(b) % 2 == 0) ? static_cast<BYTE>(b | 0x80) : b;
}
