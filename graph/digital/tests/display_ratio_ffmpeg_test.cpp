// The aspect/frame-rate byte against the sequence header ffmpeg's MPEG-2 encoder writes for the
// same picture aspect and frame rate.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "graph/digital/video_format.h"
#include "platform/testing/process_home.h"

namespace {

// Byte 7 of the first sequence header (00 00 01 B3).
int SequenceByte(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  for (size_t i = 0; i + 8 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3) return bytes[i + 7];
  return -1;
}

TEST(AspectFrameRateByteOracle, MatchesTheEncodersSequenceHeader) {
  std::filesystem::path home = MakeProcessHome("dtv-aspect");
  struct Case {
    const char* aspect;
    LONG x, y;
    const char* rate;
    LONGLONG duration;  // 100 ns units as a renderer reports it
  } cases[] = {
      {"16:9", 16, 9, "25", 400000},        {"4:3", 4, 3, "30000/1001", 333667}, {"4:3", 4, 3, "24000/1001", 417083},
      {"16:9", 16, 9, "24", 416667},        {"16:9", 16, 9, "30", 333333},       {"4:3", 4, 3, "50", 200000},
      {"16:9", 16, 9, "60000/1001", 166833}, {"4:3", 4, 3, "60", 166667},         {"221:100", 221, 100, "25", 400000},
  };
  for (const Case& c : cases) {
    std::string out = (home / "clip.m2v").string();
    std::string command = std::string(FFMPEG) + " -v error -y -f lavfi -i testsrc=size=176x144:rate=" + c.rate +
                          " -frames:v 1 -aspect " + c.aspect + " -c:v mpeg2video -strict -1 " + out;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(SequenceByte(out), AspectFrameRateByte(c.x, c.y, c.duration)) << c.aspect << " @" << c.rate;
  }
}

}  // namespace
