// The turning dish on the virtual clock: the frames a folder holds, the 50 ms cycle, the still
// picture, the mirrored paint and the aspect's scale, read back from the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/screen.h"
#include "platform/win32/clock.h"
#include "player/pages/scan/dish/motor_animate_wnd.h"
#include "player/ui/controls/tests/input_pump.h"

namespace motor_animate_wnd_test {

namespace {

// Windows made at (100, 100) in this size cover x 100 to 139 and y 100 to 119, so the probe at
// (110, 110) lies in the left half.
constexpr int kW = 40, kH = 20;

// A PNG whose left half is `left` and right half `right` (0xRRGGBB).
void WriteHalves(const std::filesystem::path& path, uint32_t left, uint32_t right, int w = kW, int h = kH) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  // The negative height makes the bitmap top-down, so row y begins at p[y * w] and the first row
  // is the top one.
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(bitmap);
  auto* p = static_cast<uint32_t*>(bits);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[y * w + x] = 0xFF000000u | (x < w / 2 ? left : right);
  ASSERT_TRUE(GdiSavePng(bitmap, path.string(), false)) << path;
  DeleteObject(bitmap);
}

// Red tells the frame number and blue stays fixed: frame 2 is 0x2800C0. With no green in it, no
// frame can be taken for the green still picture or the grey parent. Red fits its byte up to frame
// 12 (240).
uint32_t FrameColour(int n) { return static_cast<uint32_t>(20 * n) << 16 | 0x0000C0u; }
// COLORREF keeps red in the low byte, the reverse of 0xRRGGBB: 0x2800C0 becomes RGB(40, 0, 192).
COLORREF Ref(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

void RegisterDishParent() {
  // A window class name can be registered once per process, while SetUp runs for every test.
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // The parent paints itself one known grey, so a test can tell "nothing drawn here" from any
    // picture. The rectangle is just larger than the window; painting is clipped to it.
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
  wc.lpszClassName = u"DishParent";
  RegisterClassExW(&wc);
}

// Every test has its own picture folder, a virtual clock and a borderless parent at the screen's
// origin, so positions in the parent are also the screen positions that ScreenPixel reads.
class DishWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("CORVEXA_HEADLESS", "1", 1);
    folder_ = std::filesystem::temp_directory_path() / ("dish-frames-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    RegisterDishParent();
    ASSERT_TRUE(parent_.CreateEx(0, u"DishParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    Pump();
  }
  void TearDown() override {
    parent_.DestroyWindow();
    Pump();
    std::filesystem::remove_all(folder_);
  }
  // Writes `count` one-coloured frames from number `first`: (1, 3) gives 1.png to 3.png and no
  // 0.png. With `stop` false the still picture is left as it is, present or not.
  void WriteFrames(int first, int count, bool stop = true) {
    for (int n = first; n < first + count; ++n) WriteHalves(folder_ / (std::to_string(n) + ".png"), FrameColour(n), FrameColour(n));
    if (stop) WriteHalves(folder_ / "ReceiverStop.png", 0x00FF00, 0x00FF00);
  }
  CString Folder() const { return CString(folder_.string().c_str()); }
  bool Create(CMotorAnimateWnd& wnd, int w = kW, int h = kH) {
    if (!wnd.Create(nullptr, u"Loading", WS_CHILD | WS_VISIBLE, CRect(100, 100, 100 + w, 100 + h), &parent_, 3030)) return false;
    Paint();
    return true;
  }
  // Messages are handled first because they may invalidate the window; then the outstanding paint
  // is carried out, so the screen is up to date for ScreenPixel.
  void Paint() {
    Pump();
    PaintPending();
  }
  // Moves on by exactly one period and lets the timer message through. It does not force a paint,
  // so a test that reads pixels calls Paint afterwards.
  void Tick() {
    clock_.Advance(CMotorAnimateWnd::kPeriodMs);
    Pump();
  }

  VirtualClock clock_;
  std::filesystem::path folder_;
  CWnd parent_;
};

// Twelve frames make the range 0..11; each 50 ms tick shows the next and 11 is followed by 0;
// stopping shows the still picture and a new start goes on from the frame it stopped at.
TEST_F(DishWindowTest, FramesCycleEveryFiftyMillisecondsAndStopShowsTheStill) {
  WriteFrames(0, 12);
  CMotorAnimateWnd wnd(Folder());
  ASSERT_TRUE(wnd.LoadFrames());
  EXPECT_EQ(wnd.FrameCount(), 12u);
  EXPECT_EQ(wnd.FirstFrame(), 0);
  EXPECT_EQ(wnd.LastFrame(), 11);
  EXPECT_EQ(wnd.GetImageSize().cx, kW);
  EXPECT_EQ(wnd.GetImageSize().cy, kH);
  ASSERT_TRUE(Create(wnd));
  EXPECT_EQ(ScreenPixel(110, 110), RGB(0, 255, 0)) << "the still picture while standing";
  wnd.SetMirrored(false);
  ASSERT_NE(wnd.StartAnimation(), 0u);
  std::vector<int> seen;
  // The start itself shows frame 0, so the first tick gives 1, the eleventh 11, the twelfth wraps
  // to 0 and the fourteenth ends on 2.
  for (int i = 0; i < 14; ++i) {
    Tick();
    seen.push_back(wnd.CurrentFrame());
  }
  const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2};
  EXPECT_EQ(seen, expected);
  Paint();
  EXPECT_EQ(ScreenPixel(110, 110), Ref(FrameColour(2)));
  clock_.Advance(20);
  Pump();
  EXPECT_EQ(wnd.CurrentFrame(), 2) << "no step before 50 ms";
  wnd.StopAnimation();
  Paint();
  EXPECT_EQ(ScreenPixel(110, 110), RGB(0, 255, 0));
  Tick();
  EXPECT_EQ(wnd.CurrentFrame(), 2) << "a stopped dish keeps its frame";
  wnd.StartAnimation();
  Tick();
  EXPECT_EQ(wnd.CurrentFrame(), 3);
  // The window is destroyed while the animation still runs, so the checks below also cover the
  // ending of its timer.
  wnd.DestroyWindow();
  Pump();
  EXPECT_FALSE(wnd.IsAnimating());
  EXPECT_EQ(wnd.CurrentFrame(), 0) << "destroying the window goes back to the first frame";
}

// Mirrored, the frame is drawn flipped within the same place; the still picture never is.
TEST_F(DishWindowTest, MirroredFramesAreFlippedInPlace) {
  // The two halves differ because a one-coloured picture would look the same when flipped. With a
  // single frame the tick below stays on frame 0.
  WriteHalves(folder_ / "0.png", 0xFF0000, 0x0000FF);
  WriteHalves(folder_ / "ReceiverStop.png", 0xFF0000, 0x0000FF);
  CMotorAnimateWnd wnd(Folder());
  ASSERT_TRUE(wnd.LoadFrames());
  ASSERT_TRUE(Create(wnd));
  EXPECT_EQ(ScreenPixel(105, 110), RGB(255, 0, 0));
  EXPECT_EQ(ScreenPixel(135, 110), RGB(0, 0, 255));
  EXPECT_TRUE(wnd.Mirrored()) << "mirrored from the start";
  wnd.StartAnimation();
  Tick();
  Paint();
  EXPECT_EQ(ScreenPixel(105, 110), RGB(0, 0, 255)) << "flipped";
  EXPECT_EQ(ScreenPixel(135, 110), RGB(255, 0, 0));
  // x 98 is two pixels outside the window, where a flip about the wrong edge would land.
  EXPECT_EQ(ScreenPixel(98, 110), RGB(40, 40, 40)) << "nothing drawn left of the window";
  wnd.SetMirrored(false);
  // No tick comes between the change and the check, so the repaint is asked for here.
  wnd.Invalidate(TRUE);
  Paint();
  EXPECT_EQ(ScreenPixel(105, 110), RGB(255, 0, 0));
  wnd.StopAnimation();
}

// At 16:9 the picture fills 0.703125 of the window from its top left corner; other aspects have
// their factors and an unknown one keeps 1.0.
TEST_F(DishWindowTest, TheAspectScalesThePicture) {
  WriteFrames(0, 1);
  struct Aspect {
    int index;
    float scale;
  };
  // These factors are sums of powers of two (0.703125 is 45/64), so a float holds them exactly and
  // the test can compare with EXPECT_EQ.
  constexpr Aspect kAspects[] = {{0, 1.0f}, {1, 0.9375f}, {2, 0.703125f}, {3, 0.78125f}, {7, 1.0f}};
  for (const Aspect& aspect : kAspects) {
    CMotorAnimateWnd wnd(Folder());
    ASSERT_TRUE(wnd.LoadFrames());
    // The aspect is set before the window exists, so the first paint already uses it.
    wnd.SetAspectIndex(aspect.index);
    ASSERT_TRUE(Create(wnd, 128, 64));
    EXPECT_EQ(wnd.Scale(), aspect.scale) << aspect.index;
    // 128 x 64 times 0.703125 is exactly 90 x 45, with no rounding. Each outside probe crosses one
    // edge only: (92, 20) tests the width and (20, 47) the height.
    if (aspect.index == 2) {
      EXPECT_EQ(ScreenPixel(100 + 88, 100 + 43), RGB(0, 255, 0)) << "inside 90 x 45";
      EXPECT_NE(ScreenPixel(100 + 92, 100 + 20), RGB(0, 255, 0)) << "right of 90";
      EXPECT_NE(ScreenPixel(100 + 20, 100 + 47), RGB(0, 255, 0)) << "below 45";
    }
    // The next round puts its window in the same place, so this one has to be gone before those
    // pixels are read.
    wnd.DestroyWindow();
    Pump();
  }
}

// Frames numbered from 1 give no frame; without frame 0 or without the still picture the window
// paints nothing, turning or not, and reads nothing out of range.
TEST_F(DishWindowTest, MissingPicturesPaintNothing) {
  WriteFrames(1, 3);
  {
    CMotorAnimateWnd wnd(Folder());
    // LoadFrames succeeds even when it finds no frame, so its result alone does not say that there
    // is something to turn.
    ASSERT_TRUE(wnd.LoadFrames());
    EXPECT_EQ(wnd.FrameCount(), 0u);
    ASSERT_TRUE(wnd.Create(nullptr, u"Loading", WS_CHILD | WS_VISIBLE, CRect(100, 100, 140, 120), &parent_, 3030));
    wnd.StartAnimation();
    // Two ticks step the animation with an empty range, where a careless wrap would index a frame
    // that does not exist.
    Tick();
    Tick();
    Paint();
    EXPECT_EQ(ScreenPixel(110, 110), RGB(40, 40, 40));
    wnd.StopAnimation();
    Paint();
    EXPECT_EQ(ScreenPixel(110, 110), RGB(0, 255, 0)) << "the still picture is there";
  }
  std::filesystem::remove(folder_ / "ReceiverStop.png");
  // The false keeps the still picture from being written again, so now 0.png to 3.png exist
  // without it.
  WriteFrames(0, 1, false);
  CMotorAnimateWnd wnd(Folder());
  ASSERT_TRUE(wnd.LoadFrames());
  EXPECT_FALSE(wnd.HasStopImage());
  // The size is that of the still picture: it is 0 here although frame 0 is on disk.
  EXPECT_EQ(wnd.GetImageSize().cx, 0);
  // This window stands at x 200, clear of the place the first one painted.
  ASSERT_TRUE(wnd.Create(nullptr, u"Loading", WS_CHILD | WS_VISIBLE, CRect(200, 100, 240, 120), &parent_, 3030));
  Paint();
  EXPECT_EQ(ScreenPixel(210, 110), RGB(40, 40, 40));
  wnd.StartAnimation();
  Tick();
  Paint();
  EXPECT_EQ(ScreenPixel(210, 110), RGB(40, 40, 40));
}

}  // namespace

}  // namespace motor_animate_wnd_test
