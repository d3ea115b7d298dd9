// A memory DC over a fresh 32-bit top-down DIB section, for the drawing-layer tests.
#pragma once

#include <cstdint>
#include <ostream>

#include "platform/gdi/gdi.h"

// Gives tests a bitmap to draw on through a DC and read back pixel by pixel. The constructor
// selects and fills it, then Ink scans it through At for the box of changed pixels. The RECT
// operators let gtest compare and print such boxes.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

struct TestSurface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int width, height;

  TestSurface(int w, int h, COLORREF fill = 0) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // Negative height puts row 0 at the top, which At's indexing relies on.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH b = CreateSolidBrush(fill);
    FillRect(dc, &all, b);
    DeleteObject(b);
  }
  ~TestSurface() {
    // Win32 requires deselecting a bitmap before deleting it.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  TestSurface(const TestSurface&) = delete;
  TestSurface& operator=(const TestSurface&) = delete;

  COLORREF At(int x, int y) const {
    // 32-bit rows need no padding, so the stride is width. The top byte is dropped: 0xFFFF0000
    // reads as RGB(255, 0, 0).
    uint32_t v = bits[y * width + x];
    return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
  }
  // Bounding box of pixels that differ from `background` (empty when none).
  RECT Ink(COLORREF background) const {
    // Starts inverted so the first differing pixel sets every edge; a lone one at (3, 2) gives (3,
    // 2, 4, 3).
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (At(x, y) == background) continue;
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x + 1 > r.right) r.right = x + 1;
        if (y + 1 > r.bottom) r.bottom = y + 1;
      }
    }
    // Any hit makes right at least 1, so 0 means none.
    if (r.right == 0) r = RECT{0, 0, 0, 0};
    return r;
  }
};
