// The lists at 1920 x 1080: Down on a 1,000-row list with its synchronous repaint, one fade-list
// tick and one icon-list tick, each against a memcpy of the list's surface in the same run. The
// icon list is drawn over a snapshot of its page, as the picture pages show it; the fade list over
// nothing, as its pages make it; text lies over the picture without a background cell, as the
// pages set it. The last lines print the ratios, what a key costs against a 33 ms key repeat and
// what a tick costs against the 3 ms an animation tick may take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/controls/lists/icon_list.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;
constexpr double kKeyRepeatMs = 33.0;
constexpr double kTickLimitMs = 3.0;  // what an animation tick at 1920 x 1080 may cost

CBitmap* Icon() {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(200u * 150u, 0xFF3060C0u);
  bitmap->CreateBitmap(200, 150, 1, 32, pixels.data());
  return bitmap;
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The lists' parent answers their colour question as the pages do: text over the picture, no
// background cell.
class PageLike : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CTLCOLORLISTBOX) {
      ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// One page-sized window with each list filling it, laid out in the 1280 x 1024 design space.
struct Lists {
  PageLike parent;
  CFont font;
  CFadeList list;
  CFadeList fade;
  CIconList icons;
  std::vector<uint32_t> from = std::vector<uint32_t>(kBytes / 4, 0x00203040u);
  std::vector<uint32_t> to = std::vector<uint32_t>(kBytes / 4);

  Lists() {
    setenv("CORVEXA_HEADLESS", "1", 0);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchListParent";
    RegisterClassExW(&wc);
    parent.CreateEx(0, u"BenchListParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), nullptr, 0);
    LOGFONTW lf{};
    lf.lfHeight = -26;
    const char16_t face[] = u"DejaVu Sans";
    std::copy(std::begin(face), std::end(face), lf.lfFaceName);
    font.CreateFontIndirect(&lf);
    for (CFadeList* l : {&list, &fade}) {
      l->SetColumnCount(3);
      l->SetColumn(0, u"No.", 120);
      l->SetColumn(1, u"Channel", 700);
      l->SetColumn(2, u"Now", 440);
      l->ShowHeader(true);
      l->SetDesignSize(1280, 1024);
      l->SetFont(&font);
      l->Create(nullptr, u"", WS_CHILD, CRect(0, 0, kWidth, kHeight), &parent, 1);
    }
    for (int i = 0; i < 1000; ++i) {
      CString number, name;
      number.Format(u"%d", i + 1);
      name.Format(u"Channel %04d", i);
      list.InsertItem(i, number.GetString());
      list.SetItemText(i, 1, name.GetString());
      list.SetItemText(i, 2, u"Evening news");
      if (i < 30) {
        fade.InsertItem(i, number.GetString());
        fade.SetItemText(i, 1, name.GetString());
      }
    }
    icons.SetDesignSize(1280, 1024);
    icons.SetStateBitmap(0, Icon());
    icons.SetFont(&font);
    icons.SetColumnCount(1);
    icons.Create(nullptr, u"", WS_CHILD, CRect(0, 0, kWidth, kHeight), &parent, 2);
    // The page's picture under it.
    CDC page;
    CBitmap picture;
    page.CreateCompatibleDC(nullptr);
    picture.CreateCompatibleBitmap(&page, 1280, 1024);
    CBitmap* initial = page.SelectObject(&picture);
    TRIVERTEX v[2] = {{0, 0, 0x1000, 0x2000, 0x4000, 0}, {1280, 1024, 0x2000, 0x3000, 0x8000, 0}};
    GRADIENT_RECT r{0, 1};
    page.GradientFill(v, 2, &r, 1, GRADIENT_FILL_RECT_V);
    const POINT origin{0, 0};
    icons.CaptureBackground(&page, &origin);
    page.SelectObject(initial);
    for (int i = 0; i < 200; ++i) {
      CString name;
      name.Format(u"Picture %03d", i);
      icons.InsertItem(i, name.GetString());
    }
    Show(&list);
  }
  void Show(CWnd* shown) {
    for (CWnd* w : std::initializer_list<CWnd*>{&list, &fade, &icons}) w->ShowWindow(w == shown ? SW_SHOW : SW_HIDE);
    shown->UpdateWindow();
    Pump();
  }
};

// Left to the process's end: tearing windows down in exit handlers would paint after the
// framework's per-thread maps are gone.
Lists& Get() {
  static Lists* lists = new Lists;
  return *lists;
}

// Down and its repaint; at the last row the list starts again from the top (not timed apart:
// one key in a thousand).
void DownKey() {
  Lists& l = Get();
  if (l.list.GetCurSel() >= l.list.GetItemCount() - 1) {
    l.list.SetCurSel(-1);
    l.list.Scroll(-1000);
  }
  l.list.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
  l.list.UpdateWindow();
}

// A sort starts the fade list's next slide when the last one has ended; an icon-list scroll the
// next glide. Neither is timed: a tick is.
int sortDirection = 1;
void StartFade() {
  Lists& l = Get();
  if (l.fade.Animating()) return;
  sortDirection = -sortDirection;
  l.fade.SortByColumn(1, sortDirection);
}
void FadeTick() {
  Lists& l = Get();
  l.fade.SendMessage(WM_TIMER, CFadeList::kAnimationTimer, 0);
  l.fade.UpdateWindow();
}

int scrollDirection = 1;
void StartScroll() {
  Lists& l = Get();
  if (l.icons.ScrollAnimating()) return;
  if (l.icons.Scroll(scrollDirection) == 0) {
    scrollDirection = -scrollDirection;
    l.icons.Scroll(scrollDirection);
  }
}
void IconTick() {
  Lists& l = Get();
  l.icons.SendMessage(WM_TIMER, CIconList::kScrollTimer, 0);
  l.icons.UpdateWindow();
}

void Nothing() {}

void MemcpySurface() {
  Lists& l = Get();
  std::memcpy(l.to.data(), l.from.data(), kBytes);
}

template <void (*Run)(), int kShown, void (*Prepare)() = Nothing>
void BM_List(benchmark::State& state) {
  Lists& l = Get();
  CWnd* shown[] = {&l.list, &l.fade, &l.icons, &l.list};
  l.Show(shown[kShown]);
  for (auto _ : state) {
    if (Prepare != Nothing) {
      state.PauseTiming();
      Prepare();
      state.ResumeTiming();
    }
    Run();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_List<DownKey, 0>)->Name("list_down_1000_rows_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<FadeTick, 1, StartFade>)->Name("fade_list_tick_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<IconTick, 2, StartScroll>)->Name("icon_list_tick_1080p")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_List<MemcpySurface, 3>)->Name("memcpy_1080p")->Unit(benchmark::kMillisecond);

// Milliseconds per run, the preparation between runs left out.
double Milliseconds(void (*run)(), void (*prepare)() = Nothing) {
  std::chrono::steady_clock::duration spent{};
  for (int i = 0; i < 20; ++i) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    run();
    benchmark::ClobberMemory();
    spent += std::chrono::steady_clock::now() - start;
  }
  return std::chrono::duration<double, std::milli>(spent).count() / 20;
}

// Best of interleaved rounds, so frequency changes hit all sides alike; run from main, while the
// window system is still up.
void PrintRatios() {
  Lists& l = Get();
  double down = 1e9, fade = 1e9, icon = 1e9, copy = 1e9;
  for (int round = 0; round < 3; ++round) {
    l.Show(&l.list);
    down = std::min(down, Milliseconds(DownKey));
    l.Show(&l.fade);
    fade = std::min(fade, Milliseconds(FadeTick, StartFade));
    l.Show(&l.icons);
    icon = std::min(icon, Milliseconds(IconTick, StartScroll));
    copy = std::min(copy, Milliseconds(MemcpySurface));
  }
  std::printf("1920x1080 list Down with repaint %.2f ms, memcpy of the surface %.2f ms: ratio %.1f; %.0f%% of a %.0f ms key repeat\n",
              down, copy, down / copy, 100.0 * down / kKeyRepeatMs, kKeyRepeatMs);
  std::printf("1920x1080 fade-list tick %.2f ms: ratio %.1f; icon-list tick %.2f ms: ratio %.1f (ticks every 30 ms)\n", fade,
              fade / copy, icon, icon / copy);
  std::printf("fade-list tick %.2f ms: %.2f x the %.0f ms limit; icon-list tick %.2f ms: %.2f x the limit\n", fade,
              fade / kTickLimitMs, kTickLimitMs, icon, icon / kTickLimitMs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
