// The AVI and WAV detail page (44, and 157 with the HD flag) on a scripted device: compressors,
// sizes and audio formats as the device answers them, and what OK writes.
#include <array>
#include <cstring>

#include "player/pages/settings_av/setting_atv_cfg_record_page_iim.h"
#include "player/pages/settings_av/tests/record_page_fixture.h"

namespace avi_page_test {

namespace {

using Avi = CSettingAtvCfgRecordPageIIm;

// An 18-byte wave-format header: tag, channels, rate, bytes per second, alignment, bits, extra.
std::array<BYTE, 18> Wave(int channels, int rate, int bits) {
  std::array<BYTE, 18> f{};
  // Two channels of 16 bits give an alignment of 4, and at 44100 Hz that makes 176400 bytes per
  // second, the figure the tests expect in the combo text.
  const int align = channels * bits / 8;
  const int bytes = rate * align;
  auto put = [&f](size_t at, int value, int width) {
    // Low byte first, as the header lies in memory on Windows: 44100 is 0xAC44 and is stored as 44
    // AC 00 00.
    for (int i = 0; i < width; ++i) f[at + i] = static_cast<BYTE>(value >> (8 * i));
  };
  put(0, 1, 2);
  put(2, channels, 2);
  put(4, rate, 4);
  put(8, bytes, 4);
  put(12, align, 2);
  put(14, bits, 2);
  // The last two bytes, the extra size, stay zero from the initialisation.
  return f;
}

// The tests pick codecs, formats and sizes by position, so reordering the lists scripted here
// changes what they select.
class AviPageTest : public RecordPageTest {
 protected:
  ScriptedDevice& Device(const std::u16string& name) {
    ScriptedDevice& d = AddDevice(name);
    d.videoCodecs = {u"MJPEG Compressor", u"NONE"};
    d.audioCodecs = {u"MPEG Layer-3", u"PCM"};
    d.audioFormats[u"PCM"] = {Wave(1, 22050, 8), Wave(2, 44100, 16), Wave(2, 48000, 16)};
    // Zero bits also make the alignment and the byte rate zero, which is where the "0 bit" and "0
    // bps" of the refill test come from.
    d.audioFormats[u"MPEG Layer-3"] = {Wave(2, 44100, 0)};
    // Eight size bits in all; page 44 is expected to list seven sizes and page 157 all eight.
    d.pinSizes = 0x7F | 0x80;
    return d;
  }
  // The page opens without a format and loads nothing by itself, so the code is set afterwards and
  // the record loaded explicitly. Null stands for a page that did not open as well as for a record
  // that did not load.
  Avi* OpenAvi(LONG code, int pageId = 44) {
    auto* page = dynamic_cast<Avi*>(Reopen(pageId));
    if (page == nullptr) return nullptr;
    page->SetFormatCode(code);
    return page->LoadRecord() ? page : nullptr;
  }
};

TEST(AviRecordRules, AudioFormatTextRoundTripsAndTheFallbackSizeStartsAt352x240) {
  // The padded text is also what gets parsed back into numbers, so its layout and the parser must
  // change together. The order is rate, bits, channels, bytes per second.
  const CString text = Avi::AudioFormatText(44100, 16, 2, 176400);
  EXPECT_EQ(text, CString(u"44100 Hz  16 bit   2 Ch  176400 bps"));
  std::array<LONG, 4> values{};
  ASSERT_TRUE(Avi::ParseAudioFormat(text, &values));
  EXPECT_EQ(values, (std::array<LONG, 4>{44100, 16, 2, 176400}));
  ASSERT_TRUE(Avi::ParseAudioFormat(Avi::AudioFormatText(8000, 8, 1, 8000), &values));
  EXPECT_EQ(values, (std::array<LONG, 4>{8000, 8, 1, 8000}));
  // Text without the four numbers must be refused, not read as zeros.
  EXPECT_FALSE(Avi::ParseAudioFormat(CString(u"None"), &values));

  struct Case {
    std::vector<LONG> flags;
    LONG width, height;
    int item;
  };
  // The expected item is a position in the flags list, not a flag. No size is 999 wide, so those
  // cases force the fallback; the third matches on width 720 although its height is 576 and not
  // 480.
  const Case cases[] = {
      {{kRes160x120, kRes320x240, kRes352x240, kRes720x480}, 999, 999, 2},  // first from 352x240 on
      {{kRes160x120, kRes320x240}, 999, 999, 0},                             // only the two smallest
      {{kRes160x120, kRes320x240, kRes720x480}, 720, 576, 2},                // the PAL width matches
  };
  for (const Case& c : cases) EXPECT_EQ(Avi::SizeItemFor(c.flags, c.width, c.height), c.item) << c.width;
}

TEST_F(AviPageTest, AviListsWhatTheDeviceAnswersAndOkWritesIt) {
  Device(u"Avi#ok");
  ASSERT_NE(OpenAvi(kFormatFlagAvi), nullptr);
  EXPECT_EQ(Items(Avi::kVideoCodecCombo), (std::vector<std::u16string>{u"MJPEG Compressor", u"NONE"}));
  EXPECT_EQ(Selected(Avi::kVideoCodecCombo), u"NONE");  // the stored "NONE"
  EXPECT_EQ(Selected(Avi::kAudioCodecCombo), u"PCM");
  EXPECT_EQ(Items(Avi::kSizeCombo).size(), 7u);  // no HD size without the HD flag
  EXPECT_EQ(Selected(Avi::kSizeCombo), u"720x480 / 720x576");
  EXPECT_EQ(Selected(Avi::kAudioFormatCombo), u"44100 Hz  16 bit   2 Ch  176400 bps");
  Combo(Avi::kVideoCodecCombo)->SetCurSel(0);
  Combo(Avi::kSizeCombo)->SetCurSel(5);  // 640x480
  // The third PCM format, 48000 Hz with two 16-bit channels: 48000 times 4 gives the 192000 bytes
  // per second checked below.
  Combo(Avi::kAudioFormatCombo)->SetCurSel(2);
  Press(Avi::kOkButton);
  const RecordFormatParams r = Record(u"AVI");
  EXPECT_EQ(std::u16string(r.part.avi.videoCodec), u"MJPEG Compressor");
  EXPECT_EQ(r.part.avi.videoWidth, 640);
  EXPECT_EQ(r.part.avi.videoHeight, 480);
  EXPECT_EQ(r.part.avi.audioSampleRate, 48000);
  EXPECT_EQ(r.part.avi.audioBytesPerSec, 192000);
  EXPECT_EQ(r.part.avi.captureBits, 128);  // the capture words are kept
}

TEST_F(AviPageTest, AudioCompressorChangeRefillsTheFormats) {
  Device(u"Avi#refill");
  Avi* page = OpenAvi(kFormatFlagAvi);
  ASSERT_NE(page, nullptr);
  Select(Avi::kAudioCodecCombo, 0);  // MPEG Layer-3
  EXPECT_EQ(Items(Avi::kAudioFormatCombo), (std::vector<std::u16string>{u"44100 Hz   0 bit   2 Ch      0 bps"}));
}

TEST_F(AviPageTest, WavShowsNoneForVideoAndSizeDisabledAndHdAsksTheHdPin) {
  Device(u"Avi#wav");
  ASSERT_NE(OpenAvi(kFormatFlagWav), nullptr);
  for (int id : {Avi::kVideoCodecCombo, Avi::kSizeCombo}) {
    EXPECT_EQ(Items(id), std::vector<std::u16string>{u"None"});
    EXPECT_FALSE(Ctrl(id)->IsWindowEnabled());
  }
  // The first PCM format, 22050 Hz mono with 8 bits, differs from the 44100 Hz stereo one, so the
  // values read back show which item was written.
  Combo(Avi::kAudioFormatCombo)->SetCurSel(0);
  Press(Avi::kOkButton);
  const RecordFormatParams wav = Record(u"WAV");
  EXPECT_EQ(wav.kind, kRecordKindWav);
  EXPECT_EQ(wav.part.wav.audioSampleRate, 22050);
  EXPECT_EQ(wav.part.wav.audioChannels, 1);
  EXPECT_EQ(std::u16string(wav.part.wav.audioCodec), u"PCM");

  // The HD page works on a record of its own, seeded here with a copy of the plain one before the
  // page opens.
  RecordFormatParams hd = Record(u"AVI");
  ASSERT_EQ(store_->SetRecordFormatParams(u"AVI_HD", &hd), 0);
  ASSERT_NE(OpenAvi(kFormatFlagAvi, 157), nullptr);
  EXPECT_EQ(Items(Avi::kSizeCombo).size(), 8u);  // 1280x720 too
  EXPECT_TRUE(host_.pinQueriesHd.back());
  // The last of the eight items, 1280x720. The width must arrive in the HD copy alone, while the
  // plain record keeps its 720.
  Combo(Avi::kSizeCombo)->SetCurSel(7);
  Press(Avi::kOkButton);
  EXPECT_EQ(Record(u"AVI_HD").part.avi.videoWidth, 1280);
  EXPECT_EQ(Record(u"AVI").part.avi.videoWidth, 720);
}

}  // namespace

}  // namespace avi_page_test
