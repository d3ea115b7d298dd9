// The program list in both modes: hit cells, marked and current rows, button presses, keys and
// logos, over solid state images whose colours tell the slots apart.
#include <gtest/gtest.h>

#include <memory>

#include "platform/user/input.h"
#include "player/ui/controls/lists/prog_list.h"
#include "player/ui/controls/lists/tests/list_fixture.h"

namespace prog_list_test {

namespace {

// Slot s is drawn in this colour, so a pixel names the slot that drew it.
constexpr COLORREF SlotColour(int slot) { return RGB(static_cast<BYTE>(8 * slot + 20), 60, 90); }

class ProgListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterListParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ListParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 700), nullptr, 0));
    font_ = MakeFont(-20);
  }
  void TearDown() override {
    if (list_ && list_->m_hWnd != nullptr) list_->DestroyWindow();
    list_.reset();
    parent_.DestroyWindow();
    Pump();
  }
  // Body 400 x 40, icon cell 50 wide, buttons 40 wide; 800 x 300 design: pitch 65, four rows.
  void Make(int mode, int rows) {
    list_ = std::make_unique<CProgList>(mode);
    list_->SetDesignSize(800, 300);
    list_->SetFont(font_.get());
    for (int slot = 0; slot <= 22; ++slot) {
      const int w = slot <= 5 || slot == 9 || slot == 10 ? 400 : slot <= 8 ? 50 : 40;
      list_->SetStateBitmap(slot, SolidBitmap(SlotColour(slot), w, 40));
    }
    ASSERT_TRUE(list_->Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(100, 100, 900, 400), &parent_, 6));
    for (int i = 0; i < rows; ++i) list_->InsertItemEx(i, u"Channel", i % 2);
    Pump();
    parent_.Clear();
  }

  ListParent parent_;
  std::unique_ptr<CFont> font_;
  std::unique_ptr<CProgList> list_;
};

// Cells follow the drawing: mode 1 body, icon cell right after it, then A, B, C each after a
// 5-unit gap; mode 0 body then the buttons. A gap counts to the cell after it.
TEST_F(ProgListTest, HitTestFindsTheDrawnCellInBothModes) {
  struct Case {
    int mode, x, y, cell, row;
  };
  static constexpr Case kCases[] = {
      {1, 10, 10, 0, 0},  {1, 399, 10, 0, 0}, {1, 400, 70, 1, 1}, {1, 449, 10, 1, 0}, {1, 452, 10, 2, 0},
      {1, 494, 10, 2, 0}, {1, 520, 10, 3, 0}, {1, 560, 200, 4, 3}, {1, 700, 10, 5, 0}, {0, 10, 10, 0, 0},
      {0, 402, 10, 1, 0}, {0, 420, 64, 1, 0}, {0, 446, 65, 2, 1},  {0, 500, 10, 3, 0}, {0, 700, 10, 4, 0},
  };
  for (const Case& c : kCases) {
    Make(c.mode, 6);
    EXPECT_EQ(list_->GetRowPitch(), 65);
    EXPECT_EQ(list_->GetVisibleRows(), 4);
    int cell = -1, row = -1;
    list_->HitTest(POINT{c.x, c.y}, &cell, &row);
    EXPECT_EQ(cell, c.cell) << "mode " << c.mode << " x " << c.x;
    EXPECT_EQ(row, c.row) << "mode " << c.mode << " y " << c.y;
    list_->DestroyWindow();
  }
}

// Pressing a button cell and dragging off shows it normal, back on pressed; releasing over the
// same cell clicks, over another cell does not; a click on a button leaves the current row.
TEST_F(ProgListTest, PressOnAButtonDragOffAndBack) {
  Make(1, 4);
  MoveTo(110, 180);  // row 1, body: marks row 1
  EXPECT_EQ(list_->GetMarkedItem(), 1);
  EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), 1u);
  MoveTo(100 + 470, 180);  // button A
  EXPECT_EQ(list_->GetFocusItem(), 2);
  EXPECT_EQ(list_->GetButtonState(), 2);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(list_->GetButtonState(), 1);
  EXPECT_EQ(list_->GetCurSel(), -1);
  MoveTo(110, 180);
  EXPECT_EQ(list_->GetButtonState(), 0);
  MoveTo(100 + 480, 185);
  EXPECT_EQ(list_->GetButtonState(), 1);
  {
    Printed p(*list_, 800, 300);
    EXPECT_EQ(p.At(470, 65 + 20), SlotColour(16));  // A pressed on the marked row
    EXPECT_EQ(p.At(470, 20), SlotColour(15));
    EXPECT_EQ(p.At(520, 65 + 20), SlotColour(11));
  }
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(parent_.Count(NM_CLICK), 1u);
  EXPECT_EQ(list_->GetButtonState(), 2);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  MoveTo(100 + 520, 185);  // B
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(parent_.Count(NM_CLICK), 1u);
  EXPECT_EQ(list_->GetCurSel(), -1);
  // A new row is marked without changing the focused cell; the next move in it updates the cell.
  MoveTo(100 + 470, 320);
  EXPECT_EQ(list_->GetMarkedItem(), 3);
  EXPECT_EQ(list_->GetFocusItem(), 2);
  MoveTo(100 + 471, 320);
  MoveTo(100 + 10, 321);
  EXPECT_EQ(list_->GetFocusItem(), 0);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(list_->GetCurSel(), 3);
  EXPECT_EQ(parent_.Count(NM_CLICK), 2u);
}

TEST_F(ProgListTest, KeysMoveTheMarkAndTheCell) {
  for (int mode : {0, 1}) {
    Make(mode, 6);
    list_->SetFocus();
    Pump();
    EXPECT_EQ(list_->GetMarkedItem(), 0);
    EXPECT_EQ(list_->GetFocusItem(), 0);
    parent_.Clear();
    for (int i = 0; i < 6; ++i) SendKey(*list_, WM_KEYDOWN, VK_RIGHT);
    EXPECT_EQ(list_->GetFocusItem(), 4) << mode;  // cell 4 in both modes
    for (int i = 0; i < 6; ++i) SendKey(*list_, WM_KEYDOWN, VK_LEFT);
    EXPECT_EQ(list_->GetFocusItem(), 0);
    SendKey(*list_, WM_KEYDOWN, VK_UP);  // never passed on
    Pump();
    EXPECT_EQ(parent_.keys.size(), 4u);
    for (int i = 0; i < 7; ++i) SendKey(*list_, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(list_->GetMarkedItem(), 5);
    EXPECT_EQ(list_->GetTopIndex(), 2);
    Pump();
    EXPECT_EQ(parent_.keys.size(), 6u);
    EXPECT_EQ(parent_.Count(LVN_ITEMCHANGED), 5u);
    SendKey(*list_, WM_KEYUP, VK_RETURN);
    EXPECT_EQ(list_->GetCurSel(), 5);
    SendKey(*list_, WM_KEYDOWN, VK_UP);
    SendKey(*list_, WM_KEYDOWN, VK_RIGHT);
    SendKey(*list_, WM_KEYUP, VK_RETURN);  // on a button: the current row stays
    EXPECT_EQ(list_->GetCurSel(), 5);
    EXPECT_EQ(parent_.Count(NM_CLICK), 2u);
    parent_.SetFocus();
    Pump();
    EXPECT_EQ(list_->GetMarkedItem(), -1);
    EXPECT_EQ(list_->GetButtonState(), 0);
    list_->DestroyWindow();
  }
}

// Mode 1: the flag picks the body image; rows past the end show empty bodies and the
// past-the-end buttons; with a logo list, rows without a logo keep the column blank.
// The focused list wears the focus ring round its edge, with rows or without (an empty list has
// no marked row to tell where the focus is); without the focus it does not.
TEST_F(ProgListTest, TheFocusedListWearsTheFocusRing) {
  const COLORREF ring = RGB(61, 155, 255);
  for (int rows : {0, 3}) {
    Make(1, rows);
    const auto ringed = [&] {
      Printed p(*list_, 800, 300);
      return p.At(1, 150) == ring && p.At(798, 150) == ring && p.At(400, 1) == ring && p.At(400, 298) == ring;
    };
    EXPECT_FALSE(ringed()) << rows << " rows, unfocused";
    list_->SetFocus();
    Pump();
    EXPECT_TRUE(ringed()) << rows << " rows, focused";
    parent_.SetFocus();
    Pump();
    EXPECT_FALSE(ringed()) << rows << " rows, the focus gone";
    list_->DestroyWindow();
  }
}

TEST_F(ProgListTest, FlagsLogosAndRowsPastTheEnd) {
  Make(1, 2);
  CBitmap* narrow = SolidBitmap(RGB(250, 250, 0), 30, 20);
  CBitmap* wide = SolidBitmap(RGB(0, 250, 250), 60, 20);
  CBitmap* stranger = SolidBitmap(RGB(250, 0, 250), 30, 20);
  CProgList::LogoList logos{narrow, wide};
  EXPECT_EQ(list_->SetLogoList(&logos), nullptr);
  list_->SetItemLogo(0, wide);
  list_->SetItemLogo(1, stranger);  // not in the list: no logo
  list_->SetItemText(1, 0, u"");
  {
    Printed p(*list_, 800, 300);
    EXPECT_EQ(p.At(200, 5), SlotColour(3));   // row 0: flag clear
    EXPECT_EQ(p.At(200, 70), SlotColour(0));  // row 1: flag set
    EXPECT_EQ(p.At(420, 5), SlotColour(6));
    EXPECT_EQ(p.At(90, 20), RGB(0, 250, 250));  // the logo, centred, at the text's left
    EXPECT_EQ(p.At(70, 65 + 20), SlotColour(0));  // blank column
    EXPECT_EQ(p.At(200, 130 + 5), SlotColour(3));  // past the end
    EXPECT_EQ(p.At(470, 130 + 5), SlotColour(18));
    EXPECT_EQ(p.At(520, 130 + 5), SlotColour(14));
    EXPECT_EQ(p.At(560, 130 + 5), SlotColour(22));
  }
  list_->SetCurSel(1);
  {
    Printed p(*list_, 800, 300);
    EXPECT_EQ(p.At(200, 70), SlotColour(1));
    EXPECT_EQ(p.At(420, 70), SlotColour(7));
  }
  EXPECT_EQ(list_->SetLogoList(nullptr), &logos);
  delete narrow;
  delete wide;
  delete stranger;
}

// Flags travel with their rows through inserts, deletes and sorts.
TEST_F(ProgListTest, FlagsStayWithTheirRows) {
  Make(1, 0);
  list_->InsertItemEx(0, u"b", 1);
  list_->InsertItemEx(0, u"a", 0);
  list_->InsertItemEx(99, u"c", 1);
  list_->SortByColumn(0, 1);  // c, b, a
  Printed p(*list_, 800, 300);
  EXPECT_EQ(p.At(200, 5), SlotColour(0));
  EXPECT_EQ(p.At(200, 70), SlotColour(0));
  EXPECT_EQ(p.At(200, 135), SlotColour(3));
}

}  // namespace

}  // namespace prog_list_test
