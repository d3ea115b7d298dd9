// Golden pictures of a few composites (no text): blits, gradients with a path clip, a spinner.
// CORVEXA_UPDATE_GOLDEN=1 rewrites them after a deliberate change; look at them before committing.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/gdi/tests/test_surface.h"

namespace {

// Three scene functions each paint a fresh 128 x 72 card, and the test compares that card with a
// PNG in kGoldenDir or, in update mode, writes the PNG instead. The comparison is exact in red,
// green and blue, with no tolerance, and ignores alpha. Each case gets its own card, so a scene
// may leave a stretch mode or world transform set without affecting the next one.
const std::filesystem::path kGoldenDir = GDI_GOLDEN_DIR;

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// TRIVERTEX channels are 16 bits wide, so each 8-bit value moves to the high byte: 145 (0x91)
// becomes 0x9100.
TRIVERTEX V(int x, int y, COLORREF c) {
  return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) << 8), static_cast<COLOR16>(GetGValue(c) << 8),
                   static_cast<COLOR16>(GetBValue(c) << 8), 0xFF00};
}

// Red ramps to 244 at most (23 * 255 / 24), so no ramp pixel can equal the key colour (255, 0,
// 255); only the patch drops out in TransparentBlt.
void Picture(TestSurface& p) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      bool check = ((x / 4) + (y / 4)) % 2;
      p.bits[y * p.width + x] = 0xFF000000u | (static_cast<uint32_t>(x * 255 / p.width) << 16) |
                                (static_cast<uint32_t>(y * 255 / p.height) << 8) | (check ? 0xC0u : 0x30u);
    }
  }
  Fill(p.dc, RECT{2, 2, 8, 6}, RGB(255, 0, 255));  // a patch of the key colour
}

void Blits(TestSurface& card) {
  TestSurface pic(24, 16);
  Picture(pic);
  SetStretchBltMode(card.dc, COLORONCOLOR);
  BitBlt(card.dc, 2, 2, 24, 16, pic.dc, 0, 0, SRCCOPY);
  StretchBlt(card.dc, 30, 2, 60, 40, pic.dc, 0, 0, 24, 16, SRCCOPY);
  // A negative width mirrors the picture: it starts at x = 118 and runs left to 94.
  StretchBlt(card.dc, 94 + 24, 2, -24, 16, pic.dc, 0, 0, 24, 16, SRCCOPY);
  SetStretchBltMode(card.dc, HALFTONE);
  StretchBlt(card.dc, 94, 22, 12, 8, pic.dc, 0, 0, 24, 16, SRCCOPY);
  Fill(card.dc, RECT{2, 46, 126, 70}, RGB(0, 120, 200));
  // The picture grows 2x across and 1.5x down, so the key patch leaves the blue band showing at
  // about x 6 to 18, y 49 to 55.
  TransparentBlt(card.dc, 2, 46, 48, 24, pic.dc, 0, 0, 24, 16, RGB(255, 0, 255));
  TestSurface black(60, 24);
  // Constant alpha 100 over black keeps 155/255 of the band: blue 200 falls to about 122.
  BLENDFUNCTION dim{AC_SRC_OVER, 0, 100, 0};
  AlphaBlend(card.dc, 60, 46, 60, 24, black.dc, 0, 0, 60, 24, dim);
}

void GradientsAndClip(TestSurface& card) {
  TRIVERTEX h[2] = {V(0, 0, RGB(145, 145, 145)), V(64, 20, RGB(224, 224, 224))};
  GRADIENT_RECT r{0, 1};
  GradientFill(card.dc, h, 2, &r, 1, GRADIENT_FILL_RECT_H);
  TRIVERTEX t[3] = {V(64, 0, RGB(255, 0, 0)), V(128, 0, RGB(0, 255, 0)), V(64, 40, RGB(0, 0, 255))};
  GRADIENT_TRIANGLE tri{0, 1, 2};
  GradientFill(card.dc, t, 3, &tri, 1, GRADIENT_FILL_TRIANGLE);
  // Saved so that RestoreDC can drop the clip before the ring is outlined.
  SaveDC(card.dc);
  BeginPath(card.dc);
  RoundRect(card.dc, 4, 24, 124, 70, 30, 30);
  EndPath(card.dc);
  SelectClipPath(card.dc, RGN_COPY);
  BeginPath(card.dc);
  Ellipse(card.dc, 50, 32, 80, 62);
  Rectangle(card.dc, 100, 30, 118, 40);
  EndPath(card.dc);
  // Both shapes lie wholly inside the rounded rectangle, so XOR cuts them out as holes.
  SelectClipPath(card.dc, RGN_XOR);
  TRIVERTEX v[2] = {V(4, 24, RGB(255, 240, 0)), V(124, 70, RGB(248, 163, 20))};
  GradientFill(card.dc, v, 2, &r, 1, GRADIENT_FILL_RECT_V);
  RestoreDC(card.dc, -1);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(card.dc, pen);
  HGDIOBJ oldBrush = SelectObject(card.dc, GetStockObject(NULL_BRUSH));
  Ellipse(card.dc, 10, 30, 40, 60);
  // The pen has to leave the DC before it is deleted.
  SelectObject(card.dc, oldPen);
  SelectObject(card.dc, oldBrush);
  DeleteObject(pen);
}

void Spinner(TestSurface& card) {
  TestSurface bar(20, 6);
  for (int i = 0; i < 20 * 6; ++i) bar.bits[i] = 0xFFFFFFFFu;
  // SetWorldTransform fails unless the DC is in advanced mode.
  SetGraphicsMode(card.dc, GM_ADVANCED);
  for (int k = 0; k < 8; ++k) {
    double a = k * M_PI / 4;
    // Rotates by k * 45 degrees about (64, 36). At k = 2 the point (8, 0) lands on (64, 44), so
    // with y pointing down the bars advance clockwise.
    XFORM x{static_cast<FLOAT>(std::cos(a)), static_cast<FLOAT>(std::sin(a)), static_cast<FLOAT>(-std::sin(a)),
            static_cast<FLOAT>(std::cos(a)), 64, 36};
    SetWorldTransform(card.dc, &x);
    // The opacity runs from 60 to 235 (60 + 7 * 25), which still fits a BYTE.
    BLENDFUNCTION fade{AC_SRC_OVER, 0, static_cast<BYTE>(60 + k * 25), AC_SRC_ALPHA};
    AlphaBlend(card.dc, 8, -3, 20, 6, bar.dc, 0, 0, 20, 6, fade);
  }
}

struct GoldenCase {
  const char* name;
  std::function<void(TestSurface&)> draw;
};

TEST(GoldenTest, CompositesMatchTheirPictures) {
  const GoldenCase cases[] = {{"blits", Blits}, {"gradients_and_clip", GradientsAndClip}, {"spinner", Spinner}};
  // Only presence counts: an empty value or "0" also rewrites the pictures.
  const bool update = std::getenv("CORVEXA_UPDATE_GOLDEN") != nullptr;
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestSurface card(128, 72, RGB(24, 26, 32));
    c.draw(card);
    std::filesystem::path golden = kGoldenDir / (std::string(c.name) + ".png");
    if (update) {
      ASSERT_TRUE(GdiSavePng(card.bitmap, golden.string(), false));
      continue;
    }
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(golden.c_str(), nullptr);
    ASSERT_NE(pb, nullptr) << golden;
    ASSERT_EQ(gdk_pixbuf_get_width(pb), 128);
    ASSERT_EQ(gdk_pixbuf_get_height(pb), 72);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    int stride = gdk_pixbuf_get_rowstride(pb), channels = gdk_pixbuf_get_n_channels(pb);
    int differing = 0;
    for (int y = 0; y < 72; ++y) {
      for (int x = 0; x < 128; ++x) {
        // Rows may be padded and pixels may have three or four channels, so the offset uses the
        // file's own stride and channel count.
        const guchar* p = px + y * stride + x * channels;
        differing += card.At(x, y) != RGB(p[0], p[1], p[2]);
      }
    }
    g_object_unref(pb);
    if (differing) {
      std::filesystem::path actual = std::filesystem::temp_directory_path() / (std::string(c.name) + "-actual.png");
      GdiSavePng(card.bitmap, actual.string(), false);
      // Not fatal, so the remaining cases still run.
      ADD_FAILURE() << differing << " pixels differ; this run's picture is " << actual;
    }
  }
}

}  // namespace
