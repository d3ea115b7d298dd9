// Watching a programme: `tsplay FILE` against `ffplay -autoexit FILE`, both shown through SDL's
// dummy video driver (the same software path, no display to wait on) and its dummy sound, on the
// same streams made with ffmpeg: 1080p H.264 with AAC and anamorphic 576i MPEG-2 with MP2, each
// played at its own pace from start to end. The CPU time (user + system) of each whole process
// is taken round after round in turn, so that a busy moment of the machine falls on both alike;
// the ratio printed is the median of the rounds' ratios, with tsplay's late drops beside it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace {

constexpr int kRounds = 3;
constexpr double kSeconds = 10;

struct Stream {
  const char* name;
  const char* ffmpegArguments;
};

const Stream kStreams[] = {
    {"h264-1080p",
     "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 "
     "-c:v libx264 -preset veryfast -g 50 -b:v 8M -pix_fmt yuv420p -c:a aac -b:a 128k -f mpegts"},
    {"mpeg2-576i",
     "-f lavfi -i testsrc2=size=720x576:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 "
     "-c:v mpeg2video -b:v 4M -g 12 -aspect 16:9 -flags +ilme+ildct -c:a mp2 -b:a 192k -f mpegts"},
};

double ChildCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the command and its children used; negative when it fails.
double CpuOfCommand(const std::string& command) {
  double before = ChildCpuSeconds();
  int rc = std::system(command.c_str());
  double used = ChildCpuSeconds() - before;
  return rc == 0 ? used : -1;
}

struct Results {
  std::vector<double> tsplay, ffplay, ratio, dropped, shown;
};
std::map<std::string, Results> g_results;

void BM_LiveTv(benchmark::State& state) {
  const Stream& stream = kStreams[state.range(0)];
  state.SetLabel(stream.name);
  const std::string path =
      RepeatedFfmpegFile(std::string("corvexa-bench-live-") + stream.name, ".ts", stream.ffmpegArguments, 1);
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  char folder[] = "/tmp/corvexa-live-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string home = folder, log = home + "/tsplay.log";
  const std::string drivers = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
  // A 1920x1080 screen for both: tsplay fills it in the picture's shape, ffplay's window is made
  // that size and fits the picture into it the same way.
  const std::string tsplay = "env " + drivers + "CORVEXA_SCREEN=1920x1080 CORVEXA_HOME=" + Quoted(home) +
                             " HOME=" + Quoted(home) + " XDG_RUNTIME_DIR=" + Quoted(home) + " " +
                             Quoted(TSPLAY_PATH) + " " + Quoted(path) + " > /dev/null 2> " + Quoted(log);
  const std::string ffplay =
      "env " + drivers + "ffplay -hide_banner -loglevel quiet -autoexit -x 1920 -y 1080 " + Quoted(path) + " > /dev/null 2>&1";
  Results& r = g_results[stream.name];
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double ours = CpuOfCommand(tsplay), theirs = CpuOfCommand(ffplay);
      if (ours < 0 || theirs <= 0) {
        std::system(("rm -rf " + Quoted(home)).c_str());
        return state.SkipWithError("a player failed");
      }
      unsigned long long shown = 0, dropped = 0;
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);)
        std::sscanf(line.c_str(), "tsplay: %llu pictures shown, %llu late ones dropped", &shown, &dropped);
      r.tsplay.push_back(ours / kSeconds);
      r.ffplay.push_back(theirs / kSeconds);
      r.ratio.push_back(ours / theirs);
      r.shown.push_back(static_cast<double>(shown));
      r.dropped.push_back(static_cast<double>(dropped));
    }
  }
  std::system(("rm -rf " + Quoted(home)).c_str());
  state.counters["tsplay_cpu_per_s"] = Median(r.tsplay);
  state.counters["ffplay_cpu_per_s"] = Median(r.ffplay);
  state.counters["dropped"] = Median(r.dropped);
}
BENCHMARK(BM_LiveTv)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nCPU per second of video, %d alternating rounds each (min / median / max):\n", kRounds);
  for (const auto& [name, r] : g_results) {
    if (r.ratio.empty()) continue;
    auto [low, high] = std::minmax_element(r.ratio.begin(), r.ratio.end());
    std::printf("%-11s tsplay %.3f s/s, ffplay %.3f s/s; tsplay / ffplay CPU = %.2f / %.2f / %.2f (goal: at most 1.0)\n",
                name.c_str(), Median(r.tsplay), Median(r.ffplay), *low, Median(r.ratio), *high);
    std::printf("%-11s tsplay showed %.0f pictures, dropped %.0f late (median; goal: 0)\n", name.c_str(),
                Median(r.shown), Median(r.dropped));
  }
  return 0;
}
