/*
 * Blends two 32-bit pictures into a buffer row by row. CrossFade works out which pictures reach a
 * row and passes it to the two-source loop or the one-source loop, or clears it. With SSE2 the
 * loops take four pixels at a time and leave the rest to scalar code; both paths round alike, so a
 * pixel's value does not depend on which one wrote it.
 */
#include "player/ui/controls/lists/cross_fade.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;  // the sources are opaque whatever their alpha byte holds

// x * m / 255 rounded as the blends round it, on two 8-bit channels held in 16-bit lanes.
inline uint32_t Mul2(uint32_t x, uint32_t m) {
  // The largest lane is 255 * 255 + 128 = 65153, which fits 16 bits, so the low channel never
  // carries into the high one. For 200 * 100: 20128 + 78 = 20206, and the shift by 8 gives 78.
  const uint32_t t = x * m + 0x00800080u;
  return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}
inline uint32_t Scale(uint32_t p, uint32_t m) { return Mul2(p & 0x00FF00FFu, m) | Mul2((p >> 8) & 0x00FF00FFu, m) << 8; }
// n * m2 + (o * m1) * (255 - m2): the new pixel over the old one, itself over nothing.
inline uint32_t Both(uint32_t o, uint32_t n, uint32_t m1, uint32_t m2) {
  const uint32_t under = Scale(o, m1);
  // Plain adds cannot spill into the next lane, since the weights total 255: two full channels
  // give m2 + (255 - m2) = 255.
  return (Mul2(n & 0x00FF00FFu, m2) + Mul2(under & 0x00FF00FFu, 255 - m2)) |
         (Mul2((n >> 8) & 0x00FF00FFu, m2) + Mul2((under >> 8) & 0x00FF00FFu, 255 - m2)) << 8;
}

#if defined(__SSE2__)
inline __m128i MulV(__m128i x, __m128i m) {
  // The high half of t * 0x101 equals (t + (t >> 8)) >> 8, the same rounding as Mul2 in one
  // instruction.
  return _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(x, m), _mm_set1_epi16(0x80)), _mm_set1_epi16(0x101));
}
inline __m128i Load(const uint32_t* p) {
  return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi32(static_cast<int>(kOpaque)));
}
#endif

void RowBoth(uint32_t* d, const uint32_t* o, const uint32_t* n, int count, uint32_t m1, uint32_t m2) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k1 = _mm_set1_epi16(static_cast<short>(m1));
  const __m128i k2 = _mm_set1_epi16(static_cast<short>(m2));
  const __m128i j2 = _mm_set1_epi16(static_cast<short>(255 - m2));
  for (; i + 4 <= count; i += 4) {
    const __m128i vo = Load(o + i), vn = Load(n + i);
    const __m128i lo = _mm_add_epi16(MulV(_mm_unpacklo_epi8(vn, zero), k2),
                                     MulV(MulV(_mm_unpacklo_epi8(vo, zero), k1), j2));
    const __m128i hi = _mm_add_epi16(MulV(_mm_unpackhi_epi8(vn, zero), k2),
                                     MulV(MulV(_mm_unpackhi_epi8(vo, zero), k1), j2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < count; ++i) d[i] = Both(o[i] | kOpaque, n[i] | kOpaque, m1, m2);
}

// The alpha byte is forced to 255 before scaling, so the stored pixel has alpha m and colours
// already multiplied by it.
void RowOne(uint32_t* d, const uint32_t* s, int count, uint32_t m) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k = _mm_set1_epi16(static_cast<short>(m));
  for (; i + 4 <= count; i += 4) {
    const __m128i v = Load(s + i);
    const __m128i lo = MulV(_mm_unpacklo_epi8(v, zero), k), hi = MulV(_mm_unpackhi_epi8(v, zero), k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
#endif
  for (; i < count; ++i) d[i] = Scale(s[i] | kOpaque, m);
}

// The image's row for destination row `y`, or null where the image does not reach.
const uint32_t* RowOf(const CrossFadeImage& image, int y, int height) {
  // An image with y = -10 shows its row 10 on destination row 0.
  const int row = y - image.y;
  if (image.bits == nullptr || row < 0 || row >= height) return nullptr;
  return image.bits + static_cast<ptrdiff_t>(row) * image.stride;
}

}  // namespace

void CrossFade(uint32_t* dst, int dstStride, int left, int top, int right, int bottom, const CrossFadeImage& oldImage,
               const CrossFadeImage& newImage, int width, int height, int alpha) {
  // Only `left` is clamped; the caller must keep `top`, `right` and `bottom` inside the buffer.
  left = std::max(left, 0);
  if (dst == nullptr || right <= left || bottom <= top) return;
  const uint32_t m2 = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  const uint32_t m1 = 255 - m2;
  // std::clamp needs its upper bound no lower than its lower one, hence the max. With left 10,
  // right 100 and width 80, columns 10-79 are blended and 80-99 cleared; with width 5, `covered`
  // is 10 and the whole span is cleared.
  const int covered = std::clamp(right, left, std::max(width, left));  // columns the images reach
  for (int y = top; y < bottom; ++y) {
    uint32_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    const uint32_t* o = RowOf(oldImage, y, height);
    const uint32_t* n = RowOf(newImage, y, height);
    const int count = covered - left;
    if (o != nullptr && n != nullptr) {
      RowBoth(d + left, o + left, n + left, count, m1, m2);
    } else if (o != nullptr || n != nullptr) {
      // A lone picture keeps its own weight, so the old one still fades out where the new one does
      // not reach.
      RowOne(d + left, (o != nullptr ? o : n) + left, count, o != nullptr ? m1 : m2);
    } else {
      std::memset(d + left, 0, static_cast<size_t>(count) * sizeof(uint32_t));
    }
    if (covered < right) std::memset(d + covered, 0, static_cast<size_t>(right - covered) * sizeof(uint32_t));
  }
}
