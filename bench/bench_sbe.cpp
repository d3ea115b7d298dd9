// The stream-buffer engine with a 19.39 Mbit/s transport stream, unpaced: the sink's write (its
// input pin into the ring of backing files) plus the read the source does, against a plain
// sequential write and read of the same bytes in the same pieces in the same folder. Each round
// times both; the median ratio (engine / plain) is printed, the goal being at most 2.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/sbe/stream_buffer_config.h"
#include "platform/dshow/sbe/stream_buffer_sink.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/win32/utf.h"

namespace {

// Measures what pushing a transport stream through StreamBufferSink and reading it back from its
// ring costs beside a plain file. Stream builds the bytes once; EngineSeconds and PlainSeconds
// each move them in kSample pieces within the scratch folder and return seconds, and the benchmark
// divides one by the other in each round. The graph itself is not run: it only connects the sink's
// pin, and EngineSeconds then calls Receive directly.
constexpr size_t kStreamBytes = 32u * 1048576u / 188u * 188u;
// 348 packets, 65,424 bytes. The stream, 32 MiB rounded down to 178,481 packets, splits into 512
// full pieces and a last one of 57,340 bytes.
constexpr size_t kSample = 188 * 348;
constexpr double kBitsPerSecond = 19.39e6;
constexpr int kRounds = 5;

struct ScratchFolder {
  ScratchFolder() : path(std::filesystem::temp_directory_path() / ("bench-sbe-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path);
    setenv("CORVEXA_HOME", path.c_str(), 1);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the process.
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};
ScratchFolder scratch;

const std::vector<BYTE>& Stream() {
  static std::vector<BYTE> bytes = [] {
    std::vector<BYTE> out(kStreamBytes);
    for (size_t at = 0; at < out.size(); at += 188) {
      out[at] = 0x47;
      // With the next byte left zero this makes PID 0x100, without the payload start flag.
      out[at + 1] = 0x01;
      for (size_t i = 4; i < 188; ++i) out[at + i] = static_cast<BYTE>(at + i);
    }
    return out;
  }();
  return bytes;
}

double EngineSeconds() {
  const auto& ts = Stream();
  HRESULT hr = S_OK;
  CFilterGraph* graph = new CFilterGraph(nullptr, &hr);
  graph->NonDelegatingAddRef();
  auto* sink = new StreamBufferSink(nullptr, &hr);
  sink->NonDelegatingAddRef();
  auto* config = new StreamBufferConfig(nullptr, &hr);
  config->NonDelegatingAddRef();
  HKEY key = nullptr;
  RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\BenchSbe", &key);
  config->SetHKEY(key);
  config->SetBackingFileCount(8, 10);
  // The timestamps span about 13.8 s, so at 2 s a file the stream needs about seven files, fewer
  // than the lower count of eight.
  config->SetBackingFileDuration(2);
  config->SetDirectory(Utf8ToUtf16((scratch.path / "buffers").string()).c_str());
  sink->SetHKEY(key);
  RegCloseKey(key);

  // A file source that never runs gives the sink its transport-stream connection; the samples
  // are handed to the pin here, unpaced.
  const std::string file = (scratch.path / "source.ts").string();
  if (!std::filesystem::exists(file)) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (write(fd, ts.data(), 188 * 1000) < 0) return 0;
    close(fd);
  }
  auto* upstream = new CFilePushSource(nullptr, &hr);
  upstream->NonDelegatingAddRef();
  upstream->Load(Utf8ToUtf16(file).c_str());
  auto* pin = static_cast<SbeSinkInputPin*>(sink->GetPin(0));
  // Both filters must be in the graph before ConnectDirect can join their pins.
  graph->AddFilter(upstream, u"Upstream");
  graph->AddFilter(sink, u"Sink");
  if (graph->ConnectDirect(upstream->GetPin(0), pin, nullptr) != S_OK) return 0;
  auto* allocator = new CMemAllocator("bench", nullptr, &hr);
  allocator->NonDelegatingAddRef();
  ALLOCATOR_PROPERTIES want{4, static_cast<long>(kSample), 1, 0}, actual{};
  allocator->SetProperties(&want, &actual);
  allocator->Commit();

  // Wiring is left out of the time, but locking the profile, the state changes and the copy into
  // each sample are in it; the plain run writes straight from the stream.
  const auto start = std::chrono::steady_clock::now();
  sink->LockProfile(Utf8ToUtf16((scratch.path / "bench.sbs").string()).c_str());
  sink->Pause();
  sink->Run(0);
  for (size_t at = 0; at < ts.size(); at += kSample) {
    IMediaSample* sample = nullptr;
    // With no flags this waits for a free buffer, so the Release at the end of each pass is what
    // keeps the four in circulation.
    allocator->GetBuffer(&sample, nullptr, nullptr, 0);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const size_t length = std::min(kSample, ts.size() - at);
    std::memcpy(data, ts.data() + at, length);
    sample->SetActualDataLength(static_cast<LONG>(length));
    // Byte offset to 100 ns units at the stream's rate: the second sample, at byte 65,424, starts
    // at 269,928, about 27 ms.
    REFERENCE_TIME time = static_cast<REFERENCE_TIME>(at * 8 / kBitsPerSecond * 1e7), stop = time + 1;
    sample->SetTime(&time, &stop);
    pin->Receive(sample);
    sample->Release();
  }
  std::shared_ptr<SbeRing> ring = sink->Ring();
  SbeSample read;
  size_t bytes = 0;
  // End is one past the last sample number.
  for (uint64_t n = ring->Oldest(); n < ring->End(); ++n) {
    ring->Read(n, &read);
    bytes += read.bytes.size();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(bytes);
  sink->Stop();
  allocator->Decommit();
  allocator->NonDelegatingRelease();
  // Dropped before the sink is released, so this function does not keep the ring alive beyond it.
  ring.reset();
  graph->RemoveFilter(sink);
  graph->RemoveFilter(upstream);
  upstream->NonDelegatingRelease();
  sink->NonDelegatingRelease();
  config->NonDelegatingRelease();
  graph->NonDelegatingRelease();
  return seconds;
}

double PlainSeconds() {
  const auto& ts = Stream();
  const std::string path = (scratch.path / "plain.ts").string();
  const auto start = std::chrono::steady_clock::now();
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  for (size_t at = 0; at < ts.size(); at += kSample)
    if (write(fd, ts.data() + at, std::min(kSample, ts.size() - at)) < 0) break;
  std::vector<BYTE> buffer(kSample);
  size_t bytes = 0;
  for (off_t at = 0; static_cast<size_t>(at) < ts.size(); at += static_cast<off_t>(kSample)) {
    // Reads by explicit offset, so the position left by the writes needs no rewind; the last read
    // comes back short, with 57,340 bytes.
    ssize_t got = pread(fd, buffer.data(), kSample, at);
    if (got <= 0) break;
    bytes += static_cast<size_t>(got);
  }
  close(fd);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(bytes);
  unlink(path.c_str());
  return seconds;
}

void BM_SinkWriteAndSourceRead(benchmark::State& state) {
  std::vector<double> ratios;
  double engine = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      engine = EngineSeconds();
      // Each engine time is divided by a plain time taken right after it, so slow drift in the
      // machine's load affects both.
      ratios.push_back(engine / PlainSeconds());
    }
  }
  std::sort(ratios.begin(), ratios.end());
  // One iteration gives five ratios, so this is index 2, the median.
  state.counters["ratio_to_plain"] = ratios[ratios.size() / 2];
  // Taken from the last round alone, unlike the ratio.
  state.counters["engine_MBps"] = kStreamBytes / engine / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRounds * static_cast<int64_t>(kStreamBytes));
}
BENCHMARK(BM_SinkWriteAndSourceRead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
