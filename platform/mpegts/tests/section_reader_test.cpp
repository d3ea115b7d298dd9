/*
 * Checks the bounds-checked cursor over section bytes: big-endian integers, bit fields, nested
 * readers and the error state. A failed read yields zero or null and the error then persists, so a
 * parser can read a whole structure and test error() once at the end.
 */
#include "platform/mpegts/section_reader.h"

#include <gtest/gtest.h>

#include "platform/testing/hex_bytes.h"

namespace {
using Bytes = std::vector<BYTE>;
Bytes Hex(std::string_view text) { return HexBytes(text); }
}  // namespace

TEST(SectionReader, ReadsBigEndianFieldsAndBitFieldsAcrossBytes) {
  Bytes b = Hex("12 34 E1 00 AB CD EF 01 02 03 04");
  SectionReader r(b.data(), b.size());
  EXPECT_EQ(r.u16be(), 0x1234);
  EXPECT_EQ(r.bits(3), 0x7u);       // 111 of E1
  EXPECT_EQ(r.bits(13), 0x0100u);   // rest of E1 and 00: a PID field
  EXPECT_EQ(r.u24be(), 0xABCDEFu);
  EXPECT_EQ(r.u32be(), 0x01020304u);
  EXPECT_FALSE(r.canRead());
  EXPECT_FALSE(r.error());
}

TEST(SectionReader, ReadPastTheEndSetsAStickyErrorAndReturnsZero) {
  Bytes b = Hex("01 02");
  SectionReader r(b.data(), b.size());
  EXPECT_EQ(r.u8(), 1);
  // Two bytes are wanted and one is left, so the read fails as a whole.
  EXPECT_EQ(r.u16be(), 0);
  EXPECT_TRUE(r.error());
  EXPECT_EQ(r.u8(), 0);  // the byte left is not handed out after an error
  EXPECT_FALSE(r.canRead());
  EXPECT_EQ(r.bytes(1), nullptr);
}

TEST(SectionReader, SubReaderIsBoundedByItsLengthAndALyingLengthFailsBoth) {
  Bytes b = Hex("AA BB CC DD");
  SectionReader r(b.data(), b.size());
  SectionReader sub = r.sub(2);
  EXPECT_EQ(sub.u16be(), 0xAABB);
  // The sub-reader ends after its two bytes. Overrunning it marks only itself; the parent already
  // stands behind those bytes and reads CC next.
  EXPECT_FALSE(sub.canRead());
  EXPECT_EQ(sub.u8(), 0);
  EXPECT_TRUE(sub.error());
  EXPECT_FALSE(r.error());
  EXPECT_EQ(r.u8(), 0xCC);

  // Only DD is left, so a length of 5 fails the parent as well.
  SectionReader lying = r.sub(5);
  EXPECT_TRUE(lying.error());
  EXPECT_TRUE(r.error());
}

TEST(SectionReader, WholeByteReadAfterPartialBitsSkipsTheRestOfThatByte) {
  Bytes b = Hex("F0 12");
  SectionReader r(b.data(), b.size());
  EXPECT_EQ(r.bits(4), 0xFu);
  EXPECT_EQ(r.u8(), 0x12);
}
