/*
 * Builds teletext pages as 42-byte packets and draws packets into one raw 625-line VBI frame.
 * TeletextPage does the encoding, with Hamming 8/4 for addresses and odd parity for text, so
 * DrawTeletextVbiFrame only has to copy packets and choose their lines. The two share no state: a
 * caller passes the vector from one to the other.
 */
#include "platform/analog/teletext.h"

#include <libzvbi.h>

#include <cstring>

namespace {

// Short text is padded with spaces and long text cut at `width`; a byte outside 0x20-0x7E also
// becomes a space.
void PutText(BYTE* out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) {
    const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    out[i] = static_cast<BYTE>(vbi_par8(c >= 0x20 && c < 0x7F ? c : ' '));
  }
}

// Row bit 0 shares the first nibble with the magazine, and the remaining row bits fill the second:
// magazine 8, row 23 gives nibbles 8 and 11, since 8 & 7 is 0.
void PutAddress(BYTE* packet, int magazine, int row) {
  packet[0] = static_cast<BYTE>(vbi_ham8(static_cast<unsigned>((magazine & 7) | ((row & 1) << 3))));
  packet[1] = static_cast<BYTE>(vbi_ham8(static_cast<unsigned>(row >> 1)));
}

}  // namespace

std::vector<TeletextPacket> TeletextPage(int magazine, int page, const std::string& header,
                                         const std::vector<std::string>& rows) {
  std::vector<TeletextPacket> packets;
  TeletextPacket head{};
  PutAddress(head.data(), magazine, 0);
  head[2] = static_cast<BYTE>(vbi_ham8(static_cast<unsigned>(page & 0xF)));         // page units
  head[3] = static_cast<BYTE>(vbi_ham8(static_cast<unsigned>((page >> 4) & 0xF)));  // page tens
  for (int i = 4; i < 10; ++i) head[static_cast<size_t>(i)] = static_cast<BYTE>(vbi_ham8(0));  // subcode, control
  PutText(head.data() + 10, header, 32);
  packets.push_back(head);
  int row = 1;
  for (const auto& text : rows) {
    if (row > 23) break;
    TeletextPacket packet{};
    PutAddress(packet.data(), magazine, row++);
    PutText(packet.data() + 2, text, 40);
    packets.push_back(packet);
  }
  return packets;
}

void DrawTeletextVbiFrame(BYTE* frame, const std::vector<TeletextPacket>& packets) {
  vbi_sampling_par sp{};
  sp.scanning = 625;
  sp.sampling_format = VBI_PIXFMT_YUV420;
  sp.sampling_rate = Vbi625Layout::kSamplingRate;
  sp.bytes_per_line = Vbi625Layout::kSamplesPerLine;
  sp.offset = 0;
  sp.start[0] = Vbi625Layout::kFirstLine[0];
  sp.start[1] = Vbi625Layout::kFirstLine[1];
  sp.count[0] = sp.count[1] = Vbi625Layout::kLinesPerField;
  sp.interlaced = FALSE;
  sp.synchronous = TRUE;
  std::vector<vbi_sliced> sliced;
  for (size_t i = 0; i < packets.size() && i < 2u * Vbi625Layout::kLinesPerField; ++i) {
    vbi_sliced s{};
    s.id = VBI_SLICED_TELETEXT_B;
    const int field = static_cast<int>(i) / Vbi625Layout::kLinesPerField;
    s.line = static_cast<unsigned>(Vbi625Layout::kFirstLine[field] + static_cast<int>(i) % Vbi625Layout::kLinesPerField);
    std::memcpy(s.data, packets[i].data(), 42);
    sliced.push_back(s);
  }
  std::memset(frame, 16, Vbi625Layout::kFrameBytes);
  vbi_raw_vbi_image(frame, Vbi625Layout::kFrameBytes, &sp, 16, 235, FALSE, sliced.data(),
                    static_cast<unsigned>(sliced.size()));
}
