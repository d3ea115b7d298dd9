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

namespace {

constexpr uintmax_t kMinimumBytes = 200ull * 1000 * 1000;
constexpr int kRounds = 5;

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// One ffmpeg-made piece, repeated until the file passes 200 MB (packets stay whole).
const std::string& BigStream() {
  static std::string path = [] {
    std::string big = TempFolder() + "/corvexa-bench-graph.ts";
    std::error_code ec;
    if (std::filesystem::exists(big, ec) && std::filesystem::file_size(big, ec) >= kMinimumBytes) return big;
    std::string piece = TempFolder() + "/corvexa-bench-graph-piece.ts";
    std::string make =
        "ffmpeg -hide_banner -loglevel error -y "
        "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 "
        "-f lavfi -i testsrc=size=640x360:rate=25:duration=20 -f lavfi -i sine=frequency=880:duration=20 "
        "-map 0:v -map 1:a -map 2:v -map 3:a -c:v:0 mpeg2video -b:v:0 8M -c:a:0 mp2 -c:v:1 libx264 -preset ultrafast "
        "-b:v:1 2M -c:a:1 ac3 -program title=One:st=0:st=1 -program title=Two:st=2:st=3 -f mpegts " +
        Quoted(piece);
    if (std::system(make.c_str()) != 0) return std::string();
    std::FILE* in = std::fopen(piece.c_str(), "rb");
    std::FILE* out = std::fopen(big.c_str(), "wb");
    if (!in || !out) return std::string();
    std::vector<char> data(std::filesystem::file_size(piece));
    size_t got = std::fread(data.data(), 1, data.size(), in);
    std::fclose(in);
    uintmax_t written = 0;
    while (written < kMinimumBytes) written += std::fwrite(data.data(), 1, got, out);
    std::fclose(out);
    std::filesystem::remove(piece, ec);
    return big;
  }();
  return path;
}

// Seconds a command takes as a whole process; negative when it fails.
double TimeCommand(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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
