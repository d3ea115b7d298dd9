// One frame of the main menu's caption animation at 1920 x 1080 (a tick: the step and the
// repaint of the band below the strip) against the animation's 30 ms tick. The last line prints
// the ratio (target: below 0.3). Runs on the staged skin: CORVEXA_APP_DIR names the application
// folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/user/screen.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/pages/media/main_page.h"
#include "player/pages/media/media_pages.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

const PageFactory& HomeFactory() {
  static const PageFactory factory = [] {
    PageFactory f;
    RegisterMediaPages(f);
    return f;
  }();
  return factory;
}

struct Scene {
  std::unique_ptr<CResHolder> holder;
  std::unique_ptr<CTestFrame> frame;
  std::unique_ptr<CPageLinker> linker;
  CMainPage* page = nullptr;
  Scene() {
    setenv("CORVEXA_HEADLESS", "1", 1);
    const std::string app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
    holder = std::make_unique<CResHolder>(CString(Utf8ToUtf16(app + "/Res/tenfoot").c_str()), CString(u"Resource.xml"),
                                          1033, 0);
    if (!holder->Init()) {
      std::fprintf(stderr, "bench_home: the skin in %s does not load (set CORVEXA_APP_DIR)\n", app.c_str());
      std::exit(1);
    }
    frame = std::make_unique<CTestFrame>(holder.get(), 1920, 1080);
    linker = std::make_unique<CPageLinker>(frame.get(), &HomeFactory());
    frame->SetLinker(linker.get());
    linker->ActivatePage(1, nullptr);
    page = dynamic_cast<CMainPage*>(linker->GetActivePage());
    frame->Host().SetFocus();
    frame->Host().Invalidate(TRUE);
    PaintPending();
  }
  ~Scene() { frame->SetLinker(nullptr); }
  // One animation tick and its repaint; a new animation starts when one ends.
  void Frame() {
    if (!page->Animating()) page->OnKeyDown(VK_RIGHT, 1, 0);
    page->OnTimer(kMainAnimationTimer);
    PaintPending();
  }
};

double g_frameMs = -1;

void BM_AnimationFrame(benchmark::State& state) {
  Scene scene;
  const auto start = Clock::now();
  for (auto _ : state) scene.Frame();
  g_frameMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
              static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimationFrame)->Name("main_menu_animation_frame_1920x1080")->Unit(benchmark::kMillisecond);

struct RatioLine {
  ~RatioLine() {
    if (g_frameMs < 0) return;
    std::printf("main menu animation frame at 1920x1080 %.2f ms against the 30 ms tick: ratio %.3f (target < 0.3)\n",
                g_frameMs, g_frameMs / 30.0);
  }
} ratioLine;

}  // namespace
