// The decoders' picture adjustments on small I420 pictures: ProcAmp settings against the
// colour maths they stand for, and the deinterlace modes on alternating field lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/picture_adjust.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"

namespace {

// A 4x2 picture with one luma value and one chroma pair everywhere.
DecodedPicture Flat(BYTE y, BYTE u, BYTE v) {
  DecodedPicture p;
  p.width = 4;
  p.height = 2;
  // Eight luma bytes come first, then two U and two V bytes, since each chroma plane is halved
  // both ways: indexes 0-7 are Y, 8-9 U and 10-11 V.
  p.planes.assign(8, y);
  p.planes.insert(p.planes.end(), 2, u);
  p.planes.insert(p.planes.end(), 2, v);
  return p;
}

struct ProcAmpCase {
  const char* name;
  // Initialised in the order brightness, contrast, hue in degrees, saturation; contrast and
  // saturation are percentages, so 100 leaves them unchanged.
  ProcAmpSettings settings;
  BYTE y, u, v;           // in
  BYTE wantY, wantU, wantV;  // out
};

// Contrast and chroma work on the distance from 128. Luma 138 at contrast 200 is 10 * 2 + 128 =
// 148. A half turn takes U 90 (-38) to 166 and V 170 (+42) to 86; a quarter turn moves U's +10
// wholly into V.
const ProcAmpCase kProcAmp[] = {
    {"Neutral", {}, 100, 90, 170, 100, 90, 170},
    {"BrighterAddsToLuma", {40, 100, 0, 100}, 100, 90, 170, 140, 90, 170},
    {"BrightnessClipsAtWhite", {100, 100, 0, 100}, 200, 128, 128, 255, 128, 128},
    {"DoubleContrastAroundMid", {0, 200, 0, 100}, 138, 128, 128, 148, 128, 128},
    {"NoContrastIsMidGrey", {0, 0, 0, 100}, 30, 128, 128, 128, 128, 128},
    {"NoSaturationIsGrey", {0, 100, 0, 0}, 100, 90, 170, 100, 128, 128},
    {"HalfTurnOfHueNegatesChroma", {0, 100, 180, 100}, 100, 90, 170, 100, 166, 86},
    {"QuarterTurnOfHue", {0, 100, 90, 100}, 100, 138, 128, 100, 128, 138},
};

TEST(PictureAdjust, ProcAmpFollowsTheColourMaths) {
  for (const auto& c : kProcAmp) {
    SCOPED_TRACE(c.name);
    DecodedPicture p = Flat(c.y, c.u, c.v);
    ApplyProcAmp(c.settings, p);
    // The first and last luma bytes, the first U and the last V catch an adjustment that stops
    // short or runs into the next plane.
    EXPECT_EQ(c.wantY, p.planes[0]);
    EXPECT_EQ(c.wantY, p.planes[7]);
    EXPECT_EQ(c.wantU, p.planes[8]);
    EXPECT_EQ(c.wantV, p.planes[11]);
  }
}

// Every luma value and every chroma pair of a 512x512 picture against the colour maths itself,
// for settings that move each of them.
TEST(PictureAdjust, ProcAmpGivesTheColourMathsForEveryValue) {
  const ProcAmpSettings kSettings[] = {{-37, 143, 25, 61}, {12, 0, -180, 200}, {100, 200, 97, 150}};
  for (const ProcAmpSettings& s : kSettings) {
    SCOPED_TRACE(testing::Message() << s.brightness << " " << s.contrast << " " << s.hue << " " << s.saturation);
    DecodedPicture p;
    p.width = p.height = 512;
    const size_t luma = 512 * 512, chroma = 256 * 256;
    p.planes.resize(luma + 2 * chroma);
    // 7 shares no factor with 256, so any 256 consecutive bytes hold every luma value once, in
    // scattered order.
    for (size_t i = 0; i < luma; ++i) p.planes[i] = static_cast<BYTE>(i * 7 % 256);
    // The 65536 chroma samples match the 256 * 256 possible pairs: U counts fastest and V steps
    // once per 256, so each pair occurs exactly once.
    for (size_t i = 0; i < chroma; ++i) {
      p.planes[luma + i] = static_cast<BYTE>(i % 256);
      p.planes[luma + chroma + i] = static_cast<BYTE>(i / 256);
    }
    // ApplyProcAmp overwrites the picture, so the expected values must be worked out from this
    // copy.
    const std::vector<BYTE> before = p.planes;
    ApplyProcAmp(s, p);
    auto clamp = [](long v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Shared by the luma and chroma loops, so one setting reports at most five mismatches; five in
    // luma skip the chroma check.
    int wrong = 0;
    for (size_t i = 0; i < luma && wrong < 5; ++i) {
      // Rounding happens before 128 and the brightness are added, and clamping comes last. lround
      // takes halves away from zero, so rounding after the offset would differ for negative
      // halves. Luma 100 with the first settings gives -28 * 1.43 = -40.04, then -40 + 128 - 37 =
      // 51.
      const BYTE want = clamp(std::lround((before[i] - 128) * s.contrast / 100.0) + 128 + s.brightness);
      if (p.planes[i] != want) {
        ++wrong;
        ADD_FAILURE() << "luma " << int(before[i]) << ": " << int(p.planes[i]) << " for " << int(want);
      }
    }
    const double angle = s.hue * std::numbers::pi / 180.0;
    // Saturation is folded into the rotation, so each chroma result is rounded only once. At hue
    // -180 and saturation 200, c is -2 and a U distance of 10 becomes -20.
    const double c = std::cos(angle) * s.saturation / 100.0, sn = std::sin(angle) * s.saturation / 100.0;
    for (size_t i = 0; i < chroma && wrong < 5; ++i) {
      const double u = before[luma + i] - 128.0, v = before[luma + chroma + i] - 128.0;
      const BYTE wantU = clamp(std::lround(u * c - v * sn) + 128), wantV = clamp(std::lround(u * sn + v * c) + 128);
      if (p.planes[luma + i] != wantU || p.planes[luma + chroma + i] != wantV) {
        ++wrong;
        ADD_FAILURE() << "chroma " << u + 128 << "," << v + 128 << ": " << int(p.planes[luma + i]) << ","
                      << int(p.planes[luma + chroma + i]) << " for " << int(wantU) << "," << int(wantV);
      }
    }
  }
}

TEST(PictureAdjust, DeinterlaceModesOnAlternatingFields) {
  struct Case {
    LONG mode;
    bool interlaced;
    BYTE row1;  // luma of the second row after the call (rows are 0, 200, 0, 200 before)
    BYTE row2;
  };
  // Line doubling repeats row 0 over row 1, and blending averages 0 and 200 to 100. Auto follows
  // the picture's interlaced flag: it gives the blend result when set and leaves the rows alone
  // when clear.
  const Case cases[] = {
      {kDeinterlaceOff, true, 200, 0},        {kDeinterlaceLineDouble, true, 0, 0},
      {kDeinterlaceBlend, true, 100, 100},     {kDeinterlaceAuto, true, 100, 100},
      {kDeinterlaceAuto, false, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.interlaced ? " interlaced" : " progressive"));
    DecodedPicture p;
    p.width = 2;
    p.height = 4;
    p.interlaced = c.interlaced;
    // Four rows of two luma bytes, then two bytes each of U and V; planes[2] and planes[4] below
    // are therefore the first pixels of rows 1 and 2.
    p.planes = {0, 0, 200, 200, 0, 0, 200, 200, 128, 128, 128, 128};
    Deinterlace(c.mode, p);
    EXPECT_EQ(c.row1, p.planes[2]);
    EXPECT_EQ(c.row2, p.planes[4]);
  }
}

TEST(PictureAdjust, VideoDecoderProcAmpRangesAndRefusals) {
  // Registration has to come first, because the decoders are created by CLSID below.
  ASSERT_EQ(S_OK, RegisterDecoderFilters());
  for (const CLSID* clsid : {&CLSID_CorvexaVideoDecoder, &CLSID_CorvexaH264Decoder}) {
    ComPtr<IAMVideoProcAmp> amp;
    ASSERT_EQ(S_OK, CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IAMVideoProcAmp,
                                     reinterpret_cast<void**>(&amp)));
    LONG minimum = 0, maximum = 0, step = 0, standard = 0, caps = 0;
    ASSERT_EQ(S_OK, amp->GetRange(VideoProcAmp_Contrast, &minimum, &maximum, &step, &standard, &caps));
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(200, maximum);
    EXPECT_EQ(100, standard);
    EXPECT_EQ(E_PROP_ID_UNSUPPORTED, amp->GetRange(VideoProcAmp_Gamma, &minimum, &maximum, &step, &standard, &caps));
    // 181 is one degree past a half turn and is refused, while the negative angle after it is
    // accepted and must read back unchanged with its flag.
    EXPECT_EQ(E_INVALIDARG, amp->Set(VideoProcAmp_Hue, 181, VideoProcAmp_Flags_Manual));
    EXPECT_EQ(S_OK, amp->Set(VideoProcAmp_Hue, -45, VideoProcAmp_Flags_Manual));
    LONG value = 0, flags = 0;
    EXPECT_EQ(S_OK, amp->Get(VideoProcAmp_Hue, &value, &flags));
    EXPECT_EQ(-45, value);
    EXPECT_EQ(VideoProcAmp_Flags_Manual, flags);
  }
  // The audio decoders have no picture to adjust.
  ComPtr<IAMVideoProcAmp> none;
  // E_NOINTERFACE rather than a class error shows that the audio decoder itself is found and lacks
  // only this interface.
  EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(CLSID_CorvexaAudioDecoder, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_IAMVideoProcAmp, reinterpret_cast<void**>(&none)));
}

}  // namespace
