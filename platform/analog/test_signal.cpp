#include "platform/analog/test_signal.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/dshow/core/uuids.h"

namespace {

struct Yuv {
  BYTE y, u, v;
};

// 75% bars in BT.601 studio range.
constexpr Yuv kBars[] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                         {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

// 3x5 digit cells, one row per 3 bits.
constexpr uint8_t kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
                                    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
                                    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Which of the two stripes row `y` is in: 32-row stripes that move 4 rows down per frame.
int StripePhase(int y, uint64_t frame) { return static_cast<int>(((static_cast<uint64_t>(y) + frame * 4) / 32) % 2); }

Yuv Background(PictureKind kind, int x, int y, int width, uint64_t frame) {
  const int moved = static_cast<int>((static_cast<uint64_t>(x) + frame * 4) % static_cast<uint64_t>(width));
  switch (kind) {
    case PictureKind::Bars: return kBars[moved * 8 / width];
    case PictureKind::Ramp: return {static_cast<BYTE>(16 + moved * 219 / width), 128, 128};
    case PictureKind::Checkerboard:
      return ((moved / 32 + y / 32) % 2) != 0 ? Yuv{235, 128, 128} : Yuv{16, 128, 128};
    case PictureKind::Stripes: return StripePhase(y, frame) != 0 ? Yuv{126, 128, 128} : Yuv{235, 128, 128};
    case PictureKind::NoSignal: break;
  }
  return {16, 128, 128};
}

// One row of pairs; the counter drawn over it when `counter` is not empty.
void DrawRow(BYTE* row, bool uyvy, int width, int y, PictureKind kind, uint64_t frame, const std::string& counter,
             int scale, int margin) {
  for (int x = 0; x + 1 < width; x += 2) {
    Yuv a = Background(kind, x, y, width, frame);
    Yuv b = Background(kind, x + 1, y, width, frame);
    // The counter: white digits on black, four cells per digit (three plus a gap).
    const int cy = (y - margin) / scale, cx0 = (x - margin) / scale, cx1 = (x + 1 - margin) / scale;
    if (!counter.empty()) {
      auto lit = [&](int cx, int px) {
        if (px < margin) return false;
        const size_t digit = static_cast<size_t>(cx / 4);
        if (digit >= counter.size() || cx % 4 == 3) return false;
        return ((kDigits[counter[digit] - '0'][cy] >> (2 - cx % 4)) & 1) != 0;
      };
      const bool inBox = cx0 < static_cast<int>(counter.size()) * 4;
      if (inBox && x >= margin) a = b = {16, 128, 128};
      if (lit(cx0, x)) a = {235, 128, 128};
      if (lit(cx1, x + 1)) b = {235, 128, 128};
    }
    const BYTE u = static_cast<BYTE>((a.u + b.u) / 2), v = static_cast<BYTE>((a.v + b.v) / 2);
    BYTE* p = row + x * 2;
    if (uyvy) {
      p[0] = u, p[1] = a.y, p[2] = v, p[3] = b.y;
    } else {
      p[0] = a.y, p[1] = u, p[2] = b.y, p[3] = v;
    }
  }
}

}  // namespace

void DrawTestPicture(BYTE* picture, const GUID& subtype, int width, int height, int stride, PictureKind kind,
                     uint64_t frame) {
  const bool uyvy = subtype == MEDIASUBTYPE_UYVY;
  const std::string counter = kind == PictureKind::NoSignal ? std::string() : std::to_string(frame);
  const std::string none;
  const int scale = width >= 352 ? 6 : 3;
  const int margin = scale * 2;
  const size_t rowBytes = static_cast<size_t>(width / 2) * 4;
  // The background repeats down the picture (the checkerboard and the stripes in two phases of 32
  // rows): each phase is drawn once and copied, which makes a recording's source cheap next to its
  // encoder.
  const BYTE* drawn[2] = {nullptr, nullptr};
  for (int y = 0; y < height; ++y) {
    BYTE* row = picture + static_cast<ptrdiff_t>(y) * stride;
    if (y >= margin && (y - margin) / scale < 5 && !counter.empty()) {
      DrawRow(row, uyvy, width, y, kind, frame, counter, scale, margin);
      continue;
    }
    const int phase = kind == PictureKind::Checkerboard ? (y / 32) % 2
                      : kind == PictureKind::Stripes    ? StripePhase(y, frame)
                                                        : 0;
    if (drawn[phase]) {
      std::memcpy(row, drawn[phase], rowBytes);
    } else {
      DrawRow(row, uyvy, width, y, kind, frame, none, scale, margin);
      drawn[phase] = row;
    }
  }
}

void FillTone(BYTE* samples, uint64_t frames, const WAVEFORMATEX& format, double hz, uint64_t firstSample) {
  const int channels = format.nChannels;
  const double rate = format.nSamplesPerSec;
  constexpr double kAmplitude = 0.25;  // -12 dBFS
  for (uint64_t i = 0; i < frames; ++i) {
    const uint64_t n = firstSample + i;
    // The phase from the sample number modulo a whole number of periods keeps it exact over hours.
    double value = 0;
    if (hz > 0) {
      const double cycles = std::fmod(static_cast<double>(n) * hz / rate, 1.0);
      value = kAmplitude * std::sin(2.0 * M_PI * cycles);
    }
    for (int c = 0; c < channels; ++c) {
      if (format.wBitsPerSample == 16) {
        const int16_t s = static_cast<int16_t>(std::lround(value * 32767.0));
        std::memcpy(samples, &s, 2);
        samples += 2;
      } else {
        *samples++ = static_cast<BYTE>(128 + std::lround(value * 127.0));
      }
    }
  }
}
