// The page scroll bar driven by SendInput on the virtual clock: thumb length for each range,
// the 250 then 100 ms repeat, raw drag differences, hover codes and their colours.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/combo/vyl_scroll_ctrl.h"
#include "player/ui/controls/tests/input_pump.h"

namespace vyl_scroll_ctrl_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ScrollParent";
  RegisterClassExW(&wc);
}

class Parent : public CWnd {
 public:
  std::vector<std::pair<int, LPARAM>> scrolls;  // code, lParam
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_VSCROLL) scrolls.emplace_back(LOWORD(wParam), lParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

CBitmap* Image(int w, int h, DWORD color = 0xFF3060A0u) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(w * h), color);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}

// The bar 25 x 500 at (100, 50) on screen, scale 1; arrows 25 x 40, so the track runs 40..460.
class VylScrollCtrlTest : public ::testing::Test {
 protected:
  static constexpr int kLeft = 100;
  static constexpr int kTop = 50;
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ScrollParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 700), nullptr, 0));
    bar_.SetDesignSize(25, 500);
    bar_.SetStateBitmap(0, Image(25, 40));
    bar_.SetStateBitmap(4, Image(25, 40));
    ASSERT_TRUE(bar_.Create(WS_CHILD | WS_VISIBLE, CRect(kLeft, kTop, kLeft + 25, kTop + 500), &parent_, 3729));
    const int total = 4200;  // thumb 420 * 420 / 4200 = 42
    const int minimum = 0;
    bar_.SetScrollRange(&minimum, &total);
    const int step = 10;
    bar_.SetLineStep(&step);
  }
  void TearDown() override {
    Mouse(MOUSEEVENTF_LEFTUP);
    bar_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  void At(int designY) { MoveTo(kLeft + 12, kTop + designY); }
  int ThumbTop() const { return bar_.ThumbRect().top; }

  VirtualClock clock_;
  Parent parent_;
  CVylScrollCtrl bar_{nullptr};
};

TEST_F(VylScrollCtrlTest, ThumbLengthFollowsTheVisibleShare) {
  struct Case {
    int total;
    int length;
    const char* why;
  };
  constexpr Case kCases[] = {
      {420, 420, "a total as tall as the track: the whole track"},
      {840, 210, "twice the track: half"},
      {1000000, 15, "a huge total: the minimum"},
      {0, 420, "an empty range: the whole track, no division by zero"},
      {-30, 420, "a negative total: the whole track"},
      {200, 420, "a total below the track: never longer than the track"},
  };
  for (const Case& c : kCases) {
    const int minimum = 0;
    bar_.SetScrollRange(&minimum, &c.total);
    const RECT thumb = bar_.ThumbRect();
    EXPECT_EQ(thumb.top, 40) << c.why;
    EXPECT_EQ(thumb.bottom - thumb.top, c.length) << c.why;
    EXPECT_EQ(bar_.PageUpRect().bottom, thumb.top) << c.why;
    EXPECT_EQ(bar_.PageDownRect().top, thumb.bottom) << c.why;
    int readMinimum = -1, readTotal = -1;
    bar_.GetScrollRange(&readMinimum, &readTotal);
    EXPECT_EQ(readTotal, c.total) << c.why;
  }
}

TEST_F(VylScrollCtrlTest, EmptyRangeThumbDoesNotMove) {
  const int minimum = 0;
  const int total = 0;
  bar_.SetScrollRange(&minimum, &total);
  At(480);  // the down arrow
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(ThumbTop(), 40);
  At(200);  // on the thumb, which fills the track
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(bar_.Dragging());
  At(400);
  EXPECT_EQ(ThumbTop(), 40);
  EXPECT_EQ(bar_.ThumbRect().bottom, 460);
}

// A held arrow steps at once, again 350 ms later, then every 100 ms until released.
TEST_F(VylScrollCtrlTest, HeldArrowRepeatsAfter250ThenEvery100Ms) {
  struct Step {
    int advanceMs;
    int steps;
  };
  constexpr Step kScript[] = {{0, 1}, {249, 1}, {1, 1}, {99, 1}, {1, 2}, {100, 3}, {100, 4}, {50, 4}, {50, 5}};
  At(480);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  int elapsed = 0;
  for (const Step& s : kScript) {
    clock_.Advance(static_cast<uint64_t>(s.advanceMs));
    Pump();
    elapsed += s.advanceMs;
    EXPECT_EQ(ThumbTop(), 40 + 10 * s.steps) << "at " << elapsed << " ms";
  }
  Mouse(MOUSEEVENTF_LEFTUP);
  clock_.Advance(1000);
  Pump();
  EXPECT_EQ(ThumbTop(), 90);
  EXPECT_TRUE(parent_.scrolls.empty());  // arrow steps tell the parent nothing
}

TEST_F(VylScrollCtrlTest, DragPastBothEndsPostsTheRawMovement) {
  At(60);  // on the thumb (40..82)
  Mouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(bar_.Dragging());
  At(660);  // 600 down: far past the end of the travel
  EXPECT_EQ(ThumbTop(), 460 - 42);
  At(0);  // 660 up: past the top
  EXPECT_EQ(ThumbTop(), 40);
  At(60);
  EXPECT_EQ(ThumbTop(), 100);
  At(-20 + 40);  // back to 20: the thumb follows the raw movement from where it stands
  EXPECT_EQ(ThumbTop(), 60);
  Mouse(MOUSEEVENTF_LEFTUP);  // released at 20, above the thumb: no position
  Pump();
  const std::vector<std::pair<int, LPARAM>> expected = {
      {SB_THUMBTRACK, 600}, {SB_THUMBTRACK, -660}, {SB_THUMBTRACK, 60}, {SB_THUMBTRACK, -40}};
  EXPECT_EQ(parent_.scrolls, expected);
  // A release over the thumb reports where it ended.
  parent_.scrolls.clear();
  At(70);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  Pump();
  ASSERT_EQ(parent_.scrolls.size(), 1u);
  EXPECT_EQ(parent_.scrolls[0], std::make_pair(SB_THUMBPOSITION, static_cast<LPARAM>(70)));
}

TEST_F(VylScrollCtrlTest, HoverCodesReplaceTheHighlights) {
  struct Case {
    int y;
    WORD word;
  };
  constexpr Case kCases[] = {{60, 8}, {10, 1}, {490, 2}, {300, 3}, {70, 8}, {20, 1}};
  for (const Case& c : kCases) {
    At(c.y);
    EXPECT_EQ(bar_.HighlightWord(), c.word) << "y " << c.y;
  }
  // A page press lights its area and steps five lines; a release there toggles it off.
  At(300);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(bar_.HighlightWord() & CVylScrollCtrl::kPageDownPressed, CVylScrollCtrl::kPageDownPressed);
  EXPECT_EQ(ThumbTop(), 90);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(bar_.HighlightWord() & CVylScrollCtrl::kPageDownPressed, 0);
  // Pressed, then moved: the hover code replaced the highlight.
  Mouse(MOUSEEVENTF_LEFTDOWN);
  At(301);
  EXPECT_EQ(bar_.HighlightWord(), CVylScrollCtrl::kHoverPage);
}

TEST_F(VylScrollCtrlTest, HoveredThumbIsYellowAndGreyAgainOffIt) {
  auto thumbPixel = [&] {
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(25, 500, 1, 32, nullptr);
    CBitmap* old = mem.SelectObject(&bitmap);
    bar_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
    const COLORREF c = mem.GetPixel(12, 60);
    mem.SelectObject(old);
    return c;
  };
  At(60);
  EXPECT_EQ(thumbPixel(), RGB(255, 255, 0));
  At(10);
  EXPECT_EQ(thumbPixel(), RGB(200, 200, 200));
}

}  // namespace

}  // namespace vyl_scroll_ctrl_test
