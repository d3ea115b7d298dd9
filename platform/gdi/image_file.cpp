// Image files through gdk-pixbuf (PNG, JPEG, GIF, TIFF) and LoadImage.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/gdi/gdi_bitmap.h"
#include "platform/gdi/gdi_image.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture_save.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"

using namespace gdi_detail;

namespace {

// Far beyond any picture file the program shows (a 32-bit BMP at the pixel bound is 400 MB).
constexpr size_t kMaxPictureFileBytes = size_t{1} << 30;
// The widest or tallest picture taken, as for BMP files.
constexpr int kMaxPictureSide = 32768;
// gdk-pixbuf is fed this much at a time, so a header that names too many pixels is seen before
// the rest of the file is handed over.
constexpr size_t kLoaderChunk = 64 * 1024;

bool WithinPictureBounds(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

// Whether every frame of a GIF file is within the picture bounds. gdk-pixbuf asks for the size of
// the logical screen only, then takes memory for each frame's own size, which a damaged or
// hostile file sets far beyond the screen (a 16 x 12 screen with an 18004 x 14381 frame).
// The walk stops where a block runs past the end; the decoder judges the rest.
bool GifFramesWithinBounds(const std::string& bytes) {
  size_t at = 6;  // "GIF87a" or "GIF89a"
  const auto has = [&](size_t count) { return count <= bytes.size() - std::min(at, bytes.size()); };
  const auto byte = [&](size_t offset) { return static_cast<uint8_t>(bytes[at + offset]); };
  const auto u16le = [&](size_t offset) { return byte(offset) | byte(offset + 1) << 8; };
  const auto colourTable = [](uint8_t flags) { return (flags & 0x80) != 0 ? size_t{3} << ((flags & 7) + 1) : 0; };
  // Data sub-blocks: a length byte, that many bytes, until a length of 0.
  const auto skipSubBlocks = [&] {
    while (has(1)) {
      const size_t length = byte(0);
      at += 1 + length;
      if (length == 0) return true;
    }
    return false;
  };
  if (!has(7)) return true;
  at += 7 + colourTable(byte(4));
  while (has(1)) {
    const uint8_t introducer = byte(0);
    if (introducer == 0x3B) return true;  // trailer
    if (introducer == 0x21) {             // extension: label, sub-blocks
      at += 2;
      if (!skipSubBlocks()) return true;
    } else if (introducer == 0x2C) {  // image: left, top, width, height, flags
      if (!has(10)) return true;
      if (!WithinPictureBounds(u16le(5), u16le(7)) && u16le(5) != 0 && u16le(7) != 0) return false;
      at += 10 + colourTable(byte(9));
      at += 1;  // LZW minimum code size
      if (!skipSubBlocks()) return true;
    } else {
      ++at;  // the decoder passes over stray bytes between blocks: so does the walk
    }
  }
  return true;
}

// Refuses a picture whose header names more pixels than the bounds, before its decoder takes
// memory for them: a size of zero makes the decoder give up instead of allocating.
void RefuseOversizedPicture(GdkPixbufLoader* loader, int width, int height, gpointer tooLarge) {
  if (WithinPictureBounds(width, height)) return;
  *static_cast<bool*>(tooLarge) = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The bytes of a picture file decoded by whichever gdk-pixbuf module knows them; null when
// damaged, unknown or over the pixel bound. The caller owns the pixbuf.
GdkPixbuf* DecodeWithPixbuf(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool tooLarge = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(RefuseOversizedPicture), &tooLarge);
  bool written = true;
  for (size_t at = 0; written && !tooLarge && at < bytes.size(); at += kLoaderChunk) {
    const size_t length = std::min(kLoaderChunk, bytes.size() - at);
    written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), length, nullptr);
  }
  // A failed write has closed the loader already; otherwise it must be closed, even when the
  // picture was refused, before it is let go.
  const bool closed = written && gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = nullptr;
  if (written && closed && !tooLarge) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // A module that decodes only at the end never asks for its size first: check what it made.
    if (pixbuf != nullptr && !WithinPictureBounds(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf))) {
      pixbuf = nullptr;
    }
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// 8-bit RGB or RGBA rows as a PNG file written quickly: one cheap filter for every row (the
// search for each row's best filter was most of a screenshot's cost) at zlib's fastest level.
bool WriteQuickPng(const std::string& path, const guchar* pixels, int width, int height, int stride, bool alpha) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool written = false;
  if (png && info && setjmp(png_jmpbuf(png)) == 0) {  // libpng's errors come back here
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * static_cast<size_t>(stride));
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

HBITMAP FromPixbuf(GdkPixbuf* pixbuf, bool premultiply) {
  int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
  HBITMAP bitmap = NewBitmap(w, h, 32, true, true);
  if (!bitmap) return nullptr;
  Surface& s = BitmapOf(bitmap)->surface;
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < h; ++y) {
    const guchar* p = pixels + static_cast<size_t>(y) * stride;
    auto* q = reinterpret_cast<uint32_t*>(s.Row(y));
    for (int x = 0; x < w; ++x, p += channels) {
      unsigned a = alpha ? p[3] : 255;
      unsigned r = p[0], g = p[1], b = p[2];
      if (premultiply && a != 255) {
        r = MulDiv255(r, a);
        g = MulDiv255(g, a);
        b = MulDiv255(b, a);
      }
      q[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return bitmap;
}

}  // namespace

HBITMAP GdiLoadImageFile(const std::string& path, bool premultiply) {
  // A FIFO or device named like a picture is refused before it is opened, so it cannot block.
  std::string bytes;
  if (ReadWholeRegularFile(path, bytes, kMaxPictureFileBytes) != WholeFileRead::ok) return nullptr;
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    HBITMAP b = GdiReadBmp(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    if (b && premultiply) {
      Surface& s = BitmapOf(b)->surface;
      for (int y = 0; y < s.height; ++y) {
        auto* q = reinterpret_cast<uint32_t*>(s.Row(y));
        for (int x = 0; x < s.width; ++x) {
          uint32_t v = q[x], a = v >> 24;
          if (a == 255) continue;
          q[x] = (a << 24) | (static_cast<uint32_t>(MulDiv255((v >> 16) & 0xFF, a)) << 16) |
                 (static_cast<uint32_t>(MulDiv255((v >> 8) & 0xFF, a)) << 8) | MulDiv255(v & 0xFF, a);
        }
      }
    }
    return b;
  }
  if (bytes.compare(0, 3, "GIF") == 0 && !GifFramesWithinBounds(bytes)) return nullptr;
  GdkPixbuf* pixbuf = DecodeWithPixbuf(bytes);
  if (!pixbuf) return nullptr;
  HBITMAP b = FromPixbuf(pixbuf, premultiply);
  g_object_unref(pixbuf);
  return b;
}

HANDLE LoadImageW(void*, const WCHAR* name, UINT type, int cx, int cy, UINT flags) {
  if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
  HBITMAP b = GdiLoadImageFile(Utf16ToUtf8(name), false);
  if (!b || (cx <= 0 && cy <= 0)) return b;
  return CopyImage(b, IMAGE_BITMAP, cx, cy, LR_COPYDELETEORG | LR_COPYRETURNORG);
}

bool GdiSavePng(HBITMAP handle, const std::string& path, bool withAlpha, PngEffort effort) {
  BitmapObject* b = BitmapOf(handle);
  if (!b) return false;
  const Surface& s = b->surface;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, withAlpha, 8, s.width, s.height);
  if (!pixbuf) return false;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  int channels = withAlpha ? 4 : 3;
  std::vector<uint32_t> row(static_cast<size_t>(s.width));
  const uint32_t* const rowPixels = row.data();  // not a vector call per pixel in unoptimised builds
  for (int y = 0; y < s.height; ++y) {
    LoadRow(s, y, 0, s.width, row.data());
    guchar* q = pixels + static_cast<size_t>(y) * stride;
    if (!withAlpha) {
      for (const uint32_t* v = rowPixels; v != rowPixels + s.width; ++v, q += 3) {
        q[0] = static_cast<guchar>(*v >> 16);
        q[1] = static_cast<guchar>(*v >> 8);
        q[2] = static_cast<guchar>(*v);
      }
      continue;
    }
    for (int x = 0; x < s.width; ++x, q += channels) {
      uint32_t v = rowPixels[x];
      unsigned a = v >> 24, r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, bl = v & 0xFF;
      if (withAlpha && a != 0 && a != 255) {
        // Surfaces hold premultiplied colour; PNG wants it straight.
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        bl = std::min(255u, (bl * 255 + a / 2) / a);
      }
      q[0] = static_cast<guchar>(r);
      q[1] = static_cast<guchar>(g);
      q[2] = static_cast<guchar>(bl);
      if (withAlpha) q[3] = static_cast<guchar>(a);
    }
  }
  gdi_detail::PictureSave save(path);
  const std::string& temp = save.Target();
  GError* error = nullptr;
  gboolean ok = effort == PngEffort::Quick
                     ? WriteQuickPng(temp, pixels, s.width, s.height, stride, withAlpha)
                     : gdk_pixbuf_save(pixbuf, temp.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (error) g_error_free(error);
  return save.Finish(ok);
}
