// The program import in mode 1 (a service already in the list replaced in place, others added)
// of N television services into a list that already holds every other one of them, at 2,000 and
// at 16,000 services. The last line prints the time per service at each size and their ratio: a
// duplicate check that went through the list for each service grows with the list and leaves
// the ratio near 8; one lookup per service keeps it near 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/data/program_infos.h"
#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/import/program_import.h"
#include "player/pages/scan/import/satellite_import.h"

namespace {

using KORVAN::PROGRAM::ProgramInfos;

constexpr int kSmall = 2000;
constexpr int kLarge = 16000;

std::vector<OrbitabImportSatellite> Services(int count, int every) {
  std::vector<OrbitabImportSatellite> satellites(1);
  satellites[0].name = u"Astra 19.2E";
  for (int i = 0; i < count; i += every) {
    OrbitabImportRecord record;
    record.kind = kOrbitabService;
    record.serviceKind = kOrbitabTelevision;
    record.frequencyKHz = 10700000 + i / 8 * 1000;
    record.polarisation = 1 + i % 2;
    record.symbolRate = 27500;
    record.serviceId = i + 1;
    record.name = CString(("S" + std::to_string(i + 1)).c_str());
    satellites[0].records.push_back(record);
  }
  return satellites;
}

ProgramImportSettings Settings(int mode) {
  ProgramImportSettings settings;
  settings.mode = mode;
  settings.connectType = 1;
  settings.lnb = DefaultLnbInfo();
  return settings;
}

// Seconds of the mode-1 import alone; the list it meets is made before the clock starts.
double ImportSeconds(int count) {
  const std::vector<OrbitabImportSatellite> all = Services(count, 1);
  ProgramInfos list;
  ImportSatellitePrograms(Services(count, 2), list, Settings(kImportAddAll));
  const auto start = std::chrono::steady_clock::now();
  const ProgramImportCounts counts = ImportSatellitePrograms(all, list, Settings(kImportUpdateExisting));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (counts.replaced != (count + 1) / 2 || list.GetCount() != count) std::abort();
  return seconds;
}

void BM_ProgramImportMode1(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::vector<OrbitabImportSatellite> all = Services(count, 1);
  const std::vector<OrbitabImportSatellite> half = Services(count, 2);
  for (auto _ : state) {
    state.PauseTiming();
    ProgramInfos list;
    ImportSatellitePrograms(half, list, Settings(kImportAddAll));
    state.ResumeTiming();
    benchmark::DoNotOptimize(ImportSatellitePrograms(all, list, Settings(kImportUpdateExisting)));
    state.PauseTiming();
    list.RemoveAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

BENCHMARK(BM_ProgramImportMode1)->Name("program_import_mode1")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

struct RatioLine {
  // A first list made here, so what lists share is made before this line and outlives it.
  RatioLine() { ProgramInfos first; }
  ~RatioLine() {
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 3; ++round) {
      small = std::min(small, ImportSeconds(kSmall));
      large = std::min(large, ImportSeconds(kLarge));
    }
    const double perSmall = small / kSmall, perLarge = large / kLarge;
    std::printf("program import, mode 1: %.2f us per service at %d, %.2f us at %d, ratio %.2f\n", perSmall * 1e6, kSmall,
                perLarge * 1e6, kLarge, perLarge / perSmall);
  }
} ratioLine;

}  // namespace
