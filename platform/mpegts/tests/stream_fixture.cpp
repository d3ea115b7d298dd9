/*
 * Supplies the transport-stream tests with input: real streams from the ffmpeg command line and
 * hand-built packets and sections. The ffmpeg streams are made on first use and then shared by
 * reference for the rest of the process. Without ffmpeg, `bytes` stays empty and `error` carries
 * the command's output, so tests check `error` first.
 */
#include "platform/mpegts/tests/stream_fixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/mpegts/crc32.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"

namespace {

const std::filesystem::path& Folder() {
  static std::filesystem::path folder = MakeProcessHome("mpegts-test");
  return folder;
}

MadeStream Make(const std::string& name, const std::string& options) {
  MadeStream s;
  s.path = (Folder() / name).string();
  // Standard error is folded into the output, so RunCommand's result can explain a failure.
  std::string log = RunCommand(
      "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 "
      "-f lavfi -i sine=frequency=440:duration=2 -c:v mpeg2video -c:a mp2 " + options + " -f mpegts '" + s.path +
      "' 2>&1");
  std::ifstream file(s.path, std::ios::binary);
  s.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  // A file that could not be opened also reads as empty, so this one check covers both a missing
  // and an empty result.
  if (s.bytes.empty()) s.error = "ffmpeg made no stream: " + log;
  return s;
}

}  // namespace

const MadeStream& FfmpegStream() {
  static MadeStream s = Make("plain.ts", "");
  return s;
}

const MadeStream& FfmpegM2tsStream() {
  static MadeStream s = Make("m2ts.m2ts", "-mpegts_m2ts_mode 1");
  return s;
}

Bytes Repacked(const Bytes& ts188, size_t packetSize) {
  Bytes out;
  // A trailing piece shorter than 188 bytes is dropped.
  for (size_t i = 0; i + 188 <= ts188.size(); i += 188) {
    if (packetSize == 192) out.insert(out.end(), {0x00, 0x12, 0x34, static_cast<BYTE>(i)});
    out.insert(out.end(), ts188.begin() + static_cast<std::ptrdiff_t>(i), ts188.begin() + static_cast<std::ptrdiff_t>(i + 188));
    if (packetSize == 204) out.insert(out.end(), 16, static_cast<BYTE>(0xA5));
  }
  return out;
}

std::vector<Bytes> SectionPackets(WORD pid, const Bytes& payload, BYTE& counter) {
  std::vector<Bytes> packets;
  size_t at = 0;
  bool first = true;
  // `first` forces one packet even for an empty payload.
  while (first || at < payload.size()) {
    // Only the low four bits of the counter go out, so it wraps from 15 to 0 while the caller's
    // byte keeps counting across calls.
    Bytes p{0x47, static_cast<BYTE>((first ? 0x40 : 0x00) | (pid >> 8)), static_cast<BYTE>(pid & 0xFF),
            static_cast<BYTE>(0x10 | (counter++ & 0x0F))};
    if (first) p.push_back(0x00);  // pointer field
    // 183 bytes fit in the first packet, after header and pointer field, and 184 in later ones.
    size_t take = std::min(payload.size() - at, 188 - p.size());
    p.insert(p.end(), payload.begin() + static_cast<std::ptrdiff_t>(at), payload.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
    p.resize(188, 0xFF);
    packets.push_back(p);
    first = false;
  }
  return packets;
}

Bytes LongSection(BYTE tableId, WORD extension, const Bytes& body) {
  // Counts what follows the length field: 5 header bytes, the body and the CRC. A 4-byte body
  // gives 13, hence 16 bytes in all. The field has 12 bits, so a body may have at most 4086 bytes.
  size_t length = 5 + body.size() + 4;
  Bytes s{tableId, static_cast<BYTE>(0xB0 | (length >> 8)), static_cast<BYTE>(length & 0xFF),
          static_cast<BYTE>(extension >> 8), static_cast<BYTE>(extension & 0xFF), 0xC1, 0x00, 0x00};
  s.insert(s.end(), body.begin(), body.end());
  // Computed before the CRC is appended, then stored high byte first, so that a CRC over the whole
  // section gives zero.
  DWORD crc = Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<BYTE>(crc >> shift));
  return s;
}
