// Our BMP reader and writer against outside oracles: gdk-pixbuf and ImageMagick read what we
// write; ImageMagick writes the depths and encodings we read; damaged headers give null.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gdi/tests/test_surface.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BMP_TEST_WATCHES_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(BMP_TEST_WATCHES_ALLOCATIONS)
#define BMP_TEST_WATCHES_ALLOCATIONS 1
#endif
#ifdef BMP_TEST_WATCHES_ALLOCATIONS
#include <sanitizer/allocator_interface.h>
#endif

namespace {

std::filesystem::path Scratch() {
  static std::filesystem::path home = MakeProcessHome("gdi-bmp-test");
  return home;
}

// A picture with every channel moving, and alpha when asked (straight).
void Paint(TestSurface& s, bool alpha) {
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      uint32_t a = alpha ? static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) : 0xFF;
      s.bits[y * s.width + x] = (a << 24) | (static_cast<uint32_t>(x * 13 & 0xFF) << 16) |
                                (static_cast<uint32_t>(y * 29 & 0xFF) << 8) | static_cast<uint32_t>((x ^ y) * 7 & 0xFF);
    }
  }
}

TEST(BmpTest, WrittenFilesReadBackThroughGdkPixbufAndIdentify) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "32-bit with alpha" : "24-bit");
    TestSurface s(13, 7);  // odd width: row padding matters
    Paint(s, alpha);
    std::string path = (Scratch() / (alpha ? "a.bmp" : "b.bmp")).string();
    ASSERT_TRUE(GdiSaveBmp(s.bitmap, path, alpha));
    GError* error = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &error);
    ASSERT_NE(pb, nullptr) << (error ? error->message : "");
    ASSERT_EQ(gdk_pixbuf_get_width(pb), 13);
    ASSERT_EQ(gdk_pixbuf_get_height(pb), 7);
    EXPECT_EQ(gdk_pixbuf_get_has_alpha(pb) != 0, alpha);
    int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < 13; ++x) {
        uint32_t v = s.bits[y * 13 + x];
        const guchar* p = px + y * stride + x * channels;
        ASSERT_EQ(p[0], (v >> 16) & 0xFF) << x << "," << y;
        ASSERT_EQ(p[1], (v >> 8) & 0xFF);
        ASSERT_EQ(p[2], v & 0xFF);
        if (alpha) {
          ASSERT_EQ(p[3], v >> 24);
        }
      }
    }
    g_object_unref(pb);
    std::string identify = RunCommand("identify -format '%w %h %z %m' '" + path + "' 2>&1");
    EXPECT_EQ(identify, alpha ? "13 7 8 BMP" : "13 7 8 BMP3") << identify;

    // And our reader gives the same pixels back.
    HBITMAP back = GdiLoadImageFile(path);
    ASSERT_NE(back, nullptr);
    BITMAP bm;
    GetObject(back, sizeof(bm), &bm);
    EXPECT_EQ(std::memcmp(bm.bmBits, s.bits, 13 * 7 * 4), 0);
    DeleteObject(back);
  }
}

TEST(BmpTest, ReadsWhatImageMagickWrites) {
  // Source picture: PNG written by gdk-pixbuf; ImageMagick turns it into each BMP flavour.
  TestSurface s(17, 9);
  Paint(s, false);
  std::string png = (Scratch() / "src.png").string();
  ASSERT_TRUE(GdiSavePng(s.bitmap, png, false));
  struct Case {
    const char* name;
    std::string options;
    int tolerance;  // colour reduction of the low depths
    bool exact;
  } cases[] = {
      {"24-bit", "-type TrueColor BMP3:", 0, true},
      {"24-bit top-down v5", "-type TrueColor -define bmp:format=bmp4 BMP:", 0, true},
      {"32-bit alpha", "-type TrueColorAlpha BMP:", 0, true},
      {"16-bit 565", "-define bmp:subtype=RGB565 BMP:", 8, false},
      {"8-bit palette", "-colors 200 -type Palette BMP3:", 0, false},
      {"8-bit RLE", "-colors 200 -type Palette -compress RLE BMP3:", 0, false},
      {"4-bit palette", "-colors 16 BMP3:", 0, false},
      {"1-bit", "-monochrome BMP3:", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bmp = (Scratch() / "flavour.bmp").string();
    std::string ref = (Scratch() / "flavour-ref.png").string();
    std::filesystem::remove(bmp);
    RunCommand("convert '" + png + "' " + c.options + "'" + bmp + "' 2>&1");
    ASSERT_TRUE(std::filesystem::exists(bmp));
    // ImageMagick's own decoding of its file is the reference for reduced depths.
    RunCommand("convert '" + bmp + "' -define png:color-type=2 'PNG24:" + ref + "' 2>&1");
    HBITMAP ours = GdiLoadImageFile(bmp);
    ASSERT_NE(ours, nullptr);
    HBITMAP theirs = GdiLoadImageFile(c.exact ? png : ref);
    ASSERT_NE(theirs, nullptr);
    BITMAP a, b;
    GetObject(ours, sizeof(a), &a);
    GetObject(theirs, sizeof(b), &b);
    ASSERT_EQ(a.bmWidth, 17);
    ASSERT_EQ(a.bmHeight, 9);
    const auto* pa = static_cast<const uint32_t*>(a.bmBits);
    const auto* pb = static_cast<const uint32_t*>(b.bmBits);
    int bad = 0;
    for (int i = 0; i < 17 * 9 && bad < 3; ++i) {
      for (int shift : {0, 8, 16}) {
        int d = static_cast<int>((pa[i] >> shift) & 0xFF) - static_cast<int>((pb[i] >> shift) & 0xFF);
        if (std::abs(d) > c.tolerance) {
          ADD_FAILURE() << "pixel " << i << std::hex << " ours " << pa[i] << " reference " << pb[i];
          ++bad;
          break;
        }
      }
    }
    DeleteObject(ours);
    DeleteObject(theirs);
  }
}

// A valid 2 x 2, 24-bit file to damage.
std::vector<BYTE> GoodFile() {
  TestSurface s(2, 2, RGB(1, 2, 3));
  std::vector<BYTE> bytes;
  GdiWriteBmp(s.bitmap, false, &bytes);
  return bytes;
}

void Put32(std::vector<BYTE>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}
void Put16(std::vector<BYTE>& b, size_t at, uint16_t v) {
  b[at] = static_cast<BYTE>(v);
  b[at + 1] = static_cast<BYTE>(v >> 8);
}

TEST(BmpTest, DamagedHeadersGiveNull) {
  struct Case {
    const char* name;
    std::function<void(std::vector<BYTE>&)> damage;
  } cases[] = {
      {"empty", [](auto& b) { b.clear(); }},
      {"cut in the file header", [](auto& b) { b.resize(10); }},
      {"cut in the info header", [](auto& b) { b.resize(30); }},
      {"cut in the pixels", [](auto& b) { b.resize(b.size() - 1); }},
      {"wrong magic", [](auto& b) { b[0] = 'X'; }},
      {"unknown header size", [](auto& b) { Put32(b, 14, 41); }},
      {"zero width", [](auto& b) { Put32(b, 18, 0); }},
      {"negative width", [](auto& b) { Put32(b, 18, 0xFFFFFFFEu); }},
      {"zero height", [](auto& b) { Put32(b, 22, 0); }},
      {"most negative height", [](auto& b) { Put32(b, 22, 0x80000000u); }},
      {"huge", [](auto& b) { Put32(b, 18, 30000); Put32(b, 22, 30000); }},
      {"two planes", [](auto& b) { Put16(b, 26, 2); }},
      {"seven bits", [](auto& b) { Put16(b, 28, 7); }},
      {"unknown compression", [](auto& b) { Put32(b, 30, 9); }},
      {"RLE on 24 bits", [](auto& b) { Put32(b, 30, BI_RLE8); }},
      {"pixels before the header ends", [](auto& b) { Put32(b, 10, 20); }},
      {"pixels beyond the file", [](auto& b) { Put32(b, 10, 5000); }},
      {"overlapping bit fields", [](auto& b) {
         Put16(b, 28, 32);
         Put32(b, 30, BI_BITFIELDS);
         b.insert(b.begin() + 54, 12, 0);
         Put32(b, 54, 0xFF00);
         Put32(b, 58, 0x0FF0);
         Put32(b, 62, 0xFF);
         Put32(b, 10, 66);
       }},
      {"palette larger than the depth", [](auto& b) { Put16(b, 28, 1); Put32(b, 46, 3); }},
  };
  ASSERT_NE(GdiReadBmp(GoodFile().data(), GoodFile().size()), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> b = GoodFile();
    c.damage(b);
    EXPECT_EQ(GdiReadBmp(b.data(), b.size()), nullptr);
  }
  // A damaged RLE stream: it ends before its end-of-bitmap mark.
  std::vector<BYTE> rle = GoodFile();
  Put16(rle, 28, 8);
  Put32(rle, 30, BI_RLE8);
  Put32(rle, 46, 1);
  rle.resize(54);
  rle.insert(rle.end(), {0, 0, 0, 0});  // palette
  Put32(rle, 10, 58);
  rle.insert(rle.end(), {2, 0, 0, 0, 2});  // a run, end of line, then cut
  EXPECT_EQ(GdiReadBmp(rle.data(), rle.size()), nullptr);
}

// 32-bit fields in another order than the surface's are moved channel by channel; the usual order
// is taken as it stands.
TEST(BmpTest, BitFieldsInAnyOrderReadAsTheirMasksSay) {
  TestSurface s(6, 3);
  Paint(s, true);
  std::vector<BYTE> usual;
  ASSERT_TRUE(GdiWriteBmp(s.bitmap, true, &usual));
  ASSERT_EQ(usual[30], BI_BITFIELDS);
  std::vector<BYTE> swapped = usual;
  Put32(swapped, 54, 0x000000FFu);  // red where the usual order has blue
  Put32(swapped, 62, 0x00FF0000u);
  for (const auto& [name, bytes, swap] : {std::tuple{"usual", &usual, false}, std::tuple{"red and blue swapped", &swapped, true}}) {
    SCOPED_TRACE(name);
    HBITMAP b = GdiReadBmp(bytes->data(), bytes->size());
    ASSERT_NE(b, nullptr);
    BITMAP bm;
    GetObject(b, sizeof(bm), &bm);
    const auto* px = static_cast<const uint32_t*>(bm.bmBits);
    for (int i = 0; i < 6 * 3; ++i) {
      const uint32_t v = s.bits[i];
      const uint32_t expected = swap ? (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16) : v;
      ASSERT_EQ(px[i], expected) << i;
    }
    DeleteObject(b);
  }
}

// 32-bit files whose rows are taken whole: plain and with the usual fields, with and without an
// alpha field, rows stored either way up. An all-zero alpha field means "no alpha" (opaque).
TEST(BmpTest, ThirtyTwoBitRowsReadAsTheirHeaderSays) {
  constexpr int kWidth = 3, kHeight = 2;
  // Top row first; the second set has no alpha at all.
  const uint32_t withAlpha[kWidth * kHeight] = {0x00102030, 0x80405060, 0xFF708090, 0x11A0B0C0, 0x00D0E0F0, 0x7F010203};
  const uint32_t noAlpha[kWidth * kHeight] = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0, 0x00D0E0F0, 0x00010203};
  struct Case {
    const char* name;
    uint32_t compression;
    uint32_t alphaMask;  // bit fields only
    bool topDown;
    const uint32_t* pixels;
    uint32_t expectOr, expectAnd;  // what the reader makes of each pixel
  } cases[] = {
      {"plain, alpha", BI_RGB, 0, false, withAlpha, 0, 0xFFFFFFFFu},
      {"plain, alpha, top-down", BI_RGB, 0, true, withAlpha, 0, 0xFFFFFFFFu},
      {"plain, alpha all zero: opaque", BI_RGB, 0, false, noAlpha, 0xFF000000u, 0xFFFFFFFFu},
      {"fields with alpha", BI_BITFIELDS, 0xFF000000u, false, withAlpha, 0, 0xFFFFFFFFu},
      {"fields with alpha all zero: opaque", BI_BITFIELDS, 0xFF000000u, true, noAlpha, 0xFF000000u, 0xFFFFFFFFu},
      {"fields without alpha: the fourth byte dropped", BI_BITFIELDS, 0, false, withAlpha, 0, 0x00FFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t headerSize = c.compression == BI_BITFIELDS ? 56 : 40;
    const uint32_t offBits = 14 + headerSize;
    std::vector<BYTE> file(offBits + kWidth * kHeight * 4, 0);
    Put16(file, 0, 0x4D42);
    Put32(file, 2, static_cast<uint32_t>(file.size()));
    Put32(file, 10, offBits);
    Put32(file, 14, headerSize);
    Put32(file, 18, kWidth);
    Put32(file, 22, static_cast<uint32_t>(c.topDown ? -kHeight : kHeight));
    Put16(file, 26, 1);
    Put16(file, 28, 32);
    Put32(file, 30, c.compression);
    if (c.compression == BI_BITFIELDS) {
      Put32(file, 54, 0x00FF0000u);
      Put32(file, 58, 0x0000FF00u);
      Put32(file, 62, 0x000000FFu);
      Put32(file, 66, c.alphaMask);
    }
    for (int row = 0; row < kHeight; ++row) {
      const int fileRow = c.topDown ? row : kHeight - 1 - row;
      for (int x = 0; x < kWidth; ++x) Put32(file, offBits + (fileRow * kWidth + x) * 4, c.pixels[row * kWidth + x]);
    }
    HBITMAP b = GdiReadBmp(file.data(), file.size());
    ASSERT_NE(b, nullptr);
    TestSurface read(kWidth, kHeight);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    BitBlt(read.dc, 0, 0, kWidth, kHeight, dc, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    for (int i = 0; i < kWidth * kHeight; ++i)
      EXPECT_EQ(read.bits[i], (c.pixels[i] | c.expectOr) & c.expectAnd) << "pixel " << i;
    DeleteObject(b);
  }
}

TEST(BmpTest, LoadImageGivesADibSection) {
  TestSurface s(5, 4);
  Paint(s, false);
  std::string path = (Scratch() / "load.bmp").string();
  ASSERT_TRUE(GdiSaveBmp(s.bitmap, path, false));
  std::u16string wide(path.begin(), path.end());
  HBITMAP b = static_cast<HBITMAP>(LoadImage(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(b, nullptr);
  DIBSECTION ds;
  EXPECT_EQ(GetObject(b, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
  EXPECT_EQ(ds.dsBm.bmWidth, 5);
  DeleteObject(b);
  EXPECT_EQ(LoadImage(nullptr, u"/nonexistent.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

// A BMP file of our own making: a 40-byte header, `palette` entries (B, G, R, 0) and the pixels.
std::vector<BYTE> MakeBmp(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression,
                          const std::vector<uint32_t>& palette, const std::vector<BYTE>& pixels) {
  std::vector<BYTE> b(54);
  Put16(b, 0, 0x4D42);
  const uint32_t offBits = static_cast<uint32_t>(54 + palette.size() * 4);
  Put32(b, 2, static_cast<uint32_t>(offBits + pixels.size()));
  Put32(b, 10, offBits);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, bitCount);
  Put32(b, 30, compression);
  Put32(b, 46, static_cast<uint32_t>(palette.size()));
  for (uint32_t colour : palette) {
    b.insert(b.end(), {static_cast<BYTE>(colour), static_cast<BYTE>(colour >> 8), static_cast<BYTE>(colour >> 16), 0});
  }
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

void OnAllocation(const volatile void*, size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
void OnRelease(const volatile void*) {}

// The largest single allocation while `read` runs; -1 where the allocator cannot be watched (a
// build without the address sanitizer).
int64_t LargestAllocation(const std::function<void()>& read) {
#ifdef BMP_TEST_WATCHES_ALLOCATIONS
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnAllocation, OnRelease) != 0;
  if (installed) {
    g_largest = 0;
    g_watching = true;
    read();
    g_watching = false;
    return static_cast<int64_t>(g_largest.load());
  }
#endif
  read();
  return -1;
}

// What a header claims costs nothing to write: a file must hold its pixels (an RLE stream at
// least an end mark a row, up to its end-of-bitmap mark) and stay within the pixel budget, all
// known before the surface is made. Each refusal takes no more than a few megabytes.
TEST(BmpTest, FilesThatClaimMoreThanTheyHoldAreRefusedBeforeTheSurfaceIsMade) {
  const std::vector<uint32_t> grey(256, 0x808080);
  std::vector<BYTE> endedRows;  // every row of 16384 ended, then the end of the bitmap
  for (int y = 0; y + 1 < 16384; ++y) endedRows.insert(endedRows.end(), {0, 0});
  endedRows.insert(endedRows.end(), {0, 1});
  std::vector<BYTE> rowsOfBudget;  // 10001 rows of 10000: one row past the budget
  for (int y = 0; y < 10001; ++y) rowsOfBudget.insert(rowsOfBudget.end(), {0, 0});
  rowsOfBudget.insert(rowsOfBudget.end(), {0, 1});
  ASSERT_LT(kMaxPicturePixels, int64_t{10000} * 10001);
  struct Case {
    const char* name;
    std::vector<BYTE> file;
  };
  const Case cases[] = {
      {"RLE8 of 1,080 bytes claiming 16384 x 16384", MakeBmp(16384, 16384, 8, BI_RLE8, grey, {0, 1})},
      {"RLE8 of 16384 ended rows of 16384", MakeBmp(16384, 16384, 8, BI_RLE8, grey, endedRows)},
      {"RLE8 one row past the pixel budget", MakeBmp(10000, 10001, 8, BI_RLE8, grey, rowsOfBudget)},
      {"RLE8 of 10000 x 5000 ending after its first row", MakeBmp(10000, 5000, 8, BI_RLE8, grey, {255, 7, 0, 0, 0, 1})},
      {"RLE4 of 8000 x 8000 skipping down by a delta", MakeBmp(8000, 8000, 4, BI_RLE4, {0, 1}, {0, 2, 255, 255, 0, 1})},
      {"RLE8 with no end mark", MakeBmp(4000, 4000, 8, BI_RLE8, grey, std::vector<BYTE>(8000, 0))},
      {"RLE8 whose absolute run passes the end", MakeBmp(3000, 2, 8, BI_RLE8, grey, {0, 200, 1, 2, 3})},
      {"24-bit of 154 bytes claiming 16384 x 16384", MakeBmp(16384, 16384, 24, BI_RGB, {}, std::vector<BYTE>(100, 9))},
      {"24-bit of 154 bytes claiming 8000 x 8000", MakeBmp(8000, 8000, 24, BI_RGB, {}, std::vector<BYTE>(100, 9))},
      {"32-bit of 2048 x 2048 missing its last byte",
       MakeBmp(2048, 2048, 32, BI_RGB, {}, std::vector<BYTE>(size_t{2048} * 2048 * 4 - 1, 0))},
      {"8-bit of 10000 x 9000 cut to a row", MakeBmp(10000, 9000, 8, BI_RGB, grey, std::vector<BYTE>(10000, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HBITMAP read = nullptr;
    const int64_t largest = LargestAllocation([&] { read = GdiReadBmp(c.file.data(), c.file.size()); });
    EXPECT_EQ(read, nullptr);
    if (read) DeleteObject(read);
    if (largest >= 0) EXPECT_LT(largest, int64_t{8} << 20) << "bytes taken at once";
  }
}

// Streams that keep to the rules still read, runs, deltas and absolute runs where they say.
TEST(BmpTest, RunLengthFilesWithinTheirBoundsRead) {
  const std::vector<uint32_t> palette = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
  struct Case {
    const char* name;
    int width, height;
    uint32_t compression;
    std::vector<BYTE> stream;
    std::vector<std::tuple<int, int, uint32_t>> pixels;  // x, y from the top, colour; the rest black
  };
  const Case cases[] = {
      // Bottom row: two of colour 1, then a delta to (3, 1): one of colour 2.
      {"RLE8 run, delta, run", 4, 3, BI_RLE8, {2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 1},
       {{0, 2, 0x0000FF}, {1, 2, 0x0000FF}, {3, 1, 0x00FF00}}},
      // An absolute run of three (padded to an even length), then a run past the row's end.
      {"RLE8 absolute run and a long run", 4, 2, BI_RLE8, {0, 3, 3, 2, 1, 0, 0, 0, 9, 1, 0, 1},
       {{0, 1, 0xFF0000}, {1, 1, 0x00FF00}, {2, 1, 0x0000FF}, {0, 0, 0x0000FF}, {1, 0, 0x0000FF},
        {2, 0, 0x0000FF}, {3, 0, 0x0000FF}}},
      {"RLE4 alternating run and absolute run", 4, 2, BI_RLE4, {3, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1},
       {{0, 1, 0x0000FF}, {1, 1, 0x00FF00}, {2, 1, 0x0000FF}, {0, 0, 0xFF0000}, {1, 0, 0x0000FF},
        {2, 0, 0x00FF00}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> file = MakeBmp(c.width, c.height, c.compression == BI_RLE4 ? 4 : 8, c.compression,
                                           palette, c.stream);
    HBITMAP b = GdiReadBmp(file.data(), file.size());
    ASSERT_NE(b, nullptr);
    BITMAP bm;
    GetObject(b, sizeof(bm), &bm);
    ASSERT_EQ(bm.bmWidth, c.width);
    ASSERT_EQ(bm.bmHeight, c.height);
    const auto* bits = static_cast<const uint32_t*>(bm.bmBits);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        uint32_t expected = 0xFF000000u;
        for (const auto& [px, py, colour] : c.pixels) {
          if (px == x && py == y) expected |= colour;
        }
        EXPECT_EQ(bits[y * c.width + x], expected) << "pixel " << x << "," << y;
      }
    }
    DeleteObject(b);
  }
  // A picture of 2000 x 600, every row ended: 1.2 million pixels from 1.2 KB, as writers send them.
  std::vector<BYTE> rows = {255, 3};
  for (int y = 0; y + 1 < 600; ++y) rows.insert(rows.end(), {0, 0});
  rows.insert(rows.end(), {0, 1});
  const std::vector<BYTE> file = MakeBmp(2000, 600, 8, BI_RLE8, palette, rows);
  HBITMAP b = GdiReadBmp(file.data(), file.size());
  ASSERT_NE(b, nullptr);
  BITMAP bm;
  GetObject(b, sizeof(bm), &bm);
  const auto* bits = static_cast<const uint32_t*>(bm.bmBits);
  EXPECT_EQ(bits[599 * 2000 + 254], 0xFFFF0000u);
  EXPECT_EQ(bits[599 * 2000 + 255], 0xFF000000u);
  EXPECT_EQ(bits[0], 0xFF000000u);
  DeleteObject(b);
}

}  // namespace
