// SlideEffects: a wipe (the new frame uncovered from the left) and a push (the new frame slides in
// from the right and pushes the old one out to the left).
#include "platform/gdi/gdi.h"
#include "player/pages/media/effects/effect_exports.h"

namespace transition_effects {
namespace {

void Wipe(HDC target, const FramePair& frames, int step, int steps) {
  const int edge = kFrameWidth * step / steps;
  CopyPart(target, frames.NewFrame(), 0, 0, edge, kFrameHeight);
  CopyPart(target, frames.OldFrame(), edge, 0, kFrameWidth - edge, kFrameHeight);
}

void Push(HDC target, const FramePair& frames, int step, int steps) {
  const int moved = kFrameWidth * step / steps;
  if (kFrameWidth - moved > 0) {
    BitBlt(target, 0, 0, kFrameWidth - moved, kFrameHeight, frames.OldFrame(), moved, 0, SRCCOPY);
  }
  if (moved > 0) BitBlt(target, kFrameWidth - moved, 0, moved, kFrameHeight, frames.NewFrame(), 0, 0, SRCCOPY);
}

}  // namespace

extern const EffectRow kEffects[] = {
    {"Wipe", 30, 30, Wipe},
    {"Push", 30, 30, Push},
};
extern const int kEffectCount = static_cast<int>(std::size(kEffects));

}  // namespace transition_effects
