// A program stream of at least 200 MB (ffmpeg-made MPEG-2 video, MP2 and AC-3, on first use)
// read from its file into the demultiplexer, with the "Video", "Audio" and "AC3" pins of the
// stock catalogue each on a null renderer, unpaced; against `ffmpeg -i FILE -map 0 -c copy -f
// null -` on the same file. Both whole runs, in turn, round after round; the ratio printed is
// the median of the rounds' MB/s ratios (graph over ffmpeg; the goal is at least 1.0).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "graph/core/msfilters.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/stock/cnullrenderer.h"

namespace {

constexpr uintmax_t kMinimumBytes = 200ull * 1000 * 1000;
constexpr int kRounds = 3;
constexpr LONG kChunk = 256 * 1024;

DEFINE_GUID(CLSID_BenchProgramFile, 0x5B3E0C11, 0x2222, 0x4A11, 0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x31);

// Reads the file in chunks as a program stream.
class ProgramFileSource : public CSource {
 public:
  explicit ProgramFileSource(std::string path);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class ProgramFileStream : public CSourceStream {
 public:
  ProgramFileStream(HRESULT* hr, ProgramFileSource* parent)
      : CSourceStream("ProgramFileStream", hr, parent, u"Output"), parent_(parent) {}
  HRESULT GetMediaType(CMediaType* type) override {
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Stream);
    type->SetSubtype(&MEDIASUBTYPE_MPEG2_PROGRAM);
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override {
    ALLOCATOR_PROPERTIES want = *properties, actual;
    want.cbBuffer = kChunk;
    want.cBuffers = 8;
    want.cbAlign = 1;
    return allocator->SetProperties(&want, &actual);
  }
  HRESULT OnThreadCreate() override {
    file_ = std::fopen(parent_->Path().c_str(), "rb");
    return file_ ? S_OK : E_FAIL;
  }
  HRESULT OnThreadDestroy() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    return S_OK;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    BYTE* out = nullptr;
    sample->GetPointer(&out);
    size_t got = std::fread(out, 1, static_cast<size_t>(sample->GetSize()), file_);
    if (got == 0) return S_FALSE;
    sample->SetActualDataLength(static_cast<LONG>(got));
    return S_OK;
  }

 private:
  ProgramFileSource* parent_;
  std::FILE* file_ = nullptr;
};

ProgramFileSource::ProgramFileSource(std::string path)
    : CSource("ProgramFileSource", nullptr, CLSID_BenchProgramFile), path_(std::move(path)) {
  HRESULT hr = S_OK;
  new ProgramFileStream(&hr, this);
}

// One ffmpeg-made program stream, repeated until the file passes 200 MB.
const std::string& BigStream() {
  static std::string path = RepeatedFfmpegFile(
      "corvexa-bench-program-stream", ".mpg",
      "-f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=20 "
      "-f lavfi -i sine=frequency=440:duration=20:sample_rate=48000 "
      "-f lavfi -i sine=frequency=880:duration=20:sample_rate=48000 -map 0 -map 1 -map 2 "
      "-c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 1835k -c:a:0 mp2 -c:a:1 ac3 -f vob",
      kMinimumBytes);
  return path;
}

// Seconds for the whole file; negative when the run fails or the pins carried too little of it
// (PES headers and pack headers are the only bytes that may go).
double RunGraph(const std::string& path) {
  auto graph = ComPtr<CFilterGraph>(new CFilterGraph(nullptr, nullptr));
  graph->SetSyncSource(nullptr);  // unpaced
  ComPtr<ProgramFileSource> source(new ProgramFileSource(path));
  CMSFilters filters;
  if (FAILED(filters.CreateDemux())) return -1;
  ComPtr<IBaseFilter> demux = filters.GetDemux();
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(demux.Get(), filters.GetDemuxName());
  ComPtr<IPin> input;
  demux->FindPin(u"MPEG-2 Stream", &input);
  if (FAILED(graph->ConnectDirect(source->GetPin(0), input.Get(), nullptr))) return -1;
  struct Pin {
    const GUID* subtype;
    const char16_t* name;
  };
  std::vector<ComPtr<CNullRenderer>> renderers;
  for (const Pin pin : {Pin{&MEDIASUBTYPE_MPEG2_VIDEO, u"Video"}, Pin{&MEDIASUBTYPE_MPEG1Payload, u"Audio"},
                        Pin{&MEDIASUBTYPE_DOLBY_AC3, u"AC3"}}) {
    ComPtr<IPin> out;
    if (FAILED(filters.CreateDemuxOutputPin(*pin.subtype, pin.name, &out, 720, 480))) return -1;
    HRESULT hr = S_OK;
    ComPtr<CNullRenderer> renderer(new CNullRenderer(nullptr, &hr));
    graph->AddFilter(renderer.Get(), pin.name);
    if (FAILED(graph->ConnectDirect(out.Get(), renderer->GetPin(0), nullptr))) return -1;
    renderers.push_back(renderer);
  }
  auto start = std::chrono::steady_clock::now();
  graph->Run();
  LONG code = 0;
  graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  graph->Stop();
  ULONGLONG carried = 0;
  for (const auto& renderer : renderers) carried += renderer->ByteCount();
  const auto size = static_cast<double>(std::filesystem::file_size(path));
  if (static_cast<double>(carried) < 0.9 * size) {
    std::fprintf(stderr, "the pins carried %llu of %.0f bytes\n", static_cast<unsigned long long>(carried), size);
    return -1;
  }
  return code == EC_COMPLETE ? seconds : -1;
}

std::vector<double> g_graph, g_ffmpeg;

void BM_ProgramStreamPins(benchmark::State& state) {
  const std::string& path = BigStream();
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  RegisterStockClassObjects();
  const std::string ffmpeg =
      "ffmpeg -hide_banner -loglevel quiet -i " + Quoted(path) + " -map 0 -c copy -f null - > /dev/null 2>&1";
  TimeCommand("cat " + Quoted(path) + " > /dev/null");  // into the page cache for every timed run
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double g = RunGraph(path), f = TimeCommand(ffmpeg);
      if (g < 0 || f < 0) return state.SkipWithError("a run failed");
      g_graph.push_back(g);
      g_ffmpeg.push_back(f);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(std::filesystem::file_size(path)) * state.iterations() * kRounds);
  state.counters["graph_s"] = Median(g_graph);
  state.counters["ffmpeg_s"] = Median(g_ffmpeg);
}

BENCHMARK(BM_ProgramStreamPins)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_graph.empty()) return 0;
  const double megabytes = static_cast<double>(std::filesystem::file_size(BigStream())) / 1e6;
  std::vector<double> ratios;
  for (size_t i = 0; i < g_graph.size(); ++i) ratios.push_back(g_ffmpeg[i] / g_graph[i]);
  std::printf("\nprogram stream %.0f MB: graph %.1f MB/s, ffmpeg copy %.1f MB/s\n", megabytes,
              megabytes / Median(g_graph), megabytes / Median(g_ffmpeg));
  std::printf("graph MB/s / ffmpeg MB/s = %.2f (goal: at least 1.0)\n", Median(ratios));
  return 0;
}
