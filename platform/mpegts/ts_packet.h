// Field access to 188-byte MPEG-2 transport packets.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>

#include "platform/win32/types.h"

inline constexpr size_t kTsPacketSize = 188;
inline constexpr BYTE kTsSyncByte = 0x47;
inline constexpr ULONG kTsPidCount = 8192;
inline constexpr ULONG kTsNullPid = 0x1FFF;

struct TsPacketView {
  ULONG pid;
  bool transportError;
  bool payloadUnitStart;
  BYTE scrambling;  // transport_scrambling_control: 0 in the clear
  BYTE continuityCounter;
  bool hasPayload;
  bool discontinuityIndicator;
  const BYTE* payload;  // null when there is none
  size_t payloadSize;
};

// Reads the header of a packet that starts with the sync byte. A malformed adaptation
// field length leaves the packet without payload.
inline TsPacketView ReadTsPacket(const BYTE* p) {
  TsPacketView v{};
  v.transportError = (p[1] & 0x80) != 0;
  v.payloadUnitStart = (p[1] & 0x40) != 0;
  v.pid = (static_cast<ULONG>(p[1] & 0x1F) << 8) | p[2];
  v.scrambling = static_cast<BYTE>(p[3] >> 6);
  BYTE control = (p[3] >> 4) & 0x3;
  v.continuityCounter = p[3] & 0x0F;
  size_t offset = 4;
  if (control & 0x2) {
    size_t length = p[4];
    if (length > 0) v.discontinuityIndicator = (p[5] & 0x80) != 0;
    offset += 1 + length;
  }
  if ((control & 0x1) && offset < kTsPacketSize) {
    v.hasPayload = true;
    v.payload = p + offset;
    v.payloadSize = kTsPacketSize - offset;
  }
  return v;
}

CORVEXA_EXPORT_END
