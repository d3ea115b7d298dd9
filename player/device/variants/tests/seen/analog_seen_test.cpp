// AnalogTV on the broker's real analog object (the graph library module loaded through the COM
// layer) and the virtual analog card, headless: its inputs as the crossbar lists them (two S-Video),
// input and tuner changes, the TV audio modes cycled, and the live picture of the tuner and of the
// second S-Video input.
#include "player/device/variants/tests/seen/seen_rig.h"

namespace seen {
namespace {

TEST_F(SeenWorking, AnalogTVListsInputsTunesCyclesAudioModesAndPreviews) {
  AnalogTV* tv = Make<AnalogTV>("Corvexa Virtual Analog TV");
  ASSERT_TRUE(tv);
  // InitializeEx2 takes only a card the card-identification module knows.
  ASSERT_EQ(tv->DeviceInitial(1), 1);
  CardInfo card;
  tv->GetCardInfo(&card);
  EXPECT_NE(card.GetVideoStandards(), -1) << "the decoder's formats were read";

  // The inputs, as the crossbar counts them.
  std::vector<InputSourceEntry> inputs;
  for (INT type : {1, 2, 3}) tv->AppendInSources(type, &inputs);
  std::string listed;
  for (const auto& e : inputs) listed += Utf16ToUtf8(e.name.GetString()) + ";";
  EXPECT_NE(listed.find("S-Video;S-Video 2;"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Composite;"), std::string::npos) << listed;

  // Each input by the number its list entry carries (from 1 within its type), read back as it was
  // chosen.
  INT type = 0, index = 0;
  for (const InputSourceEntry& e : inputs) {
    ASSERT_EQ(tv->SetInSource(e.type, e.index), 1) << e.name.ToUtf8();
    ASSERT_EQ(tv->GetCurrentInSource(&type, &index), 1);
    EXPECT_EQ(type, e.type) << e.name.ToUtf8();
    EXPECT_EQ(index, e.index) << e.name.ToUtf8();
  }
  EXPECT_EQ(tv->SetInSource(3, 0), 0) << "there is no S-Video 0";
  EXPECT_EQ(tv->SetInSource(2, 2), 0) << "one composite input only";
  ASSERT_EQ(tv->SetInSource(1, 1), 1);

  // A channel of the tuner's country, read back; setting it again makes no call.
  ASSERT_EQ(tv->SetAnalogChannel(4), 1);
  INT channel = 0;
  ASSERT_EQ(tv->GetCurrentChannel(&channel), 1);
  EXPECT_EQ(channel, 4);
  EXPECT_EQ(tv->SetAnalogChannel(4), 1);

  // The TV audio modes the card offers, each set and read back; then "next" (-1).
  INT modes = 0, current = 0;
  ASSERT_EQ(tv->GetAvailableTVAudioModes(&modes), 1);
  EXPECT_NE(modes & (modes - 1), 0) << "more than one mode: " << modes;
  for (INT bit = 1; bit <= modes; bit <<= 1) {
    if (!(modes & bit)) continue;
    EXPECT_EQ(tv->SetTVAudioMode(bit), 1) << bit;
    ASSERT_EQ(tv->GetAudioCurrentIndex(&current), 1);
    EXPECT_EQ(current, bit);
  }
  // "Next" steps to the following mode on the air, round to the first.
  const INT last = current;
  ASSERT_EQ(tv->SetNextAudio(), 1);
  ASSERT_EQ(tv->GetAudioCurrentIndex(&current), 1);
  EXPECT_NE(current, last);
  EXPECT_TRUE(modes & current) << current;

  // The live picture: the virtual card's colour bars on channel 4.
  ASSERT_TRUE(StartPreview(tv, true));
  EXPECT_EQ(Picture(tv, "analogtv-preview"), std::make_pair(720, 480));

  // The second S-Video input ("S-Video 2", number 2), chosen while the preview runs: its checkerboard.
  ASSERT_EQ(tv->SetInSource(3, 2), 1);
  ASSERT_EQ(tv->GetCurrentInSource(&type, &index), 1);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(index, 2);
  // Frames of the tuner may still be on their way: the green bar's place turns black or white.
  std::pair<int, int> size;
  EXPECT_TRUE(Eventually([&] {
    size = Picture(tv, "analogtv-svideo2");
    const std::array<int, 3> rgb = Pixel("analogtv-svideo2", 300, 240);
    return rgb[0] >= 0 && rgb[0] == rgb[1] && rgb[1] == rgb[2];
  }));
  EXPECT_EQ(size, std::make_pair(720, 480));
  ASSERT_EQ(tv->ChangeState2(kStateBlank), 1);
}

}  // namespace
}  // namespace seen
