// The one-pass cross-fade against pixman doing the two constant-alpha blends it replaces.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "player/ui/controls/lists/cross_fade.h"

namespace cross_fade_test {

namespace {

constexpr int kW = 37, kH = 23;  // an odd width: the wide loop's remainders are walked too

std::vector<uint32_t> Noise(uint32_t seed) {
  std::vector<uint32_t> pixels(static_cast<size_t>(kW) * kH);
  for (uint32_t& p : pixels) p = seed = seed * 1664525u + 1013904223u;  // alpha bytes too: they are ignored
  return pixels;
}

// What the list drew before: a cleared buffer, the old picture over it with 255 - a, then the new
// one with a, each at its row; only the area is kept, the rest of `before` stays.
std::vector<uint32_t> TwoBlends(std::vector<uint32_t> before, std::vector<uint32_t> oldPixels,
                                std::vector<uint32_t> newPixels, int oldY, int newY, int alpha, const int area[4]) {
  std::vector<uint32_t> frame(before.size(), 0);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, frame.data(), kW * 4);
  const struct {
    std::vector<uint32_t>* pixels;
    int y;
    int a;
  } layers[] = {{&oldPixels, oldY, 255 - alpha}, {&newPixels, newY, alpha}};
  for (const auto& layer : layers) {
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, layer.pixels->data(), kW * 4);
    const pixman_color_t colour{0, 0, 0, static_cast<uint16_t>(layer.a * 0x101)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&colour);
    pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, layer.y, kW, kH);
    pixman_image_unref(mask);
    pixman_image_unref(src);
  }
  pixman_image_unref(dst);
  for (int y = area[1]; y < area[3]; ++y) {
    for (int x = area[0]; x < area[2]; ++x) before[static_cast<size_t>(y * kW + x)] = frame[static_cast<size_t>(y * kW + x)];
  }
  return before;
}

TEST(CrossFadeTest, MatchesTheTwoBlendsItReplacesByteForByte) {
  const std::vector<uint32_t> oldPixels = Noise(1), newPixels = Noise(2), before = Noise(3);
  const int whole[4] = {0, 0, kW, kH}, part[4] = {3, 2, 30, 19};
  const struct {
    int oldY, newY, alpha;
    const int* area;
  } cases[] = {
      {0, 0, 0, whole},     {0, 0, 255, whole},  {0, 0, 128, whole},   {-4, 6, 1, whole},   {-4, 6, 254, whole},
      {3, -5, 85, part},    {-30, 40, 170, whole},  // neither reaches: the area is cleared
      {0, kH, 200, whole},  // only the old picture
      {-kH, 5, 60, part},   // only the new one, from row 5
      {7, 7, 127, part},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> got = before;
    CrossFade(got.data(), kW, c.area[0], c.area[1], c.area[2], c.area[3],
              CrossFadeImage{oldPixels.data(), kW, c.oldY}, CrossFadeImage{newPixels.data(), kW, c.newY}, kW, kH,
              c.alpha);
    const std::vector<uint32_t> want = TwoBlends(before, oldPixels, newPixels, c.oldY, c.newY, c.alpha, c.area);
    int wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != want[i] && wrong++ < 3) {
        ADD_FAILURE() << "old at " << c.oldY << ", new at " << c.newY << ", alpha " << c.alpha << ": pixel (" << i % kW
                      << ", " << i / kW << ") " << std::hex << got[i] << " want " << want[i];
      }
    }
  }
}

// Columns past the images' width are cleared, as the blends leave a cleared buffer there.
TEST(CrossFadeTest, ColumnsPastTheImagesAreCleared) {
  const std::vector<uint32_t> pixels = Noise(4);
  std::vector<uint32_t> dst(static_cast<size_t>(kW + 5) * kH, 0xDEADBEEFu);
  CrossFade(dst.data(), kW + 5, 0, 0, kW + 5, kH, CrossFadeImage{pixels.data(), kW, 0},
            CrossFadeImage{pixels.data(), kW, 0}, kW, kH, 255);
  for (int y = 0; y < kH; ++y) {
    EXPECT_EQ(dst[static_cast<size_t>(y * (kW + 5) + 1)], pixels[static_cast<size_t>(y * kW + 1)] | 0xFF000000u);
    for (int x = kW; x < kW + 5; ++x) EXPECT_EQ(dst[static_cast<size_t>(y * (kW + 5) + x)], 0u) << x << "," << y;
  }
}

}  // namespace

}  // namespace cross_fade_test
