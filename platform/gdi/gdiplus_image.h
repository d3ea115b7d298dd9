// GDI+ subset: images and bitmaps (held as premultiplied 32-bit pixels), image attributes and
// the encoders (BMP, PNG, JPEG with quality, TIFF).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/gdi/gdiplus_types.h"

namespace Gdiplus {

class Image {
 public:
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  UINT GetWidth() const;
  UINT GetHeight() const;
  PixelFormat GetPixelFormat() const { return format_; }
  REAL GetHorizontalResolution() const { return 96; }
  REAL GetVerticalResolution() const { return 96; }
  Status GetLastStatus() const { return status_; }
  // `params` may carry EncoderQuality (JPEG, one long 0..100) or, for TIFF, EncoderSaveFlag
  // EncoderValueMultiFrame: the file then takes further pages with SaveAdd until a SaveAdd with
  // EncoderValueFlush (or the image's end) writes it.
  Status Save(const WCHAR* path, const CLSID* encoder, const EncoderParameters* params = nullptr);
  Status SaveAdd(const EncoderParameters* params);
  Status SaveAdd(Image* page, const EncoderParameters* params);
  Image* Clone() const;
  static Image* FromFile(const WCHAR* path, BOOL useEmbeddedColorManagement = FALSE);

  // For the drawing code: the pixels, premultiplied BGRA, top-down.
  HBITMAP PixelsHandle() const { return pixels_; }

 protected:
  Image() = default;
  HBITMAP pixels_ = nullptr;
  PixelFormat format_ = PixelFormat32bppARGB;
  mutable Status status_ = Ok;
  struct MultiFrameSave;
  std::unique_ptr<MultiFrameSave> multiFrame_;
  friend class Graphics;
  friend class Bitmap;
  // Keeps stored pixels within what the pixel format can hold (no alpha, 5-6-5 bits).
  void Conform();
};

class Bitmap : public Image {
 public:
  explicit Bitmap(const WCHAR* path, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // A copy of a GDI bitmap; its alpha is ignored (opaque), as the platform does.
  Bitmap(HBITMAP bitmap, HPALETTE palette);
  // A copy of a packed DIB's header and pixels (1 to 32 bits).
  Bitmap(const BITMAPINFO* info, const void* bits);
  static Bitmap* FromFile(const WCHAR* path, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP bitmap, HPALETTE palette) { return new Bitmap(bitmap, palette); }
  static Bitmap* FromBITMAPINFO(const BITMAPINFO* info, void* bits) { return new Bitmap(info, bits); }

  // A new 32-bit GDI bitmap of the image over `background` (transparent parts take it).
  Status GetHBITMAP(const Color& background, HBITMAP* out);
  Status GetPixel(INT x, INT y, Color* color) const;
  Status SetPixel(INT x, INT y, const Color& color);

 private:
  Bitmap() = default;
  friend class Image;
};

class ImageAttributes {
 public:
  // Pixels whose red, green and blue each lie within [low, high] become transparent.
  Status SetColorKey(const Color& low, const Color& high, ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorKey(ColorAdjustType type = ColorAdjustTypeDefault);
  Status SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);

  bool hasKey = false;
  Color keyLow, keyHigh;
  bool hasMatrix = false;
  ColorMatrix matrix{};
};

Status GetImageEncodersSize(UINT* count, UINT* size);
// `codecs` must hold `size` bytes as GetImageEncodersSize gave.
Status GetImageEncoders(UINT count, UINT size, ImageCodecInfo* codecs);

}  // namespace Gdiplus

CORVEXA_EXPORT_END
