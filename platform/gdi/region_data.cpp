/*
 * Builds regions from rectangles and scanline spans, combines them, and reads them back as GDI
 * rectangles and kinds. The geometry is pixman's, and the one pixman region inside each object
 * carries the state between calls. Empty input is dropped on the way in, so an empty region is one
 * without rectangles.
 */
#include "platform/gdi/region_data.h"

namespace gdi_detail {

Region::Region(const RECT& rect) {
  // Checked before the unsigned casts, where a width of -1 would become 4294967295.
  if (rect.right > rect.left && rect.bottom > rect.top) {
    pixman_region32_init_rect(&r_, rect.left, rect.top, static_cast<unsigned>(rect.right - rect.left),
                              static_cast<unsigned>(rect.bottom - rect.top));
  } else {
    pixman_region32_init(&r_);
  }
}

Region Region::FromSpans(const std::vector<std::vector<std::pair<int, int>>>& rows, int top) {
  std::vector<pixman_box32_t> boxes;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (auto [x0, x1] : rows[i]) {
      if (x1 > x0) boxes.push_back({x0, top + static_cast<int>(i), x1, top + static_cast<int>(i) + 1});
    }
  }
  Region out;
  // The default constructor has initialised r_ and init_rects sets it up afresh, so the old state
  // is released first.
  pixman_region32_fini(&out.r_);
  // init_rects sorts and merges the boxes into pixman's banded form.
  pixman_region32_init_rects(&out.r_, boxes.data(), static_cast<int>(boxes.size()));
  return out;
}

void Region::Xor(const Region& other) {
  // Both differences need the original operands, so they work on copies and *this changes last.
  Region a(*this), b(other);
  a.Subtract(other);
  b.Subtract(*this);
  a.Unite(b);
  *this = a;
}

void Region::IntersectRect(const RECT& rect) {
  Region r(rect);
  Intersect(r);
}

RECT Region::Bounds() const {
  const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(&r_));
  if (Empty()) return RECT{0, 0, 0, 0};
  return RECT{e->x1, e->y1, e->x2, e->y2};
}

int Region::Kind() const {
  int n = pixman_region32_n_rects(const_cast<pixman_region32_t*>(&r_));
  return n == 0 ? NULLREGION : (n == 1 ? SIMPLEREGION : COMPLEXREGION);
}

std::vector<RECT> Region::Rects() const {
  int n = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&r_), &n);
  std::vector<RECT> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
  return out;
}

}  // namespace gdi_detail
