/*
 * Measures a packed bitmap from its header and wraps it as a bitmap file image. ReadDibLayout
 * works out the header, table and pixel sizes; MakeBitmapFileImage uses them to allocate and fill
 * the file, and CheckedBitmapFileSize measures an existing image again to see whether its own
 * fields agree.
 */
#include "graph/core/maker/bitmap_image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/com/combase.h"

namespace {

// Built byte by byte, so the address needs no alignment. The top byte is widened first, since
// shifting 0x80 or more into the sign bit of an int would go wrong.
DWORD u32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }
WORD u16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
void put32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

constexpr DWORD kInfoHeaderBytes = 40;
constexpr DWORD kRgb = 0;
constexpr DWORD kBitfields = 3;
constexpr uint64_t kLimit = 0x7FFFFFFF;

}  // namespace

// No buffer length is passed: the caller must provide at least the first 36 bytes, which are read
// here. The layout is written only on success.
bool ReadDibLayout(const BYTE* dib, DibLayout* layout) {
  if (!dib || !layout) return false;
  DWORD headerSize = u32(dib);
  if (headerSize < kInfoHeaderBytes || headerSize > 4096) return false;
  int32_t width = static_cast<int32_t>(u32(dib + 4));
  int32_t height = static_cast<int32_t>(u32(dib + 8));
  WORD bitCount = u16(dib + 14);
  DWORD compression = u32(dib + 16);
  DWORD sizeImage = u32(dib + 20);
  DWORD colorsUsed = u32(dib + 32);
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return false;

  uint64_t table = 0;
  // A 40-byte header with bit fields is followed by its three masks; larger headers hold them.
  if (headerSize == kInfoHeaderBytes && compression == kBitfields) table += 12;
  // A zero count means the full palette up to 8 bits, so 8-bit pixels get 256 entries or 1024
  // bytes; deeper pixels get none unless a count is stated.
  uint64_t colors = colorsUsed != 0 ? colorsUsed : (bitCount <= 8 ? (1u << bitCount) : 0);
  if (colors > 256 && bitCount <= 8) return false;
  table += colors * 4;

  uint64_t image = sizeImage;
  if (image == 0) {
    if (compression != kRgb && compression != kBitfields) return false;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes. A negative
    // height counts by its absolute value.
    uint64_t stride = ((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4;
    image = stride * static_cast<uint64_t>(std::llabs(height));
  }
  if (headerSize + table + image > kLimit) return false;
  layout->headerSize = headerSize;
  layout->tableBytes = static_cast<DWORD>(table);
  layout->imageSize = static_cast<DWORD>(image);
  return true;
}

BYTE* MakeBitmapFileImage(const BYTE* dib, const DibLayout& layout) {
  DWORD total = kBitmapFileHeaderBytes + layout.Total();
  auto* out = static_cast<BYTE*>(CoTaskMemAlloc(total));
  if (!out) return nullptr;
  out[0] = 'B';
  out[1] = 'M';
  put32(out + 2, total);
  put32(out + 6, 0);
  // Pixels start after both headers and the table, for example at 14 + 40 + 1024 = 1078 for a full
  // 8-bit palette.
  put32(out + 10, kBitmapFileHeaderBytes + layout.headerSize + layout.tableBytes);
  std::memcpy(out + kBitmapFileHeaderBytes, dib, layout.Total());
  return out;
}

DWORD CheckedBitmapFileSize(const BYTE* image) {
  if (!image || image[0] != 'B' || image[1] != 'M') return 0;
  DibLayout layout;
  if (!ReadDibLayout(image + kBitmapFileHeaderBytes, &layout)) return 0;
  DWORD total = kBitmapFileHeaderBytes + layout.Total();
  if (u32(image + 2) != total) return 0;
  if (u32(image + 10) != kBitmapFileHeaderBytes + layout.headerSize + layout.tableBytes) return 0;
  return total;
}
