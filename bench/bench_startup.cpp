// Starting the player: process start to the main menu's first presented frame (the player's
// CORVEXA_STARTUP_REPORT hook) against a minimal SDL2 program presenting one frame of the same
// size, both through SDL's dummy video driver on a 1280x720 screen, runs alternated so that a
// busy moment of the machine falls on both alike. Printed: the medians, their ratio and the
// share of the player's time its start-up animation takes. Target: under 1 s.
// The home is set up first as a viewer's is after the set-up wizard: a start without a display
// makes the configuration and the device keys, and every device is then marked out of its first
// run, so no start asks the set-up question (a start that asks would wait on it for ever). A
// program that has not ended within a minute is killed and the round fails.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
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
#include <string_view>
#include <vector>

#include "platform/win32/registry.h"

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

constexpr int kLongestRunS = 60;

// Whether an environment entry sets one of `names`.
bool Sets(const char* entry, const std::vector<std::string>& names) {
  const std::string_view text(entry);
  for (const std::string& name : names)
    if (text.size() > name.size() && text.compare(0, name.size(), name) == 0 && text[name.size()] == '=') return true;
  return false;
}

// Starts `args` in `folder` with `env` in place of what this process has of those variables and
// `unset` taken away, waits for it (killing it after kLongestRunS), and reads the report it
// wrote; ms stays -1 when there is none.
Run Measure(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& report,
            const std::string& folder = {}, std::vector<std::string> unset = {}) {
  std::filesystem::remove(report);
  for (const std::string& e : env) unset.push_back(e.substr(0, e.find('=')));
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e)
    if (!Sets(*e, unset)) environment.emplace_back(*e);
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
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const long long started = NowNs();
  pid_t child = 0;
  Run run;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  bool ended = false;
  while (!ended && NowNs() - started < kLongestRunS * 1000000000LL) {
    ended = waitpid(child, &status, WNOHANG) == child;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    std::fprintf(stderr, "bench_startup: %s did not end within %d s\n", args[0].c_str(), kLongestRunS);
    return run;
  }
  std::ifstream in(report);
  long long presented = 0;
  if (in >> presented >> run.animationMs) run.ms = static_cast<double>(presented - started) / 1e6;
  return run;
}

// Every device key under `key` out of its first run, as the set-up wizard's end leaves it: a
// device's name is a device path whose backslashes nest its key, so the keys holding values are
// the devices'. The flag is a one-byte binary value. Returns how many were set.
int SettleDevices(HKEY key) {
  int settled = 0;
  WCHAR name[256];
  DWORD length = 256;
  if (RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    const BYTE no = 0;
    if (RegSetValueExW(key, u"IsFirstRun", 0, REG_BINARY, &no, 1) == ERROR_SUCCESS) ++settled;
  }
  for (DWORD index = 0;; ++index) {
    length = 256;
    if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_ALL_ACCESS, &child) != ERROR_SUCCESS) continue;
    settled += SettleDevices(child);
    RegCloseKey(child);
  }
  return settled;
}

// The devices of the store CORVEXA_HOME names.
int SettleDevices() {
  HKEY devices = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn\\Device", 0,
                    KEY_ALL_ACCESS, &devices) != ERROR_SUCCESS)
    return 0;
  const int settled = SettleDevices(devices);
  RegFlushKey(devices);
  RegCloseKey(devices);
  return settled;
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
  // A first start without a display makes the configuration and the device keys (and leaves its
  // menu picture in the home); the rounds measure the starts of a set-up home.
  Measure({PLAYER_PATH}, {"CORVEXA_HOME=" + home, "HOME=" + home, "XDG_RUNTIME_DIR=" + home + "/run"}, report, home,
          {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  setenv("CORVEXA_HOME", home.c_str(), 1);
  if (SettleDevices() == 0) {
    std::filesystem::remove_all(home);
    return state.SkipWithError("the first start made no device keys");
  }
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
