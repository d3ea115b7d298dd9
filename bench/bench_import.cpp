// Every dtv-scan-tables DVB-S table imported in mode 1 (a transponder of the same frequency and
// polarisation replaced, others added) into a folder that already holds their satellite files,
// against the same reads and writes without the merge: each table read through the library,
// each satellite file loaded and saved once. The last line prints both and their ratio; a merge
// that looked transponders up one by one through the list would grow with the square of a
// satellite's transponders and leave the ratio far above 1.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "player/data/satellite_info.h"
#include "player/pages/scan/import/orbitab_module.h"
#include "player/pages/scan/import/satellite_import.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  COrbitabModule library;
  std::vector<CString> tables;
  fs::path folder;
  CString folderText;

  Setup() {
    if (!library.Load(CString(ORBITAB_MODULE), COrbitabModule::Form::kWide)) std::abort();
    for (const fs::directory_entry& entry : fs::directory_iterator(DVB_S_TABLES)) tables.emplace_back(entry.path().c_str());
    std::sort(tables.begin(), tables.end(), [](const CString& a, const CString& b) { return a.str() < b.str(); });
    folder = fs::temp_directory_path() / ("bench-import-" + std::to_string(getpid()));
    fs::create_directories(folder);
    folderText = CString((folder.string() + "/").c_str());
    // The folder holds every table's satellite file before the first round.
    for (const CString& table : tables) {
      SatelliteImportResult result;
      ImportSatelliteFile(library, table, folderText, kImportReplaceAll, true, result);
    }
  }
  ~Setup() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

size_t ImportAll() {
  Setup& s = Shared();
  size_t written = 0;
  for (const CString& table : s.tables) {
    SatelliteImportResult result;
    ImportSatelliteFile(s.library, table, s.folderText, kImportUpdateExisting, true, result);
    written += result.written.size();
  }
  return written;
}

// The same reads and writes, no merge.
size_t ReadAndWriteOnce() {
  Setup& s = Shared();
  size_t written = 0;
  for (const CString& table : s.tables) {
    std::vector<OrbitabImportSatellite> satellites;
    if (!s.library.Read(table, satellites)) continue;
    for (const OrbitabImportSatellite& satellite : satellites) {
      const CString file = ImportedSatelliteFile(s.folderText, satellite.name);
      std::unique_ptr<CSatelliteInfo> info(CSatelliteInfo::Load(file));
      if (info && CSatelliteInfo::Save(file, info.get()) >= 0) ++written;
    }
  }
  return written;
}

void BM_ImportMode1(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ImportAll());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Shared().tables.size()));
}

void BM_ReadAndWriteOnce(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadAndWriteOnce());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Shared().tables.size()));
}

BENCHMARK(BM_ImportMode1)->Name("import_mode1_all_dvbs_tables")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWriteOnce)->Name("read_write_once_all_dvbs_tables")->Unit(benchmark::kMillisecond);

template <class F>
double Seconds(F run) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct RatioLine {
  // The shared folder is made first, so it outlives this line.
  RatioLine() { Shared(); }
  ~RatioLine() {
    double import = 1e9, once = 1e9;
    for (int round = 0; round < 3; ++round) {
      import = std::min(import, Seconds(ImportAll));
      once = std::min(once, Seconds(ReadAndWriteOnce));
    }
    std::printf("%zu DVB-S tables: import in mode 1 %.1f ms, read and write once %.1f ms, ratio import/once %.2f\n",
                Shared().tables.size(), import * 1000, once * 1000, import / once);
  }
} ratioLine;

}  // namespace
