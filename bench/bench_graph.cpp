// A transport stream of at least 200 MB (made with ffmpeg on first use) through the media
// graph: file source, MPEG-2 demultiplexer (every elementary stream as PES payload, the PAT
// as sections, one video PID as whole packets) and null renderers. Yardsticks on the same
// file in the same run: a plain read, and `ffmpeg -i FILE -map 0 -c copy -f null -`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/win32/utf.h"

namespace {

constexpr uintmax_t kMinimumBytes = 200ull * 1000 * 1000;

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// One ffmpeg-made piece, repeated until the file passes 200 MB (packets stay whole).
const std::string& BigStream() {
  static std::string path = [] {
    std::string big = TempFolder() + "/corvexa-bench-graph.ts";
    std::error_code ec;
    if (std::filesystem::exists(big, ec) && std::filesystem::file_size(big, ec) >= kMinimumBytes) return big;
    std::string piece = TempFolder() + "/corvexa-bench-graph-piece.ts";
    std::string make =
        "ffmpeg -hide_banner -loglevel error -y "
        "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=20 -f lavfi -i sine=frequency=440:duration=20 "
        "-f lavfi -i testsrc=size=640x360:rate=25:duration=20 -f lavfi -i sine=frequency=880:duration=20 "
        "-map 0:v -map 1:a -map 2:v -map 3:a -c:v:0 mpeg2video -b:v:0 8M -c:a:0 mp2 -c:v:1 libx264 -preset ultrafast "
        "-b:v:1 2M -c:a:1 ac3 -program title=One:st=0:st=1 -program title=Two:st=2:st=3 -f mpegts '" +
        piece + "'";
    if (std::system(make.c_str()) != 0) return std::string();
    std::FILE* in = std::fopen(piece.c_str(), "rb");
    std::FILE* out = std::fopen(big.c_str(), "wb");
    if (!in || !out) return std::string();
    std::vector<char> data(std::filesystem::file_size(piece));
    size_t got = std::fread(data.data(), 1, data.size(), in);
    std::fclose(in);
    uintmax_t written = 0;
    while (written < kMinimumBytes) written += std::fwrite(data.data(), 1, got, out);
    std::fclose(out);
    std::filesystem::remove(piece, ec);
    return big;
  }();
  return path;
}

std::map<std::string, double> g_bytesPerSecond;

// `seconds`: the timed part of all iterations together.
void Record(benchmark::State& state, const char* name, int64_t bytes, double seconds) {
  state.SetBytesProcessed(bytes * state.iterations());
  if (seconds > 0) g_bytesPerSecond[name] = static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds;
}

void BM_PlainRead(benchmark::State& state) {
  const std::string& path = BigStream();
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  std::vector<char> buffer(188 * 1024);
  int64_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    bytes = 0;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) bytes += static_cast<int64_t>(n);
    std::fclose(f);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(bytes);
  }
  Record(state, "read", bytes, seconds);
}

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

void BM_GraphDemux(benchmark::State& state) {
  const std::string& path = BigStream();
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto graph = Make<CFilterGraph>();
    auto source = Make<CFilePushSource>();
    auto demux = Make<CMpeg2Demultiplexer>();
    source->Load(Utf8ToUtf16(path).c_str());
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(demux.Get(), u"Demux");
    graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr);
    struct Map {
      ULONG pid;
      MEDIA_SAMPLE_CONTENT content;
    };
    int index = 0;
    for (Map m : {Map{0x100, MEDIA_ELEMENTARY_STREAM}, Map{0x101, MEDIA_ELEMENTARY_STREAM},
                  Map{0x102, MEDIA_ELEMENTARY_STREAM}, Map{0x103, MEDIA_ELEMENTARY_STREAM}, Map{0, MEDIA_MPEG2_PSI},
                  Map{0x100, MEDIA_TRANSPORT_PACKET}}) {
      CMediaType mt(&MEDIATYPE_Stream);
      std::u16string name = u"out" + Utf8ToUtf16(std::to_string(index++));
      ComPtr<IPin> pin;
      ComPtr<IMPEG2PIDMap> map;
      demux->CreateOutputPin(&mt, name.data(), &pin);
      pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
      map->MapPID(1, &m.pid, m.content);
      auto renderer = Make<CNullRenderer>();
      graph->AddFilter(renderer.Get(), name.c_str());
      graph->ConnectDirect(pin.Get(), renderer->GetPin(0), nullptr);
    }
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    graph->Run();
    LONG code = 0;
    graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    graph->Stop();
    if (code != EC_COMPLETE) state.SkipWithError("graph did not complete");
    state.ResumeTiming();
  }
  Record(state, "graph", bytes, seconds);
}

void BM_FfmpegCopy(benchmark::State& state) {
  const std::string& path = BigStream();
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  int64_t bytes = static_cast<int64_t>(std::filesystem::file_size(path));
  std::string command = "ffmpeg -hide_banner -loglevel quiet -i '" + path + "' -map 0 -c copy -f null - 2>/dev/null";
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(command.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) state.SkipWithError("ffmpeg failed");
  }
  Record(state, "ffmpeg", bytes, seconds);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GraphDemux)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfmpegCopy)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto rate = [](const char* name) {
    auto it = g_bytesPerSecond.find(name);
    return it == g_bytesPerSecond.end() ? 0.0 : it->second / 1e6;
  };
  double graph = rate("graph"), read = rate("read"), ffmpeg = rate("ffmpeg");
  std::printf("\nMB/s: graph %.1f, plain read %.1f, ffmpeg stream copy %.1f\n", graph, read, ffmpeg);
  if (read > 0) std::printf("graph / plain read       = %.3f\n", graph / read);
  if (ffmpeg > 0) std::printf("graph / ffmpeg copy      = %.2f\n", graph / ffmpeg);
  // Fastest broadcast rate (DVB-S2, about 10 MB/s); the goal is ten times that.
  std::printf("graph / 10 MB/s (DVB-S2) = %.1f (goal: at least 10)\n", graph / 10.0);
  return 0;
}
