// pcap2ipdata CAPTURE.pcap [OUT]: writes the IPv4 Ethernet frames of a libpcap capture as the
// records the IP sink page replays ("IPData.bin" by default): the Ethernet header, the datagram
// (zero-padded to 46 bytes), the frame check sequence and nine zeros.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/file.h"
#include "tools/tool_args.h"

namespace {

constexpr size_t kEthernetHeader = 14;
// Ethernet's smallest payload: 14 header bytes, 46 of payload and 4 of check sequence make the
// 64-byte minimum frame.
constexpr size_t kMinimumPayload = 46;
constexpr size_t kMaxDatagram = 1500;  // what the replay's frame buffer holds

// The reflected CRC-32 that Ethernet uses, one table lookup per byte, inverted at start and end.
// The table is built once, on the first call. The ASCII digits "123456789" give 0xCBF43926, and
// empty input gives 0.
uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// A cursor over bytes it does not own. U32 checks no bounds, so CanRead must come first. CanRead
// subtracts instead of adding, which cannot overflow as long as at never passes the end.
struct Reader {
  const std::vector<uint8_t>& bytes;
  bool swapped = false;
  size_t at = 0;
  bool CanRead(size_t n) const { return bytes.size() - at >= n; }
  uint32_t U32() {
    // Assembled as little-endian, then reversed for a big-endian capture: 00 00 00 01 reads as
    // 0x01000000 and swaps to 1.
    uint32_t v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24);
    at += 4;
    return swapped ? __builtin_bswap32(v) : v;
  }
};

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv,
             "pcap2ipdata: writes the IPv4 Ethernet frames of a libpcap capture (tcpdump -w) as the records\n"
             "the IP sink page replays: the Ethernet header, the datagram (zero-padded to 46 bytes), the frame\n"
             "check sequence and nine zeros.\n"
             "\n"
             "usage: pcap2ipdata CAPTURE.pcap [OUT]   (OUT: IPData.bin in the current folder)\n");
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: pcap2ipdata CAPTURE.pcap [IPData.bin]\n");
    return 2;
  }
  const std::string output = argc == 3 ? argv[2] : "IPData.bin";
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "pcap2ipdata: cannot open %s\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Reader r{bytes};
  // A pcap file header is 24 bytes long, which covers the magic and the link type read below.
  if (!r.CanRead(24)) {
    std::fprintf(stderr, "pcap2ipdata: %s is no pcap capture (too short)\n", argv[1]);
    return 1;
  }
  const uint32_t magic = r.U32();
  // These are the byte-reversed forms of the microsecond and nanosecond magics, so the capture is
  // big-endian. The two resolutions need no separate handling because the timestamps are skipped.
  if (magic == 0xD4C3B2A1u || magic == 0x4D3CB2A1u) {
    r.swapped = true;
  } else if (magic != 0xA1B2C3D4u && magic != 0xA1B23C4Du) {
    std::fprintf(stderr, "pcap2ipdata: %s is no pcap capture (magic %08X)\n", argv[1], magic);
    return 1;
  }
  // The link type is the last header field, so reading it leaves the cursor at 24, on the first
  // record.
  r.at = 20;
  const uint32_t linkType = r.U32() & 0x0FFFFFFF;
  if (linkType != 1) {
    std::fprintf(stderr, "pcap2ipdata: %s holds link type %u, not Ethernet\n", argv[1], linkType);
    return 1;
  }
  std::string out;
  size_t written = 0, skipped = 0;
  while (r.CanRead(16)) {
    // Skips the two timestamp words. The captured and original lengths complete the 16-byte record
    // header.
    r.U32(), r.U32();
    const uint32_t captured = r.U32(), original = r.U32();
    if (!r.CanRead(captured)) {
      std::fprintf(stderr, "pcap2ipdata: the last record is cut; ignored\n");
      break;
    }
    const uint8_t* frame = bytes.data() + r.at;
    // Advancing before the checks lets each continue below land on the next record.
    r.at += captured;
    // Only whole IPv4 frames: a datagram the replay cannot hold, or a cut capture, is skipped.
    if (captured < original || captured < kEthernetHeader + 20 || frame[12] != 0x08 || frame[13] != 0x00) {
      ++skipped;
      continue;
    }
    // The IPv4 total length, high byte first: 05 DC is 1500.
    const size_t datagram = (frame[16] << 8) | frame[17];
    if (datagram < 20 || datagram > kMaxDatagram || kEthernetHeader + datagram > captured) {
      ++skipped;
      continue;
    }
    // Copying by datagram length drops any padding the capture held, and zeros replace it. A
    // 40-byte datagram gives 54 bytes, then 6 zeros, and the check sequence covers all 60. The
    // finished record is 73 bytes.
    std::string record(reinterpret_cast<const char*>(frame), kEthernetHeader + datagram);
    if (datagram < kMinimumPayload) record.append(kMinimumPayload - datagram, '\0');
    const uint32_t fcs = Crc32(reinterpret_cast<const uint8_t*>(record.data()), record.size());
    // The check sequence goes out low byte first.
    for (int shift = 0; shift < 32; shift += 8) record.push_back(static_cast<char>(fcs >> shift));
    record.append(9, '\0');
    out += record;
    ++written;
  }
  if (int error = WriteFileReplacing(output, out)) {
    std::fprintf(stderr, "pcap2ipdata: cannot write %s (%s)\n", output.c_str(), std::strerror(error));
    return 1;
  }
  std::printf("%zu frames written, %zu skipped\n", written, skipped);
  return 0;
}
