// Private to platform/gdi: a value-type region of pixel rectangles on pixman's region32.
#pragma once

#include <pixman.h>

#include <vector>

#include "platform/gdi/gdi_types.h"

namespace gdi_detail {

// Owns one pixman region from constructor to destructor. Copies are deep, so changing one leaves
// the other alone.
class Region {
 public:
  Region() { pixman_region32_init(&r_); }
  explicit Region(const RECT& rect);
  Region(const Region& other) {
    // pixman's copy writes into an existing region, so r_ must be initialised before it can be the
    // destination.
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, &other.r_);
  }
  Region& operator=(const Region& other) {
    if (this != &other) pixman_region32_copy(&r_, &other.r_);
    return *this;
  }
  ~Region() { pixman_region32_fini(&r_); }

  // Scanline spans: each pair (x0, x1) on row y is inside.
  static Region FromSpans(const std::vector<std::vector<std::pair<int, int>>>& rows, int top);
  void Intersect(const Region& other) { pixman_region32_intersect(&r_, &r_, &other.r_); }
  void Unite(const Region& other) { pixman_region32_union(&r_, &r_, &other.r_); }
  void Subtract(const Region& other) { pixman_region32_subtract(&r_, &r_, &other.r_); }
  void Xor(const Region& other);
  void IntersectRect(const RECT& rect);
  void Translate(int x, int y) { pixman_region32_translate(&r_, x, y); }
  // The cast is there because the query takes a non-const pointer; the region is only read.
  bool Empty() const { return !pixman_region32_not_empty(const_cast<pixman_region32_t*>(&r_)); }
  // Right and bottom edges are outside: a region from {0, 0, 2, 2} contains (1, 1) but not (2, 1).
  bool Contains(int x, int y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t*>(&r_), x, y, nullptr);
  }
  RECT Bounds() const;
  int Kind() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  std::vector<RECT> Rects() const;
  bool Equals(const Region& other) const {
    return pixman_region32_equal(const_cast<pixman_region32_t*>(&r_), const_cast<pixman_region32_t*>(&other.r_));
  }
  // Ownership stays here: the pointer is good while the object lives, and the caller must not
  // finish the region.
  pixman_region32_t* raw() { return &r_; }

 private:
  pixman_region32_t r_;
};

}  // namespace gdi_detail
