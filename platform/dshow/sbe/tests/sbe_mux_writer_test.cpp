// The recorder's multiplexer fed as the ring feeds it: elementary-stream pieces with the
// broadcast's times, from a transport stream (a picture per PES) and from a program stream (PES
// packets cut at 2 KB, so pieces begin inside pictures and audio frames). What it writes is read
// back by ffprobe: every stream's decode times rise, no picture is shown before it is decoded,
// sound stays with the pictures, and ffmpeg decodes the file without an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dshow/sbe/sbe_mux_writer.h"
#include "platform/dshow/sbe/tests/sbe_test_home.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/mpegts/pes_assembler.h"
#include "platform/mpegts/ps_reader.h"
#include "platform/mpegts/ts_packet.h"
#include "platform/testing/run_command.h"

namespace {

constexpr LONGLONG kWrap = LONGLONG(1) << 33;

// One PES payload as the demultiplexer hands it on: stream 0 video, 1 audio.
struct Piece {
  DWORD stream;
  std::vector<BYTE> bytes;
  bool timed;
  LONGLONG pts;  // 90 kHz, as broadcast
};

// Three seconds of a test picture with a tone as ffmpeg codes them (`codecs`: its options) and
// multiplexes them into `format`.
std::filesystem::path MakeSource(const std::string& name, const std::string& codecs, const std::string& format) {
  const auto path = SbeTestHome() / name;
  if (!std::filesystem::exists(path)) {
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=3:size=320x240:rate=25 -f lavfi -i sine=duration=3 " +
        codecs + " -f " + format + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
  }
  return path;
}

// MPEG-2 with two B-pictures between references; H.264 with three, referenced in a pyramid, so
// pictures are decoded two periods before they are shown.
const char* const kMpeg2 = "-c:v mpeg2video -bf 2 -g 12 -b:v 800k -c:a mp2";
const char* const kH264 = "-c:v libx264 -preset ultrafast -bf 3 -x264-params b-pyramid=normal:b-adapt=0 -g 25 -c:a aac";

std::vector<Piece> PiecesOfTransportStream(const std::filesystem::path& path) {
  const std::vector<BYTE> bytes = dshow_testing::ReadFileBytes(path);
  std::map<ULONG, PesAssembler> assemblers;  // ffmpeg's PIDs: video 0x100, audio 0x101
  std::vector<Piece> pieces;
  auto drain = [&](ULONG pid) {
    while (TsPesPacket pes = assemblers[pid].Next())
      pieces.push_back(Piece{pid == 0x100 ? 0u : 1u, std::vector<BYTE>(pes.payload(), pes.payload() + pes.payloadSize()),
                             pes.hasPts, pes.pts});
  };
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    const TsPacketView packet = ReadTsPacket(&bytes[at]);
    if (packet.pid != 0x100 && packet.pid != 0x101) continue;
    assemblers[packet.pid].Push(packet);
    drain(packet.pid);
  }
  for (ULONG pid : {0x100u, 0x101u}) {
    assemblers[pid].Finish();
    drain(pid);
  }
  return pieces;
}

std::vector<Piece> PiecesOfProgramStream(const std::filesystem::path& path) {
  const std::vector<BYTE> bytes = dshow_testing::ReadFileBytes(path);
  std::vector<Piece> pieces;
  ProgramStreamReader reader;
  reader.Push(bytes.data(), bytes.size(), [&](const PsPesPacket& pes) {
    if (pes.streamId != 0xE0 && pes.streamId != 0xC0) return;
    pieces.push_back(Piece{pes.streamId == 0xE0 ? 0u : 1u,
                           std::vector<BYTE>(pes.payload(), pes.payload() + pes.payloadSize()), pes.hasPts, pes.pts});
  });
  return pieces;
}

struct Packet {
  int stream;
  bool hasPts, hasDts;
  LONGLONG pts, dts;
};

std::vector<Packet> ProbePackets(const std::string& file) {
  std::istringstream lines(
      RunCommand("ffprobe -v error -show_entries packet=stream_index,pts,dts -of csv=p=0 '" + file + "'"));
  std::vector<Packet> packets;
  for (std::string line; std::getline(lines, line);) {
    Packet p{};
    char pts[32] = {}, dts[32] = {};
    if (std::sscanf(line.c_str(), "%d,%31[^,],%31s", &p.stream, pts, dts) != 3) continue;
    p.hasPts = std::string(pts) != "N/A";
    p.hasDts = std::string(dts) != "N/A";
    p.pts = std::atoll(pts);
    p.dts = std::atoll(dts);
    packets.push_back(p);
  }
  return packets;
}

// The stream index ffprobe gives each of our streams, by codec.
std::map<std::string, int> ProbeStreams(const std::string& file) {
  std::istringstream lines(RunCommand("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" + file + "'"));
  std::map<std::string, int> streams;
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    const size_t end = line.find(',', comma + 1);
    streams[line.substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1)] = std::atoi(line.c_str());
  }
  return streams;
}

TEST(SbeMuxWriter, SavedStreamsKeepRisingDecodeTimesAndTheirSyncWhateverTheBroadcastClock) {
  if (!dshow_testing::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is missing";
  const auto ts = MakeSource("writer-source.ts", kMpeg2, "mpegts");
  const auto ps = MakeSource("writer-source.mpg", kMpeg2, "vob");
  const auto h264 = MakeSource("writer-h264.ts", kH264, "mpegts");
  ASSERT_FALSE(ts.empty());
  ASSERT_FALSE(ps.empty());
  ASSERT_FALSE(h264.empty());
  const std::vector<Piece> fromTs = PiecesOfTransportStream(ts);
  const std::vector<Piece> fromPs = PiecesOfProgramStream(ps);
  const std::vector<Piece> fromH264 = PiecesOfTransportStream(h264);
  ASSERT_GT(fromTs.size(), 100u);
  ASSERT_GT(fromPs.size(), 100u);
  ASSERT_GT(fromH264.size(), 50u);

  // The source's first times and counts, as ffprobe reads the source.
  struct Source {
    std::string video, audio;  // codec names
    LONGLONG firstVideo = -1, firstAudio = -1;
    size_t pictures = 0, frames = 0;
  };
  auto describe = [](const std::vector<Piece>& pieces, const std::filesystem::path& path, const char* video,
                     const char* audio) {
    Source s{video, audio};
    for (const Piece& p : pieces) {
      LONGLONG& first = p.stream == 0 ? s.firstVideo : s.firstAudio;
      if (p.timed && (first < 0 || p.pts < first)) first = p.pts;
    }
    const auto streams = ProbeStreams(path.string());
    for (const Packet& p : ProbePackets(path.string()))
      (p.stream == streams.at(video) ? s.pictures : s.frames)++;
    return s;
  };
  const Source tsSource = describe(fromTs, ts, "mpeg2video", "mp2");
  const Source psSource = describe(fromPs, ps, "mpeg2video", "mp2");
  const Source h264Source = describe(fromH264, h264, "h264", "aac");
  ASSERT_GT(tsSource.pictures, 60u);
  ASSERT_GT(tsSource.frames, 100u);

  struct Case {
    const char* name;
    const std::vector<Piece>* pieces;
    const Source* source;
    LONGLONG shift;  // added to the broadcast's times, modulo 2^33
    int passes;      // the source played more than once: its clock starts again
    const char* file;
  };
  const Case cases[] = {
      {"transport stream, clock as made", &fromTs, &tsSource, 0, 1, "ts-plain.mpg"},
      {"transport stream, clock far from zero", &fromTs, &tsSource, LONGLONG(5) << 31, 1, "ts-far.mpg"},
      {"transport stream, clock wraps a second in", &fromTs, &tsSource, kWrap - tsSource.firstVideo - 90000, 1,
       "ts-wrap.mpg"},
      {"transport stream, clock wraps, into a transport stream", &fromTs, &tsSource,
       kWrap - tsSource.firstVideo - 90000, 1, "ts-wrap.ts"},
      {"transport stream played twice", &fromTs, &tsSource, 0, 2, "ts-twice.mpg"},
      {"program stream cut at 2 KB", &fromPs, &psSource, 0, 1, "ps-plain.mpg"},
      {"program stream cut at 2 KB, clock wraps", &fromPs, &psSource, kWrap - psSource.firstVideo - 45000, 1,
       "ps-wrap.mpg"},
      {"H.264 and AAC, clock wraps", &fromH264, &h264Source, kWrap - h264Source.firstVideo - 90000, 1, "h264-wrap.ts"},
      {"H.264 and AAC played twice", &fromH264, &h264Source, 0, 2, "h264-twice.ts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = (SbeTestHome() / c.file).string();
    const bool avc = c.source->video == "h264";
    CMediaType video(&MEDIATYPE_Video), audio(&MEDIATYPE_Audio);
    video.SetSubtype(avc ? &MEDIASUBTYPE_H264 : &MEDIASUBTYPE_MPEG2_VIDEO);
    audio.SetSubtype(avc ? &MEDIASUBTYPE_MPEG_ADTS_AAC : &MEDIASUBTYPE_MPEG1AudioPayload);
    SbeMuxWriter writer;
    ASSERT_EQ(S_OK, writer.Open(file, {video, audio}, SbeMuxWriter::ContainerForPath(file)));
    for (int pass = 0; pass < c.passes; ++pass)
      for (const Piece& p : *c.pieces) {
        // As the demultiplexer stamps them: the 33-bit clock in 100 ns units, rounded down.
        const REFERENCE_TIME start = ((p.pts + c.shift) % kWrap) * 1000 / 9;
        ASSERT_EQ(S_OK, writer.Write(p.stream, p.bytes.data(), p.bytes.size(), p.timed, start));
      }
    ASSERT_EQ(S_OK, writer.Close());

    const auto streams = ProbeStreams(file);
    ASSERT_EQ(streams.size(), 2u);
    const int videoIndex = streams.at(c.source->video), audioIndex = streams.at(c.source->audio);
    std::map<int, LONGLONG> lastDts, firstPts;
    std::map<int, size_t> count, stepsBack, shownEarly;
    for (const Packet& p : ProbePackets(file)) {
      ++count[p.stream];
      if (p.hasPts && !firstPts.count(p.stream)) firstPts[p.stream] = p.pts;
      if (!p.hasDts) continue;
      if (lastDts.count(p.stream) && p.dts <= lastDts[p.stream]) ++stepsBack[p.stream];
      lastDts[p.stream] = p.dts;
      if (p.hasPts && p.pts < p.dts) ++shownEarly[p.stream];
    }
    EXPECT_EQ(stepsBack[videoIndex], 0u) << "video decode times step back";
    EXPECT_EQ(stepsBack[audioIndex], 0u) << "audio decode times step back";
    EXPECT_EQ(shownEarly[videoIndex], 0u) << "pictures shown before they are decoded";
    // Every whole picture and frame is kept but the one cut off at the end.
    EXPECT_GE(count[videoIndex] + 1, c.source->pictures * c.passes);
    EXPECT_GE(count[audioIndex] + 2, c.source->frames * c.passes);
    EXPECT_LE(count[videoIndex], c.source->pictures * c.passes);
    // Sound starts where it started against the pictures.
    ASSERT_TRUE(firstPts.count(videoIndex) && firstPts.count(audioIndex));
    EXPECT_NEAR(firstPts[audioIndex] - firstPts[videoIndex], c.source->firstAudio - c.source->firstVideo, 2);
    // A player reads it all without an error (no picture is cut or lacks its references).
    EXPECT_EQ("", RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"));
  }
}

}  // namespace
