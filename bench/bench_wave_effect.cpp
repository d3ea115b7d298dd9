// The Wave Effect's work on 10 s of 48 kHz stereo PCM in 1200-frame blocks (as the filter gets
// them), equaliser on all ten bands and analyser on, with a spectrum read per block, against a
// plain copy of the same blocks. The last line prints both as multiples of real time and their
// ratio; the goal is at least 100 times real time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <vector>

#include "outside/waveeffect/wave_effect_processor.h"

namespace {

constexpr int kRate = 48000;
constexpr size_t kFrames = 10 * kRate;
constexpr size_t kBlock = 1200;

const std::vector<int16_t>& Input() {
  static const std::vector<int16_t> samples = [] {
    std::vector<int16_t> s(kFrames * 2);
    for (size_t n = 0; n < kFrames; ++n) {
      const double t = double(n) / kRate;
      const double v = 0.3 * std::sin(2 * std::numbers::pi * 440 * t) + 0.2 * std::sin(2 * std::numbers::pi * 5000 * t);
      s[2 * n] = s[2 * n + 1] = static_cast<int16_t>(v * 32767);
    }
    return s;
  }();
  return samples;
}

std::vector<int16_t>& Work() {
  static std::vector<int16_t> work(kFrames * 2);
  return work;
}

void Effect(WaveEffectProcessor& p) {
  auto& work = Work();
  std::memcpy(work.data(), Input().data(), work.size() * 2);  // the filter works on the sample in place
  for (size_t at = 0; at < kFrames; at += kBlock) {
    p.Process(work.data() + at * 2, kBlock);
    benchmark::DoNotOptimize(p.Spectrum());
  }
}

void Copy() {
  auto& work = Work();
  for (size_t at = 0; at < kFrames; at += kBlock)
    std::memcpy(work.data() + at * 2, Input().data() + at * 2, kBlock * 4);
}

WaveEffectProcessor Configured() {
  WaveEffectProcessor p;
  p.SetFormat(kRate, 2);
  const float gains[10] = {6, 4, 2, -2, -4, 3, 5, -6, 2, 1};
  p.SetEqualizer(true, gains);
  p.SetAnalyser(true);
  return p;
}

void BM_WaveEffect(benchmark::State& state) {
  auto p = Configured();
  for (auto _ : state) {
    Effect(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
}
void BM_Copy(benchmark::State& state) {
  for (auto _ : state) {
    Copy();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kFrames));
}
BENCHMARK(BM_WaveEffect)->Name("wave_effect_10s_48k_stereo")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Name("copy_10s_48k_stereo")->Unit(benchmark::kMillisecond);

template <class F>
double FramesPerSecond(F run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  benchmark::ClobberMemory();
  return double(kFrames) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct RatioLine {
  RatioLine() {
    Input();
    Work();
  }
  ~RatioLine() {
    auto p = Configured();
    double effect = 0, copy = 0;
    for (int round = 0; round < 3; ++round) {
      effect = std::max(effect, FramesPerSecond([&] { Effect(p); }));
      copy = std::max(copy, FramesPerSecond(Copy));
    }
    std::printf("48 kHz stereo: wave effect %.0f x real time, copy %.0f x real time, ratio copy/effect %.1f\n",
                effect / kRate, copy / kRate, copy / effect);
  }
} ratioLine;

}  // namespace
