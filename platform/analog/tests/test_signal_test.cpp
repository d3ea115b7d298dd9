#include "platform/analog/test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dshow/core/uuids.h"

namespace test_signal_test {

// The luma a viewer sees at (x, y) away from the counter, from the pattern's description: the
// background moves 4 pixels left per frame; eight 75% bars, a ramp from 16 to 235, 32-pixel squares;
// the stripes, 32 rows white then 32 grey, move 4 rows down per frame.
int ExpectedLuma(PictureKind kind, int x, int y, int width, uint64_t frame) {
  static constexpr int kBarLuma[8] = {180, 162, 131, 112, 84, 65, 35, 16};
  const int moved = static_cast<int>((static_cast<uint64_t>(x) + frame * 4) % static_cast<uint64_t>(width));
  switch (kind) {
    case PictureKind::Bars: return kBarLuma[moved * 8 / width];
    case PictureKind::Ramp: return 16 + moved * 219 / width;
    case PictureKind::Checkerboard: return (moved / 32 + y / 32) % 2 ? 235 : 16;
    case PictureKind::Stripes: return ((static_cast<uint64_t>(y) + frame * 4) / 32) % 2 ? 126 : 235;
    case PictureKind::NoSignal: break;
  }
  return 16;
}

struct Case {
  PictureKind kind;
  bool uyvy;
  int width, height, stride;
  uint64_t frame;
};

constexpr Case kCases[] = {
    {PictureKind::Checkerboard, false, 720, 480, 1440, 0},
    {PictureKind::Checkerboard, true, 720, 576, 1504, 37},  // rows padded past the picture
    {PictureKind::Bars, false, 640, 480, 1280, 12345},
    {PictureKind::Bars, true, 320, 240, 640, 7},
    {PictureKind::Ramp, false, 352, 288, 720, 99},
    {PictureKind::Stripes, false, 720, 480, 1440, 0},
    {PictureKind::Stripes, true, 720, 576, 1504, 13},  // a phase that starts mid-stripe
    {PictureKind::NoSignal, false, 176, 144, 352, 5},
};

// Every row of every input's picture, drawn whole: outside the counter it is the moving pattern
// row by row (the checkerboard changing phase every 32 rows); the counter's box holds only black
// and white and shows the frame's number; the bytes past each row stay untouched.
TEST(TestSignal, EveryRowShowsThePatternAndTheCounterOnlyItsBox) {
  constexpr BYTE kUntouched = 0xA5;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(c.kind) << " " << c.width << "x" << c.height
                                      << " frame " << c.frame);
    std::vector<BYTE> picture(static_cast<size_t>(c.stride) * c.height, kUntouched);
    DrawTestPicture(picture.data(), c.uyvy ? MEDIASUBTYPE_UYVY : MEDIASUBTYPE_YUY2, c.width, c.height, c.stride,
                    c.kind, c.frame);
    const int scale = c.width >= 352 ? 6 : 3, margin = 2 * scale;
    const int digits = c.kind == PictureKind::NoSignal ? 0 : static_cast<int>(std::to_string(c.frame).size());
    const int lumaAt = c.uyvy ? 1 : 0;
    int wrong = 0, boxNotBlackOrWhite = 0, boxLit = 0;
    for (int y = 0; y < c.height; ++y) {
      const BYTE* row = picture.data() + static_cast<size_t>(y) * c.stride;
      for (int x = 0; x < c.width; ++x) {
        const int luma = row[x * 2 + lumaAt];
        const bool inBox = digits > 0 && y >= margin && y < margin + 5 * scale && x >= margin &&
                           x < margin + digits * 4 * scale;
        if (inBox) {
          boxNotBlackOrWhite += luma != 16 && luma != 235;
          boxLit += luma == 235;
        } else if (luma != ExpectedLuma(c.kind, x, y, c.width, c.frame)) {
          ++wrong;
        }
      }
      for (int at = c.width * 2; at < c.stride; ++at) wrong += row[at] != kUntouched;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(boxNotBlackOrWhite, 0);
    EXPECT_EQ(boxLit > 0, digits > 0);
  }
}

// The counter counts: frames with other numbers draw other digits in the box, the rest alike.
TEST(TestSignal, TheCounterShowsEachFramesNumber) {
  constexpr int kWidth = 720, kHeight = 480;
  auto draw = [](uint64_t frame) {
    std::vector<BYTE> picture(static_cast<size_t>(kWidth) * 2 * kHeight);
    DrawTestPicture(picture.data(), MEDIASUBTYPE_YUY2, kWidth, kHeight, kWidth * 2, PictureKind::Ramp, frame);
    return picture;
  };
  // 180 frames move the ramp 720 pixels: the same background, another number.
  const auto first = draw(1), later = draw(181), again = draw(1);
  EXPECT_EQ(first, again);
  EXPECT_NE(first, later);
  const size_t bandEnd = static_cast<size_t>(12 + 5 * 6) * kWidth * 2;
  EXPECT_TRUE(std::equal(first.begin() + static_cast<ptrdiff_t>(bandEnd), first.end(),
                         later.begin() + static_cast<ptrdiff_t>(bandEnd)));
}

}  // namespace test_signal_test
