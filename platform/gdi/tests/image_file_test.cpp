// Other picture formats through gdk-pixbuf, files ImageMagick writes; a thumbnail scaled with
// bicubic sampling keeps its edges; threads make thumbnails and measure text side by side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi_image.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/tests/test_surface.h"
#include "platform/testing/process_home.h"

namespace {

std::filesystem::path ImageScratch() {
  static std::filesystem::path home = MakeProcessHome("gdi-image-test");
  return home;
}

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

TEST(ImageFileTest, DecodesWhatImageMagickWrites) {
  // Left half red, right half blue: survives every format's compression within a margin.
  const std::string base = (ImageScratch() / "halves").string();
  ASSERT_EQ(RunCommand("convert -size 20x10 xc:red -size 20x10 xc:blue +append '" + base + ".png' 2>/dev/null"), 0);
  struct Case {
    const char* extension;
    int tolerance;
  } cases[] = {{"png", 0}, {"jpg", 40}, {"gif", 0}, {"tif", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    std::string file = base + "." + c.extension;
    if (std::string(c.extension) != "png") {
      ASSERT_EQ(RunCommand("convert '" + base + ".png' '" + file + "' 2>/dev/null"), 0);
    }
    HBITMAP b = GdiLoadImageFile(file);
    ASSERT_NE(b, nullptr);
    BITMAP bm;
    GetObject(b, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 40);
    EXPECT_EQ(bm.bmHeight, 10);
    const auto* px = static_cast<const uint32_t*>(bm.bmBits);
    uint32_t left = px[5 * 40 + 5], right = px[5 * 40 + 35];
    EXPECT_NEAR(static_cast<int>((left >> 16) & 0xFF), 255, c.tolerance);
    EXPECT_NEAR(static_cast<int>(left & 0xFF), 0, c.tolerance);
    EXPECT_NEAR(static_cast<int>(right & 0xFF), 255, c.tolerance);
    DeleteObject(b);
  }
  std::string junk = (ImageScratch() / "junk.png").string();
  FILE* f = std::fopen(junk.c_str(), "wb");
  std::fputs("not a picture", f);
  std::fclose(f);
  EXPECT_EQ(GdiLoadImageFile(junk), nullptr);
  Gdiplus::Bitmap bad(std::u16string(junk.begin(), junk.end()).c_str());
  EXPECT_NE(bad.GetLastStatus(), Gdiplus::Ok);
}

// A grey PNG of `width` x `height`: its header only, or every row (all black, so the file stays
// small however many pixels it names).
void WriteBlackPng(const std::string& path, png_uint_32 width, png_uint_32 height, bool rows) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ASSERT_TRUE(png && info);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_user_limits(png, width, height);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    if (rows) {
      const std::vector<png_byte> row(width, 0);
      for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, row.data());
      png_write_end(png, nullptr);
    }
  } else {
    ADD_FAILURE() << "libpng could not write " << path;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// Pictures whose header names more pixels than the bound are refused, whole or cut short: the
// decoder is stopped at the header, before it takes memory for them.
TEST(ImageFileTest, PicturesOverThePixelBoundAreRefused) {
  ASSERT_GT(int64_t{10001} * 10000, kMaxPicturePixels);
  ASSERT_LT(int64_t{10001} * 10000, int64_t{1} << 28);  // under the bound this reader used to keep
  struct Case {
    const char* name;
    png_uint_32 width, height;
    bool rows;
  } cases[] = {
      {"whole_over_bound.png", 10001, 10000, true},
      {"header_over_bound.png", 10001, 10000, false},
      {"header_wide.png", 1000000, 1, false},
      {"header_huge.png", 60000, 60000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (ImageScratch() / c.name).string();
    WriteBlackPng(file, c.width, c.height, c.rows);
    HBITMAP b = GdiLoadImageFile(file);
    EXPECT_EQ(b, nullptr);
    if (b) DeleteObject(b);
  }
  // A picture of the same kind within the bound still loads.
  const std::string small = (ImageScratch() / "black_small.png").string();
  WriteBlackPng(small, 300, 200, true);
  HBITMAP b = GdiLoadImageFile(small);
  ASSERT_NE(b, nullptr);
  BITMAP bm{};
  GetObject(b, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 300);
  EXPECT_EQ(bm.bmHeight, 200);
  EXPECT_EQ(static_cast<const uint32_t*>(bm.bmBits)[150 * 300 + 100], 0xFF000000u);
  DeleteObject(b);
}

// A FIFO named like a picture is refused without being opened, so the player cannot block on
// it. A writer thread waits to open the other end: a loader that opened the FIFO would meet it.
TEST(ImageFileTest, AFifoNamedLikeAPictureIsNeverOpened) {
  for (const char* name : {"fifo.bmp", "fifo.png"}) {
    SCOPED_TRACE(name);
    const std::string fifo = (ImageScratch() / name).string();
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> releasing{false};
    std::atomic<bool> openedByLoader{false};
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);  // waits for a reader
      if (!releasing) openedByLoader = true;
      if (fd >= 0) close(fd);
    });
    EXPECT_EQ(GdiLoadImageFile(fifo), nullptr);
    releasing = true;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer's open return
    writer.join();
    if (reader >= 0) close(reader);
    EXPECT_FALSE(openedByLoader);
    std::remove(fifo.c_str());
  }
}

// Found by fuzzing: gdk-pixbuf sizes a GIF by its logical screen, then takes memory for each
// frame's own size. A 16 x 12 screen with an 18004 x 14381 frame (259 MB of colour indices, 14 s
// under the sanitizers) is refused before it is decoded. The cap on one allocation makes the old
// way fail here, not just slowly.
TEST(ImageFileTest, GifFrameOverThePixelBoundIsRefusedBeforeItIsDecoded) {
  constexpr unsigned char kGif[] = {
      'G', 'I', 'F', '8', '9', 'a',  //
      0x10, 0x00, 0x0C, 0x00,        // logical screen 16 x 12
      0x80, 0x00, 0x00,              // a global colour table of two entries
      0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF,              // stray bytes, which the decoder passes over
      0x2C,                    // image
      0x00, 0x00, 0x00, 0x00,  // left, top
      0x54, 0x46, 0x2D, 0x38,  // 18004 x 14381
      0x00,                    // no local colour table
      0x02, 0x02, 0x4C, 0x01, 0x00,  // LZW code size, one data block, end of blocks
      0x3B};                         // trailer
  const std::string file = (ImageScratch() / "frame_over_bound.gif").string();
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kGif, 1, sizeof kGif, f);
    std::fclose(f);
  }
  ASSERT_GT(int64_t{18004} * 14381, kMaxPicturePixels);
  const char* kept = std::getenv("ASAN_OPTIONS");
  const std::string before = kept != nullptr ? kept : "";
  setenv("ASAN_OPTIONS", (before + ":max_allocation_size_mb=128:allocator_may_return_null=0").c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(GdiLoadImageFile(file) == nullptr ? 0 : 1), ::testing::ExitedWithCode(0), "");
  if (kept != nullptr) {
    setenv("ASAN_OPTIONS", before.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

// A quick PNG is compressed less, never changed: both read back to the same pixels, with alpha
// and without, and the opaque ones to the picture itself.
TEST(ImageFileTest, QuickAndSmallPngsHoldTheSamePixels) {
  TestSurface s(37, 23);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const uint32_t a = (x * 7 + y * 13) % 3 == 0 ? 255u : static_cast<uint32_t>((x * 29 + y * 3) & 0xFF);
      const uint32_t c = static_cast<uint32_t>((x * 11) & 0xFF) * a / 255;  // premultiplied, as surfaces hold it
      s.bits[y * s.width + x] = (a << 24) | (c << 16) | (static_cast<uint32_t>(y * 9 & 0xFF) * a / 255 << 8) | (c / 2);
    }
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
    std::vector<uint32_t> read[2];
    for (const PngEffort effort : {PngEffort::Small, PngEffort::Quick}) {
      const std::string file = (ImageScratch() / (effort == PngEffort::Quick ? "quick.png" : "small.png")).string();
      ASSERT_TRUE(GdiSavePng(s.bitmap, file, alpha, effort));
      EXPECT_EQ(RunCommand("identify -regard-warnings '" + file + "' > /dev/null 2>&1"), 0) << "ImageMagick reads it";
      HBITMAP back = GdiLoadImageFile(file);
      ASSERT_NE(back, nullptr);
      BITMAP bm{};
      GetObject(back, sizeof bm, &bm);
      ASSERT_EQ(bm.bmWidth, s.width);
      const auto* bits = static_cast<const uint32_t*>(bm.bmBits);
      read[effort == PngEffort::Quick].assign(bits, bits + s.width * s.height);
      DeleteObject(back);
    }
    EXPECT_EQ(read[0], read[1]);
    if (!alpha)
      for (int i = 0; i < s.width * s.height; ++i)
        ASSERT_EQ(read[1][i] & 0xFFFFFFu, s.bits[i] & 0xFFFFFFu) << "pixel " << i;
  }
}

// A picture saved to a name that is a device or a pipe (/dev/null, a FIFO a tool reads from) is
// written to it: the name is not replaced by a regular file.
TEST(ImageFileTest, APngSavedToAPipeIsWrittenThroughIt) {
  TestSurface s(8, 6);
  const std::string fifo = (ImageScratch() / "pipe.png").string();
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  std::string got;
  std::thread reader([&] {
    // Until the writer has come and gone (a reader that never sees one gives up).
    bool writer = false;
    for (int waits = 0; waits < 200; ++waits) {
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, 25);
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        got.append(buffer, static_cast<size_t>(n));
        writer = true;
      } else if (n == 0 && writer) {
        break;
      }
    }
  });
  const bool saved = GdiSavePng(s.bitmap, fifo, false, PngEffort::Quick);
  reader.join();
  ::close(fd);
  EXPECT_TRUE(saved);
  struct stat kept {};
  ASSERT_EQ(::stat(fifo.c_str(), &kept), 0);
  EXPECT_TRUE(S_ISFIFO(kept.st_mode)) << "the pipe was replaced";
  EXPECT_EQ(got.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  ::unlink(fifo.c_str());
}

TEST(ImageFileTest, BicubicThumbnailKeepsSolidEdges) {
  using namespace Gdiplus;
  Bitmap source(64, 48, PixelFormat32bppARGB);
  {
    Graphics g(&source);
    SolidBrush green(Color(255, 0, 200, 0));
    g.FillRectangle(&green, RectF(0, 0, 64, 48));
  }
  Bitmap thumb(16, 12, PixelFormat16bppRGB565);
  {
    Graphics g(&thumb);
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    ASSERT_EQ(g.DrawImage(&source, 0.0f, 0.0f, 16.0f, 12.0f), Ok);
  }
  for (auto [x, y] : {std::pair{0, 0}, std::pair{15, 11}, std::pair{8, 6}}) {
    Color c;
    thumb.GetPixel(x, y, &c);
    EXPECT_EQ(c.GetA(), 255);
    EXPECT_NEAR(c.GetG(), 202, 2) << "corner " << x << "," << y << " does not fade";
    EXPECT_EQ(c.GetR(), 0);
  }
}

TEST(ImageFileTest, ThreadsDrawAndMeasureSideBySide) {
  std::vector<std::thread> threads;
  std::vector<int> widths(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &widths] {
      for (int i = 0; i < 20; ++i) {
        TestSurface s(64, 32);
        HGDIOBJ pen = SelectObject(s.dc, GetStockObject(WHITE_PEN));
        Rectangle(s.dc, 1, 1, 30, 30);
        SelectObject(s.dc, pen);
        SIZE size;
        GetTextExtentPoint32(s.dc, u"0000", 4, &size);
        widths[static_cast<size_t>(t)] = size.cx;
        Gdiplus::Bitmap thumb(16, 8);
        Gdiplus::Graphics g(&thumb);
        Gdiplus::Font font(u"Arial", 8);
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, 255, 255, 255));
        g.DrawString(u"7", -1, &font, Gdiplus::RectF(0, 0, 16, 8), nullptr, &brush);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int w : widths) EXPECT_EQ(w, widths[0]);
  EXPECT_GT(widths[0], 0);
  EXPECT_TRUE(DeleteObject(CreateSolidBrush(0)));
}

}  // namespace
