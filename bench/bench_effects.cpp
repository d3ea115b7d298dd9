// One step of each of our transition effects as the slideshow paints it at 1920 x 1080 with two
// 12-megapixel pictures: the back buffer made, its design-space transform, DrawEffectEx with a
// fresh memory DC, and the copy to the screen surface; against one memcpy of the 1920 x 1080
// frame. The last lines print each step's ratio to the memcpy and to its own step period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdiplus.h"
#include "player/pages/media/image_files.h"
#include "player/pages/media/trans_effect_list.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Shared by every paint: two 4000 x 3000 pictures, a 1920 x 1080 surface standing for the screen,
// and the loaded effects. Making the pictures is slow, so one Scene serves the whole run through
// TheScene().
struct Scene {
  std::string folder;
  HBITMAP oldPicture = nullptr, newPicture = nullptr;
  RECT source{0, 0, 4000, 3000};
  // The rectangles are in the 1280 x 1024 design space, not in screen pixels: 3000 * 0.32 = 960
  // rows, centred with (1024 - 960) / 2 = 32 rows free above and below.
  RECT dest{0, 32, 1280, 992};  // 4000 x 3000 fitted at 32 %
  HBITMAP screen = nullptr;
  HDC screenDc = nullptr;
  CTransEffectList effects;
  Scene() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-effects-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    folder = mkdtemp(pattern.data());
    const char* kinds[] = {"gradient:red-blue", "gradient:yellow-navy -swirl 120"};
    HBITMAP* out[] = {&oldPicture, &newPicture};
    for (int k = 0; k < 2; ++k) {
      const std::string file = folder + "/p" + std::to_string(k) + ".jpg";
      const std::string command = "convert -size 4000x3000 " + std::string(kinds[k]) + " -quality 90 " + file;
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot run: %s\n", command.c_str());
      *out[k] = LoadImageAsHBitmap(CString(file.c_str()));
    }
    BITMAPINFO info{};
    // A negative height asks for a top-down bitmap, the first row in memory being the top one. At
    // 32 bits a pixel the frame has the same 1920 * 1080 * 4 bytes that the memcpy measurement
    // copies.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    screen = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    screenDc = CreateCompatibleDC(nullptr);
    SelectObject(screenDc, screen);
    effects.LoadEffects(EFFECTS_FOLDER);
  }
  ~Scene() {
    effects.Clear();
    // The DC goes before its bitmap: GDI does not delete a bitmap that is still selected into a
    // DC.
    DeleteDC(screenDc);
    DeleteObject(screen);
    DeleteObject(oldPicture);
    DeleteObject(newPicture);
    std::filesystem::remove_all(folder);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// One paint of a running effect; the item is remade when its transition has ended.
void Paint(int index, std::unique_ptr<CEffectItem, void (*)(CEffectItem*)>& item) {
  Scene& s = TheScene();
  // Back buffer and DCs are made and destroyed within each paint, so their cost is part of the
  // measured step.
  HDC back = CreateCompatibleDC(s.screenDc);
  HBITMAP surface = CreateCompatibleBitmap(s.screenDc, kWidth, kHeight);
  // The DC's first bitmap is kept so that it can be selected back below, which frees the surface
  // for deletion.
  HGDIOBJ kept = SelectObject(back, surface);
  // SetWorldTransform fails unless the DC is in advanced graphics mode, so this comes first.
  SetGraphicsMode(back, GM_ADVANCED);
  // Design units to pixels: 1920 / 1280 = 1.5 across and 1080 / 1024 = about 1.055 down, so the
  // picture's top edge at 32 lands at 33.75.
  const XFORM scale{kWidth / 1280.0f, 0, 0, kHeight / 1024.0f, 0, 0};
  SetWorldTransform(back, &scale);
  HDC memory = CreateCompatibleDC(back);
  static constexpr RECT kScreen{0, 0, 1280, 1024};
  const int going = item->Draw(back, &kScreen, memory, s.oldPicture, &s.source, &s.dest, s.newPicture, &s.source, &s.dest);
  DeleteDC(memory);
  // BitBlt reads its source rectangle through the source DC's transform. Back at identity, 1920 x
  // 1080 means pixels of the surface again.
  ModifyWorldTransform(back, nullptr, MWT_IDENTITY);
  BitBlt(s.screenDc, 0, 0, kWidth, kHeight, back, 0, 0, SRCCOPY);
  SelectObject(back, kept);
  DeleteObject(surface);
  DeleteDC(back);
  // Zero from Draw marks the end of the transition. A new item lets the caller go on painting for
  // any number of steps, and making it falls inside the timed paint.
  if (going == 0) item.reset(s.effects.CreateEffectItem(index));
}

// Deleter for the unique_ptrs: an item goes back to the list that created it instead of through
// delete.
void Release(CEffectItem* item) { TheScene().effects.ReleaseEffectItem(item); }

// Average wall-clock milliseconds of one Paint over the given steps, or -1 when the list gives no
// item for the index. Creating the first item is not timed; remaking it inside Paint is.
double StepMilliseconds(int index, int steps) {
  std::unique_ptr<CEffectItem, void (*)(CEffectItem*)> item(TheScene().effects.CreateEffectItem(index), Release);
  if (!item) return -1;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < steps; ++i) Paint(index, item);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / steps;
}

double MemcpyMilliseconds(int rounds) {
  // Both vectors are filled on construction, so their pages are already touched when the clock
  // starts. The size is 8,294,400 bytes.
  std::vector<uint8_t> from(static_cast<size_t>(kWidth) * kHeight * 4, 1), to(from.size());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(to.data(), from.data(), from.size());
    // Makes the copied bytes count as used, so the compiler cannot drop the memcpy.
    benchmark::DoNotOptimize(to.data());
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_EffectStep(benchmark::State& state) {
  const int index = static_cast<int>(state.range(0));
  std::unique_ptr<CEffectItem, void (*)(CEffectItem*)> item(TheScene().effects.CreateEffectItem(index), Release);
  if (!item) {
    state.SkipWithError("no effect");
    return;
  }
  state.SetLabel(TheScene().effects.GetName(index).ToUtf8());
  for (auto _ : state) Paint(index, item);
}
// The argument is the effect's index, and DenseRange includes both ends: 0, 1, 2 and 3.
BENCHMARK(BM_EffectStep)->Name("effect_step_1920x1080")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<uint8_t> from(static_cast<size_t>(kWidth) * kHeight * 4, 1), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_Memcpy)->Name("memcpy_1920x1080_frame")->Unit(benchmark::kMillisecond);

// The constructor forces the Scene into being and the destructor does the reporting. As a
// namespace-scope object it is destroyed after main returns, which puts its lines below the
// benchmark table.
struct RatioLine {
  RatioLine() { TheScene(); }  // made first, so it outlives these lines
  ~RatioLine() {
    const double copy = MemcpyMilliseconds(50);
    Scene& s = TheScene();
    // Goes through the whole list, not just the four indexes benchmarked above, and takes its own
    // timings with 30 steps an effect.
    for (int i = 0; i < s.effects.GetCount(); ++i) {
      const double step = StepMilliseconds(i, 30);
      // With a 20 ms step, a 2 ms memcpy and a 40 ms period this prints 10.0 x and 0.50. A last
      // figure above 1 means the step takes longer than its period.
      std::printf("%-15s step %.2f ms: %.1f x a %.2f ms frame memcpy, %.2f of its %d ms period\n",
                  s.effects.GetName(i).ToUtf8().c_str(), step, step / copy, copy, step / s.effects.GetTransitionTime(i),
                  s.effects.GetTransitionTime(i));
    }
  }
} ratioLine;

}  // namespace
