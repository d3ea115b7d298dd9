// tools/analogcap as a new user runs it on the built-in virtual card: ffprobe reads the Y4M at
// the size, rate and frame count asked, the WAV as the tone, and the text holds the captions.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"

namespace {

// Runs the capture tool from a command line and judges the files it leaves behind. Probe has
// ffprobe list the stream properties, and the tests search that listing for the expected lines;
// the caption text is compared whole. The runs of the first test share one base name inside a
// scratch folder, so each run's files are checked before the next run starts. The refusal test
// looks only at the exit status and the message.
std::string Probe(const std::string& file) {
  int status = 0;
  // Merging stderr into the result means that when ffprobe cannot read a file, its complaint
  // appears in the failed expectation.
  return RunCommand(std::string(FFPROBE) + " -v error -count_frames -show_entries "
                 "stream=codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels "
                 "-of default=noprint_wrappers=1 " + file + " 2>&1",
             &status);
}

class Analogcap : public testing::Test {
 protected:
  ScratchHome home_{"analogcap-test"};
  const std::string folder_ = home_.Path();
};

TEST_F(Analogcap, RecordsAChannelThatFfprobeReads) {
  const struct {
    const char* arguments;
    // Matched as one run of text, so the properties must come in ffprobe's order. Two seconds at
    // 30000/1001 is 59.94 frames and must give 60; one second is 29.97 and must give 30.
    const char* video;
    bool captions;
  } cases[] = {
      {"--channel 3 --seconds 2", "width=720\nheight=480\nr_frame_rate=30000/1001\nnb_read_frames=60", true},
      {"--channel 2 --seconds 1 --size 352x240 --uyvy", "width=352\nheight=240\nr_frame_rate=30000/1001\nnb_read_frames=30", false},
      {"--input composite --seconds 1", "width=720\nheight=480\nr_frame_rate=30000/1001\nnb_read_frames=30", false},
  };
  for (const auto& c : cases) {
    const std::string base = folder_ + "/cap";
    int status = 0;
    const std::string said = RunCommand(std::string(TOOL_ANALOGCAP) + " " + c.arguments + " --unpaced --output " + base + " 2>&1", &status);
    ASSERT_EQ(status, 0) << said;
    const std::string video = Probe(base + ".y4m");
    EXPECT_NE(video.find(c.video), std::string::npos) << c.arguments << "\n" << video;
    const std::string audio = Probe(base + ".wav");
    EXPECT_NE(audio.find("codec_name=pcm_s16le\nsample_rate=48000\nchannels=2"), std::string::npos) << audio;
    std::ifstream text(base + ".txt");
    std::stringstream lines;
    lines << text.rdbuf();
    if (c.captions) {
      EXPECT_EQ(lines.str(), "CORVEXA TEST CARD\nCAPTIONS ON LINE 21\n");
    }
  }
}

TEST_F(Analogcap, RefusesWhatTheCardCannotDo) {
  const char* cases[] = {"--channel 99", "--size 721x480", "--size 720x576", "--seconds 0", "--input dvi"};
  for (const char* arguments : cases) {
    int status = 0;
    const std::string said = RunCommand(std::string(TOOL_ANALOGCAP) + " " + arguments + " --output " + folder_ + "/x 2>&1", &status);
    EXPECT_NE(status, 0) << arguments;
    EXPECT_FALSE(said.empty()) << arguments;
  }
}

}  // namespace
