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

namespace {

// Transport packets of PID 0x100 carrying `pes` in pieces of the given sizes (the rest in full
// packets); a piece under 184 bytes is padded by adaptation-field stuffing, or (`stuffing` false)
// its field holds a PCR and nothing else.
struct Piece {
  size_t size;
  bool stuffing = true;
};
std::vector<Bytes> PacketsOf(const Bytes& pes, std::vector<Piece> pieces, BYTE& counter) {
  std::vector<Bytes> out;
  size_t n = 0;
  for (size_t at = 0; at < pes.size(); ++n) {
    Piece piece = n < pieces.size() ? pieces[n] : Piece{184};
    size_t take = std::min(piece.size, pes.size() - at);
    if (n >= pieces.size() && take < 184) piece.stuffing = true;
    Bytes p{0x47, static_cast<BYTE>(at == 0 ? 0x41 : 0x01), 0x00, static_cast<BYTE>(0x10 | (counter++ & 0x0F))};
    if (take < 184) {
      p[3] |= 0x20;
      size_t field = 184 - take;  // with its length byte
      p.push_back(static_cast<BYTE>(field - 1));
      if (!piece.stuffing) {
        EXPECT_EQ(8u, field);  // exactly a PCR
        p.insert(p.end(), {0x10, 0, 0, 0, 0, 0x7E, 0});
      } else if (field > 1) {
        p.push_back(0x00);
        p.insert(p.end(), field - 2, 0xFF);
      }
    }
    p.insert(p.end(), pes.begin() + static_cast<std::ptrdiff_t>(at), pes.begin() + static_cast<std::ptrdiff_t>(at + take));
    at += take;
    out.push_back(p);
  }
  return out;
}

}  // namespace

// A muxer pads the last packet of a PES: an unbounded one is delivered there, not a frame later
// at the next unit start. Padding mid-PES hands what follows on as continuations, so the bytes
// arrive whole and in order; a consumer that takes no continuations sees today's packets.
TEST(PesAssembler, AnUnboundedPesEndsAtItsStuffedPacket) {
  struct Case {
    const char* what;
    BYTE streamId;
    bool bounded;
    size_t payloadSize;  // with the 14 header bytes of a PES with a PTS
    std::vector<Piece> pieces;
    bool pcrOnlyPacketAfterSecond;  // a packet with a stuffed adaptation field and no payload
    size_t deliveredAt;             // the packet the first part of the PES arrives with (stuffed)
    size_t parts;                   // the PES and its continuations
    int deliveredBefore;            // where it arrives without continuations; -1: the next unit start
  };
  const Case kCases[] = {
      {"padded last packet: delivered at once", 0xE0, false, 1000, {}, false, 5, 1, -1},
      {"a PCR-only packet mid-frame changes nothing", 0xE0, false, 1000, {}, true, 6, 1, -1},
      {"a PCR with payload mid-frame is no padding", 0xE0, false, 1000, {{184}, {176, false}}, false, 5, 1, -1},
      {"padding mid-PES, more payload after it", 0xE0, false, 1000, {{184}, {100}}, false, 1, 2, -1},
      {"padding twice mid-PES", 0xE0, false, 1000, {{50}, {184}, {60}}, false, 0, 3, -1},
      {"no padding: at the next unit start, as before", 0xE0, false, 184 * 6 - 14, {}, false, 6, 1, -1},
      {"audio with its length: at its length, as before", 0xC0, true, 1000, {{184}, {100}}, false, 5, 1, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Bytes payload(c.payloadSize);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i * 7 + 1);
    Bytes pes = Pes(payload, 900000, std::nullopt, c.bounded);
    pes[3] = c.streamId;
    BYTE counter = 0;
    std::vector<Bytes> packets = PacketsOf(pes, c.pieces, counter);
    if (c.pcrOnlyPacketAfterSecond) {
      Bytes pcr{0x47, 0x00, 0x00, static_cast<BYTE>(0x20 | (packets[1][3] & 0x0F)), 183, 0x10, 0, 0, 0, 0, 0x7E, 0};
      pcr.resize(188, 0xFF);
      packets.insert(packets.begin() + 2, pcr);  // no payload: the counter stays
    }
    const size_t next = packets.size();
    for (const Bytes& p : Packets(Pes({1, 2, 3}, 1, std::nullopt, false), counter)) packets.push_back(p);
    for (bool stuffedAware : {true, false}) {
      SCOPED_TRACE(stuffedAware ? "taking continuations" : "whole packets only");
      PesAssembler a;
      std::vector<size_t> at;
      std::vector<Bytes> parts;
      std::vector<bool> continuations, timed;
      std::vector<BYTE> ids;
      for (size_t i = 0; i < packets.size(); ++i) {
        TsPacketView v = ReadTsPacket(packets[i].data());
        if (stuffedAware)
          a.Push(v, TsPacketStuffed(packets[i].data()));
        else
          a.Push(v);
        while (TsPesPacket got = a.Next()) {
          at.push_back(i);
          parts.emplace_back(got.payload(), got.payload() + got.payloadSize());
          continuations.push_back(got.continuation);
          timed.push_back(got.hasPts);
          ids.push_back(got.streamId);
          EXPECT_FALSE(got.continuation && got.discontinuity);
        }
      }
      a.Finish();
      while (TsPesPacket got = a.Next()) {
        at.push_back(packets.size());
        parts.emplace_back(got.payload(), got.payload() + got.payloadSize());
        continuations.push_back(got.continuation);
        timed.push_back(got.hasPts);
      }
      const size_t expectedParts = stuffedAware ? c.parts : 1;
      ASSERT_EQ(expectedParts + 1, parts.size());  // and the next PES
      EXPECT_EQ(stuffedAware ? c.deliveredAt : c.deliveredBefore < 0 ? next : static_cast<size_t>(c.deliveredBefore),
                at[0]);
      Bytes joined;
      for (size_t k = 0; k < expectedParts; ++k) {
        EXPECT_EQ(k > 0, continuations[k]) << k;
        EXPECT_EQ(k == 0, timed[k]) << k;
        EXPECT_EQ(c.streamId, ids[k]) << k;
        joined.insert(joined.end(), parts[k].begin(), parts[k].end());
      }
      EXPECT_TRUE(joined == payload);
      EXPECT_EQ((Bytes{1, 2, 3}), parts.back());
      EXPECT_FALSE(continuations.back());
      EXPECT_EQ(0u, a.Malformed());
    }
  }
}

// ffmpeg pads only the last packet of a PES: every video PES arrives whole at its own last
// packet, the same bytes as when it waits for the next unit start.
TEST(PesAssembler, FfmpegVideoPesArrivesWholeAtItsLastPacket) {
  const MadeStream& s = FfmpegStream();
  ASSERT_EQ("", s.error);
  std::vector<Bytes> whole, early;
  size_t stuffed = 0, late = 0, continuations = 0;
  for (bool stuffedAware : {false, true}) {
    PesAssembler a;
    std::vector<Bytes>& out = stuffedAware ? early : whole;
    auto take = [&] {
      while (TsPesPacket pes = a.Next()) {
        if (pes.continuation) {
          ++continuations;
          ASSERT_FALSE(out.empty());
          out.back().insert(out.back().end(), pes.payload(), pes.payload() + pes.payloadSize());
        } else {
          out.emplace_back(pes.payload(), pes.payload() + pes.payloadSize());
        }
      }
    };
    TsPacketReader reader;
    auto packet = [&](const BYTE* p) {
      TsPacketView v = ReadTsPacket(p);
      if (v.pid != 0x100) return;  // ffmpeg's video
      if (stuffedAware) {
        const size_t before = out.size();
        const bool padded = v.hasPayload && TsPacketStuffed(p);
        a.Push(v, padded);
        take();
        stuffed += padded;
        late += padded && out.size() == before;  // a PES ends at every padded packet
      } else {
        a.Push(v);
        take();
      }
    };
    reader.Push(s.bytes.data(), s.bytes.size(), packet);
    reader.Finish(packet);
    a.Finish();
    take();
  }
  ASSERT_GT(whole.size(), 10u);
  EXPECT_TRUE(early == whole);
  EXPECT_EQ(0u, continuations);
  EXPECT_GT(stuffed, whole.size() / 2);
  EXPECT_EQ(0u, late);
}
