// Our BMP reader and writer: 1 to 32 bits, bit fields, RLE, top-down rows; every header field is
// checked, so a damaged or huge file gives null instead of a read past the end.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/gdi/gdi_bitmap.h"
#include "platform/gdi/gdi_image.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/picture_save.h"

using namespace gdi_detail;

namespace {

// Bounded little-endian cursor with a sticky error flag.
class ByteReader {
 public:
  ByteReader(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool CanRead(size_t n) const { return !error_ && pos_ <= size_ && size_ - pos_ >= n; }
  BYTE U8() { return CanRead(1) ? data_[pos_++] : Fail<BYTE>(); }
  uint16_t U16() {
    if (!CanRead(2)) return Fail<uint16_t>();
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (!CanRead(4)) return Fail<uint32_t>();
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | (static_cast<uint32_t>(data_[pos_ + 1]) << 8) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 16) | (static_cast<uint32_t>(data_[pos_ + 3]) << 24);
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Seek(size_t pos) {
    if (pos > size_) error_ = true;
    else pos_ = pos;
  }
  size_t Pos() const { return pos_; }
  bool Error() const { return error_; }

 private:
  template <class T>
  T Fail() {
    error_ = true;
    return T{};
  }
  const BYTE* data_;
  size_t size_;
  size_t pos_ = 0;
  bool error_ = false;
};

struct Mask {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  bool Set(uint32_t m) {
    mask = m;
    if (!m) return true;
    shift = __builtin_ctz(m);
    uint32_t v = m >> shift;
    bits = __builtin_popcount(v);
    return (v & (v + 1)) == 0;  // contiguous
  }
  BYTE Get(uint32_t pixel) const {
    if (!mask) return 0;
    uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return static_cast<BYTE>(v >> (bits - 8));
    // Scale a narrow field to 0..255.
    uint32_t max = (1u << bits) - 1;
    return static_cast<BYTE>((v * 255 + max / 2) / max);
  }
};

constexpr int kMaxSide = 32768;

// RLE8/RLE4 into palette indexes (rows bottom-up), or only walked when `indexes` is null; false
// when the stream ends before its end-of-bitmap mark. Writers pad runs past the row's end: those
// pixels are dropped. `x` and `y` stop at the picture's edge, so no stream can overflow them.
bool DecodeRle(ByteReader& r, int width, int height, bool four, std::vector<BYTE>* indexes) {
  if (indexes) indexes->assign(static_cast<size_t>(width) * height, 0);
  int x = 0, y = 0;
  const auto put = [&](BYTE idx) {
    if (x >= width) return;
    if (indexes && y < height) (*indexes)[static_cast<size_t>(y) * width + x] = idx;
    ++x;
  };
  while (true) {
    BYTE n = r.U8(), v = r.U8();
    if (r.Error()) return false;
    if (n > 0) {
      for (int i = 0; i < n; ++i) put(four ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
      continue;
    }
    if (v == 0) {  // end of line
      x = 0;
      y = std::min(height, y + 1);
    } else if (v == 1) {  // end of bitmap
      return true;
    } else if (v == 2) {  // delta
      x = std::min(width, x + r.U8());
      y = std::min(height, y + r.U8());
      if (r.Error()) return false;
    } else {  // absolute run of v pixels, padded to 16 bits
      const size_t bytes = four ? (v + 1u) / 2 : v;
      if (!r.CanRead(bytes + (bytes & 1))) return false;
      BYTE b = 0;
      for (int i = 0; i < v; ++i) {
        if (!four || (i & 1) == 0) b = r.U8();
        put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
      }
      if (bytes & 1) r.U8();
    }
  }
}

}  // namespace

HBITMAP GdiReadBmp(const BYTE* data, size_t size) {
  if (!data) return nullptr;
  ByteReader r(data, size);
  if (r.U16() != 0x4D42) return nullptr;  // "BM"
  r.U32();                                // file size: writers get it wrong, unused
  r.U32();                                // reserved
  uint32_t offBits = r.U32();
  size_t headerStart = r.Pos();
  uint32_t headerSize = r.U32();
  if (r.Error()) return nullptr;
  int32_t width, height;
  uint16_t planes, bitCount;
  uint32_t compression = BI_RGB, clrUsed = 0;
  Mask masks[4];  // r, g, b, a
  bool hasMasks = false;
  if (headerSize == 12) {
    width = r.U16();
    height = static_cast<int16_t>(r.U16());
    planes = r.U16();
    bitCount = r.U16();
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
    width = r.I32();
    height = r.I32();
    planes = r.U16();
    bitCount = r.U16();
    compression = r.U32();
    r.U32();  // image size
    r.I32();
    r.I32();
    clrUsed = r.U32();
    r.U32();
    if (headerSize >= 52 || compression == BI_BITFIELDS || compression == 6) {
      // Masks follow a 40-byte header, or sit inside the larger ones.
      uint32_t m[4] = {r.U32(), r.U32(), r.U32(), 0};
      if (headerSize >= 56 || compression == 6) m[3] = r.U32();
      if (compression == BI_BITFIELDS || compression == 6) {
        for (int i = 0; i < 4; ++i) {
          if (!masks[i].Set(m[i])) return nullptr;
        }
        hasMasks = true;
      }
    }
  } else {
    return nullptr;
  }
  if (r.Error() || planes != 1) return nullptr;
  if (width <= 0 || height == 0 || height == INT32_MIN) return nullptr;
  bool topDown = height < 0;
  int h = topDown ? -height : height;
  if (width > kMaxSide || h > kMaxSide || static_cast<int64_t>(width) * h > kMaxPicturePixels) return nullptr;
  switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
      if (compression == BI_RGB) break;
      if (compression == BI_RLE8 && bitCount == 8 && !topDown) break;
      if (compression == BI_RLE4 && bitCount == 4 && !topDown) break;
      return nullptr;
    case 16:
    case 32:
      if (compression == BI_RGB || ((compression == BI_BITFIELDS || compression == 6) && hasMasks)) break;
      return nullptr;
    default: return nullptr;
  }
  if (hasMasks) {
    uint32_t all = 0;
    for (int i = 0; i < 4; ++i) {
      if (all & masks[i].mask) return nullptr;  // overlapping fields
      all |= masks[i].mask;
    }
    if (bitCount == 16 && (all >> 16)) return nullptr;
    if (!masks[0].mask && !masks[1].mask && !masks[2].mask) return nullptr;
  }
  // Palette right after the header (and masks of a 40-byte header).
  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    uint32_t entries = clrUsed ? clrUsed : (1u << bitCount);
    if (entries > (1u << bitCount)) return nullptr;
    size_t entrySize = headerSize == 12 ? 3 : 4;
    size_t at = headerStart + headerSize;
    if (compression == BI_BITFIELDS && headerSize == 40) at += 12;
    r.Seek(at);
    for (uint32_t i = 0; i < entries; ++i) {
      BYTE b = r.U8(), g = r.U8(), rr = r.U8();
      if (entrySize == 4) r.U8();
      palette.push_back(0xFF000000u | (static_cast<uint32_t>(rr) << 16) | (static_cast<uint32_t>(g) << 8) | b);
    }
    if (r.Error()) return nullptr;
    palette.resize(1u << bitCount, 0xFF000000u);
  }
  if (offBits < headerStart + headerSize || offBits > size) return nullptr;
  if (!hasMasks && bitCount == 16) {
    masks[0].Set(0x7C00);
    masks[1].Set(0x03E0);
    masks[2].Set(0x001F);
  }
  // The pixels must be in the file before a surface is made for them: a header costs nothing to
  // write, and a few bytes could otherwise claim a gigabyte.
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  const size_t stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  if (rle) {
    // The stream is walked whole first. Every row a writer sends ends with at least a 2-byte mark,
    // so a stream shorter than that for the rows it claims holds less picture than it says.
    ByteReader walk(data, size);
    walk.Seek(offBits);
    if (!DecodeRle(walk, width, h, compression == BI_RLE4, nullptr)) return nullptr;
    if (walk.Pos() - offBits < static_cast<size_t>(h) * 2) return nullptr;
  } else if (stride * static_cast<size_t>(h) > size - offBits) {
    return nullptr;
  }
  HBITMAP bitmap = NewBitmap(width, h, 32, true, true);
  if (!bitmap) return nullptr;
  Surface& s = BitmapOf(bitmap)->surface;
  std::vector<uint32_t> row(static_cast<size_t>(width));
  r.Seek(offBits);
  if (rle) {
    std::vector<BYTE> idx;
    if (!DecodeRle(r, width, h, compression == BI_RLE4, &idx)) {
      DeleteObject(bitmap);
      return nullptr;
    }
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < width; ++x) row[static_cast<size_t>(x)] = palette[idx[static_cast<size_t>(y) * width + x]];
      StoreRow(s, h - 1 - y, 0, width, row.data());
    }
    return bitmap;
  }
  bool anyAlpha = false;
  const bool alphaField = bitCount == 32 && (!hasMasks || masks[3].mask);
  // Fields of 8 bits where the surface keeps them (what most writers use, our own skin too) are
  // taken as they stand, not channel by channel.
  const bool inPlace = hasMasks && masks[0].mask == 0x00FF0000u && masks[1].mask == 0x0000FF00u &&
                       masks[2].mask == 0x000000FFu && (masks[3].mask == 0 || masks[3].mask == 0xFF000000u);
  const uint32_t inPlaceKeep = masks[3].mask ? 0xFFFFFFFFu : 0x00FFFFFFu;
  // Such rows (and plain 32-bit ones) are copied whole: the skin's hundreds of images come this
  // way at every start, and a call per pixel is what costs there.
  const bool wholeRows = std::endian::native == std::endian::little && bitCount == 32 && (inPlace || !hasMasks);
  if (wholeRows) {
    const uint32_t keep = inPlace ? inPlaceKeep : 0xFFFFFFFFu;
    for (int fileRow = 0; fileRow < h; ++fileRow) {
      auto* q = reinterpret_cast<uint32_t*>(s.Row(topDown ? fileRow : h - 1 - fileRow));
      std::memcpy(q, data + offBits + stride * static_cast<size_t>(fileRow), static_cast<size_t>(width) * 4);
      uint32_t* const end = q + width;
      if (keep != 0xFFFFFFFFu)
        for (uint32_t* px = q; px != end; ++px) *px &= keep;
      for (const uint32_t* px = q; !anyAlpha && px != end; ++px) anyAlpha = (*px >> 24) != 0;
    }
  }
  for (int fileRow = 0; fileRow < h && !wholeRows; ++fileRow) {
    const BYTE* p = data + offBits + stride * static_cast<size_t>(fileRow);
    for (int x = 0; x < width; ++x) {
      uint32_t px;
      switch (bitCount) {
        case 1: px = palette[(p[x >> 3] >> (7 - (x & 7))) & 1]; break;
        case 4: px = palette[(p[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: px = palette[p[x]]; break;
        case 24:
          px = 0xFF000000u | (static_cast<uint32_t>(p[x * 3 + 2]) << 16) | (static_cast<uint32_t>(p[x * 3 + 1]) << 8) |
               p[x * 3];
          break;
        case 16: {
          uint32_t v = static_cast<uint32_t>(p[x * 2] | (p[x * 2 + 1] << 8));
          px = 0xFF000000u | (static_cast<uint32_t>(masks[0].Get(v)) << 16) |
               (static_cast<uint32_t>(masks[1].Get(v)) << 8) | masks[2].Get(v);
          break;
        }
        default: {
          uint32_t v = static_cast<uint32_t>(p[x * 4]) | (static_cast<uint32_t>(p[x * 4 + 1]) << 8) |
                       (static_cast<uint32_t>(p[x * 4 + 2]) << 16) | (static_cast<uint32_t>(p[x * 4 + 3]) << 24);
          // Only fields in another order come here: the rest were copied as whole rows.
          BYTE a = masks[3].mask ? masks[3].Get(v) : 0;
          px = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(masks[0].Get(v)) << 16) |
               (static_cast<uint32_t>(masks[1].Get(v)) << 8) | masks[2].Get(v);
          if (px >> 24) anyAlpha = true;
        }
      }
      row[static_cast<size_t>(x)] = px;
    }
    StoreRow(s, topDown ? fileRow : h - 1 - fileRow, 0, width, row.data());
  }
  // A 32-bit file whose alpha bytes are all zero means "no alpha": show it opaque.
  if (alphaField && !anyAlpha) {
    for (int y = 0; y < h; ++y) {
      uint32_t* q = reinterpret_cast<uint32_t*>(s.Row(y));
      for (int x = 0; x < width; ++x) q[x] |= 0xFF000000u;
    }
  }
  return bitmap;
}

bool GdiWriteBmp(HBITMAP handle, bool withAlpha, std::vector<BYTE>* out) {
  BitmapObject* b = BitmapOf(handle);
  if (!b || !out) return false;
  const Surface& s = b->surface;
  const int bpp = withAlpha ? 32 : 24;
  const uint32_t headerSize = withAlpha ? 108 : 40;
  const size_t stride = ((static_cast<size_t>(s.width) * bpp + 31) / 32) * 4;
  const size_t imageSize = stride * static_cast<size_t>(s.height);
  const uint32_t offBits = 14 + headerSize;
  out->assign(offBits + imageSize, 0);
  BYTE* p = out->data();
  auto put16 = [&](size_t at, uint16_t v) {
    p[at] = static_cast<BYTE>(v);
    p[at + 1] = static_cast<BYTE>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  put16(0, 0x4D42);
  put32(2, static_cast<uint32_t>(out->size()));
  put32(10, offBits);
  put32(14, headerSize);
  put32(18, static_cast<uint32_t>(s.width));
  put32(22, static_cast<uint32_t>(s.height));  // bottom-up rows
  put16(26, 1);
  put16(28, static_cast<uint16_t>(bpp));
  put32(30, withAlpha ? BI_BITFIELDS : BI_RGB);
  put32(34, static_cast<uint32_t>(imageSize));
  put32(38, 3780);  // 96 dpi
  put32(42, 3780);
  if (withAlpha) {
    put32(54, 0x00FF0000u);
    put32(58, 0x0000FF00u);
    put32(62, 0x000000FFu);
    put32(66, 0xFF000000u);
    put32(70, 0x73524742u);  // "sRGB"
  }
  std::vector<uint32_t> row(static_cast<size_t>(s.width));
  for (int y = 0; y < s.height; ++y) {
    LoadRow(s, s.height - 1 - y, 0, s.width, row.data());
    BYTE* q = p + offBits + stride * static_cast<size_t>(y);
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = row[static_cast<size_t>(x)];
      q[0] = static_cast<BYTE>(v);
      q[1] = static_cast<BYTE>(v >> 8);
      q[2] = static_cast<BYTE>(v >> 16);
      if (withAlpha) q[3] = static_cast<BYTE>(v >> 24);
      q += bpp / 8;
    }
  }
  return true;
}

bool GdiSaveBmp(HBITMAP bitmap, const std::string& path, bool withAlpha) {
  std::vector<BYTE> bytes;
  if (!GdiWriteBmp(bitmap, withAlpha, &bytes)) return false;
  return gdi_detail::WriteFileAtomically(path, bytes);
}
