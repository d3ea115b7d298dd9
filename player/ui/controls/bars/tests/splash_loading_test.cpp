// The start-up animation run through its modal loop while another thread moves the virtual
// clock: each tick shows the next frame, the last is followed by a 500 ms fade, a click or a key
// release ends it at once; the frame series ends at a gap, a damaged or oversized frame and at
// 9999. The busy indicator's pulse and turn on the clock, and its picture on the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/screen.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "player/ui/controls/bars/loading_wnd.h"
#include "player/ui/controls/bars/splash_wnd.h"
#include "player/ui/controls/tests/input_pump.h"

namespace splash_loading_test {

namespace {

// A solid PNG of one colour (0xRRGGBB) through the drawing layer's writer.
void WritePng(const std::string& path, int w, int h, uint32_t rgb) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(bitmap);
  auto* p = static_cast<uint32_t*>(bits);
  for (int i = 0; i < w * h; ++i) p[i] = 0xFF000000u | rgb;
  ASSERT_TRUE(GdiSavePng(bitmap, path, false)) << path;
  DeleteObject(bitmap);
}

std::string FrameName(const std::string& folder, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/%04d.png", n);
  return folder + name;
}

uint32_t FrameColour(int n) { return static_cast<uint32_t>(n * 5) << 16 | static_cast<uint32_t>(255 - n * 5); }

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/splash_XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
  CString Wide() const { return CString(Utf8ToUtf16(path).c_str()); }
  std::string path;
};

// Moves the virtual clock a millisecond at a time while the test's thread runs a modal loop.
class ClockPusher {
 public:
  explicit ClockPusher(VirtualClock& clock)
      : thread_([this, &clock] {
          while (!stop_) {
            clock.Advance(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        }) {}
  ~ClockPusher() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Records the frame on show after each tick of the animation, and clicks or releases a key at a
// chosen tick.
class RecordingSplash : public CSplashWnd {
 public:
  std::vector<size_t> ticks;
  std::vector<COLORREF> printed;
  uint64_t finalTickAt = 0;
  size_t clickAtTick = 0;
  size_t keyAtTick = 0;
  uint64_t endedAt = 0;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_TIMER || wParam != kFrameTimerId || !Running()) {
      const bool ending = Running() && (message == WM_LBUTTONUP || message == WM_KEYUP);
      LRESULT result = CSplashWnd::WindowProc(message, wParam, lParam);
      if (ending && !Running()) endedAt = ClockTickMs();
      return result;
    }
    if (Current() + 1 >= FrameCount()) finalTickAt = ClockTickMs();
    const LRESULT result = CSplashWnd::WindowProc(message, wParam, lParam);
    ticks.push_back(Current());
    printed.push_back(PrintedCentre());
    RECT r;
    GetWindowRect(&r);
    if (ticks.size() == clickAtTick) SendMouseClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (ticks.size() == keyAtTick) SendKeyStroke(VK_ESCAPE);
    return result;
  }
  COLORREF PrintedCentre() {
    const SIZE size = FrameSize();
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(screen, bitmap);
    SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(screen), 0);
    const COLORREF c = GetPixel(screen, size.cx / 2, size.cy / 2);
    SelectObject(screen, old);
    DeleteObject(bitmap);
    DeleteDC(screen);
    return c;
  }
};

COLORREF Ref(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

// Forty frames: one a tick in order, the last shown once more, then a 500 ms fade that leaves
// the window hidden; the zoom opened it first.
TEST(Splash, FortyFramesThenAFade) {
  Folder folder;
  for (int n = 1; n <= 40; ++n) WritePng(FrameName(folder.path, n), 64, 36, FrameColour(n));
  VirtualClock clock;
  RecordingSplash splash;
  const uint64_t start = ClockTickMs();
  {
    ClockPusher pusher(clock);
    splash.Show(folder.Wide(), 2999, nullptr);
  }
  const uint64_t end = ClockTickMs();
  ASSERT_EQ(splash.FrameCount(), 40u);
  std::vector<size_t> expected;
  for (size_t i = 1; i < 40; ++i) expected.push_back(i);
  expected.push_back(39);
  EXPECT_EQ(splash.ticks, expected);
  for (size_t i = 0; i < splash.printed.size(); ++i) {
    EXPECT_EQ(splash.printed[i], Ref(FrameColour(static_cast<int>(splash.ticks[i]) + 1))) << "tick " << i;
  }
  EXPECT_GE(end - splash.finalTickAt, CSplashWnd::kFadeMs) << "the fade";
  EXPECT_GE(end - start, CSplashWnd::kZoomMs + 40 * CSplashWnd::kFramePeriodMs + CSplashWnd::kFadeMs);
  EXPECT_FALSE(splash.IsWindowVisible()) << "faded out";
  RECT r;
  splash.GetWindowRect(&r);
  EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 64) / 2);
  EXPECT_EQ(r.bottom - r.top, 36);
}

// A click (its button release) or a key release ends the animation at once: no more frames and
// no fade, the window still shown.
TEST(Splash, ClickOrKeyEndsAtOnce) {
  Folder folder;
  for (int n = 1; n <= 40; ++n) WritePng(FrameName(folder.path, n), 64, 36, FrameColour(n));
  for (int how = 0; how < 2; ++how) {
    VirtualClock clock;
    RecordingSplash splash;
    (how == 0 ? splash.clickAtTick : splash.keyAtTick) = 5;
    {
      ClockPusher pusher(clock);
      splash.Show(folder.Wide(), 2999, nullptr);
    }
    const uint64_t end = ClockTickMs();
    EXPECT_EQ(splash.ticks.size(), 5u) << (how == 0 ? "click" : "key");
    EXPECT_NE(splash.endedAt, 0u) << (how == 0 ? "click" : "key");
    EXPECT_LT(end - splash.endedAt, CSplashWnd::kFadeMs) << "no fade";
    EXPECT_TRUE(splash.IsWindowVisible());
    splash.DestroyWindow();
    Pump();
  }
}

// Without 0001.png nothing is shown, even with 0002.png there.
TEST(Splash, NoneWithoutTheFirstFrame) {
  Folder folder;
  WritePng(FrameName(folder.path, 2), 64, 36, 0xFF0000);
  CSplashWnd splash;
  splash.Show(folder.Wide(), 2999, nullptr);
  EXPECT_EQ(splash.m_hWnd, nullptr);
  EXPECT_EQ(splash.FrameCount(), 0u);
}

// The window takes the last frame's size; each frame is drawn at that size from its corner.
TEST(Splash, WindowTakesTheLastFramesSize) {
  Folder folder;
  WritePng(FrameName(folder.path, 1), 100, 50, 0x00FF00);
  WritePng(FrameName(folder.path, 2), 120, 60, 0x0000FF);
  VirtualClock clock;
  RecordingSplash splash;
  {
    ClockPusher pusher(clock);
    splash.Show(folder.Wide(), 2999, nullptr);
  }
  RECT r;
  splash.GetWindowRect(&r);
  EXPECT_EQ(r.right - r.left, 120);
  EXPECT_EQ(r.bottom - r.top, 60);
  EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 60) / 2);
}

// The series ends at the first frame that is missing, does not decode, or is larger than
// 8192 either way; 0001 to 9999 at most.
TEST(Splash, FrameSeriesEnds) {
  struct Case {
    const char* what;
    int good;     // frames 1..good written whole
    int next;     // what frame good + 1 is: 0 none, 1 damaged, 2 too wide, 3 too tall, 4 8192 wide (fine)
    size_t count;
  };
  static constexpr Case kCases[] = {{"a gap", 3, 0, 3},         {"damaged bytes", 2, 1, 2},
                                    {"8193 wide", 1, 2, 1},      {"8193 tall", 1, 3, 1},
                                    {"8192 wide is a frame", 1, 4, 2}};
  for (const Case& c : kCases) {
    Folder folder;
    for (int n = 1; n <= c.good; ++n) WritePng(FrameName(folder.path, n), 8, 8, FrameColour(n));
    const std::string next = FrameName(folder.path, c.good + 1);
    if (c.next == 1) std::ofstream(next) << "\x89PNG\r\n\x1a\nnot really";
    if (c.next == 2 || c.next == 4) WritePng(next, c.next == 2 ? 8193 : 8192, 1, 0xFFFFFF);
    if (c.next == 3) WritePng(next, 1, 8193, 0xFFFFFF);
    WritePng(FrameName(folder.path, c.good + 2), 8, 8, 0);  // never reached past the end
    if (c.next == 4) std::remove(FrameName(folder.path, c.good + 2).c_str());
    EXPECT_EQ(CSplashWnd::LoadFrames(folder.Wide()).size(), c.count) << c.what;
  }
  // 9999 frames at most: 10000.png is not a frame.
  Folder many;
  WritePng(FrameName(many.path, 1), 1, 1, 0x808080);
  for (int n = 2; n <= 9999; ++n) ASSERT_EQ(link(FrameName(many.path, 1).c_str(), FrameName(many.path, n).c_str()), 0);
  ASSERT_EQ(link(FrameName(many.path, 1).c_str(), (many.path + "/10000.png").c_str()), 0);
  EXPECT_EQ(CSplashWnd::LoadFrames(many.Wide()).size(), 9999u);
}

// The splash shows again later in the same run.
TEST(Splash, ShowsASecondTime) {
  Folder folder;
  for (int n = 1; n <= 3; ++n) WritePng(FrameName(folder.path, n), 16, 16, FrameColour(n));
  for (int run = 0; run < 2; ++run) {
    VirtualClock clock;
    RecordingSplash splash;
    {
      ClockPusher pusher(clock);
      splash.Show(folder.Wide(), 2999, nullptr);
    }
    EXPECT_EQ(splash.ticks.size(), 3u) << "run " << run;
  }
}

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT all{0, 0, 4000, 4000};
      HBRUSH grey = CreateSolidBrush(RGB(40, 40, 40));
      FillRect(dc, &all, grey);
      DeleteObject(grey);
      EndPaint(h, &ps);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"LoadingParent";
  RegisterClassExW(&wc);
}

// A premultiplied image of the indicator's size: clear, with an opaque square where asked.
CBitmap* Image(int side, RECT square, uint32_t colour) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(side * side), 0);
  for (int y = square.top; y < square.bottom; ++y)
    for (int x = square.left; x < square.right; ++x) pixels[static_cast<size_t>(y * side + x)] = 0xFF000000u | colour;
  bitmap->CreateBitmap(side, side, 1, 32, pixels.data());
  return bitmap;
}

class LoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"LoadingParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    loading_.SetDesignSize(80, 80);
    const RECT none{0, 0, 0, 0};
    loading_.SetStateBitmap(0, Image(80, none, 0));
    loading_.SetStateBitmap(1, Image(80, none, 0));
    loading_.SetStateBitmap(2, Image(80, RECT{30, 30, 50, 50}, 0x0000FF));  // steady, in the middle
    loading_.SetStateBitmap(3, Image(80, RECT{10, 10, 30, 30}, 0xFF0000));  // spinning, upper left
    Pump();
    ASSERT_TRUE(loading_.CreateEx(0, u"LoadingParent", u"Loading", WS_CHILD | WS_VISIBLE | WS_DISABLED,
                                  CRect(160, 110, 240, 190), &parent_, 3030));
    PaintPending();
  }
  void TearDown() override {
    loading_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  void Tick() {
    clock_.Advance(CLoadingWnd::kPeriodMs);
    Pump();
  }
  VirtualClock clock_;
  CWnd parent_;
  CLoadingWnd loading_;
};

// The opacity runs 25, 35, ... 125, 125, 115, ... 25, 25, 35 and never leaves 25..125; the
// spinning images turn 0.2 a tick and start again after about 32 ticks.
TEST_F(LoadingTest, PulseStaysBetween25And125) {
  std::vector<int> seen;
  for (int i = 0; i < 60; ++i) {
    Tick();
    seen.push_back(std::abs(loading_.Pulse()));
    if (i == 30) {
      EXPECT_GT(loading_.Angle(), 6.0f);
    }
    if (i == 31) {
      EXPECT_EQ(loading_.Angle(), 0.0f);
    }
  }
  const std::vector<int> start = {35, 45, 55, 65, 75, 85, 95, 105, 115, 125, 125, 115, 105, 95,
                                  85, 75, 65, 55, 45, 35, 25,  25,  35,  45};
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 24), start);
  for (int a : seen) {
    EXPECT_GE(a, 25);
    EXPECT_LE(a, 125);
  }
}

// The steady still image stays in the middle; the spinning one turns around the centre: its
// square in the upper left comes to the upper right after a quarter turn (8 ticks, 1.6).
TEST_F(LoadingTest, SpinningImageTurnsAroundTheCentre) {
  auto red = [](COLORREF c) { return GetRValue(c) > 60 && GetBValue(c) < 60; };
  PaintPending();
  EXPECT_TRUE(red(ScreenPixel(160 + 20, 110 + 20))) << "upper left before turning";
  EXPECT_FALSE(red(ScreenPixel(160 + 60, 110 + 20)));
  EXPECT_GT(GetBValue(ScreenPixel(200, 150)), 60) << "the steady image in the middle";
  EXPECT_EQ(ScreenPixel(162, 188), RGB(40, 40, 40)) << "the page shows where the images are clear";
  for (int i = 0; i < 8; ++i) Tick();
  PaintPending();
  EXPECT_FALSE(red(ScreenPixel(160 + 20, 110 + 20)));
  EXPECT_TRUE(red(ScreenPixel(160 + 60, 110 + 20))) << "upper right after a quarter turn";
  EXPECT_GT(GetBValue(ScreenPixel(200, 150)), 60);
}

}  // namespace

}  // namespace splash_loading_test
