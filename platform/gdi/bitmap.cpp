// Bitmaps: compatible bitmaps, DIB sections, bits in and out, copies, pixels.
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_bitmap.h"
#include "platform/gdi/gdi_blit.h"
#include "platform/gdi/gdi_dc.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_objects.h"

namespace gdi_detail {

namespace {

// Every paint of a control makes and drops a back buffer of the same size; fresh memory that
// large comes from the kernel page by page each time, which cost a key press on the guide a
// fifth of its repaint. A few large surfaces' memory is kept for the next bitmap instead.
class SurfaceMemory {
 public:
  static SurfaceMemory& Get() {
    static auto* memory = new SurfaceMemory();  // outlives every bitmap, also at exit
    return *memory;
  }
  // Zeroed memory of `bytes`, kept memory where some fits.
  std::vector<BYTE> Take(size_t bytes) {
    std::vector<BYTE> memory;
    if (bytes >= kLarge) {
      std::lock_guard hold(lock_);
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        // A kept block serves only when it is big enough and not more than about twice the
        // request. An 8 MiB request can reuse 8 to 16 MiB, so a small bitmap never ties up a far
        // larger block.
        if (it->capacity() >= bytes && it->capacity() / 2 <= bytes) {
          memory = std::move(*it);
          kept_.erase(it);
          break;
        }
      }
    }
    // Runs after the lock is released, so clearing a large block holds up no other thread. It also
    // wipes the previous bitmap's pixels, and a reused block needs no reallocation because its
    // capacity already suffices.
    memory.assign(bytes, 0);
    return memory;
  }
  void Give(std::vector<BYTE>&& memory) {
#if defined(__SANITIZE_ADDRESS__)
    (void)memory;  // freed with its bitmap, so a use of a deleted bitmap's bits still shows
#else
    if (memory.capacity() < kLarge) return;
    std::lock_guard hold(lock_);
    // The list grows at the back, so the front entry is the one kept longest, and it makes room
    // for the new block.
    if (kept_.size() == kKept) kept_.erase(kept_.begin());
    kept_.push_back(std::move(memory));
#endif
  }

 private:
  // 1 MiB, which a 512 x 512 surface at 32 bits reaches exactly; smaller blocks are neither kept
  // nor looked for.
  static constexpr size_t kLarge = size_t{1} << 20;
  static constexpr size_t kKept = 4;
  std::mutex lock_;
  std::vector<std::vector<BYTE>> kept_;
};

}  // namespace

// The pixel memory outlives the object and may back the next large bitmap, so a pointer to these
// bits must not be used once the bitmap is deleted.
BitmapObject::~BitmapObject() { SurfaceMemory::Get().Give(std::move(surface.storage)); }

HBITMAP NewBitmap(int width, int height, int bitsPerPixel, bool topDown, bool dibSection) {
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
  // The product is taken in 64 bits, as two sides of 32768 would give 2^30 pixels. 32768 x 8192 is
  // exactly 2^28 and still passes, which keeps a 32-bit surface within 1 GiB.
  if (static_cast<int64_t>(width) * height > (int64_t{1} << 28)) return nullptr;
  if (bitsPerPixel != 32 && bitsPerPixel != 24) return nullptr;
  auto b = std::make_unique<BitmapObject>();
  Surface& s = b->surface;
  s.width = width;
  s.height = height;
  s.bitsPerPixel = bitsPerPixel;
  // Rows are padded to a multiple of four bytes: five pixels at 24 bits give (120 + 31) / 32 = 4
  // words, so 16 bytes for 15 bytes of colour.
  s.rowBytes = ((width * bitsPerPixel + 31) / 32) * 4;
  s.topDown = topDown;
  s.storage = SurfaceMemory::Get().Take(static_cast<size_t>(s.rowBytes) * static_cast<size_t>(height));
  s.bits = s.storage.data();
  b->isDibSection = dibSection;
  return Insert(std::move(b));
}

BitmapObject* BitmapOf(HBITMAP bitmap) { return LookupAs<BitmapObject>(bitmap, Kind::Bitmap); }

// Hands out pixels as 0xAARRGGBB whatever the surface's depth. Nothing is clipped here: the caller
// must keep y and x to x + count inside the surface, and `out` must hold `count` values.
void LoadRow(const Surface& s, int y, int x, int count, uint32_t* out) {
  const BYTE* row = s.Row(y);
  if (s.bitsPerPixel == 32) {
    std::memcpy(out, row + static_cast<size_t>(x) * 4, static_cast<size_t>(count) * 4);
    return;
  }
  const BYTE* p = row + static_cast<size_t>(x) * 3;
  for (int i = 0; i < count; ++i, p += 3) {
    // 24-bit pixels lie as blue, green, red and carry no alpha, so they are made opaque: bytes 10
    // 20 30 (hex) become 0xFF302010.
    out[i] = 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  }
}

// The inverse of LoadRow, with the same duty on the caller to clip first. A 32-bit surface keeps
// the alpha byte, a 24-bit one drops it.
void StoreRow(Surface& s, int y, int x, int count, const uint32_t* in) {
  BYTE* row = s.Row(y);
  if (s.bitsPerPixel == 32) {
    std::memcpy(row + static_cast<size_t>(x) * 4, in, static_cast<size_t>(count) * 4);
    return;
  }
  BYTE* p = row + static_cast<size_t>(x) * 3;
  for (int i = 0; i < count; ++i, p += 3) {
    p[0] = static_cast<BYTE>(in[i]);
    p[1] = static_cast<BYTE>(in[i] >> 8);
    p[2] = static_cast<BYTE>(in[i] >> 16);
  }
}

}  // namespace gdi_detail

using namespace gdi_detail;

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return NewBitmap(width, height, 32, true, false); }

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || bitsPerPixel != 32) return nullptr;
  HBITMAP b = NewBitmap(width, height, 32, true, false);
  if (b && bits) {
    Surface& s = BitmapOf(b)->surface;
    // The caller's bits must cover the whole bitmap, width x height x 4 bytes. At 32 bits the rows
    // have no padding, so one block copy is enough.
    std::memcpy(s.bits, bits, s.storage.size());
  }
  return b;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared before any check, so that each failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return nullptr;
  if (h.biBitCount == 32) {
    if (h.biCompression == BI_BITFIELDS) {
      // Only the BGRA layout the surfaces use.
      const auto* masks = reinterpret_cast<const DWORD*>(info->bmiColors);
      if (masks[0] != 0x00FF0000u || masks[1] != 0x0000FF00u || masks[2] != 0x000000FFu) return nullptr;
    } else if (h.biCompression != BI_RGB) {
      return nullptr;
    }
  } else if (h.biBitCount != 24 || h.biCompression != BI_RGB) {
    return nullptr;
  }
  // This value has no positive counterpart in an int, so negating it on the next line would
  // overflow.
  if (h.biHeight == INT32_MIN) return nullptr;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  HBITMAP b = NewBitmap(h.biWidth, height, h.biBitCount, h.biHeight < 0, true);
  // The pointer leads straight into the bitmap's own storage. The bitmap keeps ownership, and the
  // pointer is good only as long as the bitmap exists.
  if (b && bits) *bits = BitmapOf(b)->surface.bits;
  return b;
}

namespace {

bool DibLayout(const BITMAPINFOHEADER& h, int width, int* bpp, bool* topDown, int* rowBytes, int* height) {
  // Whole rows are moved without scaling, so the caller's width must equal the surface's.
  if (h.biWidth != width || h.biPlanes != 1) return false;
  if (h.biBitCount != 24 && h.biBitCount != 32) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && h.biBitCount == 32)) return false;
  if (h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  *bpp = h.biBitCount;
  *topDown = h.biHeight < 0;
  *height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  *rowBytes = ((width * *bpp + 31) / 32) * 4;
  return true;
}

// Copies rows between a surface and caller bits; `start` counts scan lines from the bottom.
int TransferRows(Surface& s, UINT start, UINT lines, BYTE* bits, const BITMAPINFOHEADER& h, bool toBits) {
  int bpp, rowBytes, height;
  bool topDown;
  if (!DibLayout(h, s.width, &bpp, &topDown, &rowBytes, &height)) return 0;
  if (start >= static_cast<UINT>(s.height)) return 0;
  // The check above guarantees start < s.height, so this unsigned subtraction cannot wrap.
  UINT count = std::min<UINT>(lines, static_cast<UINT>(s.height) - start);
  count = std::min<UINT>(count, static_cast<UINT>(height));
  // A surface that only borrows the caller's memory, so LoadRow and StoreRow can serve both sides
  // and convert between 24 and 32 bits on the way.
  Surface view;
  view.width = s.width;
  view.height = height;
  view.bitsPerPixel = bpp;
  view.rowBytes = rowBytes;
  view.topDown = topDown;
  view.bits = bits;
  std::vector<uint32_t> row(static_cast<size_t>(s.width));
  for (UINT i = 0; i < count; ++i) {
    // Scan line i counted from the bottom of both pictures.
    int surfaceY = s.height - 1 - static_cast<int>(start + i);
    // With a surface 100 rows high, a DIB 20 high and start 10, the first pass pairs surface row
    // 89 with DIB row 19, and at most 20 rows are moved.
    int viewY = height - 1 - static_cast<int>(i);
    if (toBits) {
      LoadRow(s, surfaceY, 0, s.width, row.data());
      StoreRow(view, viewY, 0, s.width, row.data());
    } else {
      LoadRow(view, viewY, 0, s.width, row.data());
      StoreRow(s, surfaceY, 0, s.width, row.data());
    }
  }
  return static_cast<int>(count);
}

}  // namespace

int GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  BitmapObject* b = BitmapOf(bitmap);
  if (!b || !info || usage != DIB_RGB_COLORS) return 0;
  Surface& s = b->surface;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  // Without a buffer this is a query: a zero biBitCount asks for the bitmap's own format, while
  // any other value keeps the caller's header and only gets biSizeImage worked out for it.
  if (!bits) {
    if (h.biBitCount == 0) {
      // Header query: describe the bitmap as it is.
      h.biWidth = s.width;
      h.biHeight = s.topDown ? -s.height : s.height;
      h.biPlanes = 1;
      h.biBitCount = static_cast<WORD>(s.bitsPerPixel);
      h.biCompression = BI_RGB;
    }
    int rowBytes = ((h.biWidth * h.biBitCount + 31) / 32) * 4;
    h.biSizeImage = static_cast<DWORD>(rowBytes) * static_cast<DWORD>(h.biHeight < 0 ? -h.biHeight : h.biHeight);
    return s.height;
  }
  return TransferRows(s, start, lines, static_cast<BYTE*>(bits), h, true);
}

int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
  BitmapObject* b = BitmapOf(bitmap);
  if (!b || !info || !bits || usage != DIB_RGB_COLORS) return 0;
  // Dropping const is harmless because with toBits false TransferRows only reads from the caller's
  // bits.
  return TransferRows(b->surface, start, lines, const_cast<BYTE*>(static_cast<const BYTE*>(bits)), info->bmiHeader,
                      false);
}

LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits) {
  BitmapObject* b = BitmapOf(bitmap);
  if (!b || !bits || size <= 0) return 0;
  Surface& s = b->surface;
  // Top-down rows, as a device-dependent bitmap's bits come.
  LONG copied = 0;
  auto* out = static_cast<BYTE*>(bits);
  // Only whole rows are copied: with 300-byte rows and a size of 1000, three rows go out and 900
  // is returned.
  for (int y = 0; y < s.height && copied + s.rowBytes <= size; ++y) {
    std::memcpy(out + copied, s.Row(y), static_cast<size_t>(s.rowBytes));
    copied += s.rowBytes;
  }
  return copied;
}

HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags) {
  auto handle = static_cast<HBITMAP>(image);
  BitmapObject* b = BitmapOf(handle);
  if (!b || type != IMAGE_BITMAP) return nullptr;
  Surface& s = b->surface;
  int w = width > 0 ? width : s.width;
  int h = height > 0 ? height : s.height;
  // The caller gets the same handle back, not a second bitmap, and this return comes before
  // LR_COPYDELETEORG is looked at.
  if ((flags & LR_COPYRETURNORG) && w == s.width && h == s.height) return image;
  HBITMAP copy = NewBitmap(w, h, s.bitsPerPixel, s.topDown, b->isDibSection || (flags & LR_CREATEDIBSECTION));
  if (!copy) return nullptr;
  if (w == s.width && h == s.height) {
    BitmapOf(copy)->surface.storage = s.storage;
    // Assigning the vector may move its memory, so the pointer to the bits has to be taken anew.
    BitmapOf(copy)->surface.bits = BitmapOf(copy)->surface.storage.data();
  } else {
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = SelectObject(from, handle);
    HGDIOBJ oldTo = SelectObject(to, copy);
    // StretchBlt averages source pixels only in this mode; otherwise it would pick the nearest
    // one.
    SetStretchBltMode(to, HALFTONE);
    StretchBlt(to, 0, 0, w, h, from, 0, 0, s.width, s.height, SRCCOPY);
    // Both bitmaps are taken out of the DCs before these go, so neither is still selected when the
    // original may be deleted below.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
  }
  // Reached only once the copy is made; when NewBitmap fails, the original stays alive.
  if (flags & LR_COPYDELETEORG) DeleteObject(handle);
  return copy;
}

namespace {

// The surface pixel under a logical point, or false outside the surface and clip.
bool PixelAt(HDC handle, int x, int y, Surface** surface, int* px, int* py) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return false;
  Surface* s = DcSurface(dc);
  if (!s) return false;
  double fx, fy;
  // The pixel's centre is mapped rather than its corner, so rounding errors in the transform do
  // not tip the result into a neighbouring pixel.
  DcMatrix(dc).Apply(x + 0.5, y + 0.5, &fx, &fy);
  // Written as a negation so that NaN fails too. The bound must come before the casts below, since
  // converting a double outside int's range is undefined.
  if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9)) return false;
  int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  if (!DcDrawableRegion(dc).Contains(ix, iy)) return false;
  *surface = s;
  *px = ix;
  *py = iy;
  return true;
}

}  // namespace

COLORREF GetPixel(HDC dc, int x, int y) {
  Surface* s;
  int px, py;
  if (!PixelAt(dc, x, y, &s, &px, &py)) return CLR_INVALID;
  uint32_t v;
  LoadRow(*s, py, px, 1, &v);
  // COLORREF holds red in its low byte, the reverse of the surface's order: 0xFF102030 is returned
  // as 0x00302010.
  return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Surface* s;
  int px, py;
  if (!PixelAt(dc, x, y, &s, &px, &py)) return CLR_INVALID;
  // The pixel is stored opaque, because a COLORREF brings no alpha with it.
  uint32_t v = 0xFF000000u | (static_cast<uint32_t>(GetRValue(color)) << 16) |
               (static_cast<uint32_t>(GetGValue(color)) << 8) | GetBValue(color);
  StoreRow(*s, py, px, 1, &v);
  // The top byte is masked off, so a successful call can never return CLR_INVALID.
  return color & 0xFFFFFF;
}

BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size) {
  // Success reports a size of 0 x 0, not the bitmap's width and height in pixels.
  if (!BitmapOf(bitmap) || !size) return FALSE;
  *size = SIZE{0, 0};
  return TRUE;
}
