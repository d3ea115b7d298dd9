/* The exports of a slideshow transition-effect plug-in: a shared object in the application
 * folder's "effects/" that offers one or more named effects. Plug-ins are written by others to
 * this header, so names, argument order and types are fixed. Device contexts and bitmaps are the
 * drawing layer's handles (platform/gdi): a plug-in links that library and nothing of the player.
 * All calls come from the player's user-interface thread. */
#pragma once

#include <stdint.h>

#include "platform/gdi/gdi_types.h"
#include "platform/win32/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The effect handle a plug-in gives out; native-sized so it can carry a pointer. 0 = failure. */
typedef intptr_t TransitionEffectHandle;

/* Number of effects in the library (the player takes it as unsigned). */
typedef int (*GetEffectNumFn)(void);
/* Writes the effect's name, 8-bit and zero-terminated, into `buffer` of `size` bytes. */
typedef int (*GetEffectNameFn)(int index, char* buffer, int size);
/* Period of the transition's step timer in milliseconds. */
typedef int (*GetTransitionTimeFn)(int index);
typedef TransitionEffectHandle (*CreateEffectFn)(int index);
typedef int (*DestroyEffectFn)(TransitionEffectHandle effect);
/* Never called; a library without it does not count. */
typedef int (*DrawEffectFn)(TransitionEffectHandle effect);
/* One step: nonzero while the transition goes on, 0 once it has finished. `target` maps the
 * 1280 x 1024 design space onto the window; `memory` is a DC compatible with it for the plug-in's
 * own use; the bitmaps are the previous and new pictures on opaque black, their source
 * rectangles in their own pixels and their destination rectangles in design units. */
typedef int (*DrawEffectExFn)(TransitionEffectHandle effect, HDC target, const RECT* screen, HDC memory,
                              HBITMAP oldBitmap, const RECT* oldSource, const RECT* oldDest, HBITMAP newBitmap,
                              const RECT* newSource, const RECT* newDest);

/* The export names the player looks up. */
#define TRANSITION_EXPORT_GET_EFFECT_NUM "GetEffectNum"
#define TRANSITION_EXPORT_GET_EFFECT_NAME "GetEffectName"
#define TRANSITION_EXPORT_GET_TRANSITION_TIME "GetTransitionTime"
#define TRANSITION_EXPORT_CREATE_EFFECT "CreateEffect"
#define TRANSITION_EXPORT_DESTROY_EFFECT "DestroyEffect"
#define TRANSITION_EXPORT_DRAW_EFFECT "DrawEffect"
#define TRANSITION_EXPORT_DRAW_EFFECT_EX "DrawEffectEx"

#ifdef __cplusplus
}
#endif
