// The open drop-down list under the mouse and the virtual clock: track presses page then
// repeat by rows, held arrows that cannot move, thumb drags past both ends, hover and the
// marquee of a long hot row.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/clock.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/controls/combo/tests/combo_test_support.h"
#include "player/ui/controls/tests/input_pump.h"

namespace popup_list_test {

namespace {

// Twenty items in a list of six rows at scale 1. In list coordinates: up arrow 416..446 x
// 10..50, down arrow 379..419, rows 10 + 69 k, the thumb 50 + 329 * first / 20, 98 tall.
class PopupListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ComboParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1920, 1080), nullptr, 0));
    combo_.SetDesignSize(520, 64);
    FillComboSlots(combo_);
    ASSERT_TRUE(combo_.Create(WS_CHILD | WS_VISIBLE, CRect(100, 100, 620, 164), &parent_, 77));
    for (int i = 0; i < 20; ++i) combo_.AddString((u"Row " + std::u16string(1, static_cast<char16_t>(u'a' + i))).c_str());
    combo_.SetCurSel(0);
    combo_.SetFocus();
    combo_.ShowDropDown();
    Pump();
    ASSERT_TRUE(combo_.IsDroppedDown());
    list_ = combo_.List();
    list_->GetWindowRect(&at_);
    ASSERT_EQ(at_.left, 106);
    ASSERT_EQ(list_->UpArrowRect().left, 416);
    ASSERT_EQ(list_->DownArrowRect().top, 379);
  }
  void TearDown() override {
    Mouse(MOUSEEVENTF_LEFTUP);
    combo_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  void To(int x, int y) { MoveTo(at_.left + x, at_.top + y); }
  // Time passes in small steps, as the timers would tick.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 10) {
      clock_.Advance(10);
      Pump();
    }
  }

  VirtualClock clock_;
  RecordingParent parent_;
  CBitmapComboBox combo_;
  CPopupList* list_ = nullptr;
  RECT at_{};
};

TEST_F(PopupListTest, TrackPressMovesAPageThenRepeatsMoveRows) {
  To(430, 250);  // below the thumb (50..148)
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(list_->Scrolling());
  Run(300);
  EXPECT_EQ(list_->FirstVisible(), 6);  // one page
  Run(400);
  // The repeats moved row by row until the thumb came under the pointer.
  EXPECT_EQ(list_->FirstVisible(), 7);
  EXPECT_TRUE(list_->Repeating());
  Mouse(MOUSEEVENTF_LEFTUP);
  Pump();
  EXPECT_TRUE(combo_.IsDroppedDown());  // the end of a repeat is no choice
  EXPECT_EQ(parent_.Count(1125), 0);
  EXPECT_FALSE(list_->Repeating());
}

TEST_F(PopupListTest, ArrowThatCannotScrollStillRepeatsAndDoesNothing) {
  ASSERT_FALSE(list_->CanScrollUp());
  To(430, 30);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_TRUE(list_->Repeating());
  Run(500);
  EXPECT_EQ(list_->FirstVisible(), 0);
  Mouse(MOUSEEVENTF_LEFTUP);
  Pump();
  EXPECT_TRUE(combo_.IsDroppedDown());
  // The down arrow steps a row at once and again on each repeat.
  To(430, 400);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Run(210);  // the step's frames
  EXPECT_EQ(list_->FirstVisible(), 1);
  Run(100 + 210);
  EXPECT_EQ(list_->FirstVisible(), 2);
  Mouse(MOUSEEVENTF_LEFTUP);
  Run(500);
  EXPECT_EQ(list_->FirstVisible(), 2);
  EXPECT_TRUE(list_->CanScrollUp());
}

TEST_F(PopupListTest, ThumbDragPastBothEndsShowsTheFirstAndLastPage) {
  struct Step {
    int y;
    int first;
  };
  constexpr Step kSteps[] = {{600, 14}, {0, 0}, {214, 9}, {379, 14}, {51, 0}};
  To(430, 100);  // on the thumb
  Mouse(MOUSEEVENTF_LEFTDOWN);
  for (const Step& s : kSteps) {
    To(430, s.y);
    EXPECT_EQ(list_->FirstVisible(), s.first) << "y " << s.y;
    EXPECT_EQ(list_->CanScrollUp(), s.first != 0) << "y " << s.y;
    EXPECT_EQ(list_->CanScrollDown(), s.first < 14) << "y " << s.y;
  }
  Mouse(MOUSEEVENTF_LEFTUP);
  Pump();
  EXPECT_TRUE(combo_.IsDroppedDown());
  EXPECT_EQ(parent_.Count(WM_COMMAND, kPopupListScrolled), 0);  // a drag sends no scroll notice
}

TEST_F(PopupListTest, HoverMovesTheHotRowButNotInTheGapsOrOverTheBar) {
  struct Step {
    int x, y;
    int hot;
  };
  constexpr Step kSteps[] = {
      {100, 10 + 2 * 69 + 30, 2},
      {100, 10 + 2 * 69 + 66, 2},  // the gap below row 2
      {100, 10 + 4 * 69 + 1, 4},
      {420, 10 + 1 * 69 + 30, 4},  // past the rows' hit edge: over the scroll bar
      {5, 10 + 1 * 69 + 30, 4},    // left of the rows
      {200, 10 + 5 * 69 + 10, 5},
  };
  for (const Step& s : kSteps) {
    To(s.x, s.y);
    EXPECT_EQ(list_->GetCurSel(), s.hot) << s.x << "," << s.y;
  }
}

TEST_F(PopupListTest, LongHotRowRunsItsMarqueeAndAShortOneStops) {
  combo_.CloseDropDown(false);
  combo_.ResetContent();
  combo_.AddString(u"A programme title far too long to fit in one row of the drop-down list at all");
  combo_.AddString(u"Short");
  combo_.SetCurSel(0);
  combo_.ShowDropDown();
  list_ = combo_.List();
  list_->GetWindowRect(&at_);
  To(100, 40);  // onto the hot row
  To(101, 40);
  ASSERT_TRUE(list_->MarqueeRuns());
  const CString full = list_->MarqueeText();
  Run(100);
  EXPECT_EQ(list_->MarqueeText().GetLength(), full.GetLength() - 1);
  Run(200);
  EXPECT_EQ(list_->MarqueeText().GetLength(), full.GetLength() - 3);
  // Onto the short row: the marquee of the long one stops; the short one's first tick ends it.
  To(100, 10 + 69 + 30);
  EXPECT_FALSE(list_->MarqueeRuns());
  To(101, 10 + 69 + 30);
  EXPECT_TRUE(list_->MarqueeRuns());
  Run(100);
  EXPECT_FALSE(list_->MarqueeRuns());
}

}  // namespace

}  // namespace popup_list_test
