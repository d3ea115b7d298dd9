// One animation tick (the timer message and the repaint it asks for) of the DVD panel's sheen,
// the busy indicator and the calendar's month slide, each at the size a 1920 x 1080 screen gives
// it, against a memcpy of that screen's surface, the tick's own timer period and the 3 ms an
// animation tick may cost. The last lines print the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "player/ui/controls/bars/loading_wnd.h"
#include "player/ui/controls/bars/panel_ctrl.h"
#include "player/ui/controls/calendar/calendar_ctrl.h"

namespace {

constexpr int kScreenW = 1920, kScreenH = 1080;
constexpr double kTickLimitMs = 3.0;  // what an animation tick at 1920 x 1080 may cost
constexpr size_t kScreenBytes = static_cast<size_t>(kScreenW) * kScreenH * 4;
// Design units of the 1280 x 1024 page to pixels of the screen.
int Px(int design) { return design * kScreenW / 1280; }
int Py(int design) { return design * kScreenH / 1024; }

CBitmap* Image(int w, int h, DWORD pixel) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), pixel);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}

void Paint(CWnd& window) {
  window.UpdateWindow();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

struct Scene {
  CWnd page;
  CPanelCtrl panel;
  CLoadingWnd loading;
  CCalendarCtrl calendar;
  CFont font;
  std::vector<uint32_t> from = std::vector<uint32_t>(kScreenBytes / 4, 0x00204080u);
  std::vector<uint32_t> to = std::vector<uint32_t>(kScreenBytes / 4, 0);

  Scene() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchPage";
    RegisterClassExW(&wc);
    page.CreateEx(0, u"BenchPage", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, kScreenW, kScreenH), nullptr, 0);
    font.CreatePointFont(200, u"Segoe UI");

    // The DVD panel as the live TV page makes it: 500 x 300 design units, four rows.
    for (int i = 0; i < 8; ++i) panel.SetStateBitmap(i, Image(80, 80, 0xFF3D9BFFu));
    panel.SetFont(&font);
    panel.SetDesignSize(500, 300);
    panel.CreateEx(0, nullptr, u"DVD Panel", WS_CHILD | WS_VISIBLE,
                   CRect(Px(100), Py(100), Px(600), Py(400)), &page, 3723);
    panel.SetTitle(u"DVD options");
    for (const char16_t* row : {u"Menu", u"Audio", u"Subtitles", u"Angle"}) {
      const int r = panel.AddItem(row);
      panel.AddItemValue(r, u"English");
      panel.AddItemValue(r, u"German");
    }

    // The busy indicator: four 160 x 160 images, centred.
    for (int i = 0; i < 4; ++i) loading.SetStateBitmap(i, Image(160, 160, 0x80204080u));
    loading.SetDesignSize(160, 160);
    loading.CreateEx(0, u"BenchPage", u"Loading", WS_CHILD | WS_VISIBLE | WS_DISABLED,
                     CRect(kScreenW / 2 - Px(80), kScreenH / 2 - Py(80), kScreenW / 2 + Px(80), kScreenH / 2 + Py(80)),
                     &page, 3030);

    // The schedule page's month calendar: 64 x 56 cells.
    for (int i : {0, 1, 2, 4}) calendar.SetStateBitmap(i, Image(64, 56, 0xFFF6F8FBu));
    calendar.SetDesignSize(7 * 66, 56 + 2 + 6 * 56);
    calendar.SetFont(&font);
    calendar.SetHeaderFont(&font);
    calendar.date = CTime(2026, 12, 10, 12, 0, 0);
    calendar.CreateEx(0, u"BenchPage", u"Calendar", WS_CHILD | WS_VISIBLE,
                      CRect(Px(700), Py(300), Px(700 + 7 * 66), Py(300 + 394)), &page, 3427);
    Paint(page);
  }
  ~Scene() {
    calendar.DestroyWindow();
    loading.DestroyWindow();
    panel.DestroyWindow();
    page.DestroyWindow();
  }
};

// Made and destroyed by main: the windows go while the thread's window state still lives.
Scene* g_scene = nullptr;
Scene& S() { return *g_scene; }

void PanelTick() {
  S().panel.SendMessage(WM_TIMER, CPanelCtrl::kSheenTimerId);
  Paint(S().panel);
}
void LoadingTick() {
  S().loading.SendMessage(WM_TIMER, CLoadingWnd::kTimerId);
  Paint(S().loading);
}
// The next month's slide starts when the last one has ended (not timed: a tick is).
void StartSlide() {
  if (!S().calendar.Sliding()) S().calendar.ChangeMonth(1);
}
void SlideTick() {
  S().calendar.SendMessage(WM_TIMER, CCalendarCtrl::kSlideTimerId);
  Paint(S().calendar);
}
void Nothing() {}
void MemcpyScreen() { std::memcpy(S().to.data(), S().from.data(), kScreenBytes); }

template <void (*Run)(), void (*Prepare)() = Nothing>
void BM_Tick(benchmark::State& state) {
  for (auto _ : state) {
    if (Prepare != Nothing) {
      state.PauseTiming();
      Prepare();
      state.ResumeTiming();
    }
    Run();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Tick<PanelTick>)->Name("panel_sheen_tick_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick<LoadingTick>)->Name("loading_indicator_tick_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick<SlideTick, StartSlide>)->Name("calendar_slide_tick_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick<MemcpyScreen>)->Name("memcpy_screen_1080p")->Unit(benchmark::kMillisecond);

// Milliseconds per run, the preparation between runs left out.
double Milliseconds(void (*run)(), void (*prepare)() = Nothing) {
  std::chrono::steady_clock::duration spent{};
  for (int i = 0; i < 10; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    benchmark::ClobberMemory();
    spent += std::chrono::steady_clock::now() - start;
  }
  return std::chrono::duration<double, std::milli>(spent).count() / 10;
}

void PrintRatios() {
  double panel = 1e9, loading = 1e9, slide = 1e9, copy = 1e9;
  for (int round = 0; round < 3; ++round) {
    panel = std::min(panel, Milliseconds(PanelTick));
    loading = std::min(loading, Milliseconds(LoadingTick));
    slide = std::min(slide, Milliseconds(SlideTick, StartSlide));
    copy = std::min(copy, Milliseconds(MemcpyScreen));
  }
  struct Line {
    const char* what;
    double ms;
    unsigned period;
  };
  const Line lines[] = {{"panel sheen", panel, CPanelCtrl::kSheenPeriodMs},
                        {"loading indicator", loading, CLoadingWnd::kPeriodMs},
                        {"calendar slide", slide, CCalendarCtrl::kSlidePeriodMs}};
  for (const Line& l : lines) {
    std::printf("%s tick %.3f ms: %.2f x a 1920x1080 memcpy (%.3f ms), %.1f%% of its %u ms timer period, %.2f x the %.0f ms "
                "limit\n",
                l.what, l.ms, l.ms / copy, copy, 100.0 * l.ms / l.period, l.period, l.ms / kTickLimitMs, kTickLimitMs);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_scene = new Scene;
  benchmark::RunSpecifiedBenchmarks();
  PrintRatios();
  delete g_scene;
  benchmark::Shutdown();
  return 0;
}
