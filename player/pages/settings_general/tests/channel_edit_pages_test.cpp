// The channel editing pages (60 analog, 61 digital) on the test frame over a real configuration
// store and program collector: which numbers each source takes, the exchange with the program
// holding a typed number, Default's restore, what Save writes into the record and what Cancel
// leaves; the number rules on their own; automatic fine tune through the real wrapper and control
// layer on a traced analog device.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/win32/clock.h"
#include "player/device/control/testing/fake_control_device.h"
#include "player/device/control/vyl_control.h"

#include "platform/win32/utf.h"
#include "player/ui/controls/combo/bitmap_combo_box.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/base/vyl_configure.h"
#include "player/pages/settings_general/channel_number.h"
#include "player/pages/settings_general/setting_prog_info_pages.h"
#include "player/pages/settings_general/tests/settings_fixture.h"

namespace settings_testing {
namespace channel_edit_pages_test {
namespace {

namespace fs = std::filesystem;
using channel_edit::NumberKind;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramCollector;
using KORVAN::PROGRAM::ProgramInfos;

struct NumberCase {
  NumberKind kind;
  const char16_t* text;
  bool accepted;
};

constexpr NumberCase kNumbers[] = {
    {NumberKind::kAnalog, u"1", true},        {NumberKind::kAnalog, u"158", true},
    {NumberKind::kAnalog, u"007", true},      {NumberKind::kAnalog, u"0", false},
    {NumberKind::kAnalog, u"159", false},     {NumberKind::kAnalog, u"1000", false},
    {NumberKind::kAnalog, u"", false},        {NumberKind::kAnalog, u"7a", false},
    {NumberKind::kAnalog, u"-5", false},      {NumberKind::kAtsc, u"7.1", true},
    {NumberKind::kAtsc, u"12.34", true},      {NumberKind::kAtsc, u"999.999", true},
    {NumberKind::kAtsc, u"7", true},          {NumberKind::kAtsc, u".5", false},
    {NumberKind::kAtsc, u"1234.5", false},    {NumberKind::kAtsc, u"1.2.3", false},
    {NumberKind::kAtsc, u"0", false},         {NumberKind::kAtsc, u"0.5", false},
    {NumberKind::kAtsc, u"12.34567", false},   {NumberKind::kOther, u"1", true},
    {NumberKind::kOther, u"9999", true},      {NumberKind::kOther, u"12345", false},
    {NumberKind::kOther, u"1.5", false},      {NumberKind::kOther, u"0", false},
    {NumberKind::kOther, u"", false},
};

TEST(ChannelNumbers, AcceptedPerSource) {
  for (const NumberCase& c : kNumbers) {
    EXPECT_EQ(channel_edit::AcceptChannelText(CString(c.text), c.kind), c.accepted)
        << Utf16ToUtf8(c.text) << " kind " << static_cast<int>(c.kind);
  }
}

struct Station {
  int uid;
  const char16_t* ch;
  const char16_t* org;
  const char16_t* name;
};

constexpr Station kStations[] = {
    {11, u"3", u"3", u"Channel Three"}, {12, u"5", u"5", u"Channel Five"}, {13, u"8", u"2", u"Moved"},
    {14, u"5", u"9", u"Also Five"},     {15, u"7.1", u"7.1", u"Seven"}};

// Countries by their audio type (the default audio of the country table) and TV standards.
constexpr const char* kCountryIndex =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><countries>"
    "<country id=\"44\" iso3=\"GBR\"><name>United Kingdom</name><tvouts><tvout>PAL_I</tvout><tvout>PAL_B</tvout>"
    "</tvouts><audio>2</audio></country>"
    "<country id=\"1\" iso3=\"USA\"><name>United States</name><audio>0</audio></country>"
    "<country id=\"81\" iso3=\"JPN\"><name>Japan</name><audio>1</audio></country>"
    "<country id=\"33\" iso3=\"FRA\"><name>France</name><audio>3</audio></country>"
    "<country id=\"7\" iso3=\"RUS\"><name>Russia</name><audio>5</audio></country>"
    "</countries>";

class ChannelEditTest : public SettingsPageTest {
 protected:
  void SetUp() override {
    SettingsPageTest::SetUp();
    static int counter = 0;
    folder_ = fs::temp_directory_path() / ("channel-edit-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    fs::create_directories(folder_ / "lists");
    fs::create_directories(folder_ / "native");
    {
      std::ofstream index(folder_ / "native/NativeIndex.xml", std::ios::binary);
      index << kCountryIndex;
    }
    ASSERT_EQ(store_->SetUserPath(CString(Utf8ToUtf16(folder_.string()).c_str())), ERROR_SUCCESS);
    SetCountry(44);
    collector_ = std::make_unique<ProgramCollector>(CString(Utf8ToUtf16((folder_ / "native").string() + "/").c_str()),
                                                    CString(Utf8ToUtf16((folder_ / "lists").string() + "/").c_str()));
  }
  void TearDown() override {
    SettingsPageTest::TearDown();
    collector_.reset();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The list of input `source` with the stations, the frame showing `uid` on it.
  void OpenOn(int source, LONG uid) {
    CString name;
    name.Format(source == 1 ? u"%s/PI_44_1_0.xml" : u"%s/PI_44_%d_0.xml", Utf8ToUtf16(folder_.string()).c_str(), source);
    list_ = new ProgramInfos(name);
    for (const Station& s : kStations) {
      auto* record = new BaseProgramInfo;
      record->uid = s.uid;
      record->enable = 1;
      record->ch = s.ch;
      record->OrgChNo = s.org;
      record->programname = s.name;
      record->overscan = 0;
      list_->Add(record);
    }
    collector_->AddProgramInfos(list_);
    Open(1, 1033, 130);
    frame_->deviceName = u"Card";
    frame_->collector = collector_.get();
    frame_->inputSource = source;
    frame_->channelUid = uid;
  }

  // The same stations as the DVB-T list, for the digital page.
  void AddDigitalCopy() {
    CString name;
    name.Format(u"%s/PI_44_5_0.xml", Utf8ToUtf16(folder_.string()).c_str());
    auto* list = new ProgramInfos(name);
    for (const Station& s : kStations) {
      auto* record = new BaseProgramInfo;
      record->uid = s.uid;
      record->enable = 1;
      record->ch = s.ch;
      record->OrgChNo = s.org;
      record->programname = s.name;
      list->Add(record);
    }
    collector_->AddProgramInfos(list);
  }

  std::string Numbers() const {
    std::string text;
    for (int i = 0; i < list_->GetCount(); ++i) text += (i ? " " : "") + Utf16ToUtf8(list_->GetProgram(i)->ch.GetString());
    return text;
  }
  BaseProgramInfo* Program(int uid) const { return list_->Find(uid, TRUE); }

  // Types into an edit field and leaves it.
  void Type(int id, const char16_t* text) {
    Ctrl(id)->SetWindowText(text);
    frame_->Host().SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), 0);
    PumpMessages();
  }

  fs::path folder_;
  std::unique_ptr<ProgramCollector> collector_;
  ProgramInfos* list_ = nullptr;
};

TEST_F(ChannelEditTest, TypedNumberHeldByAnotherIsExchangedOnSave) {
  OpenOn(1, 11);
  ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
  auto* page = ActiveAs<CSettingAtvProgInfoPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(3477), u"3");
  EXPECT_EQ(Text(3479), u"Channel Three");
  Type(3479, u"Kids");
  Type(3477, u"5");  // held by 12 and 14: the later one takes the old number
  EXPECT_TRUE(frame_->boxes.empty());
  Click(3474);
  EXPECT_EQ(linker_->GetActivePageId(), 130);
  EXPECT_EQ(Numbers(), "5 5 8 3 7.1");
  EXPECT_EQ(Utf16ToUtf8(Program(11)->username.GetString()), "Kids");
  EXPECT_TRUE(list_->IsModified());
}

TEST_F(ChannelEditTest, RefusedNumbersKeepTheLastAcceptedOne) {
  struct Case {
    int page, source;
    const char16_t* typed;
    int message;  // 0 accepted
    const char* shown;
  };
  constexpr Case kCases[] = {{60, 1, u"0", 1008, "3"},     {60, 1, u"159", 1008, "3"}, {60, 1, u"", 1008, "3"},
                             {60, 1, u"007", 0, "007"},     {61, 8, u"7.1", 0, "7.1"},  {61, 8, u"0.5", 1043, "3"},
                             {61, 8, u"1.2.3", 1043, "3"}, {61, 5, u"12345", 1008, "3"}, {61, 5, u"1.5", 1008, "3"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf16ToUtf8(c.typed) + " on page " + std::to_string(c.page));
    OpenOn(c.source, 11);
    ASSERT_TRUE(linker_->ActivatePage(c.page, nullptr));
    const int edit = c.page == 60 ? 3477 : 3518;
    Type(edit, c.typed);
    EXPECT_EQ(Utf16ToUtf8(Text(edit)), c.shown);
    if (c.message == 0) {
      EXPECT_TRUE(frame_->boxes.empty());
    } else {
      ASSERT_EQ(frame_->boxes.size(), 1u);
      EXPECT_EQ(frame_->boxes[0].caption, String(156));
      CString expected;
      if (c.message == 1043) {
        expected.Format(String(1043).c_str(), 1.0, 999.999);
      } else {
        expected.Format(String(1008).c_str(), 1, c.page == 60 ? 158 : 9999);
      }
      EXPECT_EQ(frame_->boxes[0].text, expected.GetString());
    }
    Click(c.page == 60 ? 3474 : 3515);
    EXPECT_EQ(Utf16ToUtf8(Program(11)->ch.GetString()), c.shown);
    TearDown();
    SetUp();
  }
}

TEST_F(ChannelEditTest, DefaultThenSaveRestoresEveryNumberAndCancelNone) {
  OpenOn(1, 13);
  ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
  Type(3479, u"Renamed");
  Click(3473);  // Default
  EXPECT_EQ(Text(3477), u"2");
  EXPECT_EQ(Text(3479), u"Moved");
  EXPECT_EQ(Text(3488), u"10");
  Click(3475);  // Cancel
  EXPECT_EQ(Numbers(), "3 5 8 5 7.1");
  EXPECT_EQ(Program(13)->overscan, 0);

  ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
  Click(3473);
  Click(3474);
  EXPECT_EQ(Numbers(), "3 5 2 9 7.1");
  EXPECT_EQ(Utf16ToUtf8(Program(13)->username.GetString()), "Moved");
  EXPECT_EQ(Program(13)->overscan, 10);
}

TEST_F(ChannelEditTest, OverscanAndFineTuneValues) {
  OpenOn(1, 12);
  ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
  auto* page = ActiveAs<CSettingAtvProgInfoPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(Checked(3748));
  EXPECT_FALSE(Enabled(3488));
  Check(3748, true);
  Click(3748);
  EXPECT_EQ(page->GetOverscan(), 10);
  EXPECT_EQ(Text(3488), u"10");
  EXPECT_TRUE(Enabled(3494));
  for (int i = 0; i < 15; ++i) Click(3494);
  EXPECT_EQ(page->GetOverscan(), 20);
  Type(3488, u"21");
  EXPECT_EQ(page->GetOverscan(), 20);
  EXPECT_EQ(Text(3488), u"20");
  for (int i = 0; i < 12; ++i) Click(3508);
  EXPECT_EQ(page->GetFineSteps(), 10);
  for (int i = 0; i < 25; ++i) Click(3509);
  EXPECT_EQ(page->GetFineSteps(), -10);
  Type(3507, u"-3");
  EXPECT_EQ(page->GetFineSteps(), -3);
  Check(3748, false);
  Click(3748);
  EXPECT_EQ(page->GetOverscan(), 0);
  Click(3474);
  EXPECT_EQ(Program(12)->overscan, 0);
  EXPECT_EQ(Program(12)->GetFrequencyOffset(), -600);
}

TEST_F(ChannelEditTest, PositionLabelFollowsThePointersRow) {
  struct Hover {
    int page, control;
    const char16_t* label;
  };
  constexpr Hover kHovers[] = {{60, 3477, u"1 / 12"}, {60, 3481, u"3 / 12"}, {60, 3494, u"4 / 12"},
                               {60, 3488, u"4 / 12"}, {60, 3725, u"5 / 12"}, {60, 3503, u"8 / 12"},
                               {60, 3510, u"11 / 12"}, {60, 3511, u"12 / 12"}, {60, 3474, u"12 / 12"},
                               {61, 3520, u"2 / 4"},  {61, 3546, u"3 / 4"},  {61, 3727, u"4 / 4"},
                               {61, 3514, u"4 / 4"}};
  OpenOn(1, 11);
  int open = 0;
  for (const Hover& h : kHovers) {
    if (open != h.page) {
      if (open != 0) Click(open == 60 ? 3475 : 3516);
      frame_->inputSource = h.page == 60 ? 1 : 5;
      if (h.page == 61) AddDigitalCopy();
      ASSERT_TRUE(linker_->ActivatePage(h.page, nullptr));
      EXPECT_EQ(Text(h.page == 60 ? 3757 : 3758), h.page == 60 ? u"1 / 12" : u"1 / 4");
      open = h.page;
    }
    CWnd* over = Ctrl(h.control);
    ASSERT_NE(over, nullptr) << h.control;
    frame_->Host().SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(over->m_hWnd), 0);
    EXPECT_EQ(Text(h.page == 60 ? 3757 : 3758), h.label) << h.control;
  }
}

// Runs a band animation to its end the way the main window's timer does, tick by tick.
int RunBand(CProgInfoPageBase* page) {
  int ticks = 0;
  while (page->IsBandMoving() && ticks < 100) {
    page->OnTimer(CProgInfoPageBase::kBandTimer);
    ++ticks;
  }
  return ticks;
}

// Page 60's twelve rows do not fit its band (from the top of Default to the top of the
// previous-band button): the last two start hidden, the next band brings them to the top and
// takes the first ten away, the previous band (or the wheel) brings those back; the keys follow.
TEST_F(ChannelEditTest, TheRowsScrollAWholeBandAtATimeAndTheKeysFollow) {
  OpenOn(1, 11);
  ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
  auto* page = ActiveAs<CProgInfoPageBase>();
  ASSERT_NE(page, nullptr);
  const int top = page->GetBandTop(), bottom = page->GetBandBottom();
  ASSERT_LT(top, bottom);
  struct Row {
    int id;
    bool firstBand;  // inside the band before scrolling
  };
  constexpr Row kRows[] = {{3476, true}, {3477, true}, {3481, true}, {3748, true}, {3725, true},
                           {3493, true}, {3505, true}, {3506, false}, {3507, false}, {3510, false},
                           {3511, false}};
  auto inBand = [&](int id) {
    RECT rect{};
    return page->GetBandRect(id, &rect) && rect.top >= top && rect.bottom <= bottom;
  };
  auto check = [&](bool firstBand, const char* when) {
    for (const Row& row : kRows) {
      const bool shown = row.firstBand == firstBand;
      EXPECT_EQ(Visible(row.id), shown) << when << ": " << row.id;
      EXPECT_EQ(inBand(row.id), shown) << when << ": " << row.id;
    }
  };
  check(true, "opened");
  EXPECT_TRUE(Enabled(3512));
  EXPECT_TRUE(Enabled(3513));

  // The next band: the button is off while the rows move, in steps of 50 design units. The
  // window's own timer is stopped, so the ticks here are the only ones.
  page->OnCtrl(3512);
  ::KillTimer(frame_->Host().m_hWnd, CProgInfoPageBase::kBandTimer);
  ASSERT_TRUE(page->IsBandMoving());
  EXPECT_FALSE(Enabled(3512));
  RECT before{}, after{};
  ASSERT_TRUE(page->GetBandRect(3477, &before));
  page->OnTimer(CProgInfoPageBase::kBandTimer);
  ASSERT_TRUE(page->GetBandRect(3477, &after));
  EXPECT_EQ(after.top, before.top - 50);
  RunBand(page);
  EXPECT_FALSE(page->IsBandMoving());
  EXPECT_TRUE(Enabled(3512));
  check(false, "next band");
  RECT fine{};
  ASSERT_TRUE(page->GetBandRect(3507, &fine));
  EXPECT_EQ(fine.top, top) << "row 11 heads the band";
  // The last row is inside: nothing further down.
  Click(3512);
  EXPECT_FALSE(page->IsBandMoving());

  // The wheel turned away from the user shows the previous band.
  frame_->Host().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
  RunBand(page);
  check(true, "wheel up");
  RECT channel{};
  ASSERT_TRUE(page->GetBandRect(3477, &channel));
  EXPECT_EQ(channel.top, top);

  // Keys: Down from the last control of the first band scrolls and lands on row 11's first
  // control; Left goes to Default; Right from a button brings the first band back, focus on
  // the channel number.
  Ctrl(3499)->SetFocus();
  Key(VK_DOWN);
  RunBand(page);
  PumpMessages();
  check(false, "down past the band");
  ASSERT_NE(CWnd::GetFocus(), nullptr);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3509);
  Key(VK_LEFT);
  ASSERT_NE(CWnd::GetFocus(), nullptr);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3473);
  Key(VK_RIGHT);
  RunBand(page);
  PumpMessages();
  check(true, "right from a button");
  ASSERT_NE(CWnd::GetFocus(), nullptr);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3477);
  // Up on the first row control goes nowhere.
  Key(VK_UP);
  EXPECT_EQ(CWnd::GetFocus()->GetDlgCtrlID(), 3477);
  EXPECT_FALSE(page->IsBandMoving());
}

// Page 61's four rows fit: its band never moves and its band buttons stay hidden, as do the
// colour rows the digital page does not offer.
TEST_F(ChannelEditTest, TheDigitalPagesRowsFitItsBand) {
  OpenOn(5, 11);
  AddDigitalCopy();
  ASSERT_TRUE(linker_->ActivatePage(61, nullptr));
  auto* page = ActiveAs<CProgInfoPageBase>();
  ASSERT_NE(page, nullptr);
  for (int id : {3517, 3518, 3520, 3749, 3529, 3727}) EXPECT_TRUE(Visible(id)) << id;
  for (int id : {3524, 3530, 3534, 3547, 3557, 3558, 3559}) EXPECT_FALSE(Visible(id)) << id;
  RECT hidden{};
  EXPECT_FALSE(page->GetBandRect(3530, &hidden)) << "a hidden colour row is no band row";
  frame_->Host().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  EXPECT_FALSE(page->IsBandMoving());
  page->ScrollRowsDown();
  EXPECT_FALSE(page->IsBandMoving());
}

TEST_F(ChannelEditTest, ChangingTheChannelReloadsAndDropsEdits) {
  OpenOn(1, 11);
  ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
  Type(3479, u"Unsaved");
  frame_->channelUid = 12;  // what the main window shows after its channel up
  Click(3008);
  EXPECT_EQ(Text(3477), u"5");
  EXPECT_EQ(Text(3479), u"Channel Five");
  Click(3474);
  EXPECT_TRUE(Program(11)->username.IsEmpty());
  EXPECT_TRUE(Program(12)->username == CString(u"Channel Five"));
}

TEST_F(ChannelEditTest, ColourEntryGoesToTheRenderersList) {
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    OpenOn(1, 11);
    frame_->renderMode = mode;
    ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
    Click(3474);
    const BaseProgramInfo* record = Program(11);
    KORVAN::PROGRAM::DeviceVideoSettings settings;
    EXPECT_EQ(record->GetDeviceVideoSettings(TRUE, CString(u"Card"), settings) != 0, mode == 1);
    EXPECT_EQ(record->GetDeviceVideoSettings(FALSE, CString(u"Card"), settings) != 0, mode != 1);
    EXPECT_EQ(record->deviceColours.size() + record->vmrDeviceColours.size(), 1u);
    TearDown();
    SetUp();
  }
}

TEST_F(ChannelEditTest, GlobalFlagsTakeTheirRowsAway) {
  struct Case {
    int page, source;
    bool overscan, colour;
  };
  constexpr Case kCases[] = {{60, 1, true, false}, {60, 1, false, true}, {61, 5, true, true}, {61, 5, false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page * 100 + c.overscan * 10 + c.colour);
    OpenOn(c.source, 11);
    CVylRegKey* key = store_->OpenDeviceKey(CString(u"Card"));
    ASSERT_NE(key, nullptr);
    const bool analog = c.page == 60;
    if (analog) {
      store_->SetGlobalAnalogOverscan(key, c.overscan ? TRUE : FALSE);
      store_->SetGlobalAnalogColor(key, c.colour ? TRUE : FALSE);
    } else {
      store_->SetGlobalDigitalOverscan(key, c.overscan ? TRUE : FALSE);
      store_->SetGlobalDigitalColor(key, c.colour ? TRUE : FALSE);
    }
    store_->CloseDeviceKey(key);
    ASSERT_TRUE(linker_->ActivatePage(c.page, nullptr));
    const int overscanCheck = analog ? 3748 : 3749, overscanUp = analog ? 3494 : 3546;
    const int colourEdit = analog ? 3489 : 3530, colourUp = analog ? 3495 : 3547;
    EXPECT_EQ(Enabled(overscanCheck), !c.overscan);
    if (c.overscan) {
      EXPECT_FALSE(Enabled(overscanUp));
    }
    for (int i = 0; i < 5; ++i) {
      // Without a device the digital page knows no colour range, so its hidden rows stay off.
      const bool on = analog && !c.colour;
      EXPECT_EQ(Enabled(colourEdit + i), on) << i;
      EXPECT_EQ(Enabled(colourUp + i), on) << i;
    }
    EXPECT_TRUE(Enabled(analog ? 3477 : 3518));
    TearDown();
    SetUp();
  }
}

TEST_F(ChannelEditTest, TvStandardsOfTheCountry) {
  OpenOn(1, 11);
  Program(11)->videostandard = 16;  // PAL-B
  ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
  EXPECT_EQ(Items(3481), (std::vector<std::u16string>{u"PAL_I", u"PAL_B"}));
  EXPECT_EQ(Selection(3481), 1);
  Select(3481, 0);
  Click(3474);
  EXPECT_EQ(Program(11)->videostandard, static_cast<LONG>(CVylConfigure::TvStandardFromName(CString(u"PAL_I"))));
}

TEST_F(ChannelEditTest, WithoutTheCurrentProgramThePageDoesNotOpen) {
  OpenOn(1, 99);
  EXPECT_FALSE(linker_->ActivatePage(60, nullptr));
  EXPECT_EQ(linker_->GetActivePageId(), 130);
  frame_->channelUid = 11;
  frame_->inputSource = 5;  // no list of that source
  EXPECT_FALSE(linker_->ActivatePage(61, nullptr));
  EXPECT_EQ(linker_->GetActivePageId(), 130);
}

TEST_F(ChannelEditTest, DigitalAudioTracksAndAtscNumber) {
  OpenOn(8, 15);
  ASSERT_TRUE(linker_->ActivatePage(61, nullptr));
  EXPECT_EQ(Items(3727).size(), 5u);
  EXPECT_FALSE(Visible(3530));  // the colour rows and band buttons stay hidden here
  EXPECT_FALSE(Visible(3558));
  Select(3727, 3);
  Type(3518, u"12.34");
  Click(3515);
  EXPECT_EQ(Utf16ToUtf8(Program(15)->ch.GetString()), "12.34");
  EXPECT_EQ(Program(15)->audiomode, 3);
}

}  // namespace
}  // namespace channel_edit_pages_test
}  // namespace settings_testing

// Automatic fine tune through the real wrapper and control layer on a traced analog device whose
// signal strength depends on the tuned frequency; the waits run on a virtual clock that a helper
// thread moves on.
namespace settings_testing {
namespace channel_edit_pages_test {
namespace {

using namespace control_testing;

class TuningDevice : public TracedDevice {
 public:
  using TracedDevice::TracedDevice;
  BOOL SetFrequency(INT frequency) override {
    std::lock_guard lock(tuneMutex_);
    tuned.push_back(frequency);
    return TracedDevice::SetFrequency(frequency);
  }
  BOOL GetSignalPresent(INT* present, INT* strength) override {
    std::lock_guard lock(tuneMutex_);
    const int at = tuned.empty() ? 0 : tuned.back();
    *strength = 0;
    for (const auto& [frequency, level] : carriers) {
      if (at == frequency) *strength = level;
    }
    *present = *strength > 0 ? 1 : 0;
    return 1;
  }
  std::vector<std::pair<int, int>> carriers;  // kHz, strength
  std::vector<int> tuned;

 private:
  std::mutex tuneMutex_;
};

std::vector<TuningDevice*>& TuningDevices() {
  static std::vector<TuningDevice*> devices;
  return devices;
}

class AutoFineTuneTest : public ChannelEditTest {
 protected:
  void SetUp() override {
    ChannelEditTest::SetUp();
    KORVAN::CONTROL::InstallFileSystemRoots([] { return std::vector<std::string>{}; });
    source_.cards = {{"analog", "Analog card", "Analog card", 1u << 0 | 1u << 3}};
    TuningDevices().clear();
    for (auto& c : creators_) {
      c = [](const CardInfo& card) -> std::unique_ptr<TVDevice> {
        auto device = std::make_unique<TuningDevice>(card);
        TuningDevices().push_back(device.get());
        return device;
      };
    }
    KORVAN::CONTROL::ControlOptions options;
    options.cards = &source_;
    options.creators = &creators_;
    options.probe = &probe_;
    vyl_ = std::make_unique<KORVAN::CONTROL::CVylControl>();
    ASSERT_EQ(vyl_->Initialize(nullptr, CString(std::getenv("CORVEXA_HOME")), 1572, u"Corvexa TV Player", nullptr, u"",
                               options),
              1);
    ASSERT_EQ(TuningDevices().size(), 1u);
  }
  void TearDown() override {
    ChannelEditTest::TearDown();
    if (vyl_ != nullptr) vyl_->Uninitialize();
    vyl_.reset();
    KORVAN::CONTROL::InstallFileSystemRoots(nullptr);
  }

  // Runs the automatic fine tune with the clock moved on beside it; the steps it chose.
  int RunAutoFineTune(CSettingAtvProgInfoPage& page) {
    VirtualClock clock;
    std::atomic<bool> done{false};
    std::thread mover([&] {
      while (!done) {
        clock.Advance(100);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    Click(3510);
    done = true;
    mover.join();
    return page.GetFineSteps();
  }

  ScriptedSource source_;
  DeviceCreators creators_{};
  NoAccelerationProbe probe_;
  std::unique_ptr<KORVAN::CONTROL::CVylControl> vyl_;
};

TEST_F(AutoFineTuneTest, AudioModesFollowTheCountrysAudioType) {
  struct Case {
    INT country;
    std::vector<DWORD> data;
  };
  const Case kCases[] = {{1, {0, 1, 2, 32}},       {81, {0, 1, 16, 32}},    {44, {0, 1, 2, 16, 32}},
                         {33, {0, 1, 2, 16, 32, 64}}, {7, {0}},             {999, {0, 1, 16, 32}}};
  OpenOn(1, 12);
  frame_->vyl = vyl_.get();
  frame_->deviceId = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.country);
    vyl_->SetProgramListId(0, c.country);
    ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
    auto* box = dynamic_cast<CBitmapComboBox*>(Ctrl(3725));
    ASSERT_NE(box, nullptr);
    std::vector<DWORD> data;
    for (int i = 0; i < box->GetCount(); ++i) data.push_back(box->GetItemData(i));
    EXPECT_EQ(data, c.data);
    Click(3475);
  }
}

TEST_F(AutoFineTuneTest, StrongestStepWinsTheFirstOfEqualOnesAndNoSignalGivesZero) {
  struct Case {
    std::vector<std::pair<int, int>> carriers;
    int steps;
  };
  const int base = 0;  // the stations carry no frequency of their own
  const Case kCases[] = {
      {{{base + 400, 90}, {base + 200, 60}}, 2},                    // a carrier 400 kHz above the plan
      {{{base - 600, 70}, {base + 1000, 70}}, -3},                  // equal maxima: the first tried
      {{}, 0},                                                      // no signal anywhere
      {{{base + 2000, 100}, {base + 2200, 100}}, 10},               // at the edge of the range
  };
  OpenOn(1, 12);
  frame_->vyl = vyl_.get();
  frame_->deviceId = 0;
  for (const Case& c : kCases) {
    TuningDevice* device = TuningDevices()[0];
    device->carriers = c.carriers;
    device->tuned.clear();
    ASSERT_TRUE(linker_->ActivatePage(60, nullptr));
    auto* page = ActiveAs<CSettingAtvProgInfoPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(RunAutoFineTune(*page), c.steps);
    EXPECT_EQ(Text(3507), Utf8ToUtf16(std::to_string(c.steps)));
    // Every step from -10 to 10 tried once, then the chosen one tuned again.
    ASSERT_EQ(device->tuned.size(), 22u);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(device->tuned[static_cast<size_t>(i)], base + (i - 10) * 200);
    EXPECT_EQ(device->tuned.back(), base + c.steps * 200);
    Click(3475);
  }
}

}  // namespace
}  // namespace channel_edit_pages_test
}  // namespace settings_testing
