// The record block's rules that need no graph: its byte layout, the MPEG encoder record, the
// size normalisation, the timer's split size per file system, the H.264 settings record and its
// file size rule, and the capability slots per card model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graph/analog/record_formats.h"
#include "graph/analog/tests/analog_test_rig.h"
#include "graph/core/h264_record_settings.h"
#include "platform/win32/utf.h"

namespace {

// The block is value-initialised, so a slot the list leaves out is 0 and the output path stays
// empty. Pairs are applied in order: if an index is named twice, the later value stays.
RecordFormatParams Block(LONG format, std::initializer_list<std::pair<int, LONG>> values) {
  RecordFormatParams block{};
  block.kind = format;
  for (auto [index, value] : values) SetRecordBlockValue(block, index, value);
  return block;
}

// Copies the four bytes instead of casting the pointer, so any offset can be read whatever its
// alignment and without breaking the aliasing rules. The result is in the machine's byte order.
uint32_t ReadU32(const void* base, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, static_cast<const BYTE*>(base) + offset, 4);
  return value;
}

// The slots start at byte 524, after the 4-byte kind and a path area of 520 bytes, so slot n lies
// at 524 + 4n: slot 4 at 540, slot 20 at 604. The codec names share these bytes with the slots,
// and offsets into part.bytes count from 524 too, which puts 28 at 552 and 300 at 824.
TEST(AnalogRecordBlock, LayoutPinsTheUnionOffsetsAsBytes) {
  static_assert(sizeof(RecordFormatParams) == 1080);
  RecordFormatParams block{};
  block.kind = 9;
  const std::u16string name = u"/rec/News.mp4";
  std::memcpy(block.outputPath, name.data(), name.size() * 2);
  SetRecordBlockValue(block, 0, 352);    // MPEG width / AVI width / H.264 u0, offset 524
  SetRecordBlockValue(block, 4, 1500);   // MPEG bit rate, offset 540
  SetRecordBlockValue(block, 12, 1);     // MPEG stereo mode, offset 572
  // Slot 12 has to be read back here: the name "None" written below covers bytes 568 to 575 and so
  // replaces the value at 572.
  EXPECT_EQ(ReadU32(&block, 572), 1u);
  SetRecordBlockValue(block, 20, 2);     // H.264 u20, offset 604
  std::u16string codec = u"PCM";
  std::memcpy(block.part.bytes + 28, codec.data(), 6);  // WAV codec name, offset 552
  std::u16string video = u"None";
  // Only the letters are copied, without a terminator. The name ends because the block began as
  // zeros and bytes 576 and 577 are still 0; the 2 stored at 604 lies further on.
  std::memcpy(block.part.bytes + 44, video.data(), 8);  // AVI video codec, offset 568
  std::u16string audio = u"GSM 6.10";
  std::memcpy(block.part.bytes + 300, audio.data(), audio.size() * 2);  // AVI audio codec, offset 824
  const auto* bytes = reinterpret_cast<const BYTE*>(&block);
  EXPECT_EQ(ReadU32(bytes, 0), 9u);
  // The path is UTF-16, two bytes a character, so the second letter is at byte 6 and not at 5.
  EXPECT_EQ(bytes[4], '/');
  EXPECT_EQ(bytes[6], 'r');
  EXPECT_EQ(ReadU32(bytes, 524), 352u);
  EXPECT_EQ(ReadU32(bytes, 540), 1500u);
  EXPECT_EQ(ReadU32(bytes, 604), 2u);
  EXPECT_EQ(bytes[552], 'P');
  EXPECT_EQ(bytes[568], 'N');
  EXPECT_EQ(bytes[824], 'G');
  EXPECT_EQ(ReadWavRecordParams(block).audioCodecName, std::u16string(u"PCM"));
  const AviRecordParams avi = ReadAviRecordParams(block);
  EXPECT_EQ(std::u16string(avi.videoCodecName), u"None");
  EXPECT_EQ(std::u16string(avi.audioCodecName), u"GSM 6.10");
  EXPECT_EQ(avi.width, 352);
  // RecordBlockText takes a byte offset into the part, not a slot index: 300 here is the same
  // place as byte 824 of the block.
  EXPECT_EQ(RecordBlockText(block, 300), u"GSM 6.10");
}

// Formats 0, 1 and 4 start from the caller's bit rate, while 2 and 3 replace it: a VCD asked for
// 9000 still gets 1152, with 44100 Hz sound although the block says 48000. Format 0 holds the rate
// within 1000 to 2000 and format 4 within 2000 to 8000, so a DVD rate of 1000 becomes 2000 while
// its peak stays 8000.
TEST(AnalogRecordBlock, MpegRecordParamsFollowTheFormatTemplates) {
  // The want fields are what the conversion must store. wantConstant is the reverse of variable: a
  // row with variable 1 expects 0.
  struct Case {
    const char* what;
    LONG format, width, height, bitRate, variable, audioKbps;
    BOOL ntsc;
    LONG wantWidth, wantHeight, wantRate, wantPeak, wantAudioCode, wantConstant, wantSampleRate;
  } cases[] = {
      {"MPEG-1 1500 kept", 0, 352, 240, 1500, 0, 224, 1, 352, 240, 1500, 2000, 11, 1, 48000},
      {"MPEG-1 500 raised", 0, 320, 240, 500, 0, 128, 1, 320, 240, 1000, 2000, 8, 1, 48000},
      {"MPEG-1 3000 lowered", 0, 384, 288, 3000, 1, 192, 0, 384, 288, 2000, 2000, 10, 0, 48000},
      {"MPEG-2 peak is the rate", 1, 720, 480, 9000, 1, 200, 0, 720, 576, 9000, 9000, 11, 0, 48000},
      {"VCD keeps its template", 2, 720, 480, 9000, 0, 128, 0, 352, 288, 1152, 1152, 11, 1, 44100},
      {"SVCD height by standard", 3, 720, 480, 9000, 0, 128, 0, 480, 576, 2200, 2200, 11, 1, 44100},
      {"DVD 9000 to 8000", 4, 352, 240, 9000, 0, 256, 1, 720, 480, 8000, 8000, 12, 1, 48000},
      {"DVD 1000 to 2000", 4, 352, 240, 1000, 0, 200, 0, 720, 576, 2000, 8000, 11, 1, 48000},
  };
  // Slots 7, 8, 9, 10 and 12 are the same for every row, so differences in the results come from
  // the format, the standard, the size, the rates and the variable flag in slot 6.
  for (const Case& c : cases) {
    RecordFormatParams block = Block(c.format, {{0, c.width}, {1, c.height}, {4, c.bitRate}, {6, c.variable},
                                                {7, 3}, {8, 12}, {9, 2}, {10, 48000}, {11, c.audioKbps}, {12, 1}});
    MpegRecordParams p{};
    ASSERT_EQ(ConvertMpegRecordParams(block, c.ntsc, &p), S_OK) << c.what;
    EXPECT_EQ(p.values[kMpegWidth], c.wantWidth) << c.what;
    EXPECT_EQ(p.values[kMpegHeight], c.wantHeight) << c.what;
    EXPECT_EQ(p.values[kMpegVideoBitRate], c.wantRate) << c.what;
    EXPECT_EQ(p.values[kMpegPeakRate], c.wantPeak) << c.what;
    EXPECT_EQ(p.values[kMpegAudioBitRateCode], c.wantAudioCode) << c.what;
    EXPECT_EQ(p.values[kMpegConstantRate], c.wantConstant) << c.what;
    EXPECT_EQ(p.values[kMpegSampleRate], c.wantSampleRate) << c.what;
    EXPECT_EQ(p.values[kMpegFrameRateCode], c.ntsc ? 3 : 2) << c.what;
    EXPECT_EQ(p.values[kMpegVideoFormat], c.ntsc ? 2 : 1) << c.what;
  }
  // Format 5 has no MPEG template and is refused with E_NOTIMPL.
  MpegRecordParams p{};
  EXPECT_EQ(ConvertMpegRecordParams(Block(5, {}), 1, &p), E_NOTIMPL);
  EXPECT_EQ(AudioBitRateCode(32), 1);
  EXPECT_EQ(AudioBitRateCode(448), 18);
  // 200 gets code 11, the one a request for 224 gets in the table above.
  EXPECT_EQ(AudioBitRateCode(200), 11);
}

// The rule is passed in and not taken from the block's kind, which is 9 even for the AVI rows. The
// same 352 x 480 on PAL becomes 352 x 576 under Avi but 352 x 288 under H264. A height that fits
// no size is replaced, as 720 x 10 becomes 720 x 576, while 800 x 600 passes through unchanged.
TEST(AnalogRecordBlock, SizeRulesAAndBByStandard) {
  // downScale goes into slot 20, which matters to the H264 rule only: with 2 there, 384 x 288 on
  // PAL shrinks to 320 x 240, and under Avi it keeps its size.
  struct Case {
    LONG width, height, downScale;
    BOOL ntsc;
    SizeRule rule;
    LONG wantWidth, wantHeight;
  } cases[] = {
      {352, 480, 0, 0, SizeRule::Avi, 352, 576},  {352, 480, 0, 0, SizeRule::H264, 352, 288},
      {352, 200, 0, 1, SizeRule::Avi, 352, 240},  {176, 10, 0, 1, SizeRule::Avi, 160, 120},
      {160, 10, 0, 0, SizeRule::H264, 176, 144},  {384, 288, 0, 1, SizeRule::Avi, 320, 240},
      {384, 288, 2, 0, SizeRule::H264, 320, 240}, {384, 288, 2, 0, SizeRule::Avi, 384, 288},
      {720, 10, 0, 0, SizeRule::H264, 720, 576},  {640, 480, 0, 0, SizeRule::Avi, 704, 576},
      {800, 600, 0, 1, SizeRule::Avi, 800, 600},
  };
  for (const Case& c : cases) {
    RecordFormatParams block = Block(9, {{0, c.width}, {1, c.height}, {20, c.downScale}});
    NormaliseRecordSize(block, c.ntsc, c.rule);
    EXPECT_EQ(RecordBlockValue(block, 0), c.wantWidth) << c.width << "x" << c.height;
    EXPECT_EQ(RecordBlockValue(block, 1), c.wantHeight) << c.width << "x" << c.height;
  }
}

// A request of 0 takes the file system's own limit, and a larger request is cut to it: 5000
// becomes 4044 on FAT32. UDF differs: 0 gives 4044, yet an explicit 5000 is kept. A volume whose
// file system cannot be read is treated like FAT32 in these rows.
TEST(AnalogRecordBlock, TimerSplitSizeByFileSystem) {
  const VolumeFileSystem unreadable;
  struct Case {
    DWORD requested;
    VolumeFileSystem fileSystem;
    DWORD want;
  } cases[] = {
      {0, u"FAT", 1996},      {0, u"FAT32", 4044},  {0, u"NTFS", 0x3FFFFF}, {0, u"UDF", 4044},  {0, unreadable, 4044},
      {3000, u"FAT32", 3000}, {3000, u"FAT", 1996}, {5000, u"FAT32", 4044}, {5000, u"NTFS", 5000},
      {5000, u"UDF", 5000},   {5000, unreadable, 4044},
  };
  // The file system is optional, so it is dereferenced for the message only when it holds a name.
  for (const Case& c : cases)
    EXPECT_EQ(RecordSplitSizeMB(c.requested, c.fileSystem), c.want)
        << c.requested << " " << (c.fileSystem ? Utf16ToUtf8(*c.fileSystem) : "unreadable");
}

// With FM set the picture does not matter, and some cards drop to a small size: card 100 captures
// 352 x 288 for a PAL Wave recording, but 720 x 576 without FM. The chain counts as well: card 166
// keeps 720 x 480 for Wave and takes 352 x 240 for Mp3.
TEST(AnalogRecordBlock, CaptureSizeByChainCardAndFm) {
  // The requested size is given in the H264 rows only; {} is 0 x 0. Card 110 keeps a requested 640
  // x 480, whereas card 145 turns the same request into 720 x 480.
  struct Case {
    CaptureChain chain;
    LONG card;
    BOOL fm, ntsc;
    SIZE requested, want;
  } cases[] = {
      {CaptureChain::Wave, 166, 1, 1, {}, {720, 480}},  {CaptureChain::Mp3, 166, 1, 1, {}, {352, 240}},
      {CaptureChain::Mp3, 166, 1, 0, {}, {352, 288}},   {CaptureChain::Wave, 100, 1, 0, {}, {352, 288}},
      {CaptureChain::Wave, 100, 0, 0, {}, {720, 576}},  {CaptureChain::Mp3, 110, 1, 1, {}, {720, 480}},
      {CaptureChain::H264, 100, 0, 0, {384, 288}, {320, 240}},
      {CaptureChain::H264, 148, 0, 0, {352, 288}, {720, 576}},
      {CaptureChain::H264, 100, 1, 1, {640, 480}, {352, 240}},
      {CaptureChain::H264, 110, 1, 1, {640, 480}, {640, 480}},
      {CaptureChain::H264, 145, 1, 1, {640, 480}, {720, 480}},
  };
  for (const Case& c : cases) {
    const SIZE size = RecordCaptureSize(c.chain, c.card, c.fm, c.ntsc, c.requested);
    EXPECT_EQ(size.cx, c.want.cx) << static_cast<int>(c.chain) << " card " << c.card;
    EXPECT_EQ(size.cy, c.want.cy) << static_cast<int>(c.chain) << " card " << c.card;
  }
}

// The profile's width picks the capture size. On card 100 with NTSC, 320 leads to 352 x 240 and
// 640 to 720 x 480, while card 148 captures the full 720 x 576 even for 320. Card 502 has more
// steps: 220 goes to 240 x 180, and 800 falls back to 352 x 288 on PAL.
TEST(AnalogRecordBlock, WindowsMediaCaptureSizeByProfileAndCard) {
  // Rows with video false are sound-only profiles. They have no width, so the size follows from
  // the card, the FM flag and the standard alone.
  struct Case {
    LONG card;
    BOOL fm, ntsc;
    bool video, audio;
    LONG width;
    LONG wantWidth, wantHeight;
  } cases[] = {
      {100, 1, 1, false, true, 0, 320, 240},   {502, 1, 0, false, true, 0, 352, 288},
      {148, 1, 1, false, true, 0, 720, 480},   {100, 0, 0, false, true, 0, 720, 576},
      {100, 0, 1, true, true, 320, 352, 240},  {100, 0, 1, true, true, 640, 720, 480},
      {148, 0, 0, true, true, 320, 720, 576},  {502, 0, 1, true, true, 320, 320, 240},
      {502, 0, 0, true, true, 320, 352, 288},  {502, 0, 0, true, true, 640, 640, 480},
      {502, 0, 1, true, true, 640, 640, 480},  {502, 0, 1, true, true, 220, 240, 180},
      {502, 0, 0, true, true, 176, 176, 144},  {502, 0, 0, true, true, 800, 352, 288},
  };
  for (const Case& c : cases) {
    const SIZE size = WmCaptureSize(c.card, c.fm, c.ntsc, c.video, c.audio, c.width);
    EXPECT_EQ(size.cx, c.wantWidth) << c.card << " " << c.width;
    EXPECT_EQ(size.cy, c.wantHeight) << c.card << " " << c.width;
  }
  // The arguments are the capture height and the profile height. Their ratio alone does not
  // decide: 480 to 240 and 240 to 120 are both two to one, yet the first gives 2 and the second 0.
  EXPECT_EQ(WmDeinterlaceMode(480, 240), 2u);  // 720 x 480 for a 320 x 240 profile
  EXPECT_EQ(WmDeinterlaceMode(480, 480), 1u);  // for a 640 x 480 profile
  EXPECT_EQ(WmDeinterlaceMode(240, 120), 0u);  // 352 x 240: left alone
}

// ---- H.264 settings ----

class H264Settings : public ::testing::Test {
 protected:
  // Slots that are not named stay 0, so each result also contains what choice 0 means for the
  // others. The check is EXPECT because ASSERT cannot be used in a function that returns a value.
  H264RecordSettings Transform(std::initializer_list<std::pair<int, LONG>> values, DWORD split = 0,
                               VolumeFileSystem fileSystem = u"NTFS") {
    RecordFormatParams block = Block(9, values);
    const std::u16string name = u"/rec/clip.mp4";
    std::memcpy(block.outputPath, name.data(), name.size() * 2);
    H264RecordSettings s{};
    EXPECT_EQ(TransformH264Param(block, split, fileSystem, &s), S_OK);
    return s;
  }
};

// Values are 4 bytes each, so index n is at byte 4n and index 36 at 144. The 37 values end at 148,
// where the name starts, and the remaining 520 bytes hold 260 UTF-16 characters.
TEST_F(H264Settings, RecordIs668BytesWithTheFileNameAt148) {
  H264RecordSettings s = Transform({{0, 640}, {1, 480}});
  const auto* bytes = reinterpret_cast<const BYTE*>(&s);
  EXPECT_EQ(sizeof s, 668u);
  EXPECT_EQ(ReadU32(bytes, 0), 66u);   // profile choice 0
  EXPECT_EQ(ReadU32(bytes, 16), 2u);   // index 4
  EXPECT_EQ(ReadU32(bytes, 40), 2u);   // index 10
  EXPECT_EQ(ReadU32(bytes, 72), 1u);   // index 18
  EXPECT_EQ(ReadU32(bytes, 144), 0x3FFFFFu);  // index 36, NTFS
  EXPECT_EQ(bytes[148], '/');
  EXPECT_EQ(bytes[150], 'r');
  // A block of another kind is refused with E_FAIL, and a null result pointer with E_POINTER.
  RecordFormatParams wrong{};
  wrong.kind = 1;
  EXPECT_EQ(TransformH264Param(wrong, 0, u"NTFS", &s), E_FAIL);
  EXPECT_EQ(TransformH264Param(Block(9, {}), 0, u"NTFS", nullptr), E_POINTER);
}

// The tables have gaps and fallbacks that a formula would miss: u17 gives 14000 for both 9 and 10,
// and 24 gives less than 21. Choices past the end behave differently per slot: level 99 ends at 52
// like 15, audio choice 13 gives 0, and bit-rate choice 16 returns to 64000.
TEST_F(H264Settings, ValueMaps) {
  // u is the slot in the record block and index the place in the settings record; the two
  // numberings differ. Slot 13 even reaches two places, checked at 16 and at 19.
  struct Case {
    const char* what;
    int u;
    LONG value;
    int index;
    LONG want;
  } cases[] = {
      {"profile 0", 2, 0, 0, 66},        {"profile 1", 2, 1, 0, 88},       {"profile 2", 2, 2, 0, 77},
      {"level 0", 3, 0, 3, 10},          {"level 14", 3, 14, 3, 51},       {"level 15", 3, 15, 3, 52},
      {"level 99", 3, 99, 3, 52},        {"gop 24", 4, 1, 1, 24},          {"b 2", 5, 7, 5, 2},
      {"rate 0", 9, 0, 9, 2397},         {"rate 3", 9, 3, 9, 2997},        {"rate 4", 9, 4, 9, 3000},
      {"audio 1", 12, 1, 15, 8000},      {"audio 12", 12, 12, 15, 96000},  {"audio 13", 12, 13, 15, 0},
      {"u13 0", 13, 0, 16, 1},           {"u13 1", 13, 1, 19, 0},          {"u16 1", 16, 1, 33, 0},
      {"u17 8", 17, 8, 20, 11000},       {"u17 9", 17, 9, 20, 14000},      {"u17 10", 17, 10, 20, 14000},
      {"u17 11", 17, 11, 20, 15000},     {"u17 21", 17, 21, 20, 32000},    {"u17 24", 17, 24, 20, 24000},
      {"u18 2", 18, 2, 34, 2},           {"u18 4", 18, 4, 34, 0},          {"u19 1", 19, 1, 35, 2},
      {"bit-rate 0", 15, 0, 17, 16000},  {"bit-rate 15", 15, 15, 17, 256000}, {"bit-rate 16", 15, 16, 17, 64000},
      {"bit-rate quality", 15, 3, 22, 100},
  };
  for (const Case& c : cases) {
    H264RecordSettings s = Transform({{c.u, c.value}});
    EXPECT_EQ(s.values[c.index], c.want) << c.what;
  }
  // Quality mode (u14 set): the choice gives the quality, the bit rate stays 64000.
  struct Quality {
    // Slot 15 has two meanings: a bit-rate choice normally, a quality choice once slot 14 is set.
    // Choices 0 to 9 run from 55 to 100, 14 reaches 300, and 15 drops back to 100, the value index
    // 22 also has outside quality mode.
    LONG choice, want;
  } qualities[] = {{0, 55}, {8, 95}, {9, 100}, {10, 125}, {14, 300}, {15, 100}};
  for (const Quality& q : qualities) {
    H264RecordSettings s = Transform({{14, 1}, {15, q.choice}});
    EXPECT_EQ(s.values[22], q.want) << q.choice;
    EXPECT_EQ(s.values[17], 64000);
    EXPECT_EQ(s.values[31], 0);
    EXPECT_EQ(s.values[32], 1);
  }
  // Slot 11 holds the aspect choice, and 2 stores 16 and 9 at indices 12 and 13. The 640 x 480
  // record below leaves slots 10 and 11 at 0 and carries 4 and 3.
  H264RecordSettings aspect = Transform({{10, 1}, {11, 2}});
  EXPECT_EQ(aspect.values[11], 0);
  EXPECT_EQ(aspect.values[12], 16);
  EXPECT_EQ(aspect.values[13], 9);
  H264RecordSettings small = Transform({{0, 320}, {1, 240}});
  EXPECT_EQ(small.values[2], 1);
  H264RecordSettings vga = Transform({{0, 640}, {1, 480}});
  EXPECT_EQ(vga.values[2], 0);
  EXPECT_EQ(vga.values[12], 4);
  EXPECT_EQ(vga.values[13], 3);
}

// The part size follows the same file system limits as the split timer. Setting slot 19 adds a
// second cap and the smaller value wins: sound only is capped at 512, so a request of 100 stays
// 100. With 600 in slot 6 the cap is 2048, but in quality mode it is 40960, as it is for 1500.
TEST_F(H264Settings, PartSizeByFileSystemAndCaps) {
  // An initializer_list does not own its elements. They live as long as the cases array, so a Case
  // copied out of this function would point at dead storage.
  struct Case {
    const char* what;
    DWORD split;
    VolumeFileSystem fileSystem;
    std::initializer_list<std::pair<int, LONG>> values;
    LONG want;
  } cases[] = {
      {"0 on NTFS", 0, u"NTFS", {}, 0x3FFFFF},
      {"0 on FAT", 0, u"FAT", {}, 1996},
      {"0 unreadable", 0, std::nullopt, {}, 4044},
      {"3000 on FAT", 3000, u"FAT", {}, 1996},
      {"3000 on FAT32", 3000, u"FAT32", {}, 3000},
      {"u19 with 1500 kbit/s", 0, u"NTFS", {{19, 1}, {6, 1500}}, 40960},
      {"u19 with 600 and choice 3", 0, u"NTFS", {{19, 1}, {6, 600}, {15, 3}}, 2048},
      {"u19 with 600 and quality 9", 0, u"NTFS", {{19, 1}, {6, 600}, {14, 1}, {15, 9}}, 40960},
      {"u19 audio only", 0, u"NTFS", {{19, 1}, {18, 1}, {6, 5000}}, 512},
      {"u19 request below cap", 100, u"NTFS", {{19, 1}, {18, 1}}, 100},
  };
  for (const Case& c : cases) {
    H264RecordSettings s = Transform(c.values, c.split, c.fileSystem);
    EXPECT_EQ(s.values[36], c.want) << c.what;
  }
}

// ---- capability slots ----

class AnalogRecordCaps : public ::testing::Test {
 protected:
  void SetUp() override { SetUpAnalogProcess(); }
  // Sets the model on a fresh object directly and connects no capture filters, so the capability
  // answers below depend on the card number alone.
  ComPtr<CATVCtrl> Object(LONG card) {
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    object->m_nCardModelId = card;
    return object;
  }
};

// The first argument is the standard, 1 for NTSC and 2 for PAL. Card 502 reports no capture pin
// formats: the call returns E_FAIL and the mask stays 0, which is why its rates are not checked.
TEST_F(AnalogRecordCaps, MasksPerCardModel) {
  struct Case {
    LONG card, formats, mpeg2Ntsc, capturePal;
    HRESULT captureResult;
  } cases[] = {
      {100, 0x7DB, 0x66, 0x65, S_OK}, {148, 0x7CA, 0x40, 64, S_OK}, {145, 0x7DB, 0x4C, 64, S_OK},
      {502, 0x6D3, 0x44, 0, E_FAIL},
  };
  for (const Case& c : cases) {
    auto object = Object(c.card);
    LONG formats = 0, mpeg2 = 0, resolutions = 0, rates = 0;
    object->GetCardSupportFormat(1, &formats);
    EXPECT_EQ(formats, c.formats) << c.card;
    // Only the first mask is wanted; the other outputs are passed as null and the mask is still
    // delivered.
    object->GetMPEG2SupportFormat(1, &mpeg2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    EXPECT_EQ(mpeg2, c.mpeg2Ntsc) << c.card;
    EXPECT_EQ(object->GetCapturePinSupportFormat(2, &resolutions, &rates), c.captureResult) << c.card;
    EXPECT_EQ(resolutions, c.capturePal) << c.card;
    if (SUCCEEDED(c.captureResult)) {
      EXPECT_EQ(rates, 7) << c.card;
    }
  }
}

// Each refused call differs from an accepted one in as little as possible, so that the changed
// argument explains the result.
TEST_F(AnalogRecordCaps, CheckRules) {
  auto object = Object(100);
  // MPEG-1 NTSC masks: 7, 1000..2000, 15, 31, 0x4800, 7, 0x3FE0 / 0x7C00, 7, 7, 15.
  EXPECT_EQ(object->IsMPEG1SupportFormat(1, 1, 1500, 1, 1, 0x800, 1, 1, 0x20, 1, 1, 1), S_OK);
  // 2001 is one above the upper end of the bit-rate range.
  EXPECT_EQ(object->IsMPEG1SupportFormat(1, 1, 2001, 1, 1, 0x800, 1, 1, 0x20, 1, 1, 1), E_FAIL);
  EXPECT_EQ(object->IsMPEG1SupportFormat(1, 1, 1500, 1, 1, 0x800, 1, 2, 0x400, 1, 1, 1), S_OK);
  // Only the eighth argument changes from the accepted call before it, 2 to 4, with the same 0x400
  // after it.
  EXPECT_EQ(object->IsMPEG1SupportFormat(1, 1, 1500, 1, 1, 0x800, 1, 4, 0x400, 1, 1, 1), E_FAIL);
  // 16 would fit the NTSC mask 31, and the other values are those of the first accepted call, so
  // it is standard 2 that refuses it.
  EXPECT_EQ(object->IsMPEG1SupportFormat(2, 1, 1500, 1, 16, 0x800, 1, 1, 0x20, 1, 1, 1), E_FAIL);
  EXPECT_EQ(object->IsVCDSupportFormat(1, 8, 2048, 2, 1, 1), S_OK);
  EXPECT_EQ(object->IsVCDSupportFormat(2, 8, 2048, 2, 1, 1), E_FAIL);
  // For SVCD the check fails with E_FAIL while the query answers E_NOTIMPL; callers must not
  // expect the same code from both.
  EXPECT_EQ(object->IsSVCDSupportFormat(1, -1, -1, -1, -1, -1), E_FAIL);
  EXPECT_EQ(object->GetSVCDSupportFormat(1, nullptr, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(object->IsCapturePinSupportFormat(1, 0x40, 16), S_OK);
  // The PAL resolution mask of card 100 is 0x65 and contains 0x40, but its rate mask is 7, and 7 &
  // 16 is 0.
  EXPECT_EQ(object->IsCapturePinSupportFormat(2, 0x40, 16), E_FAIL);
  EXPECT_EQ(object->IsMP3RecordParamSupported(4, 0x2000, 1), S_OK);
  EXPECT_EQ(object->IsMP3RecordParamSupported(8, 0x2000, 1), E_FAIL);
}

// The highest bit rate depends on the level bit, and the resolution mask starts from 0x62 and
// gains bit 0 only if the card's capture pin has it.
TEST_F(AnalogRecordCaps, H264Levels) {
  auto object = Object(100);
  LONG m[9] = {};
  // The array is cleared before each query, so a value left by an earlier call cannot satisfy a
  // later check.
  auto caps = [&](LONG standard, LONG profile, LONG level) {
    std::fill(std::begin(m), std::end(m), 0);
    return object->GetH264RecordCaps(standard, profile, level, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6],
                                     &m[7], &m[8]);
  };
  // Profile 2 is refused at both levels tried, while 1 and 4 are accepted below.
  EXPECT_EQ(caps(1, 2, 0x8000), E_NOTIMPL);
  EXPECT_EQ(caps(1, 2, 8), E_NOTIMPL);
  ASSERT_EQ(caps(1, 1, 0x8000), S_OK);
  EXPECT_EQ(m[0], 1);
  EXPECT_EQ(m[1], 0x63);  // 0x62 and the capture pin's bit 0
  EXPECT_EQ(m[3], 2000);
  EXPECT_EQ(m[4], 5000);
  EXPECT_EQ(m[7], 4092);
  // Level 3 is two bits at once and matches no single level; it gets 5000, the same as the highest
  // level, 128.
  struct Level {
    LONG level, high;
  } levels[] = {{1, 64}, {2, 192}, {4, 384}, {8, 768}, {16, 2000}, {32, 4000}, {64, 4000}, {128, 5000}, {3, 5000}};
  for (const Level& l : levels) {
    ASSERT_EQ(caps(2, 4, l.level), S_OK);
    EXPECT_EQ(m[0], 3);
    EXPECT_EQ(m[1], 0x63);  // PAL pin mask 0x65 has bit 0 too
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[4], l.high) << l.level;
  }
  // The limit is inclusive: level 16 allows 2000, and 2001 is refused.
  EXPECT_EQ(object->IsH264RecordParamSupported(1, 1, 16, 1, 2, 1, 0, 2000, 1, 1, 4, 1), S_OK);
  EXPECT_EQ(object->IsH264RecordParamSupported(1, 1, 16, 1, 2, 1, 0, 2001, 1, 1, 4, 1), E_FAIL);
  auto card502 = Object(502);
  LONG mask = 0;
  EXPECT_EQ(card502->GetH264RecordCaps(1, 1, 0x8000, nullptr, &mask, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr),
            S_OK);
  EXPECT_EQ(mask, 0x62);  // the fixed 68 has no bit 0
  EXPECT_EQ(Object(148)->GetH264RecordCaps(1, 1, 0x8000, nullptr, &mask, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr),
            S_OK);
  // 98 is 0x62, the same mask as for card 502, again without bit 0.
  EXPECT_EQ(mask, 98);
  LONG a = 0, b = 0, c = 0;
  object->GetH264RecordProfileCaps(7, &a, &b, &c);
  // 5 is 1 + 4, the two profile values accepted by the queries above; 2 is not in it.
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 0xFFFF);
  EXPECT_EQ(c, 0);
}

}  // namespace
