// Private to platform/gdi: Cairo draws coverage into an 8-bit mask over a device box; we then
// lay a solid colour through it with the one blend rule, inside the DC's clip.
#pragma once

#include <cairo.h>

#include "platform/gdi/gdi_internal.h"

namespace gdi_detail {

class CoverageMask {
 public:
  // `deviceBox` is in surface pixels and is cut to what the DC may draw; `m` maps user space.
  CoverageMask(const RECT& deviceBox, const Matrix& m, bool antialias);
  ~CoverageMask();
  CoverageMask(const CoverageMask&) = delete;
  CoverageMask& operator=(const CoverageMask&) = delete;

  bool Empty() const { return cr_ == nullptr; }
  cairo_t* cr() { return cr_; }
  // Colour where the mask covers, opaque, within `area` (surface pixels).
  void Composite(Surface& dst, const Region& area, COLORREF color);
  // Covered pixels (any coverage) as a region in surface pixels.
  Region ToRegion();

 private:
  RECT box_{};
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

// A device box around logical rectangle (l, t, r, b) grown by `margin` logical units.
RECT DeviceBox(const Matrix& m, double l, double t, double r, double b, double margin);

// The region of a rectangle figure (RectFigure's corners) when `m` lands it on whole pixels
// unturned, as the coverage mask would find it; false (and `out` untouched) otherwise.
bool WholePixelRegion(const PathFigure& figure, const Matrix& m, Region* out);
// A colour as an opaque surface pixel.
inline uint32_t PixelOf(COLORREF c) {
  return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}
// One opaque pixel value over every pixel of `area`.
void FillDevice(Surface& dst, const Region& area, uint32_t pixel);

// Path figures filled into a region (surface pixels) with ALTERNATE or WINDING.
Region FillFiguresToRegion(const std::vector<PathFigure>& figures, const Matrix& m, int fillMode);
// Adds the figures to a Cairo path.
void AddFigures(cairo_t* cr, const std::vector<PathFigure>& figures);

// Outline shapes as figures in logical units.
PathFigure RectFigure(double l, double t, double r, double b);
PathFigure EllipseFigure(double l, double t, double r, double b);
PathFigure RoundRectFigure(double l, double t, double r, double b, double w, double h);

}  // namespace gdi_detail
