// Regions on pixman's region32 and the DC's clip region.
#include <algorithm>
#include <cmath>

#include "platform/gdi/canvas.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_region.h"

using namespace gdi_detail;

namespace {

// Stores a copy of `r` behind a new handle, which the caller frees with DeleteObject.
HRGN NewRegion(const Region& r) {
  auto obj = std::make_unique<RegionObject>();
  obj->region = r;
  return Insert(std::move(obj));
}

RegionObject* RegionOf(HRGN h) { return LookupAs<RegionObject>(h, Kind::Region); }

// Corners may come in any order: (10, 8, 2, 3) gives left 2, top 3, right 10, bottom 8.
RECT Ordered(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// No DC is involved, so the figure's coordinates are taken as they are, without a DC's transform.
HRGN FigureRegion(const PathFigure& f, int fillMode) { return NewRegion(FillFiguresToRegion({f}, Matrix{}, fillMode)); }

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return NewRegion(Region(Ordered(l, t, r, b))); }
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

HRGN CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
  RECT o = Ordered(l, t, r, b);
  return FigureRegion(RoundRectFigure(o.left, o.top, o.right, o.bottom, w, h), ALTERNATE);
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  RECT o = Ordered(l, t, r, b);
  return FigureRegion(EllipseFigure(o.left, o.top, o.right, o.bottom), ALTERNATE);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  // Fewer than three points enclose no area.
  if (!points || count < 3) return nullptr;
  PathFigure f;
  for (int i = 0; i < count; ++i) f.points.push_back({points[i].x, points[i].y});
  f.closed = true;
  return FigureRegion(f, fillMode);
}

// Works on a copy and stores it last, so `dst` may be the same region as `a` or `b`, and an error
// leaves it as it was. `dst` must already exist.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  RegionObject* d = RegionOf(dst);
  RegionObject* ra = RegionOf(a);
  if (!d || !ra) return ERROR;
  Region result = ra->region;
  // A plain copy does not look at `b`, which may then be null.
  if (mode != RGN_COPY) {
    RegionObject* rb = RegionOf(b);
    if (!rb) return ERROR;
    switch (mode) {
      case RGN_AND: result.Intersect(rb->region); break;
      case RGN_OR: result.Unite(rb->region); break;
      case RGN_XOR: result.Xor(rb->region); break;
      case RGN_DIFF: result.Subtract(rb->region); break;
      default: return ERROR;
    }
  }
  d->region = result;
  return d->region.Kind();
}

BOOL SetRectRgn(HRGN region, int l, int t, int r, int b) {
  RegionObject* o = RegionOf(region);
  if (!o) return FALSE;
  o->region = Region(Ordered(l, t, r, b));
  return TRUE;
}

int OffsetRgn(HRGN region, int x, int y) {
  RegionObject* o = RegionOf(region);
  if (!o) return ERROR;
  o->region.Translate(x, y);
  return o->region.Kind();
}

int GetRgnBox(HRGN region, RECT* box) {
  RegionObject* o = RegionOf(region);
  if (!o || !box) return ERROR;
  *box = o->region.Bounds();
  return o->region.Kind();
}

BOOL PtInRegion(HRGN region, int x, int y) {
  RegionObject* o = RegionOf(region);
  return o && o->region.Contains(x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  RegionObject* o = RegionOf(region);
  if (!o || !rect) return FALSE;
  // A copy is cut down, as the caller's region must not change.
  Region r = o->region;
  r.IntersectRect(*rect);
  return !r.Empty();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  RegionObject* ra = RegionOf(a);
  RegionObject* rb = RegionOf(b);
  return ra && rb && ra->region.Equals(rb->region);
}

BOOL FillRgn(HDC handle, HRGN region, HBRUSH brush) {
  DcObject* dc = LookupDc(handle);
  RegionObject* o = RegionOf(region);
  COLORREF c;
  if (!dc || !o || !BrushOf(dc, brush, &c)) return FALSE;
  Surface* s = DcSurface(dc);
  if (!s) return FALSE;
  // Region coordinates are device pixels: no transform applies.
  Region area = o->region;
  // From the DC's pixels to the surface's, where the drawable region and StoreRow work. With an
  // origin of (100, 50), a region starting at (0, 0) fills from (100, 50).
  area.Translate(dc->surfaceOrigin.x, dc->surfaceOrigin.y);
  area.Intersect(DcDrawableRegion(dc));
  // COLORREF keeps red in the low byte, while surface pixels are 0xAARRGGBB: RGB(255, 0, 0), or
  // 0x0000FF, becomes 0xFFFF0000.
  uint32_t pixel = 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
                   (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
  std::vector<uint32_t> row;
  for (const RECT& r : area.Rects()) {
    // All rows of one rectangle are alike, so a single row is built and stored for each y.
    row.assign(static_cast<size_t>(r.right - r.left), pixel);
    for (int y = r.top; y < r.bottom; ++y) StoreRow(*s, y, r.left, r.right - r.left, row.data());
  }
  return TRUE;
}

// The clip is kept in device pixels relative to the DC's origin, and as a copy, so the region can
// be deleted afterwards.
int ExtSelectClipRgn(HDC handle, HRGN region, int mode) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return ERROR;
  DcState& st = dc->state;
  if (!region) {
    // No region means no clip, which makes sense for a copy alone; the other modes need something
    // to combine with.
    if (mode != RGN_COPY) return ERROR;
    st.hasClip = false;
    st.clip = Region();
    return SIMPLEREGION;
  }
  RegionObject* o = RegionOf(region);
  if (!o) return ERROR;
  // Without a clip, the whole device counts as the current clip.
  Region current;
  if (st.hasClip) {
    current = st.clip;
  } else if (Surface* s = DcSurface(dc)) {
    // The whole device in the same coordinates as the clip: a 200 x 100 surface with origin (10,
    // 20) gives (-10, -20, 190, 80). Bounds, where set, start at (0, 0).
    current = dc->hasBounds ? Region(RECT{0, 0, dc->bounds.right - dc->bounds.left, dc->bounds.bottom - dc->bounds.top})
                            : Region(RECT{-dc->surfaceOrigin.x, -dc->surfaceOrigin.y,
                                          s->width - dc->surfaceOrigin.x, s->height - dc->surfaceOrigin.y});
  }
  switch (mode) {
    case RGN_COPY: current = o->region; break;
    case RGN_AND: current.Intersect(o->region); break;
    case RGN_OR: current.Unite(o->region); break;
    case RGN_XOR: current.Xor(o->region); break;
    case RGN_DIFF: current.Subtract(o->region); break;
    default: return ERROR;
  }
  st.clip = current;
  // Set even when the result is empty: an empty clip hides everything, while no clip hides
  // nothing.
  st.hasClip = true;
  return st.clip.Kind();
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

namespace {

// A logical rectangle in device pixels (axis-aligned bounds under the transform).
RECT ToDevice(DcObject* dc, int l, int t, int r, int b) {
  // DcMatrix leads to surface pixels, so the origin is taken off to get the coordinates the clip
  // uses.
  Matrix m = DcMatrix(dc);
  m.dx -= dc->surfaceOrigin.x;
  m.dy -= dc->surfaceOrigin.y;
  double ax, ay, bx, by;
  m.Apply(l, t, &ax, &ay);
  m.Apply(r, b, &bx, &by);
  // Rounds halves up (2.5 to 3, -2.5 to -2) and clamps before the cast, which is undefined for a
  // double that LONG cannot hold. The min and max below put the edges back in order when the
  // transform mirrors.
  auto round = [](double v) { return static_cast<LONG>(std::clamp(std::floor(v + 0.5), -1073741824.0, 1073741824.0)); };
  return RECT{round(std::min(ax, bx)), round(std::min(ay, by)), round(std::max(ax, bx)), round(std::max(ay, by))};
}

int ClipWithRect(HDC handle, int l, int t, int r, int b, int mode) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return ERROR;
  RECT device = ToDevice(dc, l, t, r, b);
  HRGN rgn = CreateRectRgnIndirect(&device);
  int kind = ExtSelectClipRgn(handle, rgn, mode);
  // Safe to delete here because the DC took a copy of the region.
  DeleteObject(rgn);
  return kind;
}

}  // namespace

int ExcludeClipRect(HDC dc, int l, int t, int r, int b) { return ClipWithRect(dc, l, t, r, b, RGN_DIFF); }
int IntersectClipRect(HDC dc, int l, int t, int r, int b) { return ClipWithRect(dc, l, t, r, b, RGN_AND); }

int OffsetClipRgn(HDC handle, int x, int y) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return ERROR;
  // With no clip there is nothing to move, and the DC counts as one plain rectangle.
  if (!dc->state.hasClip) return SIMPLEREGION;
  dc->state.clip.Translate(x, y);
  return dc->state.clip.Kind();
}

int GetClipBox(HDC handle, RECT* rect) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !rect) return ERROR;
  Region r = DcDrawableRegion(dc);
  // The drawable region is in surface pixels; this brings it back to the DC's own.
  r.Translate(-dc->surfaceOrigin.x, -dc->surfaceOrigin.y);
  RECT box = r.Bounds();
  // Back to logical units.
  Matrix m = DcMatrix(dc), inv;
  m.dx -= dc->surfaceOrigin.x;
  m.dy -= dc->surfaceOrigin.y;
  // When the transform rotates or cannot be inverted, the box stays in device pixels.
  if (m.Invert(&inv) && inv.IsAxisAligned()) {
    double ax, ay, bx, by;
    inv.Apply(box.left, box.top, &ax, &ay);
    inv.Apply(box.right, box.bottom, &bx, &by);
    // Rounds outwards so the box covers the whole clip: at a scale of 2, device edges 3 and 7
    // become 1.5 and 3.5, then 1 and 4.
    box = RECT{static_cast<LONG>(std::floor(std::min(ax, bx))), static_cast<LONG>(std::floor(std::min(ay, by))),
               static_cast<LONG>(std::ceil(std::max(ax, bx))), static_cast<LONG>(std::ceil(std::max(ay, by)))};
  }
  *rect = box;
  return r.Kind();
}

// Returns 1 with a copy of the clip, 0 when the DC has none (the region is then left alone), and
// -1 for a bad handle.
int GetClipRgn(HDC handle, HRGN region) {
  DcObject* dc = LookupDc(handle);
  RegionObject* o = RegionOf(region);
  if (!dc || !o) return -1;
  if (!dc->state.hasClip) return 0;
  o->region = dc->state.clip;
  return 1;
}

BOOL PtVisible(HDC handle, int x, int y) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  // The point is taken as a box of one logical unit, and its top left device pixel is the one
  // tested, moved back to surface pixels to match the drawable region.
  RECT d = ToDevice(dc, x, y, x + 1, y + 1);
  return DcDrawableRegion(dc).Contains(d.left + dc->surfaceOrigin.x, d.top + dc->surfaceOrigin.y);
}
