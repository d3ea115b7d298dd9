// GDI+ subset: Graphics over a DC or an image, matrices, brushes, pens, paths, fonts, strings.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus_image.h"

namespace Gdiplus {

// Affine transform for row vectors: x' = m11 * x + m21 * y + dx and y' = m12 * x + m22 * y + dy.
// Operations prepend by default, so the one called last is applied to points first.
class Matrix {
 public:
  Matrix() = default;
  Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) : m_{m11, m12, m21, m22, dx, dy} {}
  Status Translate(REAL x, REAL y, MatrixOrder order = MatrixOrderPrepend);
  Status Scale(REAL x, REAL y, MatrixOrder order = MatrixOrderPrepend);
  Status Rotate(REAL degrees, MatrixOrder order = MatrixOrderPrepend);
  Status Multiply(const Matrix* other, MatrixOrder order = MatrixOrderPrepend);
  Status Reset();
  Status GetElements(REAL* out) const;
  Status TransformPoints(PointF* points, INT count = 1) const;
  // The copy is allocated with new and belongs to the caller.
  Matrix* Clone() const { return new Matrix(m_[0], m_[1], m_[2], m_[3], m_[4], m_[5]); }
  // Points into this object: valid while the matrix lives, and later changes show through it.
  const REAL* Elements() const { return m_; }

 private:
  // Starts as the identity, so a new matrix leaves points unchanged.
  REAL m_[6] = {1, 0, 0, 1, 0, 0};
};

// Drawing code finds the concrete brush with dynamic_cast, so a new kind of brush also needs a
// branch in SetSource; without one it paints nothing.
class Brush {
 public:
  virtual ~Brush() = default;
  Status GetLastStatus() const { return status_; }

 protected:
  // Stays Ok unless a constructor reports a problem. Fills check it before touching the target.
  Status status_ = Ok;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) : color_(color) {}
  Status GetColor(Color* c) const {
    *c = color_;
    return Ok;
  }
  Status SetColor(const Color& c) {
    color_ = c;
    return Ok;
  }
  // Read at each drawing call, so SetColor affects the next fill.
  const Color& color() const { return color_; }

 private:
  Color color_;
};

// Both constructors reduce to two points and two colours, with colors[0] at from and colors[1] at
// to. The points are in world units and follow the transform in force when something is drawn.
class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2);
  LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode);
  LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode)
      : LinearGradientBrush(static_cast<RectF>(rect), c1, c2, mode) {}
  PointF from, to;
  Color colors[2];
};

// Holds a plain colour and a width, with no link to the brush it may have been made from.
class Pen {
 public:
  explicit Pen(const Color& color, REAL width = 1) : color_(color), width_(width) {}
  Pen(const Brush* brush, REAL width = 1);
  Status GetLastStatus() const { return Ok; }
  const Color& color() const { return color_; }
  // In world units, so the drawn thickness follows the transform.
  REAL width() const { return width_; }

 private:
  Color color_;
  REAL width_;
};

// A list of separate figures. Closed shapes each add one of their own, while successive AddLine
// calls extend a shared one until StartFigure, CloseFigure or a closed shape ends it.
class GraphicsPath {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) : mode_(mode) {}
  Status AddRectangle(const RectF& rect);
  Status AddRectangle(const Rect& rect) { return AddRectangle(static_cast<RectF>(rect)); }
  Status AddEllipse(const RectF& rect);
  Status AddEllipse(const Rect& rect) { return AddEllipse(static_cast<RectF>(rect)); }
  Status AddEllipse(REAL x, REAL y, REAL w, REAL h) { return AddEllipse(RectF(x, y, w, h)); }
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddPolygon(const PointF* points, INT count);
  Status StartFigure();
  Status CloseFigure();
  Status Reset();
  FillMode GetFillMode() const { return mode_; }

  struct Figure {
    std::vector<PointF> points;
    // When set, stroking also draws the edge from the last point back to the first.
    bool closed = false;
  };
  const std::vector<Figure>& figures() const { return figures_; }

 private:
  FillMode mode_;
  std::vector<Figure> figures_;
  // True while AddLine may extend the last figure. It implies that figures_ is not empty, so every
  // method that clears or finishes a figure must reset it.
  bool open_ = false;
};

// A holder for the name. No lookup happens here, so an unknown family is not reported; the name is
// mapped when text is laid out.
class FontFamily {
 public:
  explicit FontFamily(const WCHAR* name);
  Status GetLastStatus() const { return Ok; }
  const std::u16string& name() const { return name_; }

 private:
  std::u16string name_;
};

class Font {
 public:
  // `size` in `unit` (the platform's default is the point).
  Font(const WCHAR* family, REAL size, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(const FontFamily* family, REAL size, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Status GetLastStatus() const { return status_; }
  // Returns the number given to the constructor, in its original unit; use PixelSize for layout.
  REAL GetSize() const { return size_; }
  // Em height in pixels at 96 dpi.
  REAL PixelSize() const;
  INT style() const { return style_; }
  const std::u16string& family() const { return family_; }

 private:
  std::u16string family_;
  REAL size_;
  INT style_;
  Unit unit_;
  Status status_ = Ok;
};

// Layout options read afresh at each DrawString or MeasureString call. A null format there means
// near alignment on both axes and no flags.
class StringFormat {
 public:
  explicit StringFormat(INT flags = 0) : flags_(flags) {}
  // Horizontal placement. Near is left and far is right, and the right-to-left flag swaps the two.
  Status SetAlignment(StringAlignment a) {
    align_ = a;
    return Ok;
  }
  // Vertical placement of the whole text block, which takes effect just when the layout rectangle
  // has a positive height.
  Status SetLineAlignment(StringAlignment a) {
    lineAlign_ = a;
    return Ok;
  }
  Status SetFormatFlags(INT flags) {
    // Replaces the whole set; flags given to the constructor are not kept.
    flags_ = flags;
    return Ok;
  }
  StringAlignment GetAlignment() const { return align_; }
  StringAlignment GetLineAlignment() const { return lineAlign_; }
  INT GetFormatFlags() const { return flags_; }

 private:
  INT flags_;
  StringAlignment align_ = StringAlignmentNear;
  StringAlignment lineAlign_ = StringAlignmentNear;
};

// Draws on a DC's bitmap or an image through state held in State. Transforms affect later drawing
// and later clips, not a clip already set. Copying is disabled because the object owns its state
// and finishes an image target on destruction.
class Graphics {
 public:
  explicit Graphics(HDC dc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  // The returned object is never null, even for a bad DC, so check GetLastStatus. The caller
  // deletes it.
  static Graphics* FromHDC(HDC dc) { return new Graphics(dc); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  // Result of the latest clip, drawing or measuring call, or of construction if none followed. A
  // success overwrites an earlier failure, so read it right after the call in question.
  Status GetLastStatus() const { return status_; }

  Status SetSmoothingMode(SmoothingMode mode);
  SmoothingMode GetSmoothingMode() const { return smoothing_; }
  Status SetInterpolationMode(InterpolationMode mode);
  InterpolationMode GetInterpolationMode() const { return interpolation_; }

  Status SetTransform(const Matrix* m);
  Status GetTransform(Matrix* m) const;
  Status ResetTransform();
  Status MultiplyTransform(const Matrix* m, MatrixOrder order = MatrixOrderPrepend);
  Status TranslateTransform(REAL x, REAL y, MatrixOrder order = MatrixOrderPrepend);
  Status ScaleTransform(REAL x, REAL y, MatrixOrder order = MatrixOrderPrepend);
  Status RotateTransform(REAL degrees, MatrixOrder order = MatrixOrderPrepend);

  Status SetClip(const RectF& rect, CombineMode mode = CombineModeReplace);
  // The integer overloads convert and forward, so behaviour is changed in the RectF versions
  // alone.
  Status SetClip(const Rect& rect, CombineMode mode = CombineModeReplace) { return SetClip(static_cast<RectF>(rect), mode); }
  Status SetClip(const GraphicsPath* path, CombineMode mode = CombineModeReplace);
  Status ResetClip();

  Status Clear(const Color& color);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status FillRectangle(const Brush* brush, const Rect& rect) { return FillRectangle(brush, static_cast<RectF>(rect)); }
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) { return FillRectangle(brush, RectF(x, y, w, h)); }
  Status FillEllipse(const Brush* brush, const RectF& rect);
  Status FillEllipse(const Brush* brush, REAL x, REAL y, REAL w, REAL h) { return FillEllipse(brush, RectF(x, y, w, h)); }
  Status FillPath(const Brush* brush, const GraphicsPath* path);
  Status DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawRectangle(const Pen* pen, const RectF& rect);
  Status DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h) { return DrawRectangle(pen, RectF(x, y, w, h)); }
  Status DrawEllipse(const Pen* pen, const RectF& rect);
  Status DrawPath(const Pen* pen, const GraphicsPath* path);

  Status DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h);
  // Stretches the whole image over the rectangle; use the overload with a source rectangle to draw
  // a part.
  Status DrawImage(Image* image, const RectF& dest) { return DrawImage(image, dest.X, dest.Y, dest.Width, dest.Height); }
  Status DrawImage(Image* image, const Rect& dest) { return DrawImage(image, static_cast<RectF>(dest)); }
  Status DrawImage(Image* image, REAL x, REAL y);
  // The source rectangle is in `unit` (a point is 96/72 pixels at the images' 96 dpi).
  Status DrawImage(Image* image, const RectF& dest, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                   const ImageAttributes* attributes = nullptr);
  Status DrawImage(Image* image, const Rect& dest, INT sx, INT sy, INT sw, INT sh, Unit unit,
                   const ImageAttributes* attributes = nullptr) {
    return DrawImage(image, static_cast<RectF>(dest), static_cast<REAL>(sx), static_cast<REAL>(sy),
                     static_cast<REAL>(sw), static_cast<REAL>(sh), unit, attributes);
  }

  // `length` -1: up to the terminating zero.
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush);
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                       const StringFormat* format, RectF* box) const;

  // Public so that the file-local helpers behind the drawing methods can name it, though its
  // definition stays out of this header.
  struct State;

 private:
  // State is incomplete here, so the destructor must be defined where the full type is known and
  // cannot be defaulted in this class.
  std::unique_ptr<State> state_;
  SmoothingMode smoothing_ = SmoothingModeNone;
  InterpolationMode interpolation_ = InterpolationModeBilinear;
  // Mutable because MeasureString is const yet records its result.
  mutable Status status_ = Ok;
};

}  // namespace Gdiplus

CORVEXA_EXPORT_END
