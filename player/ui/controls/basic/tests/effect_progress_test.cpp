// The progress bar: the filled width within its range, and the pattern's run and shimmer on
// the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/basic/effect_progress.h"
#include "player/ui/controls/tests/input_pump.h"

namespace effect_progress_test {

namespace {

// Measures a CEffectProgress by painting it into a memory bitmap and counting red columns, then
// steps its animation by moving a virtual clock by hand. The fixture gives the bar a solid red
// tile, so any red in the sampled row is fill. Time passes for the bar through Advance, and Pump
// then lets it react before its phase and alpha are read.
void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ProgressParent";
  RegisterClassExW(&wc);
}

class EffectProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ProgressParent", u"", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
    // Design size and window size match, so columns can be counted without scaling.
    bar_.SetDesignSize(216, 40);
    auto* tile = new CBitmap;
    std::vector<DWORD> red(10 * 20, 0xFFFF0000u);
    tile->CreateBitmap(10, 20, 1, 32, red.data());
    bar_.SetStateBitmap(1, tile);
    ASSERT_TRUE(bar_.CreateEx(0, u"ProgressParent", u"", WS_CHILD, CRect(0, 0, 216, 40), &parent_, 4));
  }
  void TearDown() override {
    bar_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  // The columns of row 20 with any red in them.
  std::pair<int, int> FilledColumns() {
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(216, 40, 1, 32, nullptr));
    CBitmap* old = mem.SelectObject(&bitmap);
    bar_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    // An empty bar returns {-1, 0}.
    int first = -1, count = 0;
    for (int x = 0; x < 216; ++x) {
      // GetPixel returns a COLORREF, whose low byte is red.
      if ((mem.GetPixel(x, 20) & 0xFF) != 0) {
        if (first < 0) first = x;
        ++count;
      }
    }
    mem.SelectObject(old);
    return {first, count};
  }

  // Declared first, so the clock exists before the bar and outlives it.
  VirtualClock clock_;
  CWnd parent_;
  CEffectProgress bar_;
};

// (W - 16) x (pos - min) / (max - min), clamped; nothing for an empty range.
TEST_F(EffectProgressTest, FillFollowsThePositionWithinTheRange) {
  struct Case {
    int min, max, pos, filled;
  };
  // The usable width is 216 - 16 = 200. For 100..200 at 150 that gives 200 * 50 / 100 = 100
  // columns, and 130 in 0..100 is held at 200.
  static constexpr Case kCases[] = {{0, 100, 50, 100}, {100, 200, 150, 100}, {100, 200, 100, 0},
                                    {0, 100, 130, 200}, {0, 100, -5, 0},      {7, 7, 7, 0},
                                    {0, 100, 100, 200}};
  for (const Case& c : kCases) {
    bar_.SetRange(c.min, c.max);
    bar_.SetPos(c.pos);
    const auto [first, count] = FilledColumns();
    EXPECT_EQ(count, c.filled) << c.min << ".." << c.max << " at " << c.pos;
    if (c.filled > 0) {
      // Half of the 16 spare columns lie to the left of the fill.
      EXPECT_EQ(first, 8);
    }
  }
}

TEST_F(EffectProgressTest, AnimationRunsThePatternAndShimmers) {
  bar_.StartAnimation();
  // Alpha falls by 25 a step to 130, climbs back to 255, then turns down again.
  const int expectedAlpha[] = {230, 205, 180, 155, 130, 155, 180, 205, 230, 255, 230};
  int phase = 0;
  for (int expected : expectedAlpha) {
    clock_.Advance(100);
    Pump();
    // The pattern moves 5 columns a step and wraps at the tile's width of 10, so the phase
    // alternates 5, 0, 5.
    phase = (phase + 5) % 10;
    EXPECT_EQ(bar_.Phase(), phase);
    EXPECT_EQ(bar_.Alpha(), expected);
  }
  bar_.StopAnimation();
  clock_.Advance(1000);
  Pump();
  // Still the table's last value, although ten more steps' worth of time has passed.
  EXPECT_EQ(bar_.Alpha(), 230);
}

}  // namespace

}  // namespace effect_progress_test
