// The program-stream reader on hand-made packs: PES packets out whole however the input is cut,
// headers of both system layers, and junk skipped up to the next start code.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mpegts/ps_reader.h"
#include "platform/mpegts/tests/ps_bytes.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes JoinPack(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct Seen {
  BYTE id;
  Bytes payload;
  bool hasPts;
  long long pts;
  bool discontinuity;
};

// Feeds the stream through one reader in slices of `piece` bytes, the last one possibly shorter,
// so packets that straddle Push calls depend on what the reader keeps between them. Each payload
// is copied inside the callback, so the results do not rely on the packet view outliving it.
// `piece` must be above zero or the loop never advances.
std::vector<Seen> Read(const Bytes& stream, size_t piece, ULONGLONG* skipped = nullptr) {
  ProgramStreamReader reader;
  std::vector<Seen> seen;
  for (size_t at = 0; at < stream.size(); at += piece) {
    size_t n = std::min(piece, stream.size() - at);
    reader.Push(stream.data() + at, n, [&](const PsPesPacket& pes) {
      seen.push_back({pes.streamId, Bytes(pes.payload(), pes.payload() + pes.payloadSize()), pes.hasPts, pes.pts,
                      pes.discontinuity});
    });
  }
  if (skipped) *skipped = reader.SkippedBytes();
  return seen;
}

}  // namespace

TEST(ProgramStreamReader, PacketsComeOutWholeWhereverTheInputIsCut) {
  const Bytes video(3000, 0x11), audio{0xFF, 0xFD, 1, 2, 3};
  // The four bytes in front of the 0B 77 sync word are expected to come out with it: a private
  // stream's payload is handed over unstripped.
  const Bytes ac3{0x80, 1, 0, 1, 0x0B, 0x77, 9};
  const Bytes system{0, 0, 1, 0xBB, 0, 6, 0x80, 0, 1, 4, 0xE1, 0xFF};
  const Bytes padding = JoinPack({{0, 0, 1, 0xBE, 0, 4}, {0xFF, 0xFF, 0xFF, 0xFF}});
  const Bytes stream = JoinPack({Pack2(3), system, Pes2(0xE0, video, 90000), Pes2(0xC0, audio, 93003), padding,
                             Pack2(), Pes2(0xBD, ac3), {0, 0, 1, 0xB9}});
  // A piece of 1 splits every start code and length field, 7 shifts the cuts, and 2048 falls
  // inside the 3000-byte video payload.
  for (size_t piece : {stream.size(), size_t{1}, size_t{7}, size_t{2048}}) {
    SCOPED_TRACE(piece);
    // Starts at 1 so that the final zero must have come from the reader: the system header,
    // padding and end code count as parsed, not as skipped bytes.
    ULONGLONG skipped = 1;
    auto seen = Read(stream, piece, &skipped);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, 0xE0);
    EXPECT_EQ(seen[0].payload, video);
    EXPECT_TRUE(seen[0].hasPts);
    EXPECT_EQ(seen[0].pts, 90000);
    EXPECT_TRUE(seen[0].discontinuity);  // the first after a start
    EXPECT_EQ(seen[1].payload, audio);
    EXPECT_EQ(seen[1].pts, 93003);
    EXPECT_FALSE(seen[1].discontinuity);
    EXPECT_EQ(seen[2].id, 0xBD);
    EXPECT_EQ(seen[2].payload, ac3);
    EXPECT_FALSE(seen[2].hasPts);
    EXPECT_EQ(skipped, 0u);
  }
}

TEST(ProgramStreamReader, MpegOneSystemLayer) {
  const Bytes stream = JoinPack({Pack1(), Pes1(0xC0, {1, 2, 3, 4}, 180000), Pack1(), Pes1(0xE0, {5, 6}, 1)});
  auto seen = Read(stream, 5);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].payload, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(seen[0].pts, 180000);
  EXPECT_EQ(seen[1].payload, (Bytes{5, 6}));
  EXPECT_EQ(seen[1].pts, 1);
}

TEST(ProgramStreamReader, DamageIsSkippedToTheNextStartCode) {
  struct Case {
    const char* what;
    Bytes stream;
    size_t packets;
    ULONGLONG skipped;
  };
  const Bytes good = Pes2(0xC0, {7, 7, 7});
  Bytes shortHeader = Pes2(0xE0, {});  // declares 3 header bytes, then claims 9 of header data
  // Byte 8 is the header data length, after the start code (4 bytes), packet length (2) and two
  // flag bytes.
  shortHeader[8] = 9;
  // The last column counts bytes passed over: 6 for the junk, whose 0, 0, 9 only begins like a
  // start code, 6 for a packet of declared length zero, 5 for the broken pack. A packet still
  // waiting for its last byte is neither delivered nor counted.
  const Case cases[] = {
      {"junk before", JoinPack({{1, 2, 3, 0, 0, 9}, good}), 1, 6},
      {"unbounded packet", JoinPack({{0, 0, 1, 0xE0, 0, 0}, good}), 1, 6},
      {"bad pack marker", JoinPack({{0, 0, 1, 0xBA, 0x00}, good}), 1, 5},
      {"header past its packet", JoinPack({shortHeader, good}), 1, shortHeader.size()},
      {"cut short at the end", JoinPack({good, Bytes(good.begin(), good.end() - 1)}), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t piece : {c.stream.size(), size_t{1}}) {
      ULONGLONG skipped = 0;
      auto seen = Read(c.stream, piece, &skipped);
      ASSERT_EQ(seen.size(), c.packets) << piece;
      EXPECT_EQ(seen.back().payload, (Bytes{7, 7, 7}));
      EXPECT_EQ(skipped, c.skipped) << piece;
      EXPECT_TRUE(seen[0].discontinuity);
    }
  }
}
