// A transport stream of at least 200 MB (made with ffmpeg on first use) through the media graph
// by `graphrun` (file source, MPEG-2 demultiplexer, a null renderer per PID), against ffmpeg's
// stream copy (`ffmpeg -i FILE -map 0 -c copy -f null -`) and `cat FILE`: each a whole process
// with its start-up, on the same file, run in turn round after round so that a busy moment of
// the machine falls on all three alike. The ratios printed are medians over the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace {

constexpr uintmax_t kMinimumBytes = 200ull * 1000 * 1000;
constexpr int kRounds = 5;

// One ffmpeg-made piece, repeated until the file passes 200 MB (packets stay whole).
const std::string& BigStream() {
  static std::string path = RepeatedFfmpegFile(
      "corvexa-bench-graph", ".ts",
      "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 "
      "-f lavfi -i testsrc=size=640x360:rate=25:duration=20 -f lavfi -i sine=frequency=880:duration=20 "
      "-map 0:v -map 1:a -map 2:v -map 3:a -c:v:0 mpeg2video -b:v:0 8M -c:a:0 mp2 -c:v:1 libx264 -preset ultrafast "
      "-b:v:1 2M -c:a:1 ac3 -program title=One:st=0:st=1 -program title=Two:st=2:st=3 -f mpegts",
      kMinimumBytes);
  return path;
}

struct Rounds {
  std::vector<double> graph, ffmpeg, cat;
} g_rounds;

void BM_WholeProcesses(benchmark::State& state) {
  const std::string& path = BigStream();
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  const std::string graphrun = Quoted(GRAPHRUN_PATH) + " " + Quoted(path) + " > /dev/null";
  const std::string ffmpeg =
      "ffmpeg -hide_banner -loglevel quiet -i " + Quoted(path) + " -map 0 -c copy -f null - > /dev/null 2>&1";
  const std::string cat = "cat " + Quoted(path) + " > /dev/null";
  TimeCommand(cat);  // the file into the page cache, as it is for every timed run after
  int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double g = TimeCommand(graphrun), f = TimeCommand(ffmpeg), c = TimeCommand(cat);
      if (g < 0 || f < 0 || c < 0) return state.SkipWithError("a command failed");
      g_rounds.graph.push_back(g);
      g_rounds.ffmpeg.push_back(f);
      g_rounds.cat.push_back(c);
    }
  }
  state.SetBytesProcessed(bytes * state.iterations() * kRounds);
  state.counters["graphrun_s"] = Median(g_rounds.graph);
  state.counters["ffmpeg_s"] = Median(g_rounds.ffmpeg);
  state.counters["cat_s"] = Median(g_rounds.cat);
}

BENCHMARK(BM_WholeProcesses)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const Rounds& r = g_rounds;
  if (r.graph.empty()) return 0;
  std::vector<double> toFfmpeg, toCat;
  for (size_t i = 0; i < r.graph.size(); ++i) {
    toFfmpeg.push_back(r.graph[i] / r.ffmpeg[i]);
    toCat.push_back(r.graph[i] / r.cat[i]);
  }
  std::printf("\nwhole processes, median of %zu alternating rounds: graphrun %.3f s, ffmpeg copy %.3f s, cat %.3f s\n",
              r.graph.size(), Median(r.graph), Median(r.ffmpeg), Median(r.cat));
  std::printf("graphrun / ffmpeg copy time = %.2f (median of the rounds' ratios)\n", Median(toFfmpeg));
  std::printf("graphrun / cat time         = %.2f (goal: at most 1.5)\n", Median(toCat));
  // Fastest broadcast rate (DVB-S2, about 10 MB/s); the goal is ten times that.
  double megabytes = static_cast<double>(std::filesystem::file_size(BigStream())) / 1e6;
  std::printf("graphrun MB/s / 10 MB/s (DVB-S2) = %.1f (goal: at least 10)\n", megabytes / Median(r.graph) / 10.0);
  return 0;
}
