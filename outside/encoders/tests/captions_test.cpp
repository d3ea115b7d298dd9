// Line-21 captions carried through an MPEG-2 recording: the pairs a channel airs ride in the
// pictures as A/53 caption data, which ffmpeg's own caption decoder reads back as text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "outside/encoders/tests/probe.h"
#include "platform/analog/caption_script.h"
#include "platform/dshow/record/video_frame_encoder.h"

namespace {

using namespace recording_testing;

constexpr REFERENCE_TIME kFrame = 10000000LL * 1001 / 30000;

// The MPEG-2 encoder of these tests: 320x240 planar pictures at 2 Mbit/s.
VideoFrameEncoder::Settings Mpeg2Settings() {
  VideoFrameEncoder::Settings settings;
  settings.encoder = "mpeg2video";
  settings.width = 320;
  settings.height = 240;
  settings.yuy2 = false;
  settings.bitRate = 2000000;
  return settings;
}

// Encodes `frames` grey pictures of 320x240, each carrying field 1's pair of the script at its
// frame, into an MPEG-2 elementary stream file.
std::filesystem::path EncodeWithCaptions(const std::string& script, int frames, const std::string& name) {
  std::string error;
  std::optional<CaptionScript> parsed = CaptionScript::Parse(script, &error);
  EXPECT_TRUE(parsed) << error;
  if (!parsed) return {};
  CaptionSchedule schedule(*parsed, kFrame);
  VideoFrameEncoder::Settings settings = Mpeg2Settings();
  settings.gop = 15;
  settings.maxBFrames = 2;  // pictures reordered: each keeps its own pairs
  std::unique_ptr<VideoFrameEncoder> encoder = VideoFrameEncoder::Open(settings, "captions test");
  EXPECT_TRUE(encoder);
  if (!encoder) return {};
  std::vector<BYTE> picture(320 * 240 * 3 / 2, 0x80);
  std::vector<BYTE> stream;
  auto sink = [&](const EncodedUnit& unit) {
    stream.insert(stream.end(), unit.data, unit.data + unit.size);
    return S_OK;
  };
  for (int f = 0; f < frames; ++f) {
    const BytePair pair = schedule.Field1(static_cast<uint64_t>(f));
    encoder->SetNextFrameCaptions({0xFC, pair.first, pair.second});
    EXPECT_EQ(S_OK, encoder->Push(picture.data(), static_cast<LONG>(picture.size()), f * kFrame, sink));
  }
  EXPECT_EQ(S_OK, encoder->Flush(sink));
  std::filesystem::path file = Folder() / name;
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                              static_cast<std::streamsize>(stream.size()));
  return file;
}

// ffmpeg's EIA-608 decoder on the pictures' caption data, as subtitles.
std::string CaptionsFfmpegReads(const std::filesystem::path& file) {
  return RunCapture("ffmpeg -hide_banner -loglevel error -f lavfi -i 'movie=" + file.string() +
                    "[out0+subcc]' -map 0:1 -f srt - 2>&1");
}

TEST(MpegCaptions, PicturesCarryTheChannelsCaptionsAsA53Data) {
  const std::filesystem::path file =
      EncodeWithCaptions("at 0.2 HELLO FROM CC1\nat 1.5 SECOND LINE\nloop 3\n", 150, "captions.m2v");
  ASSERT_FALSE(file.empty());
  const std::string srt = CaptionsFfmpegReads(file);
  EXPECT_NE(srt.find("HELLO FROM CC1"), std::string::npos) << srt;
  EXPECT_NE(srt.find("SECOND LINE"), std::string::npos) << srt;
}

TEST(MpegCaptions, FramesWithoutPairsCarryNone) {
  // A frame's pairs go with that frame only: captions handed to the first frames do not repeat on
  // the pictures after them.
  std::vector<BYTE> picture(320 * 240 * 3 / 2, 0x80);
  std::unique_ptr<VideoFrameEncoder> encoder = VideoFrameEncoder::Open(Mpeg2Settings(), "captions test");
  ASSERT_TRUE(encoder);
  std::vector<BYTE> stream;
  auto sink = [&](const EncodedUnit& unit) {
    stream.insert(stream.end(), unit.data, unit.data + unit.size);
    return S_OK;
  };
  encoder->SetNextFrameCaptions({0xFC, 0x94, 0x2C});
  for (int f = 0; f < 10; ++f)
    ASSERT_EQ(S_OK, encoder->Push(picture.data(), static_cast<LONG>(picture.size()), f * kFrame, sink));
  ASSERT_EQ(S_OK, encoder->Flush(sink));
  // A/53 user data: start code 00 00 01 B2, then "GA94".
  const std::string bytes(stream.begin(), stream.end());
  size_t found = 0, at = 0;
  while ((at = bytes.find(std::string("\x00\x00\x01\xB2GA94", 8), at)) != std::string::npos) ++found, ++at;
  EXPECT_EQ(found, 1u);
}

}  // namespace
