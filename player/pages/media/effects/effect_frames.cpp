#include "player/pages/media/effects/effect_frames.h"

#include "platform/gdi/gdi.h"

namespace transition_effects {

FramePair::FramePair(HDC memory, HBITMAP oldBitmap, const RECT* oldSource, const RECT* oldDest, HBITMAP newBitmap,
                     const RECT* newSource, const RECT* newDest) {
  oldDc_ = MakeFrame(memory, oldBitmap, oldSource, oldDest, &oldFrame_, &oldKept_);
  newDc_ = MakeFrame(memory, newBitmap, newSource, newDest, &newFrame_, &newKept_);
}

FramePair::~FramePair() {
  if (oldDc_ != nullptr) {
    SelectObject(oldDc_, oldKept_);
    DeleteDC(oldDc_);
  }
  if (newDc_ != nullptr) {
    SelectObject(newDc_, newKept_);
    DeleteDC(newDc_);
  }
  if (oldFrame_ != nullptr) DeleteObject(oldFrame_);
  if (newFrame_ != nullptr) DeleteObject(newFrame_);
}

HDC FramePair::MakeFrame(HDC memory, HBITMAP picture, const RECT* source, const RECT* dest, HBITMAP* frame,
                         HGDIOBJ* kept) {
  if (memory == nullptr) return nullptr;
  *frame = CreateCompatibleBitmap(memory, kFrameWidth, kFrameHeight);
  if (*frame == nullptr) return nullptr;
  HDC dc = CreateCompatibleDC(memory);
  if (dc == nullptr) return nullptr;
  *kept = SelectObject(dc, *frame);
  PatBlt(dc, 0, 0, kFrameWidth, kFrameHeight, BLACKNESS);
  if (picture != nullptr && source != nullptr && dest != nullptr) {
    // The memory DC is the caller's: what it held is put back before the call ends.
    HGDIOBJ before = SelectObject(memory, picture);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, dest->left, dest->top, dest->right - dest->left, dest->bottom - dest->top, memory, source->left,
               source->top, source->right - source->left, source->bottom - source->top, SRCCOPY);
    SelectObject(memory, before);
  }
  return dc;
}

void CopyPart(HDC target, HDC frame, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  BitBlt(target, x, y, width, height, frame, x, y, SRCCOPY);
}

}  // namespace transition_effects
