// The record an OSD item reaches a renderer with (the image mixer's append): the item's picture,
// where it goes in the renderer's OSD coordinates, and the colour that stays see-through.
#pragma once

#include "platform/win32/types.h"

struct OsdItemRecord {
  void* bitmap = nullptr;  // HBITMAP of a 32-bit picture; the renderer copies it during the call
  LONG left = 0, top = 0, right = 0, bottom = 0;
  DWORD colourKey = 0;  // COLORREF; pixels of this colour are transparent
  LONG reserved1 = 0;
  LONG reserved2 = 0;
  LONG value = 0;
};
