// The DVD chain (720x480 YUY2 at 29.97, MPEG-2 at 6000 kbit/s constant, GOP 15 with two B
// pictures, closed; MP2 at 224 kbit/s; DVD packs) from the unpaced virtual analog card into a file,
// against ffmpeg encoding the very frames and samples the card makes (dumped once to raw
// files) with the same settings, single-threaded like our encoders. Rounds alternate ours and
// ffmpeg's, so that a busy moment of the machine falls on both alike; printed: the CPU time (user
// + system) of our chain (card included) over ffmpeg's, min / median / max (goal: at most 1.1),
// and the speed ratio of the medians (goal: at least 0.8).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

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

constexpr int kRounds = 5;
std::vector<double> g_ours, g_ffmpeg, g_oursCpu, g_ffmpegCpu, g_cpuRatio;

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ffprobe's count of the video pictures in `file` ("?" when it cannot read it).
std::string ProbedPictures(const std::string& file) {
  const std::string command = "ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + file + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[64];
    while (std::fgets(line, sizeof line, pipe)) out += line;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out.empty() ? "?" : out;
}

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

void BM_DvdChainAgainstFfmpeg(benchmark::State& state) {
  if (!RawFiles()) return state.SkipWithError("no raw frames");
  MpegRecordParams params = MpegRecordTemplate(kFormatDvd);
  const std::string dir = scratch.path.string();
  const std::string command =
      "ffmpeg -hide_banner -loglevel error -y -threads 1"
      " -f rawvideo -pix_fmt yuyv422 -s 720x480 -framerate 30000/1001 -i '" + dir + "/video.yuv'"
      " -f s16le -ar 48000 -ac 2 -i '" + dir + "/audio.pcm'"
      " -c:v mpeg2video -threads 1 -b:v 6000k -minrate 6000k -maxrate 6000k -bufsize 1835008"
      " -g 15 -bf 2 -flags +cgop -sc_threshold 1000000000"
      " -c:a mp2 -b:a 224k -f dvd -packetsize 2048 '" + dir + "/ffmpeg.mpg' 2>/dev/null";
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double cpu = CpuSeconds(RUSAGE_SELF);
      auto start = std::chrono::steady_clock::now();
      RecordingResult result = RecordMpeg(params, Utf8ToUtf16((scratch.path / "ours.mpg").string()), kFrames);
      double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      double oursCpu = CpuSeconds(RUSAGE_SELF) - cpu;
      cpu = CpuSeconds(RUSAGE_CHILDREN);
      start = std::chrono::steady_clock::now();
      int rc = std::system(command.c_str());
      double ffmpeg = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      double ffmpegCpu = CpuSeconds(RUSAGE_CHILDREN) - cpu;
      if (result.hr < 0 || rc != 0 || ffmpegCpu <= 0) return state.SkipWithError("a recording failed");
      g_ours.push_back(ours);
      g_ffmpeg.push_back(ffmpeg);
      g_oursCpu.push_back(oursCpu);
      g_ffmpegCpu.push_back(ffmpegCpu);
      g_cpuRatio.push_back(oursCpu / ffmpegCpu);
    }
  }
  // The same work on both sides: as many pictures, files of about one size.
  for (const char* name : {"ours.mpg", "ffmpeg.mpg"}) {
    const std::string file = dir + "/" + name;
    std::printf("%s: %s pictures, %lld bytes\n", name, ProbedPictures(file).c_str(),
                static_cast<long long>(std::filesystem::file_size(file)));
  }
  state.counters["ours_cpu_s"] = MedianOf(g_oursCpu);
  state.counters["ffmpeg_cpu_s"] = MedianOf(g_ffmpegCpu);
}

BENCHMARK(BM_DvdChainAgainstFfmpeg)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_cpuRatio.empty()) {
    auto [low, high] = std::minmax_element(g_cpuRatio.begin(), g_cpuRatio.end());
    std::printf("\nDVD chain against ffmpeg, %lld frames, %d alternating rounds:\n"
                "CPU ours %.2f s, ffmpeg %.2f s; ours / ffmpeg = %.2f / %.2f / %.2f (min / median / max; goal: at most 1.1)\n"
                "time ours %.2f s, ffmpeg %.2f s: speed ratio %.2f (goal: at least 0.8)\n",
                static_cast<long long>(kFrames), kRounds, MedianOf(g_oursCpu), MedianOf(g_ffmpegCpu), *low,
                MedianOf(g_cpuRatio), *high, MedianOf(g_ours), MedianOf(g_ffmpeg), MedianOf(g_ffmpeg) / MedianOf(g_ours));
  }
  return 0;
}
