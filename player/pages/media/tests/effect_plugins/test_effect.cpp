// A transition plug-in for the tests, its behaviour chosen at build time: how many effects and
// their names, a missing DrawEffect, a CreateEffect that refuses, a DrawEffectEx that ends at
// once or never, a count of -1 and a name that fills the whole buffer.
#include <cstdio>
#include <cstring>
#include <string>

#include "interfaces/transition_effect.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int drawCalls = 0;
}

EXPORT int GetEffectNum() { return EFFECT_COUNT; }

EXPORT int GetEffectName(int index, char* buffer, int size) {
#ifdef FILL_NAME_BUFFER
  // Writes the player's whole 260-byte buffer, no terminator, whatever size it was told.
  (void)size;
  (void)index;
  std::memset(buffer, 'x', 260);
#else
  std::snprintf(buffer, static_cast<size_t>(size), "%s%s", EFFECT_NAME, EFFECT_COUNT > 1 ? std::to_string(index).c_str() : "");
#endif
  return 1;
}

EXPORT int GetTransitionTime(int index) { return 10 * (index + 1) + TIME_OFFSET; }

EXPORT TransitionEffectHandle CreateEffect(int index) {
#ifdef CREATE_REFUSES
  (void)index;
  return 0;
#else
  return static_cast<TransitionEffectHandle>(1000 + index);
#endif
}

EXPORT int DestroyEffect(TransitionEffectHandle) { return 1; }

#ifndef NO_DRAW_EFFECT
EXPORT int DrawEffect(TransitionEffectHandle) { return 0; }
#endif

EXPORT int DrawEffectEx(TransitionEffectHandle, HDC, const RECT*, HDC, HBITMAP, const RECT*, const RECT*, HBITMAP,
                        const RECT*, const RECT*) {
  ++drawCalls;
#ifdef NEVER_ENDS
  return 1;
#else
  return 0;
#endif
}

// How many steps this library has drawn (read by the tests through dlsym).
EXPORT int TestDrawCalls() { return drawCalls; }
