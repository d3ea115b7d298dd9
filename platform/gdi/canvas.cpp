/*
 * Turns shapes into pixels or regions. Cairo draws figures into an 8-bit coverage mask placed at a
 * device box, and the mask is then either blended as one colour into a surface row by row, or read
 * back as runs of covered pixels that become a region. Cairo's matrix is shifted by the box
 * corner, so the mask and every later lookup must use the same box. A single rectangle can often
 * skip the mask, its region being worked out with arithmetic that has to agree with what the mask
 * would give. The figure builders produce the point lists that both routes take in.
 */
#include "platform/gdi/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdi_detail {

namespace {

// One row of 32-bit pixels under the mask: c = 0 keeps the pixel, otherwise
// colour * c / 255 + pixel * (255 - c) / 255 per channel, opaque.
void CompositeRow(const BYTE* m, uint32_t* row, int w, uint32_t pixel) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(0x80), div = _mm_set1_epi16(0x101), full = _mm_set1_epi16(255);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), zero);
  // Divides by 255 with rounding, without a division: (a * b + 128) * 257 >> 16. For a = 200 and b
  // = 128 that is 25728 * 257 >> 16 = 100. The largest sum, 255 * 255 + 128 = 65153, still fits an
  // unsigned 16-bit lane.
  auto mul = [&](__m128i a, __m128i b) { return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, b), half), div); };
  for (; x + 4 <= w; x += 4) {
    uint32_t four;
    __builtin_memcpy(&four, m + x, 4);
    // Four uncovered pixels are left without loading or storing the destination.
    if (four == 0) continue;
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(four));
    c = _mm_unpacklo_epi8(c, c);
    c = _mm_unpacklo_epi16(c, c);  // each pixel's coverage in its four bytes
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i cLo = _mm_unpacklo_epi8(c, zero), cHi = _mm_unpackhi_epi8(c, zero);
    const __m128i lo = _mm_add_epi16(mul(colour, cLo), mul(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(full, cLo)));
    const __m128i hi = _mm_add_epi16(mul(colour, cHi), mul(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(full, cHi)));
    const __m128i blended = _mm_or_si128(_mm_packus_epi16(lo, hi), opaque);
    // A group may mix covered and uncovered pixels. Lanes with zero coverage take the old pixel
    // back whole, including its top byte, which the blend would have forced to 255.
    const __m128i keep = _mm_cmpeq_epi32(c, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, blended)));
  }
#endif
  // Finishes the last zero to three pixels after the vector loop, or the whole row where SSE2 is
  // not built in.
  for (; x < w; ++x) {
    const unsigned c = m[x];
    if (c == 0) continue;
    // Full coverage stores the colour as it is, so the caller must pass a pixel whose top byte is
    // already 0xFF.
    if (c == 255) {
      row[x] = pixel;
      continue;
    }
    const uint32_t d = row[x];
    uint32_t out = 0xFF000000u;
    // Runs for shifts 0, 8 and 16 only; the top byte was set to opaque above and is not blended.
    for (int k = 0; k < 24; k += 8) {
      unsigned s = (pixel >> k) & 0xFF, t = (d >> k) & 0xFF;
      out |= std::min(255u, static_cast<unsigned>(MulDiv255(s, c) + MulDiv255(t, 255 - c))) << k;
    }
    row[x] = out;
  }
}

// Whether any of a row's `w` coverage bytes is set, eight at a time: most of a text's box is blank.
bool AnyCoverage(const BYTE* m, int w) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    uint64_t eight;
    // Copying through memcpy allows any alignment, since a row may start at any byte of the mask.
    __builtin_memcpy(&eight, m + x, 8);
    if (eight != 0) return true;
  }
  for (; x < w; ++x) {
    if (m[x] != 0) return true;
  }
  return false;
}

}  // namespace

// An empty box or a failed surface leaves cr_ null, which is what Empty() reports; callers must
// check it before drawing through cr().
CoverageMask::CoverageMask(const RECT& deviceBox, const Matrix& m, bool antialias) : box_(deviceBox) {
  int w = box_.right - box_.left, h = box_.bottom - box_.top;
  if (w <= 0 || h <= 0) return;
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return;
  cr_ = cairo_create(surface_);
  cairo_matrix_t cm;
  // Subtracting the box corner makes that corner mask pixel (0, 0): with box_.left = 100, device x
  // 103 lands in mask column 3.
  cairo_matrix_init(&cm, m.m11, m.m12, m.m21, m.m22, m.dx - box_.left, m.dy - box_.top);
  cairo_set_matrix(cr_, &cm);
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgba(cr_, 0, 0, 0, 1);
}

// The two tests are separate because a failed constructor can leave a surface without a context.
CoverageMask::~CoverageMask() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Blends one solid colour through the mask. `area` must already lie within `dst`, because the
// 32-bit path writes into the rows with no bounds check of its own.
void CoverageMask::Composite(Surface& dst, const Region& area, COLORREF color) {
  if (!cr_) return;
  // Cairo may hold back drawing, so it has to be flushed before the bytes are read directly.
  cairo_surface_flush(surface_);
  const BYTE* mask = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  Region clip = area;
  // Keeps the mask index below in range: outside box_ there are no coverage bytes.
  clip.IntersectRect(box_);
  const uint32_t pixel = PixelOf(color);
  std::vector<uint32_t> buffer;
  for (const RECT& r : clip.Rects()) {
    int w = r.right - r.left;
    buffer.resize(static_cast<size_t>(w));
    uint32_t* const row = buffer.data();  // every text and shape passes here: no vector call a pixel
    for (int y = r.top; y < r.bottom; ++y) {
      // Surface coordinates become mask offsets here. With box_ at (2, 10), stride 64, y = 12 and
      // r.left = 5, the offset is 2 * 64 + 3 = 131.
      const BYTE* m = mask + static_cast<size_t>(y - box_.top) * stride + (r.left - box_.left);
      if (!AnyCoverage(m, w)) continue;
      // A 32-bit surface is blended in place; other depths are loaded into the buffer as 32-bit
      // pixels, blended and stored back.
      if (dst.bitsPerPixel == 32) {
        CompositeRow(m, reinterpret_cast<uint32_t*>(dst.Row(y)) + r.left, w, pixel);
        continue;
      }
      LoadRow(dst, y, r.left, w, row);
      CompositeRow(m, row, w, pixel);
      StoreRow(dst, y, r.left, w, row);
    }
  }
}

// Collects each row's runs of nonzero bytes as half-open spans. With box_.left = 10, coverage 0,
// 9, 9, 0 gives the span 11 to 13. A row without coverage keeps an empty list, so that list index
// still equals row number.
Region CoverageMask::ToRegion() {
  if (!cr_) return Region();
  cairo_surface_flush(surface_);
  const BYTE* mask = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  int w = box_.right - box_.left, h = box_.bottom - box_.top;
  std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const BYTE* m = mask + static_cast<size_t>(y) * stride;
    int x = 0;
    while (x < w) {
      while (x < w && m[x] == 0) ++x;
      int start = x;
      while (x < w && m[x] != 0) ++x;
      if (x > start) rows[static_cast<size_t>(y)].push_back({box_.left + start, box_.left + x});
    }
  }
  return Region::FromSpans(rows, box_.top);
}

// Maps all four corners, because under a rotation or mirror any of them can be the extreme one.
// The result is rounded outward and widened by one pixel a side: 2.3 to 5.0 becomes 1 to 6.
RECT DeviceBox(const Matrix& m, double l, double t, double r, double b, double margin) {
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (auto [x, y] : {std::pair{l - margin, t - margin}, std::pair{r + margin, t - margin},
                      std::pair{l - margin, b + margin}, std::pair{r + margin, b + margin}}) {
    double dx, dy;
    m.Apply(x, y, &dx, &dy);
    minX = std::min(minX, dx), maxX = std::max(maxX, dx);
    minY = std::min(minY, dy), maxY = std::max(maxY, dy);
  }
  // The clamp comes before the cast, as converting a double outside LONG's range is undefined.
  auto clampInt = [](double v) { return static_cast<LONG>(std::clamp(v, -1e8, 1e8)); };
  return RECT{clampInt(std::floor(minX)) - 1, clampInt(std::floor(minY)) - 1, clampInt(std::ceil(maxX)) + 1,
              clampInt(std::ceil(maxY)) + 1};
}

// Points go in as user-space coordinates and the context's matrix maps them. Each move_to starts a
// new subpath, which keeps the figures separate.
void AddFigures(cairo_t* cr, const std::vector<PathFigure>& figures) {
  for (const PathFigure& f : figures) {
    if (f.points.empty()) continue;
    cairo_move_to(cr, f.points[0].first, f.points[0].second);
    for (size_t i = 1; i < f.points.size(); ++i) cairo_line_to(cr, f.points[i].first, f.points[i].second);
    if (f.closed) cairo_close_path(cr);
  }
}

bool WholePixelRegion(const PathFigure& f, const Matrix& m, Region* out) {
  if (!m.IsAxisAligned() || f.points.size() != 4) return false;
  const auto& p = f.points;
  // Accepts just the corner order that RectFigure produces, in which points 0 and 2 are opposite
  // corners; those two are enough for the mapping below.
  if (p[0].second != p[1].second || p[1].first != p[2].first || p[2].second != p[3].second ||
      p[3].first != p[0].first)
    return false;
  double x[2], y[2];
  m.Apply(p[0].first, p[0].second, &x[0], &y[0]);
  m.Apply(p[2].first, p[2].second, &x[1], &y[1]);
  // Written as a negated comparison so that NaN fails too. An edge with a fraction, such as 3.5,
  // is refused and left to the other routes.
  for (double v : {x[0], x[1], y[0], y[1]})
    if (!(std::fabs(v) <= 1e7) || v != std::floor(v)) return false;
  // Min and max put the edges in order again when the transform mirrors an axis.
  const RECT r{static_cast<LONG>(std::min(x[0], x[1])), static_cast<LONG>(std::min(y[0], y[1])),
               static_cast<LONG>(std::max(x[0], x[1])), static_cast<LONG>(std::max(y[0], y[1]))};
  *out = r.left < r.right && r.top < r.bottom ? Region(r) : Region();
  return true;
}

// Builds one row per rectangle and stores it repeatedly, so the colour is written unblended.
void FillDevice(Surface& dst, const Region& area, uint32_t pixel) {
  std::vector<uint32_t> row;
  for (const RECT& r : area.Rects()) {
    row.assign(static_cast<size_t>(r.right - r.left), pixel);
    for (int y = r.top; y < r.bottom; ++y) StoreRow(dst, y, r.left, r.right - r.left, row.data());
  }
}

// The pixels Cairo fills, without antialiasing, for a rectangle the transform leaves unturned:
// each edge taken to Cairo's 24.8 fixed point (to nearest, ties to even) and then to the pixel
// edge nearest to it, a half rounding down, as Cairo rounds the boxes of such a fill. The
// coordinates go through the same sums as the mask's matrix, whose origin is the device box.
bool UnturnedRectRegion(const PathFigure& f, const Matrix& m, Region* out) {
  if (!m.IsAxisAligned() || m.m12 != 0 || m.m21 != 0 || f.points.size() != 4 || !f.closed) return false;
  const auto& p = f.points;
  if (p[0].second != p[1].second || p[1].first != p[2].first || p[2].second != p[3].second ||
      p[3].first != p[0].first)
    return false;
  // The margin of 0 matches the box that FillFiguresToRegion gives its mask; another margin would
  // shift the origin and could change the rounding.
  const RECT box = DeviceBox(m, std::min(p[0].first, p[2].first), std::min(p[0].second, p[2].second),
                             std::max(p[0].first, p[2].first), std::max(p[0].second, p[2].second), 0);
  const double x0 = m.dx - box.left, y0 = m.dy - box.top;
  auto edge = [](double v, LONG origin, LONG* pixel) {
    // For v = 2.5 this gives 640, and (640 + 127) >> 8 = 2, the half going down. For v = 2.51 it
    // gives 643, and 770 >> 8 = 3.
    const double fixed = std::nearbyint(v * 256.0);
    // NaN and huge values fail here, and the caller then falls back to the mask.
    if (!(std::fabs(fixed) < 1e9)) return false;
    const int64_t f = static_cast<int64_t>(fixed);
    *pixel = origin + static_cast<LONG>((f + 127) >> 8);
    return true;
  };
  LONG xa, xb, ya, yb;
  if (!edge(m.m11 * p[0].first + 0.0 * p[0].second + x0, box.left, &xa) ||
      !edge(m.m11 * p[2].first + 0.0 * p[2].second + x0, box.left, &xb) ||
      !edge(0.0 * p[0].first + m.m22 * p[0].second + y0, box.top, &ya) ||
      !edge(0.0 * p[2].first + m.m22 * p[2].second + y0, box.top, &yb)) {
    return false;
  }
  // The mask holds no pixels outside its box, so the computed edges are cut to it as well.
  const RECT r{std::max(std::min(xa, xb), box.left), std::max(std::min(ya, yb), box.top),
               std::min(std::max(xa, xb), box.right), std::min(std::max(ya, yb), box.bottom)};
  *out = r.left < r.right && r.top < r.bottom ? Region(r) : Region();
  return true;
}

Region FillFiguresToRegion(const std::vector<PathFigure>& figures, const Matrix& m, int fillMode) {
  // Text clipping asks this for every DrawText: a plain rectangle needs no rasterising.
  if (Region whole; figures.size() == 1 && WholePixelRegion(figures[0], m, &whole)) return whole;
  // Tried after the whole-pixel test, for scaled or fractional rectangles. Both shortcuts ignore
  // fillMode, since one simple rectangle fills alike under either rule.
  if (Region unturned; figures.size() == 1 && UnturnedRectRegion(figures[0], m, &unturned)) return unturned;
  double l = 1e18, t = 1e18, r = -1e18, b = -1e18;
  for (const PathFigure& f : figures) {
    for (auto [x, y] : f.points) {
      l = std::min(l, x), r = std::max(r, x);
      t = std::min(t, y), b = std::max(b, y);
    }
  }
  // The starting limits are still crossed when no figure has a point, so there is nothing to fill.
  if (l > r) return Region();
  CoverageMask mask(DeviceBox(m, l, t, r, b, 0), m, false);
  if (mask.Empty()) return Region();
  cairo_set_fill_rule(mask.cr(), fillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
  AddFigures(mask.cr(), figures);
  cairo_fill(mask.cr());
  return mask.ToRegion();
}

// The corner order is relied on by both rectangle shortcuts, which compare neighbouring points and
// map points 0 and 2.
PathFigure RectFigure(double l, double t, double r, double b) {
  PathFigure f;
  f.points = {{l, t}, {r, t}, {r, b}, {l, b}};
  f.closed = true;
  return f;
}

// One quadrant mirrored into the others, radii a hair short of the box: a pixel centre never
// lies exactly on the outline, so both halves round alike and the shape stays symmetric.
void AddQuadrants(PathFigure* f, double cx, double cy, double rx, double ry, double halfW, double halfH) {
  constexpr double kHair = 1.0 / 1024;
  rx = std::max(0.0, rx - kHair);
  ry = std::max(0.0, ry - kHair);
  // The segment count grows with the square root of the larger radius: radius 100 gives 30 steps a
  // quadrant, and small radii get at least 4.
  int steps = std::max(4, static_cast<int>(std::ceil(std::sqrt(std::max(rx, ry)) * 3)));
  std::vector<std::pair<double, double>> q;  // from 0 to 90 degrees
  for (int i = 0; i <= steps; ++i) {
    double a = M_PI / 2 * i / steps;
    q.push_back({rx * std::cos(a), ry * std::sin(a)});
  }
  // cos(M_PI / 2) is not exactly zero in floating point. Pinning both ends puts the points of
  // adjoining quadrants exactly on the axes.
  q.front().second = 0;
  q.back().first = 0;
  const double sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i <= steps; ++i) {
      // Even quadrants run forward, odd ones backward, so the outline goes round once.
      auto [x, y] = (k % 2 == 0) ? q[static_cast<size_t>(i)] : q[static_cast<size_t>(steps - i)];
      // The offset pushes each quadrant away from the centre. It is zero for an ellipse; for a
      // rounded rectangle the gaps it opens become the straight sides.
      double ox = sx[k] * (x + halfW), oy = sy[k] * (y + halfH);
      f->points.push_back({cx + ox, cy + oy});
    }
  }
}

PathFigure EllipseFigure(double l, double t, double r, double b) {
  PathFigure f;
  AddQuadrants(&f, (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2, 0, 0);
  f.closed = true;
  return f;
}

PathFigure RoundRectFigure(double l, double t, double r, double b, double w, double h) {
  // Radii are capped at half the box. A width of 100 with w = 300 gives rx = 50, so no straight
  // run is left along the top.
  double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
  if (rx <= 0 || ry <= 0) return RectFigure(l, t, r, b);
  PathFigure f;
  // Corner quarter-ellipses with straight runs between them.
  AddQuadrants(&f, (l + r) / 2, (t + b) / 2, rx, ry, (r - l) / 2 - rx, (b - t) / 2 - ry);
  f.closed = true;
  return f;
}

}  // namespace gdi_detail
