// A DVD heard: the broker's DVD object, as the player builds it, plays each coding a disc carries
// (AC-3, MPEG layer II, linear PCM) through the SDL sound output to SDL's disk driver; each speaker
// carries its own side's tone at ffmpeg's level for that side of the title.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "interfaces/graph_interfaces.h"
#include "interfaces/graph_master_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/graphmaster/graph_master.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/dvd_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/testing/disk_speakers.h"

namespace fs = std::filesystem;

namespace dvd_speakers_test {

using dshow_testing::DiskSpeakers;

// A loud tone on the left and a soft one on the right, so each speaker's side can be told.
constexpr double kLeftHz = 440, kRightHz = 1000;
constexpr double kMaxLevelGapDb = 1.0;

struct Coding {
  const char* name;
  const char* encoder;    // ffmpeg's audio options
  const char* authored;   // dvdauthor's audio format
};
constexpr Coding kCodings[] = {
    {"AC-3", "-c:a ac3 -b:a 192k", "ac3"},
    {"MPEG layer II", "-c:a mp2 -b:a 224k", "mp2"},
    {"linear PCM", "-c:a pcm_dvd", "pcm"},
};

// A disc of one title set per coding, title n the n-th coding: four seconds of picture and the
// two tones, in a folder of its own under `work`; empty when the tools cannot make it.
fs::path MakeDisc(const fs::path& work) {
  std::string titlesets;
  for (size_t i = 0; i < std::size(kCodings); ++i) {
    const std::string title = (work / ("title" + std::to_string(i) + ".mpg")).string();
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
        "'aevalsrc=0.5*sin(2*PI*440*t)|0.125*sin(2*PI*1000*t):s=48000:c=stereo' -t 4 -target ntsc-dvd -b:v 1000k " +
        std::string(kCodings[i].encoder) + " '" + title + "'";
    if (std::system(make.c_str()) != 0) return fs::path();
    titlesets += "<titleset><titles><video format=\"ntsc\" aspect=\"4:3\"/><audio format=\"" +
                 std::string(kCodings[i].authored) + "\" lang=\"en\"/><pgc><vob file=\"" + title +
                 "\"/></pgc></titles></titleset>";
  }
  const fs::path xml = work / "disc.xml";
  FILE* out = fopen(xml.c_str(), "w");
  if (out == nullptr) return fs::path();
  fprintf(out, "<dvdauthor dest=\"%s\" jumppad=\"yes\"><vmgm><fpc>jump title 1;</fpc></vmgm>%s</dvdauthor>",
          (work / "DISC").c_str(), titlesets.c_str());
  fclose(out);
  const std::string author = "VIDEO_FORMAT=NTSC dvdauthor -x '" + xml.string() + "' >/dev/null 2>&1";
  if (std::system(author.c_str()) != 0) return fs::path();
  return work / "DISC";
}

class DvdSpeakers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v ffmpeg >/dev/null && command -v dvdauthor >/dev/null") != 0)
      GTEST_SKIP() << "ffmpeg or dvdauthor is missing";
    ASSERT_GE(RegisterGraphMasterClasses(), 0);
    ASSERT_GE(RegisterStockClassObjects(), 0);
    ASSERT_GE(RegisterRendererClasses(), 0);
    ASSERT_GE(RegisterDecoderFilters(), 0);
  }
};

TEST_F(DvdSpeakers, EachCodingIsHeardOnItsSpeakersAtFfmpegsLevel) {
  char pattern[] = "/tmp/dvd-speakers-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  struct Remove {
    fs::path folder;
    ~Remove() { fs::remove_all(folder); }
  } work{pattern};
  const fs::path disc = MakeDisc(work.folder);
  ASSERT_FALSE(disc.empty()) << "the test disc was not made";
  DiskSpeakers speakers("dvd-speakers");
  if (!speakers.Available()) GTEST_SKIP() << "SDL2 has no disk audio driver";
  for (size_t i = 0; i < std::size(kCodings); ++i) {
    const Coding& coding = kCodings[i];
    SCOPED_TRACE(coding.name);
    const std::string vob = (disc / "VIDEO_TS" / ("VTS_0" + std::to_string(i + 1) + "_1.VOB")).string();
    const double theirs[2] = {DiskSpeakers::FfmpegMeanDb(vob, 0), DiskSpeakers::FfmpegMeanDb(vob, 1)};
    ASSERT_FALSE(std::isnan(theirs[0]) || std::isnan(theirs[1])) << "ffmpeg reads no sound in " << vob;

    ComPtr<IGraphMasterDvdGraph> dvd;
    ASSERT_GE(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMasterDvdGraph,
                               reinterpret_cast<void**>(&dvd)), 0);
    ASSERT_EQ(dvd->DvdInitialize(), S_OK);
    ASSERT_EQ(dvd->DvdOpen(), S_OK);
    ComPtr<IBaseGraph> graph;
    ComPtr<IDvdControl2> control;
    ASSERT_EQ(dvd->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&graph)), S_OK);
    ASSERT_EQ(dvd->GetInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control)), S_OK);
    const std::string folder = (disc / "VIDEO_TS").string();
    ASSERT_EQ(control->SetDVDDirectory(std::u16string(folder.begin(), folder.end()).c_str()), S_OK);
    ASSERT_EQ(control->PlayTitle(static_cast<ULONG>(i + 1), 0, nullptr), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    // From a moment after the sound starts, two seconds of the title's four.
    const bool sounded = speakers.WaitForSound();
    speakers.Record(0.3);
    const std::vector<int16_t> heard = speakers.Record(2.0);
    graph->Stop();
    dvd->DvdClose();
    dvd->DvdUninitialize();

    ASSERT_TRUE(sounded) << "the device played only silence";
    ASSERT_GE(DiskSpeakers::Frames(heard), 2u * DiskSpeakers::kRate * 9 / 10) << "the device played too little";
    const double hz[2] = {kLeftHz, kRightHz};
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(side == 0 ? "left" : "right");
      const double ours = DiskSpeakers::Amplitude(heard, side, hz[side]);
      const double other = DiskSpeakers::Amplitude(heard, side, hz[1 - side]);
      EXPECT_GT(ours, 10 * other) << "the speaker carries " << hz[side] << " Hz at " << ours << " and " << hz[1 - side]
                                  << " Hz at " << other;
      const double level = DiskSpeakers::MeanDb(heard, side);
      std::printf("%s, %s speaker: %.3f Hz; %.0f Hz at %.4f (the other tone %.4f), %.2f dB; ffmpeg %.2f dB\n",
                  coding.name, side == 0 ? "left" : "right", DiskSpeakers::Frequency(heard, side), hz[side], ours, other,
                  level, theirs[side]);
      EXPECT_NEAR(DiskSpeakers::Frequency(heard, side), hz[side], hz[side] * 2e-4) << "played at another rate";
      // The tone whole: all its level at its frequency (a phase broken every frame spreads it).
      const double whole = std::sqrt(2.0) * std::pow(10.0, level / 20);
      EXPECT_NEAR(ours, whole, 0.1 * whole) << "the tone is broken";
      EXPECT_NEAR(level, theirs[side], kMaxLevelGapDb) << "heard " << level << " dB, ffmpeg gives " << theirs[side];
    }
  }
}

}  // namespace dvd_speakers_test
