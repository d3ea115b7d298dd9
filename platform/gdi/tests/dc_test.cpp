// Objects and DCs: handle generations, deletion rules, saved states, DIB layouts, bits,
// transforms, mapping modes and right-to-left layout.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/gdi/tests/test_surface.h"

namespace {

// Each test builds its own memory DCs and bitmaps, issues GDI calls and then checks return values,
// pixel colours or bitmap bytes. Most drawing goes through FillWith, whose rectangle is in logical
// units, so the DC's clip, transform, mapping mode and layout act on it before the pixels are read
// back. Expected ink rectangles are in surface pixels. Objects are deselected before they are
// deleted, because GDI refuses to delete a brush that a DC still holds.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// FillRect takes the brush as an argument and never selects it, so the brush can be deleted
// straight after the call. Right and bottom are exclusive: {0, 0, 1, 1} paints one pixel.
void FillWith(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

TEST(ObjectTest, DeletionRulesAndStaleHandles) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  // The previous brush is kept because putting it back is what releases the new one for deletion.
  HGDIOBJ old = SelectObject(dc, brush);
  EXPECT_FALSE(DeleteObject(brush)) << "selected";
  EXPECT_FALSE(DeleteObject(GetStockObject(WHITE_BRUSH))) << "stock";
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(GetObjectType(brush), 0u) << "stale";
  EXPECT_FALSE(DeleteObject(brush)) << "twice";
  // The slot is reused with a new generation: the old handle stays dead.
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  EXPECT_NE(pen, brush);
  // A null result from SelectObject means the call failed; it is not a previous object.
  EXPECT_EQ(SelectObject(dc, brush), nullptr);
  LOGPEN lp;
  // GetObject returns the number of bytes it wrote, hence the comparison with the structure size.
  EXPECT_EQ(GetObject(pen, sizeof(lp), &lp), static_cast<int>(sizeof(LOGPEN)));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

TEST(ObjectTest, BitmapLivesInOneDcAtATime) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(a, 4, 4);
  HGDIOBJ oldA = SelectObject(a, bitmap);
  // Refused while the first DC holds the bitmap; the same call succeeds once oldA is back in its
  // place.
  EXPECT_EQ(SelectObject(b, bitmap), nullptr);
  SelectObject(a, oldA);
  HGDIOBJ oldB = SelectObject(b, bitmap);
  EXPECT_NE(oldB, nullptr);
  SelectObject(b, oldB);
  DeleteDC(a);
  DeleteDC(b);
  EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(DcTest, SaveAndRestoreState) {
  TestSurface s(20, 20);
  SetTextColor(s.dc, RGB(1, 1, 1));
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  HGDIOBJ oldBrush = SelectObject(s.dc, brush);
  int level = SaveDC(s.dc);
  // Levels count from 1, and the number returned is what RestoreDC takes.
  EXPECT_EQ(level, 1);
  SetTextColor(s.dc, RGB(2, 2, 2));
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  IntersectClipRect(s.dc, 0, 0, 5, 5);
  SetGraphicsMode(s.dc, GM_ADVANCED);
  XFORM x{2, 0, 0, 2, 1, 1};
  SetWorldTransform(s.dc, &x);
  // This second save is level 2. Restoring to level 1 discards both, which is why a second
  // RestoreDC to 1 must fail.
  SaveDC(s.dc);
  EXPECT_TRUE(RestoreDC(s.dc, 1));
  EXPECT_EQ(GetTextColor(s.dc), RGB(1, 1, 1));
  EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BRUSH), brush);
  EXPECT_EQ(GetGraphicsMode(s.dc), GM_COMPATIBLE);
  RECT box;
  EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
  // The clip box is in logical units, so this covers the transform too: with the scale of 2 and
  // offset of 1 still in force, a 20-pixel surface would not read as 0 to 20.
  EXPECT_EQ(box, (RECT{0, 0, 20, 20}));
  EXPECT_FALSE(RestoreDC(s.dc, 1)) << "level 1 is gone";
  // The restore selected this brush again, so deletion is refused until oldBrush replaces it.
  EXPECT_FALSE(DeleteObject(brush));
  SelectObject(s.dc, oldBrush);
  EXPECT_TRUE(DeleteObject(brush)) << "no saved state holds it any more";
}

TEST(DcTest, DibSectionRowOrder) {
  struct Case {
    const char* name;
    int bits;
    int height;  // negative: top-down
    // Bytes from the start of the bits to pixel (0, 0). Bottom-up memory starts with the lowest
    // row, so with 3 rows the top one lies after two others: 2 · 16 bytes at 32 bits, 2 · 12 at 24
    // bits, where 4 · 3 bytes need no padding.
    size_t offsetOfTopLeft;
  } cases[] = {
      {"32 bottom-up", 32, 3, 2 * 16},
      {"32 top-down", 32, -3, 0},
      {"24 bottom-up", 24, 3, 2 * 12},
      {"24 top-down", 24, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 4, c.height, 1, static_cast<WORD>(c.bits), BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap: bits may be read only until DeleteObject.
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    FillWith(dc, RECT{0, 0, 1, 1}, RGB(0x11, 0x22, 0x33));
    const BYTE* p = static_cast<const BYTE*>(bits) + c.offsetOfTopLeft;
    // DIB pixels are stored blue, green, red, the reverse of the order of RGB's arguments.
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x11, 0x22, 0x33));
    DIBSECTION ds;
    ASSERT_EQ(GetObject(b, sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bits);
    // The height keeps its sign, so a caller can tell a top-down section from a bottom-up one.
    EXPECT_EQ(ds.dsBmih.biHeight, c.height);
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.bits == 32 ? 16 : 12);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(b);
  }
}

TEST(DcTest, GetDibitsConvertsLayout) {
  TestSurface s(3, 2);
  FillWith(s.dc, RECT{0, 0, 3, 1}, RGB(10, 20, 30));   // top row
  FillWith(s.dc, RECT{0, 1, 3, 2}, RGB(40, 50, 60));   // bottom row
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // The filler 0xEE (238) matches none of the expected values, so a byte that was never written
  // cannot pass.
  std::vector<BYTE> bits(2 * 12, 0xEE);
  ASSERT_EQ(GetDIBits(s.dc, s.bitmap, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
  // Bottom-up 24-bit rows padded to 12 bytes: the bottom row comes first.
  EXPECT_EQ(bits[0], 60);
  EXPECT_EQ(bits[2], 40);
  // Byte 12 starts the second stored row, which is the top row of the picture: blue 30 first, red
  // 10 two bytes on.
  EXPECT_EQ(bits[12], 30);
  EXPECT_EQ(bits[14], 10);
  // A zero bit count together with a null buffer asks GetDIBits to describe the bitmap in the
  // header and copy no pixels.
  BITMAPINFO query{};
  query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_EQ(GetDIBits(s.dc, s.bitmap, 0, 2, nullptr, &query, DIB_RGB_COLORS), 2);
  EXPECT_EQ(query.bmiHeader.biWidth, 3);
  EXPECT_EQ(query.bmiHeader.biBitCount, 32);
}

TEST(DcTest, CopyImageStretches) {
  TestSurface s(4, 4, kWhite);
  HBITMAP copy = static_cast<HBITMAP>(CopyImage(s.bitmap, IMAGE_BITMAP, 8, 2, 0));
  ASSERT_NE(copy, nullptr);
  BITMAP bm;
  GetObject(copy, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmWidth, 8);
  EXPECT_EQ(bm.bmHeight, 2);
  DeleteObject(copy);
}

// One mapping set-up: fill is given in logical units after setup has run, expectInk in surface
// pixels, both with exclusive right and bottom edges.
struct MapCase {
  const char* name;
  std::function<void(HDC)> setup;
  RECT fill;
  RECT expectInk;
};

TEST(DcTest, TransformsMappingModesAndLayout) {
  const MapCase cases[] = {
      {"viewport origin", [](HDC dc) { SetViewportOrgEx(dc, 5, 3, nullptr); }, {0, 0, 4, 4}, {5, 3, 9, 7}},
      {"world scale", [](HDC dc) {
         // SetWorldTransform works only in advanced mode, so the mode comes first. Here x 2..6
         // times 1.5 gives 3..9 and y 2..6 times 2 gives 4..12.
         SetGraphicsMode(dc, GM_ADVANCED);
         XFORM x{1.5f, 0, 0, 2, 0, 0};
         SetWorldTransform(dc, &x);
       }, {2, 2, 6, 6}, {3, 4, 9, 12}},
      {"isotropic mirror", [](HDC dc) {
         // The window extent must precede the viewport extent in this mode. The scales are 40/100
         // and 20/100, so 0.2 is used; x 0..50 then runs 10 pixels left from the origin at 40,
         // giving 30..40.
         SetMapMode(dc, MM_ISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, -40, 20, nullptr);  // the smaller scale wins: 0.2 both ways, x mirrored
         SetViewportOrgEx(dc, 40, 0, nullptr);
       }, {0, 0, 50, 50}, {30, 0, 40, 10}},
      {"right-to-left layout", [](HDC dc) { SetLayout(dc, LAYOUT_RTL); }, {0, 0, 10, 5}, {30, 0, 40, 5}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new surface for each case keeps one mapping from leaking into the next.
    TestSurface s(40, 20);
    c.setup(s.dc);
    FillWith(s.dc, c.fill, kWhite);
    EXPECT_EQ(s.Ink(0), c.expectInk);
  }
}

TEST(DcTest, SurfaceDcForTheWindowLayer) {
  TestSurface screen(50, 40);
  RECT bounds{10, 10, 30, 25};
  // The point is where the DC's (0, 0) falls on the surface; bounds, in surface pixels, limits the
  // drawing to 20 by 15.
  HDC window = GdiCreateSurfaceDC(screen.bitmap, POINT{10, 10}, &bounds);
  ASSERT_NE(window, nullptr);
  // Overshoots the window on all four sides, so each edge of the clip is put to the test.
  FillWith(window, RECT{-5, -5, 100, 100}, kWhite);
  EXPECT_EQ(screen.Ink(0), bounds) << "drawing stays inside the window";
  EXPECT_EQ(GetDeviceCaps(window, HORZRES), 20);
  // Reads surface pixel (10, 10), through the DC's own coordinates.
  EXPECT_EQ(GetPixel(window, 0, 0), kWhite);
  EXPECT_EQ(SelectObject(window, CreateCompatibleBitmap(window, 2, 2)), nullptr) << "the surface stays";
  DeleteDC(window);
}

// A writer that fills a window's pixels itself (the video renderer) gets the surface rows only
// where its pixels land exactly where the DC's own drawing would: one rectangle, one to one.
TEST(DcTest, SurfaceRowsOnlyWhereDrawingIsOneRectangleOneToOne) {
  // The set-ups capture nothing, so they convert to plain function pointers and the table can be
  // constexpr.
  struct Case {
    const char* name;
    void (*setup)(HDC);
    bool given;
    RECT drawable;  // surface pixels
  };
  // Surface coordinates are DC coordinates plus (10, 10): the clip {2, 3, 12, 8} becomes {12, 13,
  // 22, 18}. Cutting out a corner leaves an L shape, which no single rectangle can describe.
  static constexpr Case kCases[] = {
      {"plain window DC", [](HDC) {}, true, {10, 10, 30, 25}},
      {"clipped to a rectangle", [](HDC dc) { IntersectClipRect(dc, 2, 3, 12, 8); }, true, {12, 13, 22, 18}},
      {"a child cut out", [](HDC dc) { ExcludeClipRect(dc, 0, 0, 5, 5); }, false, {}},
      {"moved viewport", [](HDC dc) { SetViewportOrgEx(dc, 3, 0, nullptr); }, false, {}},
      {"scaled", [](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 1, 1, nullptr);
         SetViewportExtEx(dc, 2, 2, nullptr);
       }, false, {}},
      {"right to left", [](HDC dc) { SetLayout(dc, LAYOUT_RTL); }, false, {}},
  };
  TestSurface screen(50, 40);
  const RECT bounds{10, 10, 30, 25};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HDC window = GdiCreateSurfaceDC(screen.bitmap, POINT{10, 10}, &bounds);
    ASSERT_NE(window, nullptr);
    c.setup(window);
    BYTE* bits = nullptr;
    INT rowBytes = 0;
    POINT origin{};
    RECT drawable{};
    EXPECT_EQ(GdiSurfaceRows(window, &bits, &rowBytes, &origin, &drawable), c.given ? TRUE : FALSE);
    if (c.given) {
      // The pointer is to the start of the whole surface, not of the window. A writer adds the
      // origin itself: window pixel (0, 0) lies at 10 · 200 + 10 · 4 = 2040 bytes.
      EXPECT_EQ(bits, reinterpret_cast<BYTE*>(screen.bits));
      EXPECT_EQ(rowBytes, 50 * 4);
      EXPECT_EQ(origin.x, 10);
      EXPECT_EQ(origin.y, 10);
      EXPECT_EQ(drawable, c.drawable);
    }
    DeleteDC(window);
  }
  // A bottom-up bitmap's rows run the other way: not given.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 8;
  // A positive height makes the section bottom-up.
  info.bmiHeader.biHeight = 8;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* p = nullptr;
  HBITMAP bottomUp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bottomUp);
  BYTE* bits = nullptr;
  INT rowBytes = 0;
  POINT origin{};
  RECT drawable{};
  EXPECT_FALSE(GdiSurfaceRows(dc, &bits, &rowBytes, &origin, &drawable));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bottomUp);
}

}  // namespace
