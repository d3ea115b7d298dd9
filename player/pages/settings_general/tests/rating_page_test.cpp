// The rating page in its modes: lists and defaults by mode and country, the check-box
// presentation and its scroll groups, the stored records byte for byte, the enabled states.
#include <algorithm>

#include "player/pages/settings_general/parental_tables.h"
#include "player/pages/settings_general/setting_parental_control_page.h"
#include "player/pages/settings_general/tests/settings_fixture.h"

namespace settings_testing {
namespace rating_page_test {
namespace {

class RatingPageTest : public SettingsPageTest {
 protected:
  CSettingParentalControlPage* Page() const { return ActiveAs<CSettingParentalControlPage>(); }
  // A failed ASSERT leaves only this helper and not the calling test, which goes on with its next
  // line.
  void OpenPage(int pageId) {
    ASSERT_TRUE(linker_->ActivatePage(pageId, nullptr));
    ASSERT_NE(Page(), nullptr);
  }
};

// One row of the list test: what to store, which page to open under which country, and the mode,
// entries, selection and caption to expect. With no stored bytes, subkey and value are null and
// must not be used.
struct ListCase {
  const char* name;
  int pageId;
  DWORD country;
  // What is stored before the page opens: value name under VChip or Ui, raw bytes (empty: none).
  const char16_t* subkey;
  const char16_t* value;
  std::vector<unsigned char> stored;
  int mode;
  std::vector<std::u16string> items;
  int selection;
  int captionString;  // 0: the layout's caption stays
};

TEST_F(RatingPageTest, ListsAndDefaultsFollowModeCountryAndStoredValue) {
  const std::vector<std::u16string> us = {u"None", u"TV-Y", u"TV-Y7", u"TV-G", u"TV-PG", u"TV-14", u"TV-MA"};
  const std::vector<std::u16string> australia = {u"Block All",          u"Block G and above",
                                                 u"Block PG and above", u"Block M and above",
                                                 u"Block MA and above", u"Block AV and above",
                                                 u"Block R and above"};
  const std::vector<std::u16string> english = {u"E", u"C", u"C8+", u"G", u"PG", u"14+", u"18+"};
  const std::vector<std::u16string> french = {u"E", u"G", u"8 ans+", u"13 ans+", u"16 ans+", u"18 ans+"};
  // A level past the list falls back to a default: 9 among seven US entries gives 3. The single
  // byte 5 is ignored because the level must be a DWORD. The Canadian records hold three words
  // with the index last; an English index of 7 gives 3, while a missing record or one of 11 bytes
  // gives 4. Page 133 under country 61 behaves as mode 0 with the Australian list.
  const ListCase cases[] = {
      {"US default", 122, 1, nullptr, nullptr, {}, 0, us, 3, 0},
      {"US stored", 122, 1, u"Ui", u"VChipRating", Words({5}), 0, us, 5, 0},
      {"US stored past the list", 122, 1, u"Ui", u"VChipRating", Words({9}), 0, us, 3, 0},
      {"US stored as binary", 122, 1, u"Ui", u"VChipRating", {5}, 0, us, 3, 0},
      {"Australia default", 122, 61, nullptr, nullptr, {}, 0, australia, 2, 718},
      {"Australia stored", 122, 61, u"Ui", u"VChipRating", Words({6}), 0, australia, 6, 718},
      {"other country", 122, 44, nullptr, nullptr, {}, 0, {}, -1, 0},
      {"English default", 133, 1, nullptr, nullptr, {}, 2, english, 4, 0},
      {"English stored", 133, 1, u"VChip", u"CanadaEnglang", Words({0, 0, 1}), 2, english, 1, 0},
      {"English stored 7", 133, 1, u"VChip", u"CanadaEnglang", Words({0, 0, 7}), 2, english, 3, 0},
      {"English 11 bytes", 133, 1, u"VChip", u"CanadaEnglang", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, 2, english, 4, 0},
      {"French default", 134, 1, nullptr, nullptr, {}, 3, french, 3, 0},
      {"French stored 6", 134, 1, u"VChip", u"CanadaFralang", Words({0, 0, 6}), 3, french, 3, 0},
      {"French stored 5", 134, 1, u"VChip", u"CanadaFralang", Words({0, 0, 5}), 3, french, 5, 0},
      {"English page in Australia", 133, 61, nullptr, nullptr, {}, 0, australia, 2, 718},
  };
  Open();
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case shares one store, so the traces of the previous one are cleared first. The
    // start-up defaults are put back after the VChip tree is gone, and VChipRating is deleted
    // after it was set to 0, so that a default case finds no value at all.
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::u16string(kProductKey) + u"\\VChip").c_str());
    store_->InitVChipDefaults();
    store_->SetVChipRating(0);
    HKEY ui = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (std::u16string(kProductKey) + u"\\Ui").c_str(), 0, KEY_ALL_ACCESS, &ui),
              ERROR_SUCCESS);
    RegDeleteValueW(ui, u"VChipRating");
    RegCloseKey(ui);
    SetCountry(c.country);
    // Four bytes for "VChipRating" are stored as a DWORD, other lengths as they are.
    if (!c.stored.empty() && std::u16string(c.value) == u"VChipRating" && c.stored.size() == 4) {
      SetRawDword(c.subkey, c.value, c.stored[0]);
    } else if (!c.stored.empty()) {
      SetRawBinary(c.subkey, c.value, c.stored);
    }
    // Country and stored value must be in place by now, since the page picks its mode, list and
    // selection from them as it opens.
    OpenPage(c.pageId);
    EXPECT_EQ(Page()->GetMode(), c.mode);
    EXPECT_EQ(Items(4036), c.items);
    EXPECT_EQ(Selection(4036), c.selection);
    if (c.captionString != 0) {
      EXPECT_EQ(Text(4035), String(c.captionString));
    }
    EXPECT_EQ(Visible(4038), c.mode == 0);
    // Goes back to the base page, so that the next case activates the rating page afresh.
    linker_->ActivatePreviousPage();
  }
}

TEST_F(RatingPageTest, DescriptionFollowsTheSelectionAndTheStoredCurrentLevel) {
  Open();
  SetCountry(1);
  OpenPage(133);
  Select(4036, 5);
  EXPECT_EQ(Text(4037), String(590));
  linker_->ActivatePreviousPage();
  // Mode 0 describes the level stored for the sub-rating page, the list's default without one.
  OpenPage(122);
  EXPECT_EQ(Text(4037), String(548));
  Select(4036, 4);
  // In mode 0 a selection is stored as the current level at once, without OK.
  EXPECT_EQ(Dword(u"Ui", u"VChipCurSelRating"), 4u);
  EXPECT_EQ(Text(4037), String(550));
}

// The US TV level stored is the highest one allowed (the main window's check blocks what lies
// above it), so each description names the first level that is blocked.
TEST_F(RatingPageTest, UsTvDescriptionsNameTheFirstLevelAboveTheLimit) {
  Open();
  constexpr struct {
    int index;
    const char16_t* first;
  } kCases[] = {{0, u"Every rated programme is blocked"}, {1, u"TV-Y7 and above are blocked"},
                {2, u"TV-G and above are blocked"},       {3, u"TV-PG and above are blocked"},
                {4, u"TV-14 and above are blocked"},      {5, u"Only TV-MA is blocked"},
                {6, u"No US TV rating is blocked"}};
  for (const auto& c : kCases) {
    // The arguments are mode 0, country 1 and the list index. Searching backwards from position 0
    // can match only at the start, so the check below is a prefix test and the rest of the wording
    // may change.
    const std::u16string text = String(settings_general::DescriptionStringId(0, 1, c.index));
    EXPECT_EQ(text.rfind(c.first, 0), 0u) << c.index;
  }
}

TEST_F(RatingPageTest, SwitchAndLevelEnableTheControls) {
  Open();
  SetCountry(1);
  OpenPage(122);
  EXPECT_FALSE(Checked(4033));
  // With the switch off, as in a fresh store, everything that depends on it is disabled.
  for (int id : {4034, 4035, 4036, 4037, 4038}) EXPECT_FALSE(Enabled(id)) << id;
  // The box is set before the click, so that the page finds the new state when it handles the
  // notice.
  Check(4033, true);
  Click(4033);
  for (int id : {4034, 4035, 4036, 4037}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_TRUE(Enabled(4038));  // level 3
  // Control 4038 needs both the switch and a level of at least 2: level 1 disables it, 2 enables
  // it again, and turning the switch off disables it whatever the level.
  Select(4036, 1);
  EXPECT_FALSE(Enabled(4038));
  Select(4036, 2);
  EXPECT_TRUE(Enabled(4038));
  Check(4033, false);
  Click(4033);
  EXPECT_FALSE(Enabled(4038));
  EXPECT_FALSE(Enabled(4036));
}

TEST_F(RatingPageTest, OkStoresLevelSwitchesAndRechecks) {
  Open();
  SetCountry(1);
  OpenPage(122);
  Check(4033, true);
  Click(4033);
  Check(4034, true);
  Click(4034);
  Select(4036, 5);
  Click(4030);
  // One OK asks the host for exactly one re-check.
  EXPECT_EQ(frame_->rechecks, 1);
  EXPECT_EQ(Dword(u"Ui", u"VChipRating"), 5u);
  EXPECT_EQ(Dword(u"Ui", u"VChipCurSelRating"), 5u);
  DWORD type = 0;
  // The switches are stored as a single binary byte, unlike the levels, which are DWORDs.
  EXPECT_EQ(RawValue(u"Ui", u"VChipTVBlocking", &type), std::vector<unsigned char>{1});
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(RawValue(u"Ui", u"VChipBlockUnratedTV"), std::vector<unsigned char>{1});
  // The frame counts up for show and down for hide, so 0 means that the loading notice was not
  // left standing.
  EXPECT_EQ(frame_->loading, 0);
}

TEST_F(RatingPageTest, MpaaCheckBoxesStoreTheTwentyEightByteRecord) {
  Open();
  SetCountry(1);
  // The flag must be set before the page opens, because it selects check boxes in place of the
  // list.
  store_->SetUiChanged(TRUE);
  // The record is seven DWORDs, one flag for each rating in the order of the names below. Only the
  // fourth is set, so R, box 4042, starts checked.
  SetRawBinary(u"VChip", u"MPAA", Words({0, 0, 0, 1, 0, 0, 0}));
  OpenPage(132);
  EXPECT_TRUE(Page()->IsCheckPresentation());
  EXPECT_FALSE(Visible(4036));
  EXPECT_EQ(Text(4035), String(584));
  constexpr const char16_t* kNames[] = {u"G", u"PG", u"PG-13", u"R", u"NC-17", u"X", u"NR"};
  for (int i = 0; i < 7; ++i) {
    // Seven values scroll in groups of four.
    EXPECT_EQ(Visible(4039 + i), i < 4) << i;
    EXPECT_EQ(Text(4039 + i), kNames[i]);
    EXPECT_EQ(Checked(4039 + i), i == 3) << i;
  }
  EXPECT_FALSE(Visible(4046));
  Check(4033, true);
  Click(4033);
  // Boxes 4041 and 4045 are values 2 and 6. The latter lies in the group not scrolled into view,
  // yet its state is stored too. With R still set the flags become 0, 0, 1, 1, 0, 0, 1.
  Check(4041, true);
  Check(4045, true);
  Click(4030);
  DWORD type = 0;
  EXPECT_EQ(RawValue(u"VChip", u"MPAA", &type), Words({0, 0, 1, 1, 0, 0, 1}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
}

TEST_F(RatingPageTest, MpaaOfTheWrongSizeReadsAsNothingBlocked) {
  Open();
  SetCountry(1);
  store_->SetUiChanged(TRUE);
  // All flags are set and one byte is missing, leaving 27. Reading even part of the record would
  // show checked boxes.
  auto bytes = Words({1, 1, 1, 1, 1, 1, 1});
  bytes.pop_back();
  SetRawBinary(u"VChip", u"MPAA", bytes);
  OpenPage(132);
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(Checked(4039 + i)) << i;
}

TEST_F(RatingPageTest, DeactivateClearsThePresentationFlag) {
  Open();
  SetCountry(1);
  store_->SetUiChanged(TRUE);
  OpenPage(135);
  EXPECT_TRUE(Page()->IsCheckPresentation());
  // Leaving the page writes the flag back as 0, so check boxes last for one visit and the next
  // opening shows the list.
  linker_->ActivatePreviousPage();
  EXPECT_EQ(RawValue(u"VChip", u"UiChanged"), std::vector<unsigned char>{0});
  OpenPage(135);
  EXPECT_FALSE(Page()->IsCheckPresentation());
}

TEST_F(RatingPageTest, CheckBoxPresentationScrollsInGroupsOfFourFromFiveValues) {
  struct Case {
    int values;
    bool scrolls;
    int rows;
  };
  // Up to four values need no scrolling and give no rows. Beyond that the rows are the boxes
  // divided by four, rounded up: 5 gives 2 and 9 gives 3. Twelve values are cut to the ten boxes
  // there are, which again gives 3.
  constexpr Case kCases[] = {{4, false, 0}, {5, true, 2}, {9, true, 3}, {12, true, 3}};
  Open();
  SetCountry(1);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.values);
    frame_->download = DownloadTable(2, c.values);
    store_->SetUiChanged(TRUE);
    OpenPage(135);
    const int shown = std::min(c.values, 10);
    // The count stays that of the table, even where it exceeds the ten boxes.
    EXPECT_EQ(Page()->GetValueCount(), c.values);
    EXPECT_EQ(Visible(4049), c.scrolls);
    EXPECT_EQ(Visible(4050), c.scrolls);
    EXPECT_EQ(static_cast<int>(Page()->GetScrollRows().size()), c.rows);
    for (int k = 0; k < 10; ++k) {
      // Only the first group of four shows before a scroll.
      EXPECT_EQ(Visible(4039 + k), k < shown && (!c.scrolls || k < 4)) << k;
      if (k < shown) {
        EXPECT_EQ(Text(4039 + k), u"D0V" + std::u16string(1, static_cast<char16_t>(u'0' + k)));
      }
    }
    // The description sits beside the scroll buttons, or under the boxes without them.
    RECT description{}, down{};
    frame_->Host().GetDlgItem(4037)->GetWindowRect(&description);
    frame_->Host().GetDlgItem(4050)->GetWindowRect(&down);
    EXPECT_TRUE(Visible(4037));
    if (c.scrolls) {
      EXPECT_LT(description.right, down.left);
      EXPECT_NEAR(description.top, down.top, 2);
    } else {
      RECT fifth{};
      frame_->Host().GetDlgItem(4043)->GetWindowRect(&fifth);
      // Without scrolling the description moves up to the fifth box's place, which four values
      // leave free. Two pixels of tolerance allow for rounding in the layout.
      EXPECT_NEAR(description.top, fifth.top, 2);
    }
    linker_->ActivatePreviousPage();
  }
}

TEST_F(RatingPageTest, DownloadDimensionRecordIsStoredWholeInBothPresentations) {
  Open();
  SetCountry(1);
  frame_->download = DownloadTable(3, 6);
  // Fields 0 and 1 are the broadcaster's and go back unchanged.
  SetRawBinary(u"VChip", u"DownloadDim2", Words({0x11111111, 0x22222222, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  OpenPage(137);
  EXPECT_EQ(Selection(4036), 4);
  EXPECT_EQ(Items(4036).front(), u"D2V0");
  EXPECT_EQ(Text(4037), u"Dimension 2 value 4");
  // In the list presentation OK changes the index alone, from 4 to 2; the flag of value 0 stays.
  Select(4036, 2);
  EXPECT_EQ(Text(4037), u"Dimension 2 value 2");
  Click(4030);
  DWORD type = 0;
  EXPECT_EQ(RawValue(u"VChip", u"DownloadDim2", &type),
            Words({0x11111111, 0x22222222, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

  // Now the same record as check boxes: the flags decide what is checked, and the index of 2 plays
  // no part.
  store_->SetUiChanged(TRUE);
  OpenPage(137);
  EXPECT_TRUE(Checked(4039));
  for (int k = 1; k < 6; ++k) EXPECT_FALSE(Checked(4039 + k)) << k;
  // Clears value 0 and sets values 2 and 5, which are words 3, 5 and 8 of the record. The index
  // keeps the 2 stored by the list.
  Check(4039, false);
  Check(4041, true);
  Check(4044, true);
  Click(4030);
  EXPECT_EQ(RawValue(u"VChip", u"DownloadDim2"), Words({0x11111111, 0x22222222, 2, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(frame_->rechecks, 2);
}

TEST_F(RatingPageTest, MissingDimensionRecordStartsAtTheLastValue) {
  Open();
  SetCountry(1);
  frame_->download = DownloadTable(1, 5);
  OpenPage(135);
  // A missing record reads as zeros: value 0.
  EXPECT_EQ(Selection(4036), 0);
  linker_->ActivatePreviousPage();
  // An index past the end is limited to the last value: 9 with five values selects 4.
  SetRawBinary(u"VChip", u"DownloadDim0", Words({0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  OpenPage(135);
  EXPECT_EQ(Selection(4036), 4);
}

TEST_F(RatingPageTest, DimensionRecordOfTheWrongSizeReadsAsMissing) {
  // Ten and fourteen words where thirteen belong: the broadcaster's fields and the index go.
  constexpr size_t kWords[] = {10, 14};
  for (size_t words : kWords) {
    SCOPED_TRACE(words);
    // The previous round's OK stored a record of the right size, so each size starts from an empty
    // store.
    TearDown();
    SetUp();
    Open();
    SetCountry(1);
    frame_->download = DownloadTable(4, 5);
    // Index 3 would be valid among five values, so a selection of 0 shows that the record was not
    // used at all. The resize pads it to 40 or 56 bytes, where 52 are expected.
    std::vector<unsigned char> stored = Words({0x11111111, 0x22222222, 3});
    stored.resize(words * sizeof(DWORD), 0);
    SetRawBinary(u"VChip", u"DownloadDim3", stored);
    OpenPage(138);
    EXPECT_EQ(Selection(4036), 0);
    Click(4030);
    DWORD type = 0;
    // OK writes a full record of thirteen zero words, replacing the odd-sized one.
    EXPECT_EQ(RawValue(u"VChip", u"DownloadDim3", &type), Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  }
}

TEST_F(RatingPageTest, DimensionPastTheTableLeavesThePageEmpty) {
  Open();
  SetCountry(1);
  frame_->download = DownloadTable(2, 5);
  OpenPage(140);  // dimension 5
  EXPECT_TRUE(Items(4036).empty());
  frame_->download = RatingRegionTable{};
  linker_->ActivatePreviousPage();
  OpenPage(135);
  EXPECT_TRUE(Items(4036).empty());
  // Even with nothing to select, OK stores a complete record, with 0 as its index.
  Click(4030);
  EXPECT_EQ(RawValue(u"VChip", u"DownloadDim0"), Words({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RatingPageTest, FocusNoticeDescribesTheFocusedValueInCheckBoxPresentation) {
  Open();
  SetCountry(1);
  frame_->us.region = 1;
  store_->SetUiChanged(TRUE);
  OpenPage(132);
  struct Case {
    int id;
    std::u16string text;
  };
  // The ids run from 4039 in rating order, so NC-17 and X share one text. Box 4046 has no rating
  // behind it and 4030 is the OK button; both clear the description.
  const Case cases[] = {{4039, u"Suitable for all Ages"},
                        {4043, u"No One 17 and Under Admitted"},
                        {4044, u"No One 17 and Under Admitted"},
                        {4045, u"Not Rated by MPAA"},
                        {4046, u""},
                        {4030, u""}};
  for (const Case& c : cases) {
    // The message carries the control's id in wParam, so no real focus change is needed.
    frame_->Host().SendMessage(1584, static_cast<WPARAM>(c.id), 0);
    EXPECT_EQ(Text(4037), c.text.empty() ? std::u16string() : String(280) + u"\n" + c.text) << c.id;
  }
  linker_->ActivatePreviousPage();
  // Without the US table's region the notice changes nothing.
  frame_->us.region = 0;
  // Leaving the page cleared the flag, so it is set again to get check boxes on the second visit.
  store_->SetUiChanged(TRUE);
  OpenPage(132);
  const std::u16string before = Text(4037);
  frame_->Host().SendMessage(1584, 4040, 0);
  EXPECT_EQ(Text(4037), before);
}

}  // namespace
}  // namespace rating_page_test
}  // namespace settings_testing
