// The seven exports of one of our plug-in libraries, defined from the library's table of effects.
// Include it once, in the library's own file, after defining kEffects (name, step period, step
// count, and the function that lays step k of n onto the target).
#pragma once

#include <cstdio>
#include <iterator>
#include <new>

#include "player/pages/media/effects/effect_frames.h"

namespace transition_effects {

using StepFn = void (*)(HDC target, const FramePair& frames, int step, int steps);

struct EffectRow {
  const char* name;
  int periodMs;
  int steps;
  StepFn draw;
};

}  // namespace transition_effects

#define TRANSITION_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace transition_effects {
extern const EffectRow kEffects[];
extern const int kEffectCount;
}  // namespace transition_effects

TRANSITION_PLUGIN_EXPORT int GetEffectNum() { return transition_effects::kEffectCount; }

TRANSITION_PLUGIN_EXPORT int GetEffectName(int index, char* buffer, int size) {
  if (index < 0 || index >= transition_effects::kEffectCount || buffer == nullptr || size <= 0) return 0;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", transition_effects::kEffects[index].name);
  return 1;
}

TRANSITION_PLUGIN_EXPORT int GetTransitionTime(int index) {
  if (index < 0 || index >= transition_effects::kEffectCount) return 0;
  return transition_effects::kEffects[index].periodMs;
}

TRANSITION_PLUGIN_EXPORT TransitionEffectHandle CreateEffect(int index) {
  if (index < 0 || index >= transition_effects::kEffectCount) return 0;
  auto* running = new (std::nothrow) transition_effects::RunningEffect;
  if (running == nullptr) return 0;
  running->effect = index;
  running->steps = transition_effects::kEffects[index].steps;
  return reinterpret_cast<TransitionEffectHandle>(running);
}

TRANSITION_PLUGIN_EXPORT int DestroyEffect(TransitionEffectHandle effect) {
  delete reinterpret_cast<transition_effects::RunningEffect*>(effect);
  return 1;
}

TRANSITION_PLUGIN_EXPORT int DrawEffect(TransitionEffectHandle) { return 0; }

TRANSITION_PLUGIN_EXPORT int DrawEffectEx(TransitionEffectHandle effect, HDC target, const RECT* /*screen*/,
                                          HDC memory, HBITMAP oldBitmap, const RECT* oldSource, const RECT* oldDest,
                                          HBITMAP newBitmap, const RECT* newSource, const RECT* newDest) {
  auto* running = reinterpret_cast<transition_effects::RunningEffect*>(effect);
  if (running == nullptr || target == nullptr) return 0;
  const transition_effects::FramePair frames(*running, memory, oldBitmap, oldSource, oldDest, newBitmap, newSource,
                                             newDest);
  // Without frames there is nothing to lay on: the player then shows the new picture itself.
  if (!frames.Ok()) return 0;
  running->step = running->step < running->steps ? running->step + 1 : running->steps;
  transition_effects::kEffects[running->effect].draw(target, frames, running->step, running->steps);
  return running->step < running->steps ? 1 : 0;
}
