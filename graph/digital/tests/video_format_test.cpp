#include "graph/digital/video_format.h"

#include <gtest/gtest.h>

namespace {

TEST(AspectFrameRateByte, CodesFollowTheThresholds) {
  struct Case {
    LONG x, y;
    LONGLONG duration;
    BYTE expected;
  } cases[] = {
      {16, 9, 400000, 0x33},   {4, 3, 333667, 0x24},   {4, 3, 417084, 0x21},   {4, 3, 417083, 0x21},
      {4, 3, 417082, 0x22},    {4, 3, 416666, 0x22},   {4, 3, 400000, 0x23},   {4, 3, 333333, 0x25},
      {4, 3, 200000, 0x26},    {4, 3, 166833, 0x27},   {4, 3, 166666, 0x28},   {1, 1, 400000, 0x13},
      {221, 100, 400000, 0x43}, {720, 576, 400000, 0x23}, {0, 0, 400000, 0x13},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AspectFrameRateByte(c.x, c.y, c.duration), c.expected) << c.x << ":" << c.y << " @" << c.duration;
}

}  // namespace

#include <cstring>

#include "graph/digital/cdtvbasegraph.h"

namespace {

DWORD Le32(const BYTE* at) { return at[0] | at[1] << 8 | at[2] << 16 | static_cast<DWORD>(at[3]) << 24; }
WORD Le16(const BYTE* at) { return static_cast<WORD>(at[0] | at[1] << 8); }

TEST(DemuxFormatBlocks, VideoBlockCarriesTheStoredFormatAndASequenceHeader) {
  BYTE block[kVideoFormatBlockSize];
  FillVideoFormatBlock(block, 720, 576, 16, 9, 0x33);
  EXPECT_EQ(Le32(block + 8), 720u);    // rcSource.right
  EXPECT_EQ(Le32(block + 12), 576u);   // rcSource.bottom
  EXPECT_EQ(Le32(block + 16), 0u);     // rcTarget empty
  EXPECT_EQ(Le32(block + 28), 0u);
  EXPECT_EQ(Le32(block + 40), 333667u);  // AvgTimePerFrame (low half)
  EXPECT_EQ(Le32(block + 56), 16u);    // picture aspect
  EXPECT_EQ(Le32(block + 60), 9u);
  EXPECT_EQ(Le32(block + 72), 40u);    // biSize
  EXPECT_EQ(Le32(block + 76), 720u);   // biWidth
  EXPECT_EQ(Le32(block + 80), 576u);   // biHeight
  EXPECT_EQ(Le32(block + 116), 12u);   // cbSequenceHeader
  EXPECT_EQ(Le32(block + 120), 2u);    // main profile
  EXPECT_EQ(Le32(block + 124), 2u);    // main level
  // 00 00 01 B3, 12-bit width 0x2D0 and height 0x240, aspect/rate, then the fixed bytes.
  const BYTE sequence[] = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0x13, 0x88, 0x23, 0x80};
  EXPECT_EQ(std::memcmp(block + 132, sequence, sizeof sequence), 0);
  FillVideoFormatBlock(block, 1920, 1080, 16, 9, 0x33);
  const BYTE hd[] = {0x78, 0x04, 0x38};  // 0x780 x 0x438
  EXPECT_EQ(std::memcmp(block + 136, hd, sizeof hd), 0);
}

TEST(DemuxFormatBlocks, AudioBlocksAreWaveFormats) {
  // MPEG audio: tag 0x50, 2 channels, 48000 Hz, 22 extra bytes.
  EXPECT_EQ(Le16(kMpegAudioFormatBlock), 0x50);
  EXPECT_EQ(Le16(kMpegAudioFormatBlock + 2), 2);
  EXPECT_EQ(Le32(kMpegAudioFormatBlock + 4), 48000u);
  EXPECT_EQ(Le16(kMpegAudioFormatBlock + 16), 22);
  EXPECT_EQ(18u + 22u, kMpegAudioFormatBlockSize);
  // AAC: tag 0xFF, 2 channels, 48000 Hz, 2 extra bytes holding the AudioSpecificConfig.
  EXPECT_EQ(Le16(kAacFormatBlock), 0xFF);
  EXPECT_EQ(Le16(kAacFormatBlock + 2), 2);
  EXPECT_EQ(Le32(kAacFormatBlock + 4), 48000u);
  EXPECT_EQ(Le16(kAacFormatBlock + 16), 2);
  const unsigned config = kAacFormatBlock[18] << 8 | kAacFormatBlock[19];
  EXPECT_EQ(config >> 11, 2u);          // object type: AAC-LC
  EXPECT_EQ((config >> 7) & 0xF, 3u);   // sampling index: 48000 Hz
  EXPECT_EQ((config >> 3) & 0xF, 2u);   // channel configuration: stereo
}

}  // namespace
