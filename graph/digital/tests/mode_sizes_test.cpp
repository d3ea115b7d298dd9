// The size rules of the record, time-shift and network modes: split sizes by file system, the
// FileWrite size, the time-shift buffer from the free space, engine 1's PID requests, engine 3's
// stream kind, and the H.264 record settings' part size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "graph/core/h264_record_settings.h"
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

RecordFormatParams H264Block(std::initializer_list<std::pair<int, LONG>> values) {
  RecordFormatParams block{};
  block.formatCode = 9;
  std::memcpy(block.fileName, u"/rec/news.mp4", sizeof(u"/rec/news.mp4"));
  for (auto [index, value] : values) std::memcpy(block.formatPart + 4 * index, &value, 4);
  return block;
}

TEST(ModeSizes, H264SettingsTakeTheHostValues) {
  H264RecordSettings settings{};
  EXPECT_EQ(TransformH264Param(H264Block({}), 0, Fs(u"NTFS"), nullptr), E_POINTER);
  RecordFormatParams wrong = H264Block({});
  wrong.formatCode = 1;
  EXPECT_EQ(TransformH264Param(wrong, 0, Fs(u"NTFS"), &settings), E_FAIL);
  ASSERT_EQ(TransformH264Param(H264Block({{0, 640}, {1, 480}, {2, 2}, {3, 7}, {6, 2000}, {9, 2}, {12, 9}, {18, 3}}),
                               0, Fs(u"FAT"), &settings),
            S_OK);
  EXPECT_EQ(settings.values[0], 77);
  EXPECT_EQ(settings.values[2], 0);  // 640 x 480 is not below 307200
  EXPECT_EQ(settings.values[3], 30);
  EXPECT_EQ(settings.values[6], 2000);
  EXPECT_EQ(settings.values[9], 2500);
  EXPECT_EQ(settings.values[15], 48000);
  EXPECT_EQ(settings.values[34], 3);
  EXPECT_EQ(settings.values[36], 1996);
  EXPECT_EQ(std::u16string(settings.fileName), u"/rec/news.mp4");
  // The device caps: audio only 512; a total rate of 896 kbit/s or more 40960, else 2048.
  const LONG base[21] = {};
  LONG u[21];
  std::copy(std::begin(base), std::end(base), u);
  u[19] = 1;
  u[18] = 1;
  EXPECT_EQ(LimitH264SplitSize(0, 0x3FFFFF, u), 512u);
  u[18] = 3;
  u[6] = 800;
  u[15] = 2;  // bit-rate mode: 96 more
  EXPECT_EQ(LimitH264SplitSize(0, 0x3FFFFF, u), 40960u);
  u[15] = 1;
  EXPECT_EQ(LimitH264SplitSize(0, 0x3FFFFF, u), 2048u);
  EXPECT_EQ(LimitH264SplitSize(100, 0x3FFFFF, u), 100u);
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

}  // namespace
