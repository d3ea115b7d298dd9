/*
 * Checks how FindPacketGrid and TsPacketReader locate transport packets in 188, 192 and 204-byte
 * layouts. Small builders make packets, junk and damaged input by hand, while the fixture supplies
 * ffmpeg streams and Repacked widens the units. The grid tests compare a packet size and the
 * offset of the first sync byte. Most reader tests go through ReadAll, which pushes the data in
 * pieces, finishes the reader, then compares the packets and the count of skipped bytes. The two
 * Flush tests drive a reader by hand, because there the order of Push, Flush and Finish matters.
 */
#include "platform/mpegts/packet_sync.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/mpegts/tests/stream_fixture.h"

namespace {

// Keep 0x47 out of `fill` and both PID bytes: the cases count on the first byte being the packet's
// only sync byte.
Bytes Packet(WORD pid, BYTE fill) {
  Bytes p(188, fill);
  p[0] = 0x47;
  p[1] = static_cast<BYTE>(pid >> 8);
  p[2] = static_cast<BYTE>(pid);
  p[3] = 0x10;
  return p;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Random(size_t size, unsigned seed) {
  // A fixed seed makes mt19937 give the same bytes on each run, so a failing case can be repeated.
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) {
    b = static_cast<BYTE>(random());
    if (b == 0x47) b = 0x48;  // a random file without any sync byte
  }
  return out;
}

// 192-byte units whose time-code prefix holds 0x47 in its first and third bytes.
Bytes PrefixWithSync(const Bytes& ts188) {
  Bytes out = Repacked(ts188, 192);
  // These bytes repeat every 192 bytes just as the real sync bytes do, so spacing alone cannot
  // tell offsets 0 and 2 from the right answer, 4.
  for (size_t i = 0; i < out.size(); i += 192) out[i] = out[i + 2] = 0x47;
  return out;
}

// Every 188-byte packet the reader finds, fed in pieces of `chunk` bytes.
std::vector<Bytes> ReadAll(const Bytes& data, size_t packetSize, size_t chunk, bool synced = false,
                           ULONGLONG* skipped = nullptr) {
  // `chunk` must not be zero, or the loop below would never advance.
  TsPacketReader reader(packetSize, synced);
  std::vector<Bytes> packets;
  auto take = [&](const BYTE* p) { packets.emplace_back(p, p + 188); };
  for (size_t at = 0; at < data.size(); at += chunk) reader.Push(data.data() + at, std::min(chunk, data.size() - at), take);
  reader.Finish(take);
  // Read after Finish, so that a tail dropped at the end is counted too.
  if (skipped) *skipped = reader.SkippedBytes();
  return packets;
}

std::vector<Bytes> Packets188(const Bytes& ts) {
  std::vector<Bytes> out;
  // Expects `ts` to start on a packet; a partial packet at the end is left out.
  for (size_t i = 0; i + 188 <= ts.size(); i += 188) out.emplace_back(ts.begin() + i, ts.begin() + i + 188);
  return out;
}

}  // namespace

// The `whole` flag decides short inputs: the same 200 bytes give a grid at 0 as a whole file and
// none when more may come. In the stray-byte case the 0x47 at offset 1 would need another at 189,
// which is fill inside the first packet, so the answer is 3.
TEST(FindPacketGrid, FindsTheSizeAndFirstPacket) {
  Bytes a = Packet(0x100, 0x11), b = Packet(0x101, 0x22);
  Bytes five188 = Join({a, b, a, b, a});
  Bytes tail200 = Join({a, Bytes(12, 0x33)});
  struct Case {
    const char* name;
    Bytes data;
    bool whole;
    std::optional<TsPacketGrid> expected;
  } cases[] = {
      {"five 188-byte packets", five188, false, TsPacketGrid{188, 0}},
      {"after junk", Join({Bytes(50, 0x00), five188}), false, TsPacketGrid{188, 50}},
      {"a stray 0x47 in the junk is skipped", Join({Bytes{0x00, 0x47, 0x00}, five188}), false, TsPacketGrid{188, 3}},
      {"192-byte units start after the prefix", Repacked(five188, 192), false, TsPacketGrid{192, 4}},
      {"192-byte units whose prefix holds 0x47 too", PrefixWithSync(five188), false, TsPacketGrid{192, 4}},
      {"204-byte units", Repacked(five188, 204), false, TsPacketGrid{204, 0}},
      {"one packet and 12 bytes, whole file", tail200, true, TsPacketGrid{188, 0}},
      {"one packet and 12 bytes, more to come", tail200, false, std::nullopt},
      {"two 192-byte units, whole file", Repacked(Join({a, b}), 192), true, TsPacketGrid{192, 4}},
      {"two 204-byte units, whole file", Repacked(Join({a, b}), 204), true, TsPacketGrid{204, 0}},
      {"two packets after a little junk, whole file", Join({Bytes{0x00, 0x12, 0x47, 0x99}, a, b}), true,
       TsPacketGrid{188, 4}},
      {"one packet after junk, whole file", Join({Bytes{0x00, 0x12}, a}), true, std::nullopt},
      {"random bytes", Random(20000, 1), true, std::nullopt},
      {"a lone 0x47 within random bytes", Join({Random(100, 2), a, Random(40, 3)}), true, std::nullopt},
      {"less than a packet", Bytes(a.begin(), a.begin() + 100), true, std::nullopt},
      {"empty", Bytes{}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    auto grid = FindPacketGrid(c.data.data(), c.data.size(), c.whole);
    // Stops on a mismatch, so past the next line both optionals hold a value and can be
    // dereferenced.
    ASSERT_EQ(c.expected.has_value(), grid.has_value()) << c.name;
    if (!grid) continue;
    EXPECT_EQ(c.expected->packetSize, grid->packetSize) << c.name;
    EXPECT_EQ(c.expected->firstSync, grid->firstSync) << c.name;
  }
}

TEST(FindPacketGrid, FindsFfmpegStreamsOfEachSize) {
  const MadeStream& plain = FfmpegStream();
  const MadeStream& m2ts = FfmpegM2tsStream();
  ASSERT_EQ("", plain.error);
  ASSERT_EQ("", m2ts.error);
  struct Case {
    const char* name;
    Bytes data;
    size_t size, first;
  } cases[] = {
      {"ffmpeg mpegts", plain.bytes, 188, 0},
      {"ffmpeg m2ts mode", m2ts.bytes, 192, 4},
      {"ffmpeg mpegts with 16 trailing bytes", Repacked(plain.bytes, 204), 204, 0},
  };
  for (const Case& c : cases) {
    // A stream longer than 64 KiB is cut inside a unit, since 65536 is no multiple of 188, 192 or
    // 204; hence `whole` is false.
    auto grid = FindPacketGrid(c.data.data(), std::min<size_t>(c.data.size(), 64 * 1024), false);
    ASSERT_TRUE(grid) << c.name;
    EXPECT_EQ(c.size, grid->packetSize) << c.name;
    EXPECT_EQ(c.first, grid->firstSync) << c.name;
  }
}

TEST(TsPacketReader, GivesTheSame188BytePacketsForEachSizeAndAnyPieces) {
  const MadeStream& plain = FfmpegStream();
  ASSERT_EQ("", plain.error);
  std::vector<Bytes> expected = Packets188(plain.bytes);
  // Guards against a stream so short that the comparisons below would prove little.
  ASSERT_GT(expected.size(), 100u);
  for (size_t size : kTsPacketSizes) {
    Bytes data = size == 188 ? plain.bytes : Repacked(plain.bytes, size);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{188}, size_t{189}, size_t{203}, size_t{4096}, data.size()}) {
      ULONGLONG skipped = 0;
      auto got = ReadAll(data, size, chunk, false, &skipped);
      ASSERT_EQ(expected.size(), got.size()) << size << " in pieces of " << chunk;
      EXPECT_TRUE(expected == got) << size << " in pieces of " << chunk;
      // With 192-byte units only the first four-byte prefix counts as skipped, as it comes before
      // the first sync byte. Later prefixes and the 204-byte trailers belong to the grid and are
      // not counted.
      EXPECT_EQ(size == 192 ? 4u : 0u, skipped) << size << " in pieces of " << chunk;
    }
  }
}

TEST(TsPacketReader, M2tsFromFfmpegGivesEveryPacket) {
  const MadeStream& m2ts = FfmpegM2tsStream();
  ASSERT_EQ("", m2ts.error);
  // 1000 is no multiple of 192, so pieces end inside units.
  auto got = ReadAll(m2ts.bytes, 192, 1000);
  EXPECT_EQ(m2ts.bytes.size() / 192, got.size());
}

// The cut packet starts with 0x47 at 188, where the next packet is due, but 188 bytes on, at 376,
// lies fill of `b`. It is therefore dropped, and its 100 bytes are skipped up to the sync byte at
// 288.
TEST(TsPacketReader, SkipsWhatIsOffTheGrid) {
  Bytes a = Packet(0x100, 0x11), b = Packet(0x101, 0x22), c = Packet(0x102, 0x33);
  Bytes cut(b.begin(), b.begin() + 100);  // a packet cut short by a lost buffer
  struct Case {
    const char* name;
    Bytes data;
    bool synced;
    std::vector<Bytes> expected;
    ULONGLONG skipped;
  } cases[] = {
      {"junk before the first packet", Join({Bytes{1, 2, 0x47, 3}, a, b, c}), false, {a, b, c}, 4},
      {"a cut packet between whole ones", Join({a, cut, b, c}), false, {a, b, c}, 100},
      {"a single packet comes out at the end", a, false, {a}, 0},
      {"a partial packet at the end is dropped", Join({a, b, Bytes(a.begin(), a.begin() + 12)}), false, {a, b}, 12},
      {"nothing but junk", Bytes(1000, 0x00), false, {}, 1000},
      {"in sync, the last whole packet before a partial one", Join({a, b, Bytes(12, 0x00)}), true, {a, b}, 12},
      {"out of sync, a packet before a partial one is unconfirmed", Join({Bytes{0x00}, a, Bytes(12, 0x00)}), false, {}, 201},
  };
  for (const Case& k : cases) {
    // The fallback to 1 keeps an empty case from giving ReadAll a zero chunk.
    for (size_t chunk : {size_t{1}, size_t{50}, k.data.size() ? k.data.size() : 1}) {
      ULONGLONG skipped = 0;
      auto got = ReadAll(k.data, 188, chunk, k.synced, &skipped);
      EXPECT_TRUE(k.expected == got) << k.name << " in pieces of " << chunk << ": " << got.size() << " packets";
      EXPECT_EQ(k.skipped, skipped) << k.name << " in pieces of " << chunk;
    }
  }
}

TEST(TsPacketReader, FlushHandsOutAWholeHeldPacket) {
  Bytes a = Packet(0x100, 0x11), b = Packet(0x101, 0x22);
  int count = 0;
  auto take = [&](const BYTE*) { ++count; };
  TsPacketReader synced(188, true);
  synced.Push(a.data(), a.size(), take);
  EXPECT_EQ(0, count);  // nothing confirms it yet
  synced.Flush(take);
  EXPECT_EQ(1, count);  // a sample of whole packets ends on a packet
  // Flush must keep these 100 bytes, so that the other 88 complete the packet.
  synced.Push(b.data(), 100, take);
  synced.Flush(take);
  EXPECT_EQ(1, count);  // not whole yet
  synced.Push(b.data() + 100, 88, take);
  synced.Flush(take);
  EXPECT_EQ(2, count);

  // Out of sync only a packet that ends where the input ends.
  TsPacketReader searching(188, false);
  count = 0;
  // The input is 190 bytes long: from the 0x47 at offset 1 there are 189 left, from the one at 2
  // exactly 188, so only the second ends with the input.
  Bytes junk = Join({Bytes{0x00, 0x47}, a});
  searching.Push(junk.data(), junk.size(), take);
  searching.Flush(take);
  EXPECT_EQ(1, count);
  Bytes longer = Join({Bytes{0x00}, a, Bytes{0x01, 0x02}});
  TsPacketReader other(188, false);
  count = 0;
  other.Push(longer.data(), longer.size(), take);
  other.Flush(take);
  EXPECT_EQ(0, count);  // 190 bytes from the 0x47: not on a packet boundary
  // The end of input does not confirm the packet either, as two stray bytes follow it.
  other.Finish(take);
  EXPECT_EQ(0, count);
}

// After a Flush hands out a packet, the reader must still step over the rest of its 16-byte
// trailer. The first piece ends at 190, two bytes into a trailer, and the next packet starts at
// 204; the second ends at 380, inside that packet.
TEST(TsPacketReader, FlushKeepsThe204ByteGrid) {
  Bytes a = Packet(0x100, 0x11), b = Packet(0x101, 0x22);
  Bytes data = Repacked(Join({a, b, a}), 204);
  std::vector<Bytes> got;
  auto take = [&](const BYTE* p) { got.emplace_back(p, p + 188); };
  TsPacketReader reader(204, true);
  for (size_t at = 0; at < data.size(); at += 190) {  // pieces that end inside the trailers
    reader.Push(data.data() + at, std::min<size_t>(190, data.size() - at), take);
    reader.Flush(take);
  }
  reader.Finish(take);
  EXPECT_TRUE((std::vector<Bytes>{a, b, a}) == got) << got.size();
  // Trailers split between pieces still count as part of the grid, not as skipped bytes.
  EXPECT_EQ(0u, reader.SkippedBytes());
}
