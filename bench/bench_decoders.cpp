// Decoding speed of the maker's decoders in a media graph against ffmpeg on the same file with
// the same decoder threads: file source, demultiplexer, video and audio decoder, null renderers,
// no clock. Streams made with ffmpeg on first use: 1080p H.264 with AAC and 1080p MPEG-2 with
// MP2, 20 s each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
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

std::map<std::string, double> g_seconds;

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

void AddBranch(CFilterGraph* graph, CMpeg2Demultiplexer* demux, const GUID& major, const GUID& subtype, ULONG pid,
               const CLSID& decoderClass, const char16_t* name) {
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
  graph->ConnectDirect(filter->GetPin(1), renderer->GetPin(0), nullptr);
}

void BM_Graph(benchmark::State& state, const Stream* s) {
  std::string path = PathOf(*s);
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  RegisterDecoderFilters();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto graph = Make<CFilterGraph>();
    graph->SetSyncSource(nullptr);  // unpaced
    auto source = Make<CFilePushSource>();
    auto demux = Make<CMpeg2Demultiplexer>();
    source->Load(Utf8ToUtf16(path).c_str());
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(demux.Get(), u"Demux");
    graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr);
    // ffmpeg's muxer numbers the first video PID 0x100 and the audio 0x101.
    AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Video, *s->videoSubtype, 0x100, *s->videoDecoder, u"Video");
    AddBranch(graph.Get(), demux.Get(), MEDIATYPE_Audio, *s->audioSubtype, 0x101, *s->audioDecoder, u"Audio");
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
  g_seconds[std::string("graph ") + s->name] = seconds / static_cast<double>(state.iterations());
}

void BM_Ffmpeg(benchmark::State& state, const Stream* s) {
  std::string path = PathOf(*s);
  if (path.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  std::string command = "ffmpeg -hide_banner -loglevel quiet -threads " + std::to_string(kThreads) + " -i '" + path +
                        "' -f null - 2>/dev/null";
  double seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  g_seconds[std::string("ffmpeg ") + s->name] = seconds / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_Graph, h264, &kStreams[0])->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ffmpeg, h264, &kStreams[0])->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_Graph, mpeg2, &kStreams[1])->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(BM_Ffmpeg, mpeg2, &kStreams[1])->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const Stream& s : kStreams) {
    double graph = g_seconds[std::string("graph ") + s.name], ffmpeg = g_seconds[std::string("ffmpeg ") + s.name];
    if (graph > 0 && ffmpeg > 0)
      std::printf("%-6s ffmpeg time / graph time = %.2f (goal: at least 0.8)\n", s.name, ffmpeg / graph);
  }
  return 0;
}
