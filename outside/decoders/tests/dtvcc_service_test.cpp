// The CEA-708 service decoder: a caption our writer (tools/make_a53_captions.py) puts into an
// ffmpeg-made MPEG-2 stream's picture user data is read back per service, and damaged packets
// are read only as far as they go; ffmpeg still decodes every picture of the captioned stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "outside/decoders/dtvcc_service_decoder.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"

namespace {

namespace fs = std::filesystem;

// Every picture's cc_data fed to the decoder, in stream order.
void FeedStream(const std::vector<BYTE>& es, DtvccServiceDecoder& decoder) {
  static const BYTE kStart[] = {0x00, 0x00, 0x01, 0xB2, 'G', 'A', '9', '4', 0x03};
  for (size_t at = 0; at + sizeof kStart < es.size(); ++at) {
    if (std::memcmp(&es[at], kStart, sizeof kStart) != 0) continue;
    size_t from = at + sizeof kStart, to = from;
    while (to + 3 <= es.size() && !(es[to] == 0 && es[to + 1] == 0 && es[to + 2] == 1)) ++to;
    decoder.FeedCcData(&es[from], to - from);
  }
}

TEST(DtvccService, WritersCaptionReadBackForItsServiceOnly) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  fs::path home = MakeProcessHome("dtvcc-service");
  fs::path plain = home / "v.m2v", captioned = home / "vcc.m2v";
  std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=duration=1:size=320x240:rate=25 -c:v mpeg2video -bf 0 "
                     "-f mpeg2video '" + plain.string() + "' && python3 '" CORVEXA_TOOLS_DIR "/make_a53_captions.py' '" +
                     plain.string() + "' '" + captioned.string() +
                     "' --text 'HELLO' --dtvcc-service 1 --dtvcc-text 'HELLO DIGITAL CAPTIONS ON SERVICE ONE'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::ifstream in(captioned, std::ios::binary);
  std::vector<BYTE> es((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    int service;
    std::string text;
  } cases[] = {{1, "HELLO DIGITAL CAPTIONS ON SERVICE ONE"}, {2, ""}};
  for (const Case& c : cases) {
    DtvccServiceDecoder decoder(c.service);
    FeedStream(es, decoder);
    EXPECT_EQ(decoder.Packets(), 1u);
    EXPECT_GE(decoder.Blocks(), 2u);  // the text needs two blocks of at most 31 bytes
    EXPECT_EQ(decoder.Text(), c.text) << "service " << c.service;
  }
  // The pictures are whole: ffmpeg decodes as many from the captioned stream as from the plain one.
  auto frames = [&](const fs::path& file) {
    fs::path out = home / "frames.txt";
    std::string count = "ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" + file.string() +
                        "' > '" + out.string() + "'";
    EXPECT_EQ(std::system(count.c_str()), 0);
    std::ifstream result(out);
    std::string line;
    std::getline(result, line);
    return line;
  };
  EXPECT_EQ(frames(captioned), frames(plain));
  EXPECT_EQ(frames(plain).substr(0, 2), "25");
}

TEST(DtvccService, DamagedPacketsAreReadOnlyAsFarAsTheyGo) {
  struct Case {
    const char* name;
    std::vector<std::vector<BYTE>> triplets;
    std::string text;
  } cases[] = {
      {"one block", {{0xFF, 0x02, 0x23}, {0xFE, 'H', 'I'}}, "HI"},
      // The block claims 31 bytes; the packet (4 bytes) ends after two.
      {"block longer than its packet", {{0xFF, 0x02, 0x3F}, {0xFE, 'O', 'K'}}, "OK"},
      {"packet cut by the next start", {{0xFF, 0x03, 0x24}, {0xFE, 'A', 'B'}, {0xFF, 0x02, 0x22}, {0xFE, 'C', 0x00}},
       "ABC"},
      {"another service", {{0xFF, 0x02, 0x43}, {0xFE, 'N', 'O'}}, ""},
      {"invalid pairs are skipped", {{0xFF, 0x02, 0x23}, {0xFA, 'N', 'O'}, {0xFE, 'H', 'I'}}, "HI"},
      {"a command's parameters are not text", {{0xFF, 0x03, 0x25}, {0xFE, 0x92, 'x'}, {0xFE, 'y', 'Z'}}, "Z"},
      {"clear windows empties the screen", {{0xFF, 0x03, 0x24}, {0xFE, 'A', 'B'}, {0xFE, 0x88, 0x01}}, ""},
      {"line-21 pairs belong elsewhere", {{0xFC, 'N', 'O'}, {0xFD, 'N', 'O'}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DtvccServiceDecoder decoder(1);
    for (const auto& t : c.triplets) decoder.Feed(t[0], t[1], t[2]);
    decoder.Feed(0xFF, 0x01, 0x00);  // the next packet ends the last
    EXPECT_EQ(decoder.Text(), c.text);
  }
  // cc_count promises more triplets than the data holds.
  const BYTE ccData[] = {0x40 | 5, 0xFF, 0xFF, 0x02, 0x23, 0xFE, 'H', 'I', 0xFE};
  DtvccServiceDecoder decoder(1);
  decoder.FeedCcData(ccData, sizeof ccData);
  EXPECT_EQ(decoder.Text(), "HI");
}

}  // namespace
