/*
 * Composes the two pictures of a transition step into full-size frames and hands them out as DCs.
 * The bitmaps belong to the RunningEffect and last from step to step, while the DCs belong to the
 * FramePair and end with it, so a FramePair has to go before its RunningEffect does.
 */
#include "player/pages/media/effects/effect_frames.h"

#include "platform/gdi/gdi.h"

namespace transition_effects {

namespace {
bool SameRect(const RECT& a, const RECT* b) {
  return b != nullptr && a.left == b->left && a.top == b->top && a.right == b->right && a.bottom == b->bottom;
}
}  // namespace

RunningEffect::~RunningEffect() {
  if (oldFrame.frame != nullptr) DeleteObject(oldFrame.frame);
  if (newFrame.frame != nullptr) DeleteObject(newFrame.frame);
}

FramePair::FramePair(RunningEffect& running, HDC memory, HBITMAP oldBitmap, const RECT* oldSource,
                     const RECT* oldDest, HBITMAP newBitmap, const RECT* newSource, const RECT* newDest) {
  oldDc_ = MakeFrame(memory, oldBitmap, oldSource, oldDest, &running.oldFrame, &oldKept_);
  newDc_ = MakeFrame(memory, newBitmap, newSource, newDest, &running.newFrame, &newKept_);
}

FramePair::~FramePair() {
  if (oldDc_ != nullptr) {
    // The frame must leave the DC before the DC is deleted: a bitmap still selected can neither be
    // selected by the next step nor deleted by ~RunningEffect.
    SelectObject(oldDc_, oldKept_);
    DeleteDC(oldDc_);
  }
  if (newDc_ != nullptr) {
    SelectObject(newDc_, newKept_);
    DeleteDC(newDc_);
  }
}

HDC FramePair::MakeFrame(HDC memory, HBITMAP picture, const RECT* source, const RECT* dest, ComposedFrame* frame,
                         HGDIOBJ* kept) {
  if (memory == nullptr) return nullptr;
  // Handles carry a generation, so a new picture never passes for the one composed before.
  const bool composed = frame->frame != nullptr && frame->picture == picture && SameRect(frame->source, source) &&
                        SameRect(frame->dest, dest);
  // Created at an effect's first step and then reused, even when the picture or a rectangle
  // changes.
  if (frame->frame == nullptr) frame->frame = CreateCompatibleBitmap(memory, kFrameWidth, kFrameHeight);
  if (frame->frame == nullptr) return nullptr;
  HDC dc = CreateCompatibleDC(memory);
  if (dc == nullptr) return nullptr;
  *kept = SelectObject(dc, frame->frame);
  if (composed) return dc;
  PatBlt(dc, 0, 0, kFrameWidth, kFrameHeight, BLACKNESS);
  // Forgotten until the new picture is drawn, so a call without a picture or rectangle leaves a
  // black frame that is not taken for the earlier picture.
  frame->picture = nullptr;
  if (picture != nullptr && source != nullptr && dest != nullptr) {
    // The memory DC is the caller's: what it held is put back before the call ends.
    HGDIOBJ before = SelectObject(memory, picture);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, memory, source->left,
               source->top, source->right - source->left, source->bottom - source->top, SRCCOPY);
    SelectObject(memory, before);
    frame->picture = picture;
    frame->source = *source;
    frame->dest = *dest;
  }
  return dc;
}

void CopyPart(HDC target, HDC frame, int x, int y, int width, int height) {
  // At the last step of a wipe the edge is 1280, which leaves the old frame a width of 0.
  if (width <= 0 || height <= 0) return;
  BitBlt(target, x, y, width, height, frame, x, y, SRCCOPY);
}

}  // namespace transition_effects
