// The page's on-screen displays at 1920 x 1080: one slide-out step (two items moved, the page
// repainted) and a volume key from the command to the repainted display, each against a memcpy
// of the frame. Ratios print at exit. Runs on the staged skin: CORVEXA_APP_DIR names the
// application folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/user/screen.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/osd/osd_items.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

namespace {

using Clock = std::chrono::steady_clock;

BenchRatios ratios({
    {"slide-out step (two items, page repainted) / memcpy of the frame, 1920x1080", "slide", "copy"},
    {"volume key to repainted display / memcpy of the frame, 1920x1080", "volume", "copy"},
});

// The main menu page on the test frame with a preview window, the displays in windows of their own
// over the screen (the case where every step moves windows).
struct Scene {
  std::unique_ptr<CResHolder> holder;
  std::unique_ptr<CTestFrame> frame;
  std::unique_ptr<CPageLinker> linker;
  CVylPage* page = nullptr;
  Scene() {
    setenv("CORVEXA_HEADLESS", "1", 1);
    const std::string app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
    holder = std::make_unique<CResHolder>(CString(Utf8ToUtf16(app + "/Res/tenfoot").c_str()), CString(u"Resource.xml"),
                                          1033, 0);
    if (!holder->Init()) {
      std::fprintf(stderr, "bench_page_osd: the skin in %s does not load (set CORVEXA_APP_DIR)\n", app.c_str());
      std::exit(1);
    }
    frame = std::make_unique<CTestFrame>(holder.get(), 1920, 1080);
    frame->AddVideoWindow(2);
    frame->osdWindowNeeded = true;
    frame->channelKnown = true;
    frame->channelText = u"5";
    frame->programText = u"Corvexa Eins";
    frame->sourceType = 1;  // analog: the chain goes straight to sliding without a device
    linker = std::make_unique<CPageLinker>(frame.get(), &StubPageFactory());
    frame->SetLinker(linker.get());
    linker->ActivatePage(1, nullptr);
    page = linker->GetActivePage();
    Paint();
  }
  ~Scene() {
    page->DestroyOsds();
    frame->SetLinker(nullptr);
  }
  void Paint() {
    frame->Host().Invalidate(TRUE);
    PaintPending();
  }
};

void BM_FrameCopy(benchmark::State& state) { CopyFrames(state, ratios, 1920, 1080, "copy"); }
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMillisecond);

// Each step from fresh channel items (the two-line display), hidden at once: the step timer moves
// both 100 units and the page and its windows repaint.
void BM_SlideOutStep(benchmark::State& state) {
  Scene scene;
  Clock::duration timed{};
  for (auto _ : state) {
    state.PauseTiming();
    scene.page->ShowChannelOsd();
    scene.page->OnTimer(kOsdHideTimer);
    PaintPending();
    state.ResumeTiming();
    const auto start = Clock::now();
    scene.page->OnTimer(kOsdStepTimer);
    PaintPending();
    timed += Clock::now() - start;
  }
  if (scene.page->GetOsdItems().size() != 2) state.SkipWithError("the step did not keep two items");
  ratios.Record("slide", timed, state.iterations());
}
BENCHMARK(BM_SlideOutStep)->Unit(benchmark::kMillisecond);

// A volume key held down: the display updated in place and repainted.
void BM_VolumeKey(benchmark::State& state) {
  Scene scene;
  int volume = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    volume = (volume + 5) % 105;
    scene.page->ShowVolumeOsd(volume, 0);
    PaintPending();
  }
  ratios.Record("volume", Clock::now() - start, state.iterations());
}
BENCHMARK(BM_VolumeKey)->Unit(benchmark::kMillisecond);

}  // namespace
