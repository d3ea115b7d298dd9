// The video renderer's composed path as live TV uses it: a 720x576 I420 picture, an overscan crop
// (698x552) scaled into a 1350x1080 window, with no overlay, with a hidden teletext page or a
// subtitle past its stop time left in the renderer's list, with a subtitle shown and with a whole
// teletext page shown. Each against the picture alone (ratios printed at the end, wall clock and
// thread CPU), and the same picture the way the renderer once took under any overlay (converted
// to BGRA at its own size, then scaled BGRA to BGRA). A 1349-wide window against a 1350-wide one
// shows the scaled width kept even; libswscale's own one pass to each width shows why.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "bench/bench_ratios.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/render/cvideorenderer.h"

namespace {

constexpr int kPictureW = 720, kPictureH = 576;
constexpr RECT kCrop{11, 12, 11 + 698, 12 + 552};
constexpr int kWindowW = 1350, kWindowH = 1080;
constexpr int kPictureBytes = kPictureW * kPictureH * 3 / 2;

BenchRatios& Ratios() {
  static BenchRatios ratios("composed, no overlay", " / no overlay");
  return ratios;
}

// A moving-free but busy I420 picture: the scaler's cost does not depend on what it shows.
const std::vector<BYTE>& Picture() {
  static const std::vector<BYTE> picture = [] {
    std::vector<BYTE> p(kPictureBytes);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<BYTE>((i * 2654435761u) >> 24);
    return p;
  }();
  return picture;
}

CMediaType I420(int width, int height) {
  CMediaType type(&MEDIATYPE_Video);
  type.SetSubtype(&MEDIASUBTYPE_I420);
  type.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER v{};
  v.AvgTimePerFrame = 400000;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = width;
  v.bmiHeader.biHeight = height;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 12;
  v.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 3 / 2);
  type.SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v);
  return type;
}

enum class Overlay { None, HiddenPage, EndedSubtitle, Subtitle, Page };

// Two lines of subtitle text (blocks of letters with a black edge) near the bottom of a 720x576
// picture, as the DVB subtitle decoder gives it.
std::vector<BYTE> SubtitlePicture() {
  std::vector<BYTE> bgra(static_cast<size_t>(720) * 576 * 4, 0);
  for (int line = 0; line < 2; ++line)
    for (int y = 470 + line * 40; y < 500 + line * 40; ++y)
      for (int x = 160; x < 560; ++x) {
        BYTE* p = &bgra[(static_cast<size_t>(y) * 720 + x) * 4];
        const bool letter = (x / 14) % 2 == 0;
        p[0] = p[1] = p[2] = letter ? 255 : 0;
        p[3] = (x % 14 == 0) ? 0 : 255;
      }
  return bgra;
}

// A teletext page as libzvbi draws it: 492x250, opaque black with white text in every cell.
std::vector<BYTE> PagePicture(bool shown) {
  std::vector<BYTE> bgra(static_cast<size_t>(492) * 250 * 4, 0);
  if (!shown) return bgra;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    const size_t pixel = i / 4, x = pixel % 492, y = pixel / 492;
    const BYTE ink = ((x * 7 + y * 3) % 12) < 5 ? 255 : 0;
    bgra[i] = bgra[i + 1] = bgra[i + 2] = ink;
    bgra[i + 3] = 255;
  }
  return bgra;
}

struct Renderer {
  ComPtr<CVideoRenderer> video;
  ComPtr<CMemAllocator> allocator;

  Renderer(Overlay overlay, int windowW) {
    HRESULT hr = S_OK;
    video = ComPtr<CVideoRenderer>(new CVideoRenderer(VideoRendererFace::Vmr9, nullptr, &hr));
    video->SetNumberOfStreams(2);
    const CMediaType type = I420(kPictureW, kPictureH);
    video->SetMediaType(&type);
    video->SetWindowPosition(0, 0, windowW, kWindowH);
    video->SetSourcePosition(kCrop.left, kCrop.top, kCrop.right - kCrop.left, kCrop.bottom - kCrop.top);
    allocator = ComPtr<CMemAllocator>(new CMemAllocator("bench", nullptr, &hr));
    ALLOCATOR_PROPERTIES want{1, kPictureBytes, 16, 0}, actual{};
    allocator->SetProperties(&want, &actual);
    allocator->Commit();
    const REFERENCE_TIME start = 0, stop = 1;  // a subtitle from the first picture, ended by the second
    switch (overlay) {
      case Overlay::None:
        break;
      case Overlay::HiddenPage:  // the teletext decoder's clear page, untimed
        video->AddOverlay(1, nullptr, nullptr, 492, 250, PagePicture(false));
        break;
      case Overlay::EndedSubtitle:
        video->AddOverlay(1, &start, &stop, 720, 576, SubtitlePicture());
        break;
      case Overlay::Subtitle:
        video->AddOverlay(1, &start, nullptr, 720, 576, SubtitlePicture());
        break;
      case Overlay::Page:
        video->AddOverlay(1, nullptr, nullptr, 492, 250, PagePicture(true));
        break;
    }
  }
  ~Renderer() { allocator->Decommit(); }

  void Show(REFERENCE_TIME time) {
    IMediaSample* sample = nullptr;
    if (allocator->GetBuffer(&sample, nullptr, nullptr, 0) != S_OK) return;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, Picture().data(), Picture().size());
    sample->SetActualDataLength(kPictureBytes);
    REFERENCE_TIME stop = time + 400000;
    sample->SetTime(&time, &stop);
    video->Render(sample, false);
    sample->Release();
  }
};

void Composed(benchmark::State& state, Overlay overlay, int windowW, const std::string& key) {
  Renderer renderer(overlay, windowW);
  REFERENCE_TIME time = 400000;
  renderer.Show(time);  // the scalers made before timing
  const ULONGLONG passes = renderer.video->ConversionPasses();
  BenchStopwatch watch;
  watch.Start();
  for (auto _ : state) renderer.Show(time += 400000);
  watch.Stop();
  watch.RecordInto(Ratios(), key, state.iterations());
  state.counters["passes/picture"] =
      static_cast<double>(renderer.video->ConversionPasses() - passes) / static_cast<double>(state.iterations());
}

void BM_ComposedNoOverlay(benchmark::State& s) { Composed(s, Overlay::None, kWindowW, "composed, no overlay"); }
void BM_ComposedHiddenPage(benchmark::State& s) {
  Composed(s, Overlay::HiddenPage, kWindowW, "composed, hidden teletext page");
}
void BM_ComposedEndedSubtitle(benchmark::State& s) {
  Composed(s, Overlay::EndedSubtitle, kWindowW, "composed, subtitle past its stop");
}
void BM_ComposedSubtitle(benchmark::State& s) { Composed(s, Overlay::Subtitle, kWindowW, "composed, subtitle shown"); }
void BM_ComposedPage(benchmark::State& s) { Composed(s, Overlay::Page, kWindowW, "composed, teletext page shown"); }
void BM_ComposedOddWindow(benchmark::State& s) {
  Composed(s, Overlay::None, kWindowW - 1, "composed, no overlay, 1349-wide window");
}

// libswscale alone, as the renderer's passes call it.
struct Passes {
  std::vector<BYTE> bgra = std::vector<BYTE>(static_cast<size_t>(kPictureW) * kPictureH * 4);
  std::vector<BYTE> window = std::vector<BYTE>(static_cast<size_t>(kWindowW + 16) * kWindowH * 4);
  const uint8_t* planes[4] = {};
  int strides[4] = {};
  Passes() {
    av_image_fill_arrays(const_cast<uint8_t**>(planes), strides, Picture().data(), AV_PIX_FMT_YUV420P, kPictureW,
                         kPictureH, 1);
    planes[0] += kCrop.top * strides[0] + (kCrop.left & ~1);
    for (int p = 1; p < 3; ++p) planes[p] += kCrop.top / 2 * strides[p] + kCrop.left / 2;
  }
};

// The old way under an overlay: YUV to BGRA at the picture's size, then BGRA scaled to the window.
void BM_TwoPasses(benchmark::State& state) {
  Passes p;
  const int cropW = kCrop.right - (kCrop.left & ~1), cropH = kCrop.bottom - kCrop.top;
  SwsContext* toBgra = sws_getContext(kPictureW, kPictureH, AV_PIX_FMT_YUV420P, kPictureW, kPictureH, AV_PIX_FMT_BGRA,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr);
  SwsContext* toWindow = sws_getContext(cropW, cropH, AV_PIX_FMT_BGRA, kWindowW, kWindowH, AV_PIX_FMT_BGRA,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
  const uint8_t* whole[4] = {Picture().data(), Picture().data() + kPictureW * kPictureH,
                             Picture().data() + kPictureW * kPictureH * 5 / 4, nullptr};
  const int wholeStrides[4] = {kPictureW, kPictureW / 2, kPictureW / 2, 0};
  uint8_t* bgra[4] = {p.bgra.data(), nullptr, nullptr, nullptr};
  const int bgraStrides[4] = {kPictureW * 4, 0, 0, 0};
  const uint8_t* cropped[4] = {p.bgra.data() + (kCrop.top * kPictureW + (kCrop.left & ~1)) * 4, nullptr, nullptr,
                               nullptr};
  uint8_t* window[4] = {p.window.data(), nullptr, nullptr, nullptr};
  const int windowStrides[4] = {kWindowW * 4, 0, 0, 0};
  BenchStopwatch watch;
  watch.Start();
  for (auto _ : state) {
    sws_scale(toBgra, whole, wholeStrides, 0, kPictureH, bgra, bgraStrides);
    sws_scale(toWindow, cropped, bgraStrides, 0, cropH, window, windowStrides);
    benchmark::ClobberMemory();
  }
  watch.Stop();
  watch.RecordInto(Ratios(), "two passes (the old way under an overlay)", state.iterations());
  sws_freeContext(toBgra);
  sws_freeContext(toWindow);
}

// One pass straight to a window of `width`: odd against even.
void OnePass(benchmark::State& state, int width, const std::string& key) {
  Passes p;
  const int cropW = kCrop.right - (kCrop.left & ~1), cropH = kCrop.bottom - kCrop.top;
  SwsContext* scaler = sws_getContext(cropW, cropH, AV_PIX_FMT_YUV420P, width, kWindowH, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr);
  uint8_t* window[4] = {p.window.data(), nullptr, nullptr, nullptr};
  const int windowStrides[4] = {(width * 4 + 15) / 16 * 16, 0, 0, 0};
  BenchStopwatch watch;
  watch.Start();
  for (auto _ : state) {
    sws_scale(scaler, p.planes, p.strides, 0, cropH, window, windowStrides);
    benchmark::ClobberMemory();
  }
  watch.Stop();
  watch.RecordInto(Ratios(), key, state.iterations());
  sws_freeContext(scaler);
}
void BM_OnePassEven(benchmark::State& s) { OnePass(s, kWindowW, "libswscale one pass to 1350"); }
void BM_OnePassOdd(benchmark::State& s) { OnePass(s, kWindowW - 1, "libswscale one pass to 1349"); }

BENCHMARK(BM_ComposedNoOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposedHiddenPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposedEndedSubtitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposedSubtitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposedPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposedOddWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePassEven)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePassOdd)->Unit(benchmark::kMillisecond);

// Headless: the renderer draws into its own surface, no window system shown.
[[maybe_unused]] const bool kHeadless = [] { return setenv("CORVEXA_HEADLESS", "1", 0) == 0; }();

}  // namespace
