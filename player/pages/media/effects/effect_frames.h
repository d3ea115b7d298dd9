// What our transition plug-ins share: each step composes the old and the new picture as whole
// 1280 x 1024 design frames (black around the picture, as the slideshow shows it) and then lays
// the two frames onto the target in its own way. Drawing goes through the arguments' DCs and
// bitmaps and the drawing layer's blits only.
#pragma once

#include "interfaces/transition_effect.h"

namespace transition_effects {

inline constexpr int kFrameWidth = 1280;
inline constexpr int kFrameHeight = 1024;

// A composed frame and what it was composed from: a step whose picture and rectangles are the
// same as the last one's lays on the frame it has, so a step costs the laying only.
struct ComposedFrame {
  HBITMAP frame = nullptr;
  HBITMAP picture = nullptr;
  RECT source{};
  RECT dest{};
};

// One running effect: which one, its step count and the step reached, and its composed frames.
struct RunningEffect {
  RunningEffect() = default;
  ~RunningEffect();
  RunningEffect(const RunningEffect&) = delete;
  RunningEffect& operator=(const RunningEffect&) = delete;

  int effect = 0;
  int steps = 1;
  int step = 0;
  ComposedFrame oldFrame;
  ComposedFrame newFrame;
};

// The two composed frames of one call; their DCs are valid until the object goes.
class FramePair {
 public:
  FramePair(RunningEffect& running, HDC memory, HBITMAP oldBitmap, const RECT* oldSource, const RECT* oldDest,
            HBITMAP newBitmap, const RECT* newSource, const RECT* newDest);
  ~FramePair();
  FramePair(const FramePair&) = delete;
  FramePair& operator=(const FramePair&) = delete;

  bool Ok() const { return oldDc_ != nullptr && newDc_ != nullptr; }
  HDC OldFrame() const { return oldDc_; }
  HDC NewFrame() const { return newDc_; }

 private:
  HDC MakeFrame(HDC memory, HBITMAP picture, const RECT* source, const RECT* dest, ComposedFrame* frame,
                HGDIOBJ* kept);

  HDC oldDc_ = nullptr;
  HDC newDc_ = nullptr;
  HGDIOBJ oldKept_ = nullptr;
  HGDIOBJ newKept_ = nullptr;
};

// Copies a part of a frame to the same place of the target (design units).
void CopyPart(HDC target, HDC frame, int x, int y, int width, int height);

}  // namespace transition_effects
