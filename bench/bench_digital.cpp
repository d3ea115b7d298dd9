// The digital object's PreviewMode + CloseVideo on a bare demultiplexer (headless renderers),
// against the same topology built and taken down directly: a guard on the mode's own cost.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "graph/digital/cdtvctrl.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"

namespace {

bool Setup() {
  setenv("CORVEXA_HEADLESS", "1", 1);
  MakeProcessHome("bench-digital");
  return RegisterStockClassObjects() == S_OK && RegisterRendererClasses() == S_OK && RegisterDecoderFilters() == S_OK;
}

CDTVCtrl* OnDemux() {
  auto* graph = new CDTVCtrl;
  graph->BuildGraph();
  CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                   reinterpret_cast<void**>(&graph->m_spDemux));
  graph->GraphBuilder()->AddFilter(graph->m_spDemux.Get(), u"MPEG-2 Transport Stream Demultiplexer");
  return graph;
}

ComPtr<IPin> Pin(IBaseFilter* filter, PIN_DIRECTION direction) {
  ComPtr<IPin> pin;
  CBaseGraph::GetPin(filter, direction, 0, &pin);
  return pin;
}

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
    graph->GetVideoPin(&video, u"Video", TRUE);
    graph->GetMpegAudioPin(&audio, u"Audio", TRUE);
    auto decoder = Add(builder, CLSID_CorvexaVideoDecoder, u"Corvexa Video Decoder", video.Get());
    auto vmr = Add(builder, CLSID_VideoMixingRenderer9, u"VMR Renderer 9", Pin(decoder.Get(), PINDIR_OUTPUT).Get());
    auto audioDecoder = Add(builder, CLSID_CorvexaAudioDecoder, u"Corvexa Audio Decoder", audio.Get());
    auto sound = Add(builder, CLSID_DSoundRender, u"DirectSound Audio Render", Pin(audioDecoder.Get(), PINDIR_OUTPUT).Get());
    for (IBaseFilter* filter : {decoder.Get(), vmr.Get(), audioDecoder.Get(), sound.Get()}) builder->RemoveFilter(filter);
    if (auto demux = graph->m_spDemux.As<IMpeg2Demultiplexer>()) {
      std::u16string name = u"Video";
      video.Reset();
      demux->DeleteOutputPin(name.data());
    }
  }
  graph->Release();
}
BENCHMARK(BM_SameTopologyDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
