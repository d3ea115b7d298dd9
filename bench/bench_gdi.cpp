// Blits of a 1920 x 1080 frame, each against its peer on the same buffers in one run: per-pixel
// AlphaBlend against pixman's OVER, BitBlt against memcpy. The last lines print the ratios
// (a page paint makes three or four of these per 30 ms tick).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/gdi/gdi.h"

namespace {

// Each GDI blit and its rival work on the same two frames, so both sides read and write the same
// memory. Source() and Target() build the frames on first use, a small wrapper runs each
// operation, and BM_Frame turns a wrapper into a benchmark. The static ratioLines object forces
// both frames into being at start-up and, at exit, times the wrappers again with its own clock,
// whichever benchmarks were selected.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

// One block of pixels with two views: the DIB section owns bits, GDI reaches it through dc, and
// image borrows the same pointer.
struct Frame {
  HDC dc;
  HBITMAP bitmap;
  uint32_t* bits;
  pixman_image_t* image;
  explicit Frame(bool translucent) {
    BITMAPINFO info{};
    // The negative height makes the rows run top down, so row 0 starts at bits, as in the pixman
    // view, whose stride is 1920 * 4 = 7680 bytes.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    for (size_t i = 0; i < static_cast<size_t>(kWidth) * kHeight; ++i) {
      // Premultiplied, with every alpha from clear to opaque across a row.
      uint32_t a = translucent ? static_cast<uint32_t>(i % kWidth * 255 / (kWidth - 1)) : 255;
      uint32_t c = static_cast<uint32_t>(i * 2654435761u);
      // Scales one channel by alpha: 128 under alpha 128 becomes 128 * 128 / 255 = 64. No channel
      // exceeds its alpha, as a premultiplied source requires.
      auto ch = [&](int s) { return ((((c >> s) & 0xFF) * a) / 255) << s; };
      bits[i] = (a << 24) | ch(16) | ch(8) | ch(0);
    }
    image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, bits, kWidth * 4);
  }
};

Frame& Source() {
  static Frame f(true);
  return f;
}
Frame& Target() {
  static Frame f(false);
  return f;
}

void AlphaBlendFrame() {
  // A constant alpha of 255 leaves the per-pixel alpha as the only weight, as in pixman's OVER.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(Target().dc, 0, 0, kWidth, kHeight, Source().dc, 0, 0, kWidth, kHeight, blend);
}
void PixmanOverFrame() {
  pixman_image_composite32(PIXMAN_OP_OVER, Source().image, nullptr, Target().image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
}
void BitBltFrame() { BitBlt(Target().dc, 0, 0, kWidth, kHeight, Source().dc, 0, 0, SRCCOPY); }
void MemcpyFrame() { std::memcpy(Target().bits, Source().bits, kBytes); }

template <void (*Run)()>
void BM_Frame(benchmark::State& state) {
  for (auto _ : state) {
    Run();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_Frame<AlphaBlendFrame>)->Name("alphablend_per_pixel_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame<PixmanOverFrame>)->Name("pixman_over_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame<BitBltFrame>)->Name("bitblt_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame<MemcpyFrame>)->Name("memcpy_1080p")->Unit(benchmark::kMillisecond);

double Milliseconds(void (*run)()) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) run();
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 10;
}

struct RatioLines {
  // Static locals finished inside this constructor are destroyed after this object, so the
  // destructor can still use both frames.
  RatioLines() {
    Source();
    Target();
  }
  ~RatioLines() {
    // Best of interleaved rounds, so frequency changes hit both sides alike.
    double blend = 1e9, over = 1e9, blt = 1e9, copy = 1e9;
    for (int round = 0; round < 3; ++round) {
      blend = std::min(blend, Milliseconds(AlphaBlendFrame));
      over = std::min(over, Milliseconds(PixmanOverFrame));
      blt = std::min(blt, Milliseconds(BitBltFrame));
      copy = std::min(copy, Milliseconds(MemcpyFrame));
    }
    // Speed is the inverse of time, so the speed ratio is blend / over: 12 ms against 8 ms prints
    // 1.50.
    std::printf("1920x1080 per-pixel AlphaBlend %.2f ms, pixman OVER %.2f ms: pixman speed / ours %.2f (target <= 2)\n",
                blend, over, blend / over);
    std::printf("1920x1080 BitBlt %.2f ms, memcpy %.2f ms: ratio %.2f (target <= 2)\n", blt, copy, blt / copy);
  }
} ratioLines;

}  // namespace
