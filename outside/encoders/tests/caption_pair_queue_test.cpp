// Caption pairs meet the pictures of their frame: a second of pairs handed over in one sample, as
// the VBI codec sends them, goes out one pair a picture at the channel's own frame rate.
#include <gtest/gtest.h>

#include <vector>

#include "outside/encoders/caption_pair_queue.h"

namespace {

struct RateCase {
  const char* name;
  REFERENCE_TIME frame;  // the pictures' frame time
  int pictures;          // a second's worth
};

constexpr RateCase kRates[] = {
    {"PAL 25", 400000, 25},
    {"NTSC 29.97", 10000000LL * 1001 / 30000, 30},
    {"film 24", 10000000LL / 24, 24},
};

TEST(CaptionPairQueue, EachPictureTakesThePairOfItsOwnFrame) {
  for (const RateCase& rate : kRates) {
    SCOPED_TRACE(rate.name);
    CaptionPairQueue queue;
    queue.SetFrameTime(rate.frame);
    const REFERENCE_TIME start = 123456789;
    std::vector<BYTE> pairs;
    for (int k = 0; k < rate.pictures; ++k) pairs.insert(pairs.end(), {static_cast<BYTE>(0x80 + k), static_cast<BYTE>(k)});
    queue.Add(start, pairs.data(), static_cast<LONG>(pairs.size()));
    for (int k = 0; k < rate.pictures; ++k) {
      const std::vector<BYTE> triplets = queue.TakeBefore(start + (k + 1) * rate.frame);
      ASSERT_EQ(triplets.size(), 3u) << "picture " << k;
      EXPECT_EQ(triplets[0], 0xFC);
      EXPECT_EQ(triplets[1], 0x80 + k);
      EXPECT_EQ(triplets[2], k);
    }
    EXPECT_TRUE(queue.TakeBefore(start + 100 * rate.frame).empty()) << "no pair left over";
  }
}

TEST(CaptionPairQueue, NoFrameTimeSpacesThePairsAsNtsc) {
  CaptionPairQueue queue;
  queue.SetFrameTime(0);
  EXPECT_EQ(queue.FrameTime(), CaptionPairQueue::kNtscFrame);
  const BYTE pairs[] = {1, 2, 3, 4};
  queue.Add(0, pairs, sizeof pairs);
  EXPECT_EQ(queue.TakeBefore(CaptionPairQueue::kNtscFrame).size(), 3u);
  EXPECT_EQ(queue.TakeBefore(2 * CaptionPairQueue::kNtscFrame).size(), 3u);
}

}  // namespace
