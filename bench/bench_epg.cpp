// Guide speed: merging events into a service's list while a page reads it, and saving and
// loading an "epg.dat" of 100,000 events against a plain sequential write of the same bytes
// (the "vs_plain_write" counter is our MB/s divided by the plain MB/s; both end with fsync).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "player/data/epg_cache.h"

namespace {

// Divides evenly by kServices into 12,500 events a service; a count that did not would make
// MakeGuide build fewer events than the items reported.
constexpr int kCacheEntries = 100000;
constexpr int kServices = 8;

// A temporary folder that lasts until exit, because TheFolder() holds it in a static. The save,
// the load and the plain write all use it, so they are compared on the same file system.
struct Folder {
  Folder() {
    char pattern[] = "/tmp/corvexa-bench-epg-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  std::string path;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// One half-hour event whose fields vary with the index: 30 gives genre 14 and rating 6. Every
// tenth also carries a content advisory, so the saved file mixes entries with and without one.
CEpgEntry MakeEvent(CTime start, int index) {
  CEpgEntry entry;
  entry.title = u"Evening news and weather";
  entry.description = u"The day's stories from home and abroad.\r\n\r\nWith the regional forecast.";
  entry.start = start;
  entry.end = start + CTimeSpan(1800);
  entry.genre = index % 16;
  entry.rating = index % 8;
  if (index % 10 == 0) {
    AtscContentAdvisory advisory{};
    advisory.ratingRegion = 1;
    advisory.ratedDimensions = 2;
    advisory.pairs[1][0] = 3;
    advisory.pairs[1][1] = 1;
    advisory.description[0] = u'V';
    entry.AddAdvisory(advisory);
  }
  return entry;
}

// Events in the future, so a load keeps them all.
EpgLists MakeGuide() {
  const CTime origin = CTime::GetCurrentTime() + CTimeSpan(1, 0, 0, 0);
  EpgLists lists;
  for (int service = 0; service < kServices; ++service) {
    auto list = std::make_unique<CEpgList>();
    list->serviceId = service + 1;
    // Integer division puts services 1 to 4 on 474000 and 5 to 8 on 482000.
    list->frequency = 474000 + 8000 * (service / 4);
    // Starts lie 1800 seconds apart, the length of an event, so each begins as the one before it
    // ends and none overlap within a service.
    for (int i = 0; i < kCacheEntries / kServices; ++i) list->AddEntry(MakeEvent(origin + CTimeSpan(i * 1800LL), i));
    lists.push_back(std::move(list));
  }
  return lists;
}

// Seconds for writing `bytes` bytes in 64 KiB blocks, then fsync.
double PlainWriteSeconds(size_t bytes) {
  const std::string path = TheFolder().path + "/plain.bin";
  std::vector<char> block(64 * 1024, 'x');
  double best = 1e9;
  // The fastest of five runs is kept, so a passing disturbance does not make the plain write look
  // slow.
  for (int run = 0; run < 5; ++run) {
    auto begin = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (size_t done = 0; done < bytes;) {
      // The last block may be short: 100,000 bytes go out as 65,536 and then 34,464.
      size_t chunk = std::min(block.size(), bytes - done);
      ssize_t written = ::write(fd, block.data(), chunk);
      if (written <= 0) break;
      // write may take fewer bytes than asked, so progress follows what it returned.
      done += static_cast<size_t>(written);
    }
    ::fsync(fd);
    ::close(fd);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  }
  return best;
}

// Entries merged per second. Events arrive as the guide thread sees them: each schedule twice,
// the second time overwriting the first; a reader copies entries all the while.
void MergeWithConcurrentReader(benchmark::State& state) {
  const int events = static_cast<int>(state.range(0));
  const CTime origin(1700000000);
  std::vector<CEpgEntry> incoming;
  // Built before the timed loop, so that only the merging is measured and not the making of the
  // strings.
  for (int i = 0; i < events; ++i) incoming.push_back(MakeEvent(origin + CTimeSpan(i * 1800LL), i));
  std::atomic<long long> reads{0};
  for (auto _ : state) {
    // A new list each round: the first pass starts from empty, and the second brings the same
    // events again.
    CEpgList list;
    std::atomic<bool> done{false};
    // The reader holds references to list and done, both local to this round, so it must be joined
    // before they go out of scope.
    std::thread reader([&] {
      while (!done.load(std::memory_order_relaxed)) {
        int count = list.GetCount();
        // The count is taken in a separate call and the writer may add entries in between. An
        // empty list is skipped, having no middle entry to copy.
        if (count > 0) benchmark::DoNotOptimize(list.GetEntryAt(count / 2));
        reads.fetch_add(1, std::memory_order_relaxed);
      }
    });
    for (int pass = 0; pass < 2; ++pass) {
      for (const CEpgEntry& entry : incoming) list.AddEntry(entry);
    }
    // Set only after both passes, so the reader competes with the overwriting as well as the first
    // insertion.
    done = true;
    reader.join();
  }
  // Both passes count: 1,000 events make 2,000 items a round.
  state.SetItemsProcessed(state.iterations() * events * 2);
  state.counters["reads"] = benchmark::Counter(static_cast<double>(reads.load()), benchmark::Counter::kIsRate);
}
// Measured by wall clock, since the work is spread over two threads.
BENCHMARK(MergeWithConcurrentReader)->Arg(1000)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond);

void EpgDatSave(benchmark::State& state) {
  EpgLists guide = MakeGuide();
  const CString path((TheFolder().path + "/epg.dat").c_str());
  size_t bytes = 0;
  // A clock of its own, because the ratio below needs the loop's total seconds. Building the guide
  // stays outside it.
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!SaveEpgCache(path, guide)) state.SkipWithError("save failed");
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  bytes = std::filesystem::file_size(TheFolder().path + "/epg.dat");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * kCacheEntries);
  const double plain = PlainWriteSeconds(bytes);
  // Plain seconds over seconds per save. If the plain write takes 0.05 s and 10 saves take 1 s,
  // this is 0.05 * 10 / 1 = 0.5, half the plain speed.
  state.counters["vs_plain_write"] = plain * static_cast<double>(state.iterations()) / seconds;
}
// Wall-clock time, so that waiting for the disk counts; CPU time would leave it out.
BENCHMARK(EpgDatSave)->UseRealTime()->Unit(benchmark::kMillisecond);

void EpgDatLoad(benchmark::State& state) {
  const CString path((TheFolder().path + "/epg.dat").c_str());
  {
    // Writes its own file, so the load also works when EpgDatSave was filtered out of the run. The
    // inner scope frees the guide before loading starts.
    EpgLists guide = MakeGuide();
    if (!SaveEpgCache(path, guide)) state.SkipWithError("save failed");
  }
  const size_t bytes = std::filesystem::file_size(TheFolder().path + "/epg.dat");
  const auto begin = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Fresh lists for each load; destroying them at the end of the round is timed too.
    EpgLists lists;
    // Any status other than whole counts as a failure, so a partial load cannot pass as a fast
    // one.
    if (LoadEpgCache(path, lists).status != StoredFileLoad::whole) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(lists.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(state.iterations() * kCacheEntries);
  // The yardstick is still a write with fsync, not a read, so the load's ratio and the save's
  // share one scale.
  const double plain = PlainWriteSeconds(bytes);
  state.counters["vs_plain_write"] = plain * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(EpgDatLoad)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
