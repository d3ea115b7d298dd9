// Watching a programme: `tsplay FILE` against `ffplay -autoexit FILE`, both shown through SDL's
// dummy video driver (the same software path, no display to wait on) and its dummy sound, on the
// same streams made with ffmpeg: 1080p H.264 with AAC and anamorphic 576i MPEG-2 with MP2, each
// played at its own pace from start to end. Both show the picture on a window of the display's
// size (the dummy display is 1024x768), as a person's screen would. The CPU time (user + system)
// of each whole process is taken round after round in turn, so that a busy moment of the machine
// falls on both alike; the ratio printed is the median of the rounds' ratios, with tsplay's late
// drops beside it. Then live: each stream as the one multiplex of a virtual DVB-T
// card, paced by its PCR, watched for 60 s through the tuner (`tsplay --card 0`, ended by
// SIGTERM) against ffplay playing the file six times over: every picture must show. Last, the
// start-up on the 1080p card: process start to the first picture on the screen (tsplay's
// CORVEXA_STARTUP_REPORT moment) against ffplay's start to its first picture out of its
// filters (showinfo's first line) on the file the card plays from its start, runs alternated;
// printed: tsplay's time over ffplay's (goal: at most 1.3).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_files.h"

namespace {

constexpr int kRounds = 3;
constexpr double kSeconds = 10;
constexpr int kLiveSeconds = 60;
// SDL's dummy video driver reports a display of this size.
constexpr const char* kDisplayWidth = "1024";
constexpr const char* kDisplayHeight = "768";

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

// The tsplay measured: this build's, or CORVEXA_BENCH_TSPLAY's (another build's, to compare).
std::string TsplayPath() {
  const char* other = std::getenv("CORVEXA_BENCH_TSPLAY");
  return other && *other ? other : TSPLAY_PATH;
}

// CPU seconds the command and its children used; negative when it fails.
double CpuOfCommand(const std::string& command) {
  double before = ChildCpuSeconds();
  int rc = std::system(command.c_str());
  double used = ChildCpuSeconds() - before;
  return rc == 0 ? used : -1;
}

// The CPU time of a command that ends only when `timeout` sends it SIGTERM (exit 124); negative
// when it ends otherwise.
double CpuOfTimedCommand(const std::string& command) {
  double before = ChildCpuSeconds();
  int rc = std::system(command.c_str());
  double used = ChildCpuSeconds() - before;
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 124 ? used : -1;
}

const std::string kDrivers = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";

// tsplay with ARGUMENTS in a home of its own, on the display's size (its screen is the display and
// it fills it in the picture's shape); `environment` goes before it, `redirect` after.
std::string TsplayCommand(const std::string& home, const std::string& environment, const std::string& arguments,
                          const std::string& redirect) {
  return "env -u CORVEXA_SCREEN " + kDrivers + "CORVEXA_HOME=" + Quoted(home) + " HOME=" + Quoted(home) +
         " XDG_RUNTIME_DIR=" + Quoted(home) + " " + environment + Quoted(TsplayPath()) + " " + arguments + " " +
         redirect;
}

// A virtual DVB-T card in `home` whose one multiplex is `path`, paced by its PCR; the catalogue's path.
std::string LiveCatalogue(const std::string& home, const std::string& path) {
  const std::string catalogue = home + "/tuners.xml";
  std::ofstream out(catalogue);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VirtualTuners Paced=\"1\">\n"
      << "  <Card Name=\"Corvexa Virtual DVB-T\" CardId=\"110\" Standards=\"DVB-T\" Inputs=\"Antenna\">\n"
      << "    <Mux Standard=\"DVB-T\" Frequency=\"474000\" Bandwidth=\"8\" File=\"" << path
      << "\" Strength=\"82\" Quality=\"91\"/>\n  </Card>\n</VirtualTuners>\n";
  return catalogue;
}

struct Results {
  std::vector<double> tsplay, ffplay, ratio, dropped, shown;
};
std::map<std::string, Results> g_results;

// One round of tsplay (ended by SIGTERM when `timed`) against ffplay over `seconds` of video:
// both CPU times, their ratio and tsplay's own count of pictures from `log`. False when a player
// fails or tsplay shows nothing.
bool CpuRound(const std::string& tsplay, bool timed, const std::string& ffplay, const std::string& log,
              double seconds, Results& r) {
  const double ours = timed ? CpuOfTimedCommand(tsplay) : CpuOfCommand(tsplay), theirs = CpuOfCommand(ffplay);
  unsigned long long shown = 0, dropped = 0;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    std::sscanf(line.c_str(), "tsplay: %llu pictures shown, %llu late ones dropped", &shown, &dropped);
  if (ours < 0 || theirs <= 0 || shown == 0) return false;
  r.tsplay.push_back(ours / seconds);
  r.ffplay.push_back(theirs / seconds);
  r.ratio.push_back(ours / theirs);
  r.shown.push_back(static_cast<double>(shown));
  r.dropped.push_back(static_cast<double>(dropped));
  return true;
}

void BM_LiveTv(benchmark::State& state) {
  const Stream& stream = kStreams[state.range(0)];
  state.SetLabel(stream.name);
  const std::string path =
      RepeatedFfmpegFile(std::string("corvexa-bench-live-") + stream.name, ".ts", stream.ffmpegArguments, 1);
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  char folder[] = "/tmp/corvexa-live-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string home = folder, log = home + "/tsplay.log";
  // ffplay's window is made the display's size and fits the picture into it as tsplay does.
  const std::string tsplay = TsplayCommand(home, "", Quoted(path), "> /dev/null 2> " + Quoted(log));
  const std::string ffplay = "env " + kDrivers + "ffplay -hide_banner -loglevel quiet -autoexit -x " + kDisplayWidth +
                             " -y " + kDisplayHeight + " " + Quoted(path) + " > /dev/null 2>&1";
  Results& r = g_results[stream.name];
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      if (!CpuRound(tsplay, false, ffplay, log, kSeconds, r)) {
        std::system(("rm -rf " + Quoted(home)).c_str());
        return state.SkipWithError("a player failed");
      }
    }
  }
  std::system(("rm -rf " + Quoted(home)).c_str());
  state.counters["tsplay_cpu_per_s"] = Median(r.tsplay);
  state.counters["ffplay_cpu_per_s"] = Median(r.ffplay);
  state.counters["dropped"] = Median(r.dropped);
}
BENCHMARK(BM_LiveTv)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_LiveTuner(benchmark::State& state) {
  const Stream& stream = kStreams[state.range(0)];
  state.SetLabel(std::string(stream.name) + " live");
  const std::string path =
      RepeatedFfmpegFile(std::string("corvexa-bench-live-") + stream.name, ".ts", stream.ffmpegArguments, 1);
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  char folder[] = "/tmp/corvexa-live-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string home = folder, log = home + "/tsplay.log";
  const std::string seconds = std::to_string(kLiveSeconds);
  const std::string tsplay = TsplayCommand(
      home, "CORVEXA_VIRTUAL_TUNERS=" + Quoted(LiveCatalogue(home, path)) + " timeout -s TERM " + seconds + " ",
      "--card 0 --channel 0", "> /dev/null 2> " + Quoted(log));
  const std::string ffplay = "env " + kDrivers + "ffplay -hide_banner -loglevel quiet -autoexit -loop " +
                             std::to_string(kLiveSeconds / static_cast<int>(kSeconds)) + " -x " + kDisplayWidth +
                             " -y " + kDisplayHeight + " " + Quoted(path) + " > /dev/null 2>&1";
  Results& r = g_results[std::string(stream.name) + " live"];
  for (auto _ : state) {
    if (!CpuRound(tsplay, true, ffplay, log, kLiveSeconds, r)) {
      std::system(("rm -rf " + Quoted(home)).c_str());
      return state.SkipWithError("a player failed");
    }
  }
  std::system(("rm -rf " + Quoted(home)).c_str());
  state.counters["dropped"] = Median(r.dropped);
  state.counters["shown"] = Median(r.shown);
  // A stream the machine decodes in time loses no picture on the live line.
  if (*std::max_element(r.dropped.begin(), r.dropped.end()) > 0)
    state.SkipWithError("late pictures dropped on the live line");
}
BENCHMARK(BM_LiveTuner)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kStartRounds = 7;
std::vector<double> g_startTsplay, g_startFfplay, g_startRatio;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void BM_StartUp(benchmark::State& state) {
  const Stream& stream = kStreams[0];
  state.SetLabel(std::string(stream.name) + " live start-up");
  const std::string path =
      RepeatedFfmpegFile(std::string("corvexa-bench-live-") + stream.name, ".ts", stream.ffmpegArguments, 1);
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  char folder[] = "/tmp/corvexa-live-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string home = folder, report = home + "/first-picture";
  const std::string tsplay = TsplayCommand(home,
                                           "CORVEXA_VIRTUAL_TUNERS=" + Quoted(LiveCatalogue(home, path)) +
                                               " CORVEXA_STARTUP_REPORT=" + Quoted(report) + " ",
                                           "--card 0 --channel 0", "> /dev/null 2>&1");
  // Two seconds of the stream and out: its first picture's moment is read as it comes.
  const std::string ffplay = "env " + kDrivers + "ffplay -hide_banner -nostats -loglevel info -autoexit -t 2 -x " +
                             kDisplayWidth + " -y " + kDisplayHeight + " -vf showinfo " + Quoted(path) + " 2>&1";
  for (auto _ : state) {
    for (int round = 0; round < kStartRounds; ++round) {
      std::remove(report.c_str());
      const long long tsplayStart = MonotonicNs();
      const int rc = std::system(tsplay.c_str());
      long long shownAt = 0;
      std::ifstream in(report);
      in >> shownAt;
      const long long ffplayStart = MonotonicNs();
      long long ffplayAt = 0;
      if (FILE* pipe = popen(ffplay.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, pipe))
          if (!ffplayAt && std::strstr(line, "Parsed_showinfo") && std::strstr(line, " n:")) ffplayAt = MonotonicNs();
        pclose(pipe);
      }
      if (rc != 0 || shownAt <= tsplayStart || ffplayAt <= ffplayStart) {
        std::system(("rm -rf " + Quoted(home)).c_str());
        return state.SkipWithError("a player showed no picture");
      }
      const double ours = static_cast<double>(shownAt - tsplayStart) / 1e9;
      const double theirs = static_cast<double>(ffplayAt - ffplayStart) / 1e9;
      g_startTsplay.push_back(ours);
      g_startFfplay.push_back(theirs);
      g_startRatio.push_back(ours / theirs);
    }
  }
  std::system(("rm -rf " + Quoted(home)).c_str());
  state.counters["tsplay_s"] = Median(g_startTsplay);
  state.counters["ffplay_s"] = Median(g_startFfplay);
}
BENCHMARK(BM_StartUp)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nCPU per second of video, %d alternating rounds each, live one of %d s (min / median / max):\n",
              kRounds, kLiveSeconds);
  for (const auto& [name, r] : g_results) {
    if (r.ratio.empty()) continue;
    auto [low, high] = std::minmax_element(r.ratio.begin(), r.ratio.end());
    std::printf("%-16s tsplay %.3f s/s, ffplay %.3f s/s; tsplay / ffplay CPU = %.2f / %.2f / %.2f (goal: at most 1.0)\n",
                name.c_str(), Median(r.tsplay), Median(r.ffplay), *low, Median(r.ratio), *high);
    std::printf("%-16s tsplay showed %.0f pictures, dropped %.0f late (median; goal: 0)\n", name.c_str(),
                Median(r.shown), Median(r.dropped));
  }
  if (!g_startRatio.empty()) {
    auto [low, high] = std::minmax_element(g_startRatio.begin(), g_startRatio.end());
    std::printf("\nStart-up to the first picture on the live card, %d alternating rounds (min / median / max):\n"
                "tsplay %.3f s, ffplay %.3f s; tsplay / ffplay = %.2f / %.2f / %.2f (goal: at most 1.3)\n",
                kStartRounds, Median(g_startTsplay), Median(g_startFfplay), *low, Median(g_startRatio), *high);
  }
  return 0;
}
