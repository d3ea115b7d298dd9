// The blit family on our own integer code: copies, stretches, colour keys, alpha and gradients.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <pixman.h>

#include "platform/gdi/canvas.h"
#include "platform/gdi/gdi_blit.h"
#include "platform/gdi/gdi_internal.h"

using namespace gdi_detail;

namespace {

enum class Op { Copy, Key, ConstAlpha, PixelAlpha };

struct PixelOp {
  Op op = Op::Copy;
  uint32_t key = 0;    // 0x00RRGGBB for Op::Key
  unsigned alpha = 255;  // constant alpha
};

// Device coordinates stay far inside int, whatever a transform makes of them.
int RoundHalfUp(double v) { return static_cast<int>(std::clamp(std::floor(v + 0.5), -1073741824.0, 1073741824.0)); }

// Floor of a / b for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Each byte of x times a / 255, to nearest.
inline uint32_t MulUn8x4(uint32_t x, uint32_t a) {
  uint32_t rb = (x & 0x00FF00FFu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((x >> 8) & 0x00FF00FFu) * a + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}

// Bytewise saturated add.
inline uint32_t AddUn8x4(uint32_t x, uint32_t y) {
  uint32_t rb = (x & 0x00FF00FFu) + (y & 0x00FF00FFu);
  rb |= 0x01000100u - ((rb >> 8) & 0x00010001u);
  uint32_t ag = ((x >> 8) & 0x00FF00FFu) + ((y >> 8) & 0x00FF00FFu);
  ag |= 0x01000100u - ((ag >> 8) & 0x00010001u);
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

inline uint32_t Over(uint32_t src, uint32_t dst) {
  uint32_t sa = src >> 24;
  if (sa == 255) return src;
  if (src == 0) return dst;
  return AddUn8x4(src, MulUn8x4(dst, 255 - sa));
}

#ifdef __SSE2__
// Four premultiplied source pixels over four destination pixels, with the scalar rounding (x·a/255
// to nearest, then a saturating add).
inline void Over4(__m128i s, uint32_t* dst) {
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(0x80), full = _mm_set1_epi16(0xFF);
  // All four opaque: a plain copy; all four clear: nothing to do.
  const int alphaMask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi32(s, 24), _mm_set1_epi32(0xFF)));
  if (alphaMask == 0xFFFF) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), s);
    return;
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) return;
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  auto half = [&](__m128i s8, __m128i d8) {
    // Inverse alpha of each pixel spread over its four 16-bit channels.
    const __m128i a = _mm_shufflelo_epi16(_mm_shufflehi_epi16(s8, 0xFF), 0xFF);
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(d8, _mm_sub_epi16(full, a)), bias);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  };
  const __m128i lo = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
  const __m128i hi = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_adds_epu8(s, _mm_packus_epi16(lo, hi)));
}
#endif

// Premultiplied source over destination, four pixels at a time where SSE2 is there.
void OverRow(const uint32_t* src, uint32_t* dst, int count) {
  int i = 0;
#ifdef __SSE2__
  for (; i + 4 <= count; i += 4) Over4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), dst + i);
#endif
  for (; i < count; ++i) dst[i] = Over(src[i], dst[i]);
}

// OverRow of the source pixels `columns` picks from one source row, without first gathering them
// into a row of their own: a stretched icon costs one pass over its pixels.
void GatherOverRow(const uint32_t* src, const int* columns, uint32_t* dst, int count) {
  int i = 0;
#ifdef __SSE2__
  for (; i + 4 <= count; i += 4) {
    Over4(_mm_set_epi32(static_cast<int>(src[columns[i + 3]]), static_cast<int>(src[columns[i + 2]]),
                        static_cast<int>(src[columns[i + 1]]), static_cast<int>(src[columns[i]])),
          dst + i);
  }
#endif
  for (; i < count; ++i) dst[i] = Over(src[columns[i]], dst[i]);
}

#ifdef __SSE2__
// Each 16-bit lane of x times the lane of a, / 255 to nearest: (t + (t >> 8)) >> 8 of t = x·a + 128.
inline __m128i MulUn8Lanes(__m128i x, __m128i a) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), _mm_set1_epi16(0x80));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}
#endif

// The source as opaque at constant alpha over the destination, four pixels at a time where SSE2
// is there, with the scalar rounding.
void ConstAlphaRow(const uint32_t* src, uint32_t* dst, int count, unsigned alpha) {
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha)), ia = _mm_set1_epi16(static_cast<short>(255 - alpha));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), opaque);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i sLo = MulUn8Lanes(_mm_unpacklo_epi8(s, zero), a), sHi = MulUn8Lanes(_mm_unpackhi_epi8(s, zero), a);
    const __m128i dLo = MulUn8Lanes(_mm_unpacklo_epi8(d, zero), ia), dHi = MulUn8Lanes(_mm_unpackhi_epi8(d, zero), ia);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_adds_epu8(_mm_packus_epi16(sLo, sHi), _mm_packus_epi16(dLo, dHi)));
  }
#endif
  for (; i < count; ++i) dst[i] = AddUn8x4(MulUn8x4(src[i] | 0xFF000000u, alpha), MulUn8x4(dst[i], 255 - alpha));
}

// Premultiplied source, weakened by a constant alpha, over the destination.
void FadedOverRow(const uint32_t* src, uint32_t* dst, int count, unsigned alpha) {
  int i = 0;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(0xFF);
  const __m128i a = _mm_set1_epi16(static_cast<short>(alpha));
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    auto half = [&](__m128i s8, __m128i d8) {
      const __m128i faded = MulUn8Lanes(s8, a);
      const __m128i inverse = _mm_sub_epi16(full, _mm_shufflelo_epi16(_mm_shufflehi_epi16(faded, 0xFF), 0xFF));
      return std::pair{faded, MulUn8Lanes(d8, inverse)};
    };
    const auto [sLo, dLo] = half(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero));
    const auto [sHi, dHi] = half(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_adds_epu8(_mm_packus_epi16(sLo, sHi), _mm_packus_epi16(dLo, dHi)));
  }
#endif
  for (; i < count; ++i) dst[i] = Over(MulUn8x4(src[i], alpha), dst[i]);
}

void ApplyRow(const PixelOp& op, const uint32_t* src, uint32_t* dst, int count) {
  switch (op.op) {
    case Op::Copy: std::memcpy(dst, src, static_cast<size_t>(count) * 4); return;
    case Op::Key:
      for (int i = 0; i < count; ++i) {
        if ((src[i] & 0xFFFFFFu) != op.key) dst[i] = src[i];
      }
      return;
    case Op::ConstAlpha:
      // The source counts as opaque: its colour at `alpha` over the destination.
      ConstAlphaRow(src, dst, count, op.alpha);
      return;
    case Op::PixelAlpha:
      if (op.alpha == 255) {
        OverRow(src, dst, count);
      } else {
        FadedOverRow(src, dst, count, op.alpha);
      }
      return;
  }
}

// Alpha blends of one 32-bit top-down surface onto another at the same scale go to pixman's
// composite, a rectangle per call: OVER of the source (opaque for a constant alpha, x8r8g8b8)
// through a solid mask of the constant alpha, the same x·a/255 rounding and saturating add as
// the rows above. Null when the pair does not qualify.
class PixmanBlend {
 public:
  PixmanBlend(const PixelOp& op, Surface& src, Surface& dst) {
    if (op.op != Op::ConstAlpha && op.op != Op::PixelAlpha) return;
    if (src.bitsPerPixel != 32 || dst.bitsPerPixel != 32 || !src.topDown || !dst.topDown) return;
    src_ = pixman_image_create_bits_no_clear(op.op == Op::ConstAlpha ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, src.width,
                                             src.height, reinterpret_cast<uint32_t*>(src.bits), src.rowBytes);
    dst_ = pixman_image_create_bits_no_clear(PIXMAN_a8r8g8b8, dst.width, dst.height,
                                             reinterpret_cast<uint32_t*>(dst.bits), dst.rowBytes);
    if (op.op == Op::ConstAlpha || op.alpha != 255) {
      const uint16_t a = static_cast<uint16_t>(op.alpha * 0x101u);
      const pixman_color_t color{0, 0, 0, a};
      mask_ = pixman_image_create_solid_fill(&color);
    }
    if (src_ == nullptr || dst_ == nullptr || (mask_ == nullptr && (op.op == Op::ConstAlpha || op.alpha != 255))) {
      Release();
    }
  }
  ~PixmanBlend() { Release(); }
  PixmanBlend(const PixmanBlend&) = delete;
  PixmanBlend& operator=(const PixmanBlend&) = delete;

  bool Ready() const { return dst_ != nullptr; }
  void Composite(int srcX, int srcY, int dstX, int dstY, int w, int h) {
    pixman_image_composite32(PIXMAN_OP_OVER, src_, mask_, dst_, srcX, srcY, 0, 0, dstX, dstY, w, h);
  }

 private:
  void Release() {
    for (pixman_image_t** image : {&src_, &mask_, &dst_}) {
      if (*image != nullptr) pixman_image_unref(*image);
      *image = nullptr;
    }
  }
  pixman_image_t* src_ = nullptr;
  pixman_image_t* mask_ = nullptr;
  pixman_image_t* dst_ = nullptr;
};

// One axis of an axis-aligned stretch: device index i of the destination span maps to source
// coordinate start + (2i + 1) * extent / (2 * count), sampled at pixel centres.
struct Axis {
  int deviceStart = 0;  // first device pixel of the span
  int count = 0;
  int64_t sourceStart = 0;
  int64_t sourceExtent = 0;  // signed: negative walks the source backwards

  // Nearest pixel: the one whose extent holds the sample, the lower one on a boundary
  // (the convention pixman follows).
  int Nearest(int i) const {
    int64_t den = 2 * static_cast<int64_t>(count);
    int64_t num = den * sourceStart + (2 * static_cast<int64_t>(i) + 1) * sourceExtent;
    return static_cast<int>(-FloorDiv(-num, den) - 1);
  }
  // Source interval [a, b) of device pixel i, in 1/count units, ascending.
  void Interval(int i, double* a, double* b) const {
    double x0 = static_cast<double>(sourceStart) + static_cast<double>(i) * sourceExtent / count;
    double x1 = static_cast<double>(sourceStart) + static_cast<double>(i + 1) * sourceExtent / count;
    *a = std::min(x0, x1);
    *b = std::max(x0, x1);
  }
};

// Device span of logical [from, from + extent) on one axis; a reversed span swaps the source.
bool MakeAxis(double scale, double offset, int from, int extent, int srcFrom, int srcExtent, Axis* axis) {
  int d0 = RoundHalfUp(scale * from + offset);
  int d1 = RoundHalfUp(scale * (from + extent) + offset);
  if (d0 == d1 || srcExtent == 0) return false;
  if (d1 > d0) {
    axis->deviceStart = d0;
    axis->count = d1 - d0;
    axis->sourceStart = srcFrom;
    axis->sourceExtent = srcExtent;
  } else {
    axis->deviceStart = d1;
    axis->count = d0 - d1;
    axis->sourceStart = static_cast<int64_t>(srcFrom) + srcExtent;
    axis->sourceExtent = -static_cast<int64_t>(srcExtent);
  }
  return true;
}

// Box weights of one destination pixel over source pixels, in 1/16384 steps summing to 16384.
struct Taps {
  int first = 0;
  std::vector<uint32_t> weights;
};

Taps BoxTaps(const Axis& axis, int i, int limit) {
  double a, b;
  axis.Interval(i, &a, &b);
  Taps t;
  int lo = static_cast<int>(std::floor(a));
  int hi = static_cast<int>(std::ceil(b));
  lo = std::clamp(lo, 0, limit - 1);
  hi = std::clamp(hi, lo + 1, limit);
  t.first = lo;
  std::vector<double> w;
  double total = 0;
  for (int p = lo; p < hi; ++p) {
    double overlap = std::min(b, p + 1.0) - std::max(a, static_cast<double>(p));
    if (overlap < 0) overlap = 0;
    w.push_back(overlap);
    total += overlap;
  }
  if (total <= 0) {
    w.assign(w.size(), 0);
    w[0] = 1;
    total = 1;
  }
  uint32_t given = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    auto q = static_cast<uint32_t>(std::lround(w[k] / total * 16384));
    t.weights.push_back(q);
    given += q;
  }
  // Put rounding leftovers on the heaviest tap so weights sum exactly.
  auto heaviest = std::max_element(t.weights.begin(), t.weights.end()) - t.weights.begin();
  t.weights[static_cast<size_t>(heaviest)] += 16384 - given;
  return t;
}

struct Source {
  Surface* surface = nullptr;
  DcObject* dc = nullptr;
};

bool ResolveSource(HDC handle, int x, int y, int cx, int cy, Source* src, RECT* r) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return false;
  Surface* s = DcSurface(dc);
  if (!s) return false;
  Matrix m = DcMatrix(dc);
  // Source coordinates follow the source DC's scale and offset; rotation there is refused.
  if (!m.IsAxisAligned()) return false;
  int x0 = RoundHalfUp(m.m11 * x + m.dx), x1 = RoundHalfUp(m.m11 * (x + cx) + m.dx);
  int y0 = RoundHalfUp(m.m22 * y + m.dy), y1 = RoundHalfUp(m.m22 * (y + cy) + m.dy);
  *r = RECT{x0, y0, x1, y1};
  src->surface = s;
  src->dc = dc;
  return true;
}

// A private copy when source and destination share pixels, so overlapping copies stay whole.
struct SourceCopy {
  Surface copy;
  Surface* Use(Surface* src, Surface* dst) {
    if (src != dst) return src;
    copy.width = src->width;
    copy.height = src->height;
    copy.bitsPerPixel = src->bitsPerPixel;
    copy.rowBytes = src->rowBytes;
    copy.topDown = src->topDown;
    copy.storage.assign(src->bits, src->bits + static_cast<size_t>(src->rowBytes) * src->height);
    copy.bits = copy.storage.data();
    return &copy;
  }
};

// Axis-aligned transfer: integer sampling tables, then the pixel operation, clip rect by clip rect.
void AlignedTransfer(Surface& dst, const Region& drawable, const Axis& ax, const Axis& ay, Surface& src,
                     bool halftone, const PixelOp& op) {
  Region area = drawable;
  area.IntersectRect(RECT{ax.deviceStart, ay.deviceStart, ax.deviceStart + ax.count, ay.deviceStart + ay.count});
  if (area.Empty()) return;
  bool oneToOne = !halftone && ax.sourceExtent == ax.count && ay.sourceExtent == ay.count;
  std::vector<uint32_t> srcRow(static_cast<size_t>(src.width)), dstRow, sampled;
  // The nearest source column of each device column, for the stretched copy only: a one-to-one
  // copy (most blits) works on whole rows.
  std::vector<int> cols;
  if (!oneToOne && !halftone) {
    cols.resize(static_cast<size_t>(ax.count));
    for (int i = 0; i < ax.count; ++i) cols[static_cast<size_t>(i)] = ax.Nearest(i);
  }
  std::vector<Taps> xTaps, yTaps;
  if (halftone) {
    for (int i = 0; i < ax.count; ++i) xTaps.push_back(BoxTaps(ax, i, src.width));
    for (int j = 0; j < ay.count; ++j) yTaps.push_back(BoxTaps(ay, j, src.height));
  }
  std::optional<PixmanBlend> pixman;
  if (oneToOne) pixman.emplace(op, src, dst);
  for (const RECT& r : area.Rects()) {
    int w = r.right - r.left;
    if (pixman && pixman->Ready()) {
      // The rectangle cut to the source's rows and columns; the rest stays as it is.
      const int sx = static_cast<int>(ax.sourceStart) + (r.left - ax.deviceStart);
      const int sy = static_cast<int>(ay.sourceStart) + (r.top - ay.deviceStart);
      const int x0 = std::max(0, sx), x1 = std::min(src.width, sx + w);
      const int y0 = std::max(0, sy), y1 = std::min(src.height, sy + (r.bottom - r.top));
      if (x1 > x0 && y1 > y0) pixman->Composite(x0, y0, r.left + (x0 - sx), r.top + (y0 - sy), x1 - x0, y1 - y0);
      continue;
    }
    dstRow.resize(static_cast<size_t>(w));
    sampled.resize(static_cast<size_t>(w));
    for (int y = r.top; y < r.bottom; ++y) {
      int j = y - ay.deviceStart;
      if (oneToOne) {
        int sy = static_cast<int>(ay.sourceStart) + j;
        int sx = static_cast<int>(ax.sourceStart) + (r.left - ax.deviceStart);
        if (sy < 0 || sy >= src.height) continue;
        int from = std::max(0, sx), to = std::min(src.width, sx + w);
        if (to <= from) continue;
        int dx = r.left + (from - sx), n = to - from;
        if (src.bitsPerPixel == 32 && dst.bitsPerPixel == 32) {
          // Same depth, same scale: work on the rows where they lie.
          auto* d = reinterpret_cast<uint32_t*>(dst.Row(y)) + dx;
          const auto* s = reinterpret_cast<const uint32_t*>(src.Row(sy)) + from;
          if (op.op == Op::Copy) {
            std::memcpy(d, s, static_cast<size_t>(n) * 4);
          } else {
            ApplyRow(op, s, d, n);
          }
          continue;
        }
        LoadRow(src, sy, from, n, sampled.data());
        LoadRow(dst, y, dx, n, dstRow.data());
        ApplyRow(op, sampled.data(), dstRow.data(), n);
        StoreRow(dst, y, dx, n, dstRow.data());
        continue;
      }
      if (!halftone) {
        int sy = ay.Nearest(j);
        if (sy < 0 || sy >= src.height) continue;
        // 32-bit rows are read and written where they lie, as in the same-scale case: this
        // loop runs for every pixel of every scaled page paint.
        // (A blit within one surface reads a copy: the row may be the one being written.)
        const uint32_t* from = reinterpret_cast<const uint32_t*>(src.Row(sy));
        if (src.bitsPerPixel != 32 || &src == &dst) {
          LoadRow(src, sy, 0, src.width, srcRow.data());
          from = srcRow.data();
        }
        const bool direct = dst.bitsPerPixel == 32;
        uint32_t* to = direct ? reinterpret_cast<uint32_t*>(dst.Row(y)) + r.left : dstRow.data();
        if (!direct) LoadRow(dst, y, r.left, w, dstRow.data());
        const int* column = cols.data() + (r.left - ax.deviceStart);
        uint32_t* picked = sampled.data();
        // Samples outside the source leave the destination as it is. The columns run one way,
        // so those inside form one span: gathered in a plain loop, then one row operation.
        int first = 0, last = w;
        while (first < last && (column[first] < 0 || column[first] >= src.width)) ++first;
        while (last > first && (column[last - 1] < 0 || column[last - 1] >= src.width)) --last;
        if (op.op == Op::Copy) {
          for (int x = first; x < last; ++x) to[x] = from[column[x]];
        } else if (op.op == Op::PixelAlpha && op.alpha == 255 && last > first) {
          GatherOverRow(from, column + first, to + first, last - first);
        } else if (last > first) {
          for (int x = first; x < last; ++x) picked[x] = from[column[x]];
          ApplyRow(op, picked + first, to + first, last - first);
        }
        if (!direct) StoreRow(dst, y, r.left, w, dstRow.data());
        continue;
      }
      // Halftone: separable box average of all four channels.
      const Taps& ty = yTaps[static_cast<size_t>(j)];
      std::vector<uint64_t> colSums(static_cast<size_t>(src.width) * 4, 0);
      for (size_t k = 0; k < ty.weights.size(); ++k) {
        LoadRow(src, ty.first + static_cast<int>(k), 0, src.width, srcRow.data());
        uint64_t wy = ty.weights[k];
        for (int sx = 0; sx < src.width; ++sx) {
          uint32_t p = srcRow[static_cast<size_t>(sx)];
          for (int c = 0; c < 4; ++c) colSums[static_cast<size_t>(sx) * 4 + c] += ((p >> (8 * c)) & 0xFF) * wy;
        }
      }
      for (int x = 0; x < w; ++x) {
        const Taps& tx = xTaps[static_cast<size_t>(r.left - ax.deviceStart + x)];
        uint64_t sum[4] = {0, 0, 0, 0};
        for (size_t k = 0; k < tx.weights.size(); ++k) {
          size_t base = static_cast<size_t>(tx.first + static_cast<int>(k)) * 4;
          for (int c = 0; c < 4; ++c) sum[c] += colSums[base + c] * tx.weights[k];
        }
        uint32_t p = 0;
        for (int c = 0; c < 4; ++c) p |= static_cast<uint32_t>(std::min<uint64_t>(255, (sum[c] + (1u << 27)) >> 28)) << (8 * c);
        sampled[static_cast<size_t>(x)] = p;
      }
      LoadRow(dst, y, r.left, w, dstRow.data());
      ApplyRow(op, sampled.data(), dstRow.data(), w);
      StoreRow(dst, y, r.left, w, dstRow.data());
    }
  }
}

// Any transform: each device pixel centre goes back through the inverse to the destination
// rectangle and then to the nearest source pixel.
void TransformedTransfer(Surface& dst, const Region& drawable, const Matrix& m, int x, int y, int cx, int cy,
                         Surface& src, const RECT& s, const PixelOp& op) {
  Matrix inv;
  if (!m.Invert(&inv)) return;
  double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
  for (auto [px, py] : {std::pair{x, y}, std::pair{x + cx, y}, std::pair{x, y + cy}, std::pair{x + cx, y + cy}}) {
    double dx, dy;
    m.Apply(px, py, &dx, &dy);
    minX = std::min(minX, dx), maxX = std::max(maxX, dx);
    minY = std::min(minY, dy), maxY = std::max(maxY, dy);
  }
  Region area = drawable;
  area.IntersectRect(RECT{RoundHalfUp(minX - 0.5), RoundHalfUp(minY - 0.5), RoundHalfUp(maxX + 0.5),
                          RoundHalfUp(maxY + 0.5)});
  int sw = s.right - s.left, sh = s.bottom - s.top;
  // The samples of a row are gathered into runs of neighbouring pixels, each run one row
  // operation (a spinner turns every tick: this loop runs for every pixel of its box).
  std::vector<uint32_t> picked, dstRow;
  for (const RECT& r : area.Rects()) {
    const int w = r.right - r.left;
    picked.resize(static_cast<size_t>(w));
    dstRow.resize(static_cast<size_t>(w));
    for (int py = r.top; py < r.bottom; ++py) {
      auto apply = [&](int from, int to) {
        const int n = to - from;
        if (dst.bitsPerPixel == 32) {
          ApplyRow(op, picked.data() + (from - r.left), reinterpret_cast<uint32_t*>(dst.Row(py)) + from, n);
          return;
        }
        LoadRow(dst, py, from, n, dstRow.data());
        ApplyRow(op, picked.data() + (from - r.left), dstRow.data(), n);
        StoreRow(dst, py, from, n, dstRow.data());
      };
      int runStart = -1;
      for (int px = r.left; px < r.right; ++px) {
        double lx, ly;
        inv.Apply(px + 0.5, py + 0.5, &lx, &ly);
        double u = (lx - x) / cx, v = (ly - y) / cy;
        bool inside = !(u < 0 || u >= 1 || v < 0 || v >= 1);
        int sx = 0, sy = 0;
        if (inside) {
          sx = static_cast<int>(std::ceil(s.left + u * sw)) - 1;
          sy = static_cast<int>(std::ceil(s.top + v * sh)) - 1;
          if (sw < 0) sx = static_cast<int>(std::floor(s.left + u * sw));
          if (sh < 0) sy = static_cast<int>(std::floor(s.top + v * sh));
          inside = sx >= 0 && sy >= 0 && sx < src.width && sy < src.height;
        }
        if (!inside) {
          if (runStart >= 0) apply(runStart, px);
          runStart = -1;
          continue;
        }
        uint32_t& sample = picked[static_cast<size_t>(px - r.left)];
        if (src.bitsPerPixel == 32) {
          sample = reinterpret_cast<const uint32_t*>(src.Row(sy))[sx];
        } else {
          LoadRow(src, sy, sx, 1, &sample);
        }
        if (runStart < 0) runStart = px;
      }
      if (runStart >= 0) apply(runStart, r.right);
    }
  }
}

BOOL Transfer(HDC dstHandle, int x, int y, int cx, int cy, HDC srcHandle, int x1, int y1, int cx1, int cy1,
              const PixelOp& op, bool forceNearest) {
  DcObject* dc = LookupDc(dstHandle);
  if (!dc) return FALSE;
  Surface* dst = DcSurface(dc);
  Source source;
  RECT s;
  if (!dst || !ResolveSource(srcHandle, x1, y1, cx1, cy1, &source, &s)) return FALSE;
  if (cx == 0 || cy == 0 || s.right == s.left || s.bottom == s.top) return TRUE;
  Matrix m = DcMatrix(dc);
  Region drawable = DcDrawableRegion(dc);
  SourceCopy copy;
  Surface* src = copy.Use(source.surface, dst);
  bool halftone = !forceNearest && dc->state.stretchMode == HALFTONE;
  if (m.IsAxisAligned()) {
    Axis ax, ay;
    if (!MakeAxis(m.m11, m.dx, x, cx, s.left, s.right - s.left, &ax)) return TRUE;
    if (!MakeAxis(m.m22, m.dy, y, cy, s.top, s.bottom - s.top, &ay)) return TRUE;
    AlignedTransfer(*dst, drawable, ax, ay, *src, halftone, op);
  } else {
    TransformedTransfer(*dst, drawable, m, x, y, cx, cy, *src, s, op);
  }
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY) return PatBlt(dst, x, y, cx, cy, rop);
  if (rop != SRCCOPY) return FALSE;
  return Transfer(dst, x, y, cx, cy, src, x1, y1, cx, cy, PixelOp{}, true);
}

BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop) {
  if (rop != SRCCOPY) return FALSE;
  return Transfer(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, PixelOp{}, false);
}

BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                    UINT transparent) {
  if (cx < 0 || cy < 0 || cx1 < 0 || cy1 < 0) return FALSE;  // the platform refuses mirroring here
  PixelOp op;
  op.op = Op::Key;
  op.key = (static_cast<uint32_t>(GetRValue(transparent)) << 16) | (static_cast<uint32_t>(GetGValue(transparent)) << 8) |
           GetBValue(transparent);
  return Transfer(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, op, true);
}

BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                BLENDFUNCTION blend) {
  if (blend.BlendOp != AC_SRC_OVER || cx < 0 || cy < 0 || cx1 < 0 || cy1 < 0) return FALSE;
  PixelOp op;
  op.op = (blend.AlphaFormat & AC_SRC_ALPHA) ? Op::PixelAlpha : Op::ConstAlpha;
  op.alpha = blend.SourceConstantAlpha;
  return Transfer(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, op, false);
}

BOOL GdiAlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                   BLENDFUNCTION blend) {
  return AlphaBlend(dst, x, y, cx, cy, src, x1, y1, cx1, cy1, blend);
}

BOOL PatBlt(HDC handle, int x, int y, int w, int h, DWORD rop) {
  DcObject* dc = LookupDc(handle);
  if (!dc) return FALSE;
  Surface* dst = DcSurface(dc);
  if (!dst) return FALSE;
  uint32_t pixel;
  if (rop == BLACKNESS) {
    pixel = 0xFF000000u;
  } else if (rop == WHITENESS) {
    pixel = 0xFFFFFFFFu;
  } else if (rop == PATCOPY) {
    COLORREF c;
    if (!BrushOf(dc, dc->state.brush, &c)) return TRUE;
    pixel = PixelOf(c);
  } else {
    return FALSE;
  }
  Matrix m = DcMatrix(dc);
  double ax, ay, bx, by;
  m.Apply(x, y, &ax, &ay);
  m.Apply(x + w, y + h, &bx, &by);
  RECT r{RoundHalfUp(std::min(ax, bx)), RoundHalfUp(std::min(ay, by)), RoundHalfUp(std::max(ax, bx)),
         RoundHalfUp(std::max(ay, by))};
  Region area = DcDrawableRegion(dc);
  area.IntersectRect(r);
  FillDevice(*dst, area, pixel);
  return TRUE;
}

namespace {

// A 16-bit channel between two vertices: c0 + (c1 - c0) * k / n in integers, top byte kept.
inline uint32_t Lerp16(int c0, int c1, int64_t k, int64_t n) {
  int64_t v = c0 + (static_cast<int64_t>(c1) - c0) * k / n;
  return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 0xFFFF) >> 8);
}

uint32_t VertexPixel(const TRIVERTEX& a, const TRIVERTEX& b, int64_t k, int64_t n) {
  return (Lerp16(a.Alpha, b.Alpha, k, n) << 24) | (Lerp16(a.Red, b.Red, k, n) << 16) |
         (Lerp16(a.Green, b.Green, k, n) << 8) | Lerp16(a.Blue, b.Blue, k, n);
}

// `count` copies of one pixel: the first doubled by block copies, a handful of calls where a
// loop would take one step per pixel (every page paint fills its bars row by row).
void FillPixels(uint32_t* out, int count, uint32_t pixel) {
  if (count <= 0) return;
  out[0] = pixel;
  for (int done = 1; done < count;) {
    const int step = std::min(done, count - done);
    std::memcpy(out + done, out, static_cast<size_t>(step) * 4);
    done += step;
  }
}

void GradientRect(DcObject* dc, Surface& dst, const Region& drawable, const TRIVERTEX& v0, const TRIVERTEX& v1,
                  bool vertical) {
  Matrix m = DcMatrix(dc);
  double ax, ay, bx, by;
  m.Apply(v0.x, v0.y, &ax, &ay);
  m.Apply(v1.x, v1.y, &bx, &by);
  int x0 = RoundHalfUp(ax), y0 = RoundHalfUp(ay), x1 = RoundHalfUp(bx), y1 = RoundHalfUp(by);
  // The first vertex's colour sits on its own edge, whichever way the device axis runs.
  int from = vertical ? y0 : x0, to = vertical ? y1 : x1;
  int n = std::abs(to - from);
  if (n == 0 || x0 == x1 || y0 == y1) return;
  Region area = drawable;
  area.IntersectRect(RECT{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  int lo = std::min(from, to);
  auto colourAt = [&](int p) {
    int k = to > from ? p - lo : (lo + n - 1) - p;
    return VertexPixel(v0, v1, k, n);
  };
  std::vector<uint32_t> row;
  for (const RECT& r : area.Rects()) {
    int w = r.right - r.left;
    row.resize(static_cast<size_t>(w));
    if (!vertical) {
      for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = colourAt(r.left + x);
    }
    for (int y = r.top; y < r.bottom; ++y) {
      if (vertical && dst.bitsPerPixel == 32) {
        FillPixels(reinterpret_cast<uint32_t*>(dst.Row(y)) + r.left, w, colourAt(y));
        continue;
      }
      if (vertical) FillPixels(row.data(), w, colourAt(y));
      StoreRow(dst, y, r.left, w, row.data());
    }
  }
}

void GradientTriangle(DcObject* dc, Surface& dst, const Region& drawable, const TRIVERTEX* v[3]) {
  Matrix m = DcMatrix(dc);
  // Device positions in 1/16 pixel, so barycentric weights stay integers.
  int64_t px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    double x, y;
    m.Apply(v[i]->x, v[i]->y, &x, &y);
    if (!(std::fabs(x) < 1e8 && std::fabs(y) < 1e8)) return;
    px[i] = std::llround(x * 16);
    py[i] = std::llround(y * 16);
  }
  int64_t area2 = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
  if (area2 == 0) return;
  RECT box{static_cast<LONG>(FloorDiv(std::min({px[0], px[1], px[2]}), 16)),
           static_cast<LONG>(FloorDiv(std::min({py[0], py[1], py[2]}), 16)),
           static_cast<LONG>(FloorDiv(std::max({px[0], px[1], px[2]}), 16) + 1),
           static_cast<LONG>(FloorDiv(std::max({py[0], py[1], py[2]}), 16) + 1)};
  Region clip = drawable;
  clip.IntersectRect(box);
  uint32_t pixel;
  for (const RECT& r : clip.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        int64_t cx = x * 16 + 8, cy = y * 16 + 8;
        int64_t w[3];
        for (int i = 0; i < 3; ++i) {
          const int j = (i + 1) % 3, k = (i + 2) % 3;
          w[i] = (px[k] - px[j]) * (cy - py[j]) - (py[k] - py[j]) * (cx - px[j]);
          if (area2 < 0) w[i] = -w[i];
        }
        if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
        int64_t total = w[0] + w[1] + w[2];
        auto channel = [&](COLOR16 TRIVERTEX::*f) {
          int64_t sum = w[0] * (v[0]->*f) + w[1] * (v[1]->*f) + w[2] * (v[2]->*f);
          return static_cast<uint32_t>((sum / total) >> 8);
        };
        pixel = (channel(&TRIVERTEX::Alpha) << 24) | (channel(&TRIVERTEX::Red) << 16) |
                (channel(&TRIVERTEX::Green) << 8) | channel(&TRIVERTEX::Blue);
        StoreRow(dst, y, x, 1, &pixel);
      }
    }
  }
}

}  // namespace

BOOL GradientFill(HDC handle, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode) {
  DcObject* dc = LookupDc(handle);
  if (!dc || !vertices || !mesh) return FALSE;
  Surface* dst = DcSurface(dc);
  if (!dst) return FALSE;
  Region drawable = DcDrawableRegion(dc);
  if (mode == GRADIENT_FILL_RECT_H || mode == GRADIENT_FILL_RECT_V) {
    const auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
    for (ULONG i = 0; i < meshCount; ++i) {
      if (rects[i].UpperLeft >= vertexCount || rects[i].LowerRight >= vertexCount) return FALSE;
      GradientRect(dc, *dst, drawable, vertices[rects[i].UpperLeft], vertices[rects[i].LowerRight],
                   mode == GRADIENT_FILL_RECT_V);
    }
    return TRUE;
  }
  if (mode == GRADIENT_FILL_TRIANGLE) {
    const auto* tris = static_cast<const GRADIENT_TRIANGLE*>(mesh);
    for (ULONG i = 0; i < meshCount; ++i) {
      if (tris[i].Vertex1 >= vertexCount || tris[i].Vertex2 >= vertexCount || tris[i].Vertex3 >= vertexCount)
        return FALSE;
      const TRIVERTEX* v[3] = {&vertices[tris[i].Vertex1], &vertices[tris[i].Vertex2], &vertices[tris[i].Vertex3]};
      GradientTriangle(dc, *dst, drawable, v);
    }
    return TRUE;
  }
  return FALSE;
}
