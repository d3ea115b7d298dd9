// The bitmap combo box and its drop-down list driven by keys, SendInput and the virtual clock:
// close paths, row counts and heights, opening upward, type-ahead, wheel steps, swatches, and
// the faults the list operations and the drop-down must not have.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/user/screen.h"
#include "platform/win32/clock.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/combo/popup_list.h"
#include "player/ui/controls/combo/tests/combo_test_support.h"
#include "player/ui/controls/tests/input_pump.h"

namespace bitmap_combo_box_test {

namespace {

void Key(WORD vk) {
  SendKeyStroke(vk);
  Pump();
}

void Wheel(int delta) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = MOUSEEVENTF_WHEEL;
  in.mi.mouseData = static_cast<DWORD>(delta);
  SendInput(1, &in, sizeof in);
  Pump();
}

// The combo box 520 x 64 at (100, 100), scale 1, in a parent that covers the screen.
class BitmapComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterParentClass();
    ASSERT_TRUE(parent_.CreateEx(0, u"ComboParent", u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1920, 1080), nullptr, 0));
    combo_.SetDesignSize(520, 64);
    FillComboSlots(combo_);
    ASSERT_TRUE(combo_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(100, 100, 620, 164), &parent_, 77));
    combo_.SetFocus();
    Pump();
  }
  void TearDown() override {
    Mouse(MOUSEEVENTF_LEFTUP);
    combo_.DestroyWindow();
    parent_.DestroyWindow();
    Pump();
  }
  void Fill(int count) {
    combo_.ResetContent();
    for (int i = 0; i < count; ++i) combo_.AddString((u"Item " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26))).c_str());
  }
  void Open() {
    combo_.SetFocus();
    Key(VK_RETURN);
    ASSERT_TRUE(combo_.IsDroppedDown());
  }
  RECT ListRect() const {
    RECT r{};
    combo_.List()->GetWindowRect(&r);
    return r;
  }

  VirtualClock clock_;
  RecordingParent parent_;
  CBitmapComboBox combo_;
};

TEST_F(BitmapComboBoxTest, EachClosePathNotifiesAsItShould) {
  enum class How { kEscape, kBack, kEnter, kRowClick, kClickOutside };
  struct Case {
    const char* name;
    How how;
    int selection;
    int posted;  // 1125
    int selChange;
  };
  constexpr Case kCases[] = {
      {"Escape", How::kEscape, 0, 0, 0},
      {"Back", How::kBack, 0, 0, 0},
      {"Enter", How::kEnter, 1, 0, 1},
      {"row click", How::kRowClick, 3, 1, 1},
      {"click outside", How::kClickOutside, 0, 1, 0},
  };
  Fill(10);
  for (const Case& c : kCases) {
    combo_.SetCurSel(0);
    parent_.told.clear();
    Open();
    EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_DROPDOWN), 1) << c.name;
    Key(VK_DOWN);  // the hot row moves to item 1
    ASSERT_EQ(combo_.List()->GetCurSel(), 1) << c.name;
    const RECT list = ListRect();
    switch (c.how) {
      case How::kEscape: Key(VK_ESCAPE); break;
      case How::kBack: Key(VK_BACK); break;
      case How::kEnter: Key(VK_RETURN); break;
      case How::kRowClick:
        MoveTo(list.left + 100, list.top + 10 + 3 * (kRowImageHeight + 5) + 30);
        MoveTo(list.left + 101, list.top + 10 + 3 * (kRowImageHeight + 5) + 30);
        Mouse(MOUSEEVENTF_LEFTDOWN);
        Mouse(MOUSEEVENTF_LEFTUP);
        break;
      case How::kClickOutside:
        MoveTo(1500, 900);
        Mouse(MOUSEEVENTF_LEFTDOWN);
        Mouse(MOUSEEVENTF_LEFTUP);
        break;
    }
    Pump();
    EXPECT_FALSE(combo_.IsDroppedDown()) << c.name;
    EXPECT_EQ(combo_.GetCurSel(), c.selection) << c.name;
    EXPECT_EQ(parent_.Count(1125), c.posted) << c.name;
    EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_CLOSEUP), 1) << c.name;
    EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_SELCHANGE), c.selChange) << c.name;
    // The key that closed the list goes no further: a Back passed on would leave the page too.
    EXPECT_EQ(parent_.Count(WM_KEYDOWN) + parent_.Count(WM_KEYUP), 0) << c.name;
    for (const Told& t : parent_.told) {
      if (t.message == 1125) {
        EXPECT_EQ(t.id, 77) << c.name;
      }
    }
    // The list's images are back with the box.
    for (int slot = 4; slot < 14; ++slot) EXPECT_NE(combo_.GetStateBitmap(slot), nullptr) << c.name << " slot " << slot;
  }
}

TEST_F(BitmapComboBoxTest, ListHasUpToSixRowsOfTheRowImageHeight) {
  struct Case {
    int count;
    int rows;
  };
  constexpr Case kCases[] = {{1, 1}, {3, 3}, {5, 5}, {6, 6}, {7, 6}, {40, 6}};
  for (const Case& c : kCases) {
    Fill(c.count);
    combo_.SetCurSel(0);
    Open();
    CPopupList* list = combo_.List();
    const int height = c.rows * (kRowImageHeight + 5) + 15;
    EXPECT_EQ(list->VisibleRows(), c.rows) << c.count << " items";
    EXPECT_EQ(list->designHeight, height) << c.count << " items";
    EXPECT_EQ(list->designWidth, 520 - 67);
    EXPECT_EQ(list->RowHeight(), kRowImageHeight) << c.count << " items";
    EXPECT_EQ(list->HasScrollBar(), c.count > 6) << c.count << " items";
    const RECT r = ListRect();
    EXPECT_EQ(r.left, 106);
    EXPECT_EQ(r.right, 620 - 61);
    EXPECT_EQ(r.top, 167);
    EXPECT_EQ(r.bottom - r.top, height) << c.count << " items";
    EXPECT_TRUE(list->opensDownward);
    Key(VK_ESCAPE);
  }
}

// Scaled 1.5 across and 1.25 down: the list's edges follow each axis, its height the
// horizontal factor, so it keeps its shape.
TEST_F(BitmapComboBoxTest, ScaledListTakesItsHeightFromTheHorizontalFactor) {
  combo_.MoveWindow(100, 100, 780, 80);
  Fill(6);
  Open();
  const RECT r = ListRect();
  const int height = 6 * (kRowImageHeight + 5) + 15;
  EXPECT_EQ(r.left, 100 + 9);          // 1.5 x 6
  EXPECT_EQ(r.right, 880 - 91);        // 1.5 x 61, truncated
  EXPECT_EQ(r.top, 180 + 3);           // 1.25 x 3, truncated
  EXPECT_EQ(r.bottom - r.top, static_cast<int>(1.5f * static_cast<float>(height)));
  EXPECT_FLOAT_EQ(combo_.List()->ScaleX(), static_cast<float>(r.right - r.left) / static_cast<float>(520 - 67));
  EXPECT_FLOAT_EQ(combo_.List()->ScaleY(), static_cast<float>(r.bottom - r.top) / static_cast<float>(height));
}

TEST_F(BitmapComboBoxTest, OpensUpwardWhenItWouldPassTheScreenBottom) {
  struct Case {
    int top;
    bool downward;
  };
  constexpr Case kCases[] = {{100, true}, {1000, false}};
  Fill(8);
  for (const Case& c : kCases) {
    combo_.MoveWindow(100, c.top, 520, 64);
    Open();
    const RECT r = ListRect();
    const int height = 6 * (kRowImageHeight + 5) + 15;
    EXPECT_EQ(combo_.List()->opensDownward, c.downward) << c.top;
    if (c.downward) {
      EXPECT_EQ(r.top, c.top + 64 + 3);
    } else {
      EXPECT_EQ(r.bottom, c.top - 3);
    }
    EXPECT_EQ(r.bottom - r.top, height);
    // The corners next to the box are square (the list's grey shows), the far ones rounded.
    PaintPending();
    const int nearY = c.downward ? r.top : r.bottom - 1;
    const int farY = c.downward ? r.bottom - 1 : r.top;
    EXPECT_EQ(ScreenPixel(r.left, nearY), RGB(150, 150, 150)) << c.top;
    EXPECT_NE(ScreenPixel(r.left, farY), RGB(150, 150, 150)) << c.top;
    Key(VK_ESCAPE);
  }
}

TEST_F(BitmapComboBoxTest, RightToLeftListSitsBetween62And5) {
  combo_.DestroyWindow();
  combo_.rightToLeft = TRUE;
  ASSERT_TRUE(combo_.Create(WS_CHILD | WS_VISIBLE, CRect(100, 100, 620, 164), &parent_, 77));
  Fill(3);
  Open();
  const RECT r = ListRect();
  EXPECT_EQ(r.left, 100 + 62);
  EXPECT_EQ(r.right, 620 - 5);
  EXPECT_TRUE(combo_.List()->rightToLeft);
}

// Right to left the text rectangle runs from 61 to 10 short of the right edge, drawn with the
// mirroring off (the print is the box's own, unmirrored drawing).
TEST_F(BitmapComboBoxTest, RightToLeftTextRectangleRunsFrom61To10ShortOfTheEdge) {
  combo_.DestroyWindow();
  combo_.rightToLeft = TRUE;
  ASSERT_TRUE(combo_.Create(WS_CHILD | WS_VISIBLE, CRect(100, 100, 620, 164), &parent_, 77));
  combo_.AddString(u"ColorBar_Red");
  combo_.SetCurSel(0);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(520, 64, 1, 32, nullptr);
  CBitmap* old = mem.SelectObject(&bitmap);
  combo_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
  struct Probe {
    int x;
    bool red;
  };
  constexpr Probe kProbes[] = {{30, false}, {62, true}, {300, true}, {508, true}, {512, false}};
  for (const Probe& p : kProbes) {
    EXPECT_EQ(mem.GetPixel(p.x, 32) == RGB(255, 0, 0), p.red) << "x " << p.x;
  }
  mem.SelectObject(old);
}

TEST_F(BitmapComboBoxTest, TypeAheadMatchesPrefixesUntilASecondPasses) {
  combo_.ResetContent();
  for (const char16_t* text : {u"Alpha", u"Beta", u"Bravo", u"Charlie", u"bz"}) combo_.AddString(text);
  combo_.SetCurSel(0);
  Open();
  struct Step {
    int waitMs;
    const char16_t* typed;
    int hot;
  };
  constexpr Step kScript[] = {
      {0, u"b", 1},     // "B": Beta
      {999, u"z", 4},   // still within the second: "BZ"
      {1000, u"c", 3},  // a second later the search starts again: "C"
      {500, u"b", 3},   // "CB": nothing, the hot row stays
      {1000, u"B", 1},  // "B" again, whatever the case
      {0, u"r", 2},     // "BR": Bravo
  };
  for (const Step& s : kScript) {
    clock_.Advance(static_cast<uint64_t>(s.waitMs));
    Pump();
    SendText(s.typed);
    Pump();
    EXPECT_EQ(combo_.List()->GetCurSel(), s.hot) << "after " << std::string(s.typed, s.typed + 1);
  }
  Key(VK_RETURN);
  EXPECT_EQ(combo_.GetCurSel(), 2);
}

// A wheel step runs its frames on the list's timer: the UI thread never sleeps, and the scroll
// notice comes after the last frame.
TEST_F(BitmapComboBoxTest, WheelStepsAnimateOnTheTimerAndNotifyAfterTheLastFrame) {
  Fill(20);
  combo_.SetCurSel(0);
  Open();
  CPopupList* list = combo_.List();
  auto notices = [&] { return parent_.Count(WM_COMMAND, kPopupListScrolled); };
  Wheel(-WHEEL_DELTA);
  ASSERT_TRUE(list->Scrolling());
  EXPECT_EQ(list->AnimationOffset(), 0);
  for (int frame = 1; frame * 10 < kRowImageHeight + 5; ++frame) {
    clock_.Advance(30);
    Pump();
    EXPECT_EQ(list->AnimationOffset(), -10 * frame) << "frame " << frame;
    EXPECT_EQ(list->FirstVisible(), 0) << "frame " << frame;
    EXPECT_EQ(notices(), 0) << "frame " << frame;
  }
  clock_.Advance(30);
  Pump();
  EXPECT_FALSE(list->Scrolling());
  EXPECT_EQ(list->AnimationOffset(), 0);
  EXPECT_EQ(list->FirstVisible(), 1);
  EXPECT_EQ(notices(), 1);

  struct Step {
    int delta;
    int firstVisible;
  };
  constexpr Step kSteps[] = {{-WHEEL_DELTA, 2}, {-WHEEL_DELTA, 3}, {WHEEL_DELTA, 2}, {1, 1}, {0, 2}};
  for (const Step& s : kSteps) {
    Wheel(s.delta);  // each message is one step; a running one completes first
    for (int t = 0; t < 300; t += 10) {
      clock_.Advance(10);
      Pump();
    }
    EXPECT_EQ(list->FirstVisible(), s.firstVisible) << "delta " << s.delta;
  }
  EXPECT_EQ(notices(), 6);
  // Two messages in a row: the second completes the first at once and runs its own.
  Wheel(-WHEEL_DELTA);
  Wheel(-WHEEL_DELTA);
  EXPECT_EQ(list->FirstVisible(), 3);
  EXPECT_EQ(notices(), 7);
  EXPECT_TRUE(list->Scrolling());
  EXPECT_EQ(list->GetCurSel(), 0);  // the wheel moves the view, not the hot row
  Key(VK_ESCAPE);
  Wheel(-WHEEL_DELTA);  // closed: nothing
  EXPECT_FALSE(combo_.IsDroppedDown());
}

TEST_F(BitmapComboBoxTest, ColorBarNamesGiveTheirColoursExactly) {
  struct Case {
    const char16_t* text;
    bool swatch;
    COLORREF color;
  };
  constexpr Case kCases[] = {
      {u"ColorBar_Black", true, RGB(0, 0, 0)},       {u"ColorBar_Yellow", true, RGB(255, 255, 0)},
      {u"ColorBar_Green", true, RGB(0, 255, 0)},     {u"ColorBar_Red", true, RGB(255, 0, 0)},
      {u"ColorBar_Blue", true, RGB(0, 0, 255)},      {u"ColorBar_Magenta", true, RGB(255, 0, 255)},
      {u"ColorBar_Cyan", true, RGB(0, 255, 255)},    {u"ColorBar_White", true, RGB(255, 255, 255)},
      {u"ColorBar_red", true, RGB(150, 150, 150)},   {u"xColorBar_Red", true, RGB(150, 150, 150)},
      {u"ColorBar_Red ", true, RGB(150, 150, 150)},  {u"Colour red", false, RGB(150, 150, 150)},
  };
  for (const Case& c : kCases) {
    const CString text(c.text);
    EXPECT_EQ(IsColorBar(text), c.swatch) << text.ToUtf8();
    if (c.swatch) {
      EXPECT_EQ(ColorBarColor(text), c.color) << text.ToUtf8();
    }
  }
  // The closed box paints the swatch in its text rectangle with a black frame.
  combo_.ResetContent();
  combo_.AddString(u"ColorBar_Red");
  combo_.SetCurSel(0);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateBitmap(520, 64, 1, 32, nullptr);
  CBitmap* old = mem.SelectObject(&bitmap);
  combo_.SendMessage(WM_PRINT, reinterpret_cast<WPARAM>(mem.GetSafeHdc()), 0);
  EXPECT_EQ(mem.GetPixel(200, 32), RGB(255, 0, 0));
  EXPECT_EQ(mem.GetPixel(10, 32), RGB(0, 0, 0));
  EXPECT_NE(mem.GetPixel(5, 32), RGB(255, 0, 0));
  mem.SelectObject(old);
}

// Outside the items the text, data and item-data calls answer CB_ERR and write nothing.
TEST_F(BitmapComboBoxTest, OutOfRangeItemCallsAnswerErrorAndWriteNothing) {
  Fill(3);
  for (int i = 0; i < 3; ++i) combo_.SetItemData(i, static_cast<DWORD>(100 + i));
  constexpr int kIndexes[] = {-1, -100, 3, 4, 1000};
  for (int index : kIndexes) {
    CString text(u"keep");
    EXPECT_EQ(combo_.GetLBText(index, text), CB_ERR) << index;
    EXPECT_EQ(text.Compare(u"keep"), 0) << index;
    EXPECT_EQ(combo_.GetItemData(index), static_cast<DWORD>(CB_ERR)) << index;
    EXPECT_EQ(combo_.SetItemData(index, 7), CB_ERR) << index;
  }
  EXPECT_EQ(combo_.GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(combo_.GetItemData(i), static_cast<DWORD>(100 + i));
  CString text;
  EXPECT_EQ(combo_.GetLBText(2, text), 6);
  EXPECT_EQ(text.Compare(u"Item C"), 0);
}

// Closed, the box uses Enter and Space and passes every other key on to the page; open, it
// keeps them all.
TEST_F(BitmapComboBoxTest, KeysTheBoxDoesNotUseReachThePage) {
  struct Case {
    WORD key;
    bool open;
    int posted;
  };
  constexpr Case kCases[] = {
      {VK_UP, false, 2},  {VK_DOWN, false, 2}, {VK_LEFT, false, 2}, {VK_TAB, false, 2},
      {VK_F1, false, 2},  {VK_UP, true, 0},    {VK_LEFT, true, 0},  {VK_TAB, true, 0},
  };
  Fill(8);
  for (const Case& c : kCases) {
    combo_.SetCurSel(3);
    if (c.open) Open();
    combo_.SetFocus();
    parent_.told.clear();
    Key(c.key);
    const int posted = parent_.Count(WM_KEYDOWN) + parent_.Count(WM_KEYUP);
    EXPECT_EQ(posted, c.posted) << "key " << c.key << (c.open ? " open" : " closed");
    for (const Told& t : parent_.told) {
      if (t.message == WM_KEYDOWN || t.message == WM_KEYUP) {
        EXPECT_EQ(t.id, c.key);
      }
    }
    EXPECT_EQ(combo_.IsDroppedDown(), c.open);
    if (c.open) Key(VK_ESCAPE);
  }
}

TEST_F(BitmapComboBoxTest, ListOperationsKeepTheirRanges) {
  Fill(3);
  EXPECT_EQ(combo_.SetCurSel(3), CB_ERR);
  EXPECT_EQ(combo_.SetCurSel(2), 2);
  EXPECT_EQ(combo_.DeleteString(0), 2);
  EXPECT_EQ(combo_.GetCurSel(), 2);  // not moved: past the end now, nothing shown
  CString shown(u"x");
  combo_.GetWindowText(shown);
  EXPECT_TRUE(shown.IsEmpty());
  EXPECT_EQ(combo_.DeleteString(2), CB_ERR);
  EXPECT_EQ(combo_.InsertString(-5, u"Tail"), 2);
  EXPECT_EQ(combo_.InsertString(0, u"Head"), 0);
  EXPECT_EQ(combo_.FindStringExact(-1, u"Head"), 0);
  EXPECT_EQ(combo_.FindStringExact(0, u"Head"), CB_ERR);  // no wrap-around
  EXPECT_EQ(combo_.FindStringExact(-1, u"head"), CB_ERR);
  EXPECT_EQ(combo_.SelectString(-1, u"Tail"), 3);
  EXPECT_EQ(combo_.GetCurSel(), 3);
  combo_.SetWindowText(u"New");
  combo_.SetWindowText(u"New");
  EXPECT_EQ(combo_.GetCount(), 6);
  EXPECT_EQ(combo_.GetCurSel(), 5);
  EXPECT_EQ(combo_.SetItemCount(8), 8);
  EXPECT_EQ(combo_.GetItemData(7), 0u);
  combo_.ResetContent();
  EXPECT_EQ(combo_.GetCurSel(), -1);
  combo_.ShowDropDown();  // nothing to show
  EXPECT_FALSE(combo_.IsDroppedDown());
}

// A list whose window cannot be made.
class UnmadeList : public CPopupList {
 public:
  using CPopupList::CPopupList;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CREATE) return -1;
    return CPopupList::WindowProc(message, wParam, lParam);
  }
};

class ComboWithUnmadeList : public CBitmapComboBox {
 protected:
  CPopupList* NewPopupList() override { return new UnmadeList(this, ItemTexts()); }
};

TEST_F(BitmapComboBoxTest, DropDownThatCannotBeMadeLeavesNoListAndTellsNobody) {
  ComboWithUnmadeList combo;
  combo.SetDesignSize(520, 64);
  FillComboSlots(combo);
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE, CRect(100, 300, 620, 364), &parent_, 78));
  CBitmap* slots[17];
  for (int i = 0; i < 17; ++i) slots[i] = combo.GetStateBitmap(i);
  combo.AddString(u"One");
  combo.AddString(u"Two");
  combo.SetFocus();
  parent_.told.clear();
  Key(VK_RETURN);
  EXPECT_FALSE(combo.IsDroppedDown());
  EXPECT_EQ(combo.List(), nullptr);
  EXPECT_EQ(parent_.Count(WM_COMMAND, CBN_DROPDOWN), 0);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(combo.GetStateBitmap(i), slots[i]) << "slot " << i;
  // The box keeps working: keys are its own again, and the next try fails the same way.
  Key(VK_ESCAPE);
  Key(VK_RETURN);
  EXPECT_FALSE(combo.IsDroppedDown());
  EXPECT_EQ(combo.ShownSlot(), CBitmapComboBox::kButtonFocused);
  combo.DestroyWindow();
}

TEST_F(BitmapComboBoxTest, WindowsOfTheClassAreCounted) {
  const int before = CBitmapComboBox::LiveWindowCount();
  {
    CBitmapComboBox other;
    other.SetDesignSize(100, 40);
    ASSERT_TRUE(other.Create(WS_CHILD, CRect(0, 0, 100, 40), &parent_, 90));
    EXPECT_EQ(CBitmapComboBox::LiveWindowCount(), before + 1);
    other.DestroyWindow();
    EXPECT_EQ(CBitmapComboBox::LiveWindowCount(), before);
  }
  WNDCLASSEXW wc{};
  EXPECT_TRUE(GetClassInfoExW(nullptr, u"ComboBoxEx", &wc));  // the fixture's box still lives
  EXPECT_EQ(wc.style, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC);
}

TEST_F(BitmapComboBoxTest, PressAndReleaseOnTheBoxOpensItAndFocusLossClosesIt) {
  Fill(4);
  combo_.SetCurSel(1);
  MoveTo(300, 130);
  Mouse(MOUSEEVENTF_LEFTDOWN);
  EXPECT_EQ(combo_.ShownSlot(), CBitmapComboBox::kButtonPressed);
  MoveTo(300, 300);  // off the box while captured
  EXPECT_EQ(combo_.ShownSlot(), CBitmapComboBox::kButtonFocused);
  MoveTo(301, 130);
  EXPECT_EQ(combo_.ShownSlot(), CBitmapComboBox::kButtonPressed);
  Mouse(MOUSEEVENTF_LEFTUP);
  ASSERT_TRUE(combo_.IsDroppedDown());
  EXPECT_EQ(combo_.List()->GetCurSel(), 1);
  EXPECT_EQ(GetFocus(), combo_.m_hWnd);
  parent_.told.clear();
  // The first focus loss after opening closes the list without a word (it was taken for the
  // list's own, and the list stayed open with the keys gone elsewhere).
  parent_.SetFocus();
  Pump();
  EXPECT_FALSE(combo_.IsDroppedDown());
  EXPECT_EQ(parent_.Count(WM_COMMAND), 0);
  EXPECT_EQ(combo_.GetStateBitmap(8) != nullptr, true);
}

// A box hidden or disabled (its page changing or its source stopping) closes its open list: the
// list would stay on screen with no box to take its keys.
TEST_F(BitmapComboBoxTest, AnOpenListGoesWithItsBox) {
  struct Case {
    const char* name;
    void (*leave)(CBitmapComboBox&);
  };
  const Case kCases[] = {
      {"hidden", [](CBitmapComboBox& box) { box.ShowWindow(SW_HIDE); }},
      {"disabled", [](CBitmapComboBox& box) { box.EnableWindow(FALSE); }},
  };
  Fill(4);
  for (const Case& c : kCases) {
    combo_.ShowWindow(SW_SHOW);
    combo_.EnableWindow(TRUE);
    combo_.SetCurSel(1);
    Open();
    EXPECT_EQ(combo_.SendMessage(CB_GETDROPPEDSTATE), TRUE) << c.name;
    Key(VK_DOWN);
    c.leave(combo_);
    Pump();
    EXPECT_FALSE(combo_.IsDroppedDown()) << c.name;
    EXPECT_EQ(combo_.SendMessage(CB_GETDROPPEDSTATE), FALSE) << c.name;
    EXPECT_EQ(combo_.GetCurSel(), 1) << c.name << ": nothing is taken";
    for (int slot = 4; slot < 14; ++slot) EXPECT_NE(combo_.GetStateBitmap(slot), nullptr) << c.name << " slot " << slot;
  }
}

}  // namespace

namespace {

// The editable box: a text field left of the button that shows the chosen item and takes typing.
TEST_F(BitmapComboBoxTest, EditableBoxKeepsItsTextInTheField) {
  CBitmapComboBox box;
  box.SetDesignSize(520, 64);
  FillComboSlots(box);
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, CRect(100, 400, 620, 464), &parent_, 79));
  CEditControl* field = box.BuddyEdit();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetDlgCtrlID(), 10001);
  EXPECT_EQ(box.EditRect().right, 520 - 64);
  RECT at;
  field->GetWindowRect(&at);
  EXPECT_EQ(at.left, 100);
  EXPECT_EQ(at.right - at.left, 520 - 64);
  for (const char16_t* text : {u"Auto", u"Manual"}) box.AddString(text);
  box.SetCurSel(1);
  CString shown;
  box.GetWindowText(shown);
  EXPECT_EQ(shown.Compare(u"Manual"), 0);
  box.SetCurSel(-1);
  box.GetWindowText(shown);
  EXPECT_TRUE(shown.IsEmpty());
  box.SetWindowText(u"Typed");
  // For a person to look at: the box with its field (a print leaves child windows out).
  PaintPending();
  EXPECT_TRUE(SaveWindowPng(box.m_hWnd, (std::filesystem::path(::testing::TempDir()) / "combo_editable.png").string()));
  EXPECT_EQ(box.GetCount(), 2);  // the field's text, not a new item
  box.GetWindowText(shown);
  EXPECT_EQ(shown.Compare(u"Typed"), 0);
  // Left moves into the field; the field giving up the focus hands it back to the box.
  box.SetFocus();
  Key(VK_LEFT);
  EXPECT_EQ(GetFocus(), field->m_hWnd);
  box.SendMessage(WM_COMMAND, MAKEWPARAM(10001, EN_KILLFOCUS), reinterpret_cast<LPARAM>(field->m_hWnd));
  EXPECT_EQ(GetFocus(), box.m_hWnd);
  // A commit through the list puts the item's text into the field.
  box.SetCurSel(0);
  Key(VK_RETURN);
  ASSERT_TRUE(box.IsDroppedDown());
  Key(VK_DOWN);
  Key(VK_RETURN);
  box.GetWindowText(shown);
  EXPECT_EQ(shown.Compare(u"Manual"), 0);
  box.EnableWindow(FALSE);
  EXPECT_FALSE(field->IsWindowEnabled());
  box.DestroyWindow();
  EXPECT_EQ(box.BuddyEdit(), nullptr);
}

}  // namespace

}  // namespace bitmap_combo_box_test
