// GDI+ drawing on Cairo over the same premultiplied 32-bit memory the GDI side uses.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/canvas.h"
#include "platform/gdi/gdi_text.h"
#include "platform/gdi/gdiplus_graphics.h"
#include "platform/gdi/text_engine.h"
#include "platform/win32/utf.h"

using gdi_detail::BitmapOf;
using gdi_detail::DcObject;
using gdi_detail::LookupDc;
using gdi_detail::PathFigure;
using gdi_detail::Region;
using gdi_detail::Surface;

namespace Gdiplus {
namespace {

using Affine = gdi_detail::Matrix;

// Elements() is laid out m11, m12, m21, m22, dx, dy, and the copy keeps that order. Every path
// from Gdiplus::Matrix to the GDI helpers goes through here.
Affine ToAffine(const Matrix& m) {
  const REAL* e = m.Elements();
  Affine a;
  a.m11 = e[0];
  a.m12 = e[1];
  a.m21 = e[2];
  a.m22 = e[3];
  a.dx = e[4];
  a.dy = e[5];
  return a;
}

// Both operands are read into locals before self is written, so self and other may be the same
// array, as in m.Multiply(&m). Example: self translates by 10 and other scales by 2. Prepended, x
// = 1 becomes 1 * 2 + 10 = 12; appended, it becomes (1 + 10) * 2 = 22.
void Compose(REAL* self, const REAL* other, MatrixOrder order) {
  Affine a, b;
  a.m11 = self[0], a.m12 = self[1], a.m21 = self[2], a.m22 = self[3], a.dx = self[4], a.dy = self[5];
  b.m11 = other[0], b.m12 = other[1], b.m21 = other[2], b.m22 = other[3], b.dx = other[4], b.dy = other[5];
  // Prepend: the other transform applies first.
  Affine r = order == MatrixOrderPrepend ? Affine::Multiply(b, a) : Affine::Multiply(a, b);
  self[0] = static_cast<REAL>(r.m11), self[1] = static_cast<REAL>(r.m12);
  self[2] = static_cast<REAL>(r.m21), self[3] = static_cast<REAL>(r.m22);
  self[4] = static_cast<REAL>(r.dx), self[5] = static_cast<REAL>(r.dy);
}

// RectFigure takes two corners, not a size, so the far edges are worked out here.
PathFigure RectFigureF(const RectF& r) { return gdi_detail::RectFigure(r.X, r.Y, r.X + r.Width, r.Y + r.Height); }

// Points stay in world coordinates. The transform is applied later, by the Cairo context when
// drawing or by FillFiguresToRegion when clipping, so applying it here as well would double it.
std::vector<PathFigure> PathFigures(const GraphicsPath& path) {
  std::vector<PathFigure> out;
  for (const auto& f : path.figures()) {
    PathFigure g;
    for (const PointF& p : f.points) g.points.push_back({p.X, p.Y});
    g.closed = f.closed;
    out.push_back(g);
  }
  return out;
}

// Cairo ties a gradient to the user space in force when the source is set, so the context must
// already carry its transform, as CairoOn arranges. A null brush fails both casts and ends in the
// last branch.
void SetSource(cairo_t* cr, const Brush* brush) {
  if (const auto* solid = dynamic_cast<const SolidBrush*>(brush)) {
    const Color& c = solid->color();
    cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
  } else if (const auto* grad = dynamic_cast<const LinearGradientBrush*>(brush)) {
    cairo_pattern_t* p = cairo_pattern_create_linear(grad->from.X, grad->from.Y, grad->to.X, grad->to.Y);
    for (int i = 0; i < 2; ++i) {
      // The index doubles as the stop offset: colors[0] sits at 0, the from point, and colors[1]
      // at 1, the to point.
      const Color& c = grad->colors[i];
      cairo_pattern_add_color_stop_rgba(p, i, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
    }
    // The platform's default wrap mode tiles the gradient.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, p);
    // cairo_set_source took its own reference, so this drops just the local one and the gradient
    // lives as long as the context needs it.
    cairo_pattern_destroy(p);
  } else {
    // A fully transparent source leaves the target unchanged under the default operator.
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  }
}

}  // namespace

// The offset goes through Compose, so a prepended translation is itself scaled and rotated by what
// the matrix already holds, while an appended one is added as it stands.
Status Matrix::Translate(REAL x, REAL y, MatrixOrder order) {
  const REAL t[6] = {1, 0, 0, 1, x, y};
  Compose(m_, t, order);
  return Ok;
}
Status Matrix::Scale(REAL x, REAL y, MatrixOrder order) {
  const REAL t[6] = {x, 0, 0, y, 0, 0};
  Compose(m_, t, order);
  return Ok;
}
Status Matrix::Rotate(REAL degrees, MatrixOrder order) {
  double a = degrees * M_PI / 180;
  // With y pointing down, a positive angle turns clockwise: 90 degrees gives {0, 1, -1, 0, 0, 0},
  // which takes (1, 0) to (0, 1).
  const REAL t[6] = {static_cast<REAL>(std::cos(a)), static_cast<REAL>(std::sin(a)), static_cast<REAL>(-std::sin(a)),
                     static_cast<REAL>(std::cos(a)), 0, 0};
  Compose(m_, t, order);
  return Ok;
}
Status Matrix::Multiply(const Matrix* other, MatrixOrder order) {
  // A null matrix is refused before anything is written, so this matrix keeps its value.
  if (!other) return InvalidParameter;
  Compose(m_, other->m_, order);
  return Ok;
}
Status Matrix::Reset() {
  const REAL id[6] = {1, 0, 0, 1, 0, 0};
  std::memcpy(m_, id, sizeof(m_));
  return Ok;
}
Status Matrix::GetElements(REAL* out) const {
  if (!out) return InvalidParameter;
  std::memcpy(out, m_, sizeof(m_));
  return Ok;
}
Status Matrix::TransformPoints(PointF* points, INT count) const {
  if (!points || count < 0) return InvalidParameter;
  for (INT i = 0; i < count; ++i) {
    // Both coordinates are saved first because the new y depends on the old x. Example: {2, 0, 0,
    // 2, 10, 0} takes (3, 4) to (16, 8). A count of zero succeeds and changes nothing.
    REAL x = points[i].X, y = points[i].Y;
    points[i] = PointF(m_[0] * x + m_[2] * y + m_[4], m_[1] * x + m_[3] * y + m_[5]);
  }
  return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2)
    : from(p1), to(p2), colors{c1, c2} {}

LinearGradientBrush::LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, LinearGradientMode mode)
    : colors{c1, c2} {
  // The constructor carries on and still sets the end points. The status is what matters later:
  // FillFigures hands it back instead of drawing.
  if (r.Width <= 0 || r.Height <= 0) status_ = OutOfMemory;  // the platform's answer for an empty rectangle
  // The mode becomes a start and an end point, so SetSource needs no notion of modes. For a
  // rectangle at (0, 0) of 100 by 50, forward diagonal runs (0, 0) to (100, 50) and backward
  // diagonal (100, 0) to (0, 50).
  switch (mode) {
    case LinearGradientModeHorizontal: from = {r.X, r.Y}, to = {r.X + r.Width, r.Y}; break;
    case LinearGradientModeVertical: from = {r.X, r.Y}, to = {r.X, r.Y + r.Height}; break;
    case LinearGradientModeForwardDiagonal: from = {r.X, r.Y}, to = {r.X + r.Width, r.Y + r.Height}; break;
    case LinearGradientModeBackwardDiagonal: from = {r.X + r.Width, r.Y}, to = {r.X, r.Y + r.Height}; break;
  }
}

Pen::Pen(const Brush* brush, REAL width) : width_(width) {
  // The colour is copied now, so a later SetColor on the brush does not reach the pen, and the pen
  // does not need the brush to stay alive.
  if (const auto* solid = dynamic_cast<const SolidBrush*>(brush)) color_ = solid->color();
}

Status GraphicsPath::AddRectangle(const RectF& r) {
  figures_.push_back({{{r.X, r.Y}, {r.X + r.Width, r.Y}, {r.X + r.Width, r.Y + r.Height}, {r.X, r.Y + r.Height}}, true});
  // The rectangle is a finished figure. Without this, a following AddLine would append its points
  // to the rectangle.
  open_ = false;
  return Ok;
}
Status GraphicsPath::AddEllipse(const RectF& r) {
  PathFigure f = gdi_detail::EllipseFigure(r.X, r.Y, r.X + r.Width, r.Y + r.Height);
  Figure g;
  // The helper works in its own coordinate type, so each point is narrowed to REAL for storage.
  for (auto [x, y] : f.points) g.points.push_back(PointF(static_cast<REAL>(x), static_cast<REAL>(y)));
  g.closed = true;
  figures_.push_back(g);
  open_ = false;
  return Ok;
}
// While a figure is open, each line adds both its ends to it, so a gap between one line's end and
// the next line's start is bridged by a segment. Lines (0,0)-(10,0) and (10,0)-(10,10) make one
// figure of four points, with (10,0) stored twice.
Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  if (!open_) {
    figures_.push_back({});
    open_ = true;
  }
  figures_.back().points.push_back(PointF(x1, y1));
  figures_.back().points.push_back(PointF(x2, y2));
  return Ok;
}
Status GraphicsPath::AddPolygon(const PointF* points, INT count) {
  // Fewer than three points enclose no area; the path is left as it was.
  if (!points || count < 3) return InvalidParameter;
  figures_.push_back({std::vector<PointF>(points, points + count), true});
  open_ = false;
  return Ok;
}
Status GraphicsPath::StartFigure() {
  // No empty figure is stored. The next AddLine creates one, so repeated calls are harmless.
  open_ = false;
  return Ok;
}
Status GraphicsPath::CloseFigure() {
  // This marks the last figure even if it is already closed, and an empty path is accepted.
  // Clearing open_ makes the next line begin a new figure.
  if (!figures_.empty()) figures_.back().closed = true;
  open_ = false;
  return Ok;
}
Status GraphicsPath::Reset() {
  // The figures go but the fill mode stays, so the path can be refilled under the same rule.
  figures_.clear();
  open_ = false;
  return Ok;
}

FontFamily::FontFamily(const WCHAR* name) : name_(name ? name : u"") {}

Font::Font(const WCHAR* family, REAL size, INT style, Unit unit)
    : family_(family ? family : u""), size_(size), style_(style), unit_(unit) {
  // The font is still built and keeps the bad size; callers learn of it through GetLastStatus.
  if (size <= 0) status_ = InvalidParameter;
}
// Just the name is taken, during construction, so the family object may be destroyed afterwards. A
// null family gives an empty name.
Font::Font(const FontFamily* family, REAL size, INT style, Unit unit)
    : Font(family ? family->name().c_str() : nullptr, size, style, unit) {}

REAL Font::PixelSize() const {
  // Each case divides by the units in an inch and multiplies by 96 pixels: 12 points give 12 * 96
  // / 72 = 16, and 300 document units give 96. The other units are taken as pixels already.
  switch (unit_) {
    case UnitPoint: return size_ * 96 / 72;
    case UnitInch: return size_ * 96;
    case UnitMillimeter: return static_cast<REAL>(size_ * 96 / 25.4);
    case UnitDocument: return size_ * 96 / 300;
    default: return size_;
  }
}

// Where drawing lands: the surface, the base map (a DC's origin), the limit and the clip.
struct Graphics::State {
  // Set just for an image target. It is not owned: the destructor calls Conform on it and does not
  // delete it.
  Image* image = nullptr;
  HBITMAP target = nullptr;
  // For a DC this holds its offset alone; for an image it keeps its default. It stays apart from
  // world so that ResetTransform cannot lose the DC's place.
  Affine base;
  Matrix world;
  // limit and clip are both in target pixels, after all transforms, so a later change of world
  // does not move them.
  Region limit;
  // Kept beside clip because an empty clip and no clip differ: the first lets nothing through, the
  // second lets through the whole limit.
  bool hasClip = false;
  Region clip;

  Surface* surface() const {
    // The handle is resolved on each call and no surface pointer is kept, so callers must be ready
    // for null.
    auto* b = BitmapOf(target);
    return b ? &b->surface : nullptr;
  }
  // Order matters: world is applied first, then the DC offset. Swapped, a world scale would also
  // scale the DC's position.
  Affine Full() const { return Affine::Multiply(ToAffine(world), base); }
  Region Drawable() const {
    // Intersecting again is needed because SetClip with replace or union can produce a clip that
    // reaches past the limit.
    Region r = limit;
    if (hasClip) r.Intersect(clip);
    return r;
  }
};

namespace {

// A Cairo context over the target, clipped and transformed; null when the target cannot take it.
struct CairoOn {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // Each drawing call builds one of these for its own duration, so every call sees the current
  // transform, clip and smoothing. An early return leaves cr null, which callers test through
  // operator bool.
  CairoOn(Graphics::State& st, SmoothingMode smoothing) {
    Surface* s = st.surface();
    // Cairo draws straight into the bitmap's rows as ARGB32, so a bitmap of another depth would be
    // misread and is refused.
    if (!s || s->bitsPerPixel != 32) return;
    surface = cairo_image_surface_create_for_data(s->Row(0), CAIRO_FORMAT_ARGB32, s->width, s->height,
                                                  static_cast<int>(s->Stride()));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return;
    cr = cairo_create(surface);
    // The rectangles are in target pixels, so they must go in while the matrix is still the
    // identity; set later, the world transform would move the clip. An empty region adds none, and
    // clipping to an empty path then blocks all drawing.
    for (const RECT& r : st.Drawable().Rects()) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
    Affine m = st.Full();
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
    cairo_set_matrix(cr, &cm);
    // The other smoothing modes draw with hard edges.
    bool aa = smoothing == SmoothingModeAntiAlias || smoothing == SmoothingModeHighQuality;
    cairo_set_antialias(cr, aa ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  }
  ~CairoOn() {
    // The context goes before the surface it draws on, and the flush completes pending writes
    // before the GDI side reads the same memory. A surface whose creation failed is released here
    // too.
    if (cr) cairo_destroy(cr);
    if (surface) {
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
    }
  }
  explicit operator bool() const { return cr != nullptr; }
};

}  // namespace

// The state is created before the check, so the transform and clip methods and the destructor have
// an object to work on even after a failure.
Graphics::Graphics(HDC dc) : state_(std::make_unique<State>()) {
  DcObject* d = LookupDc(dc);
  if (!d || !gdi_detail::DcSurface(d)) {
    status_ = InvalidParameter;
    return;
  }
  // The bitmap, origin and clip region are read once, here. Selecting another bitmap into the DC
  // afterwards does not redirect this object.
  state_->target = d->state.bitmap;
  // The DC's place and origin carry over; its GDI world transform does not.
  Affine m = gdi_detail::DcMatrix(d);
  state_->base.dx = m.dx;
  state_->base.dy = m.dy;
  state_->limit = gdi_detail::DcDrawableRegion(d);
}

// The image must outlive this object, because drawing writes to its pixels and the destructor
// calls it once more.
Graphics::Graphics(Image* image) : state_(std::make_unique<State>()) {
  if (!image || !image->PixelsHandle()) {
    status_ = InvalidParameter;
    return;
  }
  state_->image = image;
  state_->target = image->PixelsHandle();
  Surface* s = state_->surface();
  state_->limit = Region(RECT{0, 0, s->width, s->height});
}

Graphics::~Graphics() {
  // Conform runs once, after the last drawing call, so an image target is not finished until the
  // Graphics is destroyed. A DC target needs no such step.
  if (state_->image) state_->image->Conform();
}

// Nothing is drawn or rebuilt here; the next CairoOn picks the mode up. Like the other plain
// setters, it leaves status_ alone.
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  smoothing_ = mode;
  return Ok;
}
Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  // DrawImage is the reader of this value; shapes and text ignore it.
  interpolation_ = mode;
  return Ok;
}
Status Graphics::SetTransform(const Matrix* m) {
  if (!m) return InvalidParameter;
  // Stored by value, so later changes to the caller's matrix have no effect. The DC offset lives
  // in base and is not replaced.
  state_->world = *m;
  return Ok;
}
Status Graphics::GetTransform(Matrix* m) const {
  if (!m) return InvalidParameter;
  *m = state_->world;
  return Ok;
}
Status Graphics::ResetTransform() { return state_->world.Reset(); }
// The result goes straight to the caller without touching status_, so a null matrix here does not
// show in GetLastStatus.
Status Graphics::MultiplyTransform(const Matrix* m, MatrixOrder order) { return state_->world.Multiply(m, order); }
Status Graphics::TranslateTransform(REAL x, REAL y, MatrixOrder order) { return state_->world.Translate(x, y, order); }
Status Graphics::ScaleTransform(REAL x, REAL y, MatrixOrder order) { return state_->world.Scale(x, y, order); }
Status Graphics::RotateTransform(REAL degrees, MatrixOrder order) { return state_->world.Rotate(degrees, order); }

namespace {

Status CombineClip(Graphics::State& st, const Region& area, CombineMode mode) {
  // With no clip set, the combination starts from the whole limit. On a 100 by 100 image,
  // excluding the left 10 columns therefore leaves columns 10 to 99. Work is done on a copy, so an
  // unknown mode returns with the old clip intact.
  Region current = st.hasClip ? st.clip : st.limit;
  switch (mode) {
    case CombineModeReplace: current = area; break;
    case CombineModeIntersect: current.Intersect(area); break;
    case CombineModeUnion: current.Unite(area); break;
    case CombineModeXor: current.Xor(area); break;
    case CombineModeExclude: current.Subtract(area); break;
    // Complement keeps the part of the new area outside the current clip, the reverse of exclude,
    // so the operands are swapped through a copy.
    case CombineModeComplement: {
      Region r = area;
      r.Subtract(current);
      current = r;
      break;
    }
    default: return InvalidParameter;
  }
  st.clip = current;
  st.hasClip = true;
  return Ok;
}

}  // namespace

// The rectangle is turned into target pixels with the transform of this moment. Later transform
// calls leave the clip where it is, and a rotated rectangle clips to its rotated shape.
Status Graphics::SetClip(const RectF& rect, CombineMode mode) {
  return status_ = CombineClip(*state_, gdi_detail::FillFiguresToRegion({RectFigureF(rect)}, state_->Full(), ALTERNATE),
                               mode);
}

Status Graphics::SetClip(const GraphicsPath* path, CombineMode mode) {
  if (!path) return status_ = InvalidParameter;
  Region area = gdi_detail::FillFiguresToRegion(PathFigures(*path), state_->Full(),
                                                path->GetFillMode() == FillModeWinding ? WINDING : ALTERNATE);
  // The path's own fill mode decides whether overlapping figures clip as holes, matching what
  // FillPath would paint for it.
  return status_ = CombineClip(*state_, area, mode);
}

Status Graphics::ResetClip() {
  // The old region stays stored but is ignored, and the next SetClip starts from the limit again.
  state_->hasClip = false;
  return Ok;
}

// The paint covers the drawable region, not the whole bitmap when a clip is set. The clip survives
// the identity matrix because Cairo fixed it in device space earlier.
Status Graphics::Clear(const Color& color) {
  CairoOn c(*state_, smoothing_);
  if (!c) return status_ = InvalidParameter;
  cairo_identity_matrix(c.cr);
  // The source operator replaces pixels, alpha included. With the default operator a translucent
  // colour would blend over the old content, and clearing to transparent would do nothing.
  cairo_set_operator(c.cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(c.cr, color.GetR() / 255.0, color.GetG() / 255.0, color.GetB() / 255.0, color.GetA() / 255.0);
  cairo_paint(c.cr);
  return status_ = Ok;
}

namespace {

Status FillFigures(Graphics::State& st, SmoothingMode smoothing, const Brush* brush, const std::vector<PathFigure>& f,
                   bool winding) {
  if (!brush) return InvalidParameter;
  // A brush that failed at construction passes its own status on, such as OutOfMemory for an empty
  // gradient rectangle, and the target is not touched.
  if (brush->GetLastStatus() != Ok) return brush->GetLastStatus();
  CairoOn c(st, smoothing);
  if (!c) return InvalidParameter;
  // For two nested figures drawn in the same direction, even-odd leaves the inner one as a hole
  // while winding fills it.
  cairo_set_fill_rule(c.cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  gdi_detail::AddFigures(c.cr, f);
  SetSource(c.cr, brush);
  cairo_fill(c.cr);
  return Ok;
}

Status StrokeFigures(Graphics::State& st, SmoothingMode smoothing, const Pen* pen, const std::vector<PathFigure>& f) {
  if (!pen) return InvalidParameter;
  CairoOn c(st, smoothing);
  if (!c) return InvalidParameter;
  gdi_detail::AddFigures(c.cr, f);
  const Color& col = pen->color();
  cairo_set_source_rgba(c.cr, col.GetR() / 255.0, col.GetG() / 255.0, col.GetB() / 255.0, col.GetA() / 255.0);
  // The width is in world units, because the stroke is made under the full transform: a pen of
  // width 1 under a scale of 2 covers 2 pixels.
  cairo_set_line_width(c.cr, pen->width());
  cairo_stroke(c.cr);
  return Ok;
}

}  // namespace

Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
  // A single rectangle does not cross itself, so either fill rule gives the same result.
  return status_ = FillFigures(*state_, smoothing_, brush, {RectFigureF(r)}, false);
}
Status Graphics::FillEllipse(const Brush* brush, const RectF& r) {
  return status_ = FillFigures(*state_, smoothing_, brush,
                               {gdi_detail::EllipseFigure(r.X, r.Y, r.X + r.Width, r.Y + r.Height)}, false);
}
Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
  if (!path) return status_ = InvalidParameter;
  return status_ = FillFigures(*state_, smoothing_, brush, PathFigures(*path), path->GetFillMode() == FillModeWinding);
}
Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  // A line is an open figure of two points, so it shares the stroking path with the outlines.
  return status_ = StrokeFigures(*state_, smoothing_, pen, {PathFigure{{{x1, y1}, {x2, y2}}, false}});
}
Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) {
  return status_ = StrokeFigures(*state_, smoothing_, pen, {RectFigureF(r)});
}
Status Graphics::DrawEllipse(const Pen* pen, const RectF& r) {
  return status_ = StrokeFigures(*state_, smoothing_, pen,
                                 {gdi_detail::EllipseFigure(r.X, r.Y, r.X + r.Width, r.Y + r.Height)});
}
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
  if (!path) return status_ = InvalidParameter;
  return status_ = StrokeFigures(*state_, smoothing_, pen, PathFigures(*path));
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h) {
  // This check comes first because the size is read from the image in the call below.
  if (!image) return status_ = InvalidParameter;
  return DrawImage(image, RectF(x, y, w, h), 0, 0, static_cast<REAL>(image->GetWidth()),
                   static_cast<REAL>(image->GetHeight()), UnitPixel, nullptr);
}

// A null image is given size zero here so that the overload can reject it with InvalidParameter.
// Otherwise each source pixel covers one world unit.
Status Graphics::DrawImage(Image* image, REAL x, REAL y) { return DrawImage(image, x, y, static_cast<REAL>(image ? image->GetWidth() : 0), static_cast<REAL>(image ? image->GetHeight() : 0)); }

Status Graphics::DrawImage(Image* image, const RectF& dest, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                           const ImageAttributes* attributes) {
  // A zero source size would make the pattern matrix singular. Sizes and image are checked before
  // the empty destination, so a bad source is reported even when nothing would be drawn.
  if (!image || !image->PixelsHandle() || sw == 0 || sh == 0) return status_ = InvalidParameter;
  // An empty destination succeeds with nothing to draw, and leaving now keeps the divisions by
  // dest.Width and dest.Height below from dividing by zero.
  if (dest.Width == 0 || dest.Height == 0) return status_ = Ok;
  Surface* src = BitmapOf(image->PixelsHandle()) ? &BitmapOf(image->PixelsHandle())->surface : nullptr;
  if (!src) return status_ = InvalidParameter;
  // Source units to pixels at the image's 96 dpi.
  double toPixels = unit == UnitPoint ? 96.0 / 72 : unit == UnitInch ? 96.0 : unit == UnitMillimeter ? 96.0 / 25.4 : 1.0;
  // In points, a source x of 72 becomes 72 * 96 / 72 = 96 pixels.
  double px = sx * toPixels, py = sy * toPixels, pw = sw * toPixels, ph = sh * toPixels;

  // Attributes work on a private copy: key range out, then the colour matrix on straight colour.
  std::vector<uint32_t> copy;
  // Without attributes, Cairo reads the source pixels in place and no copy is made.
  const BYTE* data = src->Row(0);
  int stride = static_cast<int>(src->Stride());
  if (attributes && (attributes->hasKey || attributes->hasMatrix)) {
    copy.resize(static_cast<size_t>(src->width) * src->height);
    for (int y = 0; y < src->height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(src->Row(y));
      for (int x = 0; x < src->width; ++x) {
        uint32_t v = row[x];
        uint32_t a = v >> 24;
        double c[4] = {0, 0, 0, a / 255.0};
        for (int k = 0; k < 3; ++k) {
          uint32_t ch = (v >> (16 - 8 * k)) & 0xFF;
          // Dividing by alpha undoes the premultiplication: in 0x80400000 alpha is 128 and red 64,
          // so straight red is 0.5. The cap covers a channel larger than its alpha, and zero alpha
          // yields black instead of a division by zero.
          c[k] = a ? std::min(1.0, ch / static_cast<double>(a)) : 0;
        }
        if (attributes->hasKey) {
          const Color& lo = attributes->keyLow;
          const Color& hi = attributes->keyHigh;
          BYTE r = static_cast<BYTE>(std::lround(c[0] * 255)), g = static_cast<BYTE>(std::lround(c[1] * 255)),
               b = static_cast<BYTE>(std::lround(c[2] * 255));
          // Both ends of the range are included and all three channels must match; alpha plays no
          // part.
          if (r >= lo.GetR() && r <= hi.GetR() && g >= lo.GetG() && g <= hi.GetG() && b >= lo.GetB() && b <= hi.GetB()) {
            copy[static_cast<size_t>(y) * src->width + x] = 0;
            // Skipping the matrix keeps a keyed pixel transparent even if the matrix would add to
            // its alpha.
            continue;
          }
        }
        if (attributes->hasMatrix) {
          // Results go to a separate array because each output channel needs all four original
          // inputs.
          double o[4];
          const auto& m = attributes->matrix.m;
          for (int j = 0; j < 4; ++j) {
            // The colour is a row vector, and row 4 is a constant on the 0 to 1 scale: a red of
            // 0.25 with m[4][0] = 0.5 and an otherwise identity matrix gives 0.75. The clamp keeps
            // each value within a byte when packed.
            o[j] = c[0] * m[0][j] + c[1] * m[1][j] + c[2] * m[2][j] + c[3] * m[3][j] + m[4][j];
            o[j] = std::clamp(o[j], 0.0, 1.0);
          }
          std::memcpy(c, o, sizeof(c));
        }
        // Channels are multiplied by the rounded alpha, so none can exceed it, as premultiplied
        // pixels require. Full red at alpha 0.5 gives na = 128 and the pixel 0x80800000.
        uint32_t na = static_cast<uint32_t>(std::lround(c[3] * 255));
        uint32_t out = na << 24;
        for (int k = 0; k < 3; ++k) {
          out |= static_cast<uint32_t>(std::lround(c[k] * na)) << (16 - 8 * k);
        }
        copy[static_cast<size_t>(y) * src->width + x] = out;
      }
    }
    // The buffer must outlast every Cairo reference to it. It does: c is declared after copy, so
    // the context, which still holds the pattern, is destroyed first.
    data = reinterpret_cast<const BYTE*>(copy.data());
    stride = src->width * 4;
  }
  CairoOn c(*state_, smoothing_);
  if (!c) return status_ = InvalidParameter;
  cairo_surface_t* s = cairo_image_surface_create_for_data(const_cast<BYTE*>(data), CAIRO_FORMAT_ARGB32, src->width,
                                                           src->height, stride);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
  // Pattern space from user space: dest rectangle onto the source rectangle.
  cairo_matrix_t pm;
  // The matrix maps backwards, from a drawn point to the source pixel it shows. With dest.X = 10,
  // dest.Width = 100, px = 0 and pw = 50, x = 60 gives 60 * 0.5 - 5 = 25, the middle of the
  // source.
  cairo_matrix_init(&pm, pw / dest.Width, 0, 0, ph / dest.Height, px - dest.X * pw / dest.Width,
                    py - dest.Y * ph / dest.Height);
  cairo_pattern_set_matrix(pattern, &pm);
  cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
  // The default mode and those not listed keep the bilinear filter set above.
  switch (interpolation_) {
    case InterpolationModeNearestNeighbor: filter = CAIRO_FILTER_NEAREST; break;
    case InterpolationModeHighQuality:
    case InterpolationModeBicubic:
    case InterpolationModeHighQualityBicubic: filter = CAIRO_FILTER_BEST; break;
    case InterpolationModeHighQualityBilinear: filter = CAIRO_FILTER_GOOD; break;
    default: break;
  }
  cairo_pattern_set_filter(pattern, filter);
  // The small tolerance absorbs rounding from the unit conversion, so a source rectangle ending
  // exactly on the image edge still counts as inside.
  bool inside = px >= 0 && py >= 0 && px + pw <= src->width + 1e-9 && py + ph <= src->height + 1e-9;
  // Within the image, edges repeat their own pixels instead of fading to transparent.
  cairo_pattern_set_extend(pattern, inside ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  cairo_set_source(c.cr, pattern);
  // The rectangle bounds the drawing; with padded edges the pattern itself has no end.
  cairo_rectangle(c.cr, dest.X, dest.Y, dest.Width, dest.Height);
  cairo_fill(c.cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(s);
  return status_ = Ok;
}

namespace {

struct TextLayout {
  // Owned by this struct, which is why the destructor releases it. It stays null until MakeLayout
  // fills it in.
  PangoLayout* layout = nullptr;
  double width = 0, height = 0;  // logical extents
  double offsetX = 0;            // ink start of the logical box within the layout width
  ~TextLayout() {
    if (layout) g_object_unref(layout);
  }
};

// Caller holds the text lock.
void MakeLayout(const WCHAR* text, INT length, const Font& font, const RectF& rect, const StringFormat* format,
                TextLayout* out) {
  // A negative length reads up to the terminator; otherwise exactly length UTF-16 units are taken,
  // whether or not a terminator follows.
  std::u16string str = length < 0 ? std::u16string(text) : std::u16string(text, static_cast<size_t>(length));
  out->layout = pango_layout_new(gdi_detail::TextContext());
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, GdiMappedFamily(font.family().c_str()));
  // Pango counts in 1/PANGO_SCALE of a unit. The absolute form takes pixels, so Pango does not
  // apply its own resolution on top of the 96 dpi already in PixelSize.
  pango_font_description_set_absolute_size(d, font.PixelSize() * PANGO_SCALE);
  if (font.style() & FontStyleBold) pango_font_description_set_weight(d, PANGO_WEIGHT_BOLD);
  if (font.style() & FontStyleItalic) pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(out->layout, d);
  // The layout keeps its own copy of the description, so this one can be freed at once.
  pango_font_description_free(d);
  PangoAttrList* attrs = pango_attr_list_new();
  // New attributes span the whole text by default, so no range is set.
  if (font.style() & FontStyleUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.style() & FontStyleStrikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(out->layout, attrs);
  pango_attr_list_unref(attrs);
  std::string utf8 = Utf16ToUtf8(str);
  pango_layout_set_text(out->layout, utf8.data(), static_cast<int>(utf8.size()));
  INT flags = format ? format->GetFormatFlags() : 0;
  StringAlignment align = format ? format->GetAlignment() : StringAlignmentNear;
  // With no positive width, or with NoWrap, the layout width stays unset and lines end just at
  // breaks in the text itself. WORD_CHAR splits a word that is too long for a line on its own.
  if (rect.Width > 0 && !(flags & StringFormatFlagsNoWrap)) {
    pango_layout_set_width(out->layout, static_cast<int>(rect.Width * PANGO_SCALE));
    pango_layout_set_wrap(out->layout, PANGO_WRAP_WORD_CHAR);
  }
  bool rtl = flags & StringFormatFlagsDirectionRightToLeft;
  // Right-to-left swaps near and far: near with rtl goes right, far with rtl goes left. Centre is
  // tested first because the direction does not affect it.
  PangoAlignment pa = align == StringAlignmentCenter ? PANGO_ALIGN_CENTER
                      : (align == StringAlignmentFar) != rtl ? PANGO_ALIGN_RIGHT
                                                             : PANGO_ALIGN_LEFT;
  pango_layout_set_alignment(out->layout, pa);
  PangoRectangle logical;
  pango_layout_get_extents(out->layout, nullptr, &logical);
  out->width = static_cast<double>(logical.width) / PANGO_SCALE;
  out->height = static_cast<double>(logical.height) / PANGO_SCALE;
  out->offsetX = static_cast<double>(logical.x) / PANGO_SCALE;
  if (rect.Width > 0 && (flags & StringFormatFlagsNoWrap)) {
    // Unwrapped text is aligned within the rectangle by hand.
    if (align == StringAlignmentCenter) out->offsetX = (rect.Width - out->width) / 2;
    else if ((align == StringAlignmentFar) != rtl) out->offsetX = rect.Width - out->width;
  }
}

double LineOffset(const RectF& rect, const StringFormat* format, double height) {
  StringAlignment line = format ? format->GetLineAlignment() : StringAlignmentNear;
  // Without a height there is nothing to align within. For a height of 50 and text 20 high, centre
  // gives 15 and far 30; taller text gives a negative offset and starts above the rectangle.
  if (rect.Height <= 0) return 0;
  if (line == StringAlignmentCenter) return (rect.Height - height) / 2;
  if (line == StringAlignmentFar) return rect.Height - height;
  return 0;
}

}  // namespace

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& rect,
                            const StringFormat* format, const Brush* brush) {
  if (!text || !font || !brush) return status_ = InvalidParameter;
  // Declared before the layout, so the layout is released while the lock is still held.
  std::lock_guard lock(gdi_detail::TextLock());
  TextLayout t;
  MakeLayout(text, length, *font, rect, format, &t);
  CairoOn c(*state_, smoothing_);
  if (!c) return status_ = InvalidParameter;
  // Text gets smooth edges whatever the smoothing mode, overriding what CairoOn set.
  cairo_set_antialias(c.cr, CAIRO_ANTIALIAS_GRAY);
  INT flags = format ? format->GetFormatFlags() : 0;
  // This clip is in world units and narrows the one CairoOn installed. A zero width or height
  // means no box, so nothing is cut.
  if (rect.Width > 0 && rect.Height > 0 && !(flags & StringFormatFlagsNoClip)) {
    cairo_rectangle(c.cr, rect.X, rect.Y, rect.Width, rect.Height);
    cairo_clip(c.cr);
  }
  // Wrapped text already has its alignment inside the layout, so adding offsetX would shift it
  // twice. The other cases need it added here.
  bool wrapped = rect.Width > 0 && !(flags & StringFormatFlagsNoWrap);
  double x = rect.X + (wrapped ? 0 : t.offsetX), y = rect.Y + LineOffset(rect, format, t.height);
  SetSource(c.cr, brush);
  cairo_move_to(c.cr, x, y);
  pango_cairo_show_layout(c.cr, t.layout);
  return status_ = Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
  // The zero size turns off wrapping, clipping and alignment, so the origin is the top left of the
  // text.
  return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& rect,
                               const StringFormat* format, RectF* box) const {
  if (!text || !font || !box) return status_ = InvalidParameter;
  std::lock_guard lock(gdi_detail::TextLock());
  TextLayout t;
  // Sharing MakeLayout and LineOffset with DrawString makes the box agree with where the text is
  // drawn. The box is in world units, and no drawing target is needed.
  MakeLayout(text, length, *font, rect, format, &t);
  *box = RectF(static_cast<REAL>(rect.X + t.offsetX), static_cast<REAL>(rect.Y + LineOffset(rect, format, t.height)),
               static_cast<REAL>(t.width), static_cast<REAL>(t.height));
  return status_ = Ok;
}

}  // namespace Gdiplus
