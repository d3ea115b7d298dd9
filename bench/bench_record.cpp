// The DVD chain (720x480 YUY2 at 29.97, MPEG-2 at 6000 kbit/s constant, GOP 15 with two B
// pictures, closed; MP2 at 224 kbit/s; DVD packs) from the unpaced virtual analog card into a file,
// against ffmpeg encoding the very frames and samples the card makes (dumped once to raw
// files) with the same settings, single-threaded like our encoders. One run each; the ratio
// of their speeds is printed (goal: at least 0.8).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "outside/encoders/testing/mpeg_record_chain.h"
#include "platform/win32/utf.h"

namespace {

constexpr int64_t kFrames = 300;  // ten seconds

struct ScratchFolder {
  ScratchFolder()
      : path(std::filesystem::temp_directory_path() / ("bench-record-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};
ScratchFolder scratch;

std::map<std::string, double> g_seconds;

// One of the source's pins straight into a file.
ChainWiring RawPin(bool video) {
  return [video](IGraphBuilder*, IPin* videoPin, IPin* audioPin, IPin** out) -> HRESULT {
    *out = video ? videoPin : audioPin;
    (*out)->AddRef();
    return S_OK;
  };
}

// The raw frames and samples of the card, made once.
bool RawFiles() {
  static const bool made = [] {
    RecordSourceFormat format = SourceFormatFor(MpegRecordTemplate(kFormatDvd), kFrames);
    return RecordChain(format, RawPin(true), Utf8ToUtf16((scratch.path / "video.yuv").string())).hr >= 0 &&
           RecordChain(format, RawPin(false), Utf8ToUtf16((scratch.path / "audio.pcm").string())).hr >= 0;
  }();
  return made;
}

void BM_DvdChain(benchmark::State& state) {
  MpegRecordParams params = MpegRecordTemplate(kFormatDvd);
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    RecordingResult result = RecordMpeg(params, Utf8ToUtf16((scratch.path / "ours.mpg").string()), kFrames);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.hr < 0) state.SkipWithError("recording failed");
  }
  g_seconds["ours"] = seconds / static_cast<double>(state.iterations());
  state.counters["frames/s"] = static_cast<double>(kFrames) * static_cast<double>(state.iterations()) / seconds;
}

void BM_FfmpegDvd(benchmark::State& state) {
  if (!RawFiles()) return state.SkipWithError("no raw frames");
  const std::string dir = scratch.path.string();
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -threads 1"
      " -f rawvideo -pix_fmt yuyv422 -s 720x480 -framerate 30000/1001 -i '" + dir + "/video.yuv'"
      " -f s16le -ar 48000 -ac 2 -i '" + dir + "/audio.pcm'"
      " -c:v mpeg2video -threads 1 -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 1835008"
      " -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000"
      " -c:a mp2 -b:a 224k -f dvd -packetsize 2048 '" + dir + "/ffmpeg.mpg' 2>/dev/null";
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) state.SkipWithError("ffmpeg failed");
  }
  g_seconds["ffmpeg"] = seconds / static_cast<double>(state.iterations());
  state.counters["frames/s"] = static_cast<double>(kFrames) * static_cast<double>(state.iterations()) / seconds;
}

BENCHMARK(BM_DvdChain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FfmpegDvd)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double ours = g_seconds["ours"], ffmpeg = g_seconds["ffmpeg"];
  if (ours > 0 && ffmpeg > 0)
    std::printf("\nDVD chain %.2f s, ffmpeg %.2f s for %lld frames: speed ratio %.2f (goal: at least 0.8)\n", ours,
                ffmpeg, static_cast<long long>(kFrames), ffmpeg / ours);
  return 0;
}
