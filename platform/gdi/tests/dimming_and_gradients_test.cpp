// The numbers the pages rely on: dimming by black at alpha 100, gradient strips and bars,
// and gradients against pixman's linear gradient.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

struct Surface32 {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  Surface32(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
  }
  ~Surface32() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  void Fill(COLORREF c, RECT r) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
};

TRIVERTEX Vertex(int x, int y, COLOR16 r, COLOR16 g, COLOR16 b) { return TRIVERTEX{x, y, r, g, b, 0xFF00}; }

TEST(DimmingTest, BlackAtAlpha100TurnsMagentaTo9B009B) {
  Surface32 control(20, 10), black(20, 10);
  control.Fill(RGB(255, 0, 255), RECT{0, 0, 20, 10});
  black.Fill(RGB(0, 0, 0), RECT{0, 0, 20, 10});
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 100, 0};
  ASSERT_TRUE(AlphaBlend(control.dc, 0, 0, 20, 10, black.dc, 0, 0, 20, 10, blend));
  EXPECT_EQ(GetPixel(control.dc, 0, 0), 0x9B009Bu);
  EXPECT_EQ(GetPixel(control.dc, 19, 9), 0x9B009Bu);
}

TEST(DimmingTest, ScaledControlDimsOnlyItsPaintRectangle) {
  // The back buffer draws in design units through a world transform; the dimming runs in pixels.
  Surface32 control(40, 40), black(40, 40);
  control.Fill(RGB(255, 255, 255), RECT{0, 0, 40, 40});
  SetGraphicsMode(control.dc, GM_ADVANCED);
  XFORM scale{2, 0, 0, 2, 0, 0};
  SetWorldTransform(control.dc, &scale);
  control.Fill(RGB(255, 0, 255), RECT{0, 0, 10, 10});  // 20 x 20 pixels
  ModifyWorldTransform(control.dc, nullptr, MWT_IDENTITY);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 100, 0};
  AlphaBlend(control.dc, 0, 0, 20, 40, black.dc, 0, 0, 20, 40, blend);
  EXPECT_EQ(GetPixel(control.dc, 19, 19), 0x9B009Bu);
  EXPECT_EQ(GetPixel(control.dc, 19, 20), 0x9B9B9Bu);
  EXPECT_EQ(GetPixel(control.dc, 20, 19), 0xFFFFFFu);
}

struct GradientCase {
  const char* name;
  TRIVERTEX from, to;
  ULONG mode;
  COLORREF first, last;  // first pixel: c0; last of n: c0 + (c1 - c0)·(n - 1)/n
  int length;
};

TEST(GradientTest, PagesGradientEnds) {
  const GradientCase cases[] = {
      // Menu strip: 20 units from RGB(145,145,145) to RGB(224,224,224), horizontal.
      {"menu strip", Vertex(0, 0, 145 << 8, 145 << 8, 145 << 8), Vertex(20, 24, 224 << 8, 224 << 8, 224 << 8),
       GRADIENT_FILL_RECT_H, RGB(145, 145, 145), RGB(220, 220, 220), 20},
      // Panel sheen: white down to 0xD3D3 over the ramp.
      {"panel ramp", Vertex(0, 0, 0xFFFF, 0xFFFF, 0xFFFF), Vertex(100, 10, 0xD3D3, 0xD3D3, 0xD3D3), GRADIENT_FILL_RECT_H,
       RGB(255, 255, 255), RGB(212, 212, 212), 100},
      // Volume bar: yellow at the top to orange at the bottom.
      {"volume bar", Vertex(0, 0, 0xFFFF, 0xF0F0, 0x0000), Vertex(10, 40, 0xF8F8, 0xA3A3, 0x1414), GRADIENT_FILL_RECT_V,
       RGB(255, 240, 0), RGB(249, 165, 19), 40},
      // Panel title band: yellow to RGB(248,185,15).
      {"title band", Vertex(0, 0, 0xFF00, 0xFF00, 0), Vertex(10, 30, 248 << 8, 185 << 8, 15 << 8), GRADIENT_FILL_RECT_V,
       RGB(255, 255, 0), RGB(248, 187, 14), 30},
  };
  for (const GradientCase& c : cases) {
    SCOPED_TRACE(c.name);
    Surface32 s(120, 60);
    TRIVERTEX v[2] = {c.from, c.to};
    GRADIENT_RECT r{0, 1};
    ASSERT_TRUE(GradientFill(s.dc, v, 2, &r, 1, c.mode));
    bool horizontal = c.mode == GRADIENT_FILL_RECT_H;
    EXPECT_EQ(GetPixel(s.dc, 0, 0), c.first);
    EXPECT_EQ(horizontal ? GetPixel(s.dc, c.length - 1, 0) : GetPixel(s.dc, 0, c.length - 1), c.last);
    // Nothing beyond the exclusive far edge.
    EXPECT_EQ(horizontal ? GetPixel(s.dc, c.length, 0) : GetPixel(s.dc, 0, c.length), 0u);
  }
}

TEST(GradientTest, WithinOneStepOfPixmanLinearGradient) {
  const int w = 97, h = 5;
  Surface32 s(w, h);
  TRIVERTEX v[2] = {Vertex(0, 0, 0x1200, 0xF000, 0x8000), Vertex(w, h, 0xFF00, 0x0300, 0x8800)};
  GRADIENT_RECT r{0, 1};
  ASSERT_TRUE(GradientFill(s.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_H));
  // Pixel k of n carries c0 + (c1 - c0)·k/n: pixman's gradient from x = 0.5 to x = n + 0.5.
  std::vector<uint32_t> ref(w * h, 0);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, ref.data(), w * 4);
  pixman_point_fixed_t p1{pixman_double_to_fixed(0.5), 0}, p2{pixman_double_to_fixed(w + 0.5), 0};
  pixman_gradient_stop_t stops[2] = {{0, {0x1212, 0xF0F0, 0x8080, 0xFFFF}}, {pixman_fixed_1, {0xFFFF, 0x0303, 0x8888, 0xFFFF}}};
  pixman_image_t* g = pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
  pixman_image_composite32(PIXMAN_OP_SRC, g, nullptr, d, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_unref(g);
  pixman_image_unref(d);
  for (int x = 0; x < w; ++x) {
    COLORREF ours = GetPixel(s.dc, x, 2);
    uint32_t theirs = ref[static_cast<size_t>(2 * w + x)];
    EXPECT_NEAR(GetRValue(ours), (theirs >> 16) & 0xFF, 1) << "x " << x;
    EXPECT_NEAR(GetGValue(ours), (theirs >> 8) & 0xFF, 1) << "x " << x;
    EXPECT_NEAR(GetBValue(ours), theirs & 0xFF, 1) << "x " << x;
  }
}

TEST(GradientTest, TriangleCornersCarryTheirVertexColours) {
  Surface32 s(64, 64);
  TRIVERTEX v[3] = {Vertex(0, 0, 0xFF00, 0, 0), Vertex(64, 0, 0, 0xFF00, 0), Vertex(0, 64, 0, 0, 0xFF00)};
  GRADIENT_TRIANGLE t{0, 1, 2};
  ASSERT_TRUE(GradientFill(s.dc, v, 3, &t, 1, GRADIENT_FILL_TRIANGLE));
  COLORREF corner = GetPixel(s.dc, 0, 0);
  EXPECT_GE(GetRValue(corner), 250);
  COLORREF right = GetPixel(s.dc, 62, 0);
  EXPECT_GE(GetGValue(right), 240);
  EXPECT_EQ(GetPixel(s.dc, 63, 63), 0u) << "outside the triangle";
}

}  // namespace
