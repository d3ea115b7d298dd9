// The page framework's paint and activation costs: a full paint of a 30-control page at
// 1920 x 1080 and 3840 x 2160 against a memcpy of the frame, the top bar's 100 ms repaint against
// a full paint (only its band is drawn), and activating the largest page (layout read, controls
// made, XPath evaluations counted) against one full paint of it. Ratios print at exit.
// Runs on the staged skin: CORVEXA_APP_DIR names the application folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_ratios.h"
#include "platform/msxml/xmldom.h"
#include "platform/user/screen.h"
#include "platform/win32/utf.h"
#include "player/base/vyl_configure.h"
#include "player/ui/controls/res_holder.h"
#include "player/ui/controls/ui_ctrl_list.h"
#include "player/ui/pages/page_factory.h"
#include "player/ui/pages/page_linker.h"
#include "player/ui/pages/test_frame.h"
#include "player/ui/pages/vyl_page.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each row holds a label, the key of the dividend and the key of the divisor. The keys must match
// the names given to Record and CopyFrames, some of which are built from the width, such as
// "paint" + "1920".
BenchRatios ratios({
    {"full paint / memcpy of the frame, 1920x1080", "paint1920", "copy1920"},
    {"full paint / memcpy of the frame, 3840x2160", "paint3840", "copy3840"},
    {"top-bar repaint / full paint, 1920x1080", "topbar1920", "paint1920"},
    {"activation of the largest page / its full paint, 1920x1080", "activate", "paintLargest"},
});

// A page whose layout the benchmark gives: 30 buttons in three columns.
class CBenchPage : public CVylPage {
 public:
  using CVylPage::CVylPage;
  // The base class activates first, then its layout and controls are swapped for the thirty
  // buttons, so the paint cost does not depend on the skin's layout for this page.
  BOOL Activate() override {
    if (!CVylPage::Activate()) return FALSE;
    auto list = std::make_unique<CUiCtrlList>();
    for (int i = 0; i < 30; ++i) {
      UiCtrlEntry* e = list->NewEntry(kUiButton);
      e->id = 5000 + i;
      e->visible = e->enable = e->tabstop = TRUE;
      // Column is i % 3 and row is i / 3: button 4 lands at x = 460, y = 315, and button 29 at x =
      // 860, y = 915. Steps of 400 and 75 exceed the 360 by 64 size, so the buttons do not
      // overlap.
      e->x = 60 + (i % 3) * 400;
      e->y = 240 + (i / 3) * 75;
      e->width = 360;
      e->height = 64;
      e->caption = u"Button";
      for (int s = 0; s < 4; ++s) e->states.push_back(UiStateImage{s, 2900 + s, 0x282828});
      list->AddEntry(e);
    }
    // The assignment below frees the previous layout, so the controls made from it are destroyed
    // first.
    DestroyCtrls();
    layout_ = std::move(list);
    CreateCtrls(layout_.get(), &controls_);
    // The clock, date, time and title image give the top bar something to draw, which
    // BM_TopBarRepaint relies on.
    EnableClockTimers(TRUE);
    ShowDate(TRUE);
    ShowTime(TRUE);
    SetTitleImage(2015);
    ShowTitleImage(TRUE);
    return TRUE;
  }
};

CVylPage* MakeBenchPage(const PageMakeArgs& args) { return new CBenchPage(args.pageId, args.linker); }

struct Scene {
  // Order matters: the frame is given a raw pointer to the holder, and the linker one to the
  // frame. Members are destroyed in reverse, so each goes before what it points to.
  std::unique_ptr<CResHolder> holder;
  std::unique_ptr<CTestFrame> frame;
  std::unique_ptr<CPageLinker> linker;
  Scene(int width, int height, const PageFactory& factory, int pageId) {
    setenv("CORVEXA_HEADLESS", "1", 1);
    const std::string app = Utf16ToUtf8(std::u16string_view(VylApplicationFolder().GetString()));
    holder = std::make_unique<CResHolder>(CString(Utf8ToUtf16(app + "/Res/tenfoot").c_str()), CString(u"Resource.xml"),
                                          1033, 0);
    if (!holder->Init()) {
      std::fprintf(stderr, "bench_pages: the skin in %s does not load (set CORVEXA_APP_DIR)\n", app.c_str());
      std::exit(1);
    }
    frame = std::make_unique<CTestFrame>(holder.get(), width, height);
    linker = std::make_unique<CPageLinker>(frame.get(), &factory);
    frame->SetLinker(linker.get());
    linker->ActivatePage(pageId, nullptr);
    // This first paint happens in the constructor, which keeps first-use costs out of the timed
    // loops.
    Paint();
  }
  // The linker is destroyed before the frame, so the frame's pointer to it is cleared first.
  ~Scene() { frame->SetLinker(nullptr); }
  void Paint() {
    // Marks the whole window as needing paint and then paints at once, so the work is finished
    // when Paint returns and can be timed.
    frame->Host().Invalidate(TRUE);
    PaintPending();
  }
};

const PageFactory& BenchFactory() {
  // Static because Scene hands the factory's address to the linker, so it must outlive every
  // scene.
  static const PageFactory factory = [] {
    PageFactory f;
    f.Register("CSettingMainPage", MakeBenchPage);
    return f;
  }();
  return factory;
}

void BM_FullPaint(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  Scene scene(width, height, BenchFactory(), 32);
  const auto start = Clock::now();
  for (auto _ : state) scene.Paint();
  ratios.Record("paint" + std::to_string(width), Clock::now() - start, state.iterations());
}
BENCHMARK(BM_FullPaint)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_FrameCopy(benchmark::State& state) {
  CopyFrames(state, ratios, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
             "copy" + std::to_string(state.range(0)));
}
BENCHMARK(BM_FrameCopy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_TopBarRepaint(benchmark::State& state) {
  Scene scene(1920, 1080, BenchFactory(), 32);
  CVylPage* page = scene.linker->GetActivePage();
  const auto start = Clock::now();
  for (auto _ : state) {
    // Calls the timer handler directly instead of waiting for the timer. Nothing here invalidates
    // the window, so PaintPending draws only what the handler marked.
    page->OnTimer(kTopBarTimer);
    PaintPending();
  }
  ratios.Record("topbar1920", Clock::now() - start, state.iterations());
}
BENCHMARK(BM_TopBarRepaint)->Unit(benchmark::kMillisecond);

// The skin's page with the most controls, activated again and again.
int LargestPage(CResHolder& holder) {
  // Starting at -1 lets even a page with no controls win over the fallback, page 1, which is
  // returned when no layout loads. The strict comparison keeps the earlier row on a tie: counts of
  // 12, 30, 30 pick the second.
  int best = 1, most = -1;
  for (const PageTableRow& row : PageFactory::Table()) {
    CUiCtrlList list;
    if (holder.LoadPageLayout(row.builtId, &list, false) && list.GetCount() > most) {
      most = list.GetCount();
      best = row.requestedId;
    }
  }
  return best;
}

void BM_ActivateLargestPage(benchmark::State& state) {
  // This scene exists to supply a loaded skin for the search; the page found is then measured in a
  // scene of its own.
  Scene probe(1920, 1080, StubPageFactory(), 1);
  const int id = LargestPage(*probe.holder);
  Scene scene(1920, 1080, StubPageFactory(), id);
  CVylPage* page = scene.linker->GetActivePage();
  const auto paintStart = Clock::now();
  for (int i = 0; i < 5; ++i) scene.Paint();
  ratios.Record("paintLargest", Clock::now() - paintStart, 5);
  const uint64_t xpathBefore = XmlXPathEvaluations();
  const auto start = Clock::now();
  // The scene has already activated the page, so each pass deactivates first and leaves it active
  // for the next. The time recorded covers both calls.
  for (auto _ : state) {
    page->Deactivate();
    page->Activate();
  }
  ratios.Record("activate", Clock::now() - start, state.iterations());
  state.counters["page"] = id;
  // The evaluation count is read just before the loop, so loading the skin and the search are left
  // out: 300 more evaluations over 100 passes would report 3.
  state.counters["xpath_per_activation"] =
      static_cast<double>(XmlXPathEvaluations() - xpathBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ActivateLargestPage)->Unit(benchmark::kMillisecond);

}  // namespace
