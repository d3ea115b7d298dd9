// Decoding speed of the maker's decoders in a media graph against ffmpeg on the same file with
// the same decoder threads: file source, demultiplexer, video and audio decoder, null renderers,
// no clock. Streams made with ffmpeg on first use: 1080p H.264 with AAC and 1080p MPEG-2 with
// MP2, 20 s each. The graph and ffmpeg run in turn, round after round, so that a busy moment of
// the machine falls on both alike; printed: graph time / ffmpeg time and graph CPU / ffmpeg CPU,
// min / median / max of the rounds (goal: CPU at most 1.0). Pictures go to the renderer by
// reference; a second graph puts a sample grabber before the video renderer, a reader of bytes
// that has each picture packed into its sample, the cost every picture had before.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/win32/utf.h"

namespace {

constexpr int kThreads = 4;

struct Stream {
  const char* name;
  const char* codecs;
  const GUID* videoSubtype;
  const CLSID* videoDecoder;
  const GUID* audioSubtype;
  const CLSID* audioDecoder;
};

const Stream kStreams[] = {
    {"h264", "-c:v libx264 -preset veryfast -b:v 6M -c:a aac", &MEDIASUBTYPE_DTV_H264, &CLSID_CorvexaH264Decoder,
     &MEDIASUBTYPE_RAW_AAC1, &CLSID_CorvexaAACDecoder},
    {"mpeg2", "-c:v mpeg2video -b:v 12M -c:a mp2", &MEDIASUBTYPE_MPEG2_VIDEO, &CLSID_CorvexaVideoDecoder,
     &MEDIASUBTYPE_MPEG2_AUDIO, &CLSID_CorvexaAudioDecoder},
};

std::string PathOf(const Stream& s) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/corvexa-bench-decoders-" + s.name + ".ts";
  if (std::filesystem::exists(path)) return path;
  std::string make = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:"
                                 "duration=20 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=20 -ac 2 ") +
                     s.codecs + " -f mpegts '" + path + ".part' && mv '" + path + ".part' '" + path + "'";
  return std::system(make.c_str()) == 0 ? path : std::string();
}

constexpr int kRounds = 5;

struct Rounds {
  std::vector<double> graph, ffmpeg, ratio, cpuRatio, packedCpuRatio;
};

// CPU seconds (user + system) this process or its ended children have used.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
std::map<std::string, Rounds> g_rounds;

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

void AddBranch(CFilterGraph* graph, CMpeg2Demultiplexer* demux, const GUID& major, const GUID& subtype, ULONG pid,
               const CLSID& decoderClass, const char16_t* name, bool readBytes) {
  CMediaType mt(&major);
  mt.SetSubtype(&subtype);
  ComPtr<IPin> pin;
  std::u16string pinName = name;
  demux->CreateOutputPin(&mt, pinName.data(), &pin);
  ComPtr<IMPEG2PIDMap> map;
  pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map));
  map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM);
  ComPtr<IBaseFilter> decoder;
  CoCreateInstance(decoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&decoder));
  auto* filter = static_cast<CAvDecoderFilter*>(decoder.Get());
  filter->SetThreadCount(kThreads);
  auto renderer = Make<CNullRenderer>();
  std::u16string base = name;
  graph->AddFilter(decoder.Get(), (base + u" decoder").c_str());
  graph->AddFilter(renderer.Get(), (base + u" renderer").c_str());
  graph->ConnectDirect(pin.Get(), filter->GetPin(0), nullptr);
  if (!readBytes) {
    graph->ConnectDirect(filter->GetPin(1), renderer->GetPin(0), nullptr);
    return;
  }
  auto grabber = Make<CSampleGrabber>();
  graph->AddFilter(grabber.Get(), (base + u" grabber").c_str());
  graph->ConnectDirect(filter->GetPin(1), grabber->GetPin(0), nullptr);
  graph->ConnectDirect(grabber->GetPin(1), renderer->GetPin(0), nullptr);
}

// Seconds the graph takes from Run to completion; negative when it does not complete.
double GraphSeconds(const Stream& s, const std::string& path, bool readBytes = false) {
  auto graph = Make<CFilterGraph>();
  graph->SetSyncSource(nullptr);  // unpaced
  auto source = Make<CFilePushSource>();
  auto demux = Make<CMpeg2Demultiplexer>();
  source->Load(Utf8ToUtf16(path).c_str());
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(demux.Get(), u"Demux");
  graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr);
  // ffmpeg's muxer numbers the first video PID 0x100 and the audio 0x101.
  AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Video, *s.videoSubtype, 0x100, *s.videoDecoder, u"Video", readBytes);
  AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Audio, *s.audioSubtype, 0x101, *s.audioDecoder, u"Audio", false);
  auto start = std::chrono::steady_clock::now();
  graph->Run();
  LONG code = 0;
  graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  graph->Stop();
  return code == EC_COMPLETE ? seconds : -1;
}

double FfmpegSeconds(const std::string& path) {
  std::string command = "ffmpeg -hide_banner -loglevel quiet -threads " + std::to_string(kThreads) + " -i '" + path +
                        "' -f null - 2>/dev/null";
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_GraphAgainstFfmpeg(benchmark::State& state, const Stream* s) {
  std::string path = PathOf(*s);
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  RegisterDecoderFilters();
  Rounds& r = g_rounds[s->name];
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const double cpu = CpuSeconds(RUSAGE_SELF);
      const double graph = GraphSeconds(*s, path);
      const double graphCpu = CpuSeconds(RUSAGE_SELF) - cpu, childCpu = CpuSeconds(RUSAGE_CHILDREN);
      const double ffmpeg = FfmpegSeconds(path);
      const double ffmpegCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpu;
      const double packedStart = CpuSeconds(RUSAGE_SELF);
      const double packed = GraphSeconds(*s, path, true);
      const double packedCpu = CpuSeconds(RUSAGE_SELF) - packedStart;
      if (graph <= 0 || ffmpeg <= 0 || ffmpegCpu <= 0 || packed <= 0) return state.SkipWithError("a decode failed");
      r.cpuRatio.push_back(graphCpu / ffmpegCpu);
      r.packedCpuRatio.push_back(packedCpu / ffmpegCpu);
      r.graph.push_back(graph);
      r.ffmpeg.push_back(ffmpeg);
      r.ratio.push_back(graph / ffmpeg);
    }
  }
  state.counters["graph_s"] = MedianOf(r.graph);
  state.counters["ffmpeg_s"] = MedianOf(r.ffmpeg);
  state.counters["graph_per_ffmpeg"] = MedianOf(r.ratio);
}

BENCHMARK_CAPTURE(BM_GraphAgainstFfmpeg, h264, &kStreams[0])->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_GraphAgainstFfmpeg, mpeg2, &kStreams[1])->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The CPU beside the time: on a loaded machine the time swings with what else runs, the work less.
  std::printf("\nUnpaced decoding, %d alternating rounds (min / median / max):\n", kRounds);
  for (const Stream& s : kStreams) {
    const Rounds& r = g_rounds[s.name];
    if (r.ratio.empty()) continue;
    auto [low, high] = std::minmax_element(r.ratio.begin(), r.ratio.end());
    std::printf("%-6s graph %.3f s, ffmpeg %.3f s; graph time / ffmpeg time = %.2f / %.2f / %.2f\n", s.name,
                MedianOf(r.graph), MedianOf(r.ffmpeg), *low, MedianOf(r.ratio), *high);
    auto [cpuLow, cpuHigh] = std::minmax_element(r.cpuRatio.begin(), r.cpuRatio.end());
    std::printf("%-6s graph CPU / ffmpeg CPU = %.2f / %.2f / %.2f (goal: at most 1.0)\n", s.name, *cpuLow,
                MedianOf(r.cpuRatio), *cpuHigh);
    auto [packedLow, packedHigh] = std::minmax_element(r.packedCpuRatio.begin(), r.packedCpuRatio.end());
    std::printf("%-6s with a grabber reading bytes: graph CPU / ffmpeg CPU = %.2f / %.2f / %.2f\n", s.name,
                *packedLow, MedianOf(r.packedCpuRatio), *packedHigh);
  }
  return 0;
}
