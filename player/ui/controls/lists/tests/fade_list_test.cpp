// The fade list's sort animation on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/mfc/ui/cpaintdc.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/lists/fade_list.h"
#include "player/ui/controls/lists/tests/list_fixture.h"

namespace fade_list_test {

namespace {

class FadeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterListParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ListParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
    font_ = MakeFont(-26);
    list_.SetColumnCount(1);
    list_.SetColumn(0, u"Name", 280);
    list_.SetDesignSize(300, 270);
    list_.SetFont(font_.get());
    ASSERT_TRUE(list_.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 270), &parent_, 3));
    for (int i = 0; i < 4; ++i) {
      CString text;
      text.Format(u"Service %d", i);
      list_.InsertItem(i, text.GetString());
    }
    Pump();
  }
  void TearDown() override {
    if (list_.m_hWnd != nullptr) list_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  std::vector<int> Run() {
    std::vector<int> offsets;
    while (list_.Animating() && offsets.size() < 20) {
      clock_.Advance(30);
      Pump();
      offsets.push_back(list_.Animating() ? list_.Offset() : 0);
    }
    return offsets;
  }

  VirtualClock clock_;
  ListParent parent_;
  std::unique_ptr<CFont> font_;
  CFadeList list_;
};

// H = 270: the slide is 30 units; the offsets slow from 20 by 5 a tick and stop past 30.
TEST_F(FadeListTest, SortSlidesOnTheVirtualClockUntilPastANinthOfTheHeight) {
  struct Case {
    int hint, velocity;
    int offsets[3];
  };
  static constexpr Case kCases[] = {{-1, -20, {-15, -25, -30}}, {0, -20, {-15, -25, -30}}, {1, 20, {15, 25, 30}}};
  for (const Case& c : kCases) {
    list_.SortByColumn(0, c.hint);
    ASSERT_TRUE(list_.Animating()) << c.hint;
    EXPECT_EQ(list_.Velocity(), c.velocity);
    EXPECT_EQ(list_.Offset(), 0);
    const std::vector<int> offsets = Run();
    ASSERT_EQ(offsets.size(), 4u) << c.hint;  // the fourth tick (35) ends it
    for (int i = 0; i < 3; ++i) EXPECT_EQ(offsets[static_cast<size_t>(i)], c.offsets[i]) << c.hint << " tick " << i;
    EXPECT_FALSE(list_.Animating());
    EXPECT_EQ(list_.Offset(), 0);
  }
}

// Hint -1 brings the new order in from below: half way, the new rows' band lies a slide lower
// less the offset, blended over the old.
TEST_F(FadeListTest, NewOrderComesInFromBelowForADescendingHint) {
  list_.SetCurSel(0);
  list_.Invalidate(FALSE);
  list_.UpdateWindow();
  list_.SortByColumn(0, -1);
  clock_.Advance(30);
  Pump();
  ASSERT_EQ(list_.Offset(), -15);
  Printed mid(list_, 300, 270);
  // The old current row's blue band (5..51) moved up by 15; the new image's same band sits at
  // 30 - 15 = 15 below its place, mixed in at 15 * 255 / 30.
  const COLORREF top = mid.At(150, 2);
  EXPECT_GT(GetBValue(top), 100) << std::hex << top;  // mostly the old blue band
  Run();
  Printed after(list_, 300, 270);
  EXPECT_EQ(after.At(150, 10), RGB(0, 98, 243));  // the current index keeps its place
}

// A tick painted on the window (one pass over the pixels, straight onto the window's own) shows
// what the control prints (the two blends over a cleared bitmap), at every step of the slide, in
// its place on the parent and nowhere else.
TEST_F(FadeListTest, APaintedTickShowsWhatTheTwoBlendsGive) {
  list_.MoveWindow(40, 25, 300, 270);
  Pump();
  // A frame of the parent's own pixels around the list, which no tick may touch.
  constexpr COLORREF kParent = RGB(10, 200, 30);
  const RECT frame[] = {{0, 0, 400, 25}, {0, 25, 40, 295}, {340, 25, 400, 295}, {0, 295, 400, 320}};
  {
    CClientDC parent(&parent_);
    for (const RECT& r : frame) parent.FillSolidRect(&r, kParent);
  }
  list_.SortByColumn(0, 1);
  for (int step = 0; list_.Animating() && step < 4; ++step) {
    clock_.Advance(30);
    Pump();
    if (!list_.Animating()) break;
    list_.Invalidate(FALSE);
    list_.UpdateWindow();
    Printed printed(list_, 300, 270);
    CClientDC window(&list_);
    int wrong = 0;
    for (int y = 0; y < 270; y += 3) {
      for (int x = 0; x < 300; x += 7) {
        if (window.GetPixel(x, y) != printed.At(x, y) && wrong++ < 3) {
          ADD_FAILURE() << "offset " << list_.Offset() << " (" << x << ", " << y << "): " << std::hex
                        << window.GetPixel(x, y) << " printed " << printed.At(x, y);
        }
      }
    }
    CClientDC parent(&parent_);
    for (const RECT& r : frame) {
      for (int y = r.top; y < r.bottom; y += 2) {
        for (int x = r.left; x < r.right; x += 3) {
          if (parent.GetPixel(x, y) != kParent && wrong++ < 6) ADD_FAILURE() << "parent touched at (" << x << ", " << y << ")";
        }
      }
    }
  }
}

TEST_F(FadeListTest, SortWithoutAWindowDoesNotAnimate) {
  CFadeList loose;
  loose.SetColumnCount(1);
  loose.InsertItem(0, u"a");
  loose.InsertItem(1, u"b");
  loose.SortByColumn(0, 1);
  EXPECT_FALSE(loose.Animating());
  EXPECT_EQ(loose.GetItemText(0, 0), CString(u"b"));
}

TEST_F(FadeListTest, DestroyDuringTheAnimationEndsIt) {
  list_.SortByColumn(0, 1);
  ASSERT_TRUE(list_.Animating());
  list_.DestroyWindow();
  EXPECT_FALSE(list_.Animating());
  clock_.Advance(300);
  Pump();
}

}  // namespace

}  // namespace fade_list_test
