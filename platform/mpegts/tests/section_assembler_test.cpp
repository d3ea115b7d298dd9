/*
 * Checks that sections are put back together from transport packets, first on hand-made packets of
 * one PID and then on a stream made by ffmpeg. Packets go through ReadTsPacket into Push, and Next
 * is drained after each one, because a single packet can complete several sections. The assembler
 * keeps the continuity counter and the partial section between packets, so packet order and
 * counter values decide each result. The CRC routine is checked both on its own and as the proof
 * that real sections came out intact.
 */
#include "platform/mpegts/section_assembler.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/mpegts/crc32.h"
#include "platform/mpegts/packet_sync.h"
#include "platform/mpegts/tests/stream_fixture.h"

namespace {

Bytes JoinSections(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A packet of PID 0x20 with the given header bits and payload, stuffed to 188 bytes.
Bytes Packet(bool unitStart, BYTE counter, const Bytes& payload, BYTE adaptationControl = 0x1) {
  // The last header byte holds the adaptation control above the counter: control 1 with counter 5
  // gives 0x15. A counter above 15 would spill into the control bits.
  Bytes p{0x47, static_cast<BYTE>((unitStart ? 0x40 : 0x00)), 0x20, static_cast<BYTE>((adaptationControl << 4) | counter)};
  p.insert(p.end(), payload.begin(), payload.end());
  // At most 184 payload bytes fit after the header; resize would cut off more. The 0xFF fill reads
  // as stuffing where a table id is expected.
  p.resize(188, 0xFF);
  return p;
}

struct Taken {
  std::vector<Bytes> sections;
  std::vector<bool> discontinuities;
};

// Takes the assembler by reference so that a test can go on with its state or reset it between
// calls. Section bytes are copied out before the next Push.
Taken Assemble(SectionAssembler& a, const std::vector<Bytes>& packets) {
  Taken t;
  for (const Bytes& p : packets) {
    a.Push(ReadTsPacket(p.data()));
    while (TsSection s = a.Next()) {
      t.sections.emplace_back(s.data, s.data + s.size);
      t.discontinuities.push_back(s.discontinuity);
    }
  }
  return t;
}

}  // namespace

TEST(SectionAssembler, CasesOfPacketsGiveTheirSections) {
  Bytes small = LongSection(0x00, 1, {0x00, 0x01, 0xE1, 0x00});        // 16 bytes
  Bytes other = LongSection(0x02, 1, {0xE1, 0x00, 0xF0, 0x00});        // 16 bytes
  Bytes big = LongSection(0x42, 7, Bytes(400, 0x5A));                  // spans three packets
  // `big` is 8 + 400 + 4 = 412 bytes. The first packet has room for 183 after its pointer field,
  // which leaves a tail of 229: 184 in the second packet and 45 in the third. That 45 is also the
  // pointer value when a new section follows in the third packet.
  Bytes spanTail(big.begin() + 183, big.end());
  // The malformed cases by number: a pointer of 200 exceeds the 183 bytes behind it, and the
  // length field 0xFFF makes 4095 + 3 = 4098 bytes, above the 4096 limit. In the gap case the
  // counter goes 0, 2, 3, so just one discontinuity is counted.
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    std::vector<Bytes> expected;
    ULONG discontinuities, malformed;
  } cases[] = {
      {"one section", {Packet(true, 0, JoinSections({{0x00}, small}))}, {small}, 0, 0},
      {"several sections in one packet", {Packet(true, 0, JoinSections({{0x00}, small, other, small}))}, {small, other, small}, 0, 0},
      {"stuffing ends the packet", {Packet(true, 0, JoinSections({{0x00}, small, {0xFF}, other}))}, {small}, 0, 0},
      {"a section spanning packets",
       {Packet(true, 0, JoinSections({{0x00}, Bytes(big.begin(), big.begin() + 183)})),
        Packet(false, 1, Bytes(spanTail.begin(), spanTail.begin() + 184)),
        Packet(false, 2, Bytes(spanTail.begin() + 184, spanTail.end()))},
       {big}, 0, 0},
      {"the pointer field skips the end of the last section, then a new one starts",
       {Packet(true, 0, JoinSections({{0x00}, Bytes(big.begin(), big.begin() + 183)})),
        Packet(false, 1, Bytes(spanTail.begin(), spanTail.begin() + 184)),
        Packet(true, 2, JoinSections({{static_cast<BYTE>(spanTail.size() - 184)}, Bytes(spanTail.begin() + 184, spanTail.end()), other}))},
       {big, other}, 0, 0},
      {"a repeated packet is dropped",
       {Packet(true, 0, JoinSections({{0x00}, small})), Packet(true, 0, JoinSections({{0x00}, small}))}, {small}, 0, 0},
      {"a counter gap drops the section in progress",
       {Packet(true, 0, JoinSections({{0x00}, Bytes(big.begin(), big.begin() + 183)})),
        Packet(false, 2, Bytes(spanTail.begin(), spanTail.begin() + 184)),
        Packet(true, 3, JoinSections({{0x00}, small}))},
       {small}, 1, 0},
      {"a pointer past the packet", {Packet(true, 0, {200})}, {}, 0, 1},
      {"a section longer than 4096 bytes", {Packet(true, 0, {0x00, 0x80, 0xBF, 0xFF})}, {}, 0, 1},
      {"no payload unit start yet", {Packet(false, 0, small)}, {}, 0, 0},
      {"an adaptation-only packet carries nothing", {Packet(true, 0, {0x00}, 0x2)}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SectionAssembler a;
    Taken t = Assemble(a, c.packets);
    EXPECT_TRUE(c.expected == t.sections) << c.name << ": " << t.sections.size() << " sections";
    EXPECT_EQ(c.discontinuities, a.Discontinuities()) << c.name;
    EXPECT_EQ(c.malformed, a.Malformed()) << c.name;
  }
}

TEST(SectionAssembler, MarksTheFirstSectionAfterAGap) {
  Bytes small = LongSection(0x00, 1, {0x00, 0x01, 0xE1, 0x00});
  SectionAssembler a;
  Taken t = Assemble(a, {Packet(true, 0, JoinSections({{0x00}, small})), Packet(true, 1, JoinSections({{0x00}, small})),
                         Packet(true, 5, JoinSections({{0x00}, small})), Packet(true, 6, JoinSections({{0x00}, small}))});
  // Counters run 0, 1, 5, 6: the start and the jump from 1 to 5 are marked, the direct successors
  // are not.
  EXPECT_EQ((std::vector<bool>{true, false, true, false}), t.discontinuities);
  a.Reset();
  t = Assemble(a, {Packet(true, 9, JoinSections({{0x00}, small}))});
  EXPECT_EQ((std::vector<bool>{true}), t.discontinuities);
}

TEST(SectionAssembler, EverySectionOfAnFfmpegStreamPassesItsCrc) {
  const MadeStream& s = FfmpegStream();
  ASSERT_EQ("", s.error);
  // One assembler per PID, since each PID has its own continuity counter and its own section in
  // progress.
  std::map<ULONG, SectionAssembler> assemblers;
  std::map<BYTE, int> tables;
  TsPacketReader reader;
  auto packet = [&](const BYTE* p) {
    TsPacketView v = ReadTsPacket(p);
    if (v.pid != 0x0000 && v.pid != 0x0011 && v.pid != 0x1000) return;  // PAT, SDT, ffmpeg's PMT
    SectionAssembler& a = assemblers[v.pid];
    a.Push(v);
    while (TsSection section = a.Next()) {
      // Run over a section including its stored CRC, the checksum comes to zero when nothing was
      // altered.
      EXPECT_EQ(0u, Crc32Mpeg2(section.data, section.size));
      ++tables[section.data[0]];
    }
  };
  reader.Push(s.bytes.data(), s.bytes.size(), packet);
  reader.Finish(packet);
  EXPECT_GT(tables[0x00], 0);  // PAT
  EXPECT_GT(tables[0x02], 0);  // PMT
  EXPECT_GT(tables[0x42], 0);  // SDT
}

TEST(Crc32Mpeg2, MatchesTheCheckValueAndZeroesOverAWholeSection) {
  const char* text = "123456789";
  EXPECT_EQ(0x0376E6E7u, Crc32Mpeg2(reinterpret_cast<const BYTE*>(text), 9));
  Bytes s = LongSection(0x00, 1, {0x00, 0x01, 0xE1, 0x00});
  EXPECT_EQ(0u, Crc32Mpeg2(s.data(), s.size()));
  // Byte 8 is the first body byte; a single flipped bit must be enough to make the result nonzero.
  s[8] ^= 0x01;
  EXPECT_NE(0u, Crc32Mpeg2(s.data(), s.size()));
}
