// Line 21 against libzvbi: the waveform we draw is sliced by libzvbi's raw decoder back to the
// same bytes; caption scripts become the pairs a caption decoder turns back into their text;
// XDS packets carry checksums that make their 7-bit sum zero.
#include <gtest/gtest.h>
#include <libzvbi.h>

#include <vector>

#include "platform/analog/caption_script.h"
#include "platform/analog/line21.h"

namespace {

// libzvbi's raw decoder set up for the capture pin's VBI layout.
class ZvbiSlicer {
 public:
  // The sampling layout comes from the VbiLayout constants, the same ones that size the frame
  // buffer, so the slicer looks where the drawing code puts its lines. One byte per sample makes
  // the line length in bytes equal the sample count. With interlaced off, all of field 1's lines
  // come before field 2's.
  ZvbiSlicer() {
    vbi_raw_decoder_init(&rd_);
    rd_.scanning = 525;
    rd_.sampling_format = VBI_PIXFMT_YUV420;
    rd_.sampling_rate = VbiLayout::kSamplingRate;
    rd_.bytes_per_line = VbiLayout::kSamplesPerLine;
    rd_.offset = VbiLayout::kOffset;
    rd_.start[0] = VbiLayout::kFirstLine[0];
    rd_.start[1] = VbiLayout::kFirstLine[1];
    rd_.count[0] = rd_.count[1] = VbiLayout::kLinesPerField;
    rd_.interlaced = FALSE;
    rd_.synchronous = TRUE;
    // Returns the services that can really be decoded with this layout, which may be fewer than
    // asked for, so the result is kept for the test to check.
    services_ = vbi_raw_decoder_add_services(&rd_, VBI_SLICED_CAPTION_525, 1);
  }
  ~ZvbiSlicer() { vbi_raw_decoder_destroy(&rd_); }
  unsigned Services() const { return services_; }

  // The caption pairs libzvbi finds, by line.
  std::vector<std::pair<int, BytePair>> Slice(std::vector<BYTE>& frame) {
    // One slot for every line scanned in both fields, the most that vbi_raw_decode can write,
    // since it is given no array size.
    vbi_sliced sliced[2 * VbiLayout::kLinesPerField];
    const int n = vbi_raw_decode(&rd_, frame.data(), sliced);
    std::vector<std::pair<int, BytePair>> out;
    for (int i = 0; i < n; ++i)
      if (sliced[i].id & VBI_SLICED_CAPTION_525)
        out.push_back({static_cast<int>(sliced[i].line), BytePair{sliced[i].data[0], sliced[i].data[1]}});
    return out;
  }

 private:
  vbi_raw_decoder rd_{};
  unsigned services_ = 0;
};

// The bytes are compared with their parity bits included. A null byte travels as 0x80: 0x00 has no
// set bits, so the top bit makes the count odd. 0x14 has two and becomes 0x94, while 0x25 has
// three and stays as it is.
TEST(Line21, OurWaveformSlicedByLibzvbiGivesTheSameBytes) {
  ZvbiSlicer slicer;
  ASSERT_NE(slicer.Services() & VBI_SLICED_CAPTION_525, 0u);
  const BytePair cases[][2] = {
      {{WithOddParity(0x14), WithOddParity(0x25)}, {0x80, 0x80}},        // roll-up on field 1, null on 2
      {{WithOddParity('H'), WithOddParity('I')}, {WithOddParity(0x01), WithOddParity(0x05)}},
      {{0x80, 0x80}, {WithOddParity(0x0F), WithOddParity(0x7F)}},
      {{WithOddParity(0x7F), WithOddParity(0x7E)}, {WithOddParity(0x48), WithOddParity(0x44)}},
  };
  std::vector<BYTE> frame(VbiLayout::kFrameBytes);
  for (const auto& c : cases) {
    DrawVbiFrame(frame.data(), c[0], c[1]);
    auto got = slicer.Slice(frame);
    // Exactly one pair per field must be found, null pairs included; the checks below index both
    // entries, so a missing one has to stop the test here.
    ASSERT_EQ(got.size(), 2u) << std::hex << int(c[0].first) << " " << int(c[0].second);
    EXPECT_EQ(got[0].first, 21);
    EXPECT_EQ(got[0].second, c[0]) << std::hex << int(got[0].second.first) << " " << int(got[0].second.second);
    EXPECT_EQ(got[1].first, 284);
    EXPECT_EQ(got[1].second, c[1]) << std::hex << int(got[1].second.first) << " " << int(got[1].second.second);
  }
}

// All 128 seven-bit values are tried: parity may set only the top bit, so masking it off must give
// the character back.
TEST(Line21, ParityMakesEveryByteOdd) {
  for (int b = 0; b < 128; ++b) {
    const BYTE p = WithOddParity(static_cast<BYTE>(b));
    EXPECT_TRUE(HasOddParity(p)) << b;
    EXPECT_EQ(p & 0x7F, b);
  }
}

TEST(CaptionScript, CaptionsComeBackAsTheirText) {
  std::string error;
  auto script = CaptionScript::Parse("# two cues\nat 0 FIRST LINE\nat 0.1 SECOND ODD\nloop 3\n", &error);
  ASSERT_TRUE(script) << error;
  CaptionSchedule schedule(*script, 333667);
  EXPECT_EQ(schedule.LoopFrames(), 90u);  // 3 s at 29.97 frames/s, rounded up
  CaptionTextDecoder decoder;
  // One pair goes out per frame. The second cue is due at 0.1 s, about frame 3, when the ten
  // letters of the first still need at least five frames, so it has to wait its turn without
  // damaging either text.
  for (size_t f = 0; f < schedule.LoopFrames(); ++f) {
    const BytePair p = schedule.Field1(f);
    EXPECT_TRUE(HasOddParity(p.first) && HasOddParity(p.second)) << f;
    decoder.Feed(p);
  }
  EXPECT_EQ(decoder.Lines(), (std::vector<std::string>{"FIRST LINE", "SECOND ODD"}));
}

// The page libzvbi's caption decoder shows for a caption channel (1 CC1, 2 CC2), as text.
std::string ZvbiCaptionText(vbi_decoder* decoder, int channel) {
  vbi_page page;
  if (!vbi_fetch_cc_page(decoder, &page, static_cast<vbi_pgno>(channel), TRUE)) return "<no page>";
  std::vector<char> text(4096);
  // The text is not null-terminated, so the returned length decides how much is kept; zero,
  // meaning failure, gives an empty string.
  const int length = vbi_print_page(&page, text.data(), static_cast<int>(text.size()) - 1, "UTF-8", TRUE, TRUE);
  vbi_unref_page(&page);
  return std::string(text.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

TEST(CaptionScript, SecondChannelLinesReachCaptionChannelTwo) {
  std::string error;
  auto script = CaptionScript::Parse("at 0 FIRST ONE\nat2 0.3 SECOND TWO\nat 1 FIRST AGAIN\nloop 3\n", &error);
  ASSERT_TRUE(script) << error;
  ASSERT_EQ(script->cues.size(), 3u);
  EXPECT_EQ(script->cues[1].channel, 2);
  CaptionSchedule schedule(*script, 333667);
  CaptionTextDecoder first, second(2);
  // The waveform, sliced by libzvbi and decoded by its caption decoder.
  ZvbiSlicer slicer;
  vbi_decoder* decoder = vbi_decoder_new();
  ASSERT_NE(decoder, nullptr);
  std::vector<BYTE> frame(VbiLayout::kFrameBytes);
  // Both channels share field 1, so each decoder is fed every pair and has to pick out its own.
  // The same pairs also go through the drawn waveform to libzvbi, as a check that does not depend
  // on our decoder.
  for (size_t f = 0; f < schedule.LoopFrames(); ++f) {
    first.Feed(schedule.Field1(f));
    second.Feed(schedule.Field1(f));
    DrawVbiFrame(frame.data(), schedule.Field1(f), schedule.Field2(f));
    for (const auto& [line, pair] : slicer.Slice(frame)) {
      if (line != 21) continue;
      vbi_sliced sliced{};
      sliced.id = VBI_SLICED_CAPTION_525_F1;
      sliced.line = 21;
      sliced.data[0] = pair.first;
      sliced.data[1] = pair.second;
      // Time advances by exactly one NTSC frame, 1001/30000 s or about 33.37 ms, because libzvbi
      // takes an irregular step for dropped frames and resynchronizes.
      vbi_decode(decoder, &sliced, 1, static_cast<double>(f) * 1001.0 / 30000.0);
    }
  }
  EXPECT_EQ(first.Lines(), (std::vector<std::string>{"FIRST ONE", "FIRST AGAIN"}));
  EXPECT_EQ(second.Lines(), (std::vector<std::string>{"SECOND TWO"}));
  const std::string cc1 = ZvbiCaptionText(decoder, 1), cc2 = ZvbiCaptionText(decoder, 2);
  // The pages are read after the whole loop, so they show the final display. Each is searched for
  // its channel's last line and for any text leaked from the other.
  EXPECT_NE(cc1.find("FIRST AGAIN"), std::string::npos) << cc1;
  EXPECT_EQ(cc1.find("SECOND"), std::string::npos) << cc1;
  EXPECT_NE(cc2.find("SECOND TWO"), std::string::npos) << cc2;
  EXPECT_EQ(cc2.find("FIRST"), std::string::npos) << cc2;
  vbi_decoder_delete(decoder);
}

TEST(CaptionScript, XdsPacketsSumToZeroAndCarryTheAdvisory) {
  auto script = CaptionScript::Parse("program News\nrating TV-14 V\n", nullptr);
  ASSERT_TRUE(script);
  CaptionSchedule schedule(*script, 400000);
  std::vector<BYTE> bytes;
  for (size_t f = 0; f < schedule.LoopFrames(); ++f) {
    const BytePair p = schedule.Field2(f);
    // Frames with no packet data carry null pairs, which are zero once the parity bit is masked
    // off; leaving them out makes the packets adjoin.
    if ((p.first & 0x7F) == 0) continue;
    bytes.push_back(p.first & 0x7F);
    bytes.push_back(p.second & 0x7F);
  }
  // Packets: 01 03 "News" 0F sum, then 01 05 advisory 0F sum.
  ASSERT_GE(bytes.size(), 16u);
  std::vector<BYTE> advisory;
  int sum = 0;
  size_t start = 0;
  // The two packets take eight bytes each, so 16 covers both and leaves out whatever follows.
  // Pairs never straddle a packet, which lets the loop step by two.
  for (size_t i = 0; i + 1 < bytes.size() && i < 16; i += 2) {
    sum += bytes[i] + bytes[i + 1];
    // 0x0F ends a packet and its partner is the checksum, already added above. For the advisory, 1
    // + 5 + 0x48 + 0x65 + 0x0F is 194, so a checksum of 62 brings it to 256, a multiple of 128.
    if (bytes[i] == 0x0F) {
      EXPECT_EQ(sum % 128, 0) << "packet at " << start;
      if (bytes[start + 1] == 0x05) advisory = {bytes[start + 2], bytes[start + 3]};
      sum = 0;
      start = i + 2;
    }
  }
  // U.S. TV guidelines (a1 a0 = 01), TV-14 (5) with violence.
  EXPECT_EQ(advisory, (std::vector<BYTE>{0x48, 0x65}));
}

// Comment lines count towards the line number, and a loop that is too short is reported at the
// loop command, not at the cue it cuts off. The overlong caption has 41 characters where a caption
// row holds 32.
TEST(CaptionScript, BadScriptsSayWhere) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"at x HELLO\n", "line 1: bad time"},
      {"# ok\nrating TV-Q\n", "line 2: unknown rating"},
      {"rating TV-PG FV\n", "line 1: unknown rating"},  // fantasy violence is TV-Y7's alone
      {"at 1 \n", "line 1: a caption line"},
      {"at 1 THIS CAPTION LINE IS FAR TOO LONG FOR 608\n", "line 1: a caption line"},
      {"blink 1\n", "line 1: unknown command"},
      {"at 5 LATE\nloop 4\n", "line 2: the loop ends"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(CaptionScript::Parse(c.text, &error)) << c.text;
    // Only the start of the message is compared, so the wording after the line number and reason
    // can change freely.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
  }
}

}  // namespace
