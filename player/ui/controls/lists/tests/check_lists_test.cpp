// The check grid and the check list: grid layout, keys and cells; press, drag and Return on a
// check row, and row looks that stay within the eight images whatever order things come in.
#include <gtest/gtest.h>

#include <memory>

#include "platform/user/input.h"
#include "player/ui/controls/lists/check_item_list.h"
#include "player/ui/controls/lists/check_list.h"
#include "player/ui/controls/lists/tests/list_fixture.h"

namespace check_lists_test {

namespace {

class CheckListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterListParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ListParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1200, 800), nullptr, 0));
    font_ = MakeFont(-26);
  }
  void TearDown() override {
    if (grid_ && grid_->m_hWnd != nullptr) grid_->DestroyWindow();
    if (checks_ && checks_->m_hWnd != nullptr) checks_->DestroyWindow();
    grid_.reset();
    checks_.reset();
    parent_.DestroyWindow();
    Pump();
  }
  // Two fixed 200-unit columns and `groups` 200-unit group columns over a grid `gridWidth` wide.
  void MakeGrid(int gridWidth, int groups, int rows = 5) {
    grid_ = std::make_unique<CCheckItemList>();
    grid_->SetColumnCount(2 + groups);
    grid_->SetColumn(0, u"No.", 200);
    grid_->SetColumn(1, u"Name", 200);
    for (int g = 0; g < groups; ++g) grid_->SetColumn(2 + g, u"Group", 200);
    grid_->SetGridRect(0, 0, gridWidth, 300);
    grid_->SetGridHeader(1, 2);
    grid_->ShowHeader(true);
    grid_->SetGridSize(rows, 2 + groups);
    grid_->SetDesignSize(1000, 300);
    grid_->SetFont(font_.get());
    ASSERT_TRUE(grid_->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 300), &parent_, 4));
    for (int i = 0; i < rows; ++i) grid_->InsertItem(i, u"Channel");
    Pump();
    parent_.Clear();
  }
  // Eight 300 x 40 looks, each its own colour; 300 x 200 design: pitch 55, three rows.
  void MakeChecks(int rows) {
    checks_ = std::make_unique<CCheckList>();
    checks_->SetDesignSize(300, 200);
    for (int i = 0; i < 8; ++i) checks_->SetStateBitmap(i, SolidBitmap(RGB(20 * i, 10, 10), 300, 40));
    checks_->SetColumnCount(1);
    ASSERT_TRUE(checks_->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(100, 100, 400, 300), &parent_, 5));
    for (int i = 0; i < rows; ++i) {
      checks_->InsertItem(i, u"Option");
      checks_->SetCheck(i, i % 2 == 0 ? 1 : 0);
    }
    Pump();
    parent_.Clear();
  }

  ListParent parent_;
  std::unique_ptr<CFont> font_;
  std::unique_ptr<CCheckItemList> grid_;
  std::unique_ptr<CCheckList> checks_;
};

TEST_F(CheckListsTest, GridShowsTheScrolledColumnsThatStartInsideTheGrid) {
  struct Case {
    int gridWidth, groups, shown;
  };
  // Fixed width 400: the sums before each column taken stay below grid width - 400.
  static constexpr Case kCases[] = {{1000, 6, 3}, {1000, 2, 2}, {900, 6, 3}, {1100, 6, 4}, {400, 6, 0}};
  for (const Case& c : kCases) {
    MakeGrid(c.gridWidth, c.groups);
    EXPECT_EQ(grid_->GetFixedWidth(), 400);
    EXPECT_EQ(grid_->GetFirstScrolledColumn(), 2);
    EXPECT_EQ(grid_->GetEndColumn() - grid_->GetFirstScrolledColumn(), c.shown) << c.gridWidth << "/" << c.groups;
    grid_->DestroyWindow();
  }
}

TEST_F(CheckListsTest, GridLeftNeverEntersTheFixedColumnsAndRightScrollsSideways) {
  MakeGrid(1000, 6);
  grid_->SetFocus();
  Pump();
  ASSERT_EQ(grid_->GetCurColumn(), 2);
  parent_.Clear();
  SendKey(*grid_, WM_KEYDOWN, VK_LEFT);
  Pump();
  EXPECT_EQ(grid_->GetCurColumn(), 2);
  ASSERT_EQ(parent_.keys.size(), 1u);
  // Right: 3, 4, then 5 reaches the end column and the shown columns move one along.
  for (int i = 0; i < 3; ++i) SendKey(*grid_, WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(grid_->GetCurColumn(), 5);
  EXPECT_EQ(grid_->GetFirstScrolledColumn(), 3);
  EXPECT_EQ(grid_->GetEndColumn(), 6);
  for (int i = 0; i < 5; ++i) SendKey(*grid_, WM_KEYDOWN, VK_RIGHT);
  EXPECT_EQ(grid_->GetCurColumn(), 7);  // the last column; three Rights went to the parent
  Pump();
  EXPECT_EQ(parent_.keys.size(), 4u);
  // Left on the first shown scrolled column scrolls back by one.
  for (int i = 0; i < 5; ++i) SendKey(*grid_, WM_KEYDOWN, VK_LEFT);
  EXPECT_EQ(grid_->GetCurColumn(), 2);
  EXPECT_EQ(grid_->GetFirstScrolledColumn(), 2);
  SendKey(*grid_, WM_KEYDOWN, VK_LEFT);
  EXPECT_EQ(grid_->GetCurColumn(), 2);
  parent_.Clear();
  SendKey(*grid_, WM_KEYUP, VK_RETURN);
  SendKey(*grid_, WM_KEYUP, VK_SPACE);
  EXPECT_EQ(parent_.Count(NM_CLICK), 2u);
  // MoveCell: sideways moves with a notice even at the edge; vertical scrolls.
  parent_.Clear();
  EXPECT_EQ(grid_->MoveCell(false, -1), 1);
  EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), 1u);
  EXPECT_EQ(grid_->MoveCell(false, 0), 1);
  EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), 1u);
  EXPECT_EQ(grid_->MoveCell(false, 1), 1);
  EXPECT_EQ(grid_->GetCurColumn(), 3);
}

TEST_F(CheckListsTest, GridFocusMakesTheTopRowCurrentAndDrawsTheCurrentCell) {
  MakeGrid(1000, 6);
  grid_->SetFocus();
  Pump();
  EXPECT_EQ(grid_->GetCurSel(), 0);
  Printed p(*grid_, 1000, 300);
  // Row 0 band starts below one header row (5 + 46); the current cell (column 2) is blue.
  EXPECT_EQ(p.At(450, 60), RGB(0, 98, 243));
  EXPECT_EQ(p.At(650, 60), RGB(247, 247, 247));
  EXPECT_EQ(p.At(100, 20), RGB(136, 136, 136));  // header band
}

// The first key-down presses; the repeats of a held key go on to the parent; the key-up toggles.
TEST_F(CheckListsTest, ReturnHeldPressesOnceAndTheKeyUpToggles) {
  MakeChecks(3);
  // Without a current row every key goes to the parent.
  SendKey(*checks_, WM_KEYDOWN, VK_DOWN);
  Pump();
  EXPECT_EQ(checks_->GetCurSel(), -1);
  EXPECT_EQ(parent_.keys.size(), 1u);
  checks_->SetCurSel(0);
  checks_->SetFocus();
  Pump();
  EXPECT_EQ(checks_->GetItemImage(0), 2);  // checked, hot
  parent_.Clear();
  for (int i = 0; i < 3; ++i) SendKey(*checks_, WM_KEYDOWN, VK_RETURN);
  Pump();
  EXPECT_EQ(checks_->GetItemImage(0), 1);
  EXPECT_EQ(parent_.keys.size(), 2u);
  SendKey(*checks_, WM_KEYUP, VK_RETURN);
  EXPECT_FALSE(checks_->GetCheck(0));
  EXPECT_EQ(checks_->GetItemImage(0), 6);  // unchecked, still hot
  EXPECT_EQ(parent_.Count(NM_CLICK), 1u);
  SendKey(*checks_, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(checks_->GetItemImage(0), 4);
  EXPECT_EQ(checks_->GetItemImage(1), 6);
}

// A row toggles only when the button goes up over the row it went down on; dragging off and back
// brings the pressed look back.
TEST_F(CheckListsTest, PressDragOffAndBackThenReleaseToggles) {
  MakeChecks(3);
  MoveTo(150, 120);  // row 0
  ASSERT_EQ(checks_->GetCurSel(), 0);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(checks_->GetItemImage(0), 1);
  MoveTo(150, 170);  // row 1
  EXPECT_EQ(checks_->GetItemImage(0), 2);
  MoveTo(150, 145);  // the gap below row 0
  EXPECT_EQ(checks_->GetItemImage(0), 2);
  MoveTo(150, 110);
  EXPECT_EQ(checks_->GetItemImage(0), 1);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(checks_->GetCheck(0));
  EXPECT_EQ(checks_->GetItemImage(0), 6);
  EXPECT_EQ(parent_.Count(NM_CLICK), 1u);
  // Released off the row: no toggle.
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MoveTo(150, 170);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(checks_->GetCheck(0));
  // The pointer in the gap between rows leaves no current row.
  MoveTo(150, 148);
  EXPECT_EQ(checks_->GetCurSel(), -1);
  EXPECT_EQ(checks_->GetItemImage(0), 4);
}

// A row made current by the page, or by the pointer before the focus came, keeps a look among
// the eight images through press, focus and release.
TEST_F(CheckListsTest, RowLooksStayWithinTheEightImages) {
  MakeChecks(3);
  checks_->SetCurSel(1);  // no hot look given
  checks_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 60));
  EXPECT_EQ(checks_->GetItemImage(1), 5);
  checks_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 60));
  EXPECT_EQ(checks_->GetItemImage(1), 2);
  // The pointer made row 2 current, then the focus came: hot once, not twice.
  MoveTo(150, 220);
  ASSERT_EQ(checks_->GetCurSel(), 2);
  checks_->SetFocus();
  Pump();
  EXPECT_EQ(checks_->GetItemImage(2), 2);
  SendKey(*checks_, WM_KEYDOWN, VK_UP);
  EXPECT_EQ(checks_->GetItemImage(2), 0);
  EXPECT_EQ(checks_->GetItemImage(1), 2);
  parent_.SetFocus();
  Pump();
  for (int row = 0; row < 3; ++row) {
    EXPECT_GE(checks_->GetItemImage(row), 0);
    EXPECT_LT(checks_->GetItemImage(row), 8);
  }
  // What is drawn is the derived image: row 1 is checked, not hot now (image 0's colour).
  Printed p(*checks_, 300, 200);
  EXPECT_EQ(p.At(20, 55 + 2), RGB(0, 10, 10));
  EXPECT_EQ(p.At(20, 165 + 2), RGB(140, 10, 10));  // past the end: image 7
}

}  // namespace

}  // namespace check_lists_test
