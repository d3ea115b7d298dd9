// Starting a live picture through the device states (ChangeState2, SetCommParams,
// CreateStateMode, ChangeAction 2, back to blank) against the broker object's own PreviewMode and
// Run (then Stop and CloseVideo) on the same card: the graph library's analog object on the
// virtual analog card, reached through the broker as the player reaches it. The ratio is what the
// state machinery costs per mode start. A regression guard.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/com/comptr.h"
#include "platform/testing/process_home.h"
#include "platform/udev/device_tree.h"
#include "player/device/testing/broker_graph_rig.h"

using namespace KORVAN::DEVICE;

namespace {

std::map<std::string, double> g_nanoseconds;
std::unique_ptr<device_testing::BrokerGraphDevice> g_device;

CommParams Params() {
  CommParams p;
  p.SetInputType(1);
  p.m_bIs525Line = 1;
  p.m_bGraphAudio = 1;
  p.m_anColorValues = {128, 128, 0, 128, 0};
  p.m_nAspectRatioMode = 1;
  return p;
}

void BM_ThroughTheStates(benchmark::State& state) {
  const CommParams params = Params();
  for (auto _ : state) {
    g_device->ChangeState2(kStatePreview);
    g_device->GetCurrentState()->SetCommParams(params);
    g_device->GetCurrentState()->CreateStateMode(0, 0, 1);
    g_device->ChangeAction(kActionRunning);
    g_device->ChangeState2(kStateBlank);
  }
}

void BM_StraightOnTheBrokerObject(benchmark::State& state) {
  const CommParams params = Params();
  IGraphMasterAnalogGraph* graph = g_device->analog;
  for (auto _ : state) {
    graph->PreviewMode(params.m_nInputType, 1, params.m_bIs525Line, params.m_bGraphAudio);
    ComPtr<IBaseGraph> base;
    graph->GetInterface(IID_IBaseGraph, reinterpret_cast<void**>(&base));
    base->Run();
    base->Stop();
    graph->CloseVideo();
  }
}

BENCHMARK(BM_ThroughTheStates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StraightOnTheBrokerObject)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) g_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  MakeProcessHome("bench-device-states");
  setenv("CORVEXA_HEADLESS", "1", 1);
  setenv("CORVEXA_TESSERA_MODULE", TESSERA_MODULE, 0);
  FakeDeviceTree tree;  // the virtual cards only
  InstallDeviceTree(&tree);
  device_testing::RegisterBrokerStandIns();
  const std::string failed = device_testing::RegisterGraphLibrary(Q410GRAPH_MODULE);
  if (!failed.empty()) {
    std::fprintf(stderr, "bench_device_states: %s\n", failed.c_str());
    return 1;
  }
  g_device = device_testing::MakeBrokerGraphDevice(true);
  if (!g_device || !g_device->DeviceInitial(TRUE)) {
    std::fprintf(stderr, "bench_device_states: no analog card from the broker\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  g_device.reset();
  const double states = g_nanoseconds["BM_ThroughTheStates"], straight = g_nanoseconds["BM_StraightOnTheBrokerObject"];
  if (straight > 0)
    std::printf("\nmode start through the states / the broker object's PreviewMode and Run = %.2f\n", states / straight);
  return 0;
}
