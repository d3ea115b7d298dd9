// A folder page's resync after one change in a 10,000-file folder (the new listing and the rows
// matched to it by path) against one plain listing of the folder (readdir and stat). The last
// line prints the ratio (target: within 2).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/pages/media/fs_listing.h"

namespace {

constexpr int kFiles = 10000;

struct Folder {
  std::string path;
  std::vector<CFsBase*> rows;  // the items the page's rows hold
  FsItemList shown;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-resync-XXXXXX").string();
    path = mkdtemp(pattern.data());
    for (int i = 0; i < kFiles; ++i) std::ofstream(path + "/clip" + std::to_string(i) + ".mpg") << "x";
    FindFsItems(CString(path.c_str()), u"#.MPG", shown, false, true);
    for (POSITION pos = shown.GetHeadPosition(); pos != nullptr;) rows.push_back(static_cast<CFsBase*>(shown.GetNext(pos)));
    // The one change: a file that arrived after the rows were made.
    std::ofstream(path + "/new.mpg") << "x";
  }
  ~Folder() {
    FreeFsItemList(shown);
    std::filesystem::remove_all(path);
  }
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

size_t Resync() {
  Folder& folder = TheFolder();
  FsItemList fresh;
  FindFsItems(CString(folder.path.c_str()), u"#.MPG", fresh, false, true);
  std::vector<const CFsBase*> rows(folder.rows.begin(), folder.rows.end());
  const FsEntryMatch match = MatchFsEntries(rows, fresh);
  const size_t appeared = match.appeared.size();
  FreeFsItemList(fresh);
  return appeared;
}

size_t PlainListing() {
  size_t count = 0;
  DIR* dir = opendir(TheFolder().path.c_str());
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    struct stat st{};
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) == 0) ++count;
  }
  closedir(dir);
  return count;
}

void BM_Resync(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Resync());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}
void BM_PlainListing(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PlainListing());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}
BENCHMARK(BM_Resync)->Name("resync_one_change_10000_files")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainListing)->Name("readdir_stat_10000_files")->Unit(benchmark::kMillisecond);

template <class Run>
double Milliseconds(Run run) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) benchmark::DoNotOptimize(run());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 5;
}

struct RatioLine {
  RatioLine() { TheFolder(); }  // made first, so it outlives this line
  ~RatioLine() {
    // Best of interleaved rounds, so the page cache and frequency changes hit both alike.
    double resync = 1e9, plain = 1e9;
    for (int round = 0; round < 3; ++round) {
      resync = std::min(resync, Milliseconds(Resync));
      plain = std::min(plain, Milliseconds(PlainListing));
    }
    std::printf("10000-file folder: resync after one change %.2f ms, readdir+stat %.2f ms: ratio %.2f (target <= 2)\n",
                resync, plain, resync / plain);
  }
} ratioLine;

}  // namespace
