#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdiplus.h"
#include "platform/testing/run_command.h"
#include "player/pages/media/image_files.h"
#include "player/pages/media/thumbnail.h"
#include "player/pages/media/tests/temp_tree.h"

namespace image_files_test {

namespace {

// A packed DIB as the snapshot code hands it over: file header, information header, colour
// table, bottom-up rows.
std::vector<BYTE> MakeDib(int width, int height, int bits, UINT colorsUsed = 0) {
  BITMAPINFOHEADER info{};
  info.biSize = 40;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<WORD>(bits);
  info.biClrUsed = colorsUsed;
  const size_t colors = DibColorTableEntries(info);
  const size_t row = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t offset = 14 + 40 + colors * 4;
  std::vector<BYTE> block(offset + row * static_cast<size_t>(height));
  BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(block.size()), 0, 0, static_cast<DWORD>(offset)};
  std::memcpy(block.data(), &file, 14);
  std::memcpy(block.data() + 14, &info, 40);
  for (size_t c = 0; c < colors; ++c) {
    block[54 + c * 4] = static_cast<BYTE>(c);
    block[54 + c * 4 + 1] = static_cast<BYTE>(255 - c);
  }
  for (int y = 0; y < height; ++y) {
    for (size_t x = 0; x < row; ++x) block[offset + static_cast<size_t>(y) * row + x] = static_cast<BYTE>(x * 7 + y * 3);
  }
  return block;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

TEST(ImageFiles, TypeComesFromTheFirstBytesNotTheName) {
  TempTree tree;
  const std::vector<BYTE> dib = MakeDib(16, 8, 24);
  ASSERT_TRUE(SaveImageFile(dib.data(), tree.Path("real.png"), kImagePng));
  std::filesystem::rename(tree.Native("real.png"), tree.Native("named.jpg"));
  tree.File("bm.bin", "BM");
  tree.File("text.txt", "hello there");
  tree.File("empty.bin", "");
  struct Case {
    const char* file;
    int type;
    bool loads;
  };
  constexpr Case kCases[] = {
      {"named.jpg", kImagePng, true},
      {"bm.bin", kImageBmp, false},  // the magic alone is no picture
      {"text.txt", kImageOther, false},
      {"empty.bin", kImageOther, false},
      {"missing.png", kImageOther, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    int type = -1;
    std::unique_ptr<Gdiplus::Bitmap> bitmap(GetImageFileType(tree.Path(c.file), &type));
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(bitmap != nullptr, c.loads);
    if (bitmap) {
      EXPECT_EQ(bitmap->GetWidth(), 16u);
    }
  }
  HBITMAP handle = LoadImageAsHBitmap(tree.Path("named.jpg"));
  EXPECT_NE(handle, nullptr);
  DeleteObject(handle);
  EXPECT_EQ(LoadImageAsHBitmap(tree.Path("bm.bin")), nullptr);
}

TEST(ImageFiles, ColourTableFollowsBitCountAndColoursUsed) {
  struct Case {
    int bits;
    UINT used;
    UINT entries;
  };
  constexpr Case kCases[] = {{24, 0, 0}, {32, 0, 0}, {8, 0, 256}, {4, 0, 16}, {1, 0, 2}, {8, 12, 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bits);
    const std::vector<BYTE> dib = MakeDib(4, 2, c.bits, c.used);
    EXPECT_EQ(DibPixelOffset(dib.data()), 54u + c.entries * 4);
    std::unique_ptr<Gdiplus::Bitmap> image(ImageFromDib(dib.data()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 4u);
  }
}

TEST(ImageFiles, DibWhoseHeadersDisagreeIsRefused) {
  const std::vector<BYTE> good = MakeDib(8, 4, 24);
  struct Case {
    const char* what;
    size_t at;
    std::vector<BYTE> bytes;
  };
  const Case kCases[] = {
      {"not BM", 0, {'X', 'M'}},
      {"file size short of the pixels", 2, {60, 0, 0, 0}},
      {"pixel offset past the header", 10, {0x40, 0, 0, 0}},
      {"header size", 14, {12, 0, 0, 0}},
      {"zero width", 18, {0, 0, 0, 0}},
      {"over 100 megapixels", 18, {0x10, 0x27, 0, 0, 0x10, 0x27, 0, 0}},  // 10000 x 10000 + file size check
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> dib = good;
    std::copy(c.bytes.begin(), c.bytes.end(), dib.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(DibPixelOffset(dib.data()), 0u);
    EXPECT_EQ(ImageFromDib(dib.data()), nullptr);
    TempTree tree;
    EXPECT_FALSE(SaveImageFile(dib.data(), tree.Path("x.bmp"), kImageBmp));
  }
  EXPECT_EQ(ImageFromDib(nullptr), nullptr);
  EXPECT_FALSE(SaveImageFile(nullptr, u"/tmp/never.bmp", kImageBmp));
}

TEST(ImageFiles, SnapshotSavedInEveryFormatIsThatTypeAtItsSize) {
  TempTree tree;
  const std::vector<BYTE> dib = MakeDib(40, 30, 24);
  struct Case {
    int format;
    const char* file;
    const char* mime;
    const char* magick;
  };
  constexpr Case kCases[] = {
      {kImageBmp, "a.bmp", "image/bmp", "BMP3"},  {kImageTiff, "a.tif", "image/tiff", "TIFF"},
      {kImageJpeg, "a.jpg", "image/jpeg", "JPEG"}, {kImageGif, "a.gif", "image/gif", "GIF"},
      {kImagePng, "a.png", "image/png", "PNG"},    {7, "seven.img", "image/bmp", "BMP3"},  // past the codes: BMP (version 3 header)
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(SaveImageFile(dib.data(), tree.Path(c.file), c.format));
    const std::string path = tree.Native(c.file);
    std::string mime = Trimmed(RunCommand("file -b --mime-type '" + path + "'"));
    if (mime == "image/x-ms-bmp") mime = "image/bmp";
    EXPECT_EQ(mime, c.mime);
    EXPECT_EQ(Trimmed(RunCommand("identify -format '%m %wx%h' '" + path + "'")), std::string(c.magick) + " 40x30");
  }
}

TEST(ImageFiles, JpegQualityIsCutToHundred) {
  TempTree tree;
  const std::vector<BYTE> dib = MakeDib(64, 48, 24);
  ASSERT_TRUE(SaveImageFileAsJpeg(dib.data(), tree.Path("q30.jpg"), 30));
  ASSERT_TRUE(SaveImageFileAsJpeg(dib.data(), tree.Path("q90.jpg"), 90));
  ASSERT_TRUE(SaveImageFileAsJpeg(dib.data(), tree.Path("q250.jpg"), 250));
  auto quality = [&](const char* file) { return Trimmed(RunCommand("identify -format %Q '" + tree.Native(file) + "'")); };
  EXPECT_EQ(quality("q30.jpg"), "30");
  EXPECT_EQ(quality("q90.jpg"), "90");
  EXPECT_EQ(quality("q250.jpg"), "100");
}

TEST(ImageFiles, MultiPageTiffHoldsEveryPage) {
  TempTree tree;
  std::vector<std::unique_ptr<Gdiplus::Bitmap>> pages;
  std::vector<Gdiplus::Image*> images;
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE> dib = MakeDib(20 + i * 4, 10, 24);
    pages.emplace_back(ImageFromDib(dib.data()));
    ASSERT_NE(pages.back(), nullptr);
    images.push_back(pages.back().get());
  }
  ASSERT_TRUE(SaveMultiPageTiff(images, tree.Path("three.tif")));
  EXPECT_EQ(Trimmed(RunCommand("identify -format '%w,' '" + tree.Native("three.tif") + "'")), "20,24,28,");
  const std::string info = RunCommand("tiffinfo '" + tree.Native("three.tif") + "' 2>/dev/null | grep -c 'Image Width'");
  EXPECT_EQ(Trimmed(info), "3");
  EXPECT_FALSE(SaveMultiPageTiff({}, tree.Path("none.tif")));
}

TEST(ImageFiles, EncodersByMimeTypeAndStatusTexts) {
  CLSID clsid{};
  for (int format = 0; format <= 4; ++format) {
    SCOPED_TRACE(format);
    EXPECT_GE(GetEncoderClsidByFormat(format, &clsid), 0);
  }
  EXPECT_EQ(GetEncoderClsidByFormat(5, &clsid), -1);
  EXPECT_EQ(GetEncoderClsid(u"IMAGE/PNG", &clsid), -1);  // exact, case-sensitive
  EXPECT_EQ(GdiplusStatusText(0), CString(u"The method call was successful."));
  EXPECT_EQ(GdiplusStatusText(9), CString(u"The method was aborted.."));
  EXPECT_TRUE(GdiplusStatusText(21).IsEmpty());
}

// Every entry of the picture path, each handed the one file.
struct PictureEntry {
  const char* name;
  bool (*loads)(const CString& path);
};
constexpr PictureEntry kPictureEntries[] = {
    {"GetImageFileType",
     [](const CString& path) {
       int type = 0;
       return std::unique_ptr<Gdiplus::Bitmap>(GetImageFileType(path, &type)) != nullptr;
     }},
    {"LoadImageAsHBitmap",
     [](const CString& path) {
       HBITMAP handle = LoadImageAsHBitmap(path);
       if (handle != nullptr) DeleteObject(handle);
       return handle != nullptr;
     }},
    {"LoadThumbnailSource",
     [](const CString& path) { return std::unique_ptr<Gdiplus::Bitmap>(LoadThumbnailSource(path, 4)) != nullptr; }},
    {"MakePictureThumbnail",
     [](const CString& path) {
       HBITMAP handle = MakePictureThumbnail(path, nullptr);
       if (handle != nullptr) DeleteObject(handle);
       return handle != nullptr;
     }},
};

// A FIFO named like a picture is refused without being opened. A writer thread waits to open
// the other end: an entry that opened the FIFO would meet it (and would block without it).
TEST(ImageFiles, FifoNamedLikeAPictureIsNeverOpened) {
  TempTree tree;
  const std::string fifo = tree.Native("pipe.jpg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const PictureEntry& entry : kPictureEntries) {
    SCOPED_TRACE(entry.name);
    std::atomic<bool> releasing{false};
    std::atomic<bool> openedByEntry{false};
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY);  // waits for a reader
      if (!releasing) openedByEntry = true;
      if (fd >= 0) close(fd);
    });
    EXPECT_FALSE(entry.loads(tree.Path("pipe.jpg")));
    releasing = true;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer's open return
    writer.join();
    if (reader >= 0) close(reader);
    EXPECT_FALSE(openedByEntry);
  }
}

// Found by fuzzing: gdk-pixbuf's BMP module, asked only for the size, grows its buffer to what
// a damaged header names as its own size (4 GB here). BMP files go to our own reader, which
// checks the header against the data first. The cap on one allocation makes the old way fail
// here, not just slowly.
TEST(ImageFiles, DamagedBmpHeaderTakesNoMemoryItNames) {
  constexpr unsigned char kBmp[] = {
      'B', 'M',                // file type
      0x2A, 0x01, 0x00, 0x00,  // file size: 298, more than these 26 bytes
      0x0B, 0x00, 0x00, 0x00,  // reserved
      0x00, 0xCA, 0x00, 0x04,  // pixel offset, past the end
      0x00, 0x00, 0x00, 0xFF,  // information header size: 4 GB
      0x00, 0x01, 0x00, 0x89, 'A', 'P', 'N', 'G'};  // the start of a width, cut off
  TempTree tree;
  tree.File("damaged.bmp", std::string(reinterpret_cast<const char*>(kBmp), sizeof kBmp));
  const CString path = tree.Path("damaged.bmp");
  const char* kept = std::getenv("ASAN_OPTIONS");
  const std::string before = kept != nullptr ? kept : "";
  // The child is judged by its exit only: a leak check at its exit once found 46 bytes glibc's
  // locale code keeps (argz_add_sep) and failed it for them.
  setenv("ASAN_OPTIONS",
         (before + ":max_allocation_size_mb=512:allocator_may_return_null=0:detect_leaks=0").c_str(), 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const PictureEntry& entry : kPictureEntries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EXIT(std::exit(entry.loads(path) ? 1 : 0), ::testing::ExitedWithCode(0), "");
  }
  if (kept != nullptr) {
    setenv("ASAN_OPTIONS", before.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
}

TEST(ImageFiles, ScaledThumbnailWithoutTheFormatFlagIs565) {
  std::unique_ptr<Gdiplus::Bitmap> source(new Gdiplus::Bitmap(40, 20, Gdiplus::PixelFormat32bppARGB));
  std::unique_ptr<Gdiplus::Bitmap> scaled(ScaleImage(source.get(), 10, 5));
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->GetWidth(), 10u);
  // Bit 0x10 is clear in 32-bit ARGB (0x0026200A), so the thumbnail is 16-bit 5-6-5.
  EXPECT_EQ(scaled->GetPixelFormat(), Gdiplus::PixelFormat16bppRGB565);
  EXPECT_EQ(ScaleImage(nullptr, 10, 5), nullptr);
}

}  // namespace

}  // namespace image_files_test
