// Shapes, paths and clipping: exclusive right and bottom edges, fill modes, path clips.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/gdi/tests/test_surface.h"

namespace {

// Small surfaces are drawn on through the GDI calls and then probed pixel by pixel with At, or by
// the bounding box of everything that differs from the background with Ink. The region tests ask
// PtInRegion instead, and the last one uses Cairo's own rasteriser as the reference. Boxes are
// half-open throughout: RECT{1, 1, 9, 9} covers pixels 1 to 8.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// Selects a solid pen and brush for its lifetime. Declare it after the surface it draws on, so
// that it is destroyed first, while the DC still exists. The destructor puts the old objects back
// before deleting its own, because a selected object must not be deleted.
struct Tools {
  HDC dc;
  HPEN pen;
  HBRUSH brush;
  HGDIOBJ oldPen, oldBrush;
  Tools(HDC d, COLORREF penColor, int width, COLORREF brushColor) : dc(d) {
    pen = CreatePen(PS_SOLID, width, penColor);
    brush = CreateSolidBrush(brushColor);
    oldPen = SelectObject(dc, pen);
    oldBrush = SelectObject(dc, brush);
  }
  ~Tools() {
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
  }
};

TEST(ShapesTest, RectangleOutlineOnOutermostPixelsRightAndBottomExclusive) {
  TestSurface s(12, 12);
  Tools t(s.dc, kRed, 1, kWhite);
  ASSERT_TRUE(Rectangle(s.dc, 1, 1, 9, 9));
  EXPECT_EQ(s.Ink(0), (RECT{1, 1, 9, 9}));
  // Walks all four sides at once; the right and bottom ones sit at 8, one less than the 9 passed
  // in.
  for (int i = 1; i < 9; ++i) {
    EXPECT_EQ(s.At(i, 1), kRed);
    EXPECT_EQ(s.At(i, 8), kRed);
    EXPECT_EQ(s.At(1, i), kRed);
    EXPECT_EQ(s.At(8, i), kRed);
  }
  EXPECT_EQ(s.At(2, 2), kWhite);
  EXPECT_EQ(s.At(7, 7), kWhite);
}

TEST(ShapesTest, NullPenAndNullBrush) {
  TestSurface s(12, 12);
  HGDIOBJ oldPen = SelectObject(s.dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(s.dc, GetStockObject(WHITE_BRUSH));
  Rectangle(s.dc, 0, 0, 5, 5);
  // Without a pen the fill alone is expected to reach all 5 x 5 pixels.
  EXPECT_EQ(s.Ink(0), (RECT{0, 0, 5, 5}));
  SelectObject(s.dc, GetStockObject(NULL_BRUSH));
  SelectObject(s.dc, GetStockObject(BLACK_PEN));
  // A white background, since a black outline would not show on the default one. Only the brush is
  // changed on this DC, so the outline comes from its default black pen.
  TestSurface t(12, 12, kWhite);
  SelectObject(t.dc, GetStockObject(NULL_BRUSH));
  Ellipse(t.dc, 0, 0, 12, 12);
  EXPECT_EQ(t.At(6, 6), kWhite) << "a null brush leaves the inside";
  EXPECT_EQ(t.At(0, 6), RGB(0, 0, 0));
  SelectObject(s.dc, oldPen);
  SelectObject(s.dc, oldBrush);
}

TEST(ShapesTest, EllipseIsSymmetricInsideItsBox) {
  TestSurface s(40, 30);
  Tools t(s.dc, kWhite, 1, kWhite);
  Ellipse(s.dc, 5, 5, 35, 25);
  EXPECT_EQ(s.Ink(0), (RECT{5, 5, 35, 25}));
  for (int y = 5; y < 25; ++y) {
    for (int x = 5; x < 35; ++x) {
      // The box covers columns 5 to 34 and rows 5 to 24, so mirrored pixels add up to 39 across
      // and 29 down: column 5 pairs with column 34.
      EXPECT_EQ(s.At(x, y), s.At(39 - x, y)) << x << "," << y;
      EXPECT_EQ(s.At(x, y), s.At(x, 29 - y)) << x << "," << y;
    }
  }
}

TEST(ShapesTest, PolygonFillModes) {
  // A five-pointed star: its centre is inside for WINDING, a hole for ALTERNATE.
  const POINT star[5] = {{20, 0}, {32, 38}, {0, 14}, {40, 14}, {8, 38}};
  struct Case {
    int mode;
    bool centreFilled;
  } cases[] = {{ALTERNATE, false}, {WINDING, true}};
  for (const Case& c : cases) {
    TestSurface s(41, 41);
    Tools t(s.dc, kWhite, 1, kRed);
    // The outline is turned off so that the probes see only the fill.
    HGDIOBJ nullPen = SelectObject(s.dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(s.dc, c.mode);
    Polygon(s.dc, star, 5);
    // The star's edges wind twice round its centre: nonzero, so WINDING fills it, but even, so
    // ALTERNATE does not. The tip at (20, 3) is wound once and is filled in both modes.
    EXPECT_EQ(s.At(20, 20) == kRed, c.centreFilled) << "mode " << c.mode;
    EXPECT_EQ(s.At(20, 3), kRed);
    SelectObject(s.dc, nullPen);
  }
}

TEST(ShapesTest, LineToLeavesTheEndPoint) {
  TestSurface s(10, 10);
  Tools t(s.dc, kWhite, 1, kWhite);
  MoveToEx(s.dc, 1, 5, nullptr);
  LineTo(s.dc, 6, 5);
  EXPECT_EQ(s.Ink(0), (RECT{1, 5, 6, 6}));
  // The first line painted x 1 to 5 but moved the current position to (6, 5). This one starts
  // there and paints y 5 to 8, which widens the ink to x = 7 and y = 9, both exclusive.
  LineTo(s.dc, 6, 9);
  EXPECT_EQ(s.Ink(0), (RECT{1, 5, 7, 9}));
}

TEST(ShapesTest, RoundedClipPathWithXorHole) {
  TestSurface s(60, 40);
  BeginPath(s.dc);
  RoundRect(s.dc, 0, 0, 60, 40, 30, 30);
  EndPath(s.dc);
  ASSERT_TRUE(SelectClipPath(s.dc, RGN_COPY));
  BeginPath(s.dc);
  Ellipse(s.dc, 20, 10, 40, 30);
  EndPath(s.dc);
  // The ellipse lies wholly inside the rounded rectangle, so XOR removes it from the clip.
  ASSERT_TRUE(SelectClipPath(s.dc, RGN_XOR));
  HBRUSH b = CreateSolidBrush(kWhite);
  RECT all{0, 0, 60, 40};
  FillRect(s.dc, &all, b);
  DeleteObject(b);
  EXPECT_EQ(s.At(0, 0), 0u) << "rounded corner";
  EXPECT_EQ(s.At(59, 39), 0u) << "rounded corner";
  EXPECT_EQ(s.At(30, 20), 0u) << "hole";
  EXPECT_EQ(s.At(10, 20), kWhite);
  EXPECT_EQ(s.At(30, 2), kWhite);
  // The corner ellipses are 30 wide, so each arc takes 15 pixels and x = 15 is where the straight
  // edge begins.
  EXPECT_EQ(s.At(15, 0), kWhite) << "straight top edge";
}

TEST(ShapesTest, ClipRectangleCalls) {
  TestSurface s(30, 30);
  IntersectClipRect(s.dc, 5, 5, 25, 25);
  ExcludeClipRect(s.dc, 10, 10, 20, 20);
  // Moves the whole ring, hole included: the outside becomes x 7 to 27 and the hole x 12 to 22, so
  // (15, 15) stays unpainted.
  OffsetClipRgn(s.dc, 2, 0);
  RECT box;
  EXPECT_EQ(GetClipBox(s.dc, &box), COMPLEXREGION);
  EXPECT_EQ(box, (RECT{7, 5, 27, 25}));
  HBRUSH b = CreateSolidBrush(kWhite);
  RECT all{0, 0, 30, 30};
  FillRect(s.dc, &all, b);
  DeleteObject(b);
  EXPECT_EQ(s.Ink(0), (RECT{7, 5, 27, 25}));
  EXPECT_EQ(s.At(15, 15), 0u);
  EXPECT_EQ(s.At(7, 5), kWhite);
  // A null region removes the clip, and the box goes back to the whole surface.
  SelectClipRgn(s.dc, nullptr);
  EXPECT_EQ(GetClipBox(s.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 30, 30}));
}

TEST(RegionTest, CombineTable) {
  struct Case {
    const char* name;
    int mode;
    int kind;
    // The squares overlap in 5 to 10. AND leaves that one rectangle and COPY the first square,
    // both simple; the other modes leave shapes that no single rectangle can describe. COPY
    // ignores the second region, hence "ac".
    std::string inside;  // probes: a (only first), b (only second), c (both), o (neither)
  } cases[] = {
      {"and", RGN_AND, SIMPLEREGION, "c"},       {"or", RGN_OR, COMPLEXREGION, "abc"},
      {"xor", RGN_XOR, COMPLEXREGION, "ab"},     {"diff", RGN_DIFF, COMPLEXREGION, "a"},
      {"copy", RGN_COPY, SIMPLEREGION, "ac"},
  };
  // Paired by index with the letters in names; keep both in the same order.
  const POINT probes[] = {{1, 1}, {14, 14}, {7, 7}, {30, 30}};
  const char names[] = "abco";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CombineRgn needs an existing destination region, so out starts as an empty one.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.kind);
    for (int i = 0; i < 4; ++i) {
      bool expected = c.inside.find(names[i]) != std::string::npos;
      EXPECT_EQ(PtInRegion(out, probes[i].x, probes[i].y) != 0, expected) << names[i];
    }
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(out);
  }
}

TEST(RegionTest, ShapedRegions) {
  HRGN round = CreateRoundRectRgn(0, 0, 40, 40, 20, 20);
  EXPECT_FALSE(PtInRegion(round, 0, 0));
  EXPECT_TRUE(PtInRegion(round, 20, 0));
  EXPECT_TRUE(PtInRegion(round, 39, 20));
  EXPECT_FALSE(PtInRegion(round, 40, 20));
  const POINT tri[3] = {{0, 0}, {20, 0}, {0, 20}};
  HRGN poly = CreatePolygonRgn(tri, 3, ALTERNATE);
  EXPECT_TRUE(PtInRegion(poly, 2, 2));
  // The slanted side is x + y = 20, and 15 + 15 lies beyond it.
  EXPECT_FALSE(PtInRegion(poly, 15, 15));
  RECT box;
  EXPECT_EQ(GetRgnBox(poly, &box), COMPLEXREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_LE(box.right, 20);
  DeleteObject(round);
  DeleteObject(poly);
}

}  // namespace

// A rectangle's region under a scale that lands its edges between pixels (DrawText's clip at
// the page scales) is the set of pixels Cairo fills without antialiasing, pixel for pixel.
TEST(RegionTest, ScaledRectangleRegionIsWhatCairoFills) {
  struct Scale {
    double x, y, dx, dy;
  };
  // The last scale mirrors x, and its offset of 300 keeps the result positive. Coordinates reach
  // 189 at most, so the largest extent is 1.5 * 189 = 283.5 and every rectangle fits the 320 x 320
  // mask.
  static constexpr Scale kScales[] = {{1.5, 1.0546875, 0, 0},  {0.75, 0.703125, 0, 0}, {2.0 / 3, 1.3333, 0.25, 0},
                                      {1.25, 0.9375, 3.5, 7.75}, {-1.5, 1.0546875, 300, 0}};
  // The fixed seed gives the same rectangles on every run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (const Scale& scale : kScales) {
    for (int round = 0; round < 60; ++round) {
      const int l = static_cast<int>(rng() % 120), t = static_cast<int>(rng() % 120);
      // At least one unit wide and high, so no rectangle is empty.
      const int r = l + 1 + static_cast<int>(rng() % 70), b = t + 1 + static_cast<int>(rng() % 70);
      // Nothing is painted here; the DC only holds the path, so the surface can be far smaller
      // than the region.
      TestSurface s(8, 8);
      SetGraphicsMode(s.dc, GM_ADVANCED);
      const XFORM x{static_cast<FLOAT>(scale.x), 0, 0, static_cast<FLOAT>(scale.y), static_cast<FLOAT>(scale.dx),
                    static_cast<FLOAT>(scale.dy)};
      ASSERT_TRUE(SetWorldTransform(s.dc, &x));
      BeginPath(s.dc);
      MoveToEx(s.dc, l, t, nullptr);
      LineTo(s.dc, r, t);
      LineTo(s.dc, r, b);
      LineTo(s.dc, l, b);
      CloseFigure(s.dc);
      EndPath(s.dc);
      HRGN region = PathToRegion(s.dc);
      ASSERT_NE(region, nullptr);

      cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, 320, 320);
      cairo_t* cr = cairo_create(mask);
      cairo_matrix_t m;
      // Narrowed to FLOAT just as in the XFORM. With 2.0 / 3 left as a double, an edge could round
      // to a different pixel than on the GDI side.
      cairo_matrix_init(&m, static_cast<FLOAT>(scale.x), 0, 0, static_cast<FLOAT>(scale.y), static_cast<FLOAT>(scale.dx),
                        static_cast<FLOAT>(scale.dy));
      cairo_set_matrix(cr, &m);
      // Without antialiasing a pixel is either filled or not, so a nonzero byte can be compared
      // directly with PtInRegion.
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      cairo_move_to(cr, l, t);
      cairo_line_to(cr, r, t);
      cairo_line_to(cr, r, b);
      cairo_line_to(cr, l, b);
      cairo_close_path(cr);
      cairo_fill(cr);
      cairo_surface_flush(mask);
      const unsigned char* bytes = cairo_image_surface_get_data(mask);
      const int stride = cairo_image_surface_get_stride(mask);
      // The rectangle's device box with a margin: nothing outside it is filled by either.
      const double xa = scale.x * l + scale.dx, xb = scale.x * r + scale.dx;
      // The mirrored scale swaps the two edges, hence min and max; the y scales are all positive
      // and need no swap. With scale 1.5, l = 10 and r = 20 the edges are 15 and 30, so columns 13
      // to 32 are checked.
      const int left = std::max(0, static_cast<int>(std::min(xa, xb)) - 2), right = std::min(320, static_cast<int>(std::max(xa, xb)) + 3);
      const int top = std::max(0, static_cast<int>(scale.y * t + scale.dy) - 2), bottom = std::min(320, static_cast<int>(scale.y * b + scale.dy) + 3);
      int wrong = 0;
      for (int y = top; y < bottom && wrong == 0; ++y) {
        for (int px = left; px < right; ++px) {
          const bool filled = bytes[y * stride + px] != 0;
          if (filled != (PtInRegion(region, px, y) != 0)) {
            ADD_FAILURE() << "rect " << l << "," << t << "," << r << "," << b << " scale " << scale.x << "x" << scale.y
                          << ": pixel " << px << "," << y << (filled ? " filled by Cairo only" : " in the region only");
            // Ends both loops, so each rectangle reports only its first differing pixel.
            ++wrong;
            break;
          }
        }
      }
      cairo_destroy(cr);
      cairo_surface_destroy(mask);
      DeleteObject(region);
    }
  }
}
