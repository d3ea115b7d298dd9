// The icon lists on the virtual clock: columns, page scrolls and their slide, keys over the
// grid, the sort cross-fade, the pulse of the current icon and the breathing icon.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win32/clock.h"
#include "player/ui/controls/lists/fade_icon_list.h"
#include "player/ui/controls/lists/icon_ctrl.h"
#include "player/ui/controls/lists/icon_list.h"
#include "player/ui/controls/lists/tests/list_fixture.h"

namespace icon_lists_test {

namespace {

class IconListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterListParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ListParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 800), nullptr, 0));
    font_ = MakeFont(-20);
  }
  void TearDown() override {
    if (list_ && list_->m_hWnd != nullptr) list_->DestroyWindow();
    list_.reset();
    parent_.DestroyWindow();
    Pump();
  }
  // Icons 180 x 120 (state image 0, and 1 for the current icon); font 20: row height 180, pitch
  // 198. W 1000: five columns; H 400: two lines, ten icons in view.
  template <typename List = CIconList>
  void Make(int rows, int w = 1000, int h = 400) {
    list_ = std::make_unique<List>();
    list_->SetDesignSize(w, h);
    list_->SetStateBitmap(0, SolidBitmap(RGB(200, 40, 40), 180, 120));
    list_->SetStateBitmap(1, SolidBitmap(RGB(40, 200, 40), 180, 120));
    list_->SetFont(font_.get());
    list_->SetColumnCount(1);
    ASSERT_TRUE(list_->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, w, h), &parent_, 8));
    for (int i = 0; i < rows; ++i) {
      CString text;
      text.Format(u"Picture %02d", i);
      list_->InsertItem(i, text.GetString());
      list_->SetItemState(i, 0, 1);
    }
    Pump();
    parent_.Clear();
  }
  std::vector<int> RunScroll() {
    std::vector<int> offsets;
    while (list_->ScrollAnimating() && offsets.size() < 40) {
      clock_.Advance(30);
      Pump();
      offsets.push_back(list_->GetOffset());
    }
    return offsets;
  }

  VirtualClock clock_;
  ListParent parent_;
  std::unique_ptr<CFont> font_;
  std::unique_ptr<CIconList> list_;
};

// The font's rule takes a column while the rest reaches a step, the size rule while it exceeds
// one; a cell as wide as the control still gets one column.
TEST_F(IconListsTest, ColumnsFitTheWidth) {
  struct Case {
    int fontWidth, sizeWidth, fromFont, fromSize;
  };
  static constexpr Case kCases[] = {
      {1000, 1000, 5, 5},  // rest 820, step 190: 630, 440, 250, 60
      {940, 940, 5, 4},    // rest 760 = 4 x 190
      {180, 180, 1, 1},    // as wide as the control
      {100, 370, 1, 1},    // narrower than the cell; then 190 is not above 190
      {1000, 371, 5, 2},
  };
  for (const Case& c : kCases) {
    CIconList list;
    list.SetDesignSize(c.fontWidth, 400);
    list.SetStateBitmap(0, SolidBitmap(0, 180, 120));
    list.SetFont(font_.get());
    EXPECT_EQ(list.GetColumns(), c.fromFont) << c.fontWidth;
    EXPECT_EQ(list.GetVisibleRows(), 2 * c.fromFont);
    list.SetDesignSize(c.sizeWidth, 400);
    EXPECT_EQ(list.GetColumns(), c.fromSize) << c.sizeWidth;
  }
}

// With one column the keys work on lines of one: no division by zero columns.
TEST_F(IconListsTest, CellAsWideAsTheControlStillWalksByKeys) {
  Make(4, 180, 400);
  ASSERT_EQ(list_->GetColumns(), 1);
  SendKey(*list_, WM_KEYDOWN, VK_DOWN);  // no current row: the first shown
  EXPECT_EQ(list_->GetCurSel(), 0);
  SendKey(*list_, WM_KEYDOWN, VK_DOWN);
  SendKey(*list_, WM_KEYDOWN, VK_DOWN);  // off the last shown line: scrolls
  EXPECT_EQ(list_->GetCurSel(), 2);
  EXPECT_EQ(list_->GetTopIndex(), 1);
  SendKey(*list_, WM_KEYDOWN, VK_RIGHT);
  SendKey(*list_, WM_KEYDOWN, VK_LEFT);
  Pump();
  EXPECT_EQ(parent_.keys.size(), 2u);
  SendKey(*list_, WM_KEYDOWN, VK_UP);
  SendKey(*list_, WM_KEYDOWN, VK_UP);
  EXPECT_EQ(list_->GetCurSel(), 0);
  EXPECT_EQ(list_->GetTopIndex(), 0);
}

TEST_F(IconListsTest, KeysWalkTheGridAndPassItsEdges) {
  Make(12);
  ASSERT_EQ(list_->GetVisibleRows(), 10);
  list_->SetCurSel(0);
  struct Step {
    WPARAM key;
    int current, top;
    bool passed;
  };
  static constexpr Step kSteps[] = {
      {VK_LEFT, 0, 0, true},    {VK_UP, 0, 0, true},       {VK_RIGHT, 1, 0, false}, {VK_DOWN, 6, 0, false},
      {VK_DOWN, 11, 5, false},  // last shown line, more rows follow: the lines move
      {VK_DOWN, 11, 5, true},   {VK_RIGHT, 11, 5, true},   {VK_LEFT, 10, 5, false}, {VK_LEFT, 10, 5, true},
      {VK_UP, 5, 5, false},     {VK_UP, 0, 0, false},      {VK_RIGHT, 1, 0, false}, {VK_RIGHT, 2, 0, false},
      {VK_RIGHT, 3, 0, false},  {VK_RIGHT, 4, 0, false},   {VK_RIGHT, 4, 0, true},
  };
  for (const Step& s : kSteps) {
    parent_.Clear();
    SendKey(*list_, WM_KEYDOWN, s.key);
    Pump();
    EXPECT_EQ(list_->GetCurSel(), s.current) << s.key;
    EXPECT_EQ(list_->GetTopIndex(), s.top) << s.key;
    EXPECT_EQ(parent_.keys.size(), s.passed ? 1u : 0u) << s.key;
    EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), s.passed ? 0u : 1u) << s.key;
  }
}

// The wheel scrolls by pages and the current row keeps its place among the shown icons (the last
// row when the last page is short); the parent hears of each move of the rows as of a key's, and
// of nothing when the rows stay. (The parent heard nothing: its counter and thumbnails stayed.)
TEST_F(IconListsTest, TheWheelCarriesTheCurrentRowAndTellsTheParent) {
  Make(25);
  ASSERT_EQ(list_->GetVisibleRows(), 10);
  struct Step {
    int setCurrent;  // before the turn; kKeep leaves it
    SHORT delta;
    int top, current;
    size_t notices;
  };
  constexpr int kKeep = -2;
  static constexpr Step kSteps[] = {
      {3, -120, 10, 13, 1},      {kKeep, -120, 20, 23, 1},  // the last page holds rows 20 to 24
      {kKeep, -120, 20, 23, 0},  // past the rows: nothing moves
      {kKeep, 240, 0, 3, 1},     {kKeep, -60, 0, 3, 0},      // less than a notch: no page
      {7, -240, 20, 24, 1},      // two pages: row 27 does not exist, the last one is current
      {-1, 120, 10, -1, 1},      // no current row: the parent still follows the shown rows
  };
  for (const Step& s : kSteps) {
    if (s.setCurrent != kKeep) list_->SetCurSel(s.setCurrent);
    parent_.Clear();
    list_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(s.delta)), 0);
    RunScroll();
    EXPECT_EQ(list_->GetTopIndex(), s.top) << s.delta;
    EXPECT_EQ(list_->GetCurSel(), s.current) << s.delta;
    EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), s.notices) << s.delta;
  }
}

// Page scrolls slide in from a pitch away on timer 101 and stop once the offset passes 0.
TEST_F(IconListsTest, PageScrollSlidesOnTheVirtualClock) {
  Make(25);
  EXPECT_EQ(list_->Scroll(-1), 0);  // already at the top
  EXPECT_FALSE(list_->ScrollAnimating());
  EXPECT_EQ(list_->Scroll(1), 1);
  EXPECT_EQ(list_->GetTopIndex(), 10);
  EXPECT_EQ(list_->GetOffset(), 198);
  const std::vector<int> offsets = RunScroll();
  EXPECT_EQ(offsets, (std::vector<int>{148, 108, 78, 58, 48, 38, 28, 18, 8, 0}));
  EXPECT_EQ(list_->Scroll(2), 0);  // past the rows
  EXPECT_EQ(list_->GetTopIndex(), 10);
  EXPECT_EQ(list_->Scroll(1), 1);
  RunScroll();
  EXPECT_EQ(list_->GetTopIndex(), 20);
  // Backward from less than a page away: back to 0, sliding down from a pitch above.
  list_->SetCurSel(0);
  list_->DestroyWindow();
  Make(25);
  list_->SetItemState(0, 0, 1);
  list_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(-120))), 0);
  EXPECT_EQ(list_->GetTopIndex(), 10);
  RunScroll();
  list_->Scroll(-1);
  EXPECT_EQ(list_->GetTopIndex(), 0);
  EXPECT_EQ(list_->GetOffset(), -198);
  const std::vector<int> up = RunScroll();
  EXPECT_EQ(up.front(), -148);
  EXPECT_EQ(up.back(), 0);
  // A turn of less than a notch scrolls no page but plays the slide again.
  list_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(-60))), 0);
  EXPECT_EQ(list_->GetTopIndex(), 0);
  EXPECT_EQ(list_->GetOffset(), -198);
  EXPECT_TRUE(list_->ScrollAnimating());
}

TEST_F(IconListsTest, SortCrossFadesAndStopsAScroll) {
  Make(25);
  list_->Scroll(1);
  ASSERT_TRUE(list_->ScrollAnimating());
  list_->SortByColumn(0, 1);
  EXPECT_FALSE(list_->ScrollAnimating());
  EXPECT_TRUE(list_->SortAnimating());
  std::vector<int> offsets;
  while (list_->SortAnimating() && offsets.size() < 20) {
    clock_.Advance(30);
    Pump();
    offsets.push_back(list_->GetOffset());
  }
  // H 400: the fade ends once the offset passes 44.
  EXPECT_EQ(offsets, (std::vector<int>{15, 25, 30, 35, 40, 0}));
  EXPECT_EQ(list_->GetItemText(0, 0), CString(u"Picture 24"));
}

// The cross-fade draws the old order: a row deleted (and another inserted, so the count is the
// same again) during it must not be drawn from its freed record.
TEST_F(IconListsTest, ARowRemovedDuringTheSortFadeEndsTheFade) {
  Make(6);
  list_->SortByColumn(0, 1);
  ASSERT_TRUE(list_->SortAnimating());
  list_->DeleteItem(2);
  EXPECT_FALSE(list_->SortAnimating());
  list_->InsertItem(5, u"Picture 99");
  list_->SetItemState(5, 0, 1);
  list_->Invalidate(TRUE);
  Pump();
  list_->SortByColumn(0, 1);
  ASSERT_TRUE(list_->SortAnimating());
  list_->DeleteAllItems();
  EXPECT_FALSE(list_->SortAnimating());
}

// Page Down and Page Up page the list with the current row in its place among the shown icons
// (to the last or first row on the last or first page), tell the parent, and never reach it.
TEST_F(IconListsTest, PagingKeysCarryTheCurrentRowAlong) {
  Make(25);  // ten in view
  list_->SetCurSel(3);
  struct Step {
    UINT key;
    int current, top;
  };
  const Step steps[] = {{VK_NEXT, 13, 10}, {VK_NEXT, 23, 20}, {VK_NEXT, 24, 20},
                        {VK_PRIOR, 14, 10}, {VK_PRIOR, 4, 0},  {VK_PRIOR, 0, 0}};
  for (const Step& step : steps) {
    SendKey(*list_, WM_KEYDOWN, step.key);
    SendKey(*list_, WM_KEYUP, step.key);
    EXPECT_EQ(list_->GetCurSel(), step.current);
    EXPECT_EQ(list_->GetTopIndex(), step.top);
  }
  Pump();
  EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), std::size(steps));
  EXPECT_TRUE(parent_.keys.empty());
}

// A press picks the icon under the pointer though no move came first (the rows changed under a
// pointer at rest), so its release clicks that icon.
TEST_F(IconListsTest, APressWithoutAMovePicksTheIconUnderThePointer) {
  Make(12);
  list_->SetCurSel(0);
  list_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(55, 248));  // line 1, column 0
  EXPECT_EQ(list_->GetCurSel(), 5);
  list_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(55, 248));
  EXPECT_EQ(parent_.Count(NM_CLICK), 1u);
}

TEST_F(IconListsTest, PointerPicksTheIconUnderItAndClicksOnlyThere) {
  Make(12);
  MoveTo(5 + 190 * 2 + 50, 50);  // column 2, line 0
  EXPECT_EQ(list_->GetCurSel(), 2);
  MoveTo(5 + 50, 198 + 50);  // line 1
  EXPECT_EQ(list_->GetCurSel(), 5);
  EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), 2u);
  list_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(55, 248));
  list_->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(55, 248));
  list_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(55, 50));  // another icon
  EXPECT_EQ(parent_.Count(NM_CLICK), 1u);
  EXPECT_EQ(parent_.Count(NM_RCLICK), 1u);
  {
    Printed p(*list_, 1000, 400);
    EXPECT_EQ(p.At(5 + 90, 198 + 60), RGB(40, 200, 40));  // the current icon's second image
    EXPECT_EQ(p.At(5 + 90, 60), RGB(200, 40, 40));
  }
}

// The focused icon pulses: 255 down to 105 by tens, then 100 and up again; focus loss ends it.
TEST_F(IconListsTest, FadeIconListPulsesWhileFocused) {
  Make<CFadeIconList>(6);
  auto* fade = static_cast<CFadeIconList*>(list_.get());
  fade->SetFocus();
  Pump();
  ASSERT_TRUE(fade->Pulsing());
  struct Tick {
    int after, alpha;
  };
  static constexpr Tick kTicks[] = {{1, -255}, {16, -105}, {17, 100}, {18, 110}, {32, 250}, {33, -255}};
  int done = 0;
  for (const Tick& t : kTicks) {
    for (; done < t.after; ++done) {
      clock_.Advance(40);
      Pump();
    }
    EXPECT_EQ(fade->GetPulseAlpha(), t.alpha) << "after " << t.after;
  }
  parent_.SetFocus();
  Pump();
  EXPECT_FALSE(fade->Pulsing());
  EXPECT_EQ(fade->GetPulseAlpha(), 255);
}

TEST_F(IconListsTest, PictureListStartsNoPulse) {
  Make<CPicIconList>(6);
  list_->SetFocus();
  Pump();
  EXPECT_FALSE(static_cast<CPicIconList*>(list_.get())->Pulsing());
  // The frame (state image 0) lies over every picture, the selected frame over the current one.
  list_->SetCurSel(1);
  Printed p(*list_, 1000, 400);
  EXPECT_EQ(p.At(5 + 90, 60), RGB(200, 40, 40));
  EXPECT_EQ(p.At(5 + 190 + 90, 60), RGB(40, 200, 40));
}

// One breathing cycle per 12 ticks; the image shrinks by |phase| on every side.
TEST_F(IconListsTest, IconControlBreathes) {
  CIconCtrl icon;
  icon.SetDesignSize(100, 100);
  icon.SetStateBitmap(0, SolidBitmap(RGB(0, 0, 250), 10, 10));
  ASSERT_TRUE(icon.CreateEx(0, u"ListParent", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent_, 9));
  icon.Start();
  std::vector<int> phases;
  for (int i = 0; i < 13; ++i) {
    clock_.Advance(60);
    Pump();
    phases.push_back(icon.GetPhase());
  }
  EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 4, 5, 6, -5, -4, -3, -2, -1, 0, 1}));
  for (int i = 0; i < 5; ++i) {
    clock_.Advance(60);
    Pump();
  }
  ASSERT_EQ(icon.GetPhase(), 6);
  Printed p(icon, 100, 100);
  EXPECT_NE(p.At(3, 3), RGB(0, 0, 250));
  EXPECT_EQ(p.At(6, 6), RGB(0, 0, 250));
  EXPECT_EQ(p.At(93, 93), RGB(0, 0, 250));
  EXPECT_NE(p.At(95, 95), RGB(0, 0, 250));
  icon.DestroyWindow();
  clock_.Advance(600);
  Pump();
  EXPECT_EQ(icon.GetPhase(), 6);
}

}  // namespace

}  // namespace icon_lists_test
