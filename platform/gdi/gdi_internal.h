// Private to platform/gdi: the objects behind the handles and the DC state.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/region_data.h"

namespace gdi_detail {

// Pixels of a bitmap: 32-bit BGRA or 24-bit BGR, rows top-down or bottom-up in memory.
struct Surface {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  int rowBytes = 0;  // always positive; DWORD-aligned
  bool topDown = false;
  BYTE* bits = nullptr;  // memory as the caller sees it (first row in memory)
  std::vector<BYTE> storage;

  BYTE* Row(int y) { return bits + static_cast<size_t>(topDown ? y : height - 1 - y) * rowBytes; }
  const BYTE* Row(int y) const { return bits + static_cast<size_t>(topDown ? y : height - 1 - y) * rowBytes; }
  // Memory stride from row y to row y + 1 (negative for bottom-up rows).
  ptrdiff_t Stride() const { return topDown ? rowBytes : -static_cast<ptrdiff_t>(rowBytes); }
};

enum class Kind { Pen, Brush, Font, Bitmap, Region, Palette };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  std::atomic<int> selectedCount{0};  // DC states that hold it selected (stock objects: any thread)
};

struct PenObject : Object {
  PenObject() : Object(Kind::Pen) {}
  UINT style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BrushObject : Object {
  BrushObject() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
};

struct FontObject : Object {
  FontObject() : Object(Kind::Font) {}
  LOGFONTW log{};
};

struct BitmapObject : Object {
  BitmapObject() : Object(Kind::Bitmap) {}
  ~BitmapObject() override;  // a large surface's memory is kept for the next bitmap
  Surface surface;
  bool isDibSection = false;
};

struct RegionObject : Object {
  RegionObject() : Object(Kind::Region) {}
  Region region;
};

struct PaletteObject : Object {
  PaletteObject() : Object(Kind::Palette) {}
};

// Logical-to-device affine map: x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  static Matrix Multiply(const Matrix& first, const Matrix& then);
  bool Invert(Matrix* out) const;
  void Apply(double x, double y, double* ox, double* oy) const {
    *ox = m11 * x + m21 * y + dx;
    *oy = m12 * x + m22 * y + dy;
  }
  bool IsAxisAligned() const { return m12 == 0 && m21 == 0; }
  bool IsIdentity() const { return m11 == 1 && m22 == 1 && m12 == 0 && m21 == 0 && dx == 0 && dy == 0; }
};

struct PathFigure {
  std::vector<std::pair<double, double>> points;  // logical units
  bool closed = false;
};

struct DcState {
  HGDIOBJ bitmap = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  int stretchMode = BLACKONWHITE;
  int graphicsMode = GM_COMPATIBLE;
  int polyFillMode = ALTERNATE;
  int mapMode = MM_TEXT;
  XFORM world{1, 0, 0, 1, 0, 0};
  POINT windowOrg{0, 0}, viewportOrg{0, 0};
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  DWORD layout = 0;
  POINT current{0, 0};
  bool hasClip = false;
  Region clip;  // device pixels, when hasClip
  COLORREF dcBrushColor = 0xFFFFFF;
  COLORREF dcPenColor = 0;
};

struct DcObject {
  bool memory = true;
  DcState state;
  std::vector<DcState> saved;
  // A DC made over another owner's surface (window DCs): never deselected.
  bool fixedSurface = false;
  POINT surfaceOrigin{0, 0};
  bool hasBounds = false;
  RECT bounds{0, 0, 0, 0};  // device area the DC may touch (window DCs)
  // Path being recorded.
  bool pathOpen = false;
  bool pathDone = false;
  std::vector<PathFigure> path;
};

// Handle table with generation checks: a stale handle resolves to nothing.
Object* Lookup(HGDIOBJ handle);
template <class T>
T* LookupAs(HGDIOBJ handle, Kind kind) {
  Object* o = Lookup(handle);
  return (o && o->kind == kind) ? static_cast<T*>(o) : nullptr;
}
HGDIOBJ Insert(std::unique_ptr<Object> object);
bool Erase(HGDIOBJ handle);
DcObject* LookupDc(HDC dc);
HDC InsertDc(std::unique_ptr<DcObject> dc);
bool EraseDc(HDC dc);

// The DC's surface (its selected bitmap), or null.
Surface* DcSurface(DcObject* dc);
// Logical to device, from world transform, mapping mode and layout.
Matrix DcMatrix(const DcObject* dc);
// Device area drawing may touch: surface bounds, DC bounds and clip.
Region DcDrawableRegion(DcObject* dc);
// New handle ownership helpers.
HGDIOBJ StockObject(int index);
HBITMAP StockBitmap();
// The selected pen's colour and width; false for a null pen.
bool PenOf(DcObject* dc, COLORREF* color, int* width);
// A brush's colour; false for a null or unknown brush.
bool BrushOf(DcObject* dc, HBRUSH brush, COLORREF* color);
COLORREF SystemColor(int index);
// Reference counts of the objects a DC state holds (selection and saved states).
void RetainState(const DcState& state);
void ReleaseState(const DcState& state);

// A zero-filled bitmap; null when the size is out of range (each side 1 to 32768, 2^28 pixels).
HBITMAP NewBitmap(int width, int height, int bitsPerPixel, bool topDown, bool dibSection);
BitmapObject* BitmapOf(HBITMAP bitmap);

// Row access as 0xAARRGGBB words whatever the surface's depth (24-bit pixels read opaque).
void LoadRow(const Surface& s, int y, int x, int count, uint32_t* out);
void StoreRow(Surface& s, int y, int x, int count, const uint32_t* in);

// 8-bit multiply with round to nearest: the one rounding rule of every blend (x·a/255).
inline BYTE MulDiv255(unsigned x, unsigned a) {
  unsigned t = x * a + 0x80;
  return static_cast<BYTE>((t + (t >> 8)) >> 8);
}

}  // namespace gdi_detail
