// The maker's decoders against ffmpeg: streams made by ffmpeg go through the file source, the
// demultiplexer, a decoder and the sample grabber; every decoded picture (I420) and audio frame
// (16-bit PCM) must have the MD5 and time stamp that `ffmpeg -f framemd5` gives, in the same
// number.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/md5.h>
}

#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/core/renderer_interfaces.h"
#include "platform/dshow/core/sample_picture.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/dshow/testing/test_graph.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"
#include "platform/testing/run_command.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

struct FrameMd5 {
  long long pts = 0;
  std::string md5;
};

struct FrameList {
  long long tbNum = 1;
  long long tbDen = 1;
  std::vector<FrameMd5> frames;
};

// ffmpeg's frames of one stream; times kept as they were in the file, sizes as decoded.
FrameList OracleFrames(const fs::path& ts, const std::string& map, bool video, const std::string& filter = "") {
  std::string codec = video ? "-vsync passthrough -autoscale 0 -pix_fmt yuv420p -enc_time_base 1/90000"
                            : "-c:a pcm_s16le";
  if (!filter.empty()) codec += " -vf '" + filter + "'";
  std::string text = RunCommand("ffmpeg -v error -copyts -i '" + ts.string() + "' -map " + map + " " + codec +
                         " -f framemd5 - 2>/dev/null");
  FrameList list;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("#tb", 0) == 0) {
      sscanf(line.c_str(), "#tb %*d: %lld/%lld", &list.tbNum, &list.tbDen);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell.substr(cell.find_first_not_of(' ')));
    if (fields.size() < 6) continue;
    list.frames.push_back({std::stoll(fields[2]), fields[5]});
  }
  return list;
}

std::string Md5Hex(const BYTE* data, size_t size) {
  uint8_t digest[16];
  av_md5_sum(digest, data, size);
  char hex[33];
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return std::string(hex, 32);
}

// Keeps each sample's time and MD5 as the grabber sees it.
class Collector : public dshow_testing::SampleWatcher {
 public:
  std::vector<FrameMd5> frames;  // pts in 100-ns units here
  int typeChanges = 0;

 protected:
  void OnSample(IMediaSample* sample, const BYTE* data, LONG length, REFERENCE_TIME start) override {
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed) {
      ++typeChanges;
      DeleteMediaType(changed);
    }
    frames.push_back({start, Md5Hex(data, static_cast<size_t>(length))});
  }
};

// The collector outlives the grabber that calls it.
struct Branch {
  Collector collector;
  ComPtr<CAvDecoderFilter> decoder;
  ComPtr<CSampleGrabber> grabber;
  ComPtr<CNullRenderer> renderer;
};

struct StreamCase {
  const char* name;
  const char* video;   // ffmpeg video encoder options
  const char* audio;   // ffmpeg audio encoder options
  const GUID* videoSubtype;
  const GUID* audioSubtype;
  const CLSID* videoDecoder;
  const CLSID* audioDecoder;
  enum { Whole, SizeChange, Cut, OddSize } shape;
};

const StreamCase kCases[] = {
    {"Mpeg2WithMp2", "-c:v mpeg2video -g 12 -bf 2", "-c:a mp2", &MEDIASUBTYPE_MPEG2_VIDEO, &MEDIASUBTYPE_MPEG2_AUDIO,
     &CLSID_CorvexaVideoDecoder, &CLSID_CorvexaAudioDecoderNonAC3, StreamCase::Whole},
    {"H264WithAac", "-c:v libx264 -preset ultrafast -bf 2 -g 25", "-c:a aac", &MEDIASUBTYPE_DTV_H264,
     &MEDIASUBTYPE_RAW_AAC1, &CLSID_CorvexaH264Decoder, &CLSID_CorvexaAACDecoder, StreamCase::Whole},
    {"Mpeg2WithAc3", "-c:v mpeg2video", "-c:a ac3", &MEDIASUBTYPE_MPEG2_VIDEO, &MEDIASUBTYPE_DOLBY_AC3,
     &CLSID_CorvexaVideoDecoder, &CLSID_CorvexaAudioDecoder, StreamCase::Whole},
    {"Mpeg2SizeChange", "-c:v mpeg2video", "-c:a mp2", &MEDIASUBTYPE_MPEG2_VIDEO, &MEDIASUBTYPE_MPEG2_AUDIO,
     &CLSID_CorvexaVideoDecoder, &CLSID_CorvexaAudioDecoder, StreamCase::SizeChange},
    {"H264CutMidPacket", "-c:v libx264 -preset ultrafast", "-c:a aac", &MEDIASUBTYPE_DTV_H264, &MEDIASUBTYPE_RAW_AAC1,
     &CLSID_CorvexaH264Decoder, &CLSID_CorvexaAACDecoder, StreamCase::Cut},
    // Rows of no whole number of 16 bytes, chroma rows of an odd length: packed row by row.
    {"Mpeg2OddSize", "-c:v mpeg2video", "-c:a mp2", &MEDIASUBTYPE_MPEG2_VIDEO, &MEDIASUBTYPE_MPEG2_AUDIO,
     &CLSID_CorvexaVideoDecoder, &CLSID_CorvexaAudioDecoder, StreamCase::OddSize},
    // 4:2:0 as broadcasts send it (from the test picture's RGB, x264 alone would choose 4:4:4):
    // its pictures travel by reference.
    {"H264Yuv420WithAac", "-c:v libx264 -preset ultrafast -bf 2 -g 25 -pix_fmt yuv420p", "-c:a aac",
     &MEDIASUBTYPE_DTV_H264, &MEDIASUBTYPE_RAW_AAC1, &CLSID_CorvexaH264Decoder, &CLSID_CorvexaAACDecoder,
     StreamCase::Whole},
};

bool MakeStream(const StreamCase& c, const fs::path& ts) {
  auto encode = [&](const fs::path& out, const char* size, double offset, int seconds) {
    std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=duration=" + std::to_string(seconds) + ":size=" +
                          size + ":rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" +
                          std::to_string(seconds) + " -ac 2 " + c.video + " " + c.audio + " -output_ts_offset " + std::to_string(offset) +
                          " -f mpegts '" + out.string() + "'";
    return std::system(command.c_str()) == 0;
  };
  switch (c.shape) {
    case StreamCase::Whole:
      return encode(ts, "320x240", 0, 2);
    case StreamCase::OddSize:
      return encode(ts, "350x202", 0, 2);
    case StreamCase::SizeChange: {
      // Two pieces of different sizes, remuxed as one stream whose times run on.
      fs::path a = ts.string() + ".a.ts", b = ts.string() + ".b.ts";
      if (!encode(a, "320x240", 0, 1) || !encode(b, "176x144", 1, 1)) return false;
      std::string command = "ffmpeg -v error -y -i 'concat:" + a.string() + "|" + b.string() +
                            "' -c copy -f mpegts '" + ts.string() + "'";
      return std::system(command.c_str()) == 0;
    }
    case StreamCase::Cut: {
      fs::path whole = ts.string() + ".whole.ts";
      if (!encode(whole, "320x240", 0, 2)) return false;
      // Cut inside a transport packet, a little past the middle.
      auto size = fs::file_size(whole);
      fs::copy_file(whole, ts, fs::copy_options::overwrite_existing);
      fs::resize_file(ts, (size / 2 / 188) * 188 + 100);
      return true;
    }
  }
  return false;
}

// The PIDs of the first video and audio stream, as ffprobe reads them.
bool ProbePids(const fs::path& ts, ULONG* video, ULONG* audio) {
  std::string text = RunCommand("ffprobe -v error -show_entries stream=codec_type,id -of csv=p=0 '" + ts.string() + "'");
  std::istringstream lines(text);
  std::string line;
  *video = *audio = 0;
  while (std::getline(lines, line)) {
    auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    std::string first = line.substr(0, comma), second = line.substr(comma + 1);
    // ffprobe prints the fields in its own order.
    std::string type = first.rfind("0x", 0) == 0 ? second : first;
    std::string id = first.rfind("0x", 0) == 0 ? first : second;
    ULONG pid = static_cast<ULONG>(std::stoul(id, nullptr, 16));
    if (type == "video" && !*video) *video = pid;
    if (type == "audio" && !*audio) *audio = pid;
  }
  return *video && *audio;
}

// The video pin's format block as the digital graph fills it: a 144-byte MPEG-2 video info
// with the picture size and a 12-byte sequence header.
std::vector<BYTE> VideoFormatBlock(int width, int height) {
  std::vector<BYTE> block(144, 0);
  MPEG2VIDEOINFO info{};
  info.hdr.rcSource = {0, 0, width, height};
  info.hdr.AvgTimePerFrame = 333667;
  info.hdr.dwPictAspectRatioX = 4;
  info.hdr.dwPictAspectRatioY = 3;
  info.hdr.bmiHeader.biSize = 40;
  info.hdr.bmiHeader.biWidth = width;
  info.hdr.bmiHeader.biHeight = height;
  info.cbSequenceHeader = 12;
  info.dwProfile = 2;
  info.dwLevel = 2;
  std::memcpy(block.data(), &info, offsetof(MPEG2VIDEOINFO, dwSequenceHeader));
  const BYTE sequence[12] = {0x00, 0x00, 0x01, 0xB3, static_cast<BYTE>(width >> 4),
                             static_cast<BYTE>(((width << 4) + (height >> 8)) & 0xFF), static_cast<BYTE>(height & 0xFF),
                             0x23, 0x13, 0x88, 0x23, 0x80};
  std::memcpy(block.data() + offsetof(MPEG2VIDEOINFO, dwSequenceHeader), sequence, sizeof sequence);
  return block;
}

// The audio pins' fixed blocks: MPEG audio (40 bytes) and AAC (20 bytes), two channels, 48 kHz.
const std::vector<BYTE> kMpegAudioBlock = {0x50, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0x00,
                                           0x7D, 0x00, 0x04, 0x00, 0x10, 0x00, 0x16, 0x00, 0x02, 0x00,
                                           0x00, 0xE8, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00,
                                           0x1C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::vector<BYTE> kAacBlock = {0xFF, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0xCE, 0x3E,
                                     0x00, 0x00, 0xAE, 0x02, 0x00, 0x00, 0x02, 0x00, 0x11, 0x90};

// A demultiplexer pin for `pid` with the format block the graphs give, and a decoder of `decoderClass`.
void AddDecoderPin(CMpeg2Demultiplexer* demux, const GUID& major, const GUID& subtype, ULONG pid,
                   const CLSID& decoderClass, const char16_t* name, ComPtr<IPin>& pin,
                   ComPtr<CAvDecoderFilter>& decoder) {
  CMediaType mt(&major);
  mt.SetSubtype(&subtype);
  if (major == MEDIATYPE_Video) {
    std::vector<BYTE> block = VideoFormatBlock(320, 240);
    mt.SetFormatType(&FORMAT_MPEG2Video);
    mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
  } else {
    const std::vector<BYTE>& block = subtype == MEDIASUBTYPE_RAW_AAC1 ? kAacBlock : kMpegAudioBlock;
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
  }
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddStreamPin(demux, mt, name, pid, pin));
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, CoCreateInstance(decoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter)));
  decoder = ComPtr<CAvDecoderFilter>(static_cast<CAvDecoderFilter*>(filter.Get()));
}

void AddBranch(CFilterGraph* graph, CMpeg2Demultiplexer* demux, const GUID& major, const GUID& subtype, ULONG pid,
               const CLSID& decoderClass, const char16_t* name, Branch* branch) {
  ComPtr<IPin> pin;
  ASSERT_NO_FATAL_FAILURE(AddDecoderPin(demux, major, subtype, pid, decoderClass, name, pin, branch->decoder));
  branch->grabber = MakeObject<CSampleGrabber>();
  branch->renderer = MakeObject<CNullRenderer>();
  const std::u16string base = name;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddChain(graph, pin.Get(),
                                                  {{branch->decoder.Get(), (base + u" decoder").c_str()},
                                                   {branch->grabber.Get(), (base + u" grabber").c_str()},
                                                   {branch->renderer.Get(), (base + u" renderer").c_str()}}));
  ASSERT_EQ(S_OK, branch->grabber->SetCallback(&branch->collector, 0));
}

// Our frames against ffmpeg's: same count, and per frame the same MD5 and the same time
// (audio may differ by `tolerance` ticks: ffmpeg's tool smooths audio times to the sample grid).
void ExpectSameFrames(const char* what, const FrameList& oracle, Collector& ours, long long tolerance) {
  std::lock_guard guard(ours.lock);
  ASSERT_FALSE(oracle.frames.empty()) << what << ": ffmpeg decoded nothing";
  EXPECT_EQ(oracle.frames.size(), ours.frames.size()) << what;
  size_t n = std::min(oracle.frames.size(), ours.frames.size());
  int mismatches = 0;
  for (size_t i = 0; i < n && mismatches < 5; ++i) {
    // 100-ns units into the oracle's time base, rounded.
    long double scaled = static_cast<long double>(ours.frames[i].pts) * oracle.tbDen / (oracle.tbNum * 10000000.0L);
    long long pts = llroundl(scaled);
    bool same = ours.frames[i].md5 == oracle.frames[i].md5 && std::llabs(pts - oracle.frames[i].pts) <= tolerance;
    if (!same) ++mismatches;
    EXPECT_EQ(oracle.frames[i].md5, ours.frames[i].md5) << what << " frame " << i;
    EXPECT_LE(std::llabs(pts - oracle.frames[i].pts), tolerance)
        << what << " frame " << i << ": ours " << pts << ", ffmpeg " << oracle.frames[i].pts;
  }
}

class DecoderGraphs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (home_.empty()) home_ = MakeProcessHome("decoders");
    ASSERT_EQ(S_OK, RegisterDecoderFilters());
  }
  static fs::path home_;
};
fs::path DecoderGraphs::home_;

class DecoderFrames : public DecoderGraphs, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(DecoderFrames, MatchFfmpegFrameByFrame) {
  const StreamCase& c = GetParam();
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  fs::path ts = home_ / (std::string(c.name) + ".ts");
  ASSERT_TRUE(MakeStream(c, ts)) << c.name;
  ULONG videoPid = 0, audioPid = 0;
  ASSERT_TRUE(ProbePids(ts, &videoPid, &audioPid)) << c.name;

  Branch video, audio;  // before the graph, which holds their filters
  auto graph = MakeObject<CFilterGraph>();
  ComPtr<CMpeg2Demultiplexer> demux;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
  ASSERT_NO_FATAL_FAILURE(
      AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Video, *c.videoSubtype, videoPid, *c.videoDecoder, u"Video", &video));
  ASSERT_NO_FATAL_FAILURE(
      AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Audio, *c.audioSubtype, audioPid, *c.audioDecoder, u"Audio", &audio));
  RunToCompletion(graph.Get());

  FrameList oracleVideo = OracleFrames(ts, "0:v:0", true);
  ExpectSameFrames("video", oracleVideo, video.collector, 0);
  ExpectSameFrames("audio", OracleFrames(ts, "0:a:0", false), audio.collector, 2);
  // The first picture carries the output's type (a filter passing samples on in place may still
  // hold another decoder's); one more at the size change (the odd size's first picture, the pin's
  // format saying 320x240, is that first one), none elsewhere.
  EXPECT_EQ(c.shape == StreamCase::SizeChange ? 2 : 1, video.collector.typeChanges);

  if (c.shape == StreamCase::Whole && *c.videoDecoder == CLSID_CorvexaVideoDecoder) {
    // The current image is the last picture as a bitmap file: 14 + 40 header bytes, no palette,
    // bottom-up BGR rows, the pixels ffmpeg's own conversion makes.
    ComPtr<IVideoDecoderImage> image;
    ASSERT_EQ(S_OK, video.decoder->QueryInterface(IID_IVideoDecoderImage, reinterpret_cast<void**>(&image)));
    BYTE* bytes = nullptr;
    ASSERT_EQ(S_OK, image->GetCurrentImage(&bytes, 0, 0));
    DWORD total = 0, offset = 0, headerSize = 0, imageSize = 0;
    std::memcpy(&total, bytes + 2, 4);
    std::memcpy(&offset, bytes + 10, 4);
    std::memcpy(&headerSize, bytes + 14, 4);
    std::memcpy(&imageSize, bytes + 14 + 20, 4);
    EXPECT_EQ(0, std::memcmp(bytes, "BM", 2));
    EXPECT_EQ(54u, offset);
    EXPECT_EQ(40u, headerSize);
    EXPECT_EQ(320u * 3 * 240, imageSize);
    EXPECT_EQ(54u + imageSize, total);
    {
      std::string text = RunCommand("ffmpeg -v error -i '" + ts.string() +
                             "' -map 0:v:0 -vsync passthrough -vf vflip -pix_fmt bgr24 -f framemd5 - 2>/dev/null");
      std::istringstream lines(text);
      std::string line, last;
      while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') last = line;
      ASSERT_FALSE(last.empty());
      EXPECT_EQ(last.substr(last.rfind(' ') + 1), Md5Hex(bytes + 54, imageSize));
    }
    CoTaskMemFree(bytes);

    DecoderStatistics statistics{};
    ComPtr<IVideoDecoderSettings> settings;
    ASSERT_EQ(S_OK, video.decoder->QueryInterface(IID_IVideoDecoderSettings, reinterpret_cast<void**>(&settings)));
    ASSERT_EQ(S_OK, settings->GetStatistics(&statistics));
    EXPECT_EQ(oracleVideo.frames.size(), statistics.values[1]);  // delivered
    EXPECT_EQ(320u, statistics.values[5]);
    EXPECT_EQ(240u, statistics.values[6]);
  }
  graph->Stop();
}

// Damage the decoders must live through: the graph completes, pictures keep coming, nothing
// crashes (the sanitizers watch the rest).
struct DamageCase {
  const char* name;
  const StreamCase* stream;
  enum { FlipPayloadBytes, DropFirstKeyFrame } damage;
};

const DamageCase kDamage[] = {
    {"Mpeg2PayloadNoise", &kCases[0], DamageCase::FlipPayloadBytes},
    {"H264PayloadNoise", &kCases[1], DamageCase::FlipPayloadBytes},
    {"Mpeg2LostKeyFrame", &kCases[0], DamageCase::DropFirstKeyFrame},
    {"H264LostKeyFrame", &kCases[1], DamageCase::DropFirstKeyFrame},
};

class DamagedStreams : public DecoderGraphs, public ::testing::WithParamInterface<DamageCase> {};

// Pictures whose pixels the decoder changes (here its brightness) are made from the decoder's
// own picture before they change: every picture is ffmpeg's with the same change to its luma
// (lutyuv's chroma default clips to the video range; ours leaves chroma as it is).
TEST_F(DecoderGraphs, AdjustedPicturesMatchFfmpegsFrameByFrame) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  struct Adjusted {
    const StreamCase* stream;
    LONG brightness;
    const char* oracleFilter;
  };
  const Adjusted kAdjusted[] = {
      {&kCases[0], 20, "format=yuv420p,lutyuv=y=clip(val+20\\,0\\,255):u=val:v=val"},
      {&kCases[1], -30, "format=yuv420p,lutyuv=y=clip(val-30\\,0\\,255):u=val:v=val"},
      {&kCases[6], -30, "format=yuv420p,lutyuv=y=clip(val-30\\,0\\,255):u=val:v=val"},
  };
  for (const Adjusted& a : kAdjusted) {
    const StreamCase& c = *a.stream;
    SCOPED_TRACE(c.name);
    fs::path ts = home_ / (std::string(c.name) + "-adjusted.ts");
    ASSERT_TRUE(MakeStream(c, ts));
    ULONG videoPid = 0, audioPid = 0;
    ASSERT_TRUE(ProbePids(ts, &videoPid, &audioPid));
    Branch video;
    auto graph = MakeObject<CFilterGraph>();
    ComPtr<CMpeg2Demultiplexer> demux;
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
    ASSERT_NO_FATAL_FAILURE(AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Video, *c.videoSubtype, videoPid,
                                      *c.videoDecoder, u"Video", &video));
    ComPtr<IAMVideoProcAmp> amp;
    ASSERT_EQ(S_OK, video.decoder->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&amp)));
    ASSERT_EQ(S_OK, amp->Set(VideoProcAmp_Brightness, a.brightness, VideoProcAmp_Flags_Manual));
    RunToCompletion(graph.Get());
    ExpectSameFrames("video", OracleFrames(ts, "0:v:0", true, a.oracleFilter), video.collector, 0);
    graph->Stop();
  }
}

TEST_P(DamagedStreams, AreConcealedNeverFatal) {
  const DamageCase& d = GetParam();
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  fs::path ts = home_ / (std::string(d.name) + ".ts");
  ASSERT_TRUE(MakeStream(*d.stream, ts));
  ULONG videoPid = 0, audioPid = 0;
  ASSERT_TRUE(ProbePids(ts, &videoPid, &audioPid));
  std::vector<BYTE> bytes = dshow_testing::ReadFileBytes(ts);
  std::vector<BYTE> damaged;
  unsigned seed = 12345;
  bool droppingKey = d.damage == DamageCase::DropFirstKeyFrame;
  int videoUnits = 0;
  for (size_t at = 0; at + 188 <= bytes.size(); at += 188) {
    BYTE packet[188];
    std::memcpy(packet, &bytes[at], 188);
    ULONG pid = static_cast<ULONG>(dshow_testing::PidOf(packet));
    if (pid == videoPid && droppingKey) {
      // The first picture's PES (the key frame) never arrives: drop until the second unit starts.
      if (packet[1] & 0x40) ++videoUnits;
      if (videoUnits <= 1) continue;
    }
    // Noise in the coded data only: packets that start a PES keep their headers.
    bool continuation = !(packet[1] & 0x40) && (packet[3] & 0x30) == 0x10;
    if (d.damage == DamageCase::FlipPayloadBytes && continuation && (pid == videoPid || pid == audioPid)) {
      for (int i = 0; i < 3; ++i) {
        seed = seed * 1103515245 + 12345;
        packet[8 + (seed >> 16) % 180] ^= static_cast<BYTE>(seed >> 8);
      }
    }
    damaged.insert(damaged.end(), packet, packet + 188);
  }
  {
    std::ofstream out(ts, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  }
  Branch video, audio;
  auto graph = MakeObject<CFilterGraph>();
  ComPtr<CMpeg2Demultiplexer> demux;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
  const StreamCase& c = *d.stream;
  ASSERT_NO_FATAL_FAILURE(
      AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Video, *c.videoSubtype, videoPid, *c.videoDecoder, u"Video", &video));
  ASSERT_NO_FATAL_FAILURE(
      AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Audio, *c.audioSubtype, audioPid, *c.audioDecoder, u"Audio", &audio));
  RunToCompletion(graph.Get());
  // What ffmpeg makes of the same damaged file is the yardstick: about as many pictures.
  size_t theirs = OracleFrames(ts, "0:v:0", true).frames.size();
  std::lock_guard guard(video.collector.lock);
  EXPECT_GE(video.collector.frames.size() * 4, theirs * 3) << d.name << ": ffmpeg made " << theirs;
  EXPECT_GT(video.collector.frames.size(), 0u) << d.name;
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedStreams, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Streams, DecoderFrames, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The renderer keeps the picture it shows by the decoder's own reference, never a copy: paused on
// the first picture while the decoder decodes the next ones, it still shows the first; after the
// end, with the graph stopped and the decoder gone, it shows the last. Each as ffmpeg converts
// the same frame (bottom-up BGRA rows).
TEST_F(DecoderGraphs, TheRenderersPictureStaysWhileTheDecoderGoesOnAndAfterItIsGone) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  ASSERT_EQ(S_OK, RegisterRendererClasses());
  // MPEG-2 with B-frames, and at a size whose rows the decoder pads: the renderer reads its rows
  // as the decoder laid them out; and H.264 4:2:0.
  for (const StreamCase* c : {&kCases[0], &kCases[5], &kCases[6]}) {
    SCOPED_TRACE(c->name);
    fs::path ts = home_ / (std::string(c->name) + "-held-picture.ts");
    ASSERT_TRUE(MakeStream(*c, ts));
    ULONG videoPid = 0, audioPid = 0;
    ASSERT_TRUE(ProbePids(ts, &videoPid, &audioPid));
    std::vector<std::string> oracle;
    {
      std::istringstream lines(RunCommand("ffmpeg -v error -i '" + ts.string() +
                                          "' -map 0:v:0 -vsync passthrough -vf vflip -pix_fmt bgra -f framemd5 - "
                                          "2>/dev/null"));
      std::string line;
      while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') oracle.push_back(line.substr(line.rfind(' ') + 1));
    }
    ASSERT_GT(oracle.size(), 20u);

    auto graph = MakeObject<CFilterGraph>();
    ASSERT_EQ(S_OK, graph->SetSyncSource(nullptr));  // unpaced: no picture is late
    ComPtr<CMpeg2Demultiplexer> demux;
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
    ComPtr<IPin> pin;
    ComPtr<CAvDecoderFilter> decoder;
    ASSERT_NO_FATAL_FAILURE(
        AddDecoderPin(demux.Get(), MEDIATYPE_Video, *c->videoSubtype, videoPid, *c->videoDecoder, u"Video", pin, decoder));
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_VideoMixingRenderer9, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&renderer)));
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddChain(
        graph.Get(), pin.Get(), {{decoder.Get(), u"Video decoder"}, {static_cast<CVideoRenderer*>(renderer.Get()), u"Video renderer"}}));
    ComPtr<IBasicVideo> basic;
    ASSERT_EQ(S_OK, renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic)));
    auto shown = [&]() -> std::string {
      LONG size = 0;
      if (basic->GetCurrentImage(&size, nullptr) != S_OK || size <= 40) return "";
      std::vector<BYTE> image(static_cast<size_t>(size));
      if (basic->GetCurrentImage(&size, reinterpret_cast<LONG*>(image.data())) != S_OK) return "";
      return Md5Hex(image.data() + 40, image.size() - 40);
    };
    ComPtr<IVideoDecoderSettings> settings;
    ASSERT_EQ(S_OK, decoder->QueryInterface(IID_IVideoDecoderSettings, reinterpret_cast<void**>(&settings)));
    auto decoded = [&] {
      DecoderStatistics statistics{};
      settings->GetStatistics(&statistics);
      return statistics.values[0];
    };

    ASSERT_TRUE(SUCCEEDED(graph->Pause()));
    // Paused, the renderer holds the first picture; the decoder fills every buffer it has behind it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((shown().empty() || decoded() < 6) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(decoded(), 6u);
    EXPECT_EQ(oracle.front(), shown());

    ASSERT_EQ(S_OK, graph->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph->WaitForCompletion(60000, &code));
    EXPECT_EQ(EC_COMPLETE, code);
    ASSERT_EQ(S_OK, graph->Stop());
    // The decoder and everything it allocated go; the picture shown stays whole.
    settings.Reset();
    ASSERT_EQ(S_OK, graph->RemoveFilter(decoder.Get()));
    decoder.Reset();
    EXPECT_EQ(oracle.back(), shown());
  }
}

// A sink that keeps some samples as they came, never reading their bytes (as a renderer or a
// buffer that holds a picture for later does), and lets the rest go.
class KeepingSink;
class KeepingPin final : public CBaseInputPin {
 public:
  KeepingPin(KeepingSink* sink, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;

 private:
  KeepingSink* m_sink;
};

class KeepingSink final : public CBaseFilter {
 public:
  KeepingSink(IUnknown* pUnk, HRESULT* phr) : CBaseFilter("KeepingSink", pUnk, &m_lock, GUID_NULL, phr) {
    HRESULT hr = S_OK;
    m_pin = std::make_unique<KeepingPin>(this, &m_lock, &hr);
  }
  ~KeepingSink() override {
    for (auto& [index, sample] : kept) sample->Release();
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

  // Fewer than the decoder's buffers, so it never waits for one of these back.
  std::vector<size_t> keep;
  std::mutex mutex;
  std::condition_variable ended;
  bool end = false;
  size_t received = 0;
  std::vector<std::pair<size_t, IMediaSample*>> kept;  // index in arrival order, one reference each

 private:
  CCritSec m_lock;
  std::unique_ptr<KeepingPin> m_pin;
};

KeepingPin::KeepingPin(KeepingSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("KeepingPin", sink, lock, phr, u"In"), m_sink(sink) {}

HRESULT KeepingPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  std::lock_guard guard(m_sink->mutex);
  const size_t index = m_sink->received++;
  if (std::find(m_sink->keep.begin(), m_sink->keep.end(), index) != m_sink->keep.end()) {
    sample->AddRef();
    m_sink->kept.emplace_back(index, sample);
  }
  return S_OK;
}

HRESULT KeepingPin::EndOfStream() {
  std::lock_guard guard(m_sink->mutex);
  m_sink->end = true;
  m_sink->ended.notify_all();
  return S_OK;
}

// Samples kept past the decoder's later pictures, its stop and its end carry the decoder's own
// picture, whole: read as bytes afterwards, each is the picture ffmpeg decodes at its place,
// packed pixel for pixel as a grabber sees it; packing lets the decoder's frame go (the
// sanitizers see a frame left unreleased or released twice).
TEST_F(DecoderGraphs, SamplesKeptPastTheDecodersEndStillHoldTheirPictures) {
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  // MPEG-2 with B-frames, rows the decoder pads, H.264 4:2:0 (whose 4:4:4 pictures are converted,
  // never carried by reference).
  for (const StreamCase* c : {&kCases[0], &kCases[5], &kCases[6]}) {
    SCOPED_TRACE(c->name);
    fs::path ts = home_ / (std::string(c->name) + "-kept-samples.ts");
    ASSERT_TRUE(MakeStream(*c, ts));
    ULONG videoPid = 0, audioPid = 0;
    ASSERT_TRUE(ProbePids(ts, &videoPid, &audioPid));
    const FrameList oracle = OracleFrames(ts, "0:v:0", true);
    ASSERT_GT(oracle.frames.size(), 40u);

    HRESULT hr = S_OK;
    ComPtr<KeepingSink> sink(new KeepingSink(nullptr, &hr));
    // The first pictures (a key picture and those that refer to it), one mid-stream, the last.
    sink->keep = {0, 1, 2, oracle.frames.size() / 2, oracle.frames.size() - 1};
    {
      auto graph = MakeObject<CFilterGraph>();
      ASSERT_EQ(S_OK, graph->SetSyncSource(nullptr));
      ComPtr<CMpeg2Demultiplexer> demux;
      ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
      ComPtr<IPin> pin;
      ComPtr<CAvDecoderFilter> decoder;
      ASSERT_NO_FATAL_FAILURE(AddDecoderPin(demux.Get(), MEDIATYPE_Video, *c->videoSubtype, videoPid,
                                            *c->videoDecoder, u"Video", pin, decoder));
      ASSERT_NO_FATAL_FAILURE(dshow_testing::AddChain(
          graph.Get(), pin.Get(), {{decoder.Get(), u"Video decoder"}, {sink.Get(), u"Keeping sink"}}));
      ASSERT_TRUE(SUCCEEDED(graph->Run()));
      {
        std::unique_lock lock(sink->mutex);
        // A deadline only so that a stream that never ends fails instead of hanging.
        ASSERT_TRUE(sink->ended.wait_for(lock, std::chrono::seconds(120), [&] { return sink->end; }));
      }
      ASSERT_EQ(S_OK, graph->Stop());
      ASSERT_EQ(S_OK, graph->RemoveFilter(decoder.Get()));
      ASSERT_EQ(S_OK, graph->RemoveFilter(sink.Get()));
    }  // the decoder, its codec and the graph are gone; the sink alone holds its samples
    ASSERT_EQ(oracle.frames.size(), sink->received);
    ASSERT_EQ(sink->keep.size(), sink->kept.size());
    for (auto& [index, sample] : sink->kept) {
      SCOPED_TRACE(testing::Message() << "picture " << index);
      ComPtr<ISamplePicture> carrier;
      ASSERT_EQ(S_OK, sample->QueryInterface(IID_ISamplePicture, reinterpret_cast<void**>(&carrier)));
      SamplePlanes planes;
      std::shared_ptr<const void> owner;
      ASSERT_EQ(S_OK, carrier->GetPicture(&planes, &owner)) << "the picture came packed, not by reference";
      std::weak_ptr<const void> frame = owner;
      owner.reset();
      BYTE* bytes = nullptr;
      ASSERT_EQ(S_OK, sample->GetPointer(&bytes));
      EXPECT_EQ(oracle.frames[index].md5, Md5Hex(bytes, static_cast<size_t>(sample->GetActualDataLength())));
      EXPECT_TRUE(frame.expired()) << "the decoder's frame is kept after packing";
    }
  }
}

}  // namespace
