// BlendEffects: a cross-fade (the new frame laid over the old at a rising constant alpha) and a
// block dissolve (16 x 16 blocks of the new frame appear in a fixed scattered order).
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

// Block k of the dissolve order: a full-period step through the blocks (97 is prime to 256), so
// every block comes exactly once and neighbours come far apart.
constexpr int BlockAt(int k) { return (k * 97 + 31) % kBlocks; }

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
