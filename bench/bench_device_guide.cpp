// The control layer's guide pass: 10,000 and 30,000 events over 50 services (half DVB events,
// half ATSC events with an advisory) fetched from a device and sorted into the lists of their
// services, against a plain copy of the same records into 50 vectors. The last line prints the
// ratios; a pass must stay well under the thread's 1 s period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "player/device/control/controllayer.h"
#include "player/device/control/testing/fake_control_device.h"

using namespace KORVAN::CONTROL;
using namespace control_testing;

namespace {

constexpr int kServices = 50;

struct Rig {
  explicit Rig(int events) {
    home = std::filesystem::temp_directory_path() / ("bench-device-guide-" + std::to_string(events));
    std::filesystem::create_directories(home);
    source.cards = {{"one", "One", "One", 1u << 4}};
    ControlOptions options;
    options.cards = &source;
    options.creators = &creators;
    options.probe = &probe;
    layer = std::make_unique<Controllayer>(CString(home.string().c_str()), options);
    layer->LoadDevices();
    auto* device = static_cast<TracedDevice*>(layer->Device(0));
    device->sources = {{u"DVB-T", kInputDVBT, 1}};
    layer->SetInSource(0, kInputDVBT, 1);
    const int64_t now = ClockNow();
    std::vector<GuideEvent> guide;
    for (int i = 0; i < events; ++i)
      guide.push_back({1 + i % kServices, now + (i / kServices) * 600, now + (i / kServices) * 600 + 600,
                       i % 2 ? "An ATSC event title" : "A DVB event title"});
    device->SetGuide(guide);
    BaseProgramInfo program;
    program.tuning.frequency = 474000;
    program.servicetype = 1;
    program.serviceid = 1;
    layer->SetInChannel(0, program, 0);
    for (const GuideEvent& e : guide) {
      CEpgEntry entry;
      entry.title = CString(e.title.c_str());
      entry.start = CTime(e.start);
      entry.end = CTime(e.end);
      if (e.serviceId % 2 == 0) {
        CEpgAtscCAEntry advisory;
        advisory.ratingRegion = 1;
        advisory.pairs = {{0, 3}};
        entry.AddAdvisoryCopy(advisory);
      }
      records.push_back({e.serviceId, entry});
    }
  }
  size_t Pass() {
    layer->RunGuidePass(0);
    return records.size();
  }
  size_t Copy() {
    std::vector<std::vector<CEpgEntry>> lists(kServices + 1);
    for (const auto& [service, entry] : records) lists[static_cast<size_t>(service)].push_back(entry);
    benchmark::DoNotOptimize(lists.data());
    return records.size();
  }

  std::filesystem::path home;
  ScriptedSource source;
  DeviceCreators creators = TracedCreators();
  NoAccelerationProbe probe;
  std::unique_ptr<Controllayer> layer;
  std::vector<std::pair<int, CEpgEntry>> records;
};

// Left to the end of the process: the platform's tables the layer's teardown needs may be gone
// by the time static objects are destroyed.
Rig& TheRig(int events) {
  static Rig* small = new Rig(10000);
  static Rig* large = new Rig(30000);
  return events == 10000 ? *small : *large;
}

void BM_GuidePass(benchmark::State& state) {
  Rig& rig = TheRig(static_cast<int>(state.range(0)));
  size_t items = 0;
  for (auto _ : state) items += rig.Pass();
  state.SetItemsProcessed(static_cast<int64_t>(items));
}
BENCHMARK(BM_GuidePass)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state) {
  Rig& rig = TheRig(static_cast<int>(state.range(0)));
  size_t items = 0;
  for (auto _ : state) items += rig.Copy();
  state.SetItemsProcessed(static_cast<int64_t>(items));
}
BENCHMARK(BM_PlainCopy)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

struct RatioLine {
  RatioLine() {
    TheRig(10000);
  }
  // Passes alternate, so a busy machine slows both sides alike.
  ~RatioLine() {
    using Clock = std::chrono::steady_clock;
    for (int events : {10000, 30000}) {
      Rig& rig = TheRig(events);
      Clock::duration pass{}, copy{};
      for (int i = 0; i < 5; ++i) {
        auto a = Clock::now();
        rig.Pass();
        auto b = Clock::now();
        rig.Copy();
        auto c = Clock::now();
        pass += b - a;
        copy += c - b;
      }
      std::printf("Guide pass of %d events: %.1f ms a pass, ratio pass/plain copy %.2f\n", events,
                  std::chrono::duration<double, std::milli>(pass).count() / 5,
                  std::chrono::duration<double>(pass).count() / std::chrono::duration<double>(copy).count());
      std::error_code ignored;
      std::filesystem::remove_all(rig.home, ignored);
    }
  }
} ratioLine;

}  // namespace
