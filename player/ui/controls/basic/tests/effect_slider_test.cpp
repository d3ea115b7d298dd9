// The slider driven by SendInput: a press on the channel jumps, a drag past both ends stops at
// the range's ends, SetPos from the owner is ignored while the user drags.
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "player/ui/controls/basic/effect_slider.h"
#include "player/ui/controls/tests/input_pump.h"

namespace effect_slider_test {

namespace {

void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"SliderParent";
  RegisterClassExW(&wc);
}

class Parent : public CWnd {
 public:
  std::vector<std::pair<int, int>> scrolls;  // code, position
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_HSCROLL) scrolls.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

CBitmap* Image(int w, int h) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(w * h), 0xFF808080u);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}

// A slider 420 x 40 on screen at (100, 200), design 210 x 20 (scale 2), thumb 10 x 20: the
// channel runs 5..205 in design units, 110..510 on screen.
class EffectSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"SliderParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
    slider_.SetDesignSize(210, 20);
    slider_.SetStateBitmap(0, Image(200, 20));
    slider_.SetStateBitmap(1, Image(200, 20));
    slider_.SetStateBitmap(2, Image(10, 20));
    ASSERT_TRUE(slider_.CreateEx(0, u"SliderParent", u"", WS_CHILD | WS_VISIBLE, CRect(100, 200, 520, 240), &parent_, 6));
    slider_.SetPos(0);
  }
  void TearDown() override {
    slider_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  int ThumbCentre() const {
    const RECT r = slider_.GetThumbRect();
    return (r.left + r.right) / 2;
  }

  Parent parent_;
  CEffectSlider slider_{nullptr};
};

TEST_F(EffectSliderTest, PressOnTheChannelJumps) {
  EXPECT_EQ(ThumbCentre(), 5);
  MoveTo(310, 220);  // design x 105: the middle
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(slider_.GetPos(), 50);
  EXPECT_EQ(ThumbCentre(), 105);
  Mouse(MOUSEEVENTF_LEFTUP);
  ASSERT_EQ(parent_.scrolls.size(), 3u);
  EXPECT_EQ(parent_.scrolls[0], std::make_pair(SB_THUMBTRACK, 50));
  EXPECT_EQ(parent_.scrolls[1], std::make_pair(SB_THUMBPOSITION, 50));
  EXPECT_EQ(parent_.scrolls[2], std::make_pair(SB_ENDSCROLL, 0));
}

TEST_F(EffectSliderTest, DragPastBothEndsStopsAtTheRangeAndIgnoresSetPos) {
  MoveTo(110, 220);  // on the thumb at the minimum
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(slider_.Dragging());
  MoveTo(630, 220);  // past the right end
  EXPECT_EQ(slider_.GetPos(), 100);
  EXPECT_EQ(slider_.GetThumbRect().right, 210);
  slider_.SetPos(30);  // the owner's periodic update loses to the drag
  EXPECT_EQ(slider_.GetPos(), 100);
  MoveTo(5, 220);  // past the left end
  EXPECT_EQ(slider_.GetPos(), 0);
  EXPECT_EQ(slider_.GetThumbRect().left, 0);
  MoveTo(2, 220);  // further left: already there, nothing sent
  const size_t sent = parent_.scrolls.size();
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(parent_.scrolls.size(), sent + 2);
  EXPECT_EQ(parent_.scrolls[0], std::make_pair(SB_THUMBTRACK, 100));
  EXPECT_EQ(parent_.scrolls[1], std::make_pair(SB_THUMBTRACK, 0));
  slider_.SetPos(30);
  EXPECT_EQ(slider_.GetPos(), 30);
  EXPECT_EQ(ThumbCentre(), 5 + 200 * 30 / 100);
}

TEST_F(EffectSliderTest, EmptyRangePutsTheThumbAtTheChannelStart) {
  slider_.SetRange(10, 10, TRUE);
  slider_.SetPos(10);
  EXPECT_EQ(slider_.GetThumbRect().left, slider_.GetChannelRect().left);
}

}  // namespace

}  // namespace effect_slider_test
