// Cost of a disabled debug call and throughput of enabled lines (1 and 8 threads).
#include <benchmark/benchmark.h>

#include "platform/win32/debug.h"
#include "player/base/log_tracker.h"

using namespace KORVAN::LOG;

namespace {
// The sink discards its text, so the timings hold the logger's own work and no output device.
NamedLogger* Setup(int level) {
  SetDebugOutputSink([](std::u16string_view) {});
  InitConsoleLogging(level, u"");
  return GetLogger(u"Bench");
}
}  // namespace

static void BM_DisabledDebugCall(benchmark::State& state) {
  NamedLogger* logger = Setup(2);
  for (auto _ : state) LogDebug(logger, u"[Debug][%s] value %d\n", u"Bench", 42);
}
BENCHMARK(BM_DisabledDebugCall);

static void BM_EnabledInfoLine(benchmark::State& state) {
  // Shared by the threads of a run. Thread 0 assigns it before the loop, and the library's barrier
  // at loop start holds the others until then.
  static NamedLogger* logger = nullptr;
  if (state.thread_index() == 0) logger = Setup(2);
  for (auto _ : state) LogInfo(logger, u"[Info][%s] channel %d at %d kHz\n", u"Bench", 7, 474000);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnabledInfoLine)->Threads(1)->Threads(8)->UseRealTime();
