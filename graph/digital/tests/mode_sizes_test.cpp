// The size rules of the record, time-shift and network modes: split sizes by file system, the
// FileWrite size, the time-shift buffer from the free space, engine 1's PID requests, engine 3's
// stream kind (the H.264 record settings are the graph core's, tested there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "graph/core/record_sizes.h"
#include "graph/digital/cdtvbuildgraph.h"
#include "graph/digital/dtv_live_control.h"

namespace {

const VolumeFileSystem kUnreadable = std::nullopt;
VolumeFileSystem Fs(const char16_t* name) { return std::u16string(name); }

TEST(ModeSizes, WindowsMediaSplitFollowsTheVolume) {
  struct Case {
    ULONG given;
    VolumeFileSystem fs;
    ULONG expected;
  } cases[] = {
      {0, Fs(u"NTFS"), 4194303}, {0, Fs(u"FAT"), 1996},     {0, Fs(u"FAT32"), 4044},   {0, kUnreadable, 4044},
      {5000, Fs(u"FAT32"), 4044}, {5000, Fs(u"NTFS"), 5000}, {3000, Fs(u"FAT"), 1996},  {100, Fs(u"FAT"), 100},
      {5000, kUnreadable, 4044},  {5000, Fs(u"ext4"), 5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.given) + (c.fs ? " on a named volume" : " unreadable"));
    EXPECT_EQ(WindowsMediaSplitSizeMB(c.given, c.fs), c.expected);
  }
}

TEST(ModeSizes, Mp4PartSizeIsHeldToTheVolumesLimit) {
  struct Case {
    ULONG given;
    VolumeFileSystem fs;
    ULONG expected;
  } cases[] = {
      {0, Fs(u"NTFS"), 40960},  {50000, Fs(u"NTFS"), 40960}, {100, Fs(u"NTFS"), 100},
      {3000, Fs(u"FAT"), 2048}, {0, Fs(u"FAT32"), 4096},     {0, kUnreadable, 4096},
  };
  for (const Case& c : cases) EXPECT_EQ(Mp4SplitSizeMB(c.given, c.fs), c.expected) << c.given;
}

TEST(ModeSizes, FileWriteSizeIsKilobyteUnitsOrNoLimit) {
  EXPECT_EQ(FileWriteSizeValue(0), 0xFFFFFFFFull);
  EXPECT_EQ(FileWriteSizeValue(2000), 2048000ull);
}

TEST(ModeSizes, TimeShiftBufferFromFreeSpace) {
  constexpr ULONGLONG kMiB = 1024;  // in KB
  EXPECT_FALSE(TimeShiftBufferMB(400 * kMiB, 0));     // 409,600 KB: too little
  EXPECT_FALSE(TimeShiftBufferMB(400 * kMiB, 1000));  // a size asked does not lift the floor
  EXPECT_EQ(TimeShiftBufferMB(5000000, 0), 3763u);   // 5 GB: 3,854,335 KB / 1024
  EXPECT_EQ(TimeShiftBufferMB(600 * kMiB, 0), 300u);  // less the 300 MB reserve
  EXPECT_EQ(TimeShiftBufferMB(5000000, 2000), 2000u);
  // Unreadable free space: only a size asked gives a buffer, never an empty one.
  EXPECT_FALSE(TimeShiftBufferMB(std::nullopt, 0));
  EXPECT_EQ(TimeShiftBufferMB(std::nullopt, 500), 500u);
}

TEST(ModeSizes, RingPidsSkipNullPackets) {
  const std::vector<LONG> pids = TimeshiftRingPids();
  ASSERT_EQ(pids.size(), 8194u);
  EXPECT_EQ((std::vector<LONG>(pids.begin(), pids.begin() + 3)), (std::vector<LONG>{0, 0x10, 0x11}));
  EXPECT_EQ(std::count(pids.begin(), pids.end(), 0x1FFF), 0);
  EXPECT_EQ(pids.back(), 0x1FFE);
  EXPECT_EQ(std::count(pids.begin(), pids.end(), 0x10), 2);
}

TEST(ModeSizes, StreamKindFromThePids) {
  EXPECT_EQ(TimeshiftStreamKind(0x100, 0x101), 1);
  EXPECT_EQ(TimeshiftStreamKind(0, 0x101), 2);
  EXPECT_EQ(TimeshiftStreamKind(0x100, 0), 3);
  EXPECT_EQ(TimeshiftStreamKind(-1, 0), 0);
}

}  // namespace

// ---- Live controls: the EVR's fixed-point ranges in hundredths ----

namespace {

DXVA2_Fixed32 Fixed(double value) { return HundredthsToFixed(static_cast<LONG>(value * 100)); }

TEST(LiveControlRanges, EvrRangesInHundredths) {
  DXVA2_ValueRange brightness{Fixed(-100), Fixed(100), Fixed(0), Fixed(1)};
  HundredthsRange r = EvrRangeInHundredths(brightness);
  EXPECT_EQ(r.minimum, -10000);
  EXPECT_EQ(r.maximum, 10000);
  EXPECT_EQ(r.step, 100);
  EXPECT_EQ(r.defaultValue, 0);
  // A step finer than a hundredth still moves the control.
  DXVA2_ValueRange fine{Fixed(0), Fixed(2), Fixed(1), DXVA2_Fixed32{262, 0}};  // 0.004
  r = EvrRangeInHundredths(fine);
  EXPECT_EQ(r.step, 1);
  EXPECT_EQ(r.maximum, 200);
  // Ends that rounding took past the true range come back inside by one step.
  DXVA2_ValueRange odd{DXVA2_Fixed32{0x8000, -1} /* -0.5 */, DXVA2_Fixed32{0x0148, 1} /* 1.005 */, Fixed(3), Fixed(0.5)};
  r = EvrRangeInHundredths(odd);
  EXPECT_EQ(r.minimum, -50);
  EXPECT_EQ(r.maximum, 51);       // 100.5 rounds to 101, past the true end
  EXPECT_EQ(r.defaultValue, 51);  // clamped into the range
  EXPECT_EQ(FixedToHundredths(HundredthsToFixed(-1234)), -1234);
}

// Hundredths to 16.16: the value / 100 as a float times 65536, truncated towards zero.
TEST(LiveControlRanges, HundredthsToFixedTruncatesTowardsZero) {
  struct Case {
    LONG hundredths;
    LONG fixed;  // the whole 16.16 value
  } cases[] = {
      {0, 0},           {100, 65536},      {-150, -98304},  {50, 32768},
      {7, 4587},        // 4587.52: rounding would give 4588
      {-7, -4587},      // towards zero, not down
      {99, 64880},      // 64880.64
      {-1234, -808714},  // -808714.24
      {10000, 6553600}, {-10000, -6553600},
  };
  for (const Case& c : cases) {
    const DXVA2_Fixed32 f = HundredthsToFixed(c.hundredths);
    const LONG whole = static_cast<LONG>(static_cast<uint32_t>(static_cast<uint16_t>(f.Value)) << 16 | f.Fraction);
    EXPECT_EQ(whole, c.fixed) << c.hundredths;
  }
}

}  // namespace
