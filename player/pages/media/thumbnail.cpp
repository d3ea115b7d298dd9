/*
 * Turns a picture file into a square thumbnail bitmap, optionally shaped by a frame's alpha.
 * MakePictureThumbnail drives the chain: LoadThumbnailSource decodes, ScaleImage brings the
 * picture to thumbnail size, ReadPixels copies the pixels out and ShapeThumbnail writes them into
 * a new section. Large JPEGs take a shorter path through the gdk-pixbuf loader, which decodes them
 * already reduced. A frame has to go through FitThumbnailFrame first, because its pixels are read
 * at exactly the thumbnail's size. The functions share no state between calls, and failure at a
 * step comes back as null.
 */
#include "player/pages/media/thumbnail.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "player/pages/media/image_files.h"

namespace {

struct PixbufUnref {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
struct LoaderUnref {
  void operator()(GdkPixbufLoader* l) const { g_object_unref(l); }
};

// The largest JPEG scale denominator (2, 4 or 8) that keeps both sides at least twice the target.
int ReductionFor(int width, int height, int target) {
  // With target 150 both sides must stay at 300 or more: 4000 x 3000 passes at 2, 4 and 8 (500 x
  // 375) and gives 8; 1000 x 700 passes at 2 (500 x 350) but not at 4 (250 x 175), so it gives 2.
  // A picture too small for halving gives 1.
  int denominator = 1;
  while (denominator < 8 && width / (denominator * 2) >= 2 * target && height / (denominator * 2) >= 2 * target) {
    denominator *= 2;
  }
  return denominator;
}

struct ReducedSize {
  int width;
  int height;
};

// Runs inside a loader write, once the header has told the picture's size; the size set here
// replaces that one before pixels are decoded.
void OnSizePrepared(GdkPixbufLoader* loader, int, int, gpointer data) {
  const auto* size = static_cast<const ReducedSize*>(data);
  gdk_pixbuf_loader_set_size(loader, size->width, size->height);
}

// The rows the decoder has written so far. A baseline stream cut short closes without an error:
// the close fills the rows the data never reached, so only those written before it count.
void OnAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
  // y + height is the row just below the updated area. The maximum keeps the count from falling
  // when an update covers rows already reported.
  int* rows = static_cast<int*>(data);
  *rows = std::max(*rows, y + height);
}

// Decodes a JPEG at 1/denominator through the loader's size request, which the JPEG loader meets
// with the decoder's own DCT scaling when the size is the scaled size exactly.
std::unique_ptr<GdkPixbuf, PixbufUnref> DecodeReduced(const std::string& file, int width, int height, int denominator) {
  std::unique_ptr<GdkPixbufLoader, LoaderUnref> loader(gdk_pixbuf_loader_new_with_type("jpeg", nullptr));
  if (!loader) return nullptr;
  // Rounded up, as the JPEG decoder rounds its scaled sizes: a width of 1001 at 1/4 gives (1001 +
  // 3) / 4 = 251, where plain division would give 250 and miss the exact size.
  ReducedSize size{(width + denominator - 1) / denominator, (height + denominator - 1) / denominator};
  // The handlers receive addresses of locals, so the loader has to be fed and closed before this
  // function returns.
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &size);
  int rowsDecoded = 0;
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(OnAreaUpdated), &rowsDecoded);
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return nullptr;
  std::vector<guchar> chunk(1 << 16);
  bool ok = true;
  // ok is tested before the read, so a rejected chunk ends the loop without reading further.
  for (size_t got; ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;) {
    ok = gdk_pixbuf_loader_write(loader.get(), chunk.data(), got, nullptr) != FALSE;
  }
  std::fclose(in);
  // Copied before the close, which can report the filled rows as updates too and so raise
  // rowsDecoded to the full height.
  const int rowsFromData = rowsDecoded;
  // Closing reports a damaged stream (and the rows short of the height one cut short); what was
  // decoded up to there is not a thumbnail.
  if (!gdk_pixbuf_loader_close(loader.get(), nullptr) || !ok) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr || rowsFromData < gdk_pixbuf_get_height(pixbuf)) return nullptr;
  // The loader owns the pixbuf and is released on return; this extra reference keeps the pixbuf
  // alive for the caller.
  g_object_ref(pixbuf);
  return std::unique_ptr<GdkPixbuf, PixbufUnref>(pixbuf);
}

Gdiplus::Bitmap* BitmapFromPixbuf(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return nullptr;
  BITMAPINFO info{};
  // The negative height makes the rows run top-down, the order of the pixbuf's rows, so both can
  // be walked with the same y.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr || bits == nullptr) {
    if (section != nullptr) DeleteObject(section);
    return nullptr;
  }
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < h; ++y) {
    const guchar* p = pixels + static_cast<size_t>(y) * stride;
    // Rows of 32-bit pixels need no padding, so the section advances by w pixels, while the
    // pixbuf's rows may be padded and advance by its own stride.
    auto* q = static_cast<uint32_t*>(bits) + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x, p += channels) {
      // The pixbuf stores red, green, blue bytes: 0x10, 0x20, 0x30 become 0xFF102030. A fourth
      // channel is stepped over and the result is opaque.
      q[x] = 0xFF000000u | (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
    }
  }
  auto* bitmap = new (std::nothrow) Gdiplus::Bitmap(section, nullptr);
  DeleteObject(section);
  // A Gdiplus constructor reports failure only through the status, so a non-null object still has
  // to be checked.
  if (bitmap != nullptr && bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

// The 32-bit top-down pixels of a bitmap.
bool ReadPixels(HBITMAP bitmap, int width, int height, std::vector<uint32_t>* out) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  out->assign(static_cast<size_t>(width) * height, 0);
  // The call returns the number of rows copied; fewer than asked for counts as a failure.
  return GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(height), out->data(), &info, DIB_RGB_COLORS) == height;
}

HBITMAP NewSection(int bitsPerPixel, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kThumbnailSize, -kThumbnailSize, 1,
                                    static_cast<WORD>(bitsPerPixel), BI_RGB, 0, 0, 0, 0, 0};
  return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

}  // namespace

Gdiplus::Bitmap* LoadThumbnailSource(const CString& path, int target) {
  int type = kImageOther;
  PictureFileHeader header;
  if (!ReadPictureFileHeader(path, &header)) return nullptr;
  const int width = header.width, height = header.height;
  // The product is taken in 64 bits because two int sides can overflow: 65535 x 65535 is
  // 4294836225.
  if (header.jpeg && width > 0 && height > 0 &&
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxImagePixels) {
    const int denominator = ReductionFor(width, height, target);
    if (denominator > 1) {
      if (auto reduced = DecodeReduced(path.ToUtf8(), width, height, denominator)) {
        return BitmapFromPixbuf(reduced.get());
      }
      // A failed reduced decode is final: the file is not tried again whole, so a damaged or cut
      // short JPEG gives no picture.
      return nullptr;
    }
  }
  return GetImageFileType(path, &type);
}

HBITMAP FitThumbnailFrame(HBITMAP frame) {
  if (frame == nullptr) return nullptr;
  BITMAP info{};
  if (GetObjectW(frame, sizeof info, &info) == 0) return nullptr;
  // The same handle comes back here, so a caller must compare it with the one passed in before
  // deleting both.
  if (info.bmWidth == kThumbnailSize && info.bmHeight == kThumbnailSize && info.bmBitsPixel == 32) return frame;
  // Stretched on premultiplied pixels, so the edge stays as soft as the frame drew it.
  void* bits = nullptr;
  HBITMAP fitted = NewSection(32, &bits);
  if (fitted == nullptr) return nullptr;
  HDC source = CreateCompatibleDC(nullptr);
  HDC target = CreateCompatibleDC(nullptr);
  HGDIOBJ keptSource = SelectObject(source, frame);
  HGDIOBJ keptTarget = SelectObject(target, fitted);
  SetStretchBltMode(target, HALFTONE);
  StretchBlt(target, 0, 0, kThumbnailSize, kThumbnailSize, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  // The previous bitmaps go back first, so that neither frame nor fitted is still selected when
  // its context is deleted.
  SelectObject(source, keptSource);
  SelectObject(target, keptTarget);
  DeleteDC(source);
  DeleteDC(target);
  return fitted;
}

HBITMAP MakePictureThumbnail(const CString& path, HBITMAP frame) {
  std::unique_ptr<Gdiplus::Bitmap> picture(LoadThumbnailSource(path));
  if (!picture) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> scaled(ScaleImage(picture.get(), kThumbnailSize, kThumbnailSize));
  // The decoded picture can be much larger than the scaled one, so it is let go before more
  // buffers are made.
  picture.reset();
  if (!scaled) return nullptr;
  HBITMAP opaque = nullptr;
  if (scaled->GetHBITMAP(Gdiplus::Color(255, 0, 0, 0), &opaque) != Gdiplus::Ok || opaque == nullptr) return nullptr;
  std::vector<uint32_t> source;
  const bool read = ReadPixels(opaque, kThumbnailSize, kThumbnailSize, &source);
  DeleteObject(opaque);
  if (!read) return nullptr;
  return ShapeThumbnail(source.data(), frame);
}

HBITMAP ShapeThumbnail(const uint32_t* source, HBITMAP frame) {
  if (source == nullptr) return nullptr;
  std::vector<uint32_t> shape;
  // A frame whose pixels cannot be read is treated as no frame, which yields the 24-bit form
  // instead of a failure.
  if (frame != nullptr && !ReadPixels(frame, kThumbnailSize, kThumbnailSize, &shape)) frame = nullptr;

  void* bits = nullptr;
  HBITMAP thumbnail = NewSection(frame != nullptr ? 32 : 24, &bits);
  if (thumbnail == nullptr || bits == nullptr) return thumbnail;
  auto* out = static_cast<BYTE*>(bits);
  if (frame != nullptr) {
    for (size_t i = 0; i < static_cast<size_t>(kThumbnailSize) * kThumbnailSize; ++i) {
      // Only the frame's alpha is used; its colours play no part.
      const uint32_t alpha = shape[i] >> 24;
      const uint32_t v = source[i];
      // Integer division rounds down: a colour of 200 under alpha 128 gives 25600 / 255 = 100. No
      // colour can exceed its alpha, as premultiplied blending requires.
      out[i * 4 + 0] = static_cast<BYTE>((v & 0xFF) * alpha / 255);
      out[i * 4 + 1] = static_cast<BYTE>(((v >> 8) & 0xFF) * alpha / 255);
      out[i * 4 + 2] = static_cast<BYTE>(((v >> 16) & 0xFF) * alpha / 255);
      out[i * 4 + 3] = static_cast<BYTE>(alpha);
    }
  } else {
    // DIB rows are padded to four bytes: 150 pixels take 450 bytes, and (450 + 3) & ~3 gives 452,
    // so each row ends in two unused bytes.
    const size_t stride = (static_cast<size_t>(kThumbnailSize) * 3 + 3) & ~size_t{3};
    for (int y = 0; y < kThumbnailSize; ++y) {
      for (int x = 0; x < kThumbnailSize; ++x) {
        const uint32_t v = source[static_cast<size_t>(y) * kThumbnailSize + x];
        BYTE* p = out + y * stride + static_cast<size_t>(x) * 3;
        p[0] = static_cast<BYTE>(v & 0xFF);
        p[1] = static_cast<BYTE>((v >> 8) & 0xFF);
        p[2] = static_cast<BYTE>((v >> 16) & 0xFF);
      }
    }
  }
  return thumbnail;
}
