// Transport streams made by ffmpeg for the tests (once per process, in its scratch folder).
#pragma once

#include <string>
#include <vector>

#include "platform/testing/run_command.h"
#include "platform/win32/types.h"

using Bytes = std::vector<BYTE>;

struct MadeStream {
  std::string path;
  Bytes bytes;
  std::string error;  // empty when ffmpeg made it
};

// Two seconds of MPEG-2 video and MP2 audio, 188-byte packets.
const MadeStream& FfmpegStream();
// The same kind of stream written by ffmpeg in M2TS mode (192-byte packets).
const MadeStream& FfmpegM2tsStream();

// A 188-byte stream turned into 192-byte units (4-byte prefix) or 204-byte ones (16 trailing bytes).
Bytes Repacked(const Bytes& ts188, size_t packetSize);

// Packets of one PID carrying `payload` as sections would be carried (pointer field first),
// stuffed with 0xFF; `counter` is advanced per packet.
std::vector<Bytes> SectionPackets(WORD pid, const Bytes& payload, BYTE& counter);
// A long-form section with a valid CRC.
Bytes LongSection(BYTE tableId, WORD extension, const Bytes& body);
