// Shapes and paths: filled and outlined through coverage masks, unantialiased.
#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/gdi/canvas.h"
#include "platform/gdi/gdi_draw.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/gdi_region.h"

using namespace gdi_detail;

namespace {

// Device coordinates stay far inside int, whatever a transform makes of them.
int RoundHalfUp(double v) { return static_cast<int>(std::clamp(std::floor(v + 0.5), -1073741824.0, 1073741824.0)); }

// Starts with crossed limits, so l > r still holds after adding figures that have no points; the
// drawing functions use that to return early.
struct Bounds {
  double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
  void Add(const PathFigure& f) {
    for (auto [x, y] : f.points) {
      l = std::min(l, x), r = std::max(r, x);
      t = std::min(t, y), b = std::max(b, y);
    }
  }
};

// Takes figures in logical units. The matrix places them in the mask, while the clip is applied
// only when the mask is composited, so clipping does not alter the shape's edges.
void FillFigures(DcObject* dc, const std::vector<PathFigure>& figs, COLORREF color, int fillMode) {
  Surface* s = DcSurface(dc);
  if (!s) return;
  Bounds bx;
  for (const auto& f : figs) bx.Add(f);
  if (bx.l > bx.r) return;
  Matrix m = DcMatrix(dc);
  Region area = DcDrawableRegion(dc);
  CoverageMask mask(DeviceBox(m, bx.l, bx.t, bx.r, bx.b, 0), m, false);
  if (mask.Empty()) return;
  cairo_set_fill_rule(mask.cr(), fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  AddFigures(mask.cr(), figs);
  cairo_fill(mask.cr());
  mask.Composite(*s, area, color);
}

void StrokeFigures(DcObject* dc, const std::vector<PathFigure>& figs, COLORREF color, int width) {
  Surface* s = DcSurface(dc);
  if (!s) return;
  Bounds bx;
  for (const auto& f : figs) bx.Add(f);
  if (bx.l > bx.r) return;
  Matrix m = DcMatrix(dc);
  Region area = DcDrawableRegion(dc);
  // The pen width serves as the box margin, because a stroke reaches outside the points it
  // follows.
  CoverageMask mask(DeviceBox(m, bx.l, bx.t, bx.r, bx.b, width), m, false);
  if (mask.Empty()) return;
  // The width is in logical units: the context's matrix is still in place when Cairo strokes, so a
  // scaled DC gets a scaled line.
  cairo_set_line_width(mask.cr(), width);
  cairo_set_line_cap(mask.cr(), CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(mask.cr(), CAIRO_LINE_JOIN_MITER);
  AddFigures(mask.cr(), figs);
  cairo_stroke(mask.cr());
  mask.Composite(*s, area, color);
}

// A closed shape: brush inside `fill`, then a pen of width w as the ring between `fill` and
// the same shape w units in, so the outline lies on the shape's outermost pixels and stays as
// symmetric as the shape.
BOOL Shape(HDC handle, const PathFigure& fill, const std::function<PathFigure(double)>& inset) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  // While a path is open the shape is only recorded, without its inset and without drawing.
  if (dc->pathOpen) {
    dc->path.push_back(fill);
    return TRUE;
  }
  COLORREF c;
  if (BrushOf(dc, dc->state.brush, &c)) FillFigures(dc, {fill}, c, ALTERNATE);
  int width;
  // Under ALTERNATE a point inside both figures counts as outside, which leaves the ring. For a
  // box from 0 to 10 and width 1, the inner figure runs from 1 to 9. It goes on after the brush,
  // so the outline stays on top.
  if (PenOf(dc, &c, &width)) FillFigures(dc, {fill, inset(width)}, c, ALTERNATE);
  return TRUE;
}

// Lets callers pass corners in any order; the insets assume left <= right and top <= bottom.
void Normalize(int* l, int* t, int* r, int* b) {
  if (*l > *r) std::swap(*l, *r);
  if (*t > *b) std::swap(*t, *b);
}

}  // namespace

// Returns 1 for an empty rectangle too, so 0 means a bad handle, rectangle, brush or surface.
// FrameRect relies on this.
int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !rect) return 0;
  COLORREF c;
  if (!BrushOf(dc, brush, &c)) return 0;
  Surface* s = DcSurface(dc);
  if (!s) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  Matrix m = DcMatrix(dc);
  // An axis-aligned rectangle stays a rectangle, so it is rounded and stored directly without a
  // mask.
  if (m.IsAxisAligned()) {
    double ax, ay, bx, by;
    m.Apply(rect->left, rect->top, &ax, &ay);
    m.Apply(rect->right, rect->bottom, &bx, &by);
    // Rounds each edge by itself, halves upward: 2.5 gives 3 and -2.5 gives -2. Rectangles sharing
    // a logical edge thus share the pixel edge, with no gap or overlap.
    RECT d{RoundHalfUp(std::min(ax, bx)), RoundHalfUp(std::min(ay, by)), RoundHalfUp(std::max(ax, bx)),
           RoundHalfUp(std::max(ay, by))};
    Region area = DcDrawableRegion(dc);
    area.IntersectRect(d);
    uint32_t pixel = 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
                     (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
    std::vector<uint32_t> row;
    for (const RECT& r : area.Rects()) {
      row.assign(static_cast<size_t>(r.right - r.left), pixel);
      for (int y = r.top; y < r.bottom; ++y) StoreRow(*s, y, r.left, r.right - r.left, row.data());
    }
    return 1;
  }
  FillFigures(dc, {RectFigure(rect->left, rect->top, rect->right, rect->bottom)}, c, ALTERNATE);
  return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return 0;
  const RECT& r = *rect;
  // The top and bottom strips take the corners, and the side strips fit between them. At a height
  // of 1 or 2 the side strips are empty or inverted, which FillRect accepts without drawing.
  RECT sides[4] = {{r.left, r.top, r.right, r.top + 1},
                   {r.left, r.bottom - 1, r.right, r.bottom},
                   {r.left, r.top + 1, r.left + 1, r.bottom - 1},
                   {r.right - 1, r.top + 1, r.right, r.bottom - 1}};
  for (const RECT& side : sides) {
    if (!FillRect(handle, &side, brush)) return 0;
  }
  return 1;
}

BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
  Normalize(&l, &t, &r, &b);
  // The lambda copies the ordered corners and builds the inner edge of the outline once Shape
  // knows the pen width.
  return Shape(dc, RectFigure(l, t, r, b), [=](double w) { return RectFigure(l + w, t + w, r - w, b - w); });
}

BOOL RoundRect(HDC dc, int l, int t, int r, int b, int w, int h) {
  Normalize(&l, &t, &r, &b);
  return Shape(dc, RoundRectFigure(l, t, r, b, w, h),
               [=](double p) { return RoundRectFigure(l + p, t + p, r - p, b - p, w - 2 * p, h - 2 * p); });
}

BOOL Ellipse(HDC dc, int l, int t, int r, int b) {
  Normalize(&l, &t, &r, &b);
  return Shape(dc, EllipseFigure(l, t, r, b), [=](double w) { return EllipseFigure(l + w, t + w, r - w, b - w); });
}

BOOL Polygon(HDC handle, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  PathFigure fill, outline;
  for (int i = 0; i < count; ++i) {
    fill.points.push_back({points[i].x, points[i].y});
    // The outline is stroked along pixel centres: at x = 5 a line of width 1 runs from 5 to 6 and
    // covers exactly one column. The fill keeps the unshifted corners.
    outline.points.push_back({points[i].x + 0.5, points[i].y + 0.5});
  }
  fill.closed = outline.closed = true;
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  if (dc->pathOpen) {
    dc->path.push_back(fill);
    return TRUE;
  }
  COLORREF c;
  if (BrushOf(dc, dc->state.brush, &c)) FillFigures(dc, {fill}, c, dc->state.polyFillMode);
  int width;
  if (PenOf(dc, &c, &width)) StrokeFigures(dc, {outline}, c, width);
  return TRUE;
}

BOOL Polyline(HDC handle, const POINT* points, int count) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !points || count < 2) return FALSE;
  PathFigure line;
  for (int i = 0; i < count; ++i) line.points.push_back({points[i].x + 0.5, points[i].y + 0.5});
  if (dc->pathOpen) {
    // Takes the half-pixel shift out again, because recorded paths hold plain logical coordinates.
    for (auto& p : line.points) p = {p.first - 0.5, p.second - 0.5};
    dc->path.push_back(line);
    return TRUE;
  }
  COLORREF c;
  int width;
  if (PenOf(dc, &c, &width)) StrokeFigures(dc, {line}, c, width);
  return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, POINT* old) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  if (old) *old = dc->state.current;
  dc->state.current = POINT{x, y};
  // In an open path each move starts a new figure, even if no line follows it.
  if (dc->pathOpen) dc->path.push_back(PathFigure{{{static_cast<double>(x), static_cast<double>(y)}}, false});
  return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  // Read before the position is overwritten, since it is the start of this line.
  POINT from = dc->state.current;
  dc->state.current = POINT{x, y};
  if (dc->pathOpen) {
    // With no figure yet, or after CloseFigure, the line cannot extend the last figure, so a new
    // one begins at the old position.
    if (dc->path.empty() || dc->path.back().closed) {
      dc->path.push_back(PathFigure{{{static_cast<double>(from.x), static_cast<double>(from.y)}}, false});
    }
    dc->path.back().points.push_back({x, y});
    return TRUE;
  }
  COLORREF c;
  int width;
  // The end point itself is not drawn.
  if (PenOf(dc, &c, &width)) {
    StrokeFigures(dc, {PathFigure{{{from.x + 0.5, from.y + 0.5}, {x + 0.5, y + 0.5}}, false}}, c, width);
  }
  return TRUE;
}

// Path calls follow an order: begin, record, end, then one call that uses the path. Beginning
// again discards whatever was recorded or finished before.
BOOL BeginPath(HDC handle) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  dc->path.clear();
  dc->pathOpen = true;
  dc->pathDone = false;
  return TRUE;
}

BOOL EndPath(HDC handle) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !dc->pathOpen) return FALSE;
  dc->pathOpen = false;
  dc->pathDone = true;
  return TRUE;
}

BOOL AbortPath(HDC handle) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  dc->path.clear();
  dc->pathOpen = dc->pathDone = false;
  return TRUE;
}

// Only marks the last figure; the current position does not move back to its start.
BOOL CloseFigure(HDC handle) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !dc->pathOpen || dc->path.empty()) return FALSE;
  dc->path.back().closed = true;
  return TRUE;
}

namespace {

// The finished path, used up by the caller.
bool TakePath(DcObject* dc, std::vector<PathFigure>* figures) {
  // Accepts a null DC, so callers may pass the lookup result straight in and test only this return
  // value.
  if (!dc || !dc->pathDone) return false;
  *figures = std::move(dc->path);
  // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
  dc->path.clear();
  dc->pathDone = false;
  return true;
}

}  // namespace

HRGN PathToRegion(HDC handle) {
  DcObject* dc = LookupDc(handle);
  std::vector<PathFigure> figs;
  if (!TakePath(dc, &figs)) return nullptr;
  Region r = FillFiguresToRegion(figs, DcMatrix(dc), dc->state.polyFillMode);
  // Takes the surface origin back out, because clip regions are stored relative to the DC and
  // DcDrawableRegion adds it again. With origin x = 100, surface column 130 becomes 30.
  r.Translate(-dc->surfaceOrigin.x, -dc->surfaceOrigin.y);
  auto obj = std::make_unique<RegionObject>();
  obj->region = r;
  return Insert(std::move(obj));
}

// The path is used up even if the selection then fails. The region is a temporary object, deleted
// in either case.
BOOL SelectClipPath(HDC handle, int mode) {
  HRGN region = PathToRegion(handle);
  if (!region) return FALSE;
  int kind = ExtSelectClipRgn(handle, region, mode);
  DeleteObject(region);
  return kind != ERROR;
}

// Succeeds even when the brush yields no colour; the path is gone either way.
BOOL FillPath(HDC handle) {
  DcObject* dc = LookupDc(handle);
  std::vector<PathFigure> figs;
  if (!TakePath(dc, &figs)) return FALSE;
  COLORREF c;
  if (BrushOf(dc, dc->state.brush, &c)) FillFigures(dc, figs, c, dc->state.polyFillMode);
  return TRUE;
}

BOOL StrokePath(HDC handle) {
  DcObject* dc = LookupDc(handle);
  std::vector<PathFigure> figs;
  if (!TakePath(dc, &figs)) return FALSE;
  COLORREF c;
  int width;
  if (PenOf(dc, &c, &width)) StrokeFigures(dc, figs, c, width);
  return TRUE;
}

// Takes the path once for both steps. Calling FillPath and then StrokePath would not do the same,
// since the first uses the path up and the second would fail.
BOOL StrokeAndFillPath(HDC handle) {
  DcObject* dc = LookupDc(handle);
  std::vector<PathFigure> figs;
  if (!TakePath(dc, &figs)) return FALSE;
  COLORREF c;
  int width;
  // The fill goes first so that the inner half of the stroke is not painted over.
  if (BrushOf(dc, dc->state.brush, &c)) FillFigures(dc, figs, c, dc->state.polyFillMode);
  if (PenOf(dc, &c, &width)) StrokeFigures(dc, figs, c, width);
  return TRUE;
}
