#include "outside/decoders/picture_adjust.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

BYTE Clamp(long v) { return static_cast<BYTE>(std::clamp(v, 0L, 255L)); }

struct Planes {
  BYTE* y;
  BYTE* u;
  BYTE* v;
  int chromaWidth;
  int chromaHeight;
};

bool PlanesOf(DecodedPicture& p, Planes* out) {
  out->chromaWidth = (p.width + 1) / 2;
  out->chromaHeight = (p.height + 1) / 2;
  size_t luma = static_cast<size_t>(p.width) * p.height;
  size_t chroma = static_cast<size_t>(out->chromaWidth) * out->chromaHeight;
  if (p.width <= 0 || p.height <= 0 || p.planes.size() < luma + 2 * chroma) return false;
  out->y = p.planes.data();
  out->u = out->y + luma;
  out->v = out->u + chroma;
  return true;
}

// One plane of `height` rows: odd rows from the even row above (line doubling), or every row
// the mean of itself and the next (blend).
void DeinterlacePlane(BYTE* plane, int width, int height, LONG mode) {
  for (int y = 0; y + 1 < height; ++y) {
    BYTE* row = plane + static_cast<size_t>(y) * width;
    BYTE* next = row + width;
    if (mode == kDeinterlaceLineDouble) {
      if (y % 2 == 0) std::copy(row, row + width, next);
    } else {
      for (int x = 0; x < width; ++x) row[x] = static_cast<BYTE>((row[x] + next[x] + 1) / 2);
    }
  }
}

}  // namespace

void ApplyProcAmp(const ProcAmpSettings& s, DecodedPicture& picture) {
  Planes p;
  if (s.IsNeutral() || !PlanesOf(picture, &p)) return;
  // Each sample's result depends on its own value alone (chroma on its pair's products): the
  // maths is done once per value, not once per pixel, with the same operations in the same order.
  BYTE luma[256];  // plain arrays: the unoptimised build calls nothing per pixel
  for (int y = 0; y < 256; ++y) luma[y] = Clamp(std::lround((y - 128) * s.contrast / 100.0) + 128 + s.brightness);
  const size_t lumaSize = static_cast<size_t>(picture.width) * picture.height;
  for (size_t i = 0; i < lumaSize; ++i) p.y[i] = luma[p.y[i]];
  double angle = s.hue * std::numbers::pi / 180.0;
  double c = std::cos(angle) * s.saturation / 100.0, sn = std::sin(angle) * s.saturation / 100.0;
  double timesC[256], timesS[256];
  for (int x = 0; x < 256; ++x) {
    timesC[x] = (x - 128.0) * c;
    timesS[x] = (x - 128.0) * sn;
  }
  size_t chroma = static_cast<size_t>(p.chromaWidth) * p.chromaHeight;
  for (size_t i = 0; i < chroma; ++i) {
    const BYTE u = p.u[i], v = p.v[i];
    const long newU = std::lround(timesC[u] - timesS[v]) + 128, newV = std::lround(timesS[u] + timesC[v]) + 128;
    p.u[i] = static_cast<BYTE>(newU < 0 ? 0 : newU > 255 ? 255 : newU);
    p.v[i] = static_cast<BYTE>(newV < 0 ? 0 : newV > 255 ? 255 : newV);
  }
}

void Deinterlace(LONG mode, DecodedPicture& picture) {
  if (mode == kDeinterlaceOff) return;
  if (mode == kDeinterlaceAuto) {
    if (!picture.interlaced) return;
    mode = kDeinterlaceBlend;
  }
  Planes p;
  if (!PlanesOf(picture, &p)) return;
  DeinterlacePlane(p.y, picture.width, picture.height, mode);
  DeinterlacePlane(p.u, p.chromaWidth, p.chromaHeight, mode);
  DeinterlacePlane(p.v, p.chromaWidth, p.chromaHeight, mode);
  picture.interlaced = false;
}
