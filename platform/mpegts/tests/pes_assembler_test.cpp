#include "platform/mpegts/pes_assembler.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/mpegts/packet_sync.h"
#include "platform/mpegts/tests/stream_fixture.h"

namespace {

Bytes JoinPes(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Timestamp(BYTE prefix, LONGLONG t) {
  return {static_cast<BYTE>((prefix << 4) | ((t >> 29) & 0x0E) | 1), static_cast<BYTE>(t >> 22),
          static_cast<BYTE>(((t >> 14) & 0xFE) | 1), static_cast<BYTE>(t >> 7), static_cast<BYTE>(((t << 1) & 0xFE) | 1)};
}

// A PES packet of stream 0xE0 with optional PTS/DTS; `bounded` writes PES_packet_length.
Bytes Pes(const Bytes& payload, std::optional<LONGLONG> pts, std::optional<LONGLONG> dts, bool bounded) {
  Bytes header;
  BYTE flags = 0;
  if (pts && dts) {
    flags = 0xC0;
    header = JoinPes({Timestamp(0x3, *pts), Timestamp(0x1, *dts)});
  } else if (pts) {
    flags = 0x80;
    header = Timestamp(0x2, *pts);
  }
  Bytes out{0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, flags, static_cast<BYTE>(header.size())};
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), payload.begin(), payload.end());
  if (bounded) {
    size_t length = out.size() - 6;
    out[4] = static_cast<BYTE>(length >> 8);
    out[5] = static_cast<BYTE>(length);
  }
  return out;
}

// Transport packets of PID 0x100 carrying `pes`; the last one is padded by an adaptation field.
std::vector<Bytes> Packets(const Bytes& pes, BYTE& counter) {
  std::vector<Bytes> out;
  for (size_t at = 0; at < pes.size();) {
    size_t take = std::min<size_t>(184, pes.size() - at);
    Bytes p{0x47, static_cast<BYTE>(at == 0 ? 0x41 : 0x01), 0x00, static_cast<BYTE>(0x10 | (counter++ & 0x0F))};
    if (take < 184) {
      p[3] |= 0x20;
      size_t stuffing = 184 - take;
      p.push_back(static_cast<BYTE>(stuffing - 1));
      if (stuffing > 1) {
        p.push_back(0x00);
        p.insert(p.end(), stuffing - 2, 0xFF);
      }
    }
    p.insert(p.end(), pes.begin() + static_cast<std::ptrdiff_t>(at), pes.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
    out.push_back(p);
  }
  return out;
}

}  // namespace

TEST(PesAssembler, ReadsBoundedAndUnboundedPacketsWithTheirTimes) {
  struct Case {
    const char* name;
    size_t payloadSize;
    std::optional<LONGLONG> pts, dts;
    bool bounded;
  } cases[] = {
      {"bounded with PTS, one packet", 100, 0x1FFFFFFFFLL, std::nullopt, true},
      {"bounded with PTS and DTS, many packets", 5000, 900000, 896400, true},
      {"unbounded video, ends at the next unit start", 3000, 12345, std::nullopt, false},
      {"no time stamps", 300, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    Bytes payload(c.payloadSize);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i * 7);
    BYTE counter = 0;
    std::vector<Bytes> packets = Packets(Pes(payload, c.pts, c.dts, c.bounded), counter);
    std::vector<Bytes> next = Packets(Pes({1, 2, 3}, 1, std::nullopt, true), counter);
    packets.insert(packets.end(), next.begin(), next.end());
    PesAssembler a;
    std::vector<TsPesPacket> got;
    std::vector<Bytes> payloads;
    for (const Bytes& p : packets) {
      a.Push(ReadTsPacket(p.data()));
      while (TsPesPacket pes = a.Next()) {
        got.push_back(pes);
        payloads.emplace_back(pes.payload(), pes.payload() + pes.payloadSize());
      }
    }
    ASSERT_EQ(2u, got.size()) << c.name;
    EXPECT_TRUE(payloads[0] == payload) << c.name;
    EXPECT_EQ(0xE0, got[0].streamId) << c.name;
    EXPECT_EQ(c.pts.has_value(), got[0].hasPts) << c.name;
    EXPECT_EQ(c.pts.value_or(0), got[0].pts) << c.name;
    EXPECT_EQ(c.dts.has_value(), got[0].hasDts) << c.name;
    EXPECT_EQ(c.dts.value_or(0), got[0].dts) << c.name;
    EXPECT_TRUE(got[0].discontinuity) << c.name;  // the first after a start
    EXPECT_FALSE(got[1].discontinuity) << c.name;
  }
}

TEST(PesAssembler, UnboundedPacketEndsWithTheStream) {
  BYTE counter = 0;
  PesAssembler a;
  for (const Bytes& p : Packets(Pes(Bytes(500, 0x11), 42, std::nullopt, false), counter)) a.Push(ReadTsPacket(p.data()));
  EXPECT_FALSE(a.Next());
  a.Finish();
  TsPesPacket pes = a.Next();
  ASSERT_TRUE(pes);
  EXPECT_EQ(500u, pes.payloadSize());
  EXPECT_EQ(42, pes.pts);
}

TEST(PesAssembler, DamageIsDroppedAndMarked) {
  BYTE counter = 0;
  std::vector<Bytes> first = Packets(Pes(Bytes(500, 0x11), 1, std::nullopt, true), counter);
  ++counter;  // a packet goes missing here
  std::vector<Bytes> second = Packets(Pes(Bytes(500, 0x22), 2, std::nullopt, true), counter);
  std::vector<Bytes> third = Packets(Pes(Bytes(50, 0x33), 3, std::nullopt, true), counter);
  first.pop_back();  // ... and the first PES packet never completes
  PesAssembler a;
  std::vector<LONGLONG> times;
  std::vector<bool> marks;
  for (auto* list : {&first, &second, &third})
    for (const Bytes& p : *list) {
      a.Push(ReadTsPacket(p.data()));
      while (TsPesPacket pes = a.Next()) {
        times.push_back(pes.pts);
        marks.push_back(pes.discontinuity);
      }
    }
  EXPECT_EQ((std::vector<LONGLONG>{2, 3}), times);
  EXPECT_EQ((std::vector<bool>{true, false}), marks);
  EXPECT_EQ(1u, a.Discontinuities());

  // No start code: dropped, and the next one says so.
  PesAssembler b;
  Bytes bad = Pes(Bytes(10, 0x44), 5, std::nullopt, true);
  bad[2] = 0x02;
  BYTE c2 = 0;
  std::vector<Bytes> packets = Packets(bad, c2);
  for (const Bytes& p : Packets(Pes(Bytes(10, 0x55), 6, std::nullopt, true), c2)) packets.push_back(p);
  std::vector<TsPesPacket> got;
  for (const Bytes& p : packets) {
    b.Push(ReadTsPacket(p.data()));
    while (TsPesPacket pes = b.Next()) got.push_back(pes);
  }
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(6, got[0].pts);
  EXPECT_EQ(1u, b.Malformed());
}

// A scrambled packet's payload never reaches a decoder: the unit it falls in is dropped whole, and
// the first unit after it is marked; the continuity count goes on through it.
TEST(PesAssembler, ScrambledPacketsDropTheirUnit) {
  struct Case {
    const char* what;
    int scrambledFrom, scrambledTo;  // packet numbers of the three units' nine packets (-1: none)
    size_t count;
    LONGLONG times[3];
    bool marks[3];
  };
  static constexpr Case kCases[] = {
      {"in the clear", -1, -1, 3, {1, 2, 3}, {true, false, false}},
      {"scrambled until the descrambler has the programme, into the second unit", 0, 4, 1, {3}, {true}},
      {"the second unit's middle scrambled", 4, 4, 2, {1, 3}, {true, true}},
      {"scrambled from the third unit's middle on", 7, 8, 2, {1, 2}, {true, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    BYTE counter = 0;
    std::vector<Bytes> packets;
    for (LONGLONG t = 1; t <= 3; ++t)
      for (const Bytes& p : Packets(Pes(Bytes(500, static_cast<BYTE>(t)), t, std::nullopt, false), counter))
        packets.push_back(p);
    ASSERT_EQ(9u, packets.size());
    for (int i = c.scrambledFrom; i >= 0 && i <= c.scrambledTo; ++i) packets[static_cast<size_t>(i)][3] |= 0x80;
    PesAssembler a;
    std::vector<LONGLONG> times;
    std::vector<bool> marks;
    auto take = [&] {
      while (TsPesPacket pes = a.Next()) {
        times.push_back(pes.pts);
        marks.push_back(pes.discontinuity);
        EXPECT_EQ(Bytes(500, static_cast<BYTE>(pes.pts)), Bytes(pes.payload(), pes.payload() + pes.payloadSize()));
      }
    };
    for (const Bytes& p : packets) {
      a.Push(ReadTsPacket(p.data()));
      take();
    }
    a.Finish();
    take();
    EXPECT_EQ(std::vector<LONGLONG>(c.times, c.times + c.count), times);
    EXPECT_EQ(std::vector<bool>(c.marks, c.marks + c.count), marks);
    EXPECT_EQ(0u, a.Discontinuities());
  }
}

TEST(PesAssembler, AudioOfAnFfmpegStreamMatchesFfprobe) {
  const MadeStream& s = FfmpegStream();
  ASSERT_EQ("", s.error);
  // ffprobe's audio frames: each PES packet starts with one (ffmpeg may put several in one),
  // and the PES payloads together are all the frames' bytes.
  std::istringstream probe(RunCommand("ffprobe -v error -select_streams a:0 -show_entries packet=pts,size -of csv=p=0 '" +
                                      s.path + "'"));
  std::vector<LONGLONG> frameTimes;
  size_t frameBytes = 0;
  for (std::string line; std::getline(probe, line);) {
    size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    frameTimes.push_back(std::stoll(line.substr(0, comma)));
    frameBytes += std::stoul(line.substr(comma + 1));
  }
  ASSERT_FALSE(frameTimes.empty());
  PesAssembler a;
  std::vector<LONGLONG> times;
  size_t bytes = 0;
  auto take = [&] {
    while (TsPesPacket pes = a.Next()) {
      EXPECT_TRUE(pes.hasPts);
      times.push_back(pes.pts);
      bytes += pes.payloadSize();
    }
  };
  TsPacketReader reader;
  auto packet = [&](const BYTE* p) {
    TsPacketView v = ReadTsPacket(p);
    if (v.pid != 0x101) return;  // ffmpeg's second stream
    a.Push(v);
    take();
  };
  reader.Push(s.bytes.data(), s.bytes.size(), packet);
  reader.Finish(packet);
  a.Finish();
  take();
  EXPECT_EQ(frameBytes, bytes);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(frameTimes.front(), times.front());
  size_t at = 0;
  for (LONGLONG t : times) {
    while (at < frameTimes.size() && frameTimes[at] != t) ++at;
    EXPECT_LT(at, frameTimes.size()) << "PES time " << t << " is no frame's time";
  }
}

// A muxer that writes PES_packet_length modulo 65536 for a large I-frame: a video PES goes on to
// the next unit start, so the whole frame arrives; an audio PES keeps its length.
TEST(PesAssembler, AVideoLengthThatLiesEndsAtTheNextUnitStart) {
  struct Case {
    const char* name;
    size_t payloadSize;
    BYTE streamId;
    size_t expectedPayload;  // what the first PES packet holds
  };
  constexpr Case kCases[] = {
      {"I-frame of 70000 bytes, length wrapped", 70000, 0xE0, 70000},
      {"I-frame of 131000 bytes, length wrapped twice", 131000, 0xE0, 131000},
      // 70000 + 8 header bytes - 65536 = 4472 bytes declared: 4464 of payload.
      {"audio keeps its length", 70000, 0xC0, 4464},
  };
  for (const Case& c : kCases) {
    Bytes payload(c.payloadSize);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i * 13);
    Bytes pes = Pes(payload, 900000, std::nullopt, false);
    pes[3] = c.streamId;
    const size_t length = (pes.size() - 6) & 0xFFFF;
    pes[4] = static_cast<BYTE>(length >> 8);
    pes[5] = static_cast<BYTE>(length);
    BYTE counter = 0;
    std::vector<Bytes> packets = Packets(pes, counter);
    for (const Bytes& p : Packets(Pes({1, 2, 3}, 1, std::nullopt, true), counter)) packets.push_back(p);
    PesAssembler a;
    std::vector<Bytes> payloads;
    for (const Bytes& p : packets) {
      a.Push(ReadTsPacket(p.data()));
      while (TsPesPacket got = a.Next()) payloads.emplace_back(got.payload(), got.payload() + got.payloadSize());
    }
    ASSERT_GE(payloads.size(), 1u) << c.name;
    EXPECT_EQ(c.expectedPayload, payloads[0].size()) << c.name;
    EXPECT_TRUE(std::equal(payloads[0].begin(), payloads[0].end(), payload.begin())) << c.name;
    EXPECT_EQ(0u, a.Malformed()) << c.name;
  }
}
