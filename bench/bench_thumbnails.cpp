// Picture thumbnails, four ways:
// - against ImageMagick's reduced-size thumbnail (`convert -define jpeg:size=300x300 X -thumbnail
//   150x150`), one process per file as a file manager would run it, on three 12-megapixel JPEGs
//   made once (a fractal, a swirl, a noisy gradient: flat gradients decode far faster than
//   photographs). Ours and convert run in turn, round after round, so a busy moment of the machine
//   falls on both alike; printed: our CPU per file / convert's, min / median / max (goal: at most
//   1.0), and the same for the time;
// - a folder of 2,000 pictures (hard links to three 1600 x 1200 JPEGs) in a list laid out as the
//   picture library's, walked from top to bottom a screen at a time by the pages' worker: printed,
//   the thumbnails made, the most held at once and the growth of the peak resident memory (goal:
//   each made once, the held ones bounded by the screen, not the folder);
// - the stages of one thumbnail in CPU milliseconds per file;
// - the worker over 1,000 12-megapixel pictures against a plain gdk-pixbuf loop doing the same
//   job (a scaled load to 150 x 150 and the frame's alpha multiplied in): plain / worker. (The
//   worker stops at its kept window: it is given the whole folder, so all 1,000 are made.)
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/gdi_object.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/image_files.h"
#include "platform/gdi/gdiplus.h"
#include "player/pages/media/thumbnail.h"
#include "player/pages/media/thumbnail_worker.h"
#include "player/ui/controls/lists/icon_list.h"

extern char** environ;

namespace {

constexpr int kPictures = 1000;
constexpr int kFolderPictures = 2000;
constexpr int kPlaceholder = 2;
constexpr int kFirstSlot = 8;
constexpr int kRounds = 7;

void Make(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot run: %s\n", command.c_str());
}

struct Pictures {
  std::string folder;
  std::vector<std::string> large;  // the three 12-megapixel sources
  std::vector<std::string> paths;  // kPictures links to them
  std::string walkFolder;          // kFolderPictures links to three medium pictures
  HBITMAP frame = nullptr;
  std::vector<uint8_t> frameAlpha;
  Pictures() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-thumbs-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    const char* kinds[] = {"-seed 7 plasma:fractal", "gradient:yellow-navy -swirl 120",
                           "gradient:white-green -seed 3 -attenuate 0.3 +noise Gaussian"};
    for (int k = 0; k < 3; ++k) {
      large.push_back(folder + "/source" + std::to_string(k) + ".jpg");
      Make("convert -size 4000x3000 " + std::string(kinds[k]) + " -quality 90 " + large.back());
    }
    for (int i = 0; i < kPictures; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%04d.jpg", i);
      paths.push_back(folder + name);
      std::filesystem::create_hard_link(large[static_cast<size_t>(i % 3)], paths.back());
    }
    walkFolder = folder + "/walk";
    std::filesystem::create_directory(walkFolder);
    for (int k = 0; k < 3; ++k) {
      Make("convert " + large[static_cast<size_t>(k)] + " -resize 1600x1200 -quality 90 " + folder + "/medium" +
           std::to_string(k) + ".jpg");
    }
    for (int i = 0; i < kFolderPictures; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/w%04d.jpg", i);
      std::filesystem::create_hard_link(folder + "/medium" + std::to_string(i % 3) + ".jpg", walkFolder + name);
    }
    // A round-cornered frame: opaque inside, soft at the corners.
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kThumbnailSize, -kThumbnailSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    frame = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* p = static_cast<uint32_t*>(bits);
    for (int y = 0; y < kThumbnailSize; ++y) {
      for (int x = 0; x < kThumbnailSize; ++x) {
        const int dx = std::max(0, std::max(12 - x, x - (kThumbnailSize - 13)));
        const int dy = std::max(0, std::max(12 - y, y - (kThumbnailSize - 13)));
        const int a = dx * dx + dy * dy > 144 ? 0 : 255;
        p[y * kThumbnailSize + x] = static_cast<uint32_t>(a) << 24;
        frameAlpha.push_back(static_cast<uint8_t>(a));
      }
    }
  }
  ~Pictures() {
    DeleteObject(frame);
    std::filesystem::remove_all(folder);
  }
};

Pictures& ThePictures() {
  static Pictures pictures;
  return pictures;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double SelfCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// ImageMagick's convert itself: a wrapper script earlier on the path would add its own start to
// the peer's figures.
std::string ConvertProgram() {
  for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "convert";
}

// One convert per file, as the peer runs; the CPU is the child's own (wait4), not a shell's.
bool RunConvert(const std::string& program, const std::string& path, double* cpu) {
  std::vector<std::string> args = {program, "-define", "jpeg:size=300x300", path, "-thumbnail", "150x150", "null:"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  *cpu += CpuSeconds(usage);
  return true;
}

struct PeerRounds {
  std::vector<double> cpuRatio, timeRatio, oursCpu, convertCpu;
};
PeerRounds g_peer;

void BM_AgainstConvert(benchmark::State& state) {
  Pictures& pictures = ThePictures();
  const std::string program = ConvertProgram();
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double oursCpu = 0, oursTime = 0, convertCpu = 0, convertTime = 0;
      const auto ours = [&] {
        const double cpu = SelfCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : pictures.large) {
          HBITMAP thumbnail = MakePictureThumbnail(CString(path.c_str()), pictures.frame);
          if (thumbnail == nullptr) return false;
          DeleteObject(thumbnail);
        }
        oursTime = Seconds(start);
        oursCpu = SelfCpuSeconds() - cpu;
        return true;
      };
      const auto peer = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : pictures.large) {
          if (!RunConvert(program, path, &convertCpu)) return false;
        }
        convertTime = Seconds(start);
        return true;
      };
      // Which runs first alternates, so neither always meets a warm cache or a busy moment.
      const bool ok = round % 2 == 0 ? ours() && peer() : peer() && ours();
      if (!ok || convertCpu <= 0 || convertTime <= 0) return state.SkipWithError("a thumbnail failed (convert missing?)");
      const double files = static_cast<double>(pictures.large.size());
      g_peer.oursCpu.push_back(oursCpu / files);
      g_peer.convertCpu.push_back(convertCpu / files);
      g_peer.cpuRatio.push_back(oursCpu / convertCpu);
      g_peer.timeRatio.push_back(oursTime / convertTime);
    }
  }
  state.counters["ours_cpu_s_per_file"] = MedianOf(g_peer.oursCpu);
  state.counters["convert_cpu_s_per_file"] = MedianOf(g_peer.convertCpu);
  state.counters["cpu_ratio"] = MedianOf(g_peer.cpuRatio);
}
BENCHMARK(BM_AgainstConvert)->Name("thumbnails_against_convert_12mp")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Where our CPU time per file goes: the header, the reduced decode with its bitmap, the whole
// thumbnail; beside them gdk-pixbuf's own scaled load to the same reduced size. (On a virtual
// machine where a page fault is dear, the fresh memory of the bitmaps between the decode and the
// scale costs about as much as the decode itself.)
void BM_Stages(benchmark::State& state) {
  Pictures& pictures = ThePictures();
  const auto perFile = [&](auto&& step) {
    const double cpu = SelfCpuSeconds();
    for (int round = 0; round < 3; ++round) {
      for (const std::string& path : pictures.large) step(path);
    }
    return (SelfCpuSeconds() - cpu) / (3.0 * static_cast<double>(pictures.large.size())) * 1000.0;
  };
  for (auto _ : state) {
    state.counters["header_ms"] = perFile([](const std::string& path) {
      PictureFileHeader header;
      benchmark::DoNotOptimize(ReadPictureFileHeader(CString(path.c_str()), &header));
    });
    state.counters["source_ms"] = perFile([](const std::string& path) {
      delete LoadThumbnailSource(CString(path.c_str()));
    });
    state.counters["thumbnail_ms"] = perFile([&](const std::string& path) {
      DeleteObject(MakePictureThumbnail(CString(path.c_str()), pictures.frame));
    });
    state.counters["pixbuf_at_scale_ms"] = perFile([](const std::string& path) {
      GdkPixbuf* p = gdk_pixbuf_new_from_file_at_scale(path.c_str(), 500, 375, FALSE, nullptr);
      if (p != nullptr) g_object_unref(p);
    });
  }
}
BENCHMARK(BM_Stages)->Name("thumbnail_stages_12mp")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Peak resident kilobytes since the last reset (VmHWM); the reset writes 5 to clear_refs.
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Walk {
  int screen = 0;
  int mostKept = 0;
  int slots = 0;
  int made = 0;
  long peakGrowthKb = -1;
  double seconds = 0;
};
Walk g_walk;

std::atomic<int> g_made{0};
HBITMAP CountedThumbnail(const CString& path, HBITMAP frame) {
  ++g_made;
  return MakePictureThumbnail(path, frame);
}

// The folder walked a screen at a time, the worker finishing each screen before the next.
void BM_FolderWalk(benchmark::State& state) {
  Pictures& pictures = ThePictures();
  for (auto _ : state) {
    FsItemList items;
    FindFsItems(CString(pictures.walkFolder.c_str()), u"#.JPG", items, false, false);
    // Laid out as the picture library lays out its list: the walk moves a screen of icons a step.
    CFont font;
    font.CreatePointFont(200, u"Segoe UI");
    CIconList list;
    list.SetItemSpacing(48);
    list.SetDesignSize(1249 - 458, 808 - 300);
    list.SetCellSize(kThumbnailSize, kThumbnailSize);
    list.SetFont(&font);
    const int screen = std::max(1, list.GetVisibleRows());
    for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
      auto* item = static_cast<CFsBase*>(items.GetNext(pos));
      const int row = list.InsertItem(list.GetItemCount(), item->name.GetString());
      list.SetItemState(row, kPlaceholder, kPlaceholder + 1);
      list.SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
    }
    std::mutex lock;
    CThumbnailWorker worker(kPlaceholder, kFirstSlot, CountedThumbnail);
    worker.SetFrame(pictures.frame);
    g_made = 0;
    Walk walk;
    walk.screen = screen;
    ResetPeak();
    const long before = PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    for (int top = 0; top < list.GetItemCount(); top += screen) {
      worker.Follow(top, &list, &lock, nullptr, top == 0);
      while (worker.Running()) usleep(1000);
      worker.InstallReady(&list, &lock);
      walk.mostKept = std::max(walk.mostKept, worker.KeptCount());
    }
    walk.seconds = Seconds(start);
    walk.peakGrowthKb = PeakKilobytes() - before;
    worker.Stop();
    walk.slots = worker.NextSlot() - kFirstSlot;
    walk.made = g_made;
    worker.Reset();
    for (int slot = kFirstSlot; slot < kFirstSlot + walk.slots; ++slot) delete list.SetStateBitmap(slot, nullptr);
    list.DeleteAllItems();
    FreeFsItemList(items);
    g_walk = walk;
  }
  state.counters["most_kept"] = g_walk.mostKept;
  state.counters["peak_growth_mb"] = static_cast<double>(g_walk.peakGrowthKb) / 1024.0;
}
BENCHMARK(BM_FolderWalk)->Name("worker_walk_2000_pictures")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The worker as the list pages run it: rows with items, placeholders, one lock.
size_t RunWorker() {
  Pictures& pictures = ThePictures();
  FsItemList items;
  FindFsItems(CString(pictures.folder.c_str()), u"#.JPG", items, false, false);
  CIconList list;
  for (POSITION pos = items.GetHeadPosition(); pos != nullptr;) {
    auto* item = static_cast<CFsBase*>(items.GetNext(pos));
    if (item->name.Left(1) != u"p") continue;
    const int row = list.InsertItem(list.GetItemCount(), item->name.GetString());
    list.SetItemState(row, kPlaceholder, kPlaceholder + 1);
    list.SetItemData(row, reinterpret_cast<DWORD_PTR>(item));
  }
  std::mutex lock;
  CThumbnailWorker worker(kPlaceholder, kFirstSlot);
  worker.SetFrame(pictures.frame);
  worker.SetKeptLimit(kPictures);
  worker.Start(&list, &lock, nullptr);
  while (worker.Running()) usleep(1000);
  worker.Stop();
  const size_t made = static_cast<size_t>(worker.NextRow());
  worker.Reset();
  list.DeleteAllItems();
  FreeFsItemList(items);
  return made;
}

// The same job with gdk-pixbuf alone.
size_t RunPlain() {
  Pictures& pictures = ThePictures();
  size_t made = 0;
  std::vector<uint8_t> out(static_cast<size_t>(kThumbnailSize) * kThumbnailSize * 4);
  for (const std::string& path : pictures.paths) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(path.c_str(), kThumbnailSize, kThumbnailSize, FALSE, nullptr);
    if (pixbuf == nullptr) continue;
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
    for (int y = 0; y < kThumbnailSize; ++y) {
      for (int x = 0; x < kThumbnailSize; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        const unsigned a = pictures.frameAlpha[static_cast<size_t>(y) * kThumbnailSize + x];
        uint8_t* q = &out[(static_cast<size_t>(y) * kThumbnailSize + x) * 4];
        q[0] = static_cast<uint8_t>(p[2] * a / 255);
        q[1] = static_cast<uint8_t>(p[1] * a / 255);
        q[2] = static_cast<uint8_t>(p[0] * a / 255);
        q[3] = static_cast<uint8_t>(a);
      }
    }
    benchmark::DoNotOptimize(out.data());
    g_object_unref(pixbuf);
    ++made;
  }
  return made;
}

double g_workerSeconds = 0, g_plainSeconds = 0;

void BM_Worker(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunWorker());
    g_workerSeconds = Seconds(start);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
}
void BM_Plain(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(RunPlain());
    g_plainSeconds = Seconds(start);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
}
BENCHMARK(BM_Worker)->Name("thumbnail_worker_1000_12mp_jpegs")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Plain)->Name("gdk_pixbuf_scaled_loads_1000_12mp_jpegs")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ThePictures();  // made before any case, so their making is timed by none
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_peer.cpuRatio.empty()) {
    const auto [cpuLow, cpuHigh] = std::minmax_element(g_peer.cpuRatio.begin(), g_peer.cpuRatio.end());
    const auto [timeLow, timeHigh] = std::minmax_element(g_peer.timeRatio.begin(), g_peer.timeRatio.end());
    std::printf("\n12-megapixel JPEG to a 150 x 150 thumbnail, %d alternating rounds (min / median / max):\n", kRounds);
    std::printf("ours %.3f CPU-s per file, convert %.3f\n", MedianOf(g_peer.oursCpu), MedianOf(g_peer.convertCpu));
    std::printf("our CPU / convert's = %.2f / %.2f / %.2f (goal: at most 1.0)\n", *cpuLow, MedianOf(g_peer.cpuRatio),
                *cpuHigh);
    std::printf("our time / convert's = %.2f / %.2f / %.2f\n", *timeLow, MedianOf(g_peer.timeRatio), *timeHigh);
  }
  if (g_walk.made > 0) {
    std::printf("\n%d pictures walked a screen (%d icons) at a time: %d thumbnails made, at most %d held, %d list slots,"
                " peak resident memory +%.1f MB, %.1f s\n",
                kFolderPictures, g_walk.screen, g_walk.made, g_walk.mostKept, g_walk.slots,
                static_cast<double>(g_walk.peakGrowthKb) / 1024.0, g_walk.seconds);
  }
  if (g_workerSeconds > 0 && g_plainSeconds > 0) {
    std::printf("\n%d thumbnails of 12-megapixel JPEGs: worker %.2f s, gdk-pixbuf loop %.2f s: ratio %.2f (target >= 0.8)\n",
                kPictures, g_workerSeconds, g_plainSeconds, g_plainSeconds / g_workerSeconds);
  }
  return 0;
}
