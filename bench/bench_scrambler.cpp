// Scrambler throughput on a 64 MB buffer against memcpy of the same buffer, in one run; the
// last line prints the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/utf.h"
#include "player/base/scrambler.h"

namespace {

constexpr size_t kBufferSize = 64u << 20;

std::vector<BYTE>& Input() {
  static std::vector<BYTE> buffer = [] {
    std::vector<BYTE> bytes(kBufferSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 131 + (i >> 9));
    return bytes;
  }();
  return buffer;
}

std::vector<BYTE>& Output() {
  static std::vector<BYTE> buffer(kBufferSize);
  return buffer;
}

// What a file run does, without the file: key, state, then 256-byte chunks.
void Encipher(const BYTE* in, BYTE* out, size_t size) {
  static const std::string key = Utf16ToUtf8(kScramblerKey);
  BYTE expanded[256];
  BYTE state[256];
  ExpandScrambleKey(expanded, 256, reinterpret_cast<const BYTE*>(key.data()), static_cast<int>(key.size()));
  ScrambleKeySchedule(expanded, state, 256);
  for (size_t offset = 0; offset < size; offset += kScrambleChunkSize) {
    const int n = static_cast<int>(std::min<size_t>(kScrambleChunkSize, size - offset));
    ScrambleBlock(in + offset, out + offset, state, kScramblerInitialChain, n, kScrambleEncipher);
  }
}

void Copy(const BYTE* in, BYTE* out, size_t size) { std::memcpy(out, in, size); }

template <void (*Run)(const BYTE*, BYTE*, size_t)>
void BM_Buffer(benchmark::State& state) {
  const BYTE* in = Input().data();
  BYTE* out = Output().data();
  for (auto _ : state) {
    Run(in, out, kBufferSize);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBufferSize));
}
BENCHMARK(BM_Buffer<Encipher>)->Name("scrambler_64MB")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Buffer<Copy>)->Name("memcpy_64MB")->Unit(benchmark::kMillisecond);

double MegabytesPerSecond(void (*run)(const BYTE*, BYTE*, size_t)) {
  const auto start = std::chrono::steady_clock::now();
  run(Input().data(), Output().data(), kBufferSize);
  benchmark::ClobberMemory();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(kBufferSize) / (1024.0 * 1024.0) / seconds;
}

struct RatioLine {
  // Made first so the buffers outlive the destructor below.
  RatioLine() {
    Input();
    Output();
  }
  ~RatioLine() {
    // Best of interleaved rounds, so frequency changes hit both sides alike.
    double scrambler = 0;
    double copy = 0;
    for (int round = 0; round < 3; ++round) {
      scrambler = std::max(scrambler, MegabytesPerSecond(Encipher));
      copy = std::max(copy, MegabytesPerSecond(Copy));
    }
    std::printf("64 MB buffer: scrambler %.1f MB/s, memcpy %.1f MB/s, ratio memcpy/scrambler %.1f\n", scrambler,
                copy, copy / scrambler);
  }
} ratioLine;

}  // namespace
