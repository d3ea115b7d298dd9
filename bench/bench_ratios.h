// What the drawing benchmarks share: seconds per operation recorded by name, the ratios between
// them printed when the program ends, and the copy of one frame that a paint is weighed against.
#pragma once

#include <benchmark/benchmark.h>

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
      if (seconds_.count(r.numerator) && seconds_.count(r.denominator) && seconds_[r.denominator] > 0) {
        std::printf("%s: %.2f\n", r.what, seconds_[r.numerator] / seconds_[r.denominator]);
      }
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
  // A number printed after the ratios.
  void Count(const std::string& what, double value) { counts_[what] = value; }

 private:
  std::vector<Ratio> ratios_;
  std::string allAgainst_, suffix_;
  std::map<std::string, double> seconds_;
  std::map<std::string, double> counts_;
};

// One memcpy of a width x height x 4 frame per iteration, recorded as `key`.
inline void CopyFrames(benchmark::State& state, BenchRatios& ratios, int width, int height, const std::string& key) {
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::vector<unsigned char> from(bytes, 1), to(bytes);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  ratios.Record(key, std::chrono::steady_clock::now() - start, state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
