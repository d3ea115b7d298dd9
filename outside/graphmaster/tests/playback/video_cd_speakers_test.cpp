// A Video CD and a Super Video CD heard: each disc made here (ffmpeg, vcdimager), its track read
// through the disc reader as the player copies it, played by the playback object through the SDL
// sound output to SDL's disk driver; each speaker carries its own side's tone at ffmpeg's level
// for that side of the track.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outside/decoders/cavdecoderfilter.h"
#include "outside/graphmaster/graph_master.h"
#include "outside/graphmaster/playback_graph.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/testing/disk_speakers.h"
#include "platform/dshow/videocd/video_cd_reader.h"
#include "platform/testing/process_home.h"

namespace {

using dshow_testing::DiskSpeakers;

// A loud tone on the left and a soft one on the right, so each speaker's side can be told.
constexpr double kLeftHz = 440, kRightHz = 1000;

struct Disc {
  const char* name;
  const char* target;     // ffmpeg's -target
  const char* size;       // the picture
  const char* imager;     // vcdimager's -t
  const char* kind;       // the reader's kind
};
constexpr Disc kDiscs[] = {
    {"Video CD", "ntsc-vcd", "352x240", "vcd2", "MPEGAV"},
    {"Super Video CD", "ntsc-svcd", "480x480", "svcd", "MPEG2"},
};

class VideoCdSpeakers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v ffmpeg >/dev/null && command -v vcdimager >/dev/null") != 0)
      GTEST_SKIP() << "ffmpeg or vcdimager is missing";
    home_ = MakeProcessHome("video-cd-speakers");
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, 0)));
    ASSERT_EQ(RegisterStockClassObjects(), S_OK);
    ASSERT_EQ(RegisterRendererClasses(), S_OK);
    ASSERT_EQ(RegisterDecoderFilters(), S_OK);
    RegisterGraphMasterClasses();
  }
  void TearDown() override { CoUninitialize(); }
  std::filesystem::path home_;
};

TEST_F(VideoCdSpeakers, EachDiscsTrackIsHeardOnItsSpeakersAtFfmpegsLevel) {
  DiskSpeakers speakers("video-cd-speakers");
  if (!speakers.Available()) GTEST_SKIP() << "SDL2 has no disk audio driver";
  for (const Disc& disc : kDiscs) {
    SCOPED_TRACE(disc.name);
    const std::string folder = (home_ / disc.imager).string();
    std::filesystem::create_directories(folder);
    const std::string make =
        "cd '" + folder + "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + disc.size +
        ":rate=30000/1001 -f lavfi -i 'aevalsrc=0.5*sin(2*PI*440*t)|0.125*sin(2*PI*1000*t):s=44100:c=stereo' -t 4"
        " -target " + disc.target + " track.mpg && vcdimager -t " + disc.imager +
        " -c disc.cue -b disc.bin track.mpg >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;

    // The track as the player copies it off the disc: its sectors' 2324 bytes each.
    VideoCdReader reader;
    ASSERT_TRUE(reader.Open(folder + "/disc.cue"));
    EXPECT_EQ(reader.Kind(), disc.kind);
    const std::vector<VideoCdTrack> tracks = reader.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    std::vector<uint8_t> data;
    ASSERT_TRUE(reader.ReadTrack(tracks[0], &data));
    const std::string track = folder + "/copied.mpg";
    std::ofstream(track, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                 static_cast<std::streamsize>(data.size()));
    const double theirs[2] = {DiskSpeakers::FfmpegMeanDb(track, 0), DiskSpeakers::FfmpegMeanDb(track, 1)};
    ASSERT_FALSE(std::isnan(theirs[0]) || std::isnan(theirs[1])) << "ffmpeg reads no sound in " << track;

    auto* graph = new CPlaybackGraph;
    ComPtr<IGraphMasterPlaybackGraph> owner;
    owner.Attach(static_cast<IGraphMasterPlaybackGraph*>(graph));
    ASSERT_EQ(graph->PlaybackInitializeW(nullptr, std::u16string(track.begin(), track.end()).c_str()), S_OK);
    ASSERT_EQ(graph->Run(), S_OK);
    // From a moment after the sound starts, two seconds of the track's four.
    const bool sounded = speakers.WaitForSound();
    speakers.Record(0.3);
    const std::vector<int16_t> heard = speakers.Record(2.0);
    EXPECT_EQ(graph->PlaybackClose(), S_OK);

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
      EXPECT_NEAR(DiskSpeakers::Frequency(heard, side), hz[side], hz[side] * 2e-4) << "played at another rate";
      // The tone whole: all its level at its frequency (a phase broken every frame spreads it).
      const double whole = std::sqrt(2.0) * std::pow(10.0, level / 20);
      EXPECT_NEAR(ours, whole, 0.1 * whole) << "the tone is broken";
      std::printf("%s, %s speaker: %.3f Hz; %.0f Hz at %.4f (the other tone %.4f), %.2f dB; ffmpeg %.2f dB\n",
                  disc.name, side == 0 ? "left" : "right", DiskSpeakers::Frequency(heard, side), hz[side], ours, other,
                  level, theirs[side]);
      EXPECT_NEAR(level, theirs[side], 1.0) << "heard " << level << " dB, ffmpeg gives " << theirs[side];
    }
  }
}

}  // namespace
