// The packet splitter: sync search, packet size choice, packets across samples, unsynced input.
#include <gtest/gtest.h>

#include "filters/timeshift/TSPacketSplitter.h"
#include "test_support.h"

using timeshift_test::Packets;
using timeshift_test::SequenceOf;

namespace {

// Appends `input` in samples of `sample` bytes and returns the sequence numbers of the packets
// handed out (or their first bytes' offsets when they carry none).
std::vector<uint32_t> SplitAll(TSPacketSplitter& splitter, const std::vector<BYTE>& input, size_t sample) {
  // One run of bytes goes through append, split and drain for each sample. The packet still held
  // back when the input ends is not in the result; a caller that wants it asks TakeLastPacket.
  std::vector<uint32_t> sequences;
  for (size_t at = 0; at < input.size(); at += sample) {
    const LONG length = static_cast<LONG>(std::min(sample, input.size() - at));
    EXPECT_TRUE(splitter.Append(input.data() + at, length));
    // A false Split is no failure here: with 7-byte samples many appends pass before a whole
    // packet is there.
    if (!splitter.Split()) continue;
    while (const BYTE* packet = splitter.NextPacket()) sequences.push_back(SequenceOf(packet));
  }
  return sequences;
}

// The second argument is a count, not an end: Range(0, 49) runs from 0 to 48.
std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
  std::vector<uint32_t> range;
  for (uint32_t i = 0; i < count; ++i) range.push_back(first + i);
  return range;
}

}  // namespace

TEST(TSPacketSplitter, CutsWholePacketsOfEitherSizeWhateverTheSampleSize) {
  // Samples of 7 and 13 bytes share no factor with 188 and 204, so packets start at shifting
  // offsets within a sample. The large ones hold several packets and a piece: 1000 bytes are five
  // packets of 188 and 60 bytes more.
  struct Case {
    int packetSize;
    size_t sample;
  } cases[] = {{188, 188}, {188, 1000}, {188, 7}, {204, 204}, {204, 4096}, {204, 13}};
  for (const auto& c : cases) {
    TSPacketSplitter splitter;
    ASSERT_TRUE(splitter.Allocate(4096));
    std::vector<BYTE> input = Packets(50, c.packetSize, 0x100);
    // The last packet waits for the sync byte of the one after it.
    EXPECT_EQ(SplitAll(splitter, input, c.sample), Range(0, 49)) << c.packetSize << "/" << c.sample;
    EXPECT_EQ(splitter.PacketSize(), c.packetSize);
    const BYTE* last = splitter.TakeLastPacket();
    ASSERT_NE(last, nullptr) << "at the end of the stream the last whole packet counts";
    EXPECT_EQ(SequenceOf(last), 49u);
  }
}

// 188 and 204 share the factor 4, so the two grids meet every 188 * 204 / 4 = 9588 bytes. The
// input spans two such stretches plus one byte, which puts common sync bytes at 0, 9588 and 19176.
TEST(TSPacketSplitter, MoreThanFive188SpacedSyncsWinEvenWhen204AlsoMatches) {
  // Sync bytes on both grids: 0, 188, 376 ... and 0, 204, 408 ...
  std::vector<BYTE> input(188 * 204 / 4 * 2 + 1, 0x11);
  for (size_t at = 0; at < input.size(); at += 188) input[at] = 0x47;
  for (size_t at = 0; at < input.size(); at += 204) input[at] = 0x47;
  TSPacketSplitter splitter;
  ASSERT_TRUE(splitter.Allocate(16384));
  ASSERT_TRUE(splitter.Append(input.data(), static_cast<LONG>(input.size())));
  ASSERT_TRUE(splitter.Split());
  EXPECT_EQ(splitter.PacketSize(), 188);
}

// The stray sync bytes at offsets 1 and 3 have no partner 188 or 204 bytes on: offset 1 + 188 =
// 189 falls on payload byte 184 of the first packet, and Packets keeps 0x47 out of the payload.
// The real stream starts at offset 5.
TEST(TSPacketSplitter, GarbageBeforeTheStreamIsSkipped) {
  std::vector<BYTE> input = {0x00, 0x47, 0x12, 0x47, 0x99};  // stray sync bytes too
  const std::vector<BYTE> packets = Packets(20, 188, 0x20);
  input.insert(input.end(), packets.begin(), packets.end());
  TSPacketSplitter splitter;
  ASSERT_TRUE(splitter.Allocate(1024));
  EXPECT_EQ(SplitAll(splitter, input, 500), Range(0, 19));
}

// The noise has no 0x47 in it, and the third append brings it to 3000 bytes. The packets that
// follow must come out from number 0, with only the tenth held back.
TEST(TSPacketSplitter, UnsyncedInputIsDroppedOnceTwoKilobytesPiledUp) {
  TSPacketSplitter splitter;
  ASSERT_TRUE(splitter.Allocate(1024));
  const std::vector<BYTE> noise(1000, 0x55);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(splitter.Append(noise.data(), 1000)) << "pass " << i;
    EXPECT_FALSE(splitter.Split());
  }
  EXPECT_FALSE(splitter.Synced());
  const std::vector<BYTE> packets = Packets(10, 204, 0x20);
  EXPECT_EQ(SplitAll(splitter, packets, 204), Range(0, 9));
}

TEST(TSPacketSplitter, AppendRefusesWhatDoesNotFitAndWorksOnlyWithABuffer) {
  TSPacketSplitter none;
  const std::vector<BYTE> packets = Packets(2, 188, 1);
  EXPECT_FALSE(none.Append(packets.data(), 188)) << "no buffer yet";
  TSPacketSplitter splitter;
  ASSERT_TRUE(splitter.Allocate(100));
  EXPECT_EQ(splitter.Capacity(), TSPacketSplitter::kMinimumCapacity) << "a small upstream buffer still syncs";
  // One byte over the capacity is the smallest length that has to be refused.
  std::vector<BYTE> big(splitter.Capacity() + 1, 0x47);
  EXPECT_FALSE(splitter.Append(big.data(), static_cast<LONG>(big.size())));
  EXPECT_FALSE(splitter.Append(nullptr, 10));
  EXPECT_FALSE(splitter.Append(packets.data(), -1));
}
