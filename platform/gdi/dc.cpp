// Device contexts: creation, saved states, modes, world transform, mapping modes and layout.
#include <cmath>
#include <mutex>

#include "platform/gdi/gdi_bitmap.h"
#include "platform/gdi/gdi_dc.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_objects.h"

namespace gdi_detail {

// Points are treated as row vectors, so order matters. Scaling by 2 and then shifting by 10 gives
// dx = 10; shifting first gives dx = 10 * 2 = 20.
Matrix Matrix::Multiply(const Matrix& a, const Matrix& b) {
  // Apply a, then b.
  Matrix r;
  r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
  r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
  r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
  r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
  r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
  r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
  return r;
}

// Builds the result in a local and writes `out` last, so `out` may be this same matrix, as in
// MapPoints. On failure `out` is unchanged.
bool Matrix::Invert(Matrix* out) const {
  double det = m11 * m22 - m12 * m21;
  if (det == 0 || !std::isfinite(det)) return false;
  Matrix r;
  r.m11 = m22 / det;
  r.m12 = -m12 / det;
  r.m21 = -m21 / det;
  r.m22 = m11 / det;
  // The shift is undone through the inverted linear part: scale 2 with dx 10 inverts to scale 0.5
  // with dx -5, taking 14 back to 2.
  r.dx = -(dx * r.m11 + dy * r.m21);
  r.dy = -(dx * r.m12 + dy * r.m22);
  *out = r;
  return true;
}

// Counts one selection per object for each DcState that holds it. Handles that do not resolve are
// skipped. Every stored copy of a state needs its own call.
void RetainState(const DcState& s) {
  for (HGDIOBJ h : {s.bitmap, s.pen, s.brush, s.font}) {
    if (Object* o = Lookup(h)) o->selectedCount++;
  }
}

// Must run while the state still holds the handles that were counted; changing a handle first
// would lower the wrong object's count.
void ReleaseState(const DcState& s) {
  for (HGDIOBJ h : {s.bitmap, s.pen, s.brush, s.font}) {
    if (Object* o = Lookup(h)) o->selectedCount--;
  }
}

namespace {

std::mutex& ScreenLock() {
  static std::mutex m;
  return m;
}
// The slot has no locking of its own, so callers hold ScreenLock() while reading or writing it.
HBITMAP& ScreenSurfaceSlot() {
  static HBITMAP screen = nullptr;
  return screen;
}

// The width that right-to-left mirroring turns about: the bounds if the DC has them, otherwise the
// whole surface, or 0 without one.
int DcWidth(DcObject* dc) {
  if (dc->hasBounds) return dc->bounds.right - dc->bounds.left;
  Surface* s = DcSurface(dc);
  return s ? s->width : 0;
}

}  // namespace

// The pointer refers into the bitmap object, so it is good only while that object lives. It is
// null when the DC's bitmap handle does not resolve.
Surface* DcSurface(DcObject* dc) {
  auto* b = LookupAs<BitmapObject>(dc->state.bitmap, Kind::Bitmap);
  return b ? &b->surface : nullptr;
}

// Builds the full path from logical units to surface pixels: world transform, then window and
// viewport, then mirroring, then the DC's place on its surface. Each step works on the output of
// the one before, so they cannot be swapped.
Matrix DcMatrix(const DcObject* dcConst) {
  auto* dc = const_cast<DcObject*>(dcConst);
  const DcState& s = dc->state;
  Matrix m;
  // Outside advanced mode the stored world transform is not applied.
  if (s.graphicsMode == GM_ADVANCED) {
    m.m11 = s.world.eM11;
    m.m12 = s.world.eM12;
    m.m21 = s.world.eM21;
    m.m22 = s.world.eM22;
    m.dx = s.world.eDx;
    m.dy = s.world.eDy;
  }
  Matrix page;
  double sx = 1, sy = 1;
  if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) {
    // A viewport extent of 200 over a window extent of 100 gives a scale of 2. A zero window
    // extent counts as 1 to avoid dividing by zero.
    sx = static_cast<double>(s.viewportExt.cx) / (s.windowExt.cx ? s.windowExt.cx : 1);
    sy = static_cast<double>(s.viewportExt.cy) / (s.windowExt.cy ? s.windowExt.cy : 1);
    if (s.mapMode == MM_ISOTROPIC) {
      // Equal units on both axes: the smaller magnitude wins, each axis keeps its sign.
      double mag = std::min(std::fabs(sx), std::fabs(sy));
      // Scales of 2 and -3 become 2 and -2, so a flipped axis stays flipped.
      sx = std::copysign(mag, sx);
      sy = std::copysign(mag, sy);
    }
  }
  page.m11 = sx;
  page.m22 = sy;
  // Makes the window origin land on the viewport origin: with windowOrg.x = 10, sx = 2 and
  // viewportOrg.x = 5, dx is -15 and x = 10 maps to 5.
  page.dx = s.viewportOrg.x - s.windowOrg.x * sx;
  page.dy = s.viewportOrg.y - s.windowOrg.y * sy;
  m = Matrix::Multiply(m, page);
  // Maps x to width - x, so at width 100 the position 30 becomes 70. It comes before the surface
  // origin is added, which keeps the mirroring inside the DC's own area.
  if (s.layout & LAYOUT_RTL) {
    Matrix mirror;
    mirror.m11 = -1;
    mirror.dx = DcWidth(dc);
    m = Matrix::Multiply(m, mirror);
  }
  Matrix toSurface;
  toSurface.dx = dc->surfaceOrigin.x;
  toSurface.dy = dc->surfaceOrigin.y;
  return Matrix::Multiply(m, toSurface);
}

// Intersects the surface, the bounds and the clip, in surface pixels. Without a surface the region
// is empty and nothing can be drawn.
Region DcDrawableRegion(DcObject* dc) {
  Surface* s = DcSurface(dc);
  if (!s) return Region();
  Region r(RECT{0, 0, s->width, s->height});
  if (dc->hasBounds) r.IntersectRect(dc->bounds);
  if (dc->state.hasClip) {
    Region clip = dc->state.clip;
    // The clip is stored relative to the DC's origin while the bounds are already in surface
    // pixels, so only the clip is moved. Working on a copy keeps the stored clip as it was.
    clip.Translate(dc->surfaceOrigin.x, dc->surfaceOrigin.y);
    r.Intersect(clip);
  }
  return r;
}

}  // namespace gdi_detail

using namespace gdi_detail;

namespace {

// Selects the stock pen, brush and font and counts them before the DC is inserted. Callers that
// swap the bitmap afterwards must release and retain the state around the change.
HDC NewDc(HGDIOBJ bitmap, bool memory) {
  auto dc = std::make_unique<DcObject>();
  dc->memory = memory;
  dc->state.bitmap = bitmap;
  dc->state.pen = StockObject(BLACK_PEN);
  dc->state.brush = StockObject(WHITE_BRUSH);
  dc->state.font = StockObject(SYSTEM_FONT);
  RetainState(dc->state);
  return InsertDc(std::move(dc));
}

// Shared body of the simple setters: swaps one state field and returns the old value, or `failure`
// when the handle is unknown. Values are checked by the callers, not here.
template <class T>
T SetField(HDC handle, T DcState::*field, T value, T failure) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return failure;
  T old = dc->state.*field;
  dc->state.*field = value;
  return old;
}

template <class T>
T GetField(HDC handle, T DcState::*field, T failure) {
  DcObject* dc = LookupDc(handle);
  return dc ? dc->state.*field : failure;
}

XFORM ToXform(const Matrix& m) {
  return XFORM{static_cast<FLOAT>(m.m11), static_cast<FLOAT>(m.m12), static_cast<FLOAT>(m.m21),
               static_cast<FLOAT>(m.m22), static_cast<FLOAT>(m.dx),  static_cast<FLOAT>(m.dy)};
}
Matrix ToMatrix(const XFORM& x) {
  Matrix m;
  m.m11 = x.eM11;
  m.m12 = x.eM12;
  m.m21 = x.eM21;
  m.m22 = x.eM22;
  m.dx = x.eDx;
  m.dy = x.eDy;
  return m;
}

}  // namespace

HDC CreateCompatibleDC(HDC) { return NewDc(StockBitmap(), true); }

// The arguments are ignored; each such DC draws on the current screen bitmap.
HDC CreateDCW(const WCHAR*, const WCHAR*, const WCHAR*, const void*) {
  HDC dc = NewDc(nullptr, false);
  DcObject* d = LookupDc(dc);
  // Releasing before the bitmap changes and retaining after it leaves pen, brush and font counted
  // once and adds the count for the new bitmap.
  ReleaseState(d->state);
  d->state.bitmap = GdiGetScreenSurface();
  d->fixedSurface = true;
  RetainState(d->state);
  return dc;
}

// The surface is checked before a DC is made, so a failure leaves nothing to clean up. `bounds` is
// copied, in surface pixels; it limits drawing and sets the DC's reported size.
HDC GdiCreateSurfaceDC(HBITMAP surface, POINT origin, const RECT* bounds) {
  if (!LookupAs<BitmapObject>(surface, Kind::Bitmap)) return nullptr;
  HDC dc = NewDc(nullptr, false);
  DcObject* d = LookupDc(dc);
  ReleaseState(d->state);
  d->state.bitmap = surface;
  d->fixedSurface = true;
  d->surfaceOrigin = origin;
  if (bounds) {
    d->hasBounds = true;
    d->bounds = *bounds;
  }
  RetainState(d->state);
  return dc;
}

// Affects only DCs created later, because CreateDCW copies the handle into the DC's state.
void GdiSetScreenSurface(HBITMAP surface) {
  std::lock_guard lock(ScreenLock());
  ScreenSurfaceSlot() = surface;
}

// Gives direct access to the pixels when writing them would match what drawing through the DC
// does. The outputs are written only after every check has passed.
BOOL GdiSurfaceRows(HDC handle, BYTE** bits, INT* rowBytes, POINT* origin, RECT* drawable) {
  DcObject* dc = LookupDc(handle);
  Surface* s = dc ? DcSurface(dc) : nullptr;
  if (!s || !s->bits || s->bitsPerPixel != 32 || !s->topDown || !bits || !rowBytes || !origin || !drawable) return FALSE;
  Matrix device = DcMatrix(dc);
  // Any scaling, mirroring or shifted origin refuses direct access, since the caller would place
  // pixels without applying it.
  if (device.m11 != 1 || device.m22 != 1 || device.m12 != 0 || device.m21 != 0 ||
      device.dx != dc->surfaceOrigin.x || device.dy != dc->surfaceOrigin.y)
    return FALSE;
  Region area = DcDrawableRegion(dc);
  // One rectangle has to describe the drawable area, so an empty or many-part clip is refused.
  if (area.Kind() != SIMPLEREGION) return FALSE;
  *bits = s->bits;
  *rowBytes = s->rowBytes;
  *origin = dc->surfaceOrigin;
  *drawable = area.Bounds();
  return TRUE;
}

HBITMAP GdiGetScreenSurface() {
  // The lock covers both the test and the creation, so two threads cannot each make a screen
  // bitmap.
  std::lock_guard lock(ScreenLock());
  if (!ScreenSurfaceSlot()) {
    HBITMAP b = CreateCompatibleBitmap(nullptr, 1920, 1080);
    if (Object* o = Lookup(b)) o->stock = true;  // lives as long as the process
    ScreenSurfaceSlot() = b;
  }
  return ScreenSurfaceSlot();
}

BOOL DeleteDC(HDC handle) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  // Saved states hold counts of their own, so they are released along with the current one, and
  // before EraseDc ends the life of `dc`.
  ReleaseState(dc->state);
  for (const DcState& s : dc->saved) ReleaseState(s);
  return EraseDc(handle) ? TRUE : FALSE;
}

// Returns the new depth, which is the level RestoreDC takes: the first save returns 1. The state
// now exists twice, hence the extra retain.
int SaveDC(HDC handle) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return 0;
  RetainState(dc->state);
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int level) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  int count = static_cast<int>(dc->saved.size());
  // Positive levels count from the oldest save, negative ones back from the newest. With three
  // saves, 1 gives index 0 and -1 gives index 2. Level 0 gives -1 and is refused.
  int index = level < 0 ? count + level : level - 1;
  if (index < 0 || index >= count) return FALSE;
  // The restored entry's counts pass to the current state, so that entry is neither retained nor
  // released. The replaced state and the saves above the entry are released, then all from `index`
  // up are dropped.
  ReleaseState(dc->state);
  dc->state = dc->saved[static_cast<size_t>(index)];
  for (int i = index + 1; i < count; ++i) ReleaseState(dc->saved[static_cast<size_t>(i)]);
  dc->saved.resize(static_cast<size_t>(index));
  return TRUE;
}

// The mask drops the top byte, so a stored colour cannot equal CLR_INVALID, the failure value.
COLORREF SetTextColor(HDC dc, COLORREF c) { return SetField<COLORREF>(dc, &DcState::textColor, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetTextColor(HDC dc) { return GetField<COLORREF>(dc, &DcState::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF c) { return SetField<COLORREF>(dc, &DcState::bkColor, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return GetField<COLORREF>(dc, &DcState::bkColor, CLR_INVALID); }
// Zero means failure here, which works because neither accepted mode is zero.
int SetBkMode(HDC dc, int mode) {
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return SetField<int>(dc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC dc) { return GetField<int>(dc, &DcState::bkMode, 0); }
int SetStretchBltMode(HDC dc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return SetField<int>(dc, &DcState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC dc) { return GetField<int>(dc, &DcState::stretchMode, 0); }
int SetPolyFillMode(HDC dc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return SetField<int>(dc, &DcState::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC dc) { return GetField<int>(dc, &DcState::polyFillMode, 0); }

int SetGraphicsMode(HDC handle, int mode) {
  DcObject* dc = LookupDc(handle);
  if (!dc || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  int old = dc->state.graphicsMode;
  if (mode == GM_COMPATIBLE) {
    // The platform refuses to leave advanced mode while the transform is not the identity.
    const XFORM& w = dc->state.world;
    if (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0) return 0;
  }
  dc->state.graphicsMode = mode;
  return old;
}
int GetGraphicsMode(HDC dc) { return GetField<int>(dc, &DcState::graphicsMode, 0); }

BOOL SetWorldTransform(HDC handle, const XFORM* x) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !x || dc->state.graphicsMode != GM_ADVANCED) return FALSE;
  // A transform with zero determinant has no inverse, which DPtoLP would need.
  if (x->eM11 * x->eM22 - x->eM12 * x->eM21 == 0) return FALSE;
  dc->state.world = *x;
  return TRUE;
}

BOOL GetWorldTransform(HDC handle, XFORM* x) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !x) return FALSE;
  *x = dc->state.world;
  return TRUE;
}

// Left multiply applies `x` before the current transform, right multiply after it. Only the
// identity mode accepts a null `x`.
BOOL ModifyWorldTransform(HDC handle, const XFORM* x, DWORD mode) {
  DcObject* dc = LookupDc(handle);
  if (!dc || dc->state.graphicsMode != GM_ADVANCED) return FALSE;
  Matrix current = ToMatrix(dc->state.world);
  switch (mode) {
    case MWT_IDENTITY: dc->state.world = XFORM{1, 0, 0, 1, 0, 0}; return TRUE;
    case MWT_LEFTMULTIPLY:
      if (!x) return FALSE;
      dc->state.world = ToXform(Matrix::Multiply(ToMatrix(*x), current));
      return TRUE;
    case MWT_RIGHTMULTIPLY:
      if (!x) return FALSE;
      dc->state.world = ToXform(Matrix::Multiply(current, ToMatrix(*x)));
      return TRUE;
  }
  return FALSE;
}

// The product is complete before it is stored, so `out` may be the same object as either input.
BOOL CombineTransform(XFORM* out, const XFORM* first, const XFORM* second) {
  if (!out || !first || !second) return FALSE;
  *out = ToXform(Matrix::Multiply(ToMatrix(*first), ToMatrix(*second)));
  return TRUE;
}

int SetMapMode(HDC handle, int mode) {
  DcObject* dc = LookupDc(handle);
  if (!dc || (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)) return 0;
  int old = dc->state.mapMode;
  dc->state.mapMode = mode;
  // MM_TEXT resets both extents to 1, so a later switch to a scalable mode starts at scale 1. The
  // origins stay in force in every mode.
  if (mode == MM_TEXT) {
    dc->state.windowExt = SIZE{1, 1};
    dc->state.viewportExt = SIZE{1, 1};
  }
  return old;
}
int GetMapMode(HDC dc) { return GetField<int>(dc, &DcState::mapMode, 0); }

namespace {

// `old` is filled in even when the new extent is then ignored or refused. In MM_TEXT the call
// succeeds without changing anything.
BOOL SetExt(HDC handle, SIZE DcState::*field, int x, int y, SIZE* old) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  if (old) *old = dc->state.*field;
  // Extents only count in the scalable modes; zero extents are refused.
  if (dc->state.mapMode != MM_ISOTROPIC && dc->state.mapMode != MM_ANISOTROPIC) return TRUE;
  if (x == 0 || y == 0) return FALSE;
  dc->state.*field = SIZE{x, y};
  return TRUE;
}

BOOL SetOrg(HDC handle, POINT DcState::*field, int x, int y, POINT* old, bool offset) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  if (old) *old = dc->state.*field;
  // This is a reference into the state, so `old` has to be copied before the assignment below.
  POINT& p = dc->state.*field;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}

}  // namespace

BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) { return SetExt(dc, &DcState::windowExt, x, y, old); }
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) { return SetExt(dc, &DcState::viewportExt, x, y, old); }
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::windowOrg, x, y, old, false); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) { return SetOrg(dc, &DcState::viewportOrg, x, y, old, false); }
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  return SetOrg(dc, &DcState::viewportOrg, x, y, old, true);
}
BOOL GetViewportOrgEx(HDC handle, POINT* out) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !out) return FALSE;
  *out = dc->state.viewportOrg;
  return TRUE;
}
BOOL GetWindowOrgEx(HDC handle, POINT* out) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !out) return FALSE;
  *out = dc->state.windowOrg;
  return TRUE;
}

// Zero is a valid layout, so failure is reported as all bits set. The mirroring itself happens in
// DcMatrix.
DWORD SetLayout(HDC dc, DWORD layout) { return SetField<DWORD>(dc, &DcState::layout, layout, 0xFFFFFFFFu); }
DWORD GetLayout(HDC dc) { return GetField<DWORD>(dc, &DcState::layout, 0xFFFFFFFFu); }

namespace {

BOOL MapPoints(HDC handle, POINT* points, int count, bool inverse) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !points || count < 0) return FALSE;
  Matrix m = DcMatrix(dc);
  // Device coordinates of the API exclude the window DC's place on its surface.
  m.dx -= dc->surfaceOrigin.x;
  m.dy -= dc->surfaceOrigin.y;
  // Inverting after the surface origin is taken out makes both directions use the same origin-free
  // device coordinates. A singular mapping fails before any point is changed.
  if (inverse && !m.Invert(&m)) return FALSE;
  for (int i = 0; i < count; ++i) {
    double x, y;
    m.Apply(points[i].x, points[i].y, &x, &y);
    // lround takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    points[i] = POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))};
  }
  return TRUE;
}

}  // namespace

BOOL LPtoDP(HDC dc, POINT* points, int count) { return MapPoints(dc, points, count, false); }
BOOL DPtoLP(HDC dc, POINT* points, int count) { return MapPoints(dc, points, count, true); }

int GetDeviceCaps(HDC handle, int index) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return 0;
  Surface* s = DcSurface(dc);
  switch (index) {
    case HORZRES: return dc->hasBounds ? dc->bounds.right - dc->bounds.left : (s ? s->width : 0);
    case VERTRES: return dc->hasBounds ? dc->bounds.bottom - dc->bounds.top : (s ? s->height : 0);
    // Reports 32 whatever the depth of the selected bitmap.
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
  }
  return 0;
}
