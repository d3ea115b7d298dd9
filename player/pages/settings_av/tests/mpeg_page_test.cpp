// The MPEG detail page (43, and 128 with the HD flag) on a scripted device: the lists it fills
// from the query of each format code, the bit-rate rules, and what OK and Save write.
#include <array>

#include "player/pages/settings_av/mpeg_record_rules.h"
#include "player/pages/settings_av/setting_atv_cfg_record_page_iis.h"
#include "player/pages/settings_av/tests/record_page_fixture.h"

namespace mpeg_page_test {

namespace {

using Mpeg = CSettingAtvCfgRecordPageIIs;

// Query outputs in query order: sizes, minimum, maximum, five unused, audio bit rates, sample rates.
std::vector<INT> MpegAnswer(INT sizes, INT minimum, INT maximum, INT audio = 0x7FEF, INT rates = 7) {
  // The position decides the meaning: the audio mask is the ninth value and the sample-rate mask
  // the tenth. Among the bits used here, 0x400 stands for 192 kbit/s and 0x800 for 224, while 2 is
  // 44100 Hz and 4 is 48000 Hz.
  return {sizes, minimum, maximum, 0, 0, 0, 0, 0, audio, rates, 0, 0};
}

class MpegPageTest : public RecordPageTest {
 protected:
  // The format code is set before the load, because it decides which record and which query the
  // page uses. Null stands for a failed opening as well as a failed load, and the page id picks
  // the plain page or the HD one.
  Mpeg* OpenMpeg(LONG code, int pageId = 43) {
    auto* page = dynamic_cast<Mpeg*>(Reopen(pageId));
    if (page == nullptr) return nullptr;
    page->SetFormatCode(code);
    if (!page->LoadRecord(0)) return nullptr;
    return page;
  }
};

TEST_F(MpegPageTest, VcdAndSvcdShowTheirFixedListsWithEveryEditControlDisabled) {
  ScriptedDevice& device = AddDevice(u"Mpeg#vcd");
  // The answer has its own layout per format: for VCD the audio mask comes second and the rate
  // mask third, while for SVCD the range comes first and no rate mask is given, yet 44100 is still
  // listed.
  device.mpeg[kFormatFlagVcd] = {0, 0x800, 2, 0, 0};      // audio 224, 44100 Hz
  device.mpeg[kFormatFlagSvcd] = {1000, 2600, 0x800, 0, 0};  // range, audio 224
  struct Case {
    LONG code;
    std::u16string size;
    std::u16string bitrate;
  };
  const Case cases[] = {{kFormatFlagVcd, u"352x240 / 352x288", u"1152"}, {kFormatFlagSvcd, u"480x480 / 480x576", u"2200"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(OpenMpeg(c.code), nullptr);
    EXPECT_EQ(Items(Mpeg::kSizeCombo), std::vector<std::u16string>{c.size});
    EXPECT_EQ(WindowText(Mpeg::kBitrateEdit), c.bitrate);
    EXPECT_EQ(Items(Mpeg::kSampleRateCombo), std::vector<std::u16string>{u"44100"});
    EXPECT_EQ(Items(Mpeg::kAudioBitrateCombo), std::vector<std::u16string>{u"224"});
    for (int id : {Mpeg::kSizeCombo, Mpeg::kBitrateEdit, Mpeg::kSampleRateCombo, Mpeg::kAudioBitrateCombo,
                   Mpeg::kBitrateUp, Mpeg::kBitrateDown}) {
      EXPECT_FALSE(Ctrl(id)->IsWindowEnabled()) << id;
    }
  }
}

// A step is 50 kbit/s and is cut at the bound: 5980 + 50 = 6030 gives 6000 and 1020 - 50 = 970
// gives 1000, both without a message. The message belongs to a press that starts on the bound and
// changes nothing.
TEST(MpegRecordRules, StepButtonsWalkToTheBoundAndSayWhenThere) {
  struct Case {
    LONG current;
    bool up;
    LONG expected;
    bool message;
  };
  constexpr Case kCases[] = {
      {4000, true, 4050, false},  {5980, true, 6000, false}, {6000, true, 6000, true},
      {4000, false, 3950, false}, {1020, false, 1000, false}, {1000, false, 1000, true},
  };
  for (const Case& c : kCases) {
    const BitrateStep step = StepBitrate(c.current, 1000, 6000, c.up);
    EXPECT_EQ(step.bitrate, c.expected) << c.current << (c.up ? " up" : " down");
    EXPECT_EQ(step.atBound, c.message) << c.current << (c.up ? " up" : " down");
  }
}

// The MPEG-1 flag matters for the small sizes: 352x480 drops from 4000 to 1152 and 160x120 from
// 2000 to 1152, but 480x480 keeps 8000 with the flag set. A size flag of 0 gives 0.
TEST(MpegRecordRules, SizePutsItsBitRate) {
  struct Case {
    LONG flag;
    bool mpeg1;
    LONG bitrate;
  };
  constexpr Case kCases[] = {
      {kRes1920x1080, false, 30000}, {kRes1280x1024, false, 30000}, {kRes1280x720, false, 25000},
      {kRes1280x800, false, 25000},  {kRes1024x768, false, 20000},  {kRes800x600, false, 15000},
      {kRes720x480, false, 8000},    {kRes480x480, true, 8000},     {kRes352x480, false, 4000},
      {kRes352x480, true, 1152},     {kRes320x240, false, 4000},    {kRes160x120, false, 2000},
      {kRes160x120, true, 1152},     {0, false, 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(MpegBitrateForSize(c.flag, c.mpeg1), c.bitrate) << c.flag;
}

TEST(MpegRecordRules, ListOrderAndTheLastMatchWins) {
  const std::vector<LONG> all = SizeListFlags(0xFFFFF, true);
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all[7], kRes800x600);
  EXPECT_EQ(all[9], kRes1280x720);
  EXPECT_EQ(all[18], kRes1440x1080);
  EXPECT_EQ(all.back(), kRes1920x1080);
  EXPECT_EQ(SizeListFlags(0xFFFFF, false).size(), 9u);  // up to 1024x768 without HD
  struct Case {
    LONG width, height;
    LONG flag;  // 0: no item
  };
  constexpr Case kCases[] = {
      {1440, 900, kRes1440x1080},  // 1440x900 and 1440x1080 both match; the later one wins
      {704, 576, kRes640x480},     {352, 288, kRes352x240}, {352, 576, kRes352x480},
      {352, 300, 0},               {1280, 768, kRes1280x768},  // 1280x720 matches by width, 1280x768 later {1366, 768, kRes1366x768}, {999, 999, 0},
  };
  for (const Case& c : kCases) {
    // A size can fit several items, and the last one is taken. No fit gives a negative index,
    // which is tested before the cast because -1 as size_t would read far outside the list.
    const int item = MatchSizeItem(all, c.width, c.height);
    EXPECT_EQ(item < 0 ? 0 : all[static_cast<size_t>(item)], c.flag) << c.width << "x" << c.height;
  }
}

TEST_F(MpegPageTest, BitRateOutOfRangeIsTheMaximumOnHdAndTheMiddleOnAnalog) {
  ScriptedDevice& device = AddDevice(u"Mpeg#range");
  device.mpeg[kFormatFlagMpeg2] = MpegAnswer(0x40 | 0x200, 2000, 6000);
  // The stored "MPEG2" holds 8000 kbit/s, above the device's 6000.
  Mpeg* analog = OpenMpeg(kFormatFlagMpeg2);
  ASSERT_NE(analog, nullptr);
  // 8000 is outside 2000 to 6000, so the analog page takes the middle, (2000 + 6000) / 2 = 4000;
  // the HD page below takes the maximum, 6000, for its stored 30000.
  EXPECT_EQ(analog->CurrentBitrate(), 4000);
  EXPECT_EQ(WindowText(Mpeg::kBitrateEdit), u"4000");
  RecordFormatParams hd = Record(u"MPEG2");
  hd.part.mpeg.videoWidth = 1920;
  hd.part.mpeg.videoHeight = 1080;
  hd.part.mpeg.videoBitrate = 30000;
  // The HD record starts as a copy of MPEG2, so the remaining fields are filled, and is stored
  // before page 128 opens and loads it.
  ASSERT_EQ(store_->SetRecordFormatParams(u"MPEG2_HD", &hd), 0);
  Mpeg* hdPage = OpenMpeg(kFormatFlagMpeg2, 128);
  ASSERT_NE(hdPage, nullptr);
  EXPECT_EQ(hdPage->CurrentBitrate(), 6000);
  EXPECT_EQ(Selected(Mpeg::kSizeCombo), u"1920x1080");
  ASSERT_FALSE(host_.mpegQueries.empty());
  EXPECT_TRUE(host_.mpegQueries.back().hd);
}

TEST_F(MpegPageTest, OkWritesSizeRatesAndBitrateInTheStandardsForm) {
  ScriptedDevice& device = AddDevice(u"Mpeg#pal");
  device.mpeg[kFormatFlagMpeg2] = MpegAnswer(0x7F, 1000, 15000, 0x800 | 0x400, 4 | 2);
  // The standard is set before the page opens. It decides which half of a size pair OK writes:
  // 352x480 for NTSC, 352x576 for PAL.
  SetNtsc(u"Mpeg#pal", false);
  ASSERT_NE(OpenMpeg(kFormatFlagMpeg2), nullptr);
  EXPECT_EQ(Items(Mpeg::kSampleRateCombo), (std::vector<std::u16string>{u"44100", u"48000"}));
  EXPECT_EQ(Selected(Mpeg::kSampleRateCombo), u"48000");
  EXPECT_EQ(Items(Mpeg::kAudioBitrateCombo), (std::vector<std::u16string>{u"192", u"224"}));
  Select(Mpeg::kSizeCombo, 3);  // 352x480 / 352x576
  EXPECT_EQ(WindowText(Mpeg::kBitrateEdit), u"4000");
  Combo(Mpeg::kAudioBitrateCombo)->SetCurSel(0);
  Press(Mpeg::kOkButton);
  const RecordFormatParams r = Record(u"MPEG2");
  EXPECT_EQ(r.kind, kRecordKindMpeg2);
  EXPECT_EQ(r.part.mpeg.videoWidth, 352);
  EXPECT_EQ(r.part.mpeg.videoHeight, 576);  // PAL: the pair's second size
  EXPECT_EQ(r.part.mpeg.videoBitrate, 4000);
  EXPECT_EQ(r.part.mpeg.audioSampleRate, 48000);
  EXPECT_EQ(r.part.mpeg.audioBitrate, 192);
  EXPECT_EQ(r.part.mpeg.gopLength, 15);  // the rest of the record is kept
  // The whole array is checked, not just its first character, so stray text behind a terminator
  // would be found too.
  for (WCHAR c : r.outputPath) ASSERT_EQ(c, 0);
}

// A size change puts its bit rate into the box untested; OK used to write it as it stood.
TEST_F(MpegPageTest, OkRightAfterASizeChangeChecksTheBitRateAndWritesNothingOutOfRange) {
  ScriptedDevice& device = AddDevice(u"Mpeg#mend");
  // The maximum of 15000 lies below the 25000 that 1280x720 puts into the box, so the size change
  // alone makes the value invalid.
  device.mpeg[kFormatFlagMpeg2] = MpegAnswer(0x40 | 0x80, 1000, 15000);
  const RecordFormatParams before = Record(u"MPEG2");
  ASSERT_NE(OpenMpeg(kFormatFlagMpeg2), nullptr);
  Select(Mpeg::kSizeCombo, 1);  // 1280x720
  EXPECT_EQ(WindowText(Mpeg::kBitrateEdit), u"25000");
  Press(Mpeg::kOkButton);
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, u"Enter a number from 1000 to 15000.");
  EXPECT_EQ(host_.boxes[0].caption, u"Video bit rate");
  const RecordFormatParams after = Record(u"MPEG2");
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(WindowText(Mpeg::kBitrateEdit), u"8000");  // the current bit rate again
  EXPECT_EQ(linker_->GetActivePageId(), 43);           // still on the page
}

TEST_F(MpegPageTest, FocusCheckAndStepsKeepTheRange) {
  ScriptedDevice& device = AddDevice(u"Mpeg#steps");
  // The maximum is less than one step above the stored 8000, so the first press lands on 8020
  // silently and the second, starting there, brings the box.
  device.mpeg[kFormatFlagMpeg2] = MpegAnswer(0x40, 1000, 8020);
  Mpeg* page = OpenMpeg(kFormatFlagMpeg2);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->CurrentBitrate(), 8000);
  Press(Mpeg::kBitrateUp);
  EXPECT_EQ(WindowText(Mpeg::kBitrateEdit), u"8020");
  EXPECT_TRUE(host_.boxes.empty());
  Press(Mpeg::kBitrateUp);
  EXPECT_EQ(host_.boxes.size(), 1u);  // already at the maximum
  Ctrl(Mpeg::kBitrateEdit)->SetWindowText(u"900");
  LRESULT result = 0;
  // The text set above is tested when this command arrives: 900 is under the minimum, so a second
  // box appears and the last good rate is put back. The 5000 sent next is in range and becomes the
  // current rate.
  page->OnMessage(WM_COMMAND, MAKEWPARAM(Mpeg::kBitrateEdit, 512), 0, &result);
  EXPECT_EQ(host_.boxes.size(), 2u);
  EXPECT_EQ(WindowText(Mpeg::kBitrateEdit), u"8020");
  Ctrl(Mpeg::kBitrateEdit)->SetWindowText(u"5000");
  page->OnMessage(WM_COMMAND, MAKEWPARAM(Mpeg::kBitrateEdit, 512), 0, &result);
  EXPECT_EQ(page->CurrentBitrate(), 5000);
}

TEST_F(MpegPageTest, AFailedQueryOffersNothingAndOkKeepsTheRecord) {
  ScriptedDevice& device = AddDevice(u"Mpeg#fail");
  device.mpegFails = true;
  const RecordFormatParams before = Record(u"DVD");
  ASSERT_NE(OpenMpeg(kFormatFlagDvd), nullptr);
  EXPECT_TRUE(Items(Mpeg::kSizeCombo).empty());
  EXPECT_TRUE(Items(Mpeg::kAudioBitrateCombo).empty());
  Press(Mpeg::kOkButton);  // range 0..0: the stored 8000 is out of it
  const RecordFormatParams after = Record(u"DVD");
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST_F(MpegPageTest, SaveAsksOnlyForAChangeAndCancelLeavesTheStoreByteEqual) {
  ScriptedDevice& device = AddDevice(u"Mpeg#save");
  device.mpeg[kFormatFlagMpeg2] = MpegAnswer(0x7F, 1000, 15000, 0x800, 4);
  Mpeg* page = OpenMpeg(kFormatFlagMpeg2);
  ASSERT_NE(page, nullptr);
  page->Save();
  EXPECT_TRUE(host_.boxes.empty());
  const RecordFormatParams before = Record(u"MPEG2");
  Select(Mpeg::kSizeCombo, 0);  // 160x120: 2000 into the box
  // The single queued answer serves the first box. The choice of 160x120 stays in the controls
  // after the cancel, so the second Save writes 160 and 2000.
  host_.answers = {IDCANCEL};
  page->Save();
  ASSERT_EQ(host_.boxes.size(), 1u);
  EXPECT_EQ(host_.boxes[0].text, u"Save the changed settings?");
  const RecordFormatParams after = Record(u"MPEG2");
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  page->Save();  // OK this time
  EXPECT_EQ(Record(u"MPEG2").part.mpeg.videoWidth, 160);
  EXPECT_EQ(Record(u"MPEG2").part.mpeg.videoBitrate, 2000);
}

}  // namespace

}  // namespace mpeg_page_test
