// Starting the player: process start to the main menu's first presented frame (the player's
// CORVEXA_STARTUP_REPORT hook) against a minimal SDL2 program presenting one frame of the same
// size, both through SDL's dummy video driver on a 1280x720 screen, runs alternated so that a
// busy moment of the machine falls on both alike. Printed: the medians, their ratio and the
// share of the player's time its start-up animation takes. Target: under 1 s.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Run {
  double ms = -1;           // process start to the presented frame
  double animationMs = 0;  // the player's animation within it
};

// Starts `args` with `env` added, waits for it, and reads the report it wrote.
Run Measure(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& report) {
  std::filesystem::remove(report);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const long long started = NowNs();
  pid_t child = 0;
  Run run;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(child, &status, 0);
  std::ifstream in(report);
  long long presented = 0;
  if (in >> presented >> run.animationMs) run.ms = static_cast<double>(presented - started) / 1e6;
  return run;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_Startup(benchmark::State& state) {
  char folder[] = "/tmp/corvexa-startup-XXXXXX";
  if (!mkdtemp(folder)) return state.SkipWithError("no temporary folder");
  const std::string home = folder, report = home + "/report";
  std::filesystem::create_directories(home + "/run");
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
  const std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "CORVEXA_SCREEN=1280x720",
                                     "CORVEXA_HOME=" + home, "HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run",
                                     "CORVEXA_STARTUP_REPORT=" + report};
  // A first start makes the configuration and the device keys; the rounds measure later starts.
  Measure({PLAYER_PATH}, env, report);
  std::vector<double> player, sdl, animation;
  for (auto _ : state) {
    const Run ours = Measure({PLAYER_PATH}, env, report);
    const Run least = Measure({SDL_PROGRAM_PATH, "1280", "720", report}, env, report);
    if (ours.ms < 0 || least.ms < 0) {
      state.SkipWithError("a program did not report its frame");
      break;
    }
    player.push_back(ours.ms);
    sdl.push_back(least.ms);
    animation.push_back(ours.animationMs);
  }
  std::filesystem::remove_all(home);
  if (player.empty()) return;
  const double p = Median(player), s = Median(sdl), a = Median(animation);
  state.counters["player_ms"] = p;
  state.counters["sdl_ms"] = s;
  state.counters["ratio"] = s > 0 ? p / s : 0;
  state.counters["animation_share"] = p > 0 ? a / p : 0;
  std::printf("start to main menu: player %.1f ms, minimal SDL2 program %.1f ms, ratio %.1f, animation %.1f ms "
              "(%.0f%% of the player's)%s\n",
              p, s, s > 0 ? p / s : 0, a, p > 0 ? 100 * a / p : 0, p < 1000 ? "" : "  -- over the 1 s target");
}
BENCHMARK(BM_Startup)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
