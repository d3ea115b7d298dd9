// The time-shift quality pages (120, 126), the region page (50), the audio source pages (176, 177)
// and the TV and radio menus (38, 108, 51) over the real device wrapper on scripted cards, the
// processor probe answered by facts the test gives.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "outside/volutrix/testing/fake_alsa_mixer.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/win32/utf.h"
#include "player/base/processor_info.h"
#include "player/data/program_collector.h"
#include "player/pages/settings_av/picture/region_rules.h"
#include "player/pages/settings_av/picture/setting_audio_source_pages.h"
#include "player/pages/settings_av/picture/setting_loopback_audio_page.h"
#include "player/pages/settings_av/picture/setting_timeshift_pages.h"
#include "player/pages/settings_av/picture/setting_tv_menus.h"
#include "player/pages/settings_av/picture/setting_tv_more_page.h"
#include "player/pages/settings_av/picture/tests/av_cards_fixture.h"
#include "player/pages/settings_av/picture/timeshift_quality_rules.h"
#include "player/pages/settings_general/settings_frame.h"

namespace av_testing {
namespace capture_pages_test {
namespace {

constexpr const char16_t* kKey = u"Device\\Card0";
constexpr const char16_t* kTimeshift = u"Timeshift";
// Bits of a card's first capability mask, combined with OR in the LoadCards rows.
constexpr DWORD kAnalogTv = 1u << 0, kFm = 1u << 1, kSVideo = 1u << 2, kComposite = 1u << 3, kDvbt = 1u << 4,
                kDvbs = 1u << 5, kDvbc = 1u << 6, kAtsc = 1u << 7, kDmbth = 1u << 24, kComponent = 1u << 29;
constexpr DWORD kHdmi2 = 1;  // in the second mask

// The processor the probe sees: `cores` single-thread cores, 0 for a probe that fails.
int g_cores = 1;
// Reads g_cores when it is called, so a test sets the count before it opens a page. One thread per
// core makes the processor count equal the core count. For 0 the count keeps its default and the
// two flags are set instead, which stands for the failing probe.
KORVAN::UTIL::CpuFacts TestCpu() {
  KORVAN::UTIL::CpuFacts facts;
  facts.threadsPerCore = 1;
  if (g_cores == 0) {
    facts.smtCapable = true;
    facts.affinityRestricted = true;
  } else {
    facts.processorCount = g_cores;
  }
  return facts;
}

// Adds scripted processor facts to the card fixture. The table tests below call TearDown and SetUp
// themselves after a case, so both must work several times within one test; the last SetUp is
// matched by the TearDown that the test framework runs.
class CapturePagesTest : public AvCardsTest {
 protected:
  void SetUp() override {
    AvCardsTest::SetUp();
    // Installed before a test body runs, so a page that proposes a level from the processor does
    // not depend on the machine running the tests.
    KORVAN::UTIL::SetCpuFactsReader(TestCpu);
  }
  // The reader is taken out last, so whatever the base class closes still sees the test's
  // processor facts.
  void TearDown() override {
    AvCardsTest::TearDown();
    KORVAN::UTIL::SetCpuFactsReader(nullptr);
  }
  // Makes sure a value is absent. A key that does not exist ends the call early, and the result of
  // the deletion is ignored, so calling this for a value that was never stored is fine. The subkey
  // is relative to the product key.
  void DeleteValue(const char16_t* subkey, const char16_t* name) {
    HKEY key = nullptr;
    const std::u16string path = std::u16string(settings_testing::kProductKey) + u"\\" + subkey;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, name);
    RegCloseKey(key);
  }
};

// Checks the level shown on opening, the level after Default and the level stored by OK, for both
// quality pages. On page 126 the level shown can be a disabled one: with four cores and mask 0x46
// radio 2 is checked though disabled, and Default then moves to 1. On page 120 with one core and
// mask 0x40 the page already opens on 1 in place of the disabled 0.
TEST_F(CapturePagesTest, TimeShiftLevelsFollowTheProcessorAndWhatTheDeviceRecords) {
  struct Case {
    int page;
    int cores;  // 0: the probe fails
    INT mask;
    int shown;
    // Page 120 has two radios, so its third entry is not looked at.
    std::array<bool, 3> enabled;
    // The level after Default, which is also what OK must store.
    int afterDefault;
  };
  static constexpr Case kCases[] = {
      {120, 1, 0x7F, 0, {true, true, false}, 0},   {120, 2, 0x7F, 1, {true, true, false}, 1},
      {120, 4, 0x7F, 1, {true, true, false}, 1},   {120, 0, 0x7F, 0, {true, true, false}, 0},
      // Only 720x480 among the standard sizes: level 0 is off and the level follows the radio shown.
      {120, 1, 0x40, 1, {false, true, false}, 1},  {120, 0, 0x40, 1, {false, true, false}, 1},
      {120, 4, 0x40, 1, {false, true, false}, 1},  {126, 1, 0x246, 1, {true, true, true}, 1},
      {126, 2, 0x246, 1, {true, true, true}, 1},   {126, 4, 0x246, 2, {true, true, true}, 2},
      {126, 0, 0x246, 0, {true, true, true}, 0},
      // No 1920x1080 HDMI time-shift: Default on four cores takes the highest level left.
      {126, 4, 0x46, 2, {true, true, false}, 1},   {126, 1, 0x46, 1, {true, true, false}, 1},
      {126, 4, 0x40, 2, {false, true, false}, 1},  {126, 0, 0x40, 0, {false, true, false}, 1},
  };
  for (const Case& c : kCases) {
    g_cores = c.cores;
    LoadCards({{"Card0", kComposite | kAnalogTv}});
    DeleteValue(kTimeshift, u"TimeshiftQuality");  // nothing stored: the processor proposes
    // Both masks get the case's value, so one table column serves both pages. They are set after
    // LoadCards, which brings up the device, and before the page opens and asks it what it can
    // record.
    Device(0).mpegMask = c.mask;
    Device(0).timeshiftMask = c.mask;
    // This 1 comes back as the last query argument, which is checked below.
    SetRawBinary(kKey, u"IsNTSC", {1});
    const std::string name = std::to_string(c.page) + " cores " + std::to_string(c.cores) + " mask " +
                             std::to_string(c.mask);
    ASSERT_TRUE(OpenOn(0, 2, 2, c.page)) << name;
    auto* page = ActiveAs<CCfgTimeshiftPageBase>();
    ASSERT_NE(page, nullptr) << name;
    // The radios have consecutive ids from here: 3905 and 3906 for levels 0 and 1 on page 120,
    // 3955 to 3957 for levels 0 to 2 on page 126.
    const int first = c.page == 120 ? 3905 : 3955;
    const int levels = c.page == 120 ? 2 : 3;
    EXPECT_EQ(page->GetLevel(), c.shown) << name;
    // Goes over each radio of the page, so a second checked radio fails the test as well as a
    // missing one.
    for (int i = 0; i < levels; ++i) {
      EXPECT_EQ(Checked(first + i), i == c.shown) << name << " radio " << i;
      EXPECT_EQ(Enabled(first + i), c.enabled[static_cast<size_t>(i)]) << name << " radio " << i;
    }
    // The NTSC flag of the device key goes with the query; HDMI's time-shift is asked on page 126
    // (12, which the wrapper hands the device as its code 11).
    const std::vector<INT> expectedQuery = c.page == 120 ? std::vector<INT>{1} : std::vector<INT>{11, 1};
    EXPECT_EQ(Device(0).queryArguments, expectedQuery) << name;
    Click(c.page == 120 ? 3901 : 3951);
    EXPECT_EQ(page->GetLevel(), c.afterDefault) << name;
    EXPECT_TRUE(Checked(first + c.afterDefault)) << name;
    Click(c.page == 120 ? 3902 : 3952);
    // The pages store under different names, so saving one leaves the other's level alone.
    EXPECT_EQ(Dword(kTimeshift, c.page == 120 ? u"TimeshiftQuality" : u"HdmiTimeshiftQuality"),
              static_cast<DWORD>(c.afterDefault))
        << name;
    // A fresh fixture for the next row, so that stored levels, device masks and the open page do
    // not carry over.
    TearDown();
    SetUp();
  }
}

// Mask 0x40 leaves only level 1 enabled. One core would propose 0 and 0 is also what is stored, so
// the checked radio 3906 can only come from what the device records, and OK replaces the stored 0
// by 1.
TEST_F(CapturePagesTest, AStoredLevelTheDeviceCannotRecordIsNotStoredAgain) {
  g_cores = 1;
  LoadCards({{"Card0", kComposite}});
  Device(0).mpegMask = 0x40;
  SetRawDword(kTimeshift, u"TimeshiftQuality", 0);
  ASSERT_TRUE(OpenOn(0, 2, 2, 120));
  EXPECT_TRUE(Checked(3906));
  Click(3902);
  EXPECT_EQ(Dword(kTimeshift, u"TimeshiftQuality"), 1u);
}

TEST_F(CapturePagesTest, TimeShiftLevelsOutsideThePageReadAsMissingAndSaveAsksOnChange) {
  g_cores = 2;
  LoadCards({{"Card0", kComposite}});
  // Page 120 knows levels 0 and 1, so 7 counts as nothing stored and the processor's proposal is
  // shown instead.
  SetRawDword(kTimeshift, u"TimeshiftQuality", 7);
  ASSERT_TRUE(OpenOn(0, 2, 2, 120));
  auto* page = ActiveAs<CCfgTimeshiftPageBase>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetLevel(), 1);  // the two-core proposal
  // Now the stored level equals the one shown, so Save finds no change and opens no box.
  SetRawDword(kTimeshift, u"TimeshiftQuality", 1);
  page->Save();
  EXPECT_TRUE(frame_->boxes.empty());
  // Level 0 now differs from the stored 1. Cancelling the question leaves 1 in place, and the same
  // Save answered with OK writes 0.
  Click(3905);
  frame_->answer = IDCANCEL;
  page->Save();
  EXPECT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(Dword(kTimeshift, u"TimeshiftQuality"), 1u);
  frame_->answer = IDOK;
  page->Save();
  EXPECT_EQ(Dword(kTimeshift, u"TimeshiftQuality"), 0u);
}

TEST_F(CapturePagesTest, TheLevelRulesAsATable) {
  using namespace timeshift_quality;
  struct Case {
    bool hd, probed;
    int cores, proposed;
  };
  // A failed probe gives level 0 even when eight cores are passed along, and so does a core count
  // of 0. Two cores or more give 1 without hd. With hd one to three cores give 1, and four reach
  // 2.
  static constexpr Case kProposals[] = {{false, true, 1, 0}, {false, true, 2, 1}, {false, true, 4, 1},
                                        {false, false, 8, 0}, {true, true, 1, 1},  {true, true, 3, 1},
                                        {true, true, 4, 2},   {true, false, 8, 0}, {true, true, 0, 0}};
  for (const Case& c : kProposals) {
    EXPECT_EQ(ProposedLevel(c.hd, c.probed, c.cores), c.proposed) << c.hd << " " << c.cores;
  }
  struct Pick {
    int proposal;
    EnabledLevels enabled;
    int levels, picked;
  };
  // A disabled proposal moves to an enabled level in either direction: 2 falls to 1 when only 0
  // and 1 are enabled, and 0 rises to 1 when only 1 is. The last row has no enabled level and
  // still gets 1, so a caller must not take the result as proof that the level is enabled.
  static constexpr Pick kPicks[] = {{2, {true, true, false}, 3, 1}, {2, {false, false, true}, 3, 2},
                                    {0, {false, true, false}, 2, 1}, {1, {true, false, false}, 2, 0},
                                    {1, {false, false, false}, 2, 1}};
  for (const Pick& p : kPicks) EXPECT_EQ(EnabledLevelFor(p.proposal, p.enabled, p.levels), p.picked) << p.proposal;
}

TEST_F(CapturePagesTest, RegionRulesAsATable) {
  struct Standard {
    DWORD bits;
    bool is525;
  };
  // A single bit outside the 525-line set decides against it: 512 alone is true, 512 with 16 is
  // false. No bits at all is false too.
  static constexpr Standard kStandards[] = {{0x1, true},   {0x2, true},    {0x4, true},   {0x10, false}, {512, true},
                                            {2048, true},  {512 | 16, false}, {0, false}, {0x100000, false}};
  for (const Standard& s : kStandards) EXPECT_EQ(region_rules::Is525LineStandard(s.bits), s.is525) << s.bits;
  // The had flags say whether a source type is stored, the write flags whether the rules change
  // it. In these rows a type that is not stored is not written either.
  struct Reset {
    int country;
    bool cable;
    int defaultVideo;
    bool hadAtsc;
    DWORD atsc;
    bool hadAnalog;
    DWORD analog;
    bool writeAtsc;
    DWORD newAtsc;
    bool writeAnalog;
    DWORD newAnalog;
  };
  // In the third row country 44 has no cable plans, so both stored cable types of 3 go: ATSC
  // returns to 0 and analog to the default video type, here 1. The fourth row has a default of 0,
  // so analog type 2 becomes 0.
  static constexpr Reset kResets[] = {
      {82, false, 1, true, 5, false, 0, false, 0, false, 0},  // Korea keeps 5
      {1, true, 1, true, 5, false, 0, true, 0, false, 0},     // elsewhere 5 goes
      {44, false, 1, true, 3, true, 3, true, 0, true, 1},     // no cable plans: cable types go
      {44, false, 0, false, 0, true, 2, false, 0, true, 0},
      {1, true, 1, true, 3, true, 4, false, 0, false, 0},     // cable plans: kept
      {44, false, 1, true, 1, true, 1, false, 0, false, 0},
  };
  for (const Reset& r : kResets) {
    const auto changes = region_rules::ResetSourceTypes({r.country, r.cable, r.defaultVideo},
                                                        {r.hadAtsc, r.atsc, r.hadAnalog, r.analog});
    EXPECT_EQ(changes.writeAtsc, r.writeAtsc) << r.country << " " << r.atsc;
    // Without a write the new value has no meaning, and the 0 in such a row only fills the column.
    if (r.writeAtsc) {
      EXPECT_EQ(changes.atsc, r.newAtsc);
    }
    EXPECT_EQ(changes.writeAnalog, r.writeAnalog) << r.country << " " << r.analog;
    if (r.writeAnalog) {
      EXPECT_EQ(changes.analog, r.newAnalog);
    }
  }
}

// Saves a new country on page 50 and follows it through the registry, the device and the running
// picture. Each case starts from country 44 with ATSC type 5, analog type 3 and composite standard
// 0x10, so the columns show what the new country changes and what it leaves.
TEST_F(CapturePagesTest, ACountryChangeWritesTheDeviceAndItsPairAndRetunesThePreview) {
  struct Case {
    int country;  // chosen on the page
    int source, state;
    BYTE ntsc;
    // ATSC type 5 drops to 0 except in Korea. Analog type 3 stays only for the United States and
    // becomes 1 for the other three.
    DWORD atscAfter, analogAfter;
    bool retune;
  };
  static constexpr Case kCases[] = {
      {1, 1, 2, 1, 0, 3, true},     // NTSC: analog TV previewing is re-tuned
      {55, 1, 4, 1, 0, 1, true},    // PAL M is a 525-line standard; no cable plans in Brazil
      {44, 2, 2, 0, 0, 1, false},   // composite is no tuner source: only its own standard restarts it
      {82, 1, 1, 1, 5, 1, false},   // Korea keeps ATSC source type 5; a blank window is not re-tuned
  };
  for (const Case& c : kCases) {
    // The last field is the set of standards the card decodes, here one 525-line and one 625-line
    // standard. It limits both the list in the composite row and the standard a country change may
    // store.
    LoadCards({{"Card0", kAnalogTv | kComposite | kAtsc, 0, 0x1 | 0x10}});
    SetRawDword(kKey, u"CountryCode", 44);
    SetRawDword(kKey, u"AtscSourceType", 5);
    SetRawDword(kKey, u"AnalogSourceType", 3);
    SetRawDword(kKey, u"CompositeFormat", 0x10);
    OpenAv(38);
    // The page learns its device, input and picture from the frame, so these fields are filled in
    // before page 50 is activated.
    frame_->collector = Collector();
    frame_->vyl = vyl_.get();
    frame_->deviceId = 0;
    frame_->inputSource = c.source;
    frame_->deviceName = u"Card0";
    frame_->AddVideoWindow(c.state);
    ASSERT_TRUE(linker_->ActivatePage(50, nullptr));
    auto* page = ActiveAs<CSettingTvMorePage>();
    ASSERT_NE(page, nullptr);
    const std::string name = std::to_string(c.country);
    // The rows without a stored standard are hidden; composite lists what the card decodes.
    EXPECT_FALSE(Visible(3230)) << name;
    EXPECT_FALSE(Visible(3897)) << name;
    EXPECT_TRUE(Visible(3232)) << name;
    EXPECT_EQ(Items(3232), (std::vector<std::u16string>{u"NTSC_M", u"PAL_B"})) << name;
    // The list position is not the country code, so the row is looked up by the name it shows.
    const auto countries = Items(3228);
    const auto it = std::find(countries.begin(), countries.end(),
                              c.country == 1 ? u"United States" : c.country == 55 ? u"Brazil"
                                                                : c.country == 44 ? u"United Kingdom"
                                                                                  : u"South Korea");
    ASSERT_NE(it, countries.end()) << name;
    Select(3228, static_cast<int>(it - countries.begin()));
    EXPECT_EQ(page->GetCountry(), c.country) << name;
    // Opening the page may already have made calls, so the log is emptied and the SetCountry count
    // noted just before OK. What is counted later then belongs to the save.
    frame_->calls.clear();
    const size_t countries0 = Device(0).Count("SetCountry");
    Click(3225);
    EXPECT_EQ(Dword(kKey, u"CountryCode"), static_cast<DWORD>(c.country)) << name;
    EXPECT_EQ(RawValue(kKey, u"IsNTSC"), (std::vector<unsigned char>{c.ntsc})) << name;
    // Written as 1 whichever of the four countries is chosen.
    EXPECT_EQ(RawValue(kKey, u"RemoveDigitalRadio"), (std::vector<unsigned char>{1})) << name;
    EXPECT_EQ(Dword(kKey, u"AtscSourceType"), c.atscAfter) << name;
    EXPECT_EQ(Dword(kKey, u"AnalogSourceType"), c.analogAfter) << name;
    // The composite row follows the country's standard where the card decodes it.
    EXPECT_EQ(Dword(kKey, u"CompositeFormat"), c.ntsc != 0 && c.country != 55 ? 0x1u : 0x10u) << name;
    // A standard that was not stored before must not appear through the save.
    EXPECT_FALSE(HasValue(kKey, u"HdmiFormat")) << name;
    EXPECT_EQ(Device(0).Count("SetCountry"), countries0 + 1) << name;
    const bool stopped = std::count(frame_->calls.begin(), frame_->calls.end(), "StopCurrentState") > 0;
    const bool reselected = std::count(frame_->calls.begin(), frame_->calls.end(), "ReselectSourceAndPreview") > 0;
    // The second condition covers the composite case, where retune is false but the running
    // picture still has to restart for its standard.
    EXPECT_EQ(stopped, c.retune || (c.source == 2 && c.state == 2)) << name;
    // A stop must be followed by a new selection, otherwise the user would be left without a
    // picture.
    EXPECT_EQ(reselected, stopped) << name;
    if (stopped) {
      // The source the window showed before the stop, which makes it forget.
      EXPECT_EQ(Frame().reselected, std::vector<int>{c.source}) << name;
    }
    // The flag changes only together with the tuner's re-tune. Korea stores an IsNTSC of 1 as
    // well, but its window is blank, so the flag stays 0.
    EXPECT_EQ(vyl_->GetDeviceCommParams(0).m_bIs525Line != 0, c.retune && c.ntsc != 0) << name;
    TearDown();
    SetUp();
  }
}

// Changes the country of Card0 and looks at the key of Card1. When both cards carry the pair bit,
// Card1 gets the country code and the IsNTSC flag too; without the bit it keeps 44 and gets no
// flag.
TEST_F(CapturePagesTest, APairedDevicesKeyIsWrittenToo) {
  constexpr DWORD kPaired = 1u << 31;
  struct Case {
    DWORD second;
    bool written;
  };
  static constexpr Case kCases[] = {{kAnalogTv | kPaired, true}, {kAnalogTv, false}};
  for (const Case& c : kCases) {
    LoadCards({{"Card0", kAnalogTv | kPaired}, {"Card1", c.second}});
    SetRawDword(kKey, u"CountryCode", 44);
    SetRawDword(u"Device\\Card1", u"CountryCode", 44);
    OpenAv(38);
    frame_->collector = Collector();
    frame_->vyl = vyl_.get();
    frame_->deviceId = 0;
    frame_->inputSource = 1;
    frame_->deviceName = u"Card0";
    ASSERT_TRUE(linker_->ActivatePage(50, nullptr));
    const auto countries = Items(3228);
    const auto it = std::find(countries.begin(), countries.end(), u"United States");
    ASSERT_NE(it, countries.end());
    // Both keys start at 44, so a 1 in Card1's key can only come from this choice and the OK after
    // it.
    Select(3228, static_cast<int>(it - countries.begin()));
    Click(3225);
    EXPECT_EQ(Dword(kKey, u"CountryCode"), 1u);
    EXPECT_EQ(Dword(u"Device\\Card1", u"CountryCode"), c.written ? 1u : 44u) << c.written;
    EXPECT_EQ(HasValue(u"Device\\Card1", u"IsNTSC"), c.written) << c.written;
    TearDown();
    SetUp();
  }
}

// The stored country is 1, yet the page must open on 49 under a German locale. That separates the
// wizard, which proposes from the locale, from the ordinary page, which would have the stored code
// to show.
TEST_F(CapturePagesTest, TheWizardProposesTheUsersCountry) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale old = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  LoadCards({{"Card0", kAnalogTv}});
  SetRawDword(kKey, u"CountryCode", 1);
  // No page at the bottom of the stack: the wizard brings its own.
  OpenAv(0);
  frame_->collector = Collector();
  frame_->vyl = vyl_.get();
  frame_->deviceId = 0;
  frame_->deviceName = u"Card0";
  // The pages have to be set before the wizard starts; this one has a single step, page 50.
  ASSERT_TRUE(linker_->SetWizardPages({{50}}));
  ASSERT_TRUE(linker_->StartWizard());
  auto* page = ActiveAs<CSettingTvMorePage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetCountry(), 49);
  EXPECT_EQ(Items(3228)[static_cast<size_t>(Selection(3228))], u"Deutschland");  // names in the user's language
  Click(3812);
  // The default locale belongs to the whole process, so the old one is put back once the page has
  // saved.
  icu::Locale::setDefault(old, status);
  EXPECT_EQ(Dword(kKey, u"CountryCode"), 49u);
  EXPECT_EQ(StoredText(u"", u"SystemLocation"), u"DEU");
}

// A stored wave-in device that the machine no longer has must not survive a save. The page falls
// back to Default, and OK turns the two flags from 0 and 1 into 1 and 0 and deletes the device
// name.
TEST_F(CapturePagesTest, AudioSourceFlagsFollowTheDeviceShown) {
  struct Case {
    int page;
    const char16_t* useDefault;
    const char16_t* useWaveIn;
    const char16_t* device;
  };
  static constexpr Case kCases[] = {{177, u"IsSDUseDefault", u"IsSDUseWaveIn", u"WaveInSDRecordDevice"},
                                    {176, u"IsHDUseDefault", u"IsHDUseWaveIn", u"WaveInHDRecordDevice"}};
  for (const Case& c : kCases) {
    LoadCards({{"Card0", kComposite | kComponent}});
    // A wave-in device chosen once and gone since.
    SetRawBinary(kKey, c.useDefault, {0});
    SetRawBinary(kKey, c.useWaveIn, {1});
    SetRawString(kKey, c.device, u"USB Sound Gone");
    // Each page is opened on an input it serves: source 2 for the SD page, source 12 for the HD
    // page.
    ASSERT_TRUE(OpenOn(0, c.page == 177 ? 2 : 12, 2, c.page)) << c.page;
    auto* page = ActiveAs<CAudioSourcePageBase>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Items(c.page == 177 ? 4126 : 4118), (std::vector<std::u16string>{u"Default"}));
    EXPECT_EQ(page->GetUseDefault(), TRUE) << c.page;
    // This control stays hidden while Default is the choice.
    EXPECT_FALSE(Visible(c.page == 177 ? 4128 : 4130));
    Click(c.page == 177 ? 4123 : 4115);
    EXPECT_EQ(RawValue(kKey, c.useDefault), (std::vector<unsigned char>{1})) << c.page;
    EXPECT_EQ(RawValue(kKey, c.useWaveIn), (std::vector<unsigned char>{0})) << c.page;
    EXPECT_FALSE(HasValue(kKey, c.device)) << c.page;
    // The picture of the page's inputs stops, so the next start takes the choice.
    EXPECT_EQ(std::count(frame_->calls.begin(), frame_->calls.end(), "StopCurrentState"), 1) << c.page;
    TearDown();
    SetUp();
  }
}

// A device without a key refuses both pages before anything is set up: the linker drops a
// refused page without deactivating it, so a half-made page would leave its band, clock timers
// and controls on the main window.
TEST_F(CapturePagesTest, AudioSourcePagesRefusedForWantOfTheDeviceKeyLeaveNothingBehind) {
  LoadCards({{"Card0", kComposite | kComponent}});
  // Opened with a card that has a key, so the main window exists before the frame is given a name
  // without one.
  ASSERT_TRUE(OpenOn(0, 2, 2, 32));
  frame_->deviceName = u"Card Without Key";
  CWnd* main = linker_->GetActivePage()->GetMainWnd();
  ASSERT_NE(main, nullptr);
  main->KillTimer(kClockTimer);  // the settings menu's own
  for (const bool hd : {true, false}) {
    std::unique_ptr<CAudioSourcePageBase> page;
    // Built directly and not through the linker, so the test still holds the refused page and can
    // ask about its title and controls.
    if (hd) page = std::make_unique<CSettingHDAudioPage>(176, linker_.get());
    else page = std::make_unique<CSettingSDAudioPage>(177, linker_.get());
    EXPECT_FALSE(page->Activate()) << hd;
    EXPECT_FALSE(page->IsTitleVisible()) << hd;
    EXPECT_FALSE(page->IsSubtitleVisible()) << hd;
    EXPECT_EQ(main->GetDlgItem(hd ? 4118 : 4126), nullptr) << hd << ": the page's device list";
    // KillTimer returns FALSE when there is no such timer, which works as a check here because the
    // menu's own timer was removed above.
    EXPECT_EQ(main->KillTimer(kClockTimer), FALSE) << hd << ": no clock timer of the page";
  }
  // Through the linker the settings menu stays, as it was.
  EXPECT_FALSE(linker_->ActivatePage(177, nullptr));
  EXPECT_EQ(linker_->GetActivePage()->GetPageId(), 32);
}

// The stored device is not among those offered, so OK would switch the page to Default and has
// something to save. Cancelling the question keeps both the page and the stored flag; agreeing
// writes 0 and returns to the menu, page 32.
TEST_F(CapturePagesTest, OkWhileAnHdmiRecordingRunsAsksFirst) {
  LoadCards({{"Card0", kComponent, kHdmi2}});
  SetRawBinary(kKey, u"IsHDUseDefault", {0});
  SetRawBinary(kKey, u"IsHDUseWaveIn", {1});
  SetRawString(kKey, u"WaveInHDRecordDevice", u"Line In");
  ASSERT_TRUE(OpenOn(0, 12, 3, 176));
  frame_->answer = IDCANCEL;
  Click(4115);
  ASSERT_EQ(frame_->boxes.size(), 1u);
  EXPECT_EQ(frame_->boxes[0].text, String(1031));
  // The caption is put together from two strings with a slash between them.
  EXPECT_EQ(frame_->boxes[0].caption, String(150) + u"/" + String(110));
  EXPECT_EQ(linker_->GetActivePage()->GetPageId(), 176);
  EXPECT_EQ(RawValue(kKey, u"IsHDUseWaveIn"), (std::vector<unsigned char>{1}));
  frame_->answer = IDOK;
  Click(4115);
  EXPECT_EQ(RawValue(kKey, u"IsHDUseWaveIn"), (std::vector<unsigned char>{0}));
  EXPECT_EQ(linker_->GetActivePage()->GetPageId(), 32);
}

// Covers the three ways a volume changes: the step buttons, typing and saving. Playback starts at
// the upper end and record at the lower end, so one click in each direction meets a limit at once.
TEST_F(CapturePagesTest, LoopbackVolumesStayWithinZeroTo100AndAreStoredWithTheDevices) {
  LoadCards({{"Card0", kComposite}});
  SetRawString(kKey, u"LoopbackPlaybackDevice", u"Speakers");
  SetRawDword(kKey, u"LoopbackPlaybackVolume", 100);
  SetRawDword(kKey, u"LoopbackRecordVolume", 0);
  ASSERT_TRUE(OpenOn(0, 2, 2, 87));
  auto* page = ActiveAs<CSettingLoopbackAudioPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(3775), u"100");
  EXPECT_EQ(Text(3771), u"0");
  // Plus at 100 and minus at 0 change nothing.
  Click(3777);
  Click(3772);
  EXPECT_EQ(page->GetPlaybackVolume(), 100u);
  EXPECT_EQ(page->GetRecordVolume(), 0u);
  struct Case {
    int box;
    const char16_t* typed;
    bool refused;
    DWORD playback, record;
  };
  // The rows build on one another: 42 is accepted in the third row and is therefore the playback
  // value expected from there on. Changing the order changes the expected columns.
  static constexpr Case kCases[] = {{3775, u"150", true, 100, 0}, {3775, u"-5", true, 100, 0},
                                    {3775, u"42", false, 42, 0},  {3771, u"101", true, 42, 0},
                                    {3771, u"7", false, 42, 7}};
  for (const Case& c : kCases) {
    const size_t boxes = frame_->boxes.size();
    // The number is checked when the field reports that it lost the focus, which Type does for it.
    Type(c.box, c.typed);
    const std::string name = Utf16ToUtf8(c.typed);
    EXPECT_EQ(frame_->boxes.size(), boxes + (c.refused ? 1 : 0)) << name;
    if (c.refused) {
      CString range;
      // String 1008 is a format with places for two numbers; with the limits filled in it is the
      // text the box must show.
      range.Format(CString(String(1008).c_str()).GetString(), 0, 100);
      EXPECT_EQ(frame_->boxes.back().text, range.GetString()) << name;
      EXPECT_EQ(frame_->boxes.back().caption, String(466)) << name;
      // A refused entry is replaced by the last accepted value, so 150 typed over 100 shows 100
      // again.
      EXPECT_EQ(Text(c.box), Utf8ToUtf16(std::to_string(c.box == 3775 ? c.playback : c.record))) << name;
    }
    EXPECT_EQ(page->GetPlaybackVolume(), c.playback) << name;
    EXPECT_EQ(page->GetRecordVolume(), c.record) << name;
  }
  // One step up takes the record volume from the typed 7 to the 8 that is stored; playback keeps
  // its 42.
  Click(3773);
  Click(3760);
  EXPECT_EQ(Dword(kKey, u"LoopbackPlaybackVolume"), 42u);
  EXPECT_EQ(Dword(kKey, u"LoopbackRecordVolume"), 8u);
  EXPECT_EQ(StoredText(kKey, u"LoopbackPlaybackDevice"), u"Speakers");
}

// Goes through two pages in a row: page 177 stores a real input as the sound source, then page 87
// picks an output and one of its inputs and shows the volume the mixer reports for it.
TEST_F(CapturePagesTest, TheMachinesSoundDevicesAreOfferedAndANewInputShowsItsVolume) {
  FakeAlsaMixer mixer;
  mixer.AddCard("hw:0", "Speakers Card", {FakeAlsaMixer::Playback("Master", 0, 100), FakeAlsaMixer::Playback("Line", 0, 100)});
  mixer.AddCard("hw:1", "USB Capture", {FakeAlsaMixer::Capture("Mic", 0, 100), FakeAlsaMixer::Capture("Line", 0, 100)});
  mixer.AddCard("hw:2", "Corvexa Virtual Audio", {FakeAlsaMixer::Capture("Line", 0, 100)});
  // The control runs from 0 to 100, so the raw 37 also reads as 37 on the page. Only Line is set,
  // which shows that the volume comes from the chosen input and not from Master.
  mixer.SetRaw("hw:0", "Line", false, 37);
  LoadCards({{"Card0", kComposite}});
  ASSERT_TRUE(OpenOn(0, 2, 2, 177));
  // Our own cards' inputs are never offered as a PC source.
  const auto devices = Items(4126);
  // Guards the access to the first entry below; Default and the capture card make two.
  ASSERT_GE(devices.size(), 2u);
  EXPECT_EQ(devices[0], u"Default");
  EXPECT_NE(std::find(devices.begin(), devices.end(), u"USB Capture"), devices.end());
  for (const auto& name : devices) EXPECT_EQ(name.find(u"Corvexa"), std::u16string::npos);
  Select(4126, static_cast<int>(std::find(devices.begin(), devices.end(), u"USB Capture") - devices.begin()));
  Click(4123);
  // The reverse of falling back to Default: wave-in is 1, default is 0 and the name is stored.
  EXPECT_EQ(RawValue(kKey, u"IsSDUseWaveIn"), (std::vector<unsigned char>{1}));
  EXPECT_EQ(RawValue(kKey, u"IsSDUseDefault"), (std::vector<unsigned char>{0}));
  EXPECT_EQ(StoredText(kKey, u"WaveInSDRecordDevice"), u"USB Capture");

  ASSERT_TRUE(linker_->ActivatePage(87, nullptr));
  auto* page = ActiveAs<CSettingLoopbackAudioPage>();
  ASSERT_NE(page, nullptr);
  const auto outs = Items(3763);
  const auto speakers = std::find(outs.begin(), outs.end(), u"Speakers Card");
  ASSERT_NE(speakers, outs.end());
  // The output is chosen first, because the inputs in list 3765 are those of the chosen output.
  Select(3763, static_cast<int>(speakers - outs.begin()));
  const auto inputs = Items(3765);
  const auto line = std::find(inputs.begin(), inputs.end(), u"Line");
  ASSERT_NE(line, inputs.end());
  Select(3765, static_cast<int>(line - inputs.begin()));
  EXPECT_EQ(Text(3775), u"37");
  EXPECT_EQ(page->GetPlaybackVolume(), 37u);
  Click(3760);
  EXPECT_EQ(StoredText(kKey, u"LoopbackPlaybackDevice"), u"Speakers Card");
  EXPECT_EQ(StoredText(kKey, u"LoopbackPlaybackInput"), u"Line");
  EXPECT_EQ(Dword(kKey, u"LoopbackPlaybackVolume"), 37u);
}

// Opens page 38 for different cards and countries and checks which buttons remain, how they close
// up, which one has the focus and that 3113 leads to the region page. With capture only and an
// NTSC input, 3111, 4100, 3113 and 3123 remain, with tops at 251, 333, 415 and 497.
TEST_F(CapturePagesTest, TheTvMenuShowsWhatTheCardAndCountryCallFor) {
  struct Case {
    const char* kind;
    DWORD mask, mask2;
    DWORD country;
    DWORD compositeFormat;  // 0: none stored
    bool captureOnly;
    std::array<bool, 6> shown;  // 3111, 3112, 4100, 3113, 4000, 3123
    // The id of the focused button, 0 for none. It is 3111 where that is shown, else 3112; with
    // neither, no button gets the focus even though 3113 is there.
    int focus;
  };
  static constexpr Case kCases[] = {
      // DVB-C with only FM beside it (DVB-C alone makes no device): no TV item but the region.
      {"DVB-C with FM", kDvbc | kFm, 0, 44, 0, false, {false, false, false, true, false, false}, 0},
      {"DVB-T in Australia", kDvbt, 0, 61, 0, false, {false, true, false, true, true, false}, 3112},
      {"DVB-T in Britain", kDvbt, 0, 44, 0, false, {false, true, false, true, false, false}, 3112},
      {"analog in the US", kAnalogTv | kComposite, 0, 1, 0, false, {true, false, false, true, true, true}, 3111},
      {"ATSC in Japan", kAtsc, 0, 81, 0, false, {false, true, false, true, false, true}, 3112},
      {"capture only, NTSC input", kComposite | kComponent, kHdmi2, 44, 0x1, true, {true, false, true, true, false, true}, 3111},
      {"capture only, PAL input", kComposite, 0, 44, 0x10, true, {true, false, false, true, false, false}, 3111},
  };
  for (const Case& c : kCases) {
    LoadCards({{"Card0", c.mask, c.mask2, 0x11}});
    SetRawDword(kKey, u"CountryCode", c.country);
    // Skipped for 0, so the page meets a missing value and not a stored zero.
    if (c.compositeFormat != 0) SetRawDword(kKey, u"CompositeFormat", c.compositeFormat);
    OpenAv(32);
    // Set before page 38 opens, since the flag decides its buttons and texts.
    Frame().captureOnly = c.captureOnly;
    frame_->collector = Collector();
    frame_->vyl = vyl_.get();
    frame_->deviceId = 0;
    frame_->deviceName = u"Card0";
    ASSERT_TRUE(linker_->ActivatePage(38, nullptr)) << c.kind;
    static constexpr int kButtons[] = {3111, 3112, 4100, 3113, 4000, 3123};
    int expectedTop = 251;  // 3111's place: the shown buttons stack from there without gaps
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(Visible(kButtons[i]), c.shown[i]) << c.kind << " " << kButtons[i];
      RECT rect{};
      if (c.shown[i]) {
        ASSERT_TRUE(settings_general::DesignRectOf(*Active(), kButtons[i], &rect));
        EXPECT_EQ(rect.top, expectedTop) << c.kind << " " << kButtons[i];
        // A button is 72 high with a gap of 10, so the next one starts 82 lower. Hidden buttons
        // add nothing.
        expectedTop += 72 + 10;
      }
    }
    EXPECT_EQ(Active()->GetSubtitle(), String(c.captureOnly ? 641 : 101)) << c.kind;
    if (c.captureOnly) {
      EXPECT_EQ(Text(3111), String(642));
      EXPECT_EQ(Text(3113), String(643));
    }
    CWnd* focus = CWnd::GetFocus();
    // GetFocus may give no object or one without a window; both count as 0.
    EXPECT_EQ(focus != nullptr && focus->m_hWnd != nullptr ? focus->GetDlgCtrlID() : 0, c.focus) << c.kind;
    Click(3113);
    EXPECT_EQ(linker_->GetActivePage()->GetPageId(), 50) << c.kind;
    TearDown();
    SetUp();
  }
}

// Checks the radio settings menu, page 108, and the scan menu, page 51, on the same card. The two
// rows with both DVB-T and DMB-TH have the same mask, so only the stored DigitalSourceType
// decides: 5 leads to scan page 54, 10 to page 116.
TEST_F(CapturePagesTest, TheRadioMenusShowWhatTheCardOffersAndOpenTheRightScan) {
  struct Case {
    const char* kind;
    DWORD mask;
    bool multiDtv;
    DWORD digitalSource;
    bool settingsFm, settingsDigital;  // page 108
    bool scanFm, scanDigital;          // page 51
    // The page the digital scan button would open, 0 when the card has no digital radio to scan.
    int digitalScanPage;
  };
  static constexpr Case kCases[] = {
      // The removal flag reads 1 wherever the key opens: digital radio settings never show.
      {"FM with DVB-T", kFm | kDvbt, false, 0, true, false, true, true, 54},
      {"ATSC without FM", kAtsc, false, 0, true, true, false, true, 63},
      {"DMB-TH", kDmbth, false, 0, true, true, false, true, 116},
      {"DVB-S", kDvbs, false, 0, true, true, false, true, 79},
      {"DVB-C with FM", kDvbc | kFm, false, 0, true, false, true, false, 0},
      {"two systems on DVB-T", kDvbt | kDmbth, true, 5, true, true, false, true, 54},
      {"two systems on DMB-TH", kDvbt | kDmbth, true, 10, true, true, false, true, 116},
      {"FM alone", kFm, false, 0, true, false, true, false, 0},
  };
  for (const Case& c : kCases) {
    LoadCards({{"Card0", c.mask}});
    Device(0).multiDtv = c.multiDtv;
    // Stored only where a row names a source, so the other rows run without the value.
    if (c.digitalSource != 0) SetRawDword(kKey, u"DigitalSourceType", c.digitalSource);
    OpenAv(32);
    frame_->vyl = vyl_.get();
    frame_->deviceId = 0;
    frame_->deviceName = u"Card0";
    ASSERT_TRUE(linker_->ActivatePage(108, nullptr)) << c.kind;
    // Both or neither: both stay; otherwise the one left takes the first place.
    const bool both = c.settingsFm == c.settingsDigital;
    EXPECT_EQ(Visible(3851), both || c.settingsFm) << c.kind;
    EXPECT_EQ(Visible(3852), both || c.settingsDigital) << c.kind;
    ASSERT_TRUE(linker_->ActivatePage(51, nullptr)) << c.kind;
    const bool scanBoth = c.scanFm == c.scanDigital;
    EXPECT_EQ(Visible(3121), scanBoth || c.scanFm) << c.kind;
    EXPECT_EQ(Visible(3122), scanBoth || c.scanDigital) << c.kind;
    // With only the digital scan left, its button must move up to the first place at 251 and not
    // leave a hole where FM was.
    if (!scanBoth && c.scanDigital) {
      RECT rect{};
      ASSERT_TRUE(settings_general::DesignRectOf(*Active(), 3122, &rect));
      EXPECT_EQ(rect.top, 251) << c.kind;
    }
    // Asks the page for its target without opening the scan.
    EXPECT_EQ(ActiveAs<CSettingRadioPage>()->DigitalScanPage(), c.digitalScanPage) << c.kind;
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace capture_pages_test
}  // namespace av_testing
