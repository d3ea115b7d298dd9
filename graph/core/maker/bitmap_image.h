// Internal to graph/core/maker: the layout of a packed device-independent bitmap (a
// BITMAPINFOHEADER-style header, its masks and colour table, the pixels) as its header states it,
// and the bitmap file image made of one.
#pragma once

#include "platform/win32/types.h"

struct DibLayout {
  DWORD headerSize = 0;  // biSize
  DWORD tableBytes = 0;  // bit-field masks after a 40-byte header, and the colour table
  DWORD imageSize = 0;   // biSizeImage, or the stride times the height when that is 0
  DWORD Total() const { return headerSize + tableBytes + imageSize; }
};

inline constexpr DWORD kBitmapFileHeaderBytes = 14;

// False for a header that describes no picture we can size (too small a header, no width or
// height, a bit depth of none of 1, 4, 8, 16, 24, 32, a compressed picture without its size, or
// sizes past 2 GiB).
bool ReadDibLayout(const BYTE* dib, DibLayout* layout);

// A bitmap file image in task memory: the 14-byte file header, then the DIB. Null when memory
// runs out.
BYTE* MakeBitmapFileImage(const BYTE* dib, const DibLayout& layout);

// The total size of a bitmap file image, when its type is "BM" and its size field and pixel
// offset agree with its header; else 0.
DWORD CheckedBitmapFileSize(const BYTE* image);
