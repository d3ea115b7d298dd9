// pcap2ipdata as a person runs it on a capture: IPv4 frames become replay records, the rest is
// skipped, bad captures are refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include "tools/tests/tool_runner.h"

namespace {

std::string Le32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string PcapHeader(uint32_t linkType = 1) {
  return Le32(0xA1B2C3D4) + std::string{2, 0, 4, 0} + Le32(0) + Le32(0) + Le32(65535) + Le32(linkType);
}

std::string PcapRecord(const std::string& frame, uint32_t original = 0) {
  return Le32(1) + Le32(2) + Le32(uint32_t(frame.size())) + Le32(original ? original : uint32_t(frame.size())) + frame;
}

// An Ethernet frame holding an IPv4 datagram of `datagram` bytes, and `extra` bytes after it.
std::string Frame(uint16_t etherType, size_t datagram, size_t extra = 0) {
  std::string frame = {char(0x01), 0, char(0x5E), 1, 2, 3, 2, 0, 0, 0, 0, 1, char(etherType >> 8), char(etherType)};
  std::string ip(datagram, char(0x5A));
  ip[0] = 0x45;
  ip[2] = char(datagram >> 8);
  ip[3] = char(datagram);
  return frame + ip + std::string(extra, char(0x77));
}

// The record the replay reads: the frame without capture padding, padded to 46 datagram bytes,
// zlib's CRC-32 little-endian, nine zeros.
std::string Expected(const std::string& frame, size_t datagram) {
  std::string record = frame.substr(0, 14 + datagram);
  if (datagram < 46) record.append(46 - datagram, '\0');
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(record.data()), uInt(record.size()));
  return record + Le32(uint32_t(crc)) + std::string(9, '\0');
}

TEST(Pcap2IpData, WritesIpv4FramesAsReplayRecordsAndSkipsTheRest) {
  ScratchFolder home;
  const std::string udp = Frame(0x0800, 28 + 100), tiny = Frame(0x0800, 28, 18), arp = Frame(0x0806, 28),
                    jumbo = Frame(0x0800, 1600), cut = Frame(0x0800, 200);
  WriteWhole(home / "capture.pcap", PcapHeader() + PcapRecord(udp) + PcapRecord(arp) + PcapRecord(tiny) +
                                         PcapRecord(jumbo) + PcapRecord(cut.substr(0, 100), 214) +
                                         PcapRecord(udp).substr(0, 30));
  ToolResult result = RunTool({TOOL_PCAP2IPDATA, home / "capture.pcap", home / "IPData.bin"}, home.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "2 frames written, 3 skipped\n");
  EXPECT_EQ(ReadWhole(home / "IPData.bin"), Expected(udp, 128) + Expected(tiny, 28));
}

TEST(Pcap2IpData, RefusesWhatIsNoEthernetCapture) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"too short", "abc"},
      {"wrong magic", std::string(24, 'x')},
      {"not Ethernet", PcapHeader(113)},
  };
  for (const Case& c : cases) {
    ScratchFolder home;
    WriteWhole(home / "capture.pcap", c.bytes);
    WriteWhole(home / "IPData.bin", "kept");
    ToolResult result = RunTool({TOOL_PCAP2IPDATA, home / "capture.pcap", home / "IPData.bin"}, home.path());
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_NE(result.err.find("pcap2ipdata:"), std::string::npos) << c.name;
    EXPECT_EQ(ReadWhole(home / "IPData.bin"), "kept") << c.name << ": nothing stored is lost";
  }
}

}  // namespace
