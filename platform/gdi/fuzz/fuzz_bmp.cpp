// libFuzzer target: the BMP reader on any bytes, then a draw of what it read.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HBITMAP bitmap = GdiReadBmp(data, size);
  if (!bitmap) return 0;
  HDC src = CreateCompatibleDC(nullptr);
  HDC dst = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dst, 8, 8);
  HGDIOBJ oldSrc = SelectObject(src, bitmap);
  HGDIOBJ oldDst = SelectObject(dst, target);
  SetStretchBltMode(dst, HALFTONE);
  BITMAP bm;
  GetObject(bitmap, sizeof(bm), &bm);
  StretchBlt(dst, 0, 0, 8, 8, src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  DeleteObject(target);
  DeleteObject(bitmap);
  return 0;
}
