// The blit family against pixman on the same buffers: nearest sampling and OVER must match
// exactly, halftone within one step of pixman's box filter.
#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// A 32-bit DIB section selected into its own memory DC. GDI draws through dc while the tests and
// pixman reach the same pixels through bits, so nothing is copied between the two sides.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
  int width = 0, height = 0;

  Canvas(int w, int h) : width(w), height(h) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;  // top-down, the layout pixman reads
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    // The bitmap has to leave the DC before either is deleted, as GDI does not delete a bitmap
    // that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  // The image borrows the canvas memory, so the canvas must outlive it and the caller unrefs the
  // image. The stride is in bytes, four for each pixel.
  pixman_image_t* Wrap(pixman_format_code_t format = PIXMAN_a8r8g8b8) {
    return pixman_image_create_bits(format, width, height, bits, width * 4);
  }
};

// Opaque noise, or premultiplied pixels of every alpha.
void Fill(Canvas& c, unsigned seed, bool premultipliedAlpha) {
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(seed);
  for (int i = 0; i < c.width * c.height; ++i) {
    uint32_t v = rng();
    if (premultipliedAlpha) {
      uint32_t a = v >> 24;
      // Scaling by a / 255 keeps each colour channel at or below alpha, as premultiplied pixels
      // require: a channel of 255 under alpha 128 becomes 128.
      auto ch = [&](int shift) { return (((v >> shift) & 0xFF) * a / 255) << shift; };
      v = (a << 24) | ch(16) | ch(8) | ch(0);
    } else {
      v |= 0xFF000000u;
    }
    c.bits[i] = v;
  }
}

pixman_fixed_t Fixed(double v) { return pixman_double_to_fixed(v); }

enum class Kind { Copy, Stretch, Halftone, ConstAlpha, PixelAlpha, PixelAlphaHalf };

// One row of the table drives both sides: the GDI call takes the numbers as they are, and the
// pixman transform is worked out from them. Copy rows repeat the destination size as source size,
// which makes their step 1.
struct BlitCase {
  const char* name;
  Kind kind;
  int dx, dy, dw, dh;  // destination, negative extents mirror
  int sx, sy, sw, sh;  // source
  bool clip;           // clip to a rectangle with a hole
};

int Channel(uint32_t v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

TEST(BlitTest, MatchesPixmanOnOneTable) {
  const BlitCase cases[] = {
      {"copy", Kind::Copy, 3, 5, 20, 12, 1, 2, 20, 12, false},
      {"copy clipped", Kind::Copy, 0, 0, 40, 30, 0, 0, 40, 30, true},
      {"double up", Kind::Stretch, 2, 2, 32, 24, 4, 4, 16, 12, false},
      {"halve down", Kind::Stretch, 0, 0, 16, 12, 0, 0, 32, 24, false},
      {"three halves", Kind::Stretch, 1, 1, 24, 24, 2, 2, 16, 16, true},
      {"quarter down", Kind::Stretch, 5, 5, 8, 6, 0, 0, 32, 24, false},
      {"mirror x", Kind::Stretch, 30, 0, -16, 16, 0, 0, 16, 16, false},
      {"mirror y twice", Kind::Stretch, 0, 40, 32, -32, 0, 0, 16, 16, false},
      {"source mirror", Kind::Stretch, 0, 0, 16, 16, 16, 0, -16, 16, false},
      {"halftone halve", Kind::Halftone, 0, 0, 16, 12, 0, 0, 32, 24, false},
      {"halftone quarter", Kind::Halftone, 0, 0, 8, 8, 0, 0, 32, 32, false},
      {"constant alpha", Kind::ConstAlpha, 4, 4, 20, 20, 0, 0, 20, 20, false},
      {"constant alpha stretched", Kind::ConstAlpha, 0, 0, 40, 40, 0, 0, 20, 20, true},
      {"per-pixel alpha", Kind::PixelAlpha, 0, 0, 30, 30, 0, 0, 30, 30, false},
      {"per-pixel alpha halved clipped", Kind::PixelAlphaHalf, 0, 0, 16, 16, 0, 0, 32, 32, true},
  };
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas src(40, 40), ours(48, 48), theirs(48, 48);
    bool alpha = c.kind == Kind::PixelAlpha || c.kind == Kind::PixelAlphaHalf;
    Fill(src, 1, alpha);
    Fill(ours, 2, false);
    // Both destinations start out equal, because blending reads them and the comparison also
    // covers the pixels the blit must leave alone.
    std::memcpy(theirs.bits, ours.bits, 48 * 48 * 4);

    pixman_region32_t clip;
    pixman_region32_init_rect(&clip, 0, 0, 48, 48);
    if (c.clip) {
      // CreateRectRgn takes right and bottom edges, pixman a width and height: (2, 3, 37, 33) here
      // is 35 x 30 at (2, 3) below.
      HRGN outer = CreateRectRgn(2, 3, 37, 33);
      HRGN hole = CreateRectRgn(10, 10, 20, 20);
      CombineRgn(outer, outer, hole, RGN_DIFF);
      SelectClipRgn(ours.dc, outer);
      // SelectClipRgn works on a copy of the region, so both handles can go before the blit.
      DeleteObject(outer);
      DeleteObject(hole);
      pixman_region32_t inner, holeRegion;
      pixman_region32_init_rect(&inner, 2, 3, 35, 30);
      pixman_region32_init_rect(&holeRegion, 10, 10, 10, 10);
      pixman_region32_subtract(&clip, &inner, &holeRegion);
      pixman_region32_fini(&inner);
      pixman_region32_fini(&holeRegion);
    }
    // Set up for each kind of case, as the pixman side reads SourceConstantAlpha again to decide
    // whether it needs a mask.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, 0};
    switch (c.kind) {
      case Kind::Copy: ASSERT_TRUE(BitBlt(ours.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, SRCCOPY)); break;
      case Kind::Stretch:
      case Kind::Halftone:
        SetStretchBltMode(ours.dc, c.kind == Kind::Halftone ? HALFTONE : COLORONCOLOR);
        ASSERT_TRUE(StretchBlt(ours.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
        break;
      case Kind::ConstAlpha:
        blend.SourceConstantAlpha = 100;
        ASSERT_TRUE(AlphaBlend(ours.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, blend));
        break;
      case Kind::PixelAlpha:
      case Kind::PixelAlphaHalf:
        blend.AlphaFormat = AC_SRC_ALPHA;
        blend.SourceConstantAlpha = c.kind == Kind::PixelAlphaHalf ? 128 : 255;
        ASSERT_TRUE(AlphaBlend(ours.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, blend));
        break;
    }

    // pixman: destination pixel -> source coordinate through one transform.
    int x0 = std::min(c.dx, c.dx + c.dw), y0 = std::min(c.dy, c.dy + c.dh);
    int w = std::abs(c.dw), h = std::abs(c.dh);
    // The unsigned destination span [x0, x0 + w) walks the source from its start edge with a signed step.
    double stepX = (c.dw > 0 ? 1.0 : -1.0) * c.sw / w, stepY = (c.dh > 0 ? 1.0 : -1.0) * c.sh / h;
    // A mirrored destination starts reading at the far source edge. For "mirror x" the step is -1
    // and the origin 16, so the offset below is 16 - 14 * -1 = 30; the centre of column 14 maps to
    // 30 - 14.5 = 15.5, which is source column 15.
    double originX = c.dw > 0 ? c.sx : c.sx + c.sw, originY = c.dh > 0 ? c.sy : c.sy + c.sh;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = Fixed(stepX);
    t.matrix[0][2] = Fixed(originX - x0 * stepX);
    t.matrix[1][1] = Fixed(stepY);
    t.matrix[1][2] = Fixed(originY - y0 * stepY);
    // The x8 format makes pixman take the source as opaque, since a constant-alpha blend does not
    // look at the source's alpha byte.
    pixman_image_t* s = src.Wrap(c.kind == Kind::ConstAlpha ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8);
    pixman_image_set_transform(s, &t);
    std::vector<pixman_fixed_t> params;
    if (c.kind == Kind::Halftone) {
      int n = 0;
      // The box is as wide as the step, so halving averages two source pixels along each axis. The
      // sizes are absolute because mirroring only changes the step's sign.
      pixman_fixed_t* p = pixman_filter_create_separable_convolution(
          &n, Fixed(std::fabs(stepX)), Fixed(std::fabs(stepY)), PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX,
          PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 8, 8);
      pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, p, n);
      // pixman keeps its own copy of the filter parameters, so the allocated block is released
      // here.
      free(p);
    } else {
      pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    }
    pixman_image_t* d = theirs.Wrap();
    pixman_image_set_clip_region32(d, &clip);
    pixman_image_t* mask = nullptr;
    pixman_op_t op = PIXMAN_OP_SRC;
    if (c.kind == Kind::ConstAlpha || c.kind == Kind::PixelAlpha || c.kind == Kind::PixelAlphaHalf) {
      op = PIXMAN_OP_OVER;
      // Multiplying by 257 widens 8 bits to pixman's 16 without loss at the ends: 100 becomes
      // 25700 and 255 becomes 65535. Only the mask's alpha matters.
      pixman_color_t m{0, 0, 0, static_cast<uint16_t>(blend.SourceConstantAlpha * 257)};
      if (blend.SourceConstantAlpha != 255) mask = pixman_image_create_solid_fill(&m);
    }
    // The source position is the destination position (x0, y0), because the transform already maps
    // destination coordinates to source ones. Passing 0, 0 would shift the samples.
    pixman_image_composite32(op, s, mask, d, x0, y0, 0, 0, x0, y0, w, h);
    if (mask) pixman_image_unref(mask);
    pixman_image_unref(s);
    pixman_image_unref(d);
    pixman_region32_fini(&clip);

    int tolerance = c.kind == Kind::Halftone ? 1 : 0;
    int bad = 0;
    // Stops after five bad pixels to keep the log readable; the break below counts a pixel once
    // however many channels differ.
    for (int i = 0; i < 48 * 48 && bad < 5; ++i) {
      for (int shift : {0, 8, 16, 24}) {
        if (std::abs(Channel(ours.bits[i], shift) - Channel(theirs.bits[i], shift)) > tolerance) {
          ADD_FAILURE() << "pixel (" << i % 48 << ", " << i / 48 << ") ours " << std::hex << ours.bits[i]
                        << " pixman " << theirs.bits[i];
          ++bad;
          break;
        }
      }
    }
  }
}

// The blend rule as a per-pixel loop: x·a/255 to nearest, saturating add. The blends must give
// exactly this, whichever path (pixman, four pixels at a time, one by one) takes a rectangle.
uint32_t MulByte(uint32_t x, uint32_t a) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16, 24}) {
    uint32_t t = ((x >> shift) & 0xFF) * a + 0x80;
    out |= (((t + (t >> 8)) >> 8) & 0xFF) << shift;
  }
  return out;
}
// Each channel is clamped on its own, so an overflow cannot carry into its neighbour.
uint32_t AddBytes(uint32_t x, uint32_t y) {
  uint32_t out = 0;
  for (int shift : {0, 8, 16, 24}) out |= std::min<uint32_t>(255, ((x >> shift) & 0xFF) + ((y >> shift) & 0xFF)) << shift;
  return out;
}
// Without per-pixel alpha the source counts as opaque and the two weights are alpha and 255 -
// alpha. With it, the premultiplied source is scaled first and the destination's weight comes from
// the scaled alpha: source alpha 128 under constant 128 gives 64, leaving the destination 191.
uint32_t ScalarBlend(uint32_t src, uint32_t dst, unsigned alpha, bool perPixel) {
  if (!perPixel) return AddBytes(MulByte(src | 0xFF000000u, alpha), MulByte(dst, 255 - alpha));
  const uint32_t s = MulByte(src, alpha);
  return AddBytes(s, MulByte(dst, 255 - (s >> 24)));
}

TEST(BlitTest, AlphaBlendsEqualTheScalarLoopForEveryPath) {
  struct Shape {
    const char* name;
    int dx, dy, dw, dh, sx, sy, sw, sh;
    bool bottomUp;  // the destination's rows bottom to top
  };
  static constexpr Shape kShapes[] = {
      {"one to one", 3, 2, 37, 29, 1, 4, 37, 29, false},
      {"one to one, rows bottom up", 0, 0, 40, 40, 0, 0, 40, 40, true},
      {"stretched by three halves", 1, 1, 45, 30, 2, 0, 30, 20, false},
      {"past the source's edge", 30, 30, 30, 30, 25, 25, 30, 30, false},
  };
  // Both ends of the range, their neighbours and the two values around the middle, where rounding
  // and shortcuts for clear or opaque blends would show.
  static constexpr unsigned kAlphas[] = {0, 1, 100, 127, 128, 254, 255};
  for (const Shape& shape : kShapes) {
    for (bool perPixel : {false, true}) {
      for (unsigned alpha : kAlphas) {
        SCOPED_TRACE(std::string(shape.name) + (perPixel ? ", per-pixel" : ", constant") + " alpha " +
                     std::to_string(alpha));
        Canvas src(40, 40), ours(64, 64), before(64, 64);
        Fill(src, alpha + 11, perPixel);
        if (perPixel) {
          // Runs of opaque and of clear pixels too, which the vector loops pass on whole.
          for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 10; ++x) src.bits[y * 40 + x] |= 0xFF000000u;
            for (int x = 10; x < 20; ++x) src.bits[y * 40 + x] = 0;
          }
        }
        if (!perPixel) {
          // Scrambles only the alpha byte, which Fill left at 255. A constant-alpha blend has to
          // ignore it, so a path that reads it would miss the expected value.
          for (int i = 0; i < 40 * 40; ++i) src.bits[i] ^= (static_cast<uint32_t>(i) * 2654435761u) & 0xFF000000u;
        }
        // The destination has varied alpha as well, so the blend's result in the alpha channel is
        // tested along with the colours.
        Fill(ours, alpha + 12, true);
        HDC target = ours.dc;
        HBITMAP bottomUp = nullptr;
        HGDIOBJ old = nullptr;
        uint32_t* rows = nullptr;
        if (shape.bottomUp) {
          BITMAPINFO info{};
          info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
          info.bmiHeader.biWidth = 64;
          // A positive height stores the bottom row first, so picture row y sits at memory row 63
          // - y and the copies in and out turn the rows over.
          info.bmiHeader.biHeight = 64;
          info.bmiHeader.biPlanes = 1;
          info.bmiHeader.biBitCount = 32;
          void* p = nullptr;
          bottomUp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
          rows = static_cast<uint32_t*>(p);
          for (int y = 0; y < 64; ++y) std::memcpy(rows + (63 - y) * 64, ours.bits + y * 64, 64 * 4);
          target = CreateCompatibleDC(nullptr);
          old = SelectObject(target, bottomUp);
        }
        // The expected value depends on the destination before the blend, which AlphaBlend
        // overwrites.
        std::memcpy(before.bits, ours.bits, 64 * 64 * 4);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), static_cast<BYTE>(perPixel ? AC_SRC_ALPHA : 0)};
        ASSERT_TRUE(AlphaBlend(target, shape.dx, shape.dy, shape.dw, shape.dh, src.dc, shape.sx, shape.sy, shape.sw,
                               shape.sh, blend));
        if (shape.bottomUp) {
          // Brought back to top-down order so that one comparison loop serves both layouts.
          for (int y = 0; y < 64; ++y) std::memcpy(ours.bits + y * 64, rows + (63 - y) * 64, 64 * 4);
          SelectObject(target, old);
          DeleteDC(target);
          DeleteObject(bottomUp);
        }
        int bad = 0;
        for (int y = 0; y < 64 && bad < 5; ++y) {
          for (int x = 0; x < 64 && bad < 5; ++x) {
            // Nearest sampling at pixel centres, the lower pixel on a boundary.
            const int i = x - shape.dx, j = y - shape.dy;
            // This is the centre's source position rounded up, minus one, in integers. With 30
            // source pixels over 45, i = 1 has its centre exactly at 1.0 and (90 + 89) / 90 - 1 =
            // 0 picks the lower pixel; i = 2 gives (150 + 89) / 90 - 1 = 1.
            const int sx = shape.sx + ((2 * i + 1) * shape.sw + 2 * shape.dw - 1) / (2 * shape.dw) - 1;
            const int sy = shape.sy + ((2 * j + 1) * shape.sh + 2 * shape.dh - 1) / (2 * shape.dh) - 1;
            // Destination pixels whose sample falls outside the 40 x 40 source must keep their old
            // value. In the last shape the source starts at 25, so just 15 x 15 of the 30 x 30
            // pixels change.
            const bool inside = i >= 0 && j >= 0 && i < shape.dw && j < shape.dh && sx < 40 && sy < 40;
            const uint32_t was = before.bits[y * 64 + x];
            const uint32_t expected = inside ? ScalarBlend(src.bits[sy * 40 + sx], was, alpha, perPixel) : was;
            const uint32_t got = ours.bits[y * 64 + x];
            if (got != expected) {
              ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << got << " instead of " << expected;
              ++bad;
            }
          }
        }
      }
    }
  }
}

// State bitmaps go on with their key colour left out, stretched by the control's world transform.
TEST(BlitTest, TransparentBltUnderTheWorldTransform) {
  Canvas icon(4, 4), ours(16, 16);
  const uint32_t key = 0xFFFF00FFu, dot = 0xFF102030u, under = 0xFF777777u;
  for (int i = 0; i < 16; ++i) icon.bits[i] = (i % 5 == 0) ? dot : key;  // the diagonal
  for (int i = 0; i < 16 * 16; ++i) ours.bits[i] = under;
  // SetWorldTransform fails unless the DC is in advanced mode, so this comes first.
  SetGraphicsMode(ours.dc, GM_ADVANCED);
  XFORM scale{2, 0, 0, 2, 0, 0};
  SetWorldTransform(ours.dc, &scale);
  // Logical 4 x 4 at (1, 1), stretched from 4 x 4: 8 x 8 pixels at (2, 2).
  ASSERT_TRUE(TransparentBlt(ours.dc, 1, 1, 4, 4, icon.dc, 0, 0, 4, 4, RGB(255, 0, 255)));
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      bool inside = x >= 2 && x < 10 && y >= 2 && y < 10;
      // Halving the offset gives the icon's cell: (5, 4) becomes (1, 1), on the diagonal. The
      // inside test has to come first, since -1 / 2 is 0 and would put column 1 in the first cell.
      bool onDiagonal = inside && (x - 2) / 2 == (y - 2) / 2;
      EXPECT_EQ(ours.bits[y * 16 + x], onDiagonal ? dot : under) << x << "," << y;
    }
  }
  EXPECT_FALSE(TransparentBlt(ours.dc, 0, 0, -4, 4, icon.dc, 0, 0, 4, 4, 0)) << "no mirroring here";
}

// Source and destination share pixels 2 to 5. Copying upwards one by one would read pixels already
// overwritten and repeat 0, 1, 0, 1, 0, 1 where 0 to 5 is expected.
TEST(BlitTest, OverlappingCopyWithinOneSurface) {
  Canvas c(8, 1);
  for (int i = 0; i < 8; ++i) c.bits[i] = 0xFF000000u | static_cast<uint32_t>(i);
  ASSERT_TRUE(BitBlt(c.dc, 2, 0, 6, 1, c.dc, 0, 0, SRCCOPY));
  for (int i = 2; i < 8; ++i) EXPECT_EQ(c.bits[i] & 0xFF, static_cast<uint32_t>(i - 2));
}

// A spinner turns per-pixel alpha bitmaps about the design centre through the world transform;
// every device pixel samples through the inverse transform, as pixman does.
TEST(BlitTest, RotatedAlphaBlendMatchesPixman) {
  struct RotationCase {
    const char* name;
    double degrees;
    double maxMismatchShare;  // pixman's 16.16 fixed point may round a boundary pixel differently
  };
  const RotationCase cases[] = {{"quarter turn", 90, 0}, {"half turn", 180, 0}, {"thirty degrees", 30, 0.01}};
  for (const RotationCase& rc : cases) {
    SCOPED_TRACE(rc.name);
    Canvas src(24, 24), ours(48, 48), theirs(48, 48);
    Fill(src, 7, true);
    Fill(ours, 8, false);
    std::memcpy(theirs.bits, ours.bits, 48 * 48 * 4);
    double a = rc.degrees * M_PI / 180;
    double cs = std::cos(a), sn = std::sin(a);
    // cos and sin of these angles are not exactly 0 in floating point. Exact values keep the
    // sample points at pixel centres, which is what lets the two turns demand no mismatch at all.
    if (rc.degrees == 90) cs = 0, sn = 1;
    if (rc.degrees == 180) cs = -1, sn = 0;
    // The offset of 24 puts the logical origin at the canvas centre, and the blit from -12 to 12
    // is centred on that origin, so the picture turns about its own middle.
    XFORM x{static_cast<FLOAT>(cs), static_cast<FLOAT>(sn), static_cast<FLOAT>(-sn), static_cast<FLOAT>(cs), 24, 24};
    ASSERT_TRUE(SetGraphicsMode(ours.dc, GM_ADVANCED));
    ASSERT_TRUE(SetWorldTransform(ours.dc, &x));
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(ours.dc, -12, -12, 24, 24, src.dc, 0, 0, 24, 24, blend));

    // Device -> logical is the inverse rotation about (24, 24); logical -> source adds 12.
    double m11 = x.eM11, m12 = x.eM12, m21 = x.eM21, m22 = x.eM22;
    double det = m11 * m22 - m12 * m21;
    double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = Fixed(i11);
    // XFORM multiplies row vectors and pixman column vectors, so the off-diagonal terms change
    // places. In the quarter turn i21 is 1 and i12 is -1, with offsets -12 and 36: the centre
    // (12.5, 12.5) maps to (0.5, 23.5), source pixel (0, 23).
    t.matrix[0][1] = Fixed(i21);
    t.matrix[0][2] = Fixed(-(24 * i11 + 24 * i21) + 12);
    t.matrix[1][0] = Fixed(i12);
    t.matrix[1][1] = Fixed(i22);
    t.matrix[1][2] = Fixed(-(24 * i12 + 24 * i22) + 12);
    pixman_image_t* s = src.Wrap();
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_t* d = theirs.Wrap();
    // Covers the whole canvas: samples outside the source are transparent in pixman, and OVER
    // leaves the destination as it was there.
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, 48, 48);
    pixman_image_unref(s);
    pixman_image_unref(d);
    int mismatches = 0;
    for (int i = 0; i < 48 * 48; ++i) mismatches += ours.bits[i] != theirs.bits[i];
    // The share is cut to whole pixels: 0.01 of 2304 allows 23, and the quarter and half turns
    // allow none.
    EXPECT_LE(mismatches, static_cast<int>(rc.maxMismatchShare * 48 * 48)) << mismatches << " pixels differ";
  }
}

}  // namespace
