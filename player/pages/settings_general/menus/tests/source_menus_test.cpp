// The per-source menus by card kind (buttons hidden and moved up, captions), the 525-line test
// over the stored input formats, the digital menus' pages by "DigitalSourceType" and
// "ConnectType", and the digital source choice: its buttons by card, the source type stored, and
// the CAM page's question by the window's state.
#include <algorithm>
#include <cstdlib>

#include "player/data/program_collector.h"
#include "player/pages/settings_general/menus/dtv_systems_page.h"
#include "player/pages/settings_general/menus/source_menus.h"
#include "player/pages/settings_general/menus/tests/menu_fixture.h"

namespace menus_testing {
namespace source_menus_test {
namespace {

using control_testing::ScriptedCard;

// Type 6 is listed with both connect values: 3119 gives 68 for connect 0 and 167 for connect 2,
// while the page behind 3118 stays 69. Types 9 and 0 have no pages, so all three buttons give -1.
TEST(SourceMenuRules, DigitalSourceTypesChooseTheSignalAndScanPages) {
  struct Case {
    DWORD type, connect;
    int signal, scan, radioScan;
  };
  constexpr Case kCases[] = {{5, 0, 47, 48, 54},     {6, 0, 69, 68, 79},   {6, 2, 69, 167, 170}, {7, 2, 172, 162, 163},
                             {8, 0, 84, 62, 63},     {10, 0, 47, 115, 116}, {9, 0, -1, -1, -1},  {0, 0, -1, -1, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.connect);
    EXPECT_EQ(settings_menus::DigitalSourcePage(3118, c.type, c.connect), c.signal);
    EXPECT_EQ(settings_menus::DigitalSourcePage(3119, c.type, c.connect), c.scan);
    EXPECT_EQ(settings_menus::DigitalSourcePage(3855, c.type, c.connect), c.radioScan);
  }
}

TEST(SourceMenuRules, FiveHundredTwentyFiveLineStandards) {
  struct Case {
    DWORD standard;
    bool lines525;
  };
  // 513 is 512 + 1, two of the accepted values joined, so the check has to work on single bits
  // rather than compare whole values. Zero, meaning no bit at all, counts as not 525 lines.
  constexpr Case kCases[] = {{1, true},   {2, true},  {4, true},     {512, true}, {2048, true},
                             {16, false}, {0, false}, {1024, false}, {513, true}, {256, false}};
  for (const Case& c : kCases) EXPECT_EQ(settings_menus::Is525LineStandard(c.standard), c.lines525) << c.standard;
}

// Each case swaps the card, opens page 39 and checks two things: which buttons show, and whether
// the rows left by hidden buttons are filled.
TEST_F(MenuPageTest, TheAnalogMenuFollowsTheCard) {
  struct Case {
    const char* name;
    DWORD mask;
    std::vector<int> shown, hidden;
    int firstAt;  // the button placed at 3114's row
  };
  // Every card has the graph broker's latency timer; 4131 is always hidden.
  const Case kCases[] = {
      {"tuner", kAnalogTuner | kComposite, {3114, 3115, 3116, 3900, 3117, 3759, 3870}, {4131}, 3114},
      {"no tuner: rows up by two", kComposite | kSVideo, {3116, 3900, 3117, 3759, 3870}, {3114, 3115, 4131}, 3116},
      {"capability bit 11: latency in loopback's place", kAnalogTuner | kComposite | kCapBit11,
       {3114, 3115, 3116, 3900, 3117, 3870}, {3759, 4131}, 3114},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseCards({{"a", "Analog card", "Analog card", c.mask}});
    Open(0, 1033, 0);  // 5:4: the layout's own design rows
    const RECT firstRow = RECT{320, 251, 800, 323};
    ASSERT_TRUE(linker_->ActivatePage(39, nullptr));
    for (int id : c.shown) EXPECT_TRUE(Visible(id)) << id;
    for (int id : c.hidden) EXPECT_FALSE(Visible(id)) << id;
    // Whichever button comes first must stand at 251, the top row: 3114 with a tuner, 3116 without
    // one.
    EXPECT_EQ(Design(c.firstAt).top, firstRow.top);
    if (c.mask & kCapBit11) {
      // The hidden 3759 keeps its design position, so it can serve as the mark for the row that
      // 3870 must have taken over.
      EXPECT_EQ(Design(3870).top, Design(3759).top);
    }
    if (!(c.mask & kAnalogTuner)) {
      // Rows are 82 apart. With 3114 and 3115 gone, 3116 stands at 251, 3900 at 251 + 82 = 333,
      // and 3870, the fifth button shown, at 251 + 4 * 82 = 579.
      EXPECT_EQ(Design(3900).top, 333);
      EXPECT_EQ(Design(3870).top, 579);  // 3117's row, two above its own
    }
    // Running the fixture's steps by hand gives the next case a fresh one. The order matters:
    // after the last SetUp, the TearDown that the test framework runs itself still has a matching
    // fixture to take down.
    TearDown();
    SetUp();
  }
}

TEST_F(MenuPageTest, TheCaptureMenuFollowsTheInputs) {
  struct Case {
    const char* name;
    DWORD mask, mask2;
    bool analog, hd;
    const char16_t* hdCaption;  // null: the layout's
  };
  const Case kCases[] = {
      {"composite and HDMI", kComposite, kHdmi2, true, true, nullptr},
      {"HDMI only", 0, kHdmi2, false, true, u"735"},
      {"D-Sub only", 0, kDSub2, false, true, u"735"},
      {"composite only", kComposite, 0, true, false, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseCards({{"c", "Capture", "Capture", c.mask, c.mask2}});
    SetRawDword(u"Device\\Capture", u"CountryCode", 1);
    Open(0, 1033, 0);
    ASSERT_TRUE(linker_->ActivatePage(173, nullptr));
    EXPECT_EQ(Visible(4185), c.analog);
    EXPECT_EQ(Visible(4100), c.hd);
    // The literal in hdCaption is not compared; it only marks the case. A non-null value expects
    // string 735, which goes with a card lacking the analog button, and null expects string 573
    // wherever 4100 shows.
    if (c.hdCaption != nullptr) {
      EXPECT_EQ(Text(4100), String(735));
    } else if (c.hd) {
      EXPECT_EQ(Text(4100), String(573));
    }
    // The remaining buttons close up from the top row.
    const int top = c.analog ? Design(4185).top : (c.hd ? Design(4100).top : Design(3113).top);
    // The button expected on the top row is 4185 if the card has analog inputs, otherwise 4100,
    // otherwise 3113.
    EXPECT_EQ(top, 251);
    // Every shown button, Back too, sits one row under the one before: no empty row above Back.
    int row = 0;
    for (int id : {4185, 4100, 3113, 3123, 3006}) {
      // A hidden button must not advance the row counter, so the buttons that show are expected at
      // 251, 333, 415 and so on without gaps.
      if (!Visible(id)) continue;
      EXPECT_EQ(Design(id).top, 251 + 82 * row) << id;
      ++row;
    }
    TearDown();
    SetUp();
  }
}

// Country 1 shows the caption button without a stored format. Country 49 does so only when one of
// the input formats holds a 525-line standard, and each of the four value names is tried once, so
// that leaving one out of the search would fail a case.
TEST_F(MenuPageTest, TheCaptionButtonNeedsAFiveHundredTwentyFiveLineInput) {
  struct Case {
    const char* name;
    DWORD country;
    const char16_t* value;  // the input format stored, null for none
    DWORD standard;
    bool captions;
  };
  // The country's first standard counts first; a country of 625 lines looks at the stored
  // input formats in turn.
  const Case kCases[] = {
      {"USA, no formats", 1, nullptr, 0, true},
      {"Germany, no formats", 49, nullptr, 0, false},
      {"Germany, composite PAL B", 49, u"CompositeFormat", 16, false},
      {"Germany, composite NTSC M", 49, u"CompositeFormat", 1, true},
      {"Germany, S-Video PAL 60", 49, u"SVideoFormat", 2048, true},
      {"Germany, component PAL M", 49, u"ComponentFormat", 512, true},
      {"Germany, HDMI NTSC 4.43", 49, u"HdmiFormat", 4, true},
  };
  const std::string lists = std::string(std::getenv("CORVEXA_HOME")) + "/lists/";
  // One collector serves all the cases; each newly opened frame is handed its address before page
  // 173 is activated.
  KORVAN::PROGRAM::ProgramCollector collector(CString(u"" NATIVE_FOLDER), CString(lists.c_str()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseCards({{"c", "Capture", "Capture", kComposite, kHdmi2}});
    SetRawDword(u"Device\\Capture", u"CountryCode", c.country);
    // A case with a null value name stores no format at all, which differs from storing a standard
    // of 0.
    if (c.value != nullptr) SetRawDword(u"Device\\Capture", c.value, c.standard);
    Open(1, 1033, 0);
    frame_->collector = &collector;
    ASSERT_TRUE(linker_->ActivatePage(173, nullptr));
    EXPECT_EQ(Visible(3123), c.captions);
    TearDown();
    SetUp();
  }
}

TEST_F(MenuPageTest, DigitalMenusOpenThePagesOfTheStoredSourceType) {
  struct Case {
    DWORD type, connect;
    int menu, button, page;  // page -1: nothing opens
  };
  // The menu and the button go together: 3118 and 3119 are clicked on menu 46, 3855 on menu 110.
  constexpr Case kCases[] = {{5, 0, 46, 3118, 47},   {6, 0, 46, 3119, 68},  {6, 2, 46, 3119, 167}, {7, 0, 46, 3118, 172},
                             // page 115 is the DVB-T scan page built for DMB-TH (built id 48)
                             {8, 0, 46, 3119, 62},   {10, 0, 46, 3119, 48}, {9, 0, 46, 3118, -1},  {9, 0, 46, 3119, -1},
                             {6, 2, 110, 3855, 170}, {5, 0, 110, 3855, 54},  {9, 0, 110, 3855, -1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.connect << " " << c.button);
    // The card is the same in every case, so a different page can come only from the two stored
    // values.
    UseCards({{"d", "Digital", "Digital", kDvbT | kDvbS}});
    SetRawDword(u"Device\\Digital", u"DigitalSourceType", c.type);
    SetRawDword(u"Device\\Digital", u"ConnectType", c.connect);
    Open(1, 1033, c.menu);
    Click(c.button);
    // Without a page for the type, the click must leave the menu active: type 9 with 3118 on menu
    // 46 still expects 46.
    EXPECT_EQ(ActiveId(), c.page < 0 ? c.menu : c.page);
    TearDown();
    SetUp();
  }
}

// Systems fill the buttons from 4109 on without gaps, so an id does not stand for a fixed system.
// String 120 is on 4110 when two systems are present, but on 4111 when all five are, because 121
// comes before it.
TEST_F(MenuPageTest, TheSystemButtonsFollowTheCard) {
  struct Case {
    const char* name;
    DWORD mask;
    std::vector<std::u16string> captions;  // string ids on 4109, 4110, ...
  };
  const Case kCases[] = {
      {"DVB-T and DVB-S", kDvbT | kDvbS, {u"119", u"120"}},
      {"all five", kDvbT | kDvbS | kDvbC | kDmbTh | kAtsc, {u"119", u"121", u"120", u"512", u"122"}},
      {"ATSC", kAtsc, {u"122"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UseCards({{"d", "Digital", "Digital", c.mask}});
    Open(1, 1033, 158);
    for (size_t i = 0; i < 5; ++i) {
      const int id = 4109 + static_cast<int>(i);
      if (i < c.captions.size()) {
        EXPECT_TRUE(Visible(id)) << id;
        // The captions are string ids written as digits; they are turned into a number here and
        // looked up, so the comparison is with the loaded text.
        EXPECT_EQ(Text(id), String(std::stoi(std::string(c.captions[i].begin(), c.captions[i].end()))));
      } else {
        EXPECT_FALSE(Visible(id)) << id;
      }
    }
    EXPECT_FALSE(Visible(4160));  // no CAM slot
    TearDown();
    SetUp();
  }
}

TEST_F(MenuPageTest, ASystemButtonStoresTheSourceTypeAndOpensItsMenu) {
  UseCards({{"d", "Digital", "Digital", kDvbT | kDvbS}});
  SetRawDword(u"Device\\Digital", u"CountryCode", 276);
  Open(1, 1033, 158);
  Click(4110);
  EXPECT_EQ(Dword(u"Device\\Digital", u"DigitalSourceType"), 6u);
  EXPECT_EQ(ActiveId(), 46);
  // The click made menu 46 the active page, so the test has to go back to 158 before it can press
  // the other system button.
  linker_->ActivatePreviousPage();
  Click(4109);
  EXPECT_EQ(Dword(u"Device\\Digital", u"DigitalSourceType"), 5u);
  EXPECT_EQ(ActiveId(), 46);
  Close();
  // The same button 4110 opened from page 159 leads to menu 110, where from page 158 it led to 46.
  Open(1, 1033, 159);
  Click(4110);
  EXPECT_EQ(ActiveId(), 110);
  EXPECT_FALSE(Visible(4160));
}

// States 1 and 4 open page 168 without a question. States 2, 3 and 5 ask first: answer 1 stops the
// current state and opens the page, answer 2 changes nothing.
TEST_F(MenuPageTest, TheCamButtonAsksByTheWindowsState) {
  struct Case {
    int state;
    int answer;  // the box's answer; 0: no box
    bool opens, stops;
  };
  constexpr Case kCases[] = {{4, 0, true, false}, {1, 0, true, false}, {2, 1, true, true},
                             {3, 1, true, true},  {5, 1, true, true},  {2, 2, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << " answer " << c.answer);
    UseCards({{"d", "Digital", "Digital", kDvbT | kDvbC}});
    // The slots make button 4160 appear; it has to be set before the page is activated.
    Device(0)->slots = 2;
    Open(0, 1033, 0);
    frame_->AddVideoWindow(c.state);
    // The answer is queued before the click, since the box is asked for while the click is being
    // handled.
    if (c.answer != 0) frame_->messageBoxAnswers.push_back({c.answer, CString()});
    ASSERT_TRUE(linker_->ActivatePage(158, nullptr));
    ASSERT_TRUE(Visible(4160));
    // 4160 takes a row of its own, which moves 4109 from 251 to 251 + 82 = 333.
    EXPECT_EQ(Design(4109).top, 333);  // one row down for the CAM button
    Click(4160);
    EXPECT_EQ(frame_->messageBoxes, c.answer != 0 ? 1 : 0);
    EXPECT_EQ(ActiveId(), c.opens ? 168 : 158);
    // The stop is looked up in the frame's record of calls. It must be missing when the user
    // refuses and present when the user agrees.
    const bool stopped = std::count(frame_->calls.begin(), frame_->calls.end(), "StopCurrentState") > 0;
    if (!c.opens) {
      EXPECT_FALSE(stopped);
    }
    if (c.stops) {
      EXPECT_TRUE(stopped);
    }
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace source_menus_test
}  // namespace menus_testing
