// GDI+ images: bitmaps over premultiplied 32-bit pixels, attributes and encoders.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdiplus_image.h"
#include "platform/gdi/gif_tiff_writer.h"
#include "platform/gdi/picture_save.h"
#include "platform/win32/utf.h"

using namespace gdi_detail;

namespace Gdiplus {
namespace {

// Save picks its output path by comparing the caller's CLSID with these five values, and
// GetImageEncoders hands the same values out through kEncoders. An encoder added here needs both a
// table row and a branch in Save, or callers could find a CLSID that Save answers with
// UnknownImageFormat.
DEFINE_GUID(kBmpEncoder, 0x557cf400, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(kJpegEncoder, 0x557cf401, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(kGifEncoder, 0x557cf402, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(kTiffEncoder, 0x557cf405, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);
DEFINE_GUID(kPngEncoder, 0x557cf406, 0x1a04, 0x11d3, 0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e);

// The encoders: BMP, GIF and multi-page TIFF are ours, PNG, JPEG and single TIFF gdk-pixbuf's.
const ImageCodecInfo kEncoders[] = {
    {kBmpEncoder, GUID_NULL, u"Built-in BMP Codec", nullptr, u"BMP", u"*.BMP;*.DIB;*.RLE", u"image/bmp", 1, 1, 0, 0,
     nullptr, nullptr},
    {kJpegEncoder, GUID_NULL, u"Built-in JPEG Codec", nullptr, u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF", u"image/jpeg", 1,
     1, 0, 0, nullptr, nullptr},
    {kGifEncoder, GUID_NULL, u"Built-in GIF Codec", nullptr, u"GIF", u"*.GIF", u"image/gif", 1, 1, 0, 0, nullptr,
     nullptr},
    {kTiffEncoder, GUID_NULL, u"Built-in TIFF Codec", nullptr, u"TIFF", u"*.TIF;*.TIFF", u"image/tiff", 1, 1, 0, 0,
     nullptr, nullptr},
    {kPngEncoder, GUID_NULL, u"Built-in PNG Codec", nullptr, u"PNG", u"*.PNG", u"image/png", 1, 1, 0, 0, nullptr,
     nullptr},
};

// The null result doubles as the "does this image have pixels" test throughout this file. The
// surface is part of the bitmap object, so the pointer must not be used after DeleteObject on the
// handle.
Surface* PixelsOf(HBITMAP h) {
  BitmapObject* b = BitmapOf(h);
  return b ? &b->surface : nullptr;
}

// Scales red, green and blue by alpha/255 and keeps alpha itself, the form in which images store
// pixels. Half-transparent pure red 0x80FF0000 becomes 0x80800000.
uint32_t Premultiply(uint32_t v) {
  uint32_t a = v >> 24;
  if (a == 255) return v;
  return (a << 24) | (static_cast<uint32_t>(MulDiv255((v >> 16) & 0xFF, a)) << 16) |
         (static_cast<uint32_t>(MulDiv255((v >> 8) & 0xFF, a)) << 8) | MulDiv255(v & 0xFF, a);
}

// Reverses Premultiply with rounding: 0x80400000 gives (64 * 255 + 64) / 128 = 128 for red, so
// 0x80800000. Zero alpha returns 0 before the division, since no colour can be recovered from it.
// The cap at 255 keeps a channel larger than its alpha from spilling into the neighbouring one.
uint32_t Unpremultiply(uint32_t v) {
  uint32_t a = v >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : v;
  auto ch = [&](int shift) { return std::min<uint32_t>(255, (((v >> shift) & 0xFF) * 255 + a / 2) / a) << shift; };
  return (a << 24) | ch(16) | ch(8) | ch(0);
}

// Tests the flag bits within the format value, so PixelFormat32bppRGB (0x00022009) has no alpha,
// while the ARGB and PARGB formats do.
bool HasAlpha(PixelFormat f) { return (f & (PixelFormatAlpha | PixelFormatPAlpha)) != 0; }

// Copies the surface into a pixbuf, as R, G, B and optionally A bytes, and lets gdk-pixbuf encode
// it as `type`. A null qualityKey means no encoder option is passed.
bool SavePixbuf(const Surface& s, bool alpha, const std::string& path, const char* type, const char* qualityKey,
                int quality) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, s.width, s.height);
  if (!pb) return false;
  guchar* pixels = gdk_pixbuf_get_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb), channels = alpha ? 4 : 3;
  for (int y = 0; y < s.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(s.Row(y));
    // The pixbuf's own stride is used because its rows may carry padding beyond width * channels.
    guchar* q = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < s.width; ++x, q += channels) {
      // Without alpha the premultiplied channels are written as they are, which is the picture
      // blended over black. That is how a JPEG of a partly transparent image comes out.
      uint32_t v = alpha ? Unpremultiply(row[x]) : row[x];
      q[0] = static_cast<guchar>(v >> 16);
      q[1] = static_cast<guchar>(v >> 8);
      q[2] = static_cast<guchar>(v);
      if (alpha) q[3] = static_cast<guchar>(v >> 24);
    }
  }
  // The encoder writes to the target path that PictureSave supplies, and Finish receives the
  // outcome. Finish must therefore run after gdk_pixbuf_save, on failure as well as on success.
  gdi_detail::PictureSave save(path);
  const char* temp = save.Target().c_str();
  GError* error = nullptr;
  std::string q = std::to_string(quality);
  // The option list is made of key and value string pairs ended by a null, which is why the
  // quality is turned into text first.
  gboolean ok = qualityKey ? gdk_pixbuf_save(pb, temp, type, &error, qualityKey, q.c_str(), nullptr)
                           : gdk_pixbuf_save(pb, temp, type, &error, nullptr);
  g_object_unref(pb);
  if (error) g_error_free(error);
  return save.Finish(ok);
}

// Copies the surface top to bottom into one unpadded array of straight-alpha pixels, the input for
// EncodeGif and EncodeTiff. The page shares nothing with the surface afterwards.
Page StraightPage(const Surface& s) {
  Page p;
  p.width = s.width;
  p.height = s.height;
  p.pixels.reserve(static_cast<size_t>(s.width) * s.height);
  for (int y = 0; y < s.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(s.Row(y));
    for (int x = 0; x < s.width; ++x) p.pixels.push_back(Unpremultiply(row[x]));
  }
  return p;
}

// The value of a one-long parameter with this GUID, or -1.
long LongParameter(const EncoderParameters* params, const GUID& guid) {
  // The first usable match wins. Since -1 equals none of the EncoderValue constants, callers can
  // compare the result directly, without a separate check for a missing parameter.
  if (!params) return -1;
  for (UINT i = 0; i < params->Count; ++i) {
    const EncoderParameter& p = params->Parameter[i];
    if (p.Guid == guid && p.NumberOfValues >= 1 && p.Value) return *static_cast<const LONG*>(p.Value);
  }
  return -1;
}

}  // namespace

// Pages collected between a multi-frame Save and its flush. Nothing reaches the disk until Write
// encodes them all together. One alpha flag covers the whole file, so a single page with alpha
// gives every page four samples per pixel.
struct Image::MultiFrameSave {
  std::string path;
  bool alpha = false;
  std::vector<Page> pages;
  bool Write() const {
    std::vector<uint8_t> bytes;
    return EncodeTiff(pages, alpha, &bytes) && WriteFileAtomically(path, bytes);
  }
};

// No library state is set up: the token is a fixed non-zero value, the input and output records
// are ignored, and a null token is accepted.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, GdiplusStartupOutput*) {
  if (token) *token = 1;
  return Ok;
}
void GdiplusShutdown(ULONG_PTR) {}

Image::~Image() {
  // A multi-page file never flushed is written with the pages it has.
  if (multiFrame_) multiFrame_->Write();
  // The pending pages hold their own copies of the pixels, so writing them does not depend on this
  // handle.
  if (pixels_) DeleteObject(pixels_);
}

// Ends a multi-page save. The session is dropped whether or not the write succeeds, so another
// SaveAdd gets WrongState until Save starts a new one.
Status Image::SaveAdd(const EncoderParameters* params) {
  if (!multiFrame_) return status_ = WrongState;
  if (LongParameter(params, EncoderSaveFlag) != EncoderValueFlush) return status_ = InvalidParameter;
  bool ok = multiFrame_->Write();
  multiFrame_.reset();
  return status_ = ok ? Ok : Win32Error;
}

// Call this on the image whose Save started the file, not on the page. The page's pixels are
// copied, so it may be changed or deleted afterwards. Errors are recorded in this image's status,
// and the page's status is left alone.
Status Image::SaveAdd(Image* page, const EncoderParameters* params) {
  if (!multiFrame_) return status_ = WrongState;
  if (!page || LongParameter(params, EncoderSaveFlag) != EncoderValueFrameDimensionPage) {
    return status_ = InvalidParameter;
  }
  Surface* s = PixelsOf(page->pixels_);
  if (!s) return status_ = InvalidParameter;
  multiFrame_->pages.push_back(StraightPage(*s));
  // Once set, the flag stays set, even if later pages are opaque.
  multiFrame_->alpha = multiFrame_->alpha || HasAlpha(page->format_);
  return status_ = Ok;
}

UINT Image::GetWidth() const {
  Surface* s = PixelsOf(pixels_);
  return s ? static_cast<UINT>(s->width) : 0;
}

UINT Image::GetHeight() const {
  Surface* s = PixelsOf(pixels_);
  return s ? static_cast<UINT>(s->height) : 0;
}

// Does nothing for formats with alpha. For the others it forces alpha to 255, and for the two
// 16-bit formats it also drops the bits they cannot store. Running it again changes nothing, so
// SetPixel can call it after each write without the colours drifting.
void Image::Conform() {
  Surface* s = PixelsOf(pixels_);
  if (!s || HasAlpha(format_)) return;
  const bool rgb565 = format_ == PixelFormat16bppRGB565, rgb555 = format_ == PixelFormat16bppRGB555;
  for (int y = 0; y < s->height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(s->Row(y));
    for (int x = 0; x < s->width; ++x) {
      uint32_t v = row[x] | 0xFF000000u;
      if (rgb565 || rgb555) {
        // Keep what 5 or 6 bits hold, widened back the way the platform reads them.
        uint32_t r = (v >> 16) & 0xF8, g = (v >> 8) & (rgb565 ? 0xFC : 0xF8), b = v & 0xF8;
        // Copying the top bits into the emptied low ones keeps full white at 255 rather than 248.
        // A red of 0x8F is cut to 0x88 and widened to 0x8C; a 6-bit green of 0x8F is cut to 0x8C
        // and widened to 0x8E.
        r |= r >> 5;
        g |= rgb565 ? g >> 6 : g >> 5;
        b |= b >> 5;
        v = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
      row[x] = v;
    }
  }
}

// The encoder CLSID alone decides the format; the path's extension is not looked at. The stored
// pixels stay premultiplied, and each branch converts a copy where it needs straight colour.
Status Image::Save(const WCHAR* path, const CLSID* encoder, const EncoderParameters* params) {
  Surface* s = PixelsOf(pixels_);
  if (!s || !path || !encoder) return status_ = InvalidParameter;
  std::string file = Utf16ToUtf8(path);
  const bool alpha = HasAlpha(format_);
  // 75 applies when no usable EncoderQuality is given. Values outside 0 to 100 are clamped rather
  // than refused, so 150 becomes 100. Only the JPEG branch uses the result.
  long quality = 75;
  if (params) {
    for (UINT i = 0; i < params->Count; ++i) {
      const EncoderParameter& p = params->Parameter[i];
      if (p.Guid == EncoderQuality && p.NumberOfValues == 1 && p.Value) {
        quality = std::clamp<long>(*static_cast<const LONG*>(p.Value), 0, 100);
      }
    }
  }
  bool ok;
  if (*encoder == kBmpEncoder) {
    // GdiSaveBmp takes a bitmap handle, so the straight-alpha pixels go into a temporary bitmap
    // that is deleted once the file is written.
    HBITMAP straight = CreateCompatibleBitmap(nullptr, s->width, s->height);
    Surface* t = PixelsOf(straight);
    for (int y = 0; y < s->height; ++y) {
      const auto* from = reinterpret_cast<const uint32_t*>(s->Row(y));
      auto* to = reinterpret_cast<uint32_t*>(t->Row(y));
      for (int x = 0; x < s->width; ++x) to[x] = Unpremultiply(from[x]);
    }
    ok = GdiSaveBmp(straight, file, alpha);
    DeleteObject(straight);
  } else if (*encoder == kPngEncoder) {
    ok = SavePixbuf(*s, alpha, file, "png", nullptr, 0);
  } else if (*encoder == kJpegEncoder) {
    ok = SavePixbuf(*s, false, file, "jpeg", "quality", static_cast<int>(quality));
  } else if (*encoder == kGifEncoder) {
    std::vector<uint8_t> bytes;
    ok = EncodeGif(StraightPage(*s), &bytes) && WriteFileAtomically(file, bytes);
  } else if (*encoder == kTiffEncoder && LongParameter(params, EncoderSaveFlag) == EncoderValueMultiFrame) {
    // This image becomes the first page and Ok is returned before any file is written. A write
    // error can therefore show up only at the flush.
    multiFrame_ = std::make_unique<MultiFrameSave>();
    multiFrame_->path = file;
    multiFrame_->alpha = alpha;
    multiFrame_->pages.push_back(StraightPage(*s));
    return status_ = Ok;
  } else if (*encoder == kTiffEncoder) {
    ok = SavePixbuf(*s, alpha, file, "tiff", nullptr, 0);
  } else {
    return status_ = UnknownImageFormat;
  }
  return status_ = ok ? Ok : Win32Error;
}

// The copy is a new Bitmap owned by the caller. It takes the size, format and pixels, but not a
// multi-page save in progress. An image without pixels gives null, while a failed allocation gives
// an object whose status is OutOfMemory.
Image* Image::Clone() const {
  Surface* s = PixelsOf(pixels_);
  if (!s) return nullptr;
  auto* copy = new Bitmap(s->width, s->height, format_);
  Surface* t = PixelsOf(copy->pixels_);
  if (!t) {
    copy->status_ = OutOfMemory;
    return copy;
  }
  for (int y = 0; y < s->height; ++y) std::memcpy(t->Row(y), s->Row(y), static_cast<size_t>(s->width) * 4);
  return copy;
}

Image* Image::FromFile(const WCHAR* path, BOOL useEmbeddedColorManagement) {
  return Bitmap::FromFile(path, useEmbeddedColorManagement);
}

// Failures are reported through GetLastStatus, since the constructor returns an object in each
// case.
Bitmap::Bitmap(const WCHAR* path, BOOL) {
  if (!path) {
    status_ = InvalidParameter;
    return;
  }
  std::string file = Utf16ToUtf8(path);
  // Opening the file first tells a file that cannot be opened from one that cannot be decoded,
  // because the loader's null handle would not show the difference.
  if (FILE* f = std::fopen(file.c_str(), "rb")) {
    std::fclose(f);
  } else {
    status_ = FileNotFound;
    return;
  }
  // gdk-pixbuf applies no colour management, as the callers ask.
  pixels_ = GdiLoadImageFile(file, true);
  if (!pixels_) {
    status_ = OutOfMemory;  // what the platform reports for a file it cannot decode
    return;
  }
  Surface* s = PixelsOf(pixels_);
  bool anyAlpha = false;
  for (int y = 0; y < s->height && !anyAlpha; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(s->Row(y));
    for (int x = 0; x < s->width; ++x) anyAlpha |= (row[x] >> 24) != 255;
  }
  // The format follows the pixels, not the file type: a PNG with an alpha channel that is opaque
  // everywhere is reported as 24-bit RGB. The scan stops after the first row holding a pixel whose
  // alpha is below 255.
  format_ = anyAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
}

Bitmap* Bitmap::FromFile(const WCHAR* path, BOOL useEmbeddedColorManagement) {
  return new Bitmap(path, useEmbeddedColorManagement);
}

// Storage is 32 bits per pixel whatever the format says; the format only limits what Conform lets
// the pixels hold.
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  format_ = format;
  BITMAPINFO info{};
  // The negative height asks for a top-down section, so row 0 is the top row.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  pixels_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  if (!pixels_) {
    status_ = width <= 0 || height <= 0 ? InvalidParameter : OutOfMemory;
    return;
  }
  // Formats without alpha must start with alpha 255, or the drawing code would see the empty
  // pixels as transparent.
  Conform();
}

Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
  Surface* from = PixelsOf(bitmap);
  if (!from) {
    status_ = InvalidParameter;
    return;
  }
  format_ = PixelFormat32bppRGB;
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), from->width, -from->height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  pixels_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  Surface* to = PixelsOf(pixels_);
  if (!to) {
    status_ = OutOfMemory;
    return;
  }
  // LoadRow fills each destination row with 32-bit pixels, and the Conform call below then makes
  // them opaque, because PixelFormat32bppRGB has no alpha flag. The source bitmap remains the
  // caller's.
  for (int y = 0; y < from->height; ++y) LoadRow(*from, y, 0, from->width, reinterpret_cast<uint32_t*>(to->Row(y)));
  Conform();
}

Bitmap::Bitmap(const BITMAPINFO* info, const void* bits) {
  if (!info || !bits) {
    status_ = InvalidParameter;
    return;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // INT32_MIN has to be refused before std::abs is reached, since its absolute value does not fit
  // in an int. The 32768 limit on each side also bounds the size calculations below.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      h.biWidth > 32768 || std::abs(h.biHeight) > 32768) {
    status_ = InvalidParameter;
    return;
  }
  // Wrap header, colour table and pixels as a file and read it with the BMP reader.
  size_t colors = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
  if (colors > 256) {
    status_ = InvalidParameter;
    return;
  }
  // With BI_BITFIELDS, three 4-byte channel masks stand between the header and the pixels.
  size_t masks = h.biCompression == BI_BITFIELDS ? 12 : 0;
  size_t table = masks + colors * 4;
  // DIB rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 = 12
  // bytes.
  size_t rowBytes = ((static_cast<size_t>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  // Compressed data has no size that follows from the dimensions, so biSizeImage is used there
  // when set. For BI_RGB the computed size is used even if the header gives another.
  size_t pixelBytes = h.biSizeImage && h.biCompression != BI_RGB ? h.biSizeImage
                                                                  : rowBytes * static_cast<size_t>(std::abs(h.biHeight));
  std::vector<BYTE> file(14 + 40 + table + pixelBytes);
  // 0x4D42 is the "BM" signature. The last field is the offset of the pixels: an 8-bit DIB with a
  // full table has them at 14 + 40 + 1024 = 1078.
  BITMAPFILEHEADER fh{0x4D42, static_cast<DWORD>(file.size()), 0, 0, static_cast<DWORD>(14 + 40 + table)};
  std::memcpy(file.data(), &fh, 14);
  // Longer header versions are cut to their first 40 bytes, so biSize has to be rewritten to match
  // what is copied.
  BITMAPINFOHEADER ih = h;
  ih.biSize = 40;
  std::memcpy(file.data() + 14, &ih, 40);
  std::memcpy(file.data() + 54, reinterpret_cast<const BYTE*>(info) + h.biSize, table);
  std::memcpy(file.data() + 54 + table, bits, pixelBytes);
  pixels_ = GdiReadBmp(file.data(), file.size());
  if (!pixels_) {
    status_ = InvalidParameter;
    return;
  }
  // A DIB's fourth byte is not alpha to GDI+.
  format_ = h.biBitCount == 32 ? PixelFormat32bppRGB : (h.biBitCount == 24 ? PixelFormat24bppRGB : PixelFormat32bppRGB);
  Conform();
}

// The pixels are already premultiplied, so each channel is source + background * (255 - alpha) /
// 255. For 0x80800000 over white, red is 128 + 127 = 255 and the others are 127, giving
// 0xFFFF7F7F. On success the caller owns the new bitmap; on failure `out` is not written.
Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
  Surface* s = PixelsOf(pixels_);
  if (!s || !out) return status_ = InvalidParameter;
  HBITMAP b = CreateCompatibleBitmap(nullptr, s->width, s->height);
  Surface* t = PixelsOf(b);
  if (!t) return status_ = OutOfMemory;
  // The background's own alpha is ignored, so the result is fully opaque.
  uint32_t bg = 0xFF000000u | (background.GetValue() & 0xFFFFFF);
  for (int y = 0; y < s->height; ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(s->Row(y));
    auto* to = reinterpret_cast<uint32_t*>(t->Row(y));
    for (int x = 0; x < s->width; ++x) {
      uint32_t v = from[x], ia = 255 - (v >> 24);
      if (ia == 0) {  // opaque: the background adds nothing (most pictures are all opaque)
        to[x] = v;
        continue;
      }
      uint32_t r = 0xFF000000u;
      for (int k = 0; k < 24; k += 8) {
        r |= std::min<uint32_t>(255, ((v >> k) & 0xFF) + MulDiv255((bg >> k) & 0xFF, ia)) << k;
      }
      to[x] = r;
    }
  }
  *out = b;
  return status_ = Ok;
}

// Returns straight colour from premultiplied storage, so low alpha loses detail: a channel of 100
// set with alpha 1 is stored as 0 and read back as 0.
Status Bitmap::GetPixel(INT x, INT y, Color* color) const {
  Surface* s = PixelsOf(pixels_);
  if (!s || !color || x < 0 || y < 0 || x >= s->width || y >= s->height) return status_ = InvalidParameter;
  *color = Color(Unpremultiply(reinterpret_cast<const uint32_t*>(s->Row(y))[x]));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  Surface* s = PixelsOf(pixels_);
  if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return status_ = InvalidParameter;
  reinterpret_cast<uint32_t*>(s->Row(y))[x] = Premultiply(color.GetValue());
  // A colour with alpha below 255 would otherwise leave a see-through pixel in an opaque format.
  // Conform also cuts the colour to 5 or 6 bits for the 16-bit formats.
  if (!HasAlpha(format_)) Conform();
  return Ok;
}

// Only records the range; `type` is ignored, and one key serves all adjust types.
Status ImageAttributes::SetColorKey(const Color& low, const Color& high, ColorAdjustType) {
  hasKey = true;
  keyLow = low;
  keyHigh = high;
  return Ok;
}
// The old bounds stay in keyLow and keyHigh, so readers have to check hasKey first.
Status ImageAttributes::ClearColorKey(ColorAdjustType) {
  hasKey = false;
  return Ok;
}
// The matrix is copied, so the caller's may go away. A null one is refused and leaves an earlier
// matrix in force.
Status ImageAttributes::SetColorMatrix(const ColorMatrix* m, ColorMatrixFlags, ColorAdjustType) {
  if (!m) return InvalidParameter;
  hasMatrix = true;
  matrix = *m;
  return Ok;
}
Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
  hasMatrix = false;
  return Ok;
}

// `size` is in bytes, not records. Callers allocate that much and pass both values on to
// GetImageEncoders.
Status GetImageEncodersSize(UINT* count, UINT* size) {
  if (!count || !size) return InvalidParameter;
  *count = static_cast<UINT>(std::size(kEncoders));
  *size = static_cast<UINT>(sizeof(kEncoders));
  return Ok;
}

// The count must match exactly, while the buffer may be larger than needed. The copied records
// point to string literals, which stay valid and must not be freed by the caller.
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* codecs) {
  if (!codecs || count != std::size(kEncoders) || size < sizeof(kEncoders)) return InvalidParameter;
  std::memcpy(codecs, kEncoders, sizeof(kEncoders));
  return Ok;
}

}  // namespace Gdiplus
