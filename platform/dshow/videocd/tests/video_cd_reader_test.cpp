// The Video CD and Super Video CD images tools/make_sample_discs makes (two tracks each, the
// first from a "testsrc" clip, the second from "testsrc2"): tracks in name order, their data read
// as form-2 sectors opens in ffprobe as the MPEG the track was made from; a copied track's RIFF
// CDXA wrapper comes off; a data disc has no tracks.
#include "platform/dshow/videocd/video_cd_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kDiscs = CORVEXA_SAMPLE_DISCS;

std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[1024];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
  pclose(pipe);
  return out;
}

std::string Save(const std::string& name, const std::vector<uint8_t>& data) {
  const fs::path path = fs::path(::testing::TempDir()) / name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return path.string();
}

TEST(VideoCdReader, TracksComeInNameOrderAndReadAsTheirMpeg) {
  struct Case {
    const char* cue;
    const char* kind;
    const char* codec;
    const char* size;
  };
  static constexpr Case kCases[] = {{"vcd.cue", "MPEGAV", "mpeg1video", "352,240"},
                                    {"svcd.cue", "MPEG2", "mpeg2video", "480,480"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.cue);
    VideoCdReader reader;
    ASSERT_TRUE(reader.Open((kDiscs / c.cue).string()));
    EXPECT_EQ(reader.Kind(), c.kind);
    const std::vector<VideoCdTrack> tracks = reader.Tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_LT(tracks[0].name, tracks[1].name);
    std::vector<std::string> pictures;
    for (size_t i = 0; i < tracks.size(); ++i) {
      std::vector<uint8_t> data;
      ASSERT_TRUE(reader.ReadTrack(tracks[i], &data));
      EXPECT_EQ(data.size(), static_cast<size_t>(tracks[i].sectors) * 2324u);
      const std::string file = Save(std::string(c.kind) + std::to_string(i) + ".mpg", data);
      const std::string probed = Capture("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                                         "-of csv=p=0 '" + file + "'");
      EXPECT_EQ(probed.rfind(std::string(c.codec) + "," + c.size, 0), 0u) << probed;
      const std::string length = Capture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file + "'");
      EXPECT_NEAR(std::stod(length.empty() ? "0" : length), 3.0, 0.5);
      // The first frame tells the clips apart: the first track is the "testsrc" one.
      pictures.push_back(Capture("ffmpeg -v error -i '" + file + "' -frames:v 1 -vf scale=8:8 -f rawvideo -pix_fmt gray -"));
    }
    EXPECT_NE(pictures[0], pictures[1]);
    const std::string reference = Capture("ffmpeg -v error -f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 1 "
                                          "-vf scale=8:8 -f rawvideo -pix_fmt gray -");
    if (std::string(c.kind) == "MPEGAV") {
      ASSERT_EQ(reference.size(), pictures[0].size());
      int far = 0;
      for (size_t k = 0; k < reference.size(); ++k) far += std::abs(static_cast<int>(static_cast<uint8_t>(reference[k])) -
                                                                    static_cast<int>(static_cast<uint8_t>(pictures[0][k]))) > 40;
      EXPECT_LT(far, 8);
    }
  }
}

TEST(VideoCdReader, ACopiedTracksCdxaWrapperComesOff) {
  VideoCdReader reader;
  ASSERT_TRUE(reader.Open((kDiscs / "vcd.cue").string()));
  const std::vector<VideoCdTrack> tracks = reader.Tracks();
  ASSERT_FALSE(tracks.empty());
  std::vector<uint8_t> data;
  ASSERT_TRUE(reader.ReadTrack(tracks[0], &data));
  // The wrapper as a copy makes it: RIFF, CDXA, a "fmt " chunk, then raw 2352-byte sectors.
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'C', 'D', 'X', 'A', 'f', 'm', 't', ' ', 16, 0, 0, 0};
  file.resize(file.size() + 16, 0x11);
  const size_t sectors = data.size() / 2324;
  const uint32_t length = static_cast<uint32_t>(sectors * 2352);
  for (char c : std::string("data")) file.push_back(static_cast<uint8_t>(c));
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (size_t s = 0; s < sectors; ++s) {
    file.insert(file.end(), 24, 0xEE);  // sync, header, sub-header
    file.insert(file.end(), data.begin() + static_cast<std::ptrdiff_t>(s * 2324),
                data.begin() + static_cast<std::ptrdiff_t>((s + 1) * 2324));
    file.insert(file.end(), 4, 0xDD);  // EDC
  }
  std::vector<uint8_t> payload;
  ASSERT_TRUE(UnwrapCdxa(file, &payload));
  EXPECT_EQ(payload, data);
  // A cut last sector is dropped; something that is not RIFF CDXA is refused.
  file.resize(file.size() - 100);
  ASSERT_TRUE(UnwrapCdxa(file, &payload));
  EXPECT_EQ(payload.size(), (sectors - 1) * 2324);
  std::vector<uint8_t> plain(data.begin(), data.begin() + 64);
  EXPECT_FALSE(UnwrapCdxa(plain, &payload));
  file[8] = 'W';
  EXPECT_FALSE(UnwrapCdxa(file, &payload));
}

TEST(VideoCdReader, ADataDiscHasNoTracksAndAMissingImageDoesNotOpen) {
  VideoCdReader reader;
  ASSERT_TRUE(reader.Open((kDiscs / "data.iso").string()));
  EXPECT_TRUE(reader.Tracks().empty());
  EXPECT_EQ(reader.Kind(), "");
  VideoCdReader missing;
  EXPECT_FALSE(missing.Open((kDiscs / "missing.cue").string()));
  EXPECT_TRUE(missing.Tracks().empty());
}

// A damaged cue sheet is refused: libcdio's own error handler ended the whole process on it.
TEST(VideoCdReader, DamagedCueSheetsAreRefusedAndThePlayerLivesOn) {
  const std::string cases[] = {
      "not a cue sheet at all\n",
      "FILE \"nowhere.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n",
      "FILE \"x.bin\" BINARY\n  TRACK 99 BOGUS\n    INDEX 01 99:99:99\n",
  };
  int index = 0;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const std::string cue = Save("damaged" + std::to_string(index++) + ".cue", std::vector<uint8_t>(text.begin(), text.end()));
    VideoCdReader reader;
    EXPECT_FALSE(reader.Open(cue));
    EXPECT_TRUE(reader.Tracks().empty());
  }
}

}  // namespace
