// tools/recordchain as a new user runs it: every format it lists records a second of the
// virtual analog card, and ffprobe reads the container, the streams and the length back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"

namespace {

// "kind.key" to value, for the first video and audio stream and the format.
std::map<std::string, std::string> Probe(const std::string& file) {
  int status = 0;
  const std::string out = RunCommand(
      "ffprobe -v error -show_entries stream=codec_type,codec_name,width,r_frame_rate,sample_rate,channels:"
      "format=format_name,duration -of compact '" + file + "' 2>/dev/null",
      &status);
  std::map<std::string, std::string> fields;
  std::istringstream lines(out);
  std::string line;
  // The compact output holds one section to a line, such as
  // stream|codec_name=h264|codec_type=video|width=640, so the text before the first bar is the
  // section name and each later part is a key=value pair.
  while (std::getline(lines, line)) {
    std::istringstream parts(line);
    std::string kind, part;
    std::getline(parts, kind, '|');
    std::map<std::string, std::string> these;
    while (std::getline(parts, part, '|'))
      if (size_t eq = part.find('='); eq != std::string::npos) these[part.substr(0, eq)] = part.substr(eq + 1);
    // A stream takes its codec_type as its name, which is why the whole line is gathered before
    // any of it is stored: width=640 can then become video.width.
    if (kind == "stream") kind = these["codec_type"];
    if (kind != "video" && kind != "audio" && kind != "format") continue;
    // The first value stored under a key stays. A second audio stream can only add keys that the
    // first one lacked.
    for (const auto& [key, value] : these)
      if (!fields.count(kind + "." + key)) fields[kind + "." + key] = value;
  }
  return fields;
}

class Recordchain : public testing::Test {
 protected:
  // Declared ahead of folder_, because members are initialised in declaration order and folder_
  // reads the path from home_.
  ScratchHome home_{"recordchain-test"};
  const std::string folder_ = home_.Path();
};

TEST_F(Recordchain, EveryFormatRecordsTheCardAndReadsBack) {
  struct Case {
    const char* format;
    const char* container;
    const char* video;  // "" for none
    int width;
    const char* audio;
    int sampleRate;
    double slack;  // seconds the container may run past the recorded time (encoder padding)
  };
  const Case cases[] = {
      {"mpeg1", "mpeg", "mpeg1video", 320, "mp2", 44100, 0.034},
      {"mpeg2", "mpeg", "mpeg2video", 640, "mp2", 44100, 0.034},
      {"vcd", "mpeg", "mpeg1video", 352, "mp2", 44100, 0.034},
      {"svcd", "mpeg", "mpeg2video", 480, "mp2", 44100, 0.034},
      {"dvd", "mpeg", "mpeg2video", 720, "mp2", 48000, 0.034},
      {"mp3", "mp3", "", 0, "mp3", 44100, 0.06},
      {"mp4", "mov,mp4,m4a,3gp,3g2,mj2", "h264", 640, "aac", 48000, 0.034},
      {"avi", "avi", "rawvideo", 320, "pcm_s16le", 48000, 0.034},
      {"wav", "wav", "", 0, "pcm_s16le", 48000, 0.034},
      {"asf", "asf", "wmv2", 640, "wmav2", 44100, 0.06},
  };
  const double recorded = 30 * 1001.0 / 30000;  // one second of NTSC frames
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // The same extension for every format, so the file name says nothing about the container
    // ffprobe should find.
    const std::string file = folder_ + "/" + c.format + ".out";
    int status = 0;
    const std::string out =
        RunCommand(std::string(TOOL_RECORDCHAIN) + " " + c.format + " -t 1 -o '" + file + "' 2>&1", &status);
    // A failed run ends the whole test here, so the formats after it in the table are not tried.
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("30 frames"), std::string::npos) << out;
    auto probe = Probe(file);
    EXPECT_EQ(probe["format.format_name"], c.container);
    // For mp3 and wav the expected name is empty. Indexing the map with a missing key gives an
    // empty string, so this also checks that the file has no video stream.
    EXPECT_EQ(probe["video.codec_name"], c.video);
    if (*c.video) {
      EXPECT_EQ(std::atoi(probe["video.width"].c_str()), c.width);
      EXPECT_EQ(probe["video.r_frame_rate"], "30000/1001");
    }
    EXPECT_EQ(probe["audio.codec_name"], c.audio);
    EXPECT_EQ(std::atoi(probe["audio.sample_rate"].c_str()), c.sampleRate);
    EXPECT_EQ(std::atoi(probe["audio.channels"].c_str()), 2);
    const double duration = std::atof(probe["format.duration"].c_str());
    // The container may be one frame short: 1.001 s less 0.033 s gives 0.968 s. The upper bound
    // for mp3 is 1.001 + 0.06 = 1.061 s.
    EXPECT_GE(duration, recorded - 1001.0 / 30000);
    EXPECT_LE(duration, recorded + c.slack);
  }
}

TEST_F(Recordchain, RefusesWhatItDoesNotKnow) {
  // The empty string runs the tool with no arguments at all. Only the exit status is checked, and
  // the loop goes on after a failure, so every refusal is reported.
  for (const char* arguments : {"", "divx", "dvd -t 0", "dvd -x 1", "mp4 -a PCM"}) {
    int status = 0;
    RunCommand(std::string(TOOL_RECORDCHAIN) + " " + arguments + " 2>&1", &status);
    EXPECT_NE(status, 0) << arguments;
  }
}

}  // namespace
