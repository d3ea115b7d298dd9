// The more general options page: the renderer question by (new, previous, machine value), a
// restart that stores everything first, the sleep radios, what OK stores byte for byte, the
// languages named in their own language in the resource's order, and the Home question only for
// values the page edits.
#include "player/pages/settings_general/menus/gen_more_page.h"
#include "player/pages/settings_general/menus/tests/menu_fixture.h"

#include "platform/user/controls.h"
#include "platform/user/message.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"

namespace menus_testing {
namespace gen_more_test {
namespace {

// Each row gives the chosen, previous and machine values, then the expected question. The machine
// value can decide alone: going from 3 to 0 gives a notice on machine 1 but nothing on machine 3.
TEST(GenMoreRules, TheRendererChangeAsksByThePreviousChoiceAndTheMachineValue) {
  struct Case {
    int chosen, previous, machine;
    int question;  // 0 nothing, 1 restart, 2 notice
  };
  // machine 3 stands for a missing machine value as well.
  constexpr Case kCases[] = {
      {0, 1, 3, 1}, {0, 1, 1, 0}, {0, 3, 1, 2}, {0, 4, 1, 2}, {0, 3, 3, 0}, {3, 1, 3, 1}, {4, 1, 1, 1},
      {3, 0, 1, 1}, {3, 0, 3, 0}, {4, 3, 1, 0}, {1, 3, 3, 2}, {1, 4, 1, 2}, {1, 0, 3, 2}, {1, 0, 1, 0},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(settings_menus::RendererChangeQuestion(c.chosen, c.previous, c.machine), c.question)
        << c.chosen << " after " << c.previous << " machine " << c.machine;
  }
}

// 1031 must give "Deutsch (Deutschland)" and not "German (Germany)", whatever language the
// interface has. 1036 works too, though the page's own box lists only 1033 and 1031.
TEST(GenMoreRules, LanguagesAreNamedInTheirOwnLanguage) {
  EXPECT_EQ(settings_menus::OwnLanguageName(1033), CString(u"English (United States)"));
  EXPECT_EQ(settings_menus::OwnLanguageName(1031), CString(u"Deutsch (Deutschland)"));
  EXPECT_EQ(settings_menus::OwnLanguageName(1036), CString(u"Français (France)"));
}

class GenMoreTest : public MenuPageTest {
 protected:
  // Goes through the button on page 33, so that OK has that menu to return to. Stored values must
  // be written before this call for the page to show them.
  void OpenMore() {
    Open(0, 1033, 33);
    Click(3110);
    ASSERT_EQ(ActiveId(), 37);
  }
  // Selects a renderer item without running the posted messages, so a posted close can be seen.
  void ChooseRenderer(int item) {
    auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(3877));
    ASSERT_NE(box, nullptr);
    // SetCurSel sends no CBN_SELCHANGE, so the notification is sent by hand. SendMessage returns
    // only after the page has handled it, so any message box answer must be queued beforehand.
    box->SetCurSel(item);
    frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(3877, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box->m_hWnd));
  }
  // PM_REMOVE takes the close message off the queue, so a later pump can't close the frame and a
  // second call doesn't find the same message again.
  bool ClosePosted() {
    MSG msg;
    return PeekMessageW(&msg, frame_->Host().m_hWnd, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
  }
};

TEST_F(GenMoreTest, TheLanguageBoxListsTheResourcesLanguages) {
  OpenMore();
  EXPECT_EQ(Items(3610), (std::vector<std::u16string>{u"English (United States)", u"Deutsch (Deutschland)"}));
  EXPECT_EQ(Selection(3610), 0);
  // An item's position is not its renderer number: item 2 is renderer 3, as the restart test
  // shows.
  EXPECT_EQ(Items(3877), (std::vector<std::u16string>{String(306), String(517), String(518), String(523)}));
  EXPECT_FALSE(Enabled(3362));
}

TEST_F(GenMoreTest, ARestartAnswerStoresEverythingAndClosesTheWindow) {
  SetRawDword(u"", u"VideoRender", 1);
  OpenMore();
  ASSERT_EQ(Selection(3877), 1);
  // 6 is IDYES. The box asks while ChooseRenderer runs, so the answer has to be waiting already.
  frame_->messageBoxAnswers.push_back({6, CString()});
  ChooseRenderer(2);  // renderer 3 after 1: restart question
  ASSERT_EQ(frame_->messageTexts.size(), 1u);
  // The recorded text joins message, title and box type; type 4 is MB_YESNO.
  EXPECT_EQ(frame_->messageTexts[0], String(1045) + u"|Corvexa TV Player|4");
  EXPECT_TRUE(ClosePosted());
  // OK was never pressed: the Yes answer alone stored the new renderer.
  EXPECT_EQ(Dword(u"", u"VideoRender"), 3u);
  EXPECT_NE(std::find(frame_->hostCalls.begin(), frame_->hostCalls.end(), "SetRestart 1"), frame_->hostCalls.end());
  EXPECT_NE(std::find(frame_->hostCalls.begin(), frame_->hostCalls.end(), "SetRenderMode 3"), frame_->hostCalls.end());
}

TEST_F(GenMoreTest, ANoKeepsTheChoiceForOk) {
  SetRawDword(u"", u"VideoRender", 1);
  OpenMore();
  // 7 is IDNO. The stored value stays 1 while the box keeps item 2, and only the click on 3309
  // writes 3.
  frame_->messageBoxAnswers.push_back({7, CString()});
  ChooseRenderer(2);
  EXPECT_FALSE(ClosePosted());
  EXPECT_EQ(Dword(u"", u"VideoRender"), 1u);
  Click(3309);
  EXPECT_EQ(Dword(u"", u"VideoRender"), 3u);
  EXPECT_EQ(ActiveId(), 33);
}

TEST_F(GenMoreTest, UncheckingSleepSupportMovesTheSleepChoice) {
  SetRawDword(u"", u"SleepMode", 1);
  SetRawBinary(u"", u"IsSleepSupported", {1});
  OpenMore();
  ASSERT_EQ(Ctrl(3316)->SendMessage(BM_GETCHECK), BST_CHECKED);
  // BM_SETCHECK changes the mark without notifying the parent, so the click after it is what makes
  // the page react.
  Ctrl(3312)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  Click(3312);
  // The choice leaves 3316 before that button is disabled, so a disabled radio never stays the
  // selected one.
  EXPECT_EQ(Ctrl(3314)->SendMessage(BM_GETCHECK), BST_CHECKED);
  EXPECT_EQ(Ctrl(3316)->SendMessage(BM_GETCHECK), BST_UNCHECKED);
  EXPECT_FALSE(Enabled(3315));
  EXPECT_FALSE(Enabled(3316));
  Click(3309);
  // The radio 3314 is stored as 4, while the stored 1 had selected 3316.
  EXPECT_EQ(Dword(u"", u"SleepMode"), 4u);
  EXPECT_EQ(RawValue(u"", u"IsSleepSupported"), std::vector<unsigned char>{0});
}

TEST_F(GenMoreTest, OkStoresTheValuesAndRebuildsTheBarsInTheLanguage) {
  OpenMore();
  Ctrl(3311)->SendMessage(BM_SETCHECK, BST_CHECKED);
  Ctrl(3705)->SendMessage(BM_SETCHECK, BST_CHECKED);
  // Item 1 is the German entry, so OK must store 1031 and not the item's index.
  Select(3610, 1);
  Click(3309);
  EXPECT_EQ(Dword(u"", u"CurrentLanguage"), 1031u);
  EXPECT_EQ(RawValue(u"", u"ZelkLogoEnable"), std::vector<unsigned char>{1});
  EXPECT_EQ(RawValue(u"Ui", u"ShowStatusOsd"), std::vector<unsigned char>{1});
  EXPECT_EQ(holder_->GetLanguageId(), 1031);
  EXPECT_NE(std::find(frame_->hostCalls.begin(), frame_->hostCalls.end(), "ApplyInterfaceLanguage 1031"),
            frame_->hostCalls.end());
  EXPECT_NE(std::find(frame_->hostCalls.begin(), frame_->hostCalls.end(), "ShowStatusMarks 1"), frame_->hostCalls.end());
  // The menu below is in German now.
  EXPECT_EQ(Text(3107), String(7008));
}

TEST_F(GenMoreTest, HomeAsksOnlyWhenAnEditedValueDiffers) {
  // A stored acceleration value the page never offers does not count.
  SetRawBinary(u"", u"DxVASupport", {1});
  OpenMore();
  Active()->Save();
  EXPECT_EQ(frame_->messageBoxes, 0);
  Ctrl(3311)->SendMessage(BM_SETCHECK, BST_CHECKED);
  // 2 is IDCANCEL, so this Save must not store the new mark.
  frame_->messageBoxAnswers.push_back({2, CString()});
  Active()->Save();
  ASSERT_EQ(frame_->messageBoxes, 1);
  EXPECT_EQ(frame_->messageTexts[0], String(1047) + u"|" + String(528) + u"|1");
  // Passes when the value is missing as well as when it holds something other than 1, since a
  // cancelled Save need not create it.
  EXPECT_FALSE(HasValue(u"", u"ZelkLogoEnable") && RawValue(u"", u"ZelkLogoEnable") == std::vector<unsigned char>{1});
  // The mark survives the cancelled Save, so saving again with 1 (IDOK) stores it.
  frame_->messageBoxAnswers.push_back({1, CString()});
  Active()->Save();
  EXPECT_EQ(RawValue(u"", u"ZelkLogoEnable"), std::vector<unsigned char>{1});
}

}  // namespace
}  // namespace gen_more_test
}  // namespace menus_testing
