// The list base over real windows: metrics, keys, wheel, pointer, rows kept in step, the bounds
// of the row calls and what a row band looks like.
#include <gtest/gtest.h>

#include <memory>

#include "platform/user/input.h"
#include "player/ui/controls/lists/effect_list.h"
#include "player/ui/controls/lists/tests/list_fixture.h"

namespace effect_list_test {

namespace {

class PlainList : public CEffectList {
 public:
  PlainList() : CEffectList(false) {}
};

class EffectListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterListParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ListParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
    font_ = MakeFont(-26);
  }
  void TearDown() override {
    if (list_ && list_->m_hWnd != nullptr) list_->DestroyWindow();
    list_.reset();
    parent_.DestroyWindow();
    Pump();
  }
  // A list of `rows` rows "Row n" at (100, 100), design size = client size (scale 1).
  void Make(int rows, int h = 300, bool header = false) {
    list_ = std::make_unique<PlainList>();
    list_->SetColumnCount(2);
    list_->SetColumn(0, u"Name", 200);
    list_->SetColumn(1, u"Number", 80);
    list_->ShowHeader(header);
    list_->SetDesignSize(300, h);
    list_->SetFont(font_.get());
    ASSERT_TRUE(list_->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(100, 100, 400, 100 + h), &parent_, 7));
    for (int i = 0; i < rows; ++i) {
      CString text;
      text.Format(u"Row %d", i);
      list_->InsertItem(i, text.GetString());
      list_->SetItemData(i, static_cast<DWORD_PTR>(i));
    }
    Pump();
    parent_.Clear();
  }

  ListParent parent_;
  std::unique_ptr<CFont> font_;
  std::unique_ptr<PlainList> list_;
};

TEST_F(EffectListTest, RowMetricsFollowTheFontAndHeight) {
  struct Case {
    int lfHeight, h;
    bool header;
    int rowHeight, pitch, visible;
  };
  static constexpr Case kCases[] = {
      {-26, 300, false, 46, 51, 6},  // 300 / 51 = 5, remainder 45 > 25
      {-26, 300, true, 46, 51, 5},   // the header takes a row
      {26, 204, false, 46, 51, 4},   // remainder 0
      {10, 100, false, 30, 35, 3},   // gap 3 raised to 5; remainder 30 > 17
      {-80, 300, false, 100, 110, 3},
      {-26, 280, false, 46, 51, 5},  // remainder 25 is not above 25
  };
  for (const Case& c : kCases) {
    PlainList list;
    list.ShowHeader(c.header);
    list.SetDesignSize(300, c.h);
    auto font = MakeFont(c.lfHeight);
    list.SetFont(font.get());
    EXPECT_EQ(list.GetRowHeight(), c.rowHeight) << c.lfHeight << " " << c.h;
    EXPECT_EQ(list.GetRowPitch(), c.pitch) << c.lfHeight << " " << c.h;
    EXPECT_EQ(list.GetVisibleRows(), c.visible) << c.lfHeight << " " << c.h << " header " << c.header;
  }
}

TEST_F(EffectListTest, EmptyListPostsEveryKeyAndNotifiesNothing) {
  Make(0);
  for (WPARAM key : {VK_UP, VK_DOWN, VK_RETURN}) {
    SendKey(*list_, WM_KEYDOWN, key);
    SendKey(*list_, WM_KEYUP, key);
  }
  Pump();
  EXPECT_EQ(parent_.keys.size(), 6u);
  EXPECT_TRUE(parent_.notices.empty());
}

TEST_F(EffectListTest, UpAndDownMoveTheRowAndPassTheEnds) {
  Make(10, 204);  // four rows visible
  ASSERT_EQ(list_->GetVisibleRows(), 4);
  // Down from no row makes row 0 current without scrolling, even when scrolled.
  list_->Scroll(3);
  SendKey(*list_, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(list_->GetCurSel(), 0);
  EXPECT_EQ(list_->GetTopIndex(), 3);
  list_->Scroll(-10);
  // Up at row 0 goes to the parent.
  SendKey(*list_, WM_KEYDOWN, VK_UP);
  Pump();
  ASSERT_EQ(parent_.keys.size(), 1u);
  EXPECT_EQ(parent_.keys[0].second, static_cast<WPARAM>(VK_UP));
  // Down to the last visible row, then one more scrolls.
  for (int i = 0; i < 3; ++i) SendKey(*list_, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(list_->GetTopIndex(), 0);
  SendKey(*list_, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(list_->GetCurSel(), 4);
  EXPECT_EQ(list_->GetTopIndex(), 1);
  // Up on the top row scrolls back with it.
  SendKey(*list_, WM_KEYDOWN, VK_UP);
  SendKey(*list_, WM_KEYDOWN, VK_UP);
  EXPECT_EQ(list_->GetCurSel(), 2);
  EXPECT_EQ(list_->GetTopIndex(), 1);
  for (int i = 0; i < 20; ++i) SendKey(*list_, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(list_->GetCurSel(), 9);
  EXPECT_EQ(list_->GetTopIndex(), 6);
  Pump();
  // Each move sent one LVN_ITEMCHANGED; the Downs past the end went to the parent.
  EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), 1u + 4u + 2u + 7u);
  EXPECT_EQ(parent_.keys.size(), 1u + 13u);
  parent_.Clear();
  SendKey(*list_, WM_KEYUP, VK_RETURN);
  EXPECT_EQ(parent_.notices, std::vector<UINT>{NM_CLICK});
  SendKey(*list_, WM_KEYDOWN, VK_RIGHT);
  Pump();
  EXPECT_EQ(parent_.keys.size(), 1u);
}

TEST_F(EffectListTest, ScrollKeepsTheTopRowInRange) {
  struct Case {
    int rows, start, by, top;
  };
  static constexpr Case kCases[] = {
      {10, 0, 20, 6}, {10, 6, -20, 0}, {10, 2, 1, 3}, {3, 0, 5, 0}, {3, 0, -5, 0}, {0, 0, 1, 0},
  };
  for (const Case& c : kCases) {
    Make(c.rows, 204);
    list_->Scroll(c.start);
    EXPECT_EQ(list_->Scroll(c.by), 1);
    EXPECT_EQ(list_->GetTopIndex(), c.top) << c.rows << " rows from " << c.start << " by " << c.by;
    EXPECT_EQ(list_->GetCurSel(), -1);
    list_->DestroyWindow();
  }
}

TEST_F(EffectListTest, WheelScrollsWholeNotchesDownForABackwardTurn) {
  struct Case {
    int delta, top;
  };
  static constexpr Case kCases[] = {{60, 3}, {-60, 3}, {-240, 5}, {120, 2}, {-119, 3}, {360, 0}};
  for (const Case& c : kCases) {
    Make(10, 204);
    list_->Scroll(3);
    list_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(c.delta))), 0);
    EXPECT_EQ(list_->GetTopIndex(), c.top) << c.delta;
    list_->DestroyWindow();
  }
}

TEST_F(EffectListTest, InsertAndDeleteKeepCurrentAndFocusRowsOnTheirRows) {
  Make(5);
  list_->SetFocus();
  Pump();
  list_->SetCurSel(2);
  EXPECT_EQ(list_->GetFocusRow(), 0);
  EXPECT_EQ(list_->InsertItem(2, u"New"), 2);  // at the current row: both move down
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(list_->GetFocusRow(), 0);
  EXPECT_EQ(list_->InsertItem(0, u"First"), 0);
  EXPECT_EQ(list_->GetCurSel(), 4);
  EXPECT_EQ(list_->GetFocusRow(), 1);
  EXPECT_EQ(list_->InsertItem(99, u"Last"), 7);  // past the end: appended
  EXPECT_EQ(list_->GetItemText(4, 0), CString(u"Row 2"));
  EXPECT_EQ(list_->DeleteItem(0), 1);
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(list_->GetFocusRow(), 0);
  EXPECT_EQ(list_->DeleteItem(3), 1);  // the current row: cleared
  EXPECT_EQ(list_->GetCurSel(), -1);
  // The focus row on the last row stays on the new last row.
  parent_.SetFocus();
  list_->SetCurSel(list_->GetItemCount() - 1);
  list_->Scroll(-10);
  list_->SetFocus();
  Pump();
  const int last = list_->GetItemCount() - 1;
  ASSERT_EQ(list_->GetFocusRow(), last);
  list_->DeleteItem(last);
  EXPECT_EQ(list_->GetFocusRow(), last - 1);
  EXPECT_EQ(list_->GetCurSel(), -1);
  list_->DeleteAllItems();
  EXPECT_EQ(list_->GetItemCount(), 0);
  EXPECT_EQ(list_->GetFocusRow(), -1);
}

// Row and column indexes outside the counts neither write nor read past the rows.
TEST_F(EffectListTest, RowCallsOutOfRangeWriteNothingAndReadEmpty) {
  Make(3);
  struct Case {
    int row, column;
  };
  static constexpr Case kCases[] = {{-1, 0}, {3, 0}, {1000, 0}, {0, 2}, {0, -1}, {2, 99}};
  for (const Case& c : kCases) {
    list_->SetItemText(c.row, c.column, u"stray");
    EXPECT_TRUE(list_->GetItemText(c.row, c.column).IsEmpty()) << c.row << "," << c.column;
  }
  for (int row : {-1, 3, 1000, -1000}) {
    list_->SetItemData(row, 0xBAD);
    EXPECT_EQ(list_->GetItemData(row), 0u) << row;
  }
  EXPECT_EQ(list_->DeleteItem(-1), 0);
  EXPECT_EQ(list_->DeleteItem(3), 0);
  ASSERT_EQ(list_->GetItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    CString expected;
    expected.Format(u"Row %d", i);
    EXPECT_EQ(list_->GetItemText(i, 0), expected);
    EXPECT_TRUE(list_->GetItemText(i, 1).IsEmpty());
    EXPECT_EQ(list_->GetItemData(i), static_cast<DWORD_PTR>(i));
  }
}

TEST_F(EffectListTest, PointerMakesEachRowEnteredCurrentOnce) {
  Make(10, 300, true);  // pitch 51; the header is the first pitch
  std::vector<int> seen;
  parent_.onNotice = [&](UINT code) {
    if (code == LVN_ITEMCHANGED) seen.push_back(list_->GetCurSel());
  };
  for (int y : {110, 120, 160, 170, 210, 155, 260, 300, 360}) MoveTo(150, y);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 2, 4}));
  // Over the header of an unscrolled list: no row.
  MoveTo(150, 105);
  EXPECT_EQ(list_->GetCurSel(), -1);
  // Press and release inside: NM_CLICK; a right click: NM_RCLICK; the current row stays.
  MoveTo(150, 160);
  parent_.Clear();
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  Mouse(MOUSEEVENTF_RIGHTDOWN);
  Mouse(MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(parent_.Count(NM_CLICK), 1u);
  EXPECT_EQ(parent_.Count(NM_RCLICK), 1u);
  EXPECT_EQ(list_->GetCurSel(), 0);
  // Released outside: no click.
  parent_.Clear();
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MoveTo(600, 500);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(parent_.Count(NM_CLICK), 0u);
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(EffectListTest, FocusMarksTheCurrentOrTopRow) {
  Make(10, 204);
  list_->Scroll(2);
  list_->SetCurSel(4);
  list_->SetFocus();
  Pump();
  EXPECT_EQ(list_->GetFocusRow(), 4);
  parent_.SetFocus();
  Pump();
  EXPECT_EQ(list_->GetFocusRow(), -1);
  list_->SetCurSel(9);  // not in view: the top row
  list_->SetFocus();
  Pump();
  EXPECT_EQ(list_->GetFocusRow(), 2);
  EXPECT_EQ(parent_.notices, (std::vector<UINT>{NM_SETFOCUS, NM_KILLFOCUS, NM_SETFOCUS}));
}

int ByDataAscending(DWORD_PTR a, DWORD_PTR b) { return a < b; }

TEST_F(EffectListTest, SortsByFunctionAndByColumnKeepingIndexes) {
  Make(0);
  constexpr const char16_t* kNames[] = {u"b", u"D", u"a", u"c"};
  constexpr DWORD_PTR kData[] = {30, 10, 40, 20};
  for (int i = 0; i < 4; ++i) {
    list_->InsertItem(i, kNames[i]);
    list_->SetItemData(i, kData[i]);
  }
  list_->SetCurSel(1);
  list_->SortItems(ByDataAscending, 1);
  const CString byData[] = {u"D", u"c", u"b", u"a"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list_->GetItemText(i, 0), byData[i]) << i;
  EXPECT_EQ(list_->GetCurSel(), 1);
  list_->SortByColumn(0, -1);  // descending, ordinal: lower case after upper case
  const CString byText[] = {u"c", u"b", u"a", u"D"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list_->GetItemText(i, 0), byText[i]) << i;
}

// Row bands alternate by row index, so a row keeps its colour when the list scrolls; the current
// row is blue.
TEST_F(EffectListTest, RowColoursFollowTheRowIndex) {
  Make(10, 204);
  constexpr COLORREF kEven = RGB(247, 247, 247);
  constexpr COLORREF kOdd = RGB(216, 224, 232);
  {
    Printed p(*list_, 300, 204);
    EXPECT_EQ(p.At(2, 2), 0u);  // background
    EXPECT_EQ(p.At(290, 10), kEven);
    EXPECT_EQ(p.At(290, 10 + 51), kOdd);
  }
  list_->Scroll(1);
  list_->SetCurSel(2);
  {
    Printed p(*list_, 300, 204);
    EXPECT_EQ(p.At(290, 10), kOdd);
    EXPECT_EQ(p.At(290, 10 + 51), RGB(0, 98, 243));
    EXPECT_EQ(p.At(290, 10 + 102), kOdd);
  }
}

// Right-to-left text lands at the right end of its cell.
TEST_F(EffectListTest, RightToLeftTextIsMirrored) {
  auto inkColumns = [](Printed& p) {
    int left = 1000, right = -1;
    for (int y = 10; y < 50; ++y) {
      for (int x = 5; x < 295; ++x) {
        const COLORREF c = p.At(x, y);
        if (c != RGB(247, 247, 247)) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    }
    return std::make_pair(left, right);
  };
  Make(1, 204);
  Printed ltr(*list_, 300, 204);
  const auto [l1, r1] = inkColumns(ltr);
  list_->DestroyWindow();
  list_ = std::make_unique<PlainList>();
  list_->rightToLeft = TRUE;
  list_->SetColumnCount(1);
  list_->SetColumn(0, u"Name", 150);
  list_->SetDesignSize(300, 204);
  list_->SetFont(font_.get());
  ASSERT_TRUE(list_->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(100, 100, 400, 304), &parent_, 7));
  list_->InsertItem(0, u"Row 0");
  Printed rtl(*list_, 300, 204);
  const auto [l2, r2] = inkColumns(rtl);
  ASSERT_LT(l1, 60);
  ASSERT_GT(r1, l1);
  EXPECT_GE(l2, 140) << "mirrored text starts in the right half";
  EXPECT_NEAR(r2 - l2, r1 - l1, 3);
}

TEST_F(EffectListTest, TheClassLivesWhileListsDo) {
  const int before = CEffectList::LiveWindowCount();
  Make(1);
  EXPECT_EQ(CEffectList::LiveWindowCount(), before + 1);
  {
    PlainList second;
    second.SetDesignSize(100, 100);
    ASSERT_TRUE(second.Create(u"ignored", u"", WS_CHILD, CRect(0, 0, 100, 100), &parent_, 8));
    EXPECT_EQ(CEffectList::LiveWindowCount(), before + 2);
    second.DestroyWindow();
  }
  list_->DestroyWindow();
  EXPECT_EQ(CEffectList::LiveWindowCount(), before);
  list_.reset();
  WNDCLASSEXW wc{};
  EXPECT_FALSE(::GetClassInfoExW(nullptr, u"EffectListEx", &wc));
}

}  // namespace

}  // namespace effect_list_test
