// The H.264 record settings from a format-9 record block: the encoder, AAC and MP4 words, the
// file-system limits and the device caps of the part size, the bytes of the settings record.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "graph/core/h264_record_settings.h"

namespace {

// Builds an input block from a sparse list of word index and value pairs. Indexes must stay below
// 21, and the path with its terminator must fit outputPath.
RecordFormatParams Block(std::initializer_list<std::pair<int, LONG>> words, const std::u16string& path = u"/rec/a.mp4") {
  RecordFormatParams block{};
  block.kind = kH264RecordFormat;
  std::memcpy(block.outputPath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  LONG s[21] = {};
  s[0] = 720;
  s[1] = 576;
  // Runs after the 720 x 576 defaults, so a case can replace the picture size too; for an index
  // given twice the last value stays.
  for (auto [index, value] : words) s[index] = value;
  std::memcpy(block.part.bytes, s, sizeof(s));
  return block;
}

// An empty name is still a value here, unlike std::nullopt, which stands for a volume that could
// not be read; the part size cases try both.
VolumeFileSystem Fs(const char16_t* name) { return std::u16string(name); }

// The status check is not fatal: after a failed call the caller still gets the record and its own
// comparisons run as well.
H264RecordSettings Settings(const RecordFormatParams& block, ULONG split = 0, VolumeFileSystem fs = Fs(u"NTFS")) {
  H264RecordSettings out{};
  EXPECT_EQ(TransformH264Param(block, split, fs, &out), S_OK);
  return out;
}

TEST(H264RecordSettings, ThePartSizeByFileSystemAndDeviceCaps) {
  struct Case {
    const char* name;
    // Words 19 and 18 decide the device cap: 19 at zero leaves it off, and 18 at 1 means audio
    // only. Otherwise word 6 plus the audio rate picked by words 14 and 15 is held against 896:
    // 640 + 256 = 896 gives 40960, 383 + 512 = 895 gives 2048.
    std::initializer_list<std::pair<int, LONG>> words;
    // Zero means no request, so the result is then the lowest limit that applies.
    ULONG requested;
    VolumeFileSystem fs;
    LONG part;
  } cases[] = {
      {"FAT caps a large request", {}, 4000, Fs(u"FAT"), 1996},
      {"FAT32 is another file system", {}, 0, Fs(u"FAT32"), 4044},
      {"NTFS takes the request", {}, 3000, Fs(u"NTFS"), 3000},
      {"NTFS without a request", {}, 0, Fs(u"NTFS"), 0x3FFFFF},
      {"no file system name", {}, 0, Fs(u""), 4044},
      {"unreadable volume", {}, 0, std::nullopt, 4044},
      {"unreadable volume, a request above its limit", {}, 5000, std::nullopt, 4044},
      {"rate mode 800 + 128 kbit/s", {{19, 1}, {6, 800}, {15, 3}}, 3000, Fs(u"NTFS"), 3000},
      {"rate mode 800 + 128 kbit/s, no request", {{19, 1}, {6, 800}, {15, 3}}, 0, Fs(u"NTFS"), 40960},
      {"rate mode 600 + 128 kbit/s", {{19, 1}, {6, 600}, {15, 3}}, 0, Fs(u"NTFS"), 2048},
      {"rate mode, unknown audio index", {{19, 1}, {6, 880}, {15, 16}}, 0, Fs(u"NTFS"), 2048},
      {"quality mode 640 + 256", {{19, 1}, {6, 640}, {14, 1}, {15, 4}}, 0, Fs(u"NTFS"), 40960},
      {"quality mode 383 + 512", {{19, 1}, {6, 383}, {14, 1}, {15, 12}}, 0, Fs(u"NTFS"), 2048},
      {"audio only", {{19, 1}, {18, 1}, {6, 5000}}, 0, Fs(u"NTFS"), 512},
      {"audio only, a larger request", {{19, 2}, {18, 1}}, 600, Fs(u"NTFS"), 512},
      {"caps off", {{18, 1}}, 0, Fs(u"FAT"), 1996},
  };
  for (const Case& c : cases) EXPECT_EQ(Settings(Block(c.words), c.requested, c.fs).values[36], c.part) << c.name;
}

TEST(H264RecordSettings, WordMaps) {
  struct Case {
    // Index in the input block, while `out` is the index in the settings record. Input word 13
    // appears twice with the value 0 because it sets both output words 16 and 19.
    int word;
    LONG in;
    int out;
    LONG expected;
  } cases[] = {
      {2, 0, 0, 66},     {2, 1, 0, 88},     {2, 2, 0, 77},      {3, 0, 3, 10},      {3, 14, 3, 51},
      {3, 15, 3, 52},    {3, -1, 3, 52},    {4, 1, 1, 24},      {4, 0, 1, 30},      {5, 1, 5, 2},
      {5, 0, 5, 3},      {6, 1500, 6, 1500}, {7, 9, 7, 9},      {8, 1, 8, 1},       {8, 2, 8, 0},
      {9, 0, 9, 2397},   {9, 1, 9, 2400},   {9, 2, 9, 2500},    {9, 3, 9, 2997},    {9, 4, 9, 3000},
      {9, 5, 9, 2997},   {12, 1, 15, 8000}, {12, 9, 15, 48000}, {12, 12, 15, 96000}, {12, 0, 15, 0},
      {12, 13, 15, 0},   {13, 0, 16, 1},    {13, 0, 19, 1},     {13, 1, 16, 0},     {16, 1, 33, 0},
      {16, 0, 33, 1},    {17, 0, 20, 3000}, {17, 9, 20, 14000}, {17, 10, 20, 14000}, {17, 11, 20, 15000},
      {17, 21, 20, 32000}, {17, 23, 20, 48000}, {17, 24, 20, 24000}, {18, 2, 34, 2}, {18, 3, 34, 3},
      {18, 4, 34, 0},    {19, 1, 35, 2},    {19, 2, 35, 1},
  };
  // Each case changes one word and leaves the others at Block's defaults, so a failure points to
  // that word's mapping.
  for (const Case& c : cases)
    EXPECT_EQ(Settings(Block({{c.word, c.in}})).values[c.out], c.expected) << "s" << c.word << " = " << c.in;
  // Small pictures.
  EXPECT_EQ(Settings(Block({{0, 640}, {1, 479}})).values[2], 1);
  // The picture area is compared, and the limit itself is not small: 640 x 479 = 306560 sets the
  // word, 640 x 480 = 307200 does not.
  EXPECT_EQ(Settings(Block({{0, 640}, {1, 480}})).values[2], 0);
}

TEST(H264RecordSettings, AspectAndAudioModes) {
  H264RecordSettings wide = Settings(Block({{10, 1}, {11, 2}}));
  EXPECT_EQ(wide.values[11], 0);
  EXPECT_EQ(wide.values[12], 16);
  EXPECT_EQ(wide.values[13], 9);
  // 16:9 needs word 10 at 1 and word 11 at 2 together; spoiling either one gives 4:3.
  for (auto words : {std::initializer_list<std::pair<int, LONG>>{{10, 0}, {11, 2}}, {{10, 1}, {11, 3}}}) {
    H264RecordSettings other = Settings(Block(words));
    EXPECT_EQ(other.values[11], 1);
    EXPECT_EQ(other.values[12], 4);
    EXPECT_EQ(other.values[13], 3);
  }
  H264RecordSettings quality = Settings(Block({{14, 1}, {15, 14}}));
  EXPECT_EQ(quality.values[22], 300);
  EXPECT_EQ(quality.values[17], 64000);
  EXPECT_EQ(quality.values[31], 0);
  EXPECT_EQ(quality.values[32], 1);
  // Index 15 has no quality of its own and gives 100, yet in bit-rate mode the same index is valid
  // and gives 256000; there 16 is the first to fall back, to 64000.
  EXPECT_EQ(Settings(Block({{14, 1}, {15, 15}})).values[22], 100);
  H264RecordSettings rate = Settings(Block({{14, 0}, {15, 15}}));
  EXPECT_EQ(rate.values[17], 256000);
  EXPECT_EQ(rate.values[22], 100);
  EXPECT_EQ(rate.values[31], 1);
  EXPECT_EQ(rate.values[32], 0);
  EXPECT_EQ(Settings(Block({{14, 0}, {15, 16}})).values[17], 64000);
}

TEST(H264RecordSettings, TheSettingsRecordByteForByte) {
  H264RecordSettings s = Settings(Block({}, u"/rec/news.mp4"), 700);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&s);
  auto word = [&](size_t offset) {
    LONG v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  };
  // 37 words of 4 bytes come before the name, with no gap after word 36.
  EXPECT_EQ(offsetof(H264RecordSettings, fileName), 148u);
  // Fixed words and the zero ones.
  EXPECT_EQ(word(4 * 4), 2);
  EXPECT_EQ(word(10 * 4), 2);
  EXPECT_EQ(word(18 * 4), 1);
  for (int zero : {14, 21, 23, 24, 25, 26, 27, 28, 29, 30}) EXPECT_EQ(word(zero * 4), 0) << zero;
  // With word 19 at zero no device cap applies, and NTFS lets the 700 through unchanged.
  EXPECT_EQ(word(36 * 4), 700);
  std::u16string name(reinterpret_cast<const char16_t*>(bytes + 148));
  EXPECT_EQ(name, u"/rec/news.mp4");
  // The name has 13 characters, so with its terminator it ends at 148 + 28 = 176. The record
  // started zeroed, so a nonzero byte from there on is a stray write.
  for (size_t i = 148 + (name.size() + 1) * 2; i < sizeof(s); ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(H264RecordSettings, Errors) {
  RecordFormatParams block = Block({});
  EXPECT_EQ(TransformH264Param(block, 0, Fs(u"NTFS"), nullptr), E_POINTER);
  block.kind = 8;
  H264RecordSettings out{};
  EXPECT_EQ(TransformH264Param(block, 0, Fs(u"NTFS"), &out), E_FAIL);
  block.kind = 1;
  // The kind alone is enough for the refusal, whether or not the volume could be read.
  EXPECT_EQ(TransformH264Param(block, 0, std::nullopt, &out), E_FAIL);
}

// A 640 x 480 Main-profile block on FAT: the values together, as a record mode hands them on.
TEST(H264RecordSettings, ABlockOnFat) {
  H264RecordSettings settings =
      Settings(Block({{0, 640}, {1, 480}, {2, 2}, {3, 7}, {6, 2000}, {9, 2}, {12, 9}, {18, 3}}, u"/rec/news.mp4"), 0,
               Fs(u"FAT"));
  EXPECT_EQ(settings.values[0], 77);
  EXPECT_EQ(settings.values[2], 0);  // 640 x 480 is not below 307200
  EXPECT_EQ(settings.values[3], 30);
  EXPECT_EQ(settings.values[6], 2000);
  EXPECT_EQ(settings.values[9], 2500);
  EXPECT_EQ(settings.values[15], 48000);
  EXPECT_EQ(settings.values[34], 3);
  // No part size was requested and word 19 is zero, so this is the FAT limit alone.
  EXPECT_EQ(settings.values[36], 1996);
  EXPECT_EQ(std::u16string(settings.fileName), u"/rec/news.mp4");
}

// The device caps on their own: audio only 512; a total rate of 896 kbit/s or more 40960, else
// 2048; a request within the cap stays.
TEST(H264RecordSettings, DeviceCapsOfThePartSize) {
  // Word 14 stays zero, which selects bit-rate mode for the audio index in word 15.
  LONG u[kH264HostValueCount] = {};
  u[19] = 1;
  u[18] = 1;
  EXPECT_EQ(LimitH264SplitSize(0, 0x3FFFFF, u), 512u);
  u[18] = 3;
  u[6] = 800;
  u[15] = 2;  // bit-rate mode: 96 more
  // 800 + 96 = 896 meets the threshold exactly; index 1 below adds less and drops to 2048.
  EXPECT_EQ(LimitH264SplitSize(0, 0x3FFFFF, u), 40960u);
  u[15] = 1;
  EXPECT_EQ(LimitH264SplitSize(0, 0x3FFFFF, u), 2048u);
  EXPECT_EQ(LimitH264SplitSize(100, 0x3FFFFF, u), 100u);
  // 880 tells the two outcomes apart: with 32 added it would be 912 and give 40960, with nothing
  // added it stays below 896.
  u[6] = 880;
  u[15] = -1;  // an index below the table adds nothing in bit-rate mode (index 0 would add 32)
  EXPECT_EQ(LimitH264SplitSize(0, 0x3FFFFF, u), 2048u);
}

}  // namespace
