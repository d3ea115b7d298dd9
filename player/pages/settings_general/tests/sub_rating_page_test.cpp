// The sub-rating page and its ties to the rating page: the default row written on a first visit,
// the boxes by level, OK and Cancel, and message 1051 when custom sub-ratings are dropped.
#include "player/pages/settings_general/setting_parental_control_adv_page.h"
#include "player/pages/settings_general/setting_parental_control_page.h"
#include "player/pages/settings_general/tests/settings_fixture.h"

namespace settings_testing {
namespace sub_rating_page_test {
namespace {

constexpr const char16_t* kValues[5] = {u"VChipSubRatingFV", u"VChipSubRatingD", u"VChipSubRatingL",
                                        u"VChipSubRatingS", u"VChipSubRatingV"};
constexpr int kBoxes[5] = {4063, 4065, 4067, 4069, 4071};

class SubRatingTest : public SettingsPageTest {
 protected:
  std::vector<DWORD> Stored() const {
    std::vector<DWORD> values;
    for (const char16_t* name : kValues) values.push_back(HasValue(u"Ui", name) ? Dword(u"Ui", name) : 0xFFFFFFFF);
    return values;
  }
  std::vector<int> Selections() const {
    std::vector<int> s;
    for (int id : kBoxes) s.push_back(Selection(id));
    return s;
  }
  int Boxes1051() const {
    int n = 0;
    for (const ShownBox& b : frame_->boxes) n += b.text == String(1051);
    return n;
  }
  // The rating page at US TV level `level`, switched on, then its sub-rating page.
  void OpenSubRatings(int level) {
    ASSERT_TRUE(linker_->ActivatePage(122, nullptr));
    Check(4033, true);
    Click(4033);
    Select(4036, level);
    Click(4038);
    ASSERT_EQ(linker_->GetActivePageId(), 123);
  }
};

TEST_F(SubRatingTest, FirstVisitAtEachLevelStoresAndShowsTheDefaultRow) {
  struct Case {
    int level;
    std::vector<DWORD> row;
    std::vector<int> itemCounts;
    bool contentBoxesEnabled;
  };
  const Case cases[] = {
      {2, {1, 0, 0, 0, 0}, {2, 1, 1, 1, 1}, false},
      {3, {1, 0, 0, 0, 0}, {2, 1, 1, 1, 1}, false},
      {4, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, true},
      {5, {1, 2, 2, 2, 2}, {2, 3, 3, 3, 3}, true},
      {6, {1, 2, 3, 3, 3}, {2, 3, 4, 4, 4}, true},
  };
  Open();
  SetCountry(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    OpenSubRatings(c.level);
    EXPECT_EQ(Stored(), c.row);
    std::vector<int> expected(c.row.begin(), c.row.end());
    EXPECT_EQ(Selections(), expected);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(static_cast<int>(Items(kBoxes[k]).size()), c.itemCounts[static_cast<size_t>(k)]) << k;
      EXPECT_EQ(Items(kBoxes[k]).front(), String(561)) << k;
      EXPECT_EQ(Enabled(kBoxes[k]), k == 0 || c.contentBoxesEnabled) << k;
    }
    Click(4061);
    EXPECT_EQ(linker_->GetActivePageId(), 122);
    linker_->ActivatePreviousPage();
  }
  // Level 6's texts as the user sees them: FV "TV-Y7", D "TV-14", L, S and V "TV-MA".
  OpenSubRatings(6);
  const std::u16string shown[5] = {u"TV-Y7", u"TV-14", u"TV-MA", u"TV-MA", u"TV-MA"};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(Items(kBoxes[k])[static_cast<size_t>(Selection(kBoxes[k]))], shown[k]);
}

TEST_F(SubRatingTest, OkStoresTheBoxesAndTheNextVisitKeepsThem) {
  Open();
  SetCountry(1);
  OpenSubRatings(6);
  Select(4067, 1);
  Select(4071, 2);
  Click(4060);
  EXPECT_EQ(Stored(), (std::vector<DWORD>{1, 2, 1, 3, 2}));
  EXPECT_EQ(RawValue(u"Ui", u"VChipSetTVSubRating"), std::vector<unsigned char>{1});
  EXPECT_EQ(RawValue(u"Ui", u"VChipSaveAdvSetting"), std::vector<unsigned char>{1});
  Click(4038);
  EXPECT_EQ(Selections(), (std::vector<int>{1, 2, 1, 3, 2}));
}

TEST_F(SubRatingTest, CancelKeepsTheValuesAndClearsTheSavedFlag) {
  Open();
  SetCountry(1);
  OpenSubRatings(5);
  Select(4065, 0);
  Click(4061);
  EXPECT_EQ(Stored(), (std::vector<DWORD>{1, 2, 2, 2, 2}));
  EXPECT_EQ(RawValue(u"Ui", u"VChipSaveAdvSetting"), std::vector<unsigned char>{0});
  EXPECT_EQ(Boxes1051(), 0);
}

TEST_F(SubRatingTest, LevelChangeAfterCustomSubRatingsSaysSoOnce) {
  Open();
  SetCountry(1);
  OpenSubRatings(6);
  Click(4060);
  Select(4036, 4);
  EXPECT_EQ(Boxes1051(), 1);
  EXPECT_EQ(frame_->boxes.back().caption, u"Corvexa TV Player");
  EXPECT_EQ(frame_->boxes.back().type, 0x40u);
  EXPECT_EQ(RawValue(u"Ui", u"VChipSetTVSubRating"), std::vector<unsigned char>{0});
  Select(4036, 5);
  Click(4031);
  EXPECT_EQ(Boxes1051(), 1);
  // The next visit starts from the then current level's defaults.
  OpenSubRatings(4);
  EXPECT_EQ(Stored(), (std::vector<DWORD>{1, 1, 1, 1, 1}));
}

TEST_F(SubRatingTest, CancelOnTheRatingPageAfterOkOnSubRatingsDropsThemOnce) {
  Open();
  SetCountry(1);
  store_->SetVChipRating(3);
  OpenSubRatings(6);
  Click(4060);
  Click(4031);
  EXPECT_EQ(Boxes1051(), 1);
  EXPECT_EQ(RawValue(u"Ui", u"VChipSetTVSubRating"), std::vector<unsigned char>{0});
  EXPECT_EQ(RawValue(u"Ui", u"VChipSaveAdvSetting"), std::vector<unsigned char>{0});
  // The level the sub-rating page worked on goes back to the stored one.
  EXPECT_EQ(Dword(u"Ui", u"VChipCurSelRating"), 3u);
  ASSERT_TRUE(linker_->ActivatePage(122, nullptr));
  linker_->ActivatePreviousPage();
  EXPECT_EQ(Boxes1051(), 1);
}

TEST_F(SubRatingTest, MissingCurrentLevelCountsAsLevelThree) {
  Open();
  SetCountry(1);
  ASSERT_TRUE(linker_->ActivatePage(123, nullptr));
  EXPECT_EQ(Stored(), (std::vector<DWORD>{1, 0, 0, 0, 0}));
  EXPECT_FALSE(Enabled(4065));
}

}  // namespace
}  // namespace sub_rating_page_test
}  // namespace settings_testing

namespace settings_testing {
namespace sub_rating_page_test {
namespace {

TEST_F(SubRatingTest, StoredSelectionPastItsBoxReadsAsTheFirstItem) {
  Open();
  SetCountry(1);
  store_->SetVChipSetTVSubRating(TRUE);
  store_->SetVChipCurSelRating(4);
  const DWORD stored[5] = {1, 9, 1, 2, 0};
  for (int k = 0; k < 5; ++k) SetRawDword(u"Ui", kValues[k], stored[k]);
  ASSERT_TRUE(linker_->ActivatePage(123, nullptr));
  EXPECT_EQ(Selections(), (std::vector<int>{1, 0, 1, 0, 0}));
  Click(4060);
  EXPECT_EQ(Stored(), (std::vector<DWORD>{1, 0, 1, 0, 0}));
}

}  // namespace
}  // namespace sub_rating_page_test
}  // namespace settings_testing

namespace settings_testing {
namespace sub_rating_page_test {
namespace {

// The page has no key map of its own: the arrows go round its enabled boxes, OK, Cancel and the
// preview picture (which marks its focus with its frame), Left and Up backward, Right and Down
// forward. The disabled boxes of levels 2 and 3 are passed over; the focus never rests on nothing.
TEST_F(SubRatingTest, ArrowsGoRoundTheEnabledBoxesTheButtonsAndThePicture) {
  constexpr int kPicture = -1;
  struct Case {
    int level;
    int from;
    UINT key;
    int to;
  };
  constexpr Case kCases[] = {
      {3, 4063, VK_LEFT, kPicture}, {3, kPicture, VK_LEFT, 4061}, {3, 4061, VK_LEFT, 4060},
      {3, 4060, VK_LEFT, 4063},     {3, 4063, VK_RIGHT, 4060},    {3, 4061, VK_RIGHT, kPicture},
      {3, kPicture, VK_RIGHT, 4063}, {3, 4063, VK_DOWN, 4060},    {3, 4060, VK_UP, 4063},
      {5, 4063, VK_LEFT, kPicture}, {5, 4063, VK_RIGHT, 4065},    {5, 4065, VK_LEFT, 4063},
      {5, 4071, VK_RIGHT, 4060},    {5, 4060, VK_LEFT, 4071},     {5, 4069, VK_DOWN, 4071},
      {5, 4067, VK_UP, 4065},
  };
  Open();
  SetCountry(1);
  CWnd* picture = frame_->AddVideoWindow(2);
  int open = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " from " << c.from << " key " << c.key);
    if (open != c.level) {
      if (open != 0) {
        Click(4061);
        linker_->ActivatePreviousPage();
      }
      OpenSubRatings(c.level);
      open = c.level;
    }
    CWnd* from = c.from == kPicture ? picture : Ctrl(c.from);
    from->SetFocus();
    PumpMessages();
    ASSERT_EQ(CWnd::GetFocus(), from);
    Key(c.key);
    EXPECT_EQ(CWnd::GetFocus(), c.to == kPicture ? picture : Ctrl(c.to));
    EXPECT_EQ(linker_->GetActivePageId(), 123);
  }
}

}  // namespace
}  // namespace sub_rating_page_test
}  // namespace settings_testing
