// The OSD items at 1920 x 1080, per road: one redraw of the volume, signal and scrolling-text
// items (window road: drawn scaled into the window's pixels; layered road: the same with the dark
// background; renderer road: the item's picture on the key colour), and the Image Mixer's
// per-frame blend of three shown items, each against a memcpy of one 1920 x 1080 BGRA frame.
// Ratios print at exit; the aim is a redraw within one frame copy and the blend within two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "outside/makerfilters/osd_mixer.h"
#include "platform/dshow/core/uuids.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"
#include "player/ui/pages/osd/osd_items.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1920, kHeight = 1080;

BenchRatios ratios("copy", " / memcpy of a 1920x1080 BGRA frame");

// The three items as a page makes them, in design units of a 16:9 page (1280 x 720).
std::vector<std::unique_ptr<COsdInfo>> Items() {
  std::vector<std::unique_ptr<COsdInfo>> items;
  auto volume = std::make_unique<CVolumeOsd>(nullptr);
  volume->SetFont(800);
  volume->rect = RECT{490, 250, 790, 400};
  volume->number = 40;
  auto signal = std::make_unique<CSignalQualityOsd>(nullptr);
  signal->SetFont(400);
  signal->SetSecondFont(400);
  signal->rect = RECT{100, 100, 400, 300};
  signal->text = u"Signal";
  signal->number = 65;
  auto text = std::make_unique<CTextInfoOsd>(nullptr);
  text->SetFont(400);
  text->rect = RECT{100, 600, 700, 660};
  text->text = u"Tagesschau mit dem Wetter und den Nachrichten aus aller Welt, danach der Film des Abends";
  text->animated = 1;
  text->animationRunning = 1;
  items.push_back(std::move(volume));
  items.push_back(std::move(signal));
  items.push_back(std::move(text));
  return items;
}

// A 1920 x 1080 window's pixels.
struct Target {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ~Target() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

RECT Scaled(const RECT& design) {
  return RECT{design.left * kWidth / 1280, design.top * kHeight / 720, design.right * kWidth / 1280,
              design.bottom * kHeight / 720};
}

void BM_FrameCopy(benchmark::State& state) { CopyFrames(state, ratios, kWidth, kHeight, "copy"); }
BENCHMARK(BM_FrameCopy);

// One redraw of one item (state.range(0): 0 volume, 1 signal, 2 scrolling text) on a road
// (state.range(1): 0 window, 2 layered, 1 renderer).
void BM_Redraw(benchmark::State& state) {
  static const char* kNames[] = {"volume", "signal", "scrolling text"};
  static const char* kRoads[] = {"window", "renderer", "layered"};
  auto items = Items();
  COsdInfo& item = *items[static_cast<size_t>(state.range(0))];
  const int road = static_cast<int>(state.range(1));
  item.background = road == 2 ? 1 : 0;
  Target target;
  CDC* dc = CDC::FromHandle(target.dc);
  const RECT place = Scaled(item.rect);
  const auto start = Clock::now();
  for (auto _ : state) {
    if (road == 1) {
      HBITMAP picture = item.MakeRendererBitmap();
      benchmark::DoNotOptimize(picture);
      DeleteObject(picture);
    } else {
      item.Draw(dc, place);
    }
    item.AnimateStep();
  }
  ratios.Record(std::string(kRoads[road]) + " road, one " + kNames[state.range(0)] + " redraw", Clock::now() - start,
         state.iterations());
}
BENCHMARK(BM_Redraw)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

// The mixer's blend of the three items' pictures into each RGB32 frame.
void BM_MixerBlend(benchmark::State& state) {
  auto items = Items();
  OsdMixer mixer;
  mixer.SetDesignSize(kWidth, kHeight);
  for (auto& item : items) {
    HBITMAP picture = item->MakeRendererBitmap();
    const RECT place = Scaled(item->rect);
    OsdItemRecord record;
    record.bitmap = picture;
    record.left = place.left;
    record.top = place.top;
    record.right = place.right;
    record.bottom = place.bottom;
    record.colourKey = COsdInfo::kRendererKey;
    int32_t index = -1;
    mixer.Append(record, &index);
    DeleteObject(picture);
  }
  VideoPicture frame;
  frame.subtype = MEDIASUBTYPE_RGB32;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.bottomUp = true;
  frame.imageSize = kWidth * kHeight * 4;
  std::vector<BYTE> pixels(frame.imageSize, 0x40);
  mixer.Blend(frame, pixels.data());  // the layout for this frame shape
  const auto start = Clock::now();
  for (auto _ : state) {
    mixer.Blend(frame, pixels.data());
    benchmark::ClobberMemory();
  }
  ratios.Record("renderer blend of three shown items, per frame", Clock::now() - start, state.iterations());
}
BENCHMARK(BM_MixerBlend);

}  // namespace
