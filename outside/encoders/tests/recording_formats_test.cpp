// The MPEG recording chain from the virtual analog card through the maker's encoders and multiplexer,
// with ffprobe reading what they wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "outside/encoders/tests/pack_sink.h"
#include "outside/encoders/tests/probe.h"
#include "outside/encoders/testing/compressor_record_chain.h"
#include "outside/encoders/testing/graph_helpers.h"
#include "outside/encoders/mpeg2_encoder.h"
#include "outside/encoders/recording_filters.h"
#include "outside/encoders/testing/mpeg_record_chain.h"
#include "outside/encoders/testing/stock_record_chain.h"
#include "platform/com/comptr.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/record/compressor_interfaces.h"
#include "platform/testing/process_home.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"

namespace {

using namespace recording_testing;

// Records 60 NTSC frames of 320 x 240 YUY2 with 44.1 kHz audio through `wiring` into `file`, reads
// it back and checks the container and the video stream (none when `videoCodec` is empty).
void RecordQvga(const ChainWiring& wiring, const std::filesystem::path& file, const std::string& container,
                const char* videoCodec, Probe* probe) {
  RecordSourceFormat source;
  source.width = 320;
  source.height = 240;
  source.sampleRate = 44100;
  source.frames = 60;
  ASSERT_EQ(S_OK, RecordChain(source, wiring, Utf8ToUtf16(file.string())).hr);
  *probe = ProbeFile(file);
  EXPECT_EQ(container, probe->format["format_name"]);
  if (*videoCodec) {
    EXPECT_EQ(1, probe->videoStreams);
    EXPECT_EQ(videoCodec, probe->video["codec_name"]);
    EXPECT_EQ(320, Number(probe->video, "width"));
    EXPECT_EQ(240, Number(probe->video, "height"));
    EXPECT_EQ("30000/1001", probe->video["r_frame_rate"]);
  } else {
    EXPECT_EQ(0, probe->videoStreams);
  }
}

MpegRecordParams ParamsFor(const MpegRecordRequest& request) {
  MpegRecordParams params{};
  EXPECT_EQ(S_OK, ConvertMpegRecordParams(request, true, &params));
  return params;
}

struct FormatCase {
  const char* name;
  LONG format;
  LONG requestWidth, requestHeight;
  const char* videoCodec;
  int width, height;
  int sampleRate;
  size_t packSize;
};

constexpr FormatCase kFormats[] = {
    {"mpeg1", kFormatMpeg1, 320, 240, "mpeg1video", 320, 240, 44100, 2048},
    {"mpeg2", kFormatMpeg2, 640, 480, "mpeg2video", 640, 480, 44100, 2048},
    {"vcd", kFormatVcd, 352, 240, "mpeg1video", 352, 240, 44100, 2324},
    {"svcd", kFormatSvcd, 480, 480, "mpeg2video", 480, 480, 44100, 2324},
    {"dvd", kFormatDvd, 720, 480, "mpeg2video", 720, 480, 48000, 2048},
};

TEST(RecordingFormats, FfprobeReadsEachFormatAsRecorded) {
  const int64_t frames = 60;
  for (const FormatCase& c : kFormats) {
    SCOPED_TRACE(c.name);
    MpegRecordRequest request;
    request.format = c.format;
    request.width = c.requestWidth;
    request.height = c.requestHeight;
    request.sampleRate = c.sampleRate;
    std::filesystem::path file = Folder() / (std::string(c.name) + ".mpg");
    RecordingResult result = RecordMpeg(ParamsFor(request), Utf8ToUtf16(file.string()), frames);
    ASSERT_EQ(S_OK, result.hr);

    Probe probe = ProbeFile(file);
    EXPECT_EQ("mpeg", probe.format["format_name"]);
    EXPECT_EQ(1, probe.videoStreams);
    EXPECT_EQ(1, probe.audioStreams);
    EXPECT_EQ(c.videoCodec, probe.video["codec_name"]);
    EXPECT_EQ(c.width, Number(probe.video, "width"));
    EXPECT_EQ(c.height, Number(probe.video, "height"));
    EXPECT_EQ("30000/1001", probe.video["r_frame_rate"]);
    EXPECT_EQ("mp2", probe.audio["codec_name"]);
    EXPECT_EQ(c.sampleRate, Number(probe.audio, "sample_rate"));
    EXPECT_EQ(2, Number(probe.audio, "channels"));
    EXPECT_NEAR(frames * kNtscFrame, Number(probe.format, "duration"), kNtscFrame);

    // Every unit has the set size and starts with a pack header (an MPEG-1 system stream
    // states one only every so many packets); only the end code follows.
    std::vector<BYTE> bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), c.packSize);
    size_t tail = bytes.size() % c.packSize;
    EXPECT_TRUE(tail == 0 || tail == 4) << tail;
    for (size_t at = 0; at + c.packSize <= bytes.size(); at += c.packSize) {
      ASSERT_TRUE(bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1) << at;
      if (c.format != kFormatMpeg1) {
        ASSERT_EQ(0xBA, bytes[at + 3]) << at;
      }
    }
  }
}

// The chains that end in other containers: the Audio Encoder's MP3 mode straight into the
// file writer, raw pictures and PCM through the AVI Mux, PCM through WAV Dest, and both through
// the WM ASF Writer, which encodes and writes by itself.
TEST(RecordingFormats, OtherContainersReadAsRecorded) {
  struct Case {
    const char* name;
    ChainWiring wiring;
    const char* extension;
    const char* container;
    const char* videoCodec;  // empty: no video stream
    const char* audioCodec;
    double audioBitRate;
    double durationSlack;  // beyond one frame
  };
  const Case cases[] = {
      // A raw MP3 stream has no place for the encoder's start delay: one MP3 frame more.
      {"mp3", Mp3Wiring(Mp3RecordSettings(44100, 16, 2)), "mp3", "mp3", "", "mp3", 160000, 1152.0 / 44100},
      {"avi", AviWiring(), "avi", "avi", "rawvideo", "pcm_s16le", 44100 * 32, 0},
      {"wav", WavWiring(), "wav", "wav", "", "pcm_s16le", 44100 * 32, 0},
      // The version 8 system profile of 320 x 240 with 64 kbit/s audio; WMA frames are 2048 samples.
      {"asf", AsfWiring(SystemProfileId(0x80000, 0), Utf8ToUtf16((Folder() / "other.asf").string()), 240), "asf",
       "asf", "wmv2", "wmav2", 64000, 2048.0 / 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    ASSERT_NO_FATAL_FAILURE(RecordQvga(c.wiring, Folder() / (std::string("other.") + c.extension), c.container,
                                       c.videoCodec, &probe));
    EXPECT_EQ(c.audioCodec, probe.audio["codec_name"]);
    EXPECT_EQ(44100, Number(probe.audio, "sample_rate"));
    EXPECT_EQ(2, Number(probe.audio, "channels"));
    EXPECT_EQ(c.audioBitRate, Number(probe.audio, "bit_rate"));
    EXPECT_NEAR(60 * kNtscFrame, Number(probe.format, "duration"), kNtscFrame + c.durationSlack);
  }
}

// A capture twice the profile's height is encoded from one field (half size) and scaled to the
// profile's picture.
TEST(RecordingFormats, AsfWriterFitsTheCaptureToTheProfile) {
  RecordSourceFormat source;
  source.width = 640;
  source.height = 480;
  source.sampleRate = 44100;
  source.frames = 30;
  std::filesystem::path file = Folder() / "fitted.asf";
  ASSERT_EQ(S_OK, RecordChainInto(source, AsfWiring(SystemProfileId(0x80000, 0), Utf8ToUtf16(file.string()), 480),
                                  nullptr)
                      .hr);
  Probe probe = ProbeFile(file, true);
  EXPECT_EQ("wmv2", probe.video["codec_name"]);
  EXPECT_EQ(320, Number(probe.video, "width"));
  EXPECT_EQ(240, Number(probe.video, "height"));
  EXPECT_EQ(30, Number(probe.video, "nb_read_frames"));
}

// A profile's video stream asks for key frames at most half a second apart, or for variable rate
// by quality; the writer's file shows both (ffprobe's key frames, and the finer picture's size).
TEST(RecordingFormats, AsfWriterFollowsTheStreamsKeyFrameSpacingAndQuality) {
  RecordSourceFormat source;
  source.width = 320;
  source.height = 240;
  source.sampleRate = 44100;
  source.frames = 60;
  auto record = [&](const char* name, LONGLONG spacing, int vbrQuality) {
    ComPtr<IWMProfileManager> manager;
    EXPECT_EQ(S_OK, WMCreateProfileManager(manager.GetAddressOf()));
    ComPtr<IWMProfile> profile;
    EXPECT_EQ(S_OK, manager->LoadProfileByID(SystemProfileId(0x80000, 0), profile.GetAddressOf()));
    ComPtr<IWMStreamConfig> video;
    EXPECT_EQ(S_OK, profile->GetStream(0, video.GetAddressOf()));
    if (spacing) recording_chain::Query<IWMVideoMediaProps>(video.Get())->SetMaxKeyFrameSpacing(spacing);
    if (vbrQuality >= 0) {
      auto vault = recording_chain::Query<IWMPropertyVault>(video.Get());
      BOOL on = TRUE;
      DWORD quality = static_cast<DWORD>(vbrQuality);
      vault->SetProperty(g_wszVBREnabled, WMT_TYPE_BOOL, reinterpret_cast<BYTE*>(&on), sizeof on);
      vault->SetProperty(g_wszVBRQuality, WMT_TYPE_DWORD, reinterpret_cast<BYTE*>(&quality), sizeof quality);
    }
    EXPECT_EQ(S_OK, profile->ReconfigStream(video.Get()));
    std::filesystem::path file = Folder() / name;
    EXPECT_EQ(S_OK, RecordChainInto(source, AsfWiring(profile, Utf8ToUtf16(file.string()), 240), nullptr).hr);
    return file;
  };
  auto keyFrames = [](const std::filesystem::path& file) {
    const std::string out = RunCapture("ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv '" +
                                       file.string() + "' 2>/dev/null");
    size_t count = 0;
    for (size_t at = out.find("frame,1"); at != std::string::npos; at = out.find("frame,1", at + 1)) ++count;
    return count;
  };
  // 0.5 s at 29.97 frames a second: a key frame every 14 frames, so 5 in 60; the writer's own
  // spacing gives the first alone.
  EXPECT_EQ(5u, keyFrames(record("spaced.asf", 5000000, -1)));
  EXPECT_EQ(1u, keyFrames(record("default.asf", 0, -1)));
  const auto fine = std::filesystem::file_size(record("fine.asf", 0, 100));
  const auto coarse = std::filesystem::file_size(record("coarse.asf", 0, 0));
  EXPECT_GT(fine, coarse + coarse / 2);  // the audio is the same in both
}

// What the host asks for, and what the file holds after the record values clamp it.
TEST(RecordingFormats, RequestedRatesLandInTheFileAsClamped) {
  struct Case {
    const char* name;
    LONG format;
    LONG width, videoKbps, sampleRate, audioKbps;
    int fileWidth, fileSampleRate;
    double fileVideoBitRate, fileAudioBitRate;
  };
  const Case cases[] = {
      {"MPEG-1 within its range", kFormatMpeg1, 320, 1500, 44100, 224, 320, 44100, 1500000, 224000},
      {"MPEG-1 below 1000", kFormatMpeg1, 320, 500, 44100, 224, 320, 44100, 1000000, 224000},
      {"MPEG-1 above 2000", kFormatMpeg1, 320, 3000, 44100, 224, 320, 44100, 2000000, 224000},
      {"DVD above 8000, asked at 352 wide and 44100 Hz", kFormatDvd, 352, 9000, 44100, 224, 720, 48000, 8000000,
       224000},
      {"an audio rate outside the table", kFormatMpeg2, 640, 4000, 48000, 200, 640, 48000, 4000000, 224000},
      {"an audio rate of the table", kFormatMpeg2, 640, 4000, 48000, 128, 640, 48000, 4000000, 128000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MpegRecordRequest request;
    request.format = c.format;
    request.width = c.width;
    request.height = 480;
    request.videoBitRate = c.videoKbps;
    request.sampleRate = c.sampleRate;
    request.audioBitRate = c.audioKbps;
    std::filesystem::path file = Folder() / "clamped.mpg";
    ASSERT_EQ(S_OK, RecordMpeg(ParamsFor(request), Utf8ToUtf16(file.string()), 15).hr);
    Probe probe = ProbeFile(file);
    EXPECT_EQ(c.fileWidth, Number(probe.video, "width"));
    EXPECT_EQ(c.fileSampleRate, Number(probe.audio, "sample_rate"));
    EXPECT_EQ(c.fileVideoBitRate, Number(probe.video, "bit_rate"));
    EXPECT_EQ(c.fileAudioBitRate, Number(probe.audio, "bit_rate"));
  }
}

TEST(RecordingFormats, ValuesOutsideTheTablesTakeTheDefaultAndAreLogged) {
  std::u16string log;
  DebugOutputSink previous = SetDebugOutputSink([&](std::u16string_view text) { log += text; });
  MpegRecordParams params = MpegRecordTemplate(kFormatDvd);
  params.v[kRecFrameRateCode] = 9;
  params.v[kRecAudioBitRateCode] = 40;
  std::filesystem::path file = Folder() / "defaults.mpg";
  RecordingResult result = RecordMpeg(params, Utf8ToUtf16(file.string()), 15);
  SetDebugOutputSink(previous);
  ASSERT_EQ(S_OK, result.hr);
  Probe probe = ProbeFile(file);
  EXPECT_EQ("30000/1001", probe.video["r_frame_rate"]);
  EXPECT_EQ(224000, Number(probe.audio, "bit_rate"));
  std::string text = Utf16ToUtf8(log);
  EXPECT_NE(std::string::npos, text.find("frame-rate code 9")) << text;
  EXPECT_NE(std::string::npos, text.find("bit-rate code 40")) << text;
}

// Packs that open a GOP are sync points: cut there, each part plays alone and the parts' pictures
// add up to the whole recording.
TEST(RecordingFormats, PartsCutAtSyncPointsPlayAloneAndAddUp) {
  const int64_t frames = 60;  // four GOPs of 15, or more where a scene change opens one
  HRESULT made = S_OK;
  ComPtr<PackSink> sink(new PackSink(nullptr, &made));
  MpegRecordParams params = MpegRecordTemplate(kFormatDvd);
  ASSERT_EQ(S_OK, RecordMpegInto(params, sink.Get(), frames).hr);
  std::vector<PackSink::Sample> samples = sink->Samples();
  std::vector<size_t> syncs;
  for (size_t i = 0; i < samples.size(); ++i)
    if (samples[i].syncPoint) syncs.push_back(i);
  ASSERT_GE(syncs.size(), 4u);

  std::vector<std::vector<BYTE>> parts(2);
  for (size_t i = 0; i < samples.size(); ++i) {
    auto& part = parts[i < syncs[2] ? 0 : 1];
    part.insert(part.end(), samples[i].bytes.begin(), samples[i].bytes.end());
  }
  double duration = 0, videoFrames = 0;
  for (size_t p = 0; p < parts.size(); ++p) {
    SCOPED_TRACE(p);
    std::filesystem::path file = Folder() / ("part" + std::to_string(p) + ".mpg");
    WriteFile(file, parts[p]);
    Probe probe = ProbeFile(file, true);
    EXPECT_EQ("mpeg2video", probe.video["codec_name"]);
    EXPECT_EQ("mp2", probe.audio["codec_name"]);
    EXPECT_GT(Number(probe.video, "nb_read_frames"), 20);
    duration += Number(probe.video, "duration");
    videoFrames += Number(probe.video, "nb_read_frames");
  }
  // GOPs are closed, so no picture needs the part before.
  EXPECT_NEAR(frames * kNtscFrame, duration, kNtscFrame / 2);
  EXPECT_EQ(frames, videoFrames);
}

// Stopping the graph and running it again on a new name: every chain starts afresh, each part
// opens alone and the parts add up.
TEST(RecordingFormats, StopAndRestartOnANewNameGivesWholeParts) {
  struct Case {
    const char* name;
    ChainWiring wiring;
    RecordSourceFormat source;
    const char* extension;
  };
  MpegRecordParams dvd = MpegRecordTemplate(kFormatDvd);
  RecordSourceFormat small;
  small.width = 320;
  small.height = 240;
  small.frames = 30;
  const Case cases[] = {
      {"dvd", MpegWiring(dvd), SourceFormatFor(dvd, 30), "mpg"},
      {"avi", AviWiring(), small, "avi"},
      {"wav", WavWiring(), small, "wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> files;
    for (int part = 0; part < 3; ++part)
      files.push_back(Utf8ToUtf16((Folder() / ("restart" + std::to_string(part) + "." + c.extension)).string()));
    ASSERT_EQ(S_OK, RecordChainParts(c.source, c.wiring, files).hr);
    double duration = 0;
    for (const std::u16string& file : files) {
      Probe probe = ProbeFile(Utf16ToUtf8(file));
      EXPECT_EQ(1, probe.audioStreams);
      duration += Number(probe.format, "duration");
    }
    EXPECT_NEAR(3 * 30 * kNtscFrame, duration, 3 * kNtscFrame);
  }
}

TEST(RecordingFormats, AFullDiskEndsTheRecordingWithAnEventAndAPlayableFile) {
  HRESULT made = S_OK;
  ComPtr<PackSink> sink(new PackSink(nullptr, &made));
  const HRESULT diskFull = static_cast<HRESULT>(0x80070070);  // ERROR_DISK_FULL
  sink->FailAfter(200, diskFull);
  RecordingResult result = RecordMpegInto(MpegRecordTemplate(kFormatDvd), sink.Get(), 60);
  EXPECT_EQ(EC_ERRORABORT, result.completion);
  ASSERT_EQ(200u, sink->Samples().size());
  std::filesystem::path file = Folder() / "full.mpg";
  WriteFile(file, sink->AllBytes());
  Probe probe = ProbeFile(file, true);
  EXPECT_EQ("mpeg2video", probe.video["codec_name"]);
  EXPECT_EQ(720, Number(probe.video, "width"));
  EXPECT_GT(Number(probe.video, "nb_read_frames"), 0);
}

// The compressors the analog AVI and WAV recordings offer by name, each with a format chosen
// through its output pin, as ffprobe reads the file they end in.
TEST(RecordingFormats, CompressorsByNameRecordTheFormatSet) {
  struct Case {
    const char* name;
    ChainWiring wiring;
    const char* extension;
    const char* container;
    const char* videoCodec;  // empty: no video stream
    const char* audioCodec;
    int sampleRate, channels;
    double durationSlack;  // beyond one frame: the codec's last block
  };
  const std::u16string xvid = kMpeg4VideoCompressorName;
  const Case cases[] = {
      {"pcm", CompressedWavWiring({u"PCM", 22050, 1, 16}), "wav", "wav", "", "pcm_s16le", 22050, 1, 0},
      {"pcm8", CompressedWavWiring({u"PCM", 11025, 2, 8}), "wav", "wav", "", "pcm_u8", 11025, 2, 0},
      {"acmwrapper", CompressedWavWiring({u"ACM Wrapper", 16000, 1, 16}), "wav", "wav", "", "pcm_s16le", 16000, 1, 0},
      {"ima", CompressedWavWiring({u"IMA ADPCM", 22050, 2}), "wav", "wav", "", "adpcm_ima_wav", 22050, 2, 0.1},
      {"msadpcm", CompressedWavWiring({u"Microsoft ADPCM", 44100, 2}), "wav", "wav", "", "adpcm_ms", 44100, 2, 0.1},
      {"alaw", CompressedWavWiring({u"CCITT A-Law", 8000, 1}), "wav", "wav", "", "pcm_alaw", 8000, 1, 0.15},
      {"ulaw", CompressedWavWiring({u"CCITT u-Law", 8000, 1}), "wav", "wav", "", "pcm_mulaw", 8000, 1, 0.15},
      {"gsm", CompressedWavWiring({u"GSM 6.10", 8000, 1}), "wav", "wav", "", "gsm_ms", 8000, 1, 0.05},
      {"wma", CompressedWavWiring({u"Windows Media Audio V2", 44100, 2, 0, 16000}), "wav", "wav", "", "wmav2", 44100,
       2, 0.1},
      {"mp3", CompressedWavWiring({u"MPEG Layer-3", 44100, 2, 0, 16000}), "wav", "wav", "", "mp3", 44100, 2, 0.06},
      {"lame", CompressedWavWiring({u"LAME Audio Encoder", 44100, 2, 0, 16000}), "mp3", "mp3", "", "mp3", 44100, 2,
       0.06},
      {"avi-xvid", CompressedAviWiring(xvid, 0.75, {u"IMA ADPCM", 44100, 2}), "avi", "avi", "mpeg4", "adpcm_ima_wav",
       44100, 2, 0.1},
      {"avi-mp3", CompressedAviWiring(u"", -1, {u"MPEG Layer-3", 22050, 2, 0, 4000}), "avi", "avi", "rawvideo", "mp3",
       22050, 2, 0.06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Probe probe;
    ASSERT_NO_FATAL_FAILURE(RecordQvga(c.wiring, Folder() / (std::string("compressed-") + c.name + "." + c.extension),
                                       c.container, c.videoCodec, &probe));
    EXPECT_EQ(1, probe.audioStreams);
    EXPECT_EQ(c.audioCodec, probe.audio["codec_name"]);
    EXPECT_EQ(c.sampleRate, Number(probe.audio, "sample_rate"));
    EXPECT_EQ(c.channels, Number(probe.audio, "channels"));
    EXPECT_NEAR(60 * kNtscFrame, Number(probe.format, "duration"), kNtscFrame + c.durationSlack);
  }
}

// The categories hold the names the hosts look for, each binding to a filter; a format the
// compressor does not make is refused, and the video quality is in range and shows in the file.
TEST(RecordingFormats, CompressorCategoriesFormatsAndQuality) {
  CoInitialize(nullptr);
  for (const char16_t* name : {u"PCM", u"IMA ADPCM", u"Microsoft ADPCM", u"CCITT A-Law", u"CCITT u-Law", u"GSM 6.10",
                               u"Windows Media Audio V2", u"MPEG Layer-3"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, BindCompressor(CLSID_AudioCompressorCategory, name, filter.GetAddressOf()));
    ComPtr<IPin> out = recording_chain::PinOf(filter.Get(), PINDIR_OUTPUT, 0);
    auto config = recording_chain::Query<IAMStreamConfig>(out.Get());
    ASSERT_TRUE(config);
    int count = 0, size = 0;
    ASSERT_EQ(S_OK, config->GetNumberOfCapabilities(&count, &size));
    EXPECT_GT(count, 0);
    EXPECT_EQ(static_cast<int>(sizeof(AUDIO_STREAM_CONFIG_CAPS)), size);
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps{};
    EXPECT_EQ(S_FALSE, config->GetStreamCaps(count, &type, reinterpret_cast<BYTE*>(&caps)));
    ASSERT_EQ(S_OK, config->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)));
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wf->nSamplesPerSec, caps.MinimumSampleFrequency);
    EXPECT_EQ(S_OK, config->SetFormat(type));
    wf->nSamplesPerSec = 12345;  // no compressor makes this rate
    EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, config->SetFormat(type));
    DeleteMediaType(type);
  }
  ComPtr<IBaseFilter> missing;
  EXPECT_EQ(E_FAIL, BindCompressor(CLSID_AudioCompressorCategory, u"pcm", missing.GetAddressOf()));
  ComPtr<IBaseFilter> lame;
  EXPECT_EQ(S_OK, CreateRegisteredFilterByName(kLameAudioEncoderName, lame.GetAddressOf()));
  EXPECT_EQ(E_FAIL, CreateRegisteredFilterByName(u"lame audio encoder", missing.GetAddressOf()));

  ComPtr<IBaseFilter> video;
  ASSERT_EQ(S_OK, BindCompressor(CLSID_VideoCompressorCategory, kMpeg4VideoCompressorName, video.GetAddressOf()));
  auto compression =
      recording_chain::Query<IAMVideoCompression>(recording_chain::PinOf(video.Get(), PINDIR_OUTPUT, 0).Get());
  ASSERT_TRUE(compression);
  LONG capabilities = 0;
  double quality = 0;
  ASSERT_EQ(S_OK, compression->GetInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &quality, &capabilities));
  EXPECT_TRUE(capabilities & CompressionCaps_CanQuality);
  EXPECT_EQ(E_INVALIDARG, compression->put_Quality(1.5));
  EXPECT_EQ(S_OK, compression->put_Quality(-1));
  double now = 0;
  compression->get_Quality(&now);
  EXPECT_EQ(quality, now);

  // A lower quality gives a smaller video stream.
  std::map<double, uintmax_t> sizes;
  for (double q : {0.1, 1.0}) {
    RecordSourceFormat source;
    source.width = 320;
    source.height = 240;
    source.frames = 30;
    std::filesystem::path file = Folder() / ("quality-" + std::to_string(q) + ".avi");
    ASSERT_EQ(S_OK, RecordChain(source, CompressedAviWiring(kMpeg4VideoCompressorName, q, {u"PCM"}),
                                Utf8ToUtf16(file.string()))
                        .hr);
    EXPECT_EQ("mpeg4", ProbeFile(file).video["codec_name"]);
    sizes[q] = std::filesystem::file_size(file);
  }
  EXPECT_LT(sizes[0.1], sizes[1.0]);
}

// The MPEG-2 Encoder takes video on input 0 and PCM on input 1 and gives a program stream on
// output 0, as the analog time-shift graph wires it.
TEST(RecordingFormats, Mpeg2EncoderMakesAProgramStream) {
  ChainWiring wiring = [](IGraphBuilder* graph, IPin* video, IPin* audio, IPin** out) -> HRESULT {
    HRESULT hr = RegisterRecordingFilters();
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> encoder;
    if (FAILED(hr = recording_chain::CreateFilter(CLSID_CorvexaMpeg2Encoder, encoder.GetAddressOf()))) return hr;
    if (FAILED(hr = graph->AddFilter(encoder.Get(), kMpeg2EncoderName))) return hr;
    ComPtr<IPin> in0 = recording_chain::PinOf(encoder.Get(), PINDIR_INPUT, 0);
    ComPtr<IPin> in1 = recording_chain::PinOf(encoder.Get(), PINDIR_INPUT, 1);
    if (FAILED(hr = graph->ConnectDirect(video, in0.Get(), nullptr))) return hr;
    if (FAILED(hr = graph->ConnectDirect(audio, in1.Get(), nullptr))) return hr;
    *out = recording_chain::PinOf(encoder.Get(), PINDIR_OUTPUT, 0).Detach();
    return *out ? S_OK : E_FAIL;
  };
  RecordSourceFormat source;
  source.width = 720;
  source.height = 480;
  source.sampleRate = 48000;
  source.frames = 60;
  std::filesystem::path file = Folder() / "mpeg2encoder.mpg";
  ASSERT_EQ(S_OK, RecordChain(source, wiring, Utf8ToUtf16(file.string())).hr);
  Probe probe = ProbeFile(file);
  EXPECT_EQ("mpeg", probe.format["format_name"]);
  EXPECT_EQ("mpeg2video", probe.video["codec_name"]);
  EXPECT_EQ(720, Number(probe.video, "width"));
  EXPECT_EQ(480, Number(probe.video, "height"));
  EXPECT_EQ("mp2", probe.audio["codec_name"]);
  EXPECT_EQ(48000, Number(probe.audio, "sample_rate"));
  EXPECT_NEAR(60 * kNtscFrame, Number(probe.format, "duration"), kNtscFrame + 0.03);
  std::vector<BYTE> bytes = ReadFile(file);
  ASSERT_GT(bytes.size(), 2048u);
  EXPECT_EQ(0xBA, bytes[3]);  // an MPEG-2 pack header first
}

}  // namespace
