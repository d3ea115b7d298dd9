// A typical log line formatted by FormatA (our conventions) and by the C library's snprintf on
// the equivalent narrow format, in one run; the last line prints the time ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/win32/format.h"

namespace {

constexpr const char* kOurs = "[DTV][SetProgram][ENTRY]: Frequency=%d SID=%d Name=%s Range=0x%08X Level=%.2f dB";
constexpr const char* kLibc = "[DTV][SetProgram][ENTRY]: Frequency=%d SID=%d Name=%s Range=0x%08X Level=%.2f dB";

std::string formatOurs(int i) {
  return FormatA(kOurs, 474000 + i, 1025, "Das Erste HD", 0xBEEFu + static_cast<unsigned>(i), -61.25 + i);
}

std::string formatLibc(int i) {
  char buffer[256];
  const int n = std::snprintf(buffer, sizeof buffer, kLibc, 474000 + i, 1025, "Das Erste HD",
                              0xBEEFu + static_cast<unsigned>(i), -61.25 + i);
  return std::string(buffer, static_cast<size_t>(n));
}

template <std::string (*Format)(int)>
void BM_LogLine(benchmark::State& state) {
  int i = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string line = Format(i++ & 1023);
    bytes += line.size();
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLine<formatOurs>)->Name("FormatA_log_line");
BENCHMARK(BM_LogLine<formatLibc>)->Name("snprintf_log_line");

// Nanoseconds per line over a fixed run, for the ratio line printed at exit.
double nanosecondsPerLine(std::string (*format)(int)) {
  constexpr int kLines = 200000;
  size_t sink = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i) sink += format(i & 1023).size();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double, std::nano>(elapsed).count() / kLines;
}

struct RatioLine {
  ~RatioLine() {
    if (formatOurs(1) != formatLibc(1)) std::printf("warning: the two outputs differ\n");
    // Best of interleaved rounds, so frequency changes hit both sides alike.
    double ours = 1e300;
    double libc = 1e300;
    for (int round = 0; round < 5; ++round) {
      ours = std::min(ours, nanosecondsPerLine(formatOurs));
      libc = std::min(libc, nanosecondsPerLine(formatLibc));
    }
    std::printf("log line: FormatA %.1f ns, snprintf %.1f ns, ratio FormatA/snprintf %.2f\n", ours, libc,
                ours / libc);
  }
} ratioLine;

}  // namespace
