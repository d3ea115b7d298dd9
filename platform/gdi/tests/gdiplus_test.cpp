// The GDI+ subset: the OSD's layered road (colour-key ranges, 0.8 alpha, gradient bar, XOR clip),
// text geometry, pixel formats, bitmaps from GDI objects, encoders read back by gdk-pixbuf.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>
#include <string>

#include "platform/gdi/gdiplus.h"
#include "platform/gdi/tests/test_surface.h"
#include "platform/testing/process_home.h"

using namespace Gdiplus;

namespace {

// Pictures are built in memory, drawn through Graphics onto a TestSurface or a Bitmap, and read
// back pixel by pixel, with small tolerances where blending or gradients round. The encoder tests
// save into one scratch directory, made on the first call here and kept for the life of the
// process, and have gdk-pixbuf or the identify command read the files. EncoderFor supplies the
// CLSID that Save needs for a given MIME type. Where a Graphics draws into a Bitmap, it lives in
// an inner block, so it is gone before that bitmap is read or saved.
std::filesystem::path Scratch() {
  static std::filesystem::path home = MakeProcessHome("gdiplus-test");
  return home;
}

// An identity matrix leaves colours alone; element [3][3] multiplies alpha. With 0.8, an opaque
// 255 becomes 204.
ColorMatrix AlphaScale(REAL a) {
  ColorMatrix m{};
  for (int i = 0; i < 5; ++i) m.m[i][i] = 1;
  m.m[3][3] = a;
  return m;
}

// The largest difference over the three channels, so one limit bounds them all: (10, 20, 30)
// against (11, 20, 27) gives 3.
int Diff(COLORREF a, COLORREF b) {
  return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                   std::abs(GetBValue(a) - GetBValue(b))});
}

// The colour range low to high includes both ends; pixel is the single colour that fills the
// source picture.
struct KeyCase {
  const char* name;
  Color low, high;
  COLORREF pixel;
  bool keyedOut;
};

TEST(GdiplusTest, ColourKeyRangeAndEightyPercentAlpha) {
  // A pixel is keyed out only when all three channels lie in the range: RGB(91, 10, 10) stays
  // because its red alone exceeds 90.
  const KeyCase cases[] = {
      {"logo: black is out", Color(0, 0, 0), Color(90, 90, 90), RGB(0, 0, 0), true},
      {"logo: dark grey is out", Color(0, 0, 0), Color(90, 90, 90), RGB(90, 90, 90), true},
      {"logo: one channel above", Color(0, 0, 0), Color(90, 90, 90), RGB(91, 10, 10), false},
      {"logo: bright", Color(0, 0, 0), Color(90, 90, 90), RGB(200, 100, 50), false},
      {"mark: magenta is out", Color(255, 0, 255), Color(255, 0, 255), RGB(255, 0, 255), true},
      {"mark: near magenta stays", Color(255, 0, 255), Color(255, 0, 255), RGB(254, 0, 255), false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestSurface picture(4, 4, c.pixel);
    Bitmap logo(picture.bitmap, nullptr);
    ASSERT_EQ(logo.GetLastStatus(), Ok);
    const COLORREF under = RGB(20, 200, 240);
    TestSurface target(8, 8, under);
    Graphics g(target.dc);
    ImageAttributes attributes;
    attributes.SetColorKey(c.low, c.high);
    ColorMatrix m = AlphaScale(0.8f);
    attributes.SetColorMatrix(&m);
    // The 4 by 4 source maps to 4 by 4 pixels, and nearest neighbour keeps neighbouring colours
    // from mixing, so the key sees exact values.
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    ASSERT_EQ(g.DrawImage(&logo, RectF(2, 2, 4, 4), 0, 0, 4, 4, UnitPixel, &attributes), Ok);
    COLORREF got = target.At(3, 3);
    if (c.keyedOut) {
      EXPECT_EQ(got, under);
    } else {
      // Source at 0.8 over the background at 0.2: RGB(200, 100, 50) over RGB(20, 200, 240) gives
      // (164, 120, 88). One step either way is allowed for rounding.
      COLORREF expected = RGB(static_cast<BYTE>(std::lround(GetRValue(c.pixel) * 0.8 + GetRValue(under) * 0.2)),
                              static_cast<BYTE>(std::lround(GetGValue(c.pixel) * 0.8 + GetGValue(under) * 0.2)),
                              static_cast<BYTE>(std::lround(GetBValue(c.pixel) * 0.8 + GetBValue(under) * 0.2)));
      EXPECT_LE(Diff(got, expected), 1) << std::hex << got << " vs " << expected;
    }
    EXPECT_EQ(target.At(1, 1), under) << "outside the destination";
  }
}

TEST(GdiplusTest, SourceRectangleInPointsCoversMoreThanTheImage) {
  // The platform converts a source rectangle in points at 96 dpi: w points are 4w/3 pixels, so
  // the image fills three quarters of the destination and the rest stays untouched.
  TestSurface picture(30, 30, RGB(255, 255, 255));
  Bitmap image(picture.bitmap, nullptr);
  TestSurface target(40, 40, 0);
  Graphics g(target.dc);
  g.SetInterpolationMode(InterpolationModeNearestNeighbor);
  // 30 points are 40 source pixels, drawn one to one onto 40 target pixels; the 30-pixel image
  // therefore ends at 30.
  g.DrawImage(&image, RectF(0, 0, 40, 40), 0, 0, 30, 30, UnitPoint);
  RECT ink = target.Ink(0);
  EXPECT_EQ(ink.right, 30);
  EXPECT_EQ(ink.bottom, 30);
}

TEST(GdiplusTest, VolumeBarGradientAndXorClip) {
  TestSurface target(20, 40, 0);
  Graphics g(target.dc);
  // Color takes alpha first. The brush rectangle equals the filled one, so the ramp runs exactly
  // once from top to bottom.
  LinearGradientBrush bar(RectF(0, 0, 10, 40), Color(255, 255, 240, 0), Color(255, 248, 163, 20),
                          LinearGradientModeVertical);
  ASSERT_EQ(g.FillRectangle(&bar, RectF(0, 0, 10, 40)), Ok);
  EXPECT_LE(Diff(target.At(5, 0), RGB(255, 240, 0)), 2);
  // The end colour belongs to the far edge at 40, so row 39 falls slightly short of it: green is
  // about 240 - 77 · 39/40 = 165, within the tolerance.
  EXPECT_LE(Diff(target.At(5, 39), RGB(248, 163, 20)), 2);
  COLORREF middle = target.At(5, 20);
  EXPECT_NEAR(GetGValue(middle), (240 + 163) / 2, 3);
  EXPECT_EQ(target.At(10, 20), 0u);

  // A volume of 0: an empty gradient rectangle cannot be made and nothing is filled.
  LinearGradientBrush empty(RectF(0, 0, 0, 10), Color(255, 255, 0, 0), Color(255, 0, 0, 255),
                            LinearGradientModeVertical);
  // The constructor returns no status, so the failure shows up in the fill that uses the brush.
  EXPECT_NE(g.FillRectangle(&empty, RectF(0, 0, 0, 10)), Ok);

  TestSurface camera(40, 40, 0);
  Graphics h(camera.dc);
  GraphicsPath hole;
  hole.AddEllipse(10, 10, 20, 20);
  hole.AddRectangle(RectF(32, 2, 6, 4));
  // A new Graphics clips nothing, so XOR with the path leaves everything except the path. The
  // ellipse and the rectangle do not overlap, so both stay holes.
  h.SetClip(&hole, CombineModeXor);
  SolidBrush white(Color(255, 255, 255, 255));
  h.FillRectangle(&white, RectF(0, 0, 40, 40));
  h.ResetClip();
  EXPECT_EQ(camera.At(20, 20), 0u) << "lens hole";
  EXPECT_EQ(camera.At(34, 3), 0u) << "flash window";
  EXPECT_EQ(camera.At(2, 2), RGB(255, 255, 255));
}

TEST(GdiplusTest, TextGeometry) {
  TestSurface target(200, 60, 0);
  Graphics g(target.dc);
  Font font(u"Segoe UI", 12);  // points: a 16-pixel em
  StringFormat centred;
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  RectF box;
  // A length of -1 means the text ends at its null character.
  ASSERT_EQ(g.MeasureString(u"0000", -1, &font, RectF(0, 0, 200, 60), &centred, &box), Ok);
  // Four digits come to 4 · 1303 / 2048 · 16, about 40.7 pixels; centred in 200, the box starts at
  // about 79.6.
  double digits = 4 * 1303.0 / 2048 * 16;
  EXPECT_NEAR(box.Width, digits, 0.5);
  EXPECT_NEAR(box.X, (200 - digits) / 2, 0.5);
  EXPECT_NEAR(box.Y + box.Height / 2, 30, 0.5);
  SolidBrush white(Color(255, 255, 255, 255));
  ASSERT_EQ(g.DrawString(u"0000", -1, &font, RectF(0, 0, 200, 60), &centred, &white), Ok);
  RECT ink = target.Ink(0);
  // The box has fractional edges, so the left is rounded down and the right up to whole pixels
  // before the ink is held against them.
  EXPECT_GE(ink.left, static_cast<int>(box.X));
  EXPECT_LE(ink.right, static_cast<int>(std::ceil(box.X + box.Width)));
  // A text wider than its rectangle wraps onto further lines.
  RectF narrow;
  // The two groups need over 80 pixels and only 50 are given, so the break falls at the space. Two
  // lines must be clearly taller than the one measured above; 1.5 leaves room for line spacing.
  g.MeasureString(u"0000 0000", -1, &font, RectF(0, 0, 50, 100), nullptr, &narrow);
  EXPECT_GT(narrow.Height, box.Height * 1.5);
}

TEST(GdiplusTest, PixelFormatsAndGdiBitmaps) {
  Bitmap rgb565(4, 4, PixelFormat16bppRGB565);
  {
    Graphics g(&rgb565);
    SolidBrush b(Color(255, 13, 77, 201));
    g.FillRectangle(&b, RectF(0, 0, 4, 4));
  }
  Color c;
  rgb565.GetPixel(1, 1, &c);
  // Low bits are dropped, then the high bits are repeated below to widen again. Red 13 keeps 1 and
  // gives 8; green 77 keeps 19 and gives 76 + 1 = 77; blue 201 keeps 25 and gives 200 + 6 = 206.
  EXPECT_EQ(c.GetR(), 8);
  EXPECT_EQ(c.GetG(), 77);
  EXPECT_EQ(c.GetB(), 206);
  EXPECT_EQ(rgb565.GetPixelFormat(), PixelFormat16bppRGB565);

  Bitmap argb(3, 1, PixelFormat32bppARGB);
  // Pixel 1 is deliberately never set, so it stays fully transparent and must take on the
  // background.
  argb.SetPixel(0, 0, Color(128, 255, 0, 0));
  argb.SetPixel(2, 0, Color(255, 10, 200, 30));
  HBITMAP h = nullptr;
  // Alpha is flattened against the given blue. Half red, 128 of 255, leaves 127 parts of blue. The
  // caller owns the returned bitmap and must delete it.
  ASSERT_EQ(argb.GetHBITMAP(Color(255, 0, 0, 255), &h), Ok);
  TestSurface probe(3, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, h);
  COLORREF p = GetPixel(dc, 0, 0);
  EXPECT_LE(Diff(p, RGB(128, 0, 127)), 1) << "half red over blue";
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255)) << "transparent takes the background";
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(10, 200, 30)) << "opaque keeps its colour";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(h);

  // A packed 8-bit DIB with its colour table.
  struct {
    // The colour table follows the header directly, as BITMAPINFO requires, which makes the later
    // cast valid. RGBQUAD starts with blue, so entry 0 is red and entry 1 is blue.
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
  } info{{sizeof(BITMAPINFOHEADER), 2, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0}, {{0, 0, 255, 0}, {255, 0, 0, 0}}};
  // One row of two index bytes, padded to four. Index 1 comes first, so the left pixel is blue and
  // the right one red.
  const BYTE pixels[4] = {1, 0, 0, 0};
  Bitmap dib(reinterpret_cast<const BITMAPINFO*>(&info), pixels);
  ASSERT_EQ(dib.GetLastStatus(), Ok);
  dib.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetB(), 255);
  dib.GetPixel(1, 0, &c);
  EXPECT_EQ(c.GetR(), 255);

  // Construction never reports a failure directly; a missing file is seen only through
  // GetLastStatus.
  Bitmap missing(u"/nonexistent/picture.png");
  EXPECT_EQ(missing.GetLastStatus(), FileNotFound);
}

TEST(GdiplusTest, EncodersWriteFilesGdkPixbufReads) {
  UINT count = 0, size = 0;
  // The size in bytes exceeds count structures, because the strings they point to are stored
  // behind them. The buffer must outlive every use of codecs.
  ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
  std::vector<BYTE> buffer(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  ASSERT_EQ(GetImageEncoders(count, size, codecs), Ok);
  Bitmap picture(32, 16, PixelFormat24bppRGB);
  {
    Graphics g(&picture);
    LinearGradientBrush b(RectF(0, 0, 32, 16), Color(255, 255, 0, 0), Color(255, 0, 0, 255), LinearGradientModeHorizontal);
    g.FillRectangle(&b, RectF(0, 0, 32, 16));
  }
  std::map<std::u16string, std::string> written;
  for (UINT i = 0; i < count; ++i) {
    std::u16string mime = codecs[i].MimeType;
    // The name has no extension: the CLSID alone selects the format, and gdk-pixbuf recognises it
    // from the content.
    std::string path = (Scratch() / ("out" + std::to_string(i))).string();
    // Each byte becomes one UTF-16 unit, which is correct only for an ASCII path.
    std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(picture.Save(wide.c_str(), &codecs[i].Clsid), Ok);
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pb), 32);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    // The first byte is the red of the top-left pixel. 240 rather than 255 allows for JPEG loss
    // and the reduced colours of GIF.
    EXPECT_GE(px[0], 240) << "left edge is red";
    g_object_unref(pb);
    written[mime] = path;
  }
  EXPECT_EQ(written.size(), 5u);
  EXPECT_TRUE(written.count(u"image/png") && written.count(u"image/jpeg") && written.count(u"image/bmp") &&
              written.count(u"image/tiff") && written.count(u"image/gif"));
  // JPEG quality reaches the encoder.
  CLSID jpeg{};
  for (UINT i = 0; i < count; ++i) {
    if (std::u16string(codecs[i].MimeType) == u"image/jpeg") jpeg = codecs[i].Clsid;
  }
  uintmax_t sizes[2];
  LONG qualities[2] = {5, 100};
  for (int i = 0; i < 2; ++i) {
    // The parameter holds a pointer to the quality, not its value, so the array must stay alive
    // until Save returns.
    EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &qualities[i]}}};
    std::string path = (Scratch() / ("q" + std::to_string(i) + ".jpg")).string();
    std::u16string wide(path.begin(), path.end());
    ASSERT_EQ(picture.Save(wide.c_str(), &jpeg, &params), Ok);
    sizes[i] = std::filesystem::file_size(path);
  }
  EXPECT_LT(sizes[0], sizes[1]);
}

// Asks for the encoder list on each call and returns a copy of the CLSID, since the list's buffer
// dies with the function. An unknown MIME type gives GUID_NULL.
CLSID EncoderFor(const std::u16string& mime) {
  UINT count = 0, size = 0;
  GetImageEncodersSize(&count, &size);
  std::vector<BYTE> buffer(size);
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
  GetImageEncoders(count, size, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType == mime) return codecs[i].Clsid;
  }
  return GUID_NULL;
}

// Noise large enough that the LZW table fills and restarts several times.
TEST(GdiplusTest, GifOfNoiseDecodesToTheColourCube) {
  const int w = 300, h = 200;
  Bitmap noise(w, h, PixelFormat32bppARGB);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // A fixed seed makes the noise the same on every run, and unsigned overflow wraps by
      // definition. The lowest eight bits are left out because they repeat soonest in such a
      // generator.
      seed = seed * 1103515245u + 12345u;
      BYTE a = (x < 10 && y < 10) ? 0 : 255;  // a transparent corner
      noise.SetPixel(x, y, Color(a, static_cast<BYTE>(seed >> 8), static_cast<BYTE>(seed >> 16), static_cast<BYTE>(seed >> 24)));
    }
  }
  CLSID gif = EncoderFor(u"image/gif");
  std::string path = (Scratch() / "noise.gif").string();
  std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(noise.Save(wide.c_str(), &gif), Ok);
  GError* error = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &error);
  ASSERT_NE(pb, nullptr) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(pb), w);
  // The loop below steps four bytes per pixel, which is right only with an alpha channel.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(pb));
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  // Rounds to the nearest of the evenly spaced levels and widens back to 0..255: 100 with 6 levels
  // is (500 + 127) / 255 = 2, then 2 · 255 / 5 = 102. The levels 6 · 7 · 6 make 252 colours, which
  // leaves room in a 256-entry palette for a transparent one.
  auto cube = [](int v, int levels) { return ((v * (levels - 1) + 127) / 255) * 255 / (levels - 1); };
  // Three mismatches end both loops, so a broken encoder does not log 60,000 failures.
  int bad = 0;
  for (int y = 0; y < h && bad < 3; ++y) {
    for (int x = 0; x < w && bad < 3; ++x) {
      const guchar* p = px + y * stride + x * 4;
      Color c;
      noise.GetPixel(x, y, &c);
      // The colour behind a transparent pixel carries no meaning, so only its alpha is compared.
      if (c.GetA() == 0) {
        if (p[3] != 0) ++bad, ADD_FAILURE() << "transparent at " << x << "," << y;
        continue;
      }
      if (p[0] != cube(c.GetR(), 6) || p[1] != cube(c.GetG(), 7) || p[2] != cube(c.GetB(), 6) || p[3] != 255) {
        ++bad;
        ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  }
  g_object_unref(pb);
}

TEST(GdiplusTest, MultiPageTiff) {
  CLSID tiff = EncoderFor(u"image/tiff");
  Bitmap first(20, 10, PixelFormat24bppRGB), second(30, 15, PixelFormat24bppRGB), third(40, 20, PixelFormat24bppRGB);
  std::string path = (Scratch() / "pages.tif").string();
  std::u16string wide(path.begin(), path.end());
  // The parameters point at this variable, so each later assignment changes what the next call
  // asks for. The order matters: the multi-frame Save starts the file, the page calls append to
  // it, and the flush finishes it.
  LONG value = EncoderValueMultiFrame;
  EncoderParameters params{1, {{EncoderSaveFlag, 1, EncoderParameterValueTypeLong, &value}}};
  ASSERT_EQ(first.Save(wide.c_str(), &tiff, &params), Ok);
  value = EncoderValueFrameDimensionPage;
  ASSERT_EQ(first.SaveAdd(&second, &params), Ok);
  ASSERT_EQ(first.SaveAdd(&third, &params), Ok);
  value = EncoderValueFlush;
  ASSERT_EQ(first.SaveAdd(&params), Ok);
  EXPECT_EQ(first.SaveAdd(&params), WrongState) << "already written";
  // The format string prints no newline between pages, so a single fgets gets them all. Error
  // output is merged in, so a complaint from the tool appears in the failed comparison.
  FILE* p = popen(("identify -format '%w x %h;' '" + path + "' 2>&1").c_str(), "r");
  char buf[256] = {};
  ASSERT_NE(fgets(buf, sizeof(buf), p), nullptr);
  pclose(p);
  // The three sizes differ, so this proves the order of the pages as well as their number.
  EXPECT_STREQ(buf, "20 x 10;30 x 15;40 x 20;");
}

}  // namespace
