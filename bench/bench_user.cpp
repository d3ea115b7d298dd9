// The window system against plain peers: messages posted and dispatched through a thread's
// queue against a bare mutex-and-condition queue, and composing a full screen of 30 windows
// against a memcpy of the frame. Ratios print at exit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/message.h"
#include "platform/user/paint.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"

namespace {

// Both queue benchmarks move this many messages per iteration, so their rates compare directly.
// The consumer loops count up to the same number the producer sends.
constexpr int kMessages = 10000;

// Each benchmark stores its rate here, and the destructor of the one global object prints at exit.
// A later run of the same benchmark overwrites the earlier rate. A pair prints only when both
// halves are above zero, so filtering out one benchmark drops its line and avoids a division by
// zero.
struct Rates {
  double queue = 0, bare = 0, compose = 0, copy = 0;
  ~Rates() {
    if (queue > 0 && bare > 0)
      std::printf("messages/s: window queue %.0f, mutex+condition queue %.0f, ratio %.2f\n", queue, bare, queue / bare);
    if (compose > 0 && copy > 0)
      std::printf("frames/s: compose 1920x1080 of 30 windows %.1f, memcpy of the frame %.1f, ratio %.3f\n", compose,
                  copy, compose / copy);
  }
} rates;

// Converts to seconds as a double, so fractions survive: 10000 messages in 0.5 s give 20000.
double PerSecond(std::chrono::steady_clock::duration elapsed, double count) {
  return count / std::chrono::duration<double>(elapsed).count();
}

// The window's user data holds a pointer to the caller's counter, so it must be set before the
// first WM_USER arrives. The increment needs no lock because it runs on the thread that
// dispatches.
LRESULT CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    ++*reinterpret_cast<int64_t*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The counter must outlive the window, since the window keeps only its address.
HWND CountingWindow(int64_t* counter) {
  // A function-local static registers the class once, however often the benchmark function is
  // entered.
  static bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = u"BenchCounter";
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
  HWND hwnd = CreateWindowExW(0, u"BenchCounter", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(counter));
  return hwnd;
}

// A producer thread posts; the window's thread gets and dispatches.
void BM_PostAndDispatchAcrossThreads(benchmark::State& state) {
  int64_t handled = 0;
  HWND hwnd = CountingWindow(&handled);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::thread producer([hwnd] {
      for (int i = 0; i < kMessages; ++i) PostMessageW(hwnd, WM_USER, 0, 0);
    });
    MSG msg;
    for (int i = 0; i < kMessages && GetMessageW(&msg, nullptr, 0, 0) > 0; ++i) DispatchMessageW(&msg);
    // Joining inside the loop leaves no producer posting into the next iteration or to a destroyed
    // window. Thread start and join are timed here and in the peer benchmark alike.
    producer.join();
  }
  rates.queue = PerSecond(std::chrono::steady_clock::now() - start, static_cast<double>(state.iterations()) * kMessages);
  state.SetItemsProcessed(state.iterations() * kMessages);
  DestroyWindow(hwnd);
}
// Wall time is used because the work is spread over two threads.
BENCHMARK(BM_PostAndDispatchAcrossThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same through the plainest queue: a deque under a mutex with a condition variable.
void BM_MutexConditionQueue(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<MSG> queue;
  int64_t handled = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::thread producer([&] {
      for (int i = 0; i < kMessages; ++i) {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(MSG{nullptr, WM_USER, 0, 0, 0, {}});
        ready.notify_one();
      }
    });
    for (int i = 0; i < kMessages; ++i) {
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate covers a message queued before the wait began as well as spurious wakeups.
      ready.wait(lock, [&] { return !queue.empty(); });
      MSG msg = queue.front();
      queue.pop_front();
      // Unlocking before the message is counted lets the producer push meanwhile.
      lock.unlock();
      handled += msg.message == WM_USER;
    }
    producer.join();
  }
  benchmark::DoNotOptimize(handled);
  rates.bare = PerSecond(std::chrono::steady_clock::now() - start, static_cast<double>(state.iterations()) * kMessages);
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_MutexConditionQueue)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fills the client area with the colour kept in the window's user data, so one class serves
// windows of different colours. BeginPaint and EndPaint validate the window; without them WM_PAINT
// would keep coming.
LRESULT SolidProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
    FillRect(dc, &rc, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A full-screen window with 30 children, and a layered window over it: what a page paints.
void BM_ComposeScreen(benchmark::State& state) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = SolidProc;
  wc.lpszClassName = u"BenchSolid";
  RegisterClassExW(&wc);
  HWND top = CreateWindowExW(0, u"BenchSolid", u"", WS_POPUP | WS_VISIBLE, 0, 0, 1920, 1080, nullptr, nullptr,
                             nullptr, nullptr);
  SetWindowLongPtrW(top, GWLP_USERDATA, RGB(20, 20, 40));
  // Six columns by five rows: child 29 lands at (1550, 840) and ends at (1850, 1040), inside the
  // 1920x1080 parent. Its colour is RGB(232, 100, 55), still within byte range.
  for (int i = 0; i < 30; ++i) {
    HWND child = CreateWindowExW(0, u"BenchSolid", u"", WS_CHILD | WS_VISIBLE, (i % 6) * 310, (i / 6) * 210, 300, 200,
                                 top, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(child, GWLP_USERDATA, RGB(i * 8, 100, 200 - i * 5));
  }
  HWND osd = CreateWindowExW(WS_EX_LAYERED, u"BenchSolid", u"", WS_POPUP | WS_VISIBLE, 200, 800, 1500, 200, nullptr,
                             nullptr, nullptr, nullptr);
  SetWindowLongPtrW(osd, GWLP_USERDATA, RGB(255, 0, 255));
  SetLayeredWindowAttributes(osd, RGB(255, 0, 255), 200, LWA_COLORKEY | LWA_ALPHA);
  // Painting is done before the clock starts, once all colours are set, so the loop times
  // composition alone.
  PaintPending();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(ComposeScreen());
  rates.compose = PerSecond(std::chrono::steady_clock::now() - start, static_cast<double>(state.iterations()));
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
  // The layered window has no parent, so it is destroyed separately; the 30 children go with the
  // top window.
  DestroyWindow(osd);
  DestroyWindow(top);
}
BENCHMARK(BM_ComposeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyFrame(benchmark::State& state) {
  // 1920 x 1080 pixels of 4 bytes make 8,294,400 bytes, the same frame size the compose benchmark
  // reports.
  std::vector<uint32_t> from(1920 * 1080, 0xFF102030u), to(1920 * 1080);
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
    // Together with the clobber below, this keeps the optimiser from dropping a copy whose result
    // is never read.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  rates.copy = PerSecond(std::chrono::steady_clock::now() - start, static_cast<double>(state.iterations()));
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 4);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
