// Controls from the layout: which class each entry makes, its state bitmaps, right-to-left text,
// label alignment, its place by its own layout entry, and the colours the page answers.
#include "platform/mfc/ui/cwnd.h"
#include "platform/user/input.h"
#include "player/ui/controls/basic/check_box.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/ui/controls/basic/edit_control.h"
#include "player/ui/controls/basic/effect_button.h"
#include "player/ui/controls/basic/file_list_label.h"
#include "player/ui/controls/basic/label.h"
#include "player/ui/controls/basic/slide_button.h"
#include "player/ui/controls/basic/slide_check_box.h"
#include "player/ui/pages/page_control_rows.h"
#include "player/ui/pages/tests/page_fixture.h"

namespace page_ctrls_test {

namespace {

// Checks how a page turns layout entries into controls. A test fills a CUiCtrlList through
// AddEntry, hands it to the probe page with AdoptLayout, and reads back the class, bitmap slots,
// styles, text format or place of what was made. AdoptLayout destroys the previous controls first,
// so one page can serve a whole table of cases under the same control id. The colour tests ask
// through Answer and rely on the colour AddEntry gives a state, which tells them which state the
// page chose.
constexpr int kImage = 2900;

// Fills an entry and hands it to the list. The RECT holds edges while the entry holds a size, so
// {100, 100, 400, 160} becomes x 100, y 100, width 300 and height 60.
UiCtrlEntry* AddEntry(CUiCtrlList& list, int type, int id, RECT r, std::initializer_list<int> states = {},
                      int mode = 0, int align = 0, BOOL visible = TRUE) {
  UiCtrlEntry* e = list.NewEntry(type);
  e->id = id;
  e->visible = visible;
  e->enable = TRUE;
  e->tabstop = TRUE;
  e->mode = mode;
  e->align = align;
  e->x = r.left;
  e->y = r.top;
  e->width = r.right - r.left;
  e->height = r.bottom - r.top;
  e->caption = u"Caption";
  // State s gets the colour 0x100 + s, so state 3 answers 0x103. The states share one image, so
  // the bitmap tests look at which slot was filled, not at the picture.
  for (int s : states) e->states.push_back(UiStateImage{s, kImage, static_cast<COLORREF>(0x100 + s)});
  list.AddEntry(e);
  return e;
}

class PageCtrlsTest : public SkinPageTest {
 protected:
  CProbePage* Page(int language = 1033) {
    Open(1280, 1024, language);
    EXPECT_TRUE(linker_->ActivatePage(1, nullptr));
    return Probe();
  }
  // Searches by control id and not by position, because an entry that makes no control leaves this
  // list shorter than the layout.
  CCommonControl* Control(CProbePage* page, int id) {
    for (PageCtrl& c : page->Controls()) {
      if (c.control->GetDlgCtrlID() == id) return c.control;
    }
    return nullptr;
  }
};

// Each row has at most one state and names the slot its bitmap must land in. For {2, 0, 10, 7},
// state 10 must fill slot 7 and leave the other checked slots null, so a missing bitmap and a
// misplaced one both fail. Rows with state -1 check the class alone.
TEST_F(PageCtrlsTest, EachTypeMakesItsClassWithItsStateBitmapsWhereTheyBelong) {
  struct Case {
    int type, mode, state, index;
    const char* cls;
  };
  static constexpr Case kCases[] = {
      {0, 0, 0, 0, "button"}, {0, 0, 1, 3, "button"}, {0, 0, 2, 1, "button"}, {0, 0, 3, 2, "button"},
      {1, 0, 40, 4, "slide"}, {1, 0, 44, 5, "slide"}, {1, 0, 48, 6, "slide"}, {1, 0, 42, 7, "slide"},
      {1, 0, 46, 8, "slide"}, {1, 0, 43, 10, "slide"}, {1, 0, 41, 13, "slide"}, {1, 0, 51, 12, "slide"}, {1, 0, 49, 15, "slide"},
      {2, 0, 4, 4, "check"}, {2, 0, 5, 10, "check"}, {2, 0, 6, 6, "check"}, {2, 0, 7, 8, "check"},
      {2, 0, 8, 5, "check"}, {2, 0, 9, 11, "check"}, {2, 0, 10, 7, "check"}, {2, 0, 11, 9, "check"},
      {3, 0, 4, 4, "check"}, {3, 0, 11, 9, "check"},
      {3, 1, 52, 12, "slidecheck"}, {3, 1, 56, 13, "slidecheck"}, {3, 1, 60, 14, "slidecheck"},
      {3, 1, 54, 15, "slidecheck"}, {3, 1, 55, 18, "slidecheck"}, {3, 1, 53, 21, "slidecheck"},
      {2, 1, 64, 24, "slidecheck"}, {2, 1, 68, 25, "slidecheck"}, {2, 1, 69, 34, "slidecheck"},
      {6, 0, -1, -1, "label"}, {6, 1, -1, -1, "filelabel"}, {5, 0, -1, -1, "edit"},
      {4, 0, 12, 0, "combo"}, {4, 0, 13, 3, "combo"}, {4, 0, 14, 1, "combo"}, {4, 0, 15, 2, "combo"},
      {4, 0, 20, 4, "combo"}, {4, 0, 21, 6, "combo"}, {4, 0, 24, 5, "combo"}, {4, 0, 25, 7, "combo"},
      {4, 0, 28, 14, "combo"}, {4, 0, 30, 15, "combo"}, {4, 0, 32, 16, "combo"}, {4, 0, 34, 8, "combo"},
      {4, 0, 35, 9, "combo"}, {4, 0, 36, 10, "combo"}, {4, 0, 37, 11, "combo"}, {4, 0, 38, 12, "combo"},
      {4, 0, 39, 13, "combo"},
  };
  CProbePage* page = Page();
  for (const Case& c : kCases) {
    auto list = std::make_unique<CUiCtrlList>();
    if (c.state >= 0) {
      AddEntry(*list, c.type, 501, {100, 100, 400, 160}, {c.state}, c.mode);
    } else {
      AddEntry(*list, c.type, 501, {100, 100, 400, 160}, {}, c.mode);
    }
    const std::string name = std::to_string(c.type) + "/" + std::to_string(c.mode) + "/" + std::to_string(c.state);
    ASSERT_TRUE(page->AdoptLayout(std::move(list))) << name;
    ASSERT_EQ(page->Controls().size(), 1u) << name;
    CCommonControl* control = page->Controls()[0].control;
    // As a std::string the name is compared by its text; == on the const char* would compare
    // addresses.
    const std::string cls = c.cls;
    // typeid gives the exact class of the object, so a class derived from the expected one fails
    // too. The last branch takes whatever name is left, here filelabel.
    const std::type_info& expected = cls == "button"       ? typeid(CEffectButton)
                                     : cls == "slide"      ? typeid(CSlideButton)
                                     : cls == "check"      ? typeid(CCheckBox)
                                     : cls == "slidecheck" ? typeid(CSlideCheckBox)
                                     : cls == "label"      ? typeid(CLabel)
                                     : cls == "edit"       ? typeid(CEditControl)
                                     : cls == "combo"      ? typeid(CBitmapComboBox)
                                                           : typeid(CFileListLabel);
    EXPECT_EQ(typeid(*control), expected) << name;
    if (c.index < 0) continue;
    // Check boxes show their check state's looks in 0-3; three-piece controls repeat left pieces.
    const int first = cls == "slide" || cls == "check" ? 4 : (cls == "slidecheck" ? 12 : 0);
    // The classes have different slot counts, and GetStateBitmap throws past the last one, which
    // ends the loop. The bound of 36 only has to lie above the highest index in the table, 34.
    for (int i = first; i < 36; ++i) {
      CBitmap* bitmap = nullptr;
      try {
        bitmap = control->GetStateBitmap(i);
      } catch (const std::out_of_range&) {
        break;
      }
      EXPECT_EQ(bitmap != nullptr, i == c.index) << name << " index " << i;
    }
  }
}

// The formats are 0x24 with DT_RIGHT (0x26) or DT_CENTER (0x25) added. Types 2 and 3 in mode 1
// stay left to right and centred; type 2 in mode 0 is turned but still centred. English runs the
// same rows to show that the flag stays FALSE.
TEST_F(PageCtrlsTest, ArabicTurnsTextRightToLeftByType) {
  struct Case {
    int type, mode;
    BOOL rightToLeft;
    UINT format;
  };
  static constexpr Case kCases[] = {
      {0, 0, TRUE, 0x26}, {1, 0, TRUE, 0x26}, {2, 0, TRUE, 0x25}, {3, 0, TRUE, 0x26},
      {2, 1, FALSE, 0x25}, {3, 1, FALSE, 0x25}, {6, 0, TRUE, 0x26}, {5, 0, TRUE, 0x26}, {4, 0, TRUE, 0x26},
  };
  for (int language : {1025, 1033}) {
    // Open loads the 1033 skin for 1025 as well and changes only the frame's language, so the turn
    // comes from the frame and not from other resources.
    CProbePage* page = Page(language);
    for (const Case& c : kCases) {
      auto list = std::make_unique<CUiCtrlList>();
      AddEntry(*list, c.type, 501, {100, 100, 400, 160}, {}, c.mode, 1);
      ASSERT_TRUE(page->AdoptLayout(std::move(list)));
      ASSERT_EQ(page->Controls().size(), 1u);
      CCommonControl* control = page->Controls()[0].control;
      const std::string name = std::to_string(language) + " " + std::to_string(c.type) + "/" + std::to_string(c.mode);
      EXPECT_EQ(control->rightToLeft, language == 1025 ? c.rightToLeft : FALSE) << name;
      if (language == 1025) {
        EXPECT_EQ(control->textFormat, c.format) << name;
      }
    }
    // Releases linker, frame and skin in that order before the next language. Otherwise Open would
    // replace the skin while the old frame was still built on it. The framework's own call later
    // finds null pointers, which TearDown accepts.
    TearDown();
  }
}

// Right to left the combo box's popup pieces change sides: PopupLeft lands at 12, PopupRight at 8.
TEST_F(PageCtrlsTest, ArabicComboSwapsItsPopupEnds) {
  struct Case {
    int state, index;
  };
  // Left to right, state 34 fills slot 8 and state 38 slot 12; here they trade places, as 35 and
  // 39 do with 9 and 13. State 36 stays at 10 in both directions, so a swap that reaches too far
  // fails.
  static constexpr Case kCases[] = {{34, 12}, {35, 13}, {38, 8}, {39, 9}, {36, 10}};
  CProbePage* page = Page(1025);
  for (const Case& c : kCases) {
    auto list = std::make_unique<CUiCtrlList>();
    AddEntry(*list, kUiComboBox, 501, {100, 100, 400, 160}, {c.state});
    ASSERT_TRUE(page->AdoptLayout(std::move(list)));
    ASSERT_EQ(page->Controls().size(), 1u);
    for (int i = 0; i < CBitmapComboBox::kSlotCount; ++i) {
      EXPECT_EQ(page->Controls()[0].control->GetStateBitmap(i) != nullptr, i == c.index) << c.state << " slot " << i;
    }
  }
  for (int mode : {0, 2}) {
    auto list = std::make_unique<CUiCtrlList>();
    AddEntry(*list, kUiComboBox, 501, {100, 100, 400, 160}, {}, mode);
    ASSERT_TRUE(page->AdoptLayout(std::move(list)));
    EXPECT_EQ((page->Controls()[0].control->GetStyle() & 0x2) != 0, mode == 2) << mode;
  }
}

TEST_F(PageCtrlsTest, EditBoxTakesTheMultilineStyle) {
  CProbePage* page = Page();
  for (BOOL multiline : {FALSE, TRUE}) {
    auto list = std::make_unique<CUiCtrlList>();
    // The entry is already in the list, but the flag still counts because the window is made
    // later, in AdoptLayout.
    AddEntry(*list, kUiEditBox, 501, {100, 100, 400, 160})->multiline = multiline;
    ASSERT_TRUE(page->AdoptLayout(std::move(list)));
    ASSERT_EQ(page->Controls().size(), 1u);
    EXPECT_EQ((page->Controls()[0].control->GetStyle() & ES_MULTILINE) != 0, multiline != FALSE);
    EXPECT_NE(page->Controls()[0].control->GetStyle() & WS_TABSTOP, 0);
  }
}

TEST_F(PageCtrlsTest, LabelAlignment) {
  struct Case {
    int align;
    UINT added;
  };
  // Alignments 0, 1 and 3 add nothing to the base format 0x24; the text is then left aligned, as
  // DT_LEFT is 0.
  static constexpr Case kCases[] = {{1, 0}, {2, DT_CENTER}, {3, 0}, {4, DT_RIGHT}, {0, 0}};
  CProbePage* page = Page();
  for (const Case& c : kCases) {
    auto list = std::make_unique<CUiCtrlList>();
    AddEntry(*list, kUiLabel, 501, {100, 100, 400, 160}, {}, 0, c.align);
    ASSERT_TRUE(page->AdoptLayout(std::move(list)));
    EXPECT_EQ(page->Controls()[0].control->textFormat, 0x24u | c.added) << c.align;
  }
}

// An entry that makes no control must not move the later controls onto its rectangle, its
// visibility or its background.
TEST_F(PageCtrlsTest, LaterControlsKeepTheirOwnEntryWhenAnEntryMakesNone) {
  struct Case {
    const char* what;
    int type;
    std::initializer_list<int> states;
  };
  // A button's states are 0 to 3, so a record with state 4 is refused. In both cases AdoptLayout
  // still succeeds and goes on to the next entry.
  const Case kCases[] = {{"refused record", kUiButton, {4}}, {"unknown type", kUiNoType, {}}};
  CProbePage* page = Page();
  for (const Case& c : kCases) {
    auto list = std::make_unique<CUiCtrlList>();
    AddEntry(*list, kUiButton, 501, {100, 100, 400, 160}, {0});
    // The middle entry is hidden and lies elsewhere so that a shift by one shows: button 503 would
    // sit at 50, 150 and be invisible.
    AddEntry(*list, c.type, 502, {100, 300, 400, 360}, c.states, 0, 0, FALSE);
    AddEntry(*list, kUiButton, 503, {600, 500, 900, 560}, {0});
    ASSERT_TRUE(page->AdoptLayout(std::move(list)));
    ASSERT_EQ(page->Controls().size(), 2u) << c.what;
    // layoutIndex counts entries, not controls: the second control belongs to the third entry.
    EXPECT_EQ(page->Controls()[1].layoutIndex, 2) << c.what;
    // Half of 1280 by 1024, so 600, 500 in the layout becomes 300, 250 once PlaceCtrls applies the
    // new scale.
    page->UpdateScale(640, 512);
    page->PlaceCtrls();
    CCommonControl* last = Control(page, 503);
    ASSERT_NE(last, nullptr);
    RECT r;
    last->GetWindowRect(&r);
    Main()->ScreenToClient(&r);
    EXPECT_EQ(r.left, 300) << c.what;
    EXPECT_EQ(r.top, 250) << c.what;
    EXPECT_TRUE(last->IsWindowVisible()) << c.what;
    // The paint pass captures each control's background at its own entry.
    page->draws.clear();
    Main()->Invalidate(FALSE);
    // Paints inside the call; Invalidate alone would leave the paint waiting and the background
    // not yet captured.
    Main()->UpdateWindow();
    EXPECT_TRUE(last->HasBackground()) << c.what;
  }
}

// SendInput only queues the key, so the messages are pumped to bring the thread's key state up to
// date before a colour is asked for. The key stays down until a second call releases it.
void KeyEvent(WORD key, bool down) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = key;
  in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &in, sizeof in);
  PumpPages();
}

// Asks for a control's text colour on a memory device context. The page is not expected to answer
// 0x123456 itself, so getting it back means that the page left the colour alone.
COLORREF Answer(CVylPage* page, CWnd* control) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SetTextColor(0x123456);
  page->OnCtlColor(&dc, control, WM_CTLCOLORBTN);
  EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
  return dc.GetTextColor();
}

TEST_F(PageCtrlsTest, ButtonColourFollowsFocusCaptureAndKeys) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  AddEntry(*list, kUiButton, 501, {100, 100, 400, 160}, {0, 1, 2, 3});
  AddEntry(*list, kUiButton, 502, {100, 300, 400, 360}, {0, 1, 2, 3});
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  CCommonControl* button = Control(page, 501);
  // Puts the focus on the other button, so that 501 is first asked while enabled but unfocused.
  Control(page, 502)->SetFocus();
  EXPECT_EQ(Answer(page, button), 0x100u);  // enabled, not the focus
  button->SetFocus();
  EXPECT_EQ(Answer(page, button), 0x103u);  // focus
  KeyEvent(VK_RETURN, true);
  EXPECT_EQ(Answer(page, button), 0x103u);  // Enter alone does not count as a press
  KeyEvent(VK_SPACE, true);
  EXPECT_EQ(Answer(page, button), 0x102u);  // Enter and Space do
  // Both keys go up before the capture case, since held keys would give 0x102 without it.
  KeyEvent(VK_SPACE, false);
  KeyEvent(VK_RETURN, false);
  button->SetFocus();
  button->SetCapture();
  EXPECT_EQ(Answer(page, button), 0x102u);  // holding the capture
  ReleaseCapture();
  button->EnableWindow(FALSE);
  EXPECT_EQ(Answer(page, button), 0x101u);
}

TEST_F(PageCtrlsTest, CheckColoursByTypeStateAndClass) {
  CProbePage* page = Page();
  auto list = std::make_unique<CUiCtrlList>();
  AddEntry(*list, kUiRadio, 511, {100, 100, 400, 160}, {4, 5, 6, 7, 8, 9, 10, 11}, 1);
  AddEntry(*list, kUiCheckBox, 512, {100, 200, 400, 260}, {4, 5, 6, 7, 8, 9, 10, 11}, 1);
  AddEntry(*list, kUiCheckBox, 513, {100, 300, 400, 360}, {4, 5, 6, 7, 8, 9, 10, 11}, 0);
  AddEntry(*list, kUiEditBox, 514, {100, 400, 400, 460});
  AddEntry(*list, kUiLabel, 515, {100, 500, 400, 560});
  ASSERT_TRUE(page->AdoptLayout(std::move(list)));
  // With the focus on the host, none of the boxes is asked while focused.
  Main()->SetFocus();
  for (int id : {511, 512, 513}) Control(page, id)->SendMessage(BM_SETCHECK, BST_CHECKED);
  EXPECT_EQ(Answer(page, Control(page, 511)), 0x108u);  // a sliding radio takes the uncheck colours
  EXPECT_EQ(Answer(page, Control(page, 512)), 0x104u);  // the same control as a check box the check ones
  EXPECT_EQ(Answer(page, Control(page, 513)), 0x104u);
  Control(page, 513)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  EXPECT_EQ(Answer(page, Control(page, 513)), 0x108u);
  // The edit box and the label have fixed colours; plain windows with their ids stand in.
  CWnd edit, label;
  // The page finds the entry by control id, so a plain window with id 514 gets the edit box's
  // colours.
  edit.CreateEx(0, u"CorvexaTestVideo", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), Main(), 514);
  label.CreateEx(0, u"CorvexaTestVideo", u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), Main(), 515);
  Main()->SetFocus();
  EXPECT_EQ(Answer(page, &edit), 0x000000u);
  edit.SetFocus();
  EXPECT_EQ(Answer(page, &edit), 0xFFFFFFu);
  edit.EnableWindow(FALSE);
  EXPECT_EQ(Answer(page, &edit), 0xAAAAAAu);
  EXPECT_EQ(Answer(page, &label), 0x000000u);
  label.EnableWindow(FALSE);
  EXPECT_EQ(Answer(page, &label), 0xAAAAAAu);
  // A window without an entry only gets the transparent mode.
  CWnd stranger;
  stranger.CreateEx(0, u"CorvexaTestVideo", u"", WS_CHILD, CRect(0, 0, 10, 10), Main(), 999);
  EXPECT_EQ(Answer(page, &stranger), 0x123456u);
  // The objects live on this stack and the windows belong to the host, so the windows go while
  // both still exist.
  for (CWnd* w : {&edit, &label, &stranger}) w->DestroyWindow();
}

// Row n must describe type n, which lets a type serve as the index into the table.
TEST_F(PageCtrlsTest, RowsNameTheirClass) {
  const PageCtrlRow* rows = PageCtrlRows();
  for (int type = 0; type < kPageCtrlRowCount; ++type) {
    EXPECT_EQ(rows[type].type, type);
    EXPECT_NE(rows[type].className, nullptr);
  }
}

}  // namespace

}  // namespace page_ctrls_test
