// Packets per second from the push-file source into a null renderer, against a plain fread of
// 188-byte records of the same file. The fastest broadcast feed (DVB-S2) is about 53,000
// packets/s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "filters/filesource/TsFileSource.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/win32/utf.h"

namespace {
constexpr size_t kPackets = 200000;  // 37.6 MB

// The file lives as long as the object naming it: its removal cannot run after the name is gone
// (an exit handler registered while the name was being made ran after the name was destroyed).
struct TempFile {
  std::string path;
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

const std::string& BenchFile() {
  static const TempFile file = [] {
    std::string p = (std::filesystem::temp_directory_path() / ("bench-filesource-" + std::to_string(::getpid()) + ".ts")).string();
    std::vector<unsigned char> packet(188, 0xAB);
    packet[0] = 0x47;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    for (size_t i = 0; i < kPackets; ++i) std::fwrite(packet.data(), 1, packet.size(), f);
    std::fclose(f);
    return TempFile{p};
  }();
  return file.path;
}

// Packets per second of each way, for the ratio line printed at exit.
struct Rates {
  double source = 0, plain = 0;
  ~Rates() {
    if (source > 0 && plain > 0)
      std::printf("packets/s: source %.0f, fread %.0f, ratio source/fread %.2f, source/DVB-S2 %.0f\n", source, plain,
                  source / plain, source / 53000.0);
  }
} rates;

double PacketsPerSecond(std::chrono::steady_clock::duration elapsed, int64_t iterations) {
  return static_cast<double>(iterations) * kPackets / std::chrono::duration<double>(elapsed).count();
}
}  // namespace

static void BM_SourceIntoNullRenderer(benchmark::State& state) {
  const std::u16string file = Utf8ToUtf16(BenchFile());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    HRESULT hr = S_OK;
    ComPtr<CFilterGraph> graph(new CFilterGraph(nullptr, &hr));
    auto* filter = new CTsFileSource(nullptr, &hr);
    filter->NonDelegatingAddRef();
    ComPtr<IBaseFilter> source(static_cast<IBaseFilter*>(filter));
    filter->NonDelegatingRelease();  // the smart pointer holds it now
    ComPtr<ITsFileSourceControl> control;
    source->QueryInterface(IID_ITsFileSourceControl, reinterpret_cast<void**>(&control));
    BSTR name = SysAllocStringLen(file.c_str(), static_cast<UINT>(file.size()));
    control->SetFileName(name);
    SysFreeString(name);
    ComPtr<CNullRenderer> renderer(new CNullRenderer(nullptr, &hr));
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(renderer.Get(), u"Null");
    ComPtr<IPin> out;
    source->FindPin(u"Out", &out);
    graph->ConnectDirect(out.Get(), renderer->GetPin(0), nullptr);
    graph->Run();
    LONG code = 0;
    graph->WaitForCompletion(600000, &code);
    graph->Stop();
  }
  rates.source = PacketsPerSecond(std::chrono::steady_clock::now() - start, state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackets * 188));
}
BENCHMARK(BM_SourceIntoNullRenderer)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PlainFread188(benchmark::State& state) {
  std::vector<unsigned char> record(188);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::FILE* f = std::fopen(BenchFile().c_str(), "rb");
    size_t n = 0;
    while (std::fread(record.data(), 188, 1, f) == 1) ++n;
    std::fclose(f);
    benchmark::DoNotOptimize(n);
  }
  rates.plain = PacketsPerSecond(std::chrono::steady_clock::now() - start, state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPackets));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackets * 188));
}
BENCHMARK(BM_PlainFread188)->Unit(benchmark::kMillisecond)->UseRealTime();
