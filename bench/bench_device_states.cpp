// Starting a live picture through the device states (switch, parameters, mode start, run, and
// back to blank) against the same calls made straight on the graph object, on one traced graph
// object: the ratio is what the state machinery costs per mode start. A regression guard.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "player/device/device_state.h"
#include "player/device/preview_state.h"
#include "player/device/testing/fake_graph_objects.h"

using namespace KORVAN::DEVICE;

namespace {

std::map<std::string, double> g_nanoseconds;

CommParams Params() {
  CommParams p;
  p.SetInputType(5);
  p.m_bGraphAudio = 1;
  p.m_anColorValues = {50, 50, 0, 50, 10};
  p.m_nAspectRatioMode = 1;
  return p;
}

void BM_ThroughTheStates(benchmark::State& state) {
  auto graph = MakeComObject<device_testing::FakeDigitalGraph>();
  std::unique_ptr<TVDeviceState> current = std::make_unique<BlankState>();
  const CommParams params = Params();
  auto make = [&](INT id) -> std::unique_ptr<TVDeviceState> {
    if (id == kStatePreview) return std::make_unique<PreviewState>(graph.Get());
    return std::make_unique<BlankState>();
  };
  for (auto _ : state) {
    SwitchState(&current, kStatePreview, make);
    current->SetCommParams(params);
    current->CreateStateMode(0, 0, 0);
    current->ChangeAction(kActionRunning);
    SwitchState(&current, kStateBlank, make);
    graph->trace.calls.clear();
  }
}

void BM_StraightOnTheGraphObject(benchmark::State& state) {
  auto graph = MakeComObject<device_testing::FakeDigitalGraph>();
  const CommParams params = Params();
  for (auto _ : state) {
    graph->PreviewMode();
    ComPtr<ILiveControl> live;
    graph->GetInterface(IID_ILiveControl, reinterpret_cast<void**>(&live));
    live->SetAspectRatioMode(params.m_nAspectRatioMode);
    ComPtr<IBaseGraph> base;
    graph->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&base));
    base->Run();
    for (LONG i = 0; i < 5; ++i) live->SetColorControlValues(i, params.m_anColorValues[static_cast<size_t>(i)], 2);
    base->Stop();
    graph->CloseVideo();
    graph->trace.calls.clear();
  }
}

BENCHMARK(BM_ThroughTheStates);
BENCHMARK(BM_StraightOnTheGraphObject);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) g_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double states = g_nanoseconds["BM_ThroughTheStates"], straight = g_nanoseconds["BM_StraightOnTheGraphObject"];
  if (straight > 0) std::printf("\nmode start through the states / straight on the graph object = %.2f\n", states / straight);
  return 0;
}
