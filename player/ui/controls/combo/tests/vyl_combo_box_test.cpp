// The spin selector: its arrow table walked by keys, the mouse on its arrows, the class count.
#include <gtest/gtest.h>

#include "player/ui/controls/combo/tests/combo_test_support.h"
#include "player/ui/controls/combo/vyl_combo_box.h"
#include "player/ui/controls/tests/input_pump.h"

namespace vyl_combo_box_test {

namespace {

void FillSlots(CVylComboBox& box) {
  box.SetStateBitmap(0, Image(20, 60, 0xFFE0E0E0u));
  box.SetStateBitmap(1, Image(8, 60, 0xFFE0E0E0u));
  box.SetStateBitmap(2, Image(20, 60, 0xFFE0E0E0u));
  constexpr DWORD kLooks[4] = {0xFF404040u, 0xFF202020u, 0xFF0060F0u, 0xFF909090u};
  for (int i = 0; i < 4; ++i) {
    box.SetStateBitmap(3 + i, Image(50, 60, kLooks[i]));
    box.SetStateBitmap(7 + i, Image(40, 60, kLooks[i]));
  }
}

// The selector 400 x 60 at (100, 100), scale 1: outer arrow 350..400, inner 305..345.
class VylComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ComboParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1280, 720), nullptr, 0));
    box_.SetDesignSize(400, 60);
    FillSlots(box_);
    ASSERT_TRUE(box_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(100, 100, 500, 160), &parent_, 41));
    box_.SetFocus();
    Pump();
  }
  void TearDown() override {
    Mouse(MOUSEEVENTF_LEFTUP);
    box_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  void Send(UINT message, WPARAM key) {
    box_.SendMessage(message, key, 0);
    Pump();
  }

  RecordingParent parent_;
  CVylComboBox box_;
};

TEST_F(VylComboBoxTest, LayoutPlacesTheArrowsAtTheRightEnd) {
  EXPECT_EQ(box_.OuterArrow().rect.left, 350);
  EXPECT_EQ(box_.OuterArrow().rect.right, 400);
  EXPECT_EQ(box_.InnerArrow().rect.left, 305);
  EXPECT_EQ(box_.InnerArrow().rect.right, 345);
  EXPECT_EQ(box_.TextArea().right, 300);
  box_.SetDesignSize(600, 60);
  EXPECT_EQ(box_.OuterArrow().rect.left, 550);
}

// Three items, the first selected: each row is one key message and what follows from it.
TEST_F(VylComboBoxTest, ArrowTableWalkedByKeys) {
  for (const char16_t* text : {u"Mon", u"Tue", u"Wed"}) box_.AddString(text);
  box_.SetCurSel(0);
  EXPECT_TRUE(box_.InnerArrow().enabled);  // AddString enables it
  EXPECT_FALSE(box_.OuterArrow().enabled);
  struct Row {
    UINT message;
    WPARAM key;
    int selection;
    int focused;
    bool outerEnabled;
    bool innerEnabled;
    int selChanges;
    int keysPosted;
  };
  constexpr int kNone = CVylComboBox::kNoArrow, kOuter = CVylComboBox::kOuterArrow, kInner = CVylComboBox::kInnerArrow;
  constexpr Row kRows[] = {
      {WM_KEYDOWN, VK_RIGHT, 0, kInner, false, true, 0, 0},   // the first key only focuses an arrow
      {WM_KEYUP, VK_RIGHT, 0, kInner, false, true, 0, 2},     // cannot move the focus: a down-up pair
      {WM_KEYDOWN, VK_RETURN, 0, kInner, false, true, 0, 2},  // presses
      {WM_KEYUP, VK_RETURN, 1, kInner, true, true, 1, 2},     // Next
      {WM_KEYUP, VK_RETURN, 2, kOuter, true, false, 2, 2},    // Next to the last: focus moves out
      {WM_KEYUP, VK_LEFT, 2, kOuter, true, false, 2, 4},      // the inner arrow cannot take it
      {WM_KEYUP, VK_RETURN, 1, kOuter, true, true, 3, 4},     // Previous
      {WM_KEYUP, VK_LEFT, 1, kInner, true, true, 3, 4},
      {WM_KEYUP, VK_RIGHT, 1, kOuter, true, true, 3, 4},
      {WM_KEYUP, VK_RETURN, 0, kInner, false, true, 4, 4},    // Previous to the first: focus moves in
      {WM_KEYDOWN, VK_LEFT, 0, kInner, false, true, 4, 4},    // Left and Right act on release
      {WM_KEYDOWN, VK_UP, 0, kInner, false, true, 4, 5},      // other keys go to the page
      {WM_KEYUP, VK_UP, 0, kInner, false, true, 4, 6},
  };
  int row = 0;
  for (const Row& r : kRows) {
    Send(r.message, r.key);
    EXPECT_EQ(box_.GetCurSel(), r.selection) << "row " << row;
    EXPECT_EQ(box_.FocusedArrow(), r.focused) << "row " << row;
    EXPECT_EQ(box_.OuterArrow().enabled, r.outerEnabled) << "row " << row;
    EXPECT_EQ(box_.InnerArrow().enabled, r.innerEnabled) << "row " << row;
    EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELCHANGE), r.selChanges) << "row " << row;
    EXPECT_EQ(parent_.Count(WM_KEYDOWN) + parent_.Count(WM_KEYUP), r.keysPosted) << "row " << row;
    ++row;
  }
  // Losing the focus resets the arrows; the next key focuses again.
  parent_.SetFocus();
  EXPECT_EQ(box_.FocusedArrow(), kNone);
}

TEST_F(VylComboBoxTest, WithNothingToStepToEveryKeyIsSwallowed) {
  struct Case {
    int items;
    int selection;
  };
  constexpr Case kCases[] = {{0, -1}, {1, 0}};
  for (const Case& c : kCases) {
    box_.ResetContent();
    for (int i = 0; i < c.items; ++i) box_.AddString(u"Only");
    box_.SetCurSel(c.selection);
    parent_.told.clear();
    for (WPARAM key : {VK_LEFT, VK_RIGHT, VK_RETURN, VK_UP}) {
      Send(WM_KEYDOWN, key);
      Send(WM_KEYUP, key);
    }
    EXPECT_EQ(box_.FocusedArrow(), CVylComboBox::kNoArrow) << c.items;
    EXPECT_TRUE(parent_.told.empty()) << c.items;
  }
}

TEST_F(VylComboBoxTest, PreviousAtTheFirstItemStillNotifies) {
  box_.AddString(u"A");
  box_.AddString(u"B");
  box_.SetCurSel(0);
  EXPECT_EQ(box_.Previous(), -1);
  EXPECT_EQ(box_.GetCurSel(), 0);
  EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELCHANGE), 1);
}

TEST_F(VylComboBoxTest, MouseStepsOnTheArrowsThatCanStep) {
  for (const char16_t* text : {u"A", u"B", u"C"}) box_.AddString(text);
  box_.SetCurSel(0);
  MoveTo(100 + 375, 130);  // outer arrow at the first item: no focus, no step
  EXPECT_EQ(box_.FocusedArrow(), CVylComboBox::kNoArrow);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(box_.GetCurSel(), 0);
  MoveTo(100 + 320, 130);  // inner arrow
  EXPECT_EQ(box_.FocusedArrow(), CVylComboBox::kInnerArrow);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(box_.GetCurSel(), 1);
  EXPECT_TRUE(box_.OuterArrow().enabled);  // the step enabled the way back
  Mouse(MOUSEEVENTF_LEFTUP);
  MoveTo(100 + 376, 130);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  Mouse(MOUSEEVENTF_LEFTUP);
  EXPECT_EQ(box_.GetCurSel(), 0);
  EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELCHANGE), 2);
  MoveTo(150, 130);  // the text area resets the arrows on a press
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(box_.FocusedArrow(), CVylComboBox::kNoArrow);
}

TEST_F(VylComboBoxTest, OutOfRangeItemCallsAnswerErrorAndWriteNothing) {
  box_.AddString(u"A");
  box_.SetItemData(0, 9);
  for (int index : {-1, 1, 50}) {
    CString text(u"keep");
    EXPECT_EQ(box_.GetLBText(index, text), CB_ERR) << index;
    EXPECT_EQ(text.Compare(u"keep"), 0) << index;
    EXPECT_EQ(box_.GetItemData(index), static_cast<DWORD>(CB_ERR)) << index;
    EXPECT_EQ(box_.SetItemData(index, 3), CB_ERR) << index;
  }
  EXPECT_EQ(box_.GetItemData(0), 9u);
}

// The class lives while a window of it does and goes with the last object.
TEST(VylComboBoxClassTest, RegisteredWhileAWindowLives) {
  RegisterParentClass();
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, u"ComboParent", u"", WS_POPUP, CRect(0, 0, 640, 480), nullptr, 0));
  const int before = CVylComboBox::LiveWindowCount();
  ASSERT_EQ(before, 0);
  WNDCLASSEXW wc{};
  {
    CVylComboBox a, b;
    for (CVylComboBox* box : {&a, &b}) {
      box->SetDesignSize(200, 40);
      ASSERT_TRUE(box->Create(WS_CHILD, CRect(0, 0, 200, 40), &parent, 5));
    }
    EXPECT_EQ(CVylComboBox::LiveWindowCount(), 2);
    EXPECT_TRUE(GetClassInfoExW(nullptr, u"VylComboBoxEx", &wc));
    EXPECT_EQ(wc.style, 0x8Bu);
    a.DestroyWindow();
    EXPECT_EQ(CVylComboBox::LiveWindowCount(), 1);
  }
  EXPECT_EQ(CVylComboBox::LiveWindowCount(), 0);
  EXPECT_FALSE(GetClassInfoExW(nullptr, u"VylComboBoxEx", &wc));
  parent.DestroyWindow();
}

}  // namespace

}  // namespace vyl_combo_box_test
