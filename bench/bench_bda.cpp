// A multiplex of at least 200 MB (made with ffmpeg at a constant mux rate on first use) played
// unpaced by the virtual tuner through its device filter into the MPEG-2 demultiplexer (video and
// audio as PES into null renderers), against a plain read of the same file in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_files.h"
#include "platform/bda/cbdadevicefilter.h"
#include "platform/bda/virtual_tuner.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/win32/utf.h"

namespace {

constexpr uintmax_t kMinimumBytes = 200ull * 1000 * 1000;

// Made on the first call and remembered for the process. An empty path means that there is no
// stream, and both benchmarks test for it. One ffmpeg run of 20 s at 8,000,000 bit/s gives about
// 20 MB, a tenth of kMinimumBytes.
const std::string& BigStream() {
  static std::string path = RepeatedFfmpegFile(
      "corvexa-bench-bda", ".ts",
      "-f lavfi -i testsrc2=size=720x576:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 "
      "-c:v mpeg2video -b:v 6M -c:a mp2 -f mpegts -muxrate 8000000 -mpegts_start_pid 0x200",
      kMinimumBytes);
  return path;
}

// Bytes per second under the keys "read" and "tuner", filled in by the two benchmarks for main to
// compare.
std::map<std::string, double> g_bytesPerSecond;

// Counts what the device filter takes from the virtual tuner.
class CountingTuner : public TunerBackend {
 public:
  // The counter is not owned and has to outlive the tuner.
  CountingTuner(VirtualCard card, std::atomic<uint64_t>* bytes) : inner_(std::move(card), false), bytes_(bytes) {}
  HRESULT Tune(const TuneSettings& s) override { return inner_.Tune(s); }
  SignalStatus Status() override { return inner_.Status(); }
  // The only call that does more than forward: it adds the bytes really delivered, which may be
  // fewer than size, and passes the count on unchanged.
  size_t Read(BYTE* buffer, size_t size, DWORD waitMs) override {
    size_t n = inner_.Read(buffer, size, waitMs);
    *bytes_ += n;
    return n;
  }
  void Interrupt() override { inner_.Interrupt(); }
  void Resume() override { inner_.Resume(); }
  HRESULT SendDiseqc(const BYTE* m, size_t l, ULONG r, ULONG id = 0) override { return inner_.SendDiseqc(m, l, r, id); }
  HRESULT SendToneBurst(ULONG b) override { return inner_.SendToneBurst(b); }

 private:
  VirtualTuner inner_;
  // Atomic because the benchmark thread polls it while the device filter is reading.
  std::atomic<uint64_t>* bytes_;
};

void BM_PlainRead(benchmark::State& state) {
  const std::string& path = BigStream();
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  // 96,256 bytes, a whole number of 188-byte transport packets.
  std::vector<char> buffer(188 * 512);
  int64_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Reset in each pass, so that afterwards it holds the size of one pass, which is multiplied by
    // the iterations below.
    bytes = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) bytes += static_cast<int64_t>(n);
    std::fclose(f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(bytes * state.iterations());
  if (seconds > 0) g_bytesPerSecond["read"] = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds;
}

void BM_VirtualTunerIntoDemux(benchmark::State& state) {
  const std::string& path = BigStream();
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  const uint64_t size = std::filesystem::file_size(path);
  VirtualCard card;
  card.name = u"Bench DVB-T";
  card.standards = {DeliverySystem::DvbT};
  VirtualMux mux;
  mux.system = DeliverySystem::DvbT;
  // Given in kHz here and in Hz in the tuning request below; both have to name the same 474 MHz
  // for the tuner to find this multiplex.
  mux.frequencyKHz = 474000;
  mux.file = path;
  card.muxes = {mux};
  double seconds = 0;
  for (auto _ : state) {
    // Building the graph and tuning are kept out of the measurement.
    state.PauseTiming();
    // Declared before the graph and the device filter, so it is destroyed after them and the
    // tuner's pointer stays valid.
    std::atomic<uint64_t> bytes{0};
    HRESULT hr = S_OK;
    ComPtr<CFilterGraph> graph(new CFilterGraph(nullptr, &hr));
    ComPtr<IBaseFilter> device = CreateBdaDeviceFilter(card.name, card.standards, std::make_unique<CountingTuner>(card, &bytes));
    auto* filter = static_cast<CBdaDeviceFilter*>(device.Get());
    ComPtr<CMpeg2Demultiplexer> demux(new CMpeg2Demultiplexer(nullptr, &hr));
    graph->AddFilter(device.Get(), u"Device");
    graph->AddFilter(demux.Get(), u"Demux");
    graph->ConnectDirect(filter->GetPin(1), demux->GetPin(0), nullptr);
    std::vector<ComPtr<CNullRenderer>> renderers;
    int index = 0;
    // 0x200 is the start PID given to ffmpeg and goes to the first stream, the video; the sound
    // gets 0x201. The order makes renderers[0] the video branch, which the check after Stop relies
    // on.
    for (ULONG pid : {0x200u, 0x201u}) {
      CMediaType mt(&MEDIATYPE_Stream);
      std::u16string name = u"out" + Utf8ToUtf16(std::to_string(index++));
      ComPtr<IPin> pin;
      ComPtr<IMPEG2PIDMap> map;
      demux->CreateOutputPin(&mt, name.data(), &pin);
      pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
      map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
      renderers.emplace_back(new CNullRenderer(nullptr, &hr));
      graph->AddFilter(renderers.back().Get(), name.c_str());
      graph->ConnectDirect(pin.Get(), renderers.back()->GetPin(0), nullptr);
    }
    TuneSettings tune;
    tune.system = DeliverySystem::DvbT;
    tune.frequencyHz = 474000000;
    filter->Control().Tune(tune);
    state.ResumeTiming();
    // A clock of its own beside the library's, started just before Run. It stops once the device
    // filter has taken as many bytes as the file holds.
    auto start = std::chrono::steady_clock::now();
    graph->Run();
    while (bytes < size) std::this_thread::sleep_for(std::chrono::microseconds(200));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    graph->Stop();
    // The counter sits ahead of the demultiplexer, so it alone would not show that anything was
    // split out; this check does.
    if (renderers[0]->ByteCount() == 0) state.SkipWithError("no video reached the demultiplexer output");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(size) * state.iterations());
  if (seconds > 0) g_bytesPerSecond["tuner"] = static_cast<double>(size) * static_cast<double>(state.iterations()) / seconds;
}

// Wall-clock time, since the tuner's work is not done on the thread that waits here and its CPU
// time would say little.
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_VirtualTunerIntoDemux)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Gives megabytes of 1,000,000 bytes per second, or 0 for a benchmark that was filtered out or
  // skipped.
  auto rate = [](const char* name) {
    auto it = g_bytesPerSecond.find(name);
    return it == g_bytesPerSecond.end() ? 0.0 : it->second / 1e6;
  };
  double tuner = rate("tuner"), read = rate("read");
  std::printf("\nMB/s: virtual tuner into the demultiplexer %.1f, plain read %.1f\n", tuner, read);
  // Without a plain read there is nothing to divide by, so the line is left out.
  if (read > 0) std::printf("tuner / plain read       = %.3f\n", tuner / read);
  // Fastest broadcast rate (DVB-S2, about 10 MB/s); the goal is ten times that.
  std::printf("tuner / 10 MB/s (DVB-S2) = %.1f (goal: at least 10)\n", tuner / 10.0);
  return 0;
}
