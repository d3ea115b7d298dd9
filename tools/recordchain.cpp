// recordchain FORMAT [-t SECONDS] [-o FILE] [-s SPLIT_MB] [-a AUDIO_COMPRESSOR [-r RATE] [-c CHANNELS]]
//             [-v VIDEO_COMPRESSOR [-q QUALITY]]: records from the virtual analog card through the recording
// filters of FORMAT (mpeg1, mpeg2, vcd, svcd, dvd, mp3, mp4, avi, wav, asf) into FILE, unpaced;
// the MP4 multiplexer starts a new file each SPLIT_MB megabytes. AVI and WAV take an audio
// compressor by name (e.g. "IMA ADPCM", "ACM Wrapper", "LAME Audio Encoder") at a rate and
// channel count it offers, AVI a video compressor by name at a quality of 0 to 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/encoders/testing/compressor_record_chain.h"
#include "outside/encoders/testing/h264_record_chain.h"
#include "outside/encoders/testing/mpeg_record_chain.h"
#include "outside/encoders/testing/stock_record_chain.h"
#include "platform/dshow/record/record_outcome.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

namespace {

// These codes share a LONG with the MPEG record formats, so they must differ from each other and
// from every kFormat value used in the table below.
constexpr LONG kMp3 = -1;
constexpr LONG kMp4 = -2;
constexpr LONG kAvi = -3;
constexpr LONG kWav = -4;
constexpr LONG kAsf = -5;

// Ties the word typed on the command line to the code that main branches on. The extension serves
// only the default file name, so asf gives record-asf.wmv.
struct FormatRow {
  const char* name;
  LONG format;  // an MPEG record format, or kMp3
  const char* extension;
};
// A format that no earlier branch in main claims is handed to MpegRecordTemplate. A new row with a
// code of its own therefore needs its own branch there.
constexpr FormatRow kFormats[] = {
    {"mpeg1", kFormatMpeg1, "mpg"}, {"mpeg2", kFormatMpeg2, "mpg"}, {"vcd", kFormatVcd, "mpg"},
    {"svcd", kFormatSvcd, "mpg"},   {"dvd", kFormatDvd, "mpg"},     {"mp3", kMp3, "mp3"},
    {"mp4", kMp4, "mp4"},           {"avi", kAvi, "avi"},           {"wav", kWav, "wav"},
    {"asf", kAsf, "wmv"},
};

// Serves both the help option and the usage error. The defaults and ranges it quotes are set
// separately in main, so the two have to be changed together.
constexpr char kHelp[] =
    "recordchain: records the virtual analog card (moving colour bars with a frame counter and a 1 kHz\n"
    "tone), captured unpaced, through the recording filters of a format into a file.\n"
    "\n"
    "usage: recordchain FORMAT [-t SECONDS] [-o FILE] [-s SPLIT_MB] [-a AUDIO_COMPRESSOR [-r RATE] [-c CHANNELS]]\n"
    "                   [-v VIDEO_COMPRESSOR [-q QUALITY]] [--verbose]\n"
    "\n"
    "Record formats (FORMAT):\n"
    "  mpeg1, mpeg2, vcd, svcd, dvd  MPEG program streams (.mpg) at the format's own size and rates\n"
    "  mp3                           MPEG audio layer III (.mp3)\n"
    "  mp4                           H.264 and AAC in MP4 (.mp4); -s starts a new file each SPLIT_MB megabytes\n"
    "  avi                           AVI (.avi), raw or through -v and -a compressors\n"
    "  wav                           WAV (.wav), PCM or through an -a compressor\n"
    "  asf                           Windows Media, 640x480 and 44.1 kHz (.wmv)\n"
    "\n"
    "  -t SECONDS  recorded time (default 2)\n"
    "  -o FILE     the file (default record-FORMAT.EXT in the current folder)\n"
    "  -a NAME     AVI and WAV: an audio compressor by name (\"IMA ADPCM\", \"LAME Audio Encoder\" ...),\n"
    "              -r RATE and -c CHANNELS as it offers them\n"
    "  -v NAME     AVI: a video compressor by name (\"Xvid MPEG-4 Codec\" ...), -q QUALITY from 0 to 1\n"
    "  --verbose   also show the graph library's trace and the libraries' messages\n";

// Goes to stderr, which leaves stdout to the results; main passes the 2 on as the exit status.
int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  // Must come before the arguments are counted: it can change argc and argv, and a --verbose left
  // among the options would upset the name-and-value pairing below.
  QuietConsole(TakeVerbose(&argc, argv));
  if (argc < 2) return Usage();
  const FormatRow* row = nullptr;
  for (const FormatRow& r : kFormats)
    if (std::strcmp(argv[1], r.name) == 0) row = &r;
  // This call must not return, since row is dereferenced just below.
  if (!row) RefuseArguments(std::string("no record format \"") + argv[1] + "\"");
  double seconds = 2.0;
  LONG splitMB = 0;
  std::string file = std::string("record-") + row->name + "." + row->extension;
  AudioCompression audio;
  std::string videoCompressor;
  // Lies outside the 0 to 1 that -q accepts, so it marks a quality that was not given.
  double quality = -1;
  // After the program name and FORMAT, everything comes in pairs, so an odd remainder means that
  // the last option lacks its value. "mp3 -t 5 -o" makes argc 5, and 3 % 2 refuses "-o".
  if ((argc - 2) % 2) RefuseArguments(std::string(argv[argc - 1]) + " needs a value");
  // The word after an option is taken as its value whatever it looks like, and a repeated option
  // overrides the earlier one.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "-t") == 0) {
      // The lower bound keeps the rounded frame count from reaching zero at usual rates: 0.04 s is
      // one frame at 25 frames a second. The upper bound is one day.
      seconds = ArgDecimal("-t", argv[i + 1], 0.04, 86400);
    } else if (std::strcmp(argv[i], "-s") == 0) {
      // Only the MP4 branch reads this; other formats accept the option without effect.
      splitMB = ArgNumber("-s", argv[i + 1], 0, 1000000);
    } else if (std::strcmp(argv[i], "-o") == 0) {
      file = argv[i + 1];
    } else if (std::strcmp(argv[i], "-a") == 0) {
      audio.name = Utf8ToUtf16(argv[i + 1]);
    } else if (std::strcmp(argv[i], "-r") == 0) {
      audio.rate = static_cast<DWORD>(ArgNumber("-r", argv[i + 1], 1000, 192000));
    } else if (std::strcmp(argv[i], "-c") == 0) {
      audio.channels = static_cast<WORD>(ArgNumber("-c", argv[i + 1], 1, 8));
    } else if (std::strcmp(argv[i], "-v") == 0) {
      videoCompressor = argv[i + 1];
    } else if (std::strcmp(argv[i], "-q") == 0) {
      quality = ArgDecimal("-q", argv[i + 1], 0, 1);
    } else {
      return Usage();
    }
  }
  // Has to be worked out before the empty audio name is replaced by "PCM" below, or every AVI and
  // WAV would count as compressed. A rate or channel count alone does not count as compression.
  const bool compressed = !audio.name.empty() || !videoCompressor.empty();
  if (compressed && row->format != kAvi && row->format != kWav) RefuseArguments("compressors (-a, -v) are for avi and wav");
  RequireOutputFile(file);
  // With only a video compressor given, the compressed AVI wiring still takes an audio
  // description; this makes it plain PCM.
  if (audio.name.empty()) audio.name = u"PCM";
  // A rate without a channel count is taken as stereo. With no rate given, the channel count stays
  // as it was, 0 if -c is absent too.
  if (audio.rate != 0 && audio.channels == 0) audio.channels = 2;
  RecordingResult result;
  int64_t frames = 0;
  if (row->format == kMp4) {
    H264RecordRequest request;
    request.fileName = Utf8ToUtf16(file);
    request.splitMB = splitMB;
    // Prints each file name as it is reported, since a split recording can produce more files than
    // the one named in the closing line.
    request.callback = [](LPCWSTR name, void*) { std::printf("new file %s\n", Utf16ToUtf8(name).c_str()); };
    RecordSourceFormat source = H264SourceFormat(request, 0);
    // Multiplying the floating-point seconds first avoids an integer division of the rate. At
    // 30000/1001, 2 seconds make 59.94, rounded to 60 frames. The other branches count the same
    // way.
    frames = static_cast<int64_t>(std::llround(seconds * source.frameRateNum / source.frameRateDen));
    source.frames = frames;
    // The file name travels in the request inside the wiring, so this call takes none, unlike
    // RecordChain in the AVI, WAV and MP3 branches.
    result = RecordChainInto(source, H264Wiring(request), nullptr);
  } else if (row->format == kAvi || row->format == kWav) {
    // Raw pictures and PCM: a small picture keeps the uncompressed file small.
    RecordSourceFormat source;
    source.width = 320;
    source.height = 240;
    frames = static_cast<int64_t>(std::llround(seconds * source.frameRateNum / source.frameRateDen));
    source.frames = frames;
    ChainWiring wiring = row->format == kAvi ? AviWiring() : WavWiring();
    // Replaces the raw wiring chosen above. Size, rate and frame count of the source stay the same
    // either way.
    if (compressed)
      wiring = row->format == kAvi ? CompressedAviWiring(Utf8ToUtf16(videoCompressor), quality, audio)
                                   : CompressedWavWiring(audio);
    result = RecordChain(source, wiring, Utf8ToUtf16(file));
  } else if (row->format == kAsf) {
    // The version 8 system profile "for Local Area Network (768 Kbps)": 640 x 480, 44.1 kHz.
    RecordSourceFormat source;
    source.width = 640;
    source.height = 480;
    source.sampleRate = 44100;
    frames = static_cast<int64_t>(std::llround(seconds * source.frameRateNum / source.frameRateDen));
    source.frames = frames;
    // The height is passed from the source so that the wiring and the pictures cannot disagree.
    result = RecordChainInto(source, AsfWiring(SystemProfileId(0x80000, 1), Utf8ToUtf16(file), source.height), nullptr);
  } else if (row->format == kMp3) {
    RecordSourceFormat source;
    // Must equal the rate given to Mp3RecordSettings below, so that source and encoder settings
    // describe the same sound.
    source.sampleRate = 44100;
    frames = static_cast<int64_t>(std::llround(seconds * source.frameRateNum / source.frameRateDen));
    source.frames = frames;
    result = RecordChain(source, Mp3Wiring(Mp3RecordSettings(44100, 16, 2)), Utf8ToUtf16(file));
  } else {
    // The format's own values as the analog graph derives them for an NTSC card.
    MpegRecordParams params = MpegRecordTemplate(row->format);
    // This source is used only for its frame rate; the recording itself gets the params and the
    // frame count.
    RecordSourceFormat source = SourceFormatFor(params, 0);
    frames = static_cast<int64_t>(std::llround(seconds * source.frameRateNum / source.frameRateDen));
    result = RecordMpeg(params, Utf8ToUtf16(file), frames);
  }
  // Negative HRESULTs are failures; success codes other than S_OK pass as a finished recording.
  if (result.hr < 0) {
    // A nonzero completion code lets the failure be described from the code and its reason
    // together. Without one there is only the HRESULT, shown in words and in hexadecimal.
    if (result.completion) {
      RecordOutcome outcome;
      outcome.ended = true;
      outcome.code = result.completion;
      outcome.reason = result.hr;
      std::fprintf(stderr, "recordchain: recording into %s failed: %s\n", file.c_str(), RecordingFailureText(outcome).c_str());
    } else {
      std::fprintf(stderr, "recordchain: recording into %s failed: %s (0x%08X)\n", file.c_str(), HresultWords(result.hr),
                   static_cast<unsigned>(result.hr));
    }
    return 1;
  }
  // The number is the count computed from -t, not one read back from the file.
  std::printf("%s: %lld frames\n", file.c_str(), static_cast<long long>(frames));
  return 0;
}
