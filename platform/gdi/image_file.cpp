// Image files through gdk-pixbuf (PNG, JPEG, GIF, TIFF) and LoadImage.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <algorithm>

#include "platform/gdi/gdi_bitmap.h"
#include "platform/gdi/gdi_image.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win32/utf.h"

using namespace gdi_detail;

namespace {

bool ReadFile(const std::string& path, std::vector<BYTE>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  f.seekg(0, std::ios::end);
  std::streamoff size = f.tellg();
  // Far beyond any picture the program shows; refuse rather than allocate.
  if (size < 0 || size > (std::streamoff{1} << 30)) return false;
  f.seekg(0);
  out->resize(static_cast<size_t>(size));
  return static_cast<bool>(f.read(reinterpret_cast<char*>(out->data()), size));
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
  std::vector<BYTE> bytes;
  if (!ReadFile(path, &bytes)) return nullptr;
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    HBITMAP b = GdiReadBmp(bytes.data(), bytes.size());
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
  int w = 0, h = 0;
  if (!gdk_pixbuf_get_file_info(path.c_str(), &w, &h)) return nullptr;
  if (w <= 0 || h <= 0 || w > 32768 || h > 32768 || static_cast<int64_t>(w) * h > (int64_t{1} << 28)) return nullptr;
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    if (error) g_error_free(error);
    return nullptr;
  }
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
  std::string temp = path + ".tmp";
  GError* error = nullptr;
  gboolean ok = effort == PngEffort::Quick
                     ? WriteQuickPng(temp, pixels, s.width, s.height, stride, withAlpha)
                     : gdk_pixbuf_save(pixbuf, temp.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (error) g_error_free(error);
  if (!ok) {
    std::remove(temp.c_str());
    return false;
  }
  return std::rename(temp.c_str(), path.c_str()) == 0;
}
