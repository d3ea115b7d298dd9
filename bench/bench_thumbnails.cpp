// The picture pages' thumbnail worker over 1,000 pictures (hard links to three 12-megapixel
// JPEGs that ImageMagick makes once) against a plain loop that does the same job with
// gdk-pixbuf alone: a scaled load to 150 x 150 and the frame's alpha multiplied in. The last line
// prints plain / worker (target: at least 0.8).
#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "player/pages/media/fs_listing.h"
#include "player/pages/media/thumbnail.h"
#include "player/pages/media/thumbnail_worker.h"
#include "player/ui/controls/lists/icon_list.h"

namespace {

constexpr int kPictures = 1000;
constexpr int kPlaceholder = 2;

struct Pictures {
  std::string folder;
  std::vector<std::string> paths;
  HBITMAP frame = nullptr;
  std::vector<uint8_t> frameAlpha;
  Pictures() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-thumbs-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    const char* kinds[] = {"gradient:red-blue", "gradient:yellow-navy -swirl 120", "gradient:white-green -wave 40x400"};
    for (int k = 0; k < 3; ++k) {
      const std::string command = "convert -size 4000x3000 " + std::string(kinds[k]) + " -quality 90 " + folder +
                                  "/source" + std::to_string(k) + ".jpg";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot run: %s\n", command.c_str());
    }
    for (int i = 0; i < kPictures; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/p%04d.jpg", i);
      paths.push_back(folder + name);
      std::filesystem::create_hard_link(folder + "/source" + std::to_string(i % 3) + ".jpg", paths.back());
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
  CThumbnailWorker worker(kPlaceholder, 8);
  worker.SetFrame(pictures.frame);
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

void BM_Worker(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunWorker());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
}
void BM_Plain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RunPlain());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPictures);
}
BENCHMARK(BM_Worker)->Name("thumbnail_worker_1000_12mp_jpegs")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Plain)->Name("gdk_pixbuf_scaled_loads_1000_12mp_jpegs")->Unit(benchmark::kSecond)->Iterations(1);

template <class Run>
double Seconds(Run run) {
  const auto start = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(run());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct RatioLine {
  RatioLine() { ThePictures(); }  // made first, so it outlives this line
  ~RatioLine() {
    double worker = 1e9, plain = 1e9;
    for (int round = 0; round < 2; ++round) {
      worker = std::min(worker, Seconds(RunWorker));
      plain = std::min(plain, Seconds(RunPlain));
    }
    std::printf("1000 thumbnails of 12-megapixel JPEGs: worker %.2f s, gdk-pixbuf loop %.2f s: ratio %.2f (target >= 0.8)\n",
                worker, plain, plain / worker);
  }
} ratioLine;

}  // namespace
