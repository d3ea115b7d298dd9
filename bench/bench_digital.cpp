// The digital object's PreviewMode + CloseVideo, and its RecordMode + CloseVideo, on a bare
// demultiplexer (headless renderers), each against the same topology built and taken down
// directly: a guard on the modes' own cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "graph/digital/cdtvctrl.h"
#include "interfaces/maker_filter_classes.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/makerfilters/maker_filters.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"

namespace {

// Made on the first call and kept for the rest of the process, so each benchmark works in the same
// folder; the record benchmark writes its output file there.
const std::filesystem::path& Home() {
  static const std::filesystem::path home = MakeProcessHome("bench-digital");
  return home;
}

// Called at the start of each benchmark function, which the framework may enter several times
// while it settles the iteration count. The variable is set before any renderer is created, and
// the chain of && stops at the first registration that does not return S_OK.
bool Setup() {
  setenv("CORVEXA_HEADLESS", "1", 1);
  Home();
  return RegisterStockClassObjects() == S_OK && RegisterRendererClasses() == S_OK && RegisterDecoderFilters() == S_OK;
}

// The record mode's encoders and multiplexer are real, the maker's other filters stand-ins
// (registered after the preview benchmarks ran, whose chain would otherwise take them too).
bool SetupRecording() { return Setup() && RegisterRecordingFilters() == S_OK && RegisterMakerFilters() == S_OK; }

// The demultiplexer is put straight into m_spDemux without a source before it, so the modes run on
// a graph that carries no data. The caller owns the returned object and ends it with Release.
CDTVCtrl* OnDemux() {
  auto* graph = new CDTVCtrl;
  graph->BuildGraph();
  CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&graph->m_spDemux));
  graph->GraphBuilder()->AddFilter(graph->m_spDemux.Get(), u"MPEG-2 Transport Stream Demultiplexer");
  return graph;
}

// The index counts from 0 among the pins of the given direction. The result holds its own
// reference, so in a call such as Pin(...).Get() the raw pointer stays valid until the whole
// statement ends.
ComPtr<IPin> Pin(IBaseFilter* filter, PIN_DIRECTION direction, int index = 0) {
  ComPtr<IPin> pin;
  CBaseGraph::GetPin(filter, direction, index, &pin);
  return pin;
}

// An infinite tee offers a new output once its free one is connected, so asking again after each
// connection yields the pin for the next branch.
ComPtr<IPin> FreeOutput(IBaseFilter* filter) {
  ComPtr<IPin> pin;
  CBaseGraph::GetPinByMediaType(filter, PINDIR_OUTPUT, nullptr, nullptr, TRUE, &pin);
  return pin;
}

// The filter joins the graph before ConnectDirect, which works only on filters of that graph. The
// null media type leaves the format to the two pins, so chains are built from the source
// downwards.
ComPtr<IBaseFilter> Add(IGraphBuilder* graph, REFCLSID clsid, const char16_t* name, IPin* from) {
  ComPtr<IBaseFilter> filter;
  CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
  graph->AddFilter(filter.Get(), name);
  graph->ConnectDirect(from, Pin(filter.Get(), PINDIR_INPUT).Get(), nullptr);
  return filter;
}

void BM_PreviewModeAndClose(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot register the filters");
  CDTVCtrl* graph = OnDemux();
  // Each pass must close what it opened, so that the next PreviewMode starts from the bare
  // demultiplexer again; building that graph stays outside the timing.
  for (auto _ : state) {
    if (graph->PreviewMode() != S_OK) return state.SkipWithError("PreviewMode failed");
    graph->CloseVideo();
  }
  graph->Release();
}
BENCHMARK(BM_PreviewModeAndClose)->Unit(benchmark::kMicrosecond);

void BM_SameTopologyDirectly(benchmark::State& state) {
  if (!Setup()) return state.SkipWithError("cannot register the filters");
  CDTVCtrl* graph = OnDemux();
  IGraphBuilder* builder = graph->GraphBuilder();
  for (auto _ : state) {
    ComPtr<IPin> video, audio;
    // The pins are fetched inside the loop because the Video pin is deleted at the end of every
    // pass.
    graph->GetVideoPin(&video, u"Video", TRUE);
    graph->GetMpegAudioPin(&audio, u"Audio", TRUE);
    auto decoder = Add(builder, CLSID_CorvexaVideoDecoder, u"Corvexa Video Decoder", video.Get());
    auto vmr = Add(builder, CLSID_VideoMixingRenderer9, u"VMR Renderer 9", Pin(decoder.Get(), PINDIR_OUTPUT).Get());
    auto audioDecoder = Add(builder, CLSID_CorvexaAudioDecoder, u"Corvexa Audio Decoder", audio.Get());
    auto sound = Add(builder, CLSID_DSoundRender, u"DirectSound Audio Render", Pin(audioDecoder.Get(), PINDIR_OUTPUT).Get());
    // Removing a filter also disconnects its pins, so no separate disconnect is needed; the
    // demultiplexer stays for the next pass.
    for (IBaseFilter* filter : {decoder.Get(), vmr.Get(), audioDecoder.Get(), sound.Get()}) builder->RemoveFilter(filter);
    if (auto demux = graph->m_spDemux.As<IMpeg2Demultiplexer>()) {
      // DeleteOutputPin takes a writable string, hence the local copy of the name. The local
      // reference to the pin is dropped before the deletion.
      std::u16string name = u"Video";
      video.Reset();
      demux->DeleteOutputPin(name.data());
    }
  }
  graph->Release();
}
BENCHMARK(BM_SameTopologyDirectly)->Unit(benchmark::kMicrosecond);

// RecordMode of the program-stream branch (tees, live view, multiplexer, FileWrite) + CloseVideo,
// against the same topology built directly.
void BM_RecordModeAndClose(benchmark::State& state) {
  if (!SetupRecording()) return state.SkipWithError("cannot register the filters");
  CDTVCtrl* graph = OnDemux();
  RecordFormatParams block{};
  block.kind = 1;
  const std::u16string file = (Home() / "bench.mpg").u16string();
  // The size is in bytes, two per character: a path of 30 characters copies 60. No terminator is
  // copied; block was zero-filled, so zeros follow the text.
  std::memcpy(block.outputPath, file.data(), file.size() * sizeof(WCHAR));
  for (auto _ : state) {
    if (FAILED(graph->RecordMode(block, 0, 0))) return state.SkipWithError("RecordMode failed");
    graph->CloseVideo();
  }
  graph->Release();
}
// Benchmarks run in the order of these registrations, so this one has to stay below the two
// preview benchmarks.
BENCHMARK(BM_RecordModeAndClose)->Unit(benchmark::kMicrosecond);

void BM_RecordTopologyDirectly(benchmark::State& state) {
  if (!SetupRecording()) return state.SkipWithError("cannot register the filters");
  CDTVCtrl* graph = OnDemux();
  IGraphBuilder* builder = graph->GraphBuilder();
  for (auto _ : state) {
    ComPtr<IPin> video, audio;
    graph->GetVideoPin(&video, u"Video", TRUE);
    graph->GetMpegAudioPin(&audio, u"Audio", TRUE);
    auto videoTee = Add(builder, CLSID_InfTee, u"Video InfTee Filter", video.Get());
    auto audioTee = Add(builder, CLSID_InfTee, u"Audio InfTee Filter", audio.Get());
    // Each tee's first output feeds the live view and its next one the multiplexer.
    auto decoder = Add(builder, CLSID_CorvexaVideoDecoder, u"Corvexa Video Decoder", FreeOutput(videoTee.Get()).Get());
    auto vmr = Add(builder, CLSID_VideoMixingRenderer9, u"VMR Renderer 9", Pin(decoder.Get(), PINDIR_OUTPUT).Get());
    auto audioDecoder = Add(builder, CLSID_CorvexaAudioDecoder, u"Corvexa Audio Decoder", FreeOutput(audioTee.Get()).Get());
    auto sound = Add(builder, CLSID_DSoundRender, u"DirectSound Audio Render", Pin(audioDecoder.Get(), PINDIR_OUTPUT).Get());
    auto mux = Add(builder, CLSID_CorvexaMultiplexer, u"Corvexa Multiplexer", FreeOutput(videoTee.Get()).Get());
    // Add connects only input 0, which took the video, so the audio is joined to input 1 by hand.
    builder->ConnectDirect(FreeOutput(audioTee.Get()).Get(), Pin(mux.Get(), PINDIR_INPUT, 1).Get(), nullptr);
    auto writer = Add(builder, CLSID_CorvexaFileWrite, u"Corvexa FileWrite", Pin(mux.Get(), PINDIR_OUTPUT).Get());
    for (IBaseFilter* filter : {videoTee.Get(), audioTee.Get(), decoder.Get(), vmr.Get(), audioDecoder.Get(), sound.Get(),
                                mux.Get(), writer.Get()})
      builder->RemoveFilter(filter);
    if (auto demux = graph->m_spDemux.As<IMpeg2Demultiplexer>()) {
      std::u16string name = u"Video";
      video.Reset();
      demux->DeleteOutputPin(name.data());
    }
  }
  graph->Release();
}
BENCHMARK(BM_RecordTopologyDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
