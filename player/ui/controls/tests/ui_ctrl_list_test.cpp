/*
 * Builds small control lists by hand and checks what the list's getters make of them. Entries are
 * created, filled and appended through one helper, then read back by index as button, check box or
 * combo records. The state number stored with each image decides which record and which slot it
 * reaches. The remaining cases cover empty lists, duplicate ids, default fonts, type names and
 * moving an entry.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "player/ui/controls/ui_ctrl_list.h"

namespace ui_ctrl_list_test {

namespace {

// Red sits in the low byte, as COLORREF has it: Rgb(255, 0, 0) is 0x0000FF and Rgb(0, 0, 200) is
// 0xC80000.
constexpr COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

UiCtrlEntry* Add(CUiCtrlList& list, int type, int id, std::initializer_list<UiStateImage> states) {
  UiCtrlEntry* e = list.NewEntry(type);
  e->id = id;
  e->states = states;
  list.AddEntry(e);
  return e;
}

TEST(UiCtrlList, EmptyListAnswersPastTheEnd) {
  CUiCtrlList list;
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetType(0), kUiNoType);
  EXPECT_EQ(list.GetId(0), -1);
  EXPECT_EQ(list.FindById(3811), -1);
  UiPlacementInfo place;
  EXPECT_FALSE(list.GetPlacement(0, place));
  CUiTabCtrlList tabs;
  EXPECT_EQ(tabs.GetTabCtrlList(0), nullptr);
}

TEST(UiCtrlList, FindByIdGivesTheFirstOfTwo) {
  CUiCtrlList list;
  Add(list, kUiLabel, 10, {});
  Add(list, kUiButton, 3811, {});
  Add(list, kUiLabel, 3811, {});
  EXPECT_EQ(list.FindById(3811), 1);
}

// States 44 and 46 fill middle slots 0 and 2. Slot 0 also has a plain state with white, yet the
// red of state 44 is reported; slot 2 takes its colour from the middle piece alone.
TEST(UiCtrlList, MiddlePieceColourWinsOverThePlainState) {
  CUiCtrlList list;
  Add(list, kUiButton, 1,
      {{0, 900, Rgb(255, 255, 255)}, {44, 944, Rgb(255, 0, 0)}, {46, 946, Rgb(0, 0, 200)}});
  UiCtrlInfo info;
  ASSERT_TRUE(list.GetButtonInfo(0, info));
  EXPECT_EQ(info.stateImage[0], 900);
  EXPECT_EQ(info.middleImage[0], 944);
  EXPECT_EQ(info.middleImage[2], 946);
  EXPECT_EQ(info.stateColor[0], Rgb(255, 0, 0));
  EXPECT_EQ(info.stateColor[2], Rgb(0, 0, 200));
}

// The image and the colour of one state land at different indexes: state 69 goes to image slot 1
// but colour slot 5.
TEST(UiCtrlList, UncheckedMiddleLandsOnUncheckColour) {
  CUiCtrlList list;
  Add(list, kUiCheckBox, 1, {{69, 1069, Rgb(1, 2, 3)}});
  UiCheckInfo info;
  ASSERT_TRUE(list.GetCheckboxInfo(0, info));
  EXPECT_EQ(info.uncheckedMiddleImage[1], 1069);
  EXPECT_EQ(info.stateColor[5], Rgb(1, 2, 3));
}

// Every state index against each record: which getters take it.
TEST(UiCtrlList, EachRecordTakesOnlyItsStates) {
  for (int state = 0; state < kUiStateCount; ++state) {
    CUiCtrlList list;
    // The entry stays a button for every state, yet the check box and combo getters still answer,
    // so it is the state that selects the record and not the entry's type.
    Add(list, kUiButton, 1, {{state, 77, 5}});
    UiCtrlInfo button;
    UiCheckInfo check;
    UiComboInfo combo;
    // The three conditions split the states without overlap, so exactly one getter succeeds for
    // each; state 40 is a button's and state 39 a combo's.
    const bool forButton = state <= 3 || (state >= 40 && state <= 51);
    const bool forCheck = (state >= 4 && state <= 11) || state >= 52;
    const bool forCombo = state >= 12 && state <= 39;
    EXPECT_EQ(list.GetButtonInfo(0, button) != FALSE, forButton) << "state " << state;
    EXPECT_EQ(list.GetCheckboxInfo(0, check) != FALSE, forCheck) << "state " << state;
    EXPECT_EQ(list.GetComboInfo(0, combo) != FALSE, forCombo) << "state " << state;
    EXPECT_FALSE(UiStateName(state).empty());
  }
  EXPECT_EQ(UiStateName(34), u"PopupLeftEnabled");
  EXPECT_EQ(UiStateName(69), u"checkUncheckedMiddleDisabled");
}

TEST(UiCtrlList, FontDefaultsUntilAFaceIsSet) {
  CUiCtrlList list;
  LOGFONT font;
  list.GetCtrlFont(font);
  EXPECT_EQ(font.lfHeight, 29);
  EXPECT_EQ(font.lfCharSet, 1);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"Segoe UI");
  list.GetTitleFont(font);
  EXPECT_EQ(font.lfHeight, 104);
  list.GetSubtitleFont(font);
  EXPECT_EQ(font.lfHeight, 26);
  // Zeroed first, so the character set is 0. Reading back 0 instead of the default 1 shows that
  // the whole font is replaced and not merged with the defaults.
  LOGFONT mine{};
  mine.lfHeight = 20;
  // sizeof counts bytes and includes the terminator: 12 units of 2 bytes, 24 in all.
  std::memcpy(mine.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  list.SetCtrlFont(mine);
  list.GetCtrlFont(font);
  EXPECT_EQ(font.lfHeight, 20);
  EXPECT_EQ(font.lfCharSet, 0);
  EXPECT_EQ(std::u16string(font.lfFaceName), u"DejaVu Sans");
}

TEST(UiCtrlList, TypeNames) {
  struct Case {
    std::u16string_view name;
    int type;
  };
  // Case is ignored but spelling is not: the slide button is known with a space, while the
  // hyphenated form gives 7 like any unknown word.
  static constexpr std::array<Case, 9> kCases = {{{u"BUTTON", 0}, {u"Slide Button", 1}, {u"radio", 2},
                                                  {u"CheckBox", 3}, {u"COMBOBOX", 4}, {u"editbox", 5},
                                                  {u"LABEL", 6}, {u"slide-button", 7}, {u"text", 7}}};
  for (const Case& c : kCases) {
    EXPECT_EQ(CUiCtrlList::TypeFromName(c.name), c.type);
  }
}

TEST(UiCtrlList, MoveEntryRefusesABadIndex) {
  CUiCtrlList list;
  Add(list, kUiLabel, 1, {});
  Add(list, kUiLabel, 2, {});
  // Index 2 equals the count, so it is one past the end; the refusal must leave both entries in
  // place.
  EXPECT_FALSE(list.MoveEntry(1, 50, 2));
  EXPECT_EQ(list.GetCount(), 2);
  // The moved entry replaces the one at the target: id 2 ends at index 0 with y 50, and id 1 is
  // gone.
  EXPECT_TRUE(list.MoveEntry(1, 50, 0));
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetEntry(0)->y, 50);
  EXPECT_EQ(list.GetId(0), 2);
}

}  // namespace

}  // namespace ui_ctrl_list_test
