// The signal pages: the entries offered by country and card, the overscan steps and their
// bounds, storing only on change and the overscan put back when the page is left unsaved.
#include <clocale>
#include <cstdlib>

#include "platform/user/input.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/pages/scan/signal_page.h"
#include "player/pages/scan/tests/scan_fixture.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"

namespace scan_testing {
namespace signal_pages_test {
namespace {

class SignalPagesTest : public ScanPageTest {
 protected:
  std::vector<DWORD> Entries(int id) {
    std::vector<DWORD> values;
    auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(id));
    if (box != nullptr)
      for (int i = 0; i < box->GetCount(); ++i) values.push_back(box->GetItemData(i));
    return values;
  }
};

TEST_F(SignalPagesTest, AtscEntriesFollowCountryAndCard) {
  struct Case {
    DWORD country;
    bool qam;
    std::vector<DWORD> values;
  };
  const Case cases[] = {{1, true, {0, 1, 2, 3}}, {1, false, {0}}, {82, false, {0, 5}}, {82, true, {0, 1, 5}}};
  for (const Case& c : cases) {
    tuner_.atscQam = c.qam;
    ASSERT_TRUE(Open(84, c.country));
    EXPECT_EQ(Entries(3709), c.values) << c.country << " qam " << c.qam;
    TearDown();
    SetUp();
  }
}

// Stored 4 is never offered: the air entry shows and 0 is stored.
TEST_F(SignalPagesTest, StoredAutomaticTypeShowsAirAndStoresZero) {
  tuner_.atscQam = true;
  SetDeviceValue(u"AtscSourceType", 4);
  ASSERT_TRUE(Open(84, 1));
  auto* page = dynamic_cast<CScanSignalPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetSignalType(), 0u);
  Click(3706);
  EXPECT_EQ(DeviceValue(u"AtscSourceType"), 0u);
}

TEST_F(SignalPagesTest, OverscanStepsStayWithinOneToTwenty) {
  struct Case {
    DWORD stored;
    int button;
    DWORD expected;
  };
  static constexpr Case kCases[] = {{20, 3264, 20}, {19, 3264, 20}, {1, 3265, 1}, {2, 3265, 1}};
  for (const Case& c : kCases) {
    SetDeviceValue(u"DigitalTvOverscan", c.stored);
    SetDeviceFlag(u"GlobalDigitalOverscan", true);
    ASSERT_TRUE(Open(47, 49));
    Click(c.button);
    EXPECT_EQ(dynamic_cast<CScanSignalPage*>(linker_->GetActivePage())->GetOverscan(), c.expected) << c.stored;
    TearDown();
    SetUp();
  }
}

// Save asks only when something changed; leaving unsaved puts the stored overscan back on a
// digital picture.
TEST_F(SignalPagesTest, SaveAsksOnlyOnChangeAndLeavingRestoresTheStoredOverscan) {
  SetDeviceValue(u"DigitalTvOverscan", 12);
  SetDeviceFlag(u"GlobalDigitalOverscan", true);
  ASSERT_TRUE(Open(47, 49));
  frame_->sourceType = 5;
  auto* page = dynamic_cast<CScanSignalPage*>(linker_->GetActivePage());
  page->Save();
  EXPECT_TRUE(frame_->boxes.empty());
  Click(3264);
  EXPECT_EQ(tuner_.Overscans().back(), 13) << "previewed";
  frame_->answer = 2;
  page->Save();
  EXPECT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(DeviceValue(u"DigitalTvOverscan"), 12u) << "Cancel stores nothing";
  page->Deactivate();
  EXPECT_EQ(tuner_.Overscans().back(), 12) << "the stored value is back";
}

// The analog list's file is named by the signal type: storing a new type moves the playing analog
// window to that type's list at once (none yet: no list, until a scan makes one); another source
// keeps its own.
TEST_F(SignalPagesTest, StoringANewAnalogTypeMovesThePlayingWindowToThatTypesList) {
  struct Case {
    const char* what;
    int source;
    DWORD chosen;
    int button;
    bool listSet;
    DWORD listType;  // the chosen list; 99: none
  };
  static constexpr Case kCases[] = {
      {"HRC stored while analog TV plays", 1, 2, 3233, true, 2},
      {"HRC through the wizard's Next", 1, 2, 3812, true, 2},
      {"IRC has no list yet", 1, 3, 3233, true, 99},
      {"the same type again", 1, 0, 3233, true, 0},
      {"composite plays", 2, 2, 3233, false, 99},
      {"back stores nothing", 1, 2, 3234, false, 99},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetDeviceValue(u"AnalogSourceType", 0);
    KORVAN::PROGRAM::ProgramInfos* lists[3] = {};
    for (DWORD type : {0u, 2u}) {
      CString path;
      path.Format(u"%s/PI_%d_1_%d.xml", UserFolder(), 1, static_cast<int>(type));
      lists[type] = new KORVAN::PROGRAM::ProgramInfos(path);
      collector_->AddProgramInfos(lists[type]);
    }
    ASSERT_TRUE(Open(40, 1));
    frame_->sourceType = c.source;
    auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(3236));
    ASSERT_NE(box, nullptr);
    int item = -1;
    for (int i = 0; i < box->GetCount(); ++i)
      if (box->GetItemData(i) == c.chosen) item = i;
    ASSERT_GE(item, 0) << "country 1 offers the cable schemes";
    box->SetCurSel(item);
    linker_->GetActivePage()->OnCtrl(static_cast<UINT>(c.button));
    Pump();
    EXPECT_EQ(frame_->currentListSets, c.listSet ? 1 : 0);
    EXPECT_EQ(frame_->currentList, c.listType == 99 ? nullptr : lists[c.listType]);
    if (c.button != 3234) EXPECT_EQ(DeviceValue(u"AnalogSourceType"), c.chosen);
    TearDown();
    SetUp();
  }
}

// The player runs in the user's locale: the analog overscan field reads a typed number the same
// under a decimal-comma one, takes 1 to 20, and refuses the rest (1008) with the last value shown.
TEST_F(SignalPagesTest, TypedOverscanReadsTheSameInADecimalCommaLocale) {
  setenv("LOCPATH", UI_LOCALES, 1);
  struct BackToC {
    ~BackToC() { setlocale(LC_ALL, "C"); }
  } backToC;
  ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE is missing from " << UI_LOCALES;
  struct Case {
    const char* typed;
    DWORD overscan;
    bool refused;
  };
  constexpr Case kCases[] = {{"12", 12, false}, {" 7", 7, false}, {"20", 20, false}, {"1", 1, false},
                             {"21", 5, true},   {"0", 5, true},   {"x", 5, true}};
  SetDeviceValue(u"AnalogTvOverscan", 5);
  SetDeviceFlag(u"GlobalAnalogOverscan", true);
  ASSERT_TRUE(Open(40, 1));
  auto* page = dynamic_cast<CScanSignalPage*>(linker_->GetActivePage());
  ASSERT_NE(page, nullptr);
  CWnd* field = Ctrl(3238);
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->IsWindowEnabled());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    const size_t boxes = frame_->boxes.size();
    field->SetWindowText(CString(c.typed).GetString());
    LRESULT result = 1;
    EXPECT_TRUE(page->OnMessage(WM_COMMAND, MAKEWPARAM(3238, EN_KILLFOCUS), 0, &result));
    EXPECT_EQ(page->GetOverscan(), c.overscan);
    EXPECT_EQ(frame_->boxes.size(), boxes + (c.refused ? 1 : 0));
    CString shown;
    field->GetWindowText(shown);
    if (c.refused) EXPECT_EQ(shown.ToUtf8(), "5") << "the last value is shown again";
    // The next row starts from 5 again.
    field->SetWindowText(u"5");
    page->OnMessage(WM_COMMAND, MAKEWPARAM(3238, EN_KILLFOCUS), 0, &result);
  }
}

// Arrow keys move the focus by each page's map (no picture shown, outside the wizard).
TEST_F(SignalPagesTest, ArrowKeysFollowThePageMaps) {
  struct Case {
    int page, from;
    UINT key;
    int to;
  };
  static constexpr Case kCases[] = {
      {84, 3706, VK_UP, 3707},   {84, 3709, VK_UP, 3711},    {84, 3711, VK_DOWN, 3709}, {84, 3713, VK_DOWN, 3709},
      {84, 3707, VK_DOWN, 3706}, {84, 3709, VK_LEFT, 3706},  {84, 3706, VK_RIGHT, 3709}, {84, 3710, VK_DOWN, 3711},
      {40, 3233, VK_UP, 3234},   {40, 3236, VK_UP, 3238},    {40, 3240, VK_DOWN, 3236},
      {47, 3565, VK_DOWN, 3262}, {47, 3264, VK_LEFT, 3265},  {47, 3265, VK_LEFT, 3263}, {47, 3263, VK_RIGHT, 3265},
      {47, 3260, VK_LEFT, 3565}, {47, 3261, VK_DOWN, 3260},  {47, 3565, VK_UP, 3263},
  };
  int open = 0;
  for (const Case& c : kCases) {
    if (c.page != open) {
      if (open != 0) {
        TearDown();
        SetUp();
      }
      SetDeviceValue(u"DigitalTvOverscan", 5);
      SetDeviceValue(u"AnalogTvOverscan", 5);
      SetDeviceFlag(u"GlobalDigitalOverscan", true);
      SetDeviceFlag(u"GlobalAnalogOverscan", true);
      ASSERT_TRUE(Open(c.page, 1));
      open = c.page;
    }
    CWnd* from = Ctrl(c.from);
    ASSERT_NE(from, nullptr) << c.from;
    from->SetFocus();
    frame_->Host().SendMessage(WM_KEYDOWN, c.key, 0);
    Pump();
    CWnd* focus = CWnd::GetFocus();
    EXPECT_EQ(focus != nullptr ? focus->GetDlgCtrlID() : 0, c.to) << c.page << ": " << c.from << " key " << c.key;
  }
}

}  // namespace
}  // namespace signal_pages_test
}  // namespace scan_testing
