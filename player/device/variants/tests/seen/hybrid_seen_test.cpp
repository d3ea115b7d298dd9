// The hybrids on a board of the virtual analog card and a virtual digital card: each switches
// between analog TV (the test picture's colour bars, grey at the top left) and its digital side
// (ffmpeg's test source, black at the top left), previewing on the graph of the mode it is in.
#include "player/device/variants/tests/seen/seen_rig.h"

namespace seen {
namespace {

constexpr std::array<int, 3> kBarsGrey{192, 192, 192}, kSourceBlack{0, 0, 0};

bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 24) return false;
  return true;
}

class HybridSeen : public SeenWorking {
 protected:
  // Analog TV on channel 4: the preview runs on the analog graph and shows the bars.
  void AnalogPreview(VariantDevice* tv, const std::string& name) {
    ASSERT_EQ(tv->SetInSource(1, 1), 1);
    EXPECT_TRUE(tv->InAnalogMode());
    ASSERT_EQ(tv->SetAnalogChannel(4), 1);
    ASSERT_TRUE(StartPreview(tv, true));
    EXPECT_EQ(Picture(tv, name), std::make_pair(720, 480));
    EXPECT_TRUE(Near(Pixel(name, 5, 5), kBarsGrey)) << name;
    ASSERT_EQ(tv->ChangeState2(kStateBlank), 1);
  }
  // The digital input: scan, first program, its picture on the digital graph.
  void DigitalPreview(VariantDevice* tv, INT input, const BaseProgramInfo& scan, std::pair<int, int> size,
                      const std::string& name) {
    ASSERT_EQ(tv->SetInSource(input, 1), 1);
    EXPECT_FALSE(tv->InAnalogMode());
    ASSERT_TRUE(StartPreview(tv, false));
    const std::vector<BaseProgramInfo> programs = ScanTune(tv, scan);
    ASSERT_FALSE(programs.empty());
    ASSERT_EQ(tv->SetProgram(programs[0]), 1);
    EXPECT_EQ(Picture(tv, name), size);
    EXPECT_TRUE(Near(Pixel(name, 5, 5), kSourceBlack)) << name;
    ASSERT_EQ(tv->ChangeState2(kStateBlank), 1);
  }
};

TEST_F(HybridSeen, HybridTVSwitchesBetweenAnalogTVAndDvbT) {
  HybridTV* tv = MakeJoined<HybridTV>("Corvexa Virtual Analog TV", "Corvexa Virtual DVB-T");
  ASSERT_TRUE(tv);
  ASSERT_EQ(tv->DeviceInitial(1), 1);
  ASSERT_TRUE(tv->AnalogGraph() && tv->DigitalGraph());
  EXPECT_TRUE(tv->InAnalogMode()) << "the DVB-T hybrid starts in analog mode";
  AnalogPreview(tv, "hybridtv-analog");
  DigitalPreview(tv, 5, DvbtScan(), {720, 576}, "hybridtv-dvbt");
  AnalogPreview(tv, "hybridtv-analog-again");
}

TEST_F(HybridSeen, CATSCHybridTVSwitchesBetweenAtscAndAnalogTV) {
  CATSCHybridTV* tv = MakeJoined<CATSCHybridTV>("Corvexa Virtual Analog TV", "Corvexa Virtual ATSC");
  ASSERT_TRUE(tv);
  ASSERT_EQ(tv->DeviceInitial(1), 1);
  ASSERT_TRUE(tv->AnalogGraph() && tv->DigitalGraph());
  EXPECT_FALSE(tv->InAnalogMode()) << "the ATSC hybrid starts in digital mode";
  DigitalPreview(tv, 8, AtscScan(), {720, 480}, "catschybridtv-atsc");
  AnalogPreview(tv, "catschybridtv-analog");
  DigitalPreview(tv, 8, AtscScan(), {720, 480}, "catschybridtv-atsc-again");
}

}  // namespace
}  // namespace seen
