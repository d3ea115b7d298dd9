// What the drawing benchmarks share: seconds per operation recorded by name, the ratios between
// them printed when the program ends, and the copy of one frame that a paint is weighed against.
// Where a case records its thread's CPU time too, that ratio follows: on a loaded machine it
// stays near what a quiet one gives, when the wall-clock one does not.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BenchRatios {
 public:
  struct Ratio {
    const char* what;
    const char* numerator;
    const char* denominator;
  };
  explicit BenchRatios(std::vector<Ratio> ratios) : ratios_(std::move(ratios)) {}
  // Every recorded time but the denominator's against it, named "<key><suffix>".
  BenchRatios(std::string denominator, std::string suffix)
      : allAgainst_(std::move(denominator)), suffix_(std::move(suffix)) {}
  ~BenchRatios() {
    for (const Ratio& r : ratios_) {
      if (!seconds_.count(r.numerator) || !seconds_.count(r.denominator) || seconds_[r.denominator] <= 0) continue;
      std::printf("%s: %.2f", r.what, seconds_[r.numerator] / seconds_[r.denominator]);
      if (cpu_.count(r.numerator) && cpu_.count(r.denominator) && cpu_[r.denominator] > 0) {
        std::printf(" (thread CPU: %.2f)", cpu_[r.numerator] / cpu_[r.denominator]);
      }
      std::printf("\n");
    }
    if (!allAgainst_.empty() && seconds_.count(allAgainst_) && seconds_[allAgainst_] > 0) {
      for (const auto& [key, value] : seconds_) {
        if (key != allAgainst_) std::printf("%s%s: %.2f\n", key.c_str(), suffix_.c_str(), value / seconds_[allAgainst_]);
      }
    }
    for (const auto& [what, value] : counts_) std::printf("%s: %.0f\n", what.c_str(), value);
  }
  BenchRatios(const BenchRatios&) = delete;
  BenchRatios& operator=(const BenchRatios&) = delete;

  void Record(const std::string& key, double seconds, int64_t count) {
    seconds_[key] = seconds / static_cast<double>(count);
  }
  void Record(const std::string& key, std::chrono::steady_clock::duration elapsed, int64_t count) {
    Record(key, std::chrono::duration<double>(elapsed).count(), count);
  }
  // Wall-clock and thread CPU seconds of `count` operations.
  void Record(const std::string& key, double seconds, double cpuSeconds, int64_t count) {
    Record(key, seconds, count);
    cpu_[key] = cpuSeconds / static_cast<double>(count);
  }
  // A number printed after the ratios.
  void Count(const std::string& what, double value) { counts_[what] = value; }

 private:
  std::vector<Ratio> ratios_;
  std::string allAgainst_, suffix_;
  std::map<std::string, double> seconds_;
  std::map<std::string, double> cpu_;
  std::map<std::string, double> counts_;
};

inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall-clock and thread CPU time of what it times, added up over its laps.
class BenchStopwatch {
 public:
  void Start() {
    wallStart_ = std::chrono::steady_clock::now();
    cpuStart_ = ThreadCpuSeconds();
  }
  // The lap's wall-clock seconds.
  double Stop() {
    const double lap = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
    wall_ += lap;
    cpu_ += ThreadCpuSeconds() - cpuStart_;
    return lap;
  }
  void RecordInto(BenchRatios& ratios, const std::string& key, int64_t count) const {
    ratios.Record(key, wall_, cpu_, count);
  }

 private:
  std::chrono::steady_clock::time_point wallStart_;
  double cpuStart_ = 0, wall_ = 0, cpu_ = 0;
};

// One memcpy of a width x height x 4 frame per iteration, recorded as `key`.
inline void CopyFrames(benchmark::State& state, BenchRatios& ratios, int width, int height, const std::string& key) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  BenchStopwatch watch;
  watch.Start();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  watch.Stop();
  watch.RecordInto(ratios, key, state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
