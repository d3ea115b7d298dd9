// BlendEffects: a cross-fade (the new frame laid over the old at a rising constant alpha) and a
// block dissolve (16 x 16 blocks of the new frame appear in a fixed scattered order).
#include <array>
#include <numeric>
#include <random>

#include "platform/gdi/gdi.h"
#include "player/pages/media/effects/effect_exports.h"

namespace transition_effects {
namespace {

void CrossFade(HDC target, const FramePair& frames, int step, int steps) {
  CopyPart(target, frames.OldFrame(), 0, 0, kFrameWidth, kFrameHeight);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(255 * step / steps), 0};
  AlphaBlend(target, 0, 0, kFrameWidth, kFrameHeight, frames.NewFrame(), 0, 0, kFrameWidth, kFrameHeight, blend);
}

constexpr int kBlockColumns = 16;
constexpr int kBlockRows = 16;
constexpr int kBlocks = kBlockColumns * kBlockRows;

// Block k of the dissolve order: the blocks shuffled once by a fixed seed, so the same blocks
// come in the same scattered order in every transition and each exactly once.
int BlockAt(int k) {
  static const std::array<int, kBlocks> order = [] {
    std::array<int, kBlocks> blocks{};
    std::iota(blocks.begin(), blocks.end(), 0);
    std::mt19937 generator(0x5EED);
    for (int i = kBlocks - 1; i > 0; --i) {
      const int j = static_cast<int>(generator() % static_cast<unsigned>(i + 1));
      std::swap(blocks[static_cast<size_t>(i)], blocks[static_cast<size_t>(j)]);
    }
    return blocks;
  }();
  return order[static_cast<size_t>(k)];
}

void BlockDissolve(HDC target, const FramePair& frames, int step, int steps) {
  CopyPart(target, frames.OldFrame(), 0, 0, kFrameWidth, kFrameHeight);
  const int shown = kBlocks * step / steps;
  constexpr int w = kFrameWidth / kBlockColumns;
  constexpr int h = kFrameHeight / kBlockRows;
  for (int k = 0; k < shown; ++k) {
    const int block = BlockAt(k);
    CopyPart(target, frames.NewFrame(), (block % kBlockColumns) * w, (block / kBlockColumns) * h, w, h);
  }
}

}  // namespace

extern const EffectRow kEffects[] = {
    {"Cross Fade", 40, 25, CrossFade},
    {"Block Dissolve", 40, 20, BlockDissolve},
};
extern const int kEffectCount = static_cast<int>(std::size(kEffects));

}  // namespace transition_effects
