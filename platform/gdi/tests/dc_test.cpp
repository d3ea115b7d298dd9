#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

TEST(Dc, Smoke) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(dc, 10, 10);
  HGDIOBJ old = SelectObject(dc, b);
  RECT r{0, 0, 5, 5};
  HBRUSH br = CreateSolidBrush(RGB(1, 2, 3));
  FillRect(dc, &r, br);
  EXPECT_EQ(GetPixel(dc, 4, 4), RGB(1, 2, 3));
  SelectObject(dc, old);
  DeleteObject(br);
  DeleteObject(b);
  DeleteDC(dc);
}
