// The recording-format record's code tables: each walked against the values the graphs hand on.
#include <gtest/gtest.h>

#include <string>

#include "interfaces/record_format_params.h"

namespace {

TEST(RecordFormatTables, FormatFlagsNameTheirFormatsAndUnknownCodesNameUnknow) {
  struct Case {
    LONG flag;
    const char16_t* name;
  };
  // Eight single-bit flags from 1 to 128, then the two neighbours outside them: 0 has no bit set
  // and 256 is the next bit up.
  constexpr Case kCases[] = {{1, u"MPEG1"}, {2, u"MPEG2"}, {4, u"MPEG4"}, {8, u"AVI"}, {16, u"VCD"},
                             {32, u"SVCD"}, {64, u"DVD"}, {128, u"WAV"}, {0, u"Unknow"}, {256, u"Unknow"}};
  for (const Case& c : kCases) {
    // Building a std::u16string makes the comparison go by characters, not by address.
    EXPECT_EQ(std::u16string(FormatFlagToName(c.flag)), c.name) << c.flag;
    // 0 and 256 share one name, so that name could not lead back to both; only the eight real
    // flags make the round trip.
    if (c.flag != 0 && c.flag != 256) {
      EXPECT_EQ(FormatNameToFlag(c.name), c.flag);
    }
  }
  // A name without a flag gives 0, which is itself no format's flag.
  EXPECT_EQ(FormatNameToFlag(u"H.264"), 0);
  EXPECT_EQ(FormatNameToFlag(u"mpeg2"), 0);  // names compare exactly
}

TEST(RecordFormatTables, H264CodesAndTheirValues) {
  struct Case {
    LONG code;
    LONG buffer, audioBitrate, audioQuality, audioRate, frameRate;
  };
  // Codes 24 and -1 lie past either end and give the same fallback set, 24000, 64, 100, 0 and
  // 2997. Up to code 15 the audio bitrate is 16 * (code + 1), so code 4 gives 80; from 20 on it is
  // 64.
  constexpr Case kCases[] = {
      {0, 3000, 16, 55, 0, 2397},       {1, 4000, 32, 60, 8000, 2400},     {4, 7000, 80, 75, 16000, 3000},
      {8, 11000, 144, 95, 44100, 2997}, {9, 14000, 160, 100, 48000, 2997}, {10, 14000, 176, 125, 64000, 2997},
      {11, 15000, 192, 150, 88200, 2997}, {14, 18000, 240, 300, 0, 2997},  {15, 19000, 256, 100, 0, 2997},
      {20, 24000, 64, 100, 0, 2997},    {21, 32000, 64, 100, 0, 2997},     {23, 48000, 64, 100, 0, 2997},
      {24, 24000, 64, 100, 0, 2997},    {-1, 24000, 64, 100, 0, 2997},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(H264BufferSize(c.code), c.buffer) << c.code;
    EXPECT_EQ(H264AudioBitrate(c.code), c.audioBitrate) << c.code;
    EXPECT_EQ(H264AudioQuality(c.code), c.audioQuality) << c.code;
    EXPECT_EQ(H264AudioRate(c.code), c.audioRate) << c.code;
    EXPECT_EQ(H264FrameRate(c.code), c.frameRate) << c.code;
  }
  // H.264 writes a level as ten times its number, so 51 below is level 5.1.
  EXPECT_EQ(kH264Levels[7].levelIdc, 30);  // level 3
  EXPECT_EQ(kH264Levels[14].levelIdc, 51);
  EXPECT_EQ(kH264AutoLevelIdc, 52);
  EXPECT_EQ(kH264Profiles[1].profileIdc, 88);
}

TEST(RecordFormatTables, ResolutionFlagsHoldTheirPairsAndNamesTheirKinds) {
  for (size_t i = 0; i < kResolutionSizes.size(); ++i) {
    const ResolutionSize& size = kResolutionSizes[i];
    // Entry i carries bit i, so entry 3 has flag 8; a row inserted in the middle would shift the
    // flags of those after it.
    EXPECT_EQ(size.flag, 1 << i);
    // Compares addresses: the lookup returns the table's own entry, not a copy.
    EXPECT_EQ(FindResolution(size.flag), &size);
    // The SD pairs' text names both sizes; the HD sizes serve both standards.
    const bool pair = size.flag <= kRes720x480;
    // Flags rise with the index, so the comparison with kRes720x480 splits the table into SD rows
    // first and HD rows after.
    EXPECT_EQ(size.text.find(u" / ") != std::u16string_view::npos, pair) << i;
    if (!pair) {
      EXPECT_EQ(size.palWidth, size.ntscWidth);
      EXPECT_EQ(size.palHeight, size.ntscHeight);
    }
  }
  // Bit 20 belongs to no entry, and the lookup answers null, which callers have to test for.
  EXPECT_EQ(FindResolution(0x100000), nullptr);
  EXPECT_TRUE(RecordKindFitsName(u"WMV", kRecordKindWmCustom));
  EXPECT_FALSE(RecordKindFitsName(u"MPEG2", kRecordKindH264));
  // A name that is none of the known formats is accepted for the H.264 kind, while MPEG2, a known
  // one, is refused.
  EXPECT_TRUE(RecordKindFitsName(u"MyOwn", kRecordKindH264));
}

}  // namespace
