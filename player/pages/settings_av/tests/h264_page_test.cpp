// The H.264 detail page (86 analog, 119 digital, 129 HD) on a scripted device: its lists for the
// device's masks, the reselection from the record, and what OK and Save write.
#include <array>
#include <cstring>

#include "platform/win32/debug.h"
#include "player/pages/settings_av/h264_record_rules.h"
#include "player/pages/settings_av/setting_atv_cfg_h264_record_page.h"
#include "player/pages/settings_av/tests/record_page_fixture.h"

namespace h264_page_test {

namespace {

using H264 = CSettingAtvCfgH264RecordPage;

// Offers in query order: options, sizes, -, minimum, maximum, -, sample rates, audio bit rates, -.
std::vector<INT> H264Answer(INT sizes, INT minimum, INT maximum, INT audio = 0xFFFF) {
  // The 7 offers the three sample rates that the list test reads back. The default audio mask sets
  // bits 0 to 15, so bit 14, which must add no item, is among those offered.
  return {3, sizes, 0, minimum, maximum, 0, 7, audio, 0};
}

class H264PageTest : public RecordPageTest {
 protected:
  // Sets what the device reports before a page is opened, and returns a reference so that a test
  // can replace the answer first or make the profile query fail later.
  ScriptedDevice& Device(const std::u16string& name) {
    ScriptedDevice& d = AddDevice(name);
    d.h264Profiles = 1 | 4;
    d.h264Levels = 0xFFFF;
    d.h264Answer = H264Answer(0x7F | 0x80, 300, 10000);
    return d;
  }
  // Reopen gives no page when the activation fails, and the cast keeps that null, so callers
  // assert the result before they touch a control. The record is loaded before it is shown,
  // because the selections come from it.
  H264* OpenH264(int pageId, const char16_t* name) {
    auto* page = dynamic_cast<H264*>(Reopen(pageId));
    if (page == nullptr) return nullptr;
    page->LoadRecord(CString(name));
    page->ShowRecord();
    return page;
  }
  // Finds an item by its data, so a test does not depend on where the page puts it; -1 means that
  // no item carries the data.
  int ItemWithData(int id, DWORD data) {
    const std::vector<DWORD> all = ItemData(id);
    for (size_t i = 0; i < all.size(); ++i) {
      if (all[i] == data) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(H264PageTest, ListsFollowTheMasksWithTheAutomaticLevelFirstAndNo240) {
  Device(u"H264#lists");
  ASSERT_NE(OpenH264(86, u"H.264"), nullptr);
  EXPECT_EQ(Items(H264::kProfileCombo), (std::vector<std::u16string>{u"Baseline", u"Main"}));
  EXPECT_EQ(ItemData(H264::kProfileCombo), (std::vector<DWORD>{0, 2}));
  const std::vector<std::u16string> levels = Items(H264::kLevelCombo);
  // Sixteen mask bits give sixteen items. Bit 15, the automatic level, is moved to the front, so
  // bits 0 to 14 follow at indexes 1 to 15.
  ASSERT_EQ(levels.size(), 16u);
  EXPECT_EQ(levels[0], u"Automatic");
  EXPECT_EQ(levels[1], u"Level 1");
  EXPECT_EQ(levels[15], u"Level 5.1");
  EXPECT_EQ(ItemData(H264::kLevelCombo)[0], 15u);
  // The record's Main profile and automatic level are shown; 0x4000 (240 kbit/s) adds no item.
  EXPECT_EQ(Selected(H264::kProfileCombo), u"Main");
  EXPECT_EQ(Selected(H264::kLevelCombo), u"Automatic");
  const std::vector<std::u16string> audio = Items(H264::kAudioBitrateCombo);
  EXPECT_EQ(audio.size(), 15u);
  EXPECT_EQ(ItemWithData(H264::kAudioBitrateCombo, 14), -1);
  EXPECT_EQ(audio.back(), u"256 kbit/s");
  EXPECT_EQ(Items(H264::kSampleRateCombo), (std::vector<std::u16string>{u"32000", u"44100", u"48000"}));
  EXPECT_EQ(Selected(H264::kSampleRateCombo), u"48000");
  EXPECT_EQ(Selected(H264::kSizeCombo), u"320x240 / 384x288");
  ASSERT_FALSE(host_.h264Queries.empty());
  // The query gets the single bit of the selected item, not the whole device mask: data 2 for Main
  // becomes 1 << 2 = 4, and data 15 for the automatic level becomes 1 << 15 = 0x8000.
  EXPECT_EQ(host_.h264Queries.back().profileMask, 4);
  EXPECT_EQ(host_.h264Queries.back().levelMask, 0x8000);
  EXPECT_TRUE(host_.h264Queries.back().analog);
}

TEST_F(H264PageTest, ARefillReselectsTheRecordsSizeNotTheOneJustChosen) {
  Device(u"H264#refill");
  H264* page = OpenH264(86, u"H.264");
  ASSERT_NE(page, nullptr);
  Select(H264::kSizeCombo, ItemWithData(H264::kSizeCombo, kRes720x480));
  EXPECT_EQ(WindowText(H264::kBitrateEdit), u"4500");
  Select(H264::kLevelCombo, 1);  // level 1
  EXPECT_EQ(Selected(H264::kSizeCombo), u"320x240 / 384x288");
  // Index 1 holds level 1 with data 0, so the new query asks with 1 << 0 = 1. Its answer refills
  // the size list, which is then selected from the record again.
  EXPECT_EQ(host_.h264Queries.back().levelMask, 1);
}

// The two sizes up to 320x240 must end with 2 and the 480-line sizes with 0, whatever was stored;
// 1280x720 ends with the stored 4. In the cases that expect a change the stored value differs from
// the expected one, so an OK that wrote nothing would be seen.
TEST_F(H264PageTest, DigitalPageSetsTheDownScaleBySize) {
  struct Case {
    LONG flag;
    LONG stored;
    LONG expected;
  };
  constexpr Case kCases[] = {
      {kRes320x240, 4, 2}, {kRes160x120, 0, 2}, {kRes640x480, 2, 0}, {kRes720x480, 3, 0}, {kRes1280x720, 4, 4},
  };
  Device(u"H264#down");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.flag);
    RecordFormatParams record = Record(u"H.264");
    record.part.h264.downScaleMode = c.stored;
    // The record goes into the store before the page opens, since the page works on what it loads
    // then. Other fields keep what the previous case saved.
    ASSERT_EQ(store_->SetRecordFormatParams(u"H.264", &record), 0);
    ASSERT_NE(OpenH264(119, u"H.264"), nullptr);
    EXPECT_FALSE(host_.h264Queries.back().analog);
    Select(H264::kSizeCombo, ItemWithData(H264::kSizeCombo, static_cast<DWORD>(c.flag)));
    Press(H264::kOkButton);
    EXPECT_EQ(Record(u"H.264").part.h264.downScaleMode, c.expected);
  }
  // The analog page leaves the down-scale alone.
  RecordFormatParams record = Record(u"H.264");
  record.part.h264.downScaleMode = 4;
  ASSERT_EQ(store_->SetRecordFormatParams(u"H.264", &record), 0);
  ASSERT_NE(OpenH264(86, u"H.264"), nullptr);
  Select(H264::kSizeCombo, ItemWithData(H264::kSizeCombo, kRes320x240));
  Press(H264::kOkButton);
  EXPECT_EQ(Record(u"H.264").part.h264.downScaleMode, 4);
}

// With the range 300 to 10000, a mean of 20000 becomes 300 + 9700 / 2 = 5150. A peak below the
// mean becomes twice the mean, but no more than the maximum: 2 x 6000 = 12000 is cut to 10000.
TEST(H264RecordRules, PeakRisesToTwiceTheMeanCappedAndMeanStaysInRange) {
  struct Case {
    LONG mean, peak;
    LONG expectedMean, expectedPeak;
  };
  constexpr Case kCases[] = {
      {3000, 2000, 3000, 6000},   // raised to twice the mean
      {6000, 2000, 6000, 10000},  // capped at the maximum
      {3000, 5000, 3000, 5000},   // a peak above the mean stays
      {20000, 2000, 5150, 10000}, // mean out of range: the middle, then the peak
  };
  for (const Case& c : kCases) {
    LONG mean = c.mean, peak = c.peak;
    KeepH264Bitrates(300, 10000, &mean, &peak);
    EXPECT_EQ(mean, c.expectedMean) << c.mean << "/" << c.peak;
    EXPECT_EQ(peak, c.expectedPeak) << c.mean << "/" << c.peak;
  }
  constexpr std::array<std::pair<LONG, LONG>, 7> kRates{{{kRes160x120, 500}, {kRes640x480, 4000},
                                                         {kRes1280x800, 12000}, {kRes1440x900, 14000},
                                                         {kRes1680x1050, 15000}, {kRes800x600, 7000},
                                                         {kRes1024x768, 10000}}};
  for (const auto& [flag, rate] : kRates) EXPECT_EQ(H264BitrateForSize(flag), rate) << flag;
}

TEST_F(H264PageTest, OkWritesTheControlsWithTheBitRatesKept) {
  // The maximum is raised from the fixture's 10000 so that twice the new mean, 2 x 6000 = 12000,
  // fits without being cut.
  Device(u"H264#ok").h264Answer = H264Answer(0x7F | 0x80, 300, 20000);
  ASSERT_NE(OpenH264(86, u"H.264"), nullptr);
  Select(H264::kLevelCombo, ItemWithData(H264::kLevelCombo, 7));  // level 3
  Ctrl(H264::kBitrateEdit)->SetWindowText(u"6000");  // above the stored peak of 5000
  // SetCurSel moves the selection without the notification a user's choice sends, so the 7 reaches
  // the record because OK reads the control itself.
  Combo(H264::kAudioBitrateCombo)->SetCurSel(ItemWithData(H264::kAudioBitrateCombo, 7));
  Press(H264::kOkButton);
  const RecordFormatParams r = Record(u"H.264");
  EXPECT_EQ(r.part.h264.h264Level, 7);
  EXPECT_EQ(r.part.h264.meanBitrate, 6000);
  EXPECT_EQ(r.part.h264.peakBitrate, 12000);
  EXPECT_EQ(r.part.h264.audioLevelCode, 7);
  EXPECT_EQ(r.part.h264.bufferCode, 22);  // fields the page does not show are kept
}

TEST_F(H264PageTest, AMeanOutsideTheRangeShowsTheMiddleAndAFailedProfileQueryFailsTheActivation) {
  ScriptedDevice& device = Device(u"H264#range");
  device.h264Answer = H264Answer(0x7F, 2000, 6000);  // the stored mean 1000 is below
  H264* page = OpenH264(86, u"H.264");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(WindowText(H264::kBitrateEdit), u"4000");
  EXPECT_EQ(page->Record().part.h264.peakBitrate, 6000);
  Ctrl(H264::kBitrateEdit)->SetWindowText(u"9000");
  LRESULT result = 0;
  // Setting the text runs no check; this command message does. 9000 is above 6000, so a box
  // appears and the last accepted value returns.
  page->OnMessage(WM_COMMAND, MAKEWPARAM(H264::kBitrateEdit, 512), 0, &result);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].caption, u"H.264");
  EXPECT_EQ(WindowText(H264::kBitrateEdit), u"4000");
  device.h264ProfileFails = true;
  EXPECT_EQ(Reopen(86), nullptr);
}

TEST_F(H264PageTest, HdPageMakesItsCopyFromH264AndAsksTheHdInput) {
  Device(u"H264#hd");
  H264* page = OpenH264(129, u"H.264_HD");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->RecordName(), CString(u"H.264_HD"));
  const RecordFormatParams copy = Record(u"H.264_HD");
  const RecordFormatParams plain = Record(u"H.264");
  EXPECT_EQ(std::memcmp(&copy, &plain, sizeof copy), 0);
  EXPECT_TRUE(host_.h264Queries.back().hd);
}

TEST_F(H264PageTest, SaveAsksForAChangeAndCancelKeepsTheRecord) {
  Device(u"H264#save");
  H264* page = OpenH264(86, u"H.264");
  ASSERT_NE(page, nullptr);
  page->Save();
  EXPECT_TRUE(host_.boxes.empty());
  const RecordFormatParams before = Record(u"H.264");
  Combo(H264::kSampleRateCombo)->SetCurSel(0);  // 32000 Hz
  // One scripted answer is queued, for the first box. The later Save finds the queue used up and
  // goes through as accepted.
  host_.answers = {IDCANCEL};
  page->Save();
  EXPECT_EQ(host_.boxes.size(), 1u);
  const RecordFormatParams after = Record(u"H.264");
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  page->Save();
  EXPECT_EQ(Record(u"H.264").part.h264.audioRateCode, 7);
}

}  // namespace

namespace {

// A stored record with codes outside their tables shows the first items, traces each fault once
// and stays as it is until OK.
TEST_F(H264PageTest, CodesOutsideTheirTablesShowTheFirstItemTracedOnce) {
  std::vector<std::u16string> traces;
  // The sink is in place before the page opens, because the first display is where the faults are
  // traced.
  DebugOutputSink previous = SetDebugOutputSink([&traces](std::u16string_view text) { traces.emplace_back(text); });
  Device(u"H264#bad");
  RecordFormatParams bad = Record(u"H.264");
  bad.part.h264.h264Level = 20;
  bad.part.h264.audioRateCode = 0;
  ASSERT_EQ(store_->SetRecordFormatParams(u"H.264", &bad), 0);
  H264* page = OpenH264(86, u"H.264");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Selected(H264::kLevelCombo), u"Automatic");
  EXPECT_EQ(Selected(H264::kSampleRateCombo), u"32000");
  page->ShowRecord();  // shown again: no second trace
  SetDebugOutputSink(previous);
  int level = 0, rate = 0;
  for (const std::u16string& line : traces) {
    if (line.find(u"h264Level 20") != std::u16string::npos) ++level;
    if (line.find(u"audioRateCode 0") != std::u16string::npos) ++rate;
  }
  EXPECT_EQ(level, 1);
  EXPECT_EQ(rate, 1);
  // Falling back to the first item changes the display, not the stored record; the bad codes must
  // still be there byte for byte.
  const RecordFormatParams after = Record(u"H.264");
  EXPECT_EQ(std::memcmp(&bad, &after, sizeof bad), 0);
}

}  // namespace

}  // namespace h264_page_test
