// Decoder switch on the paced virtual tuner: a multiplex of an MPEG-2/MP2 and an H.264/AAC
// service; each iteration maps the other service while the graph runs (its decoders switched)
// and waits for the new decoder's first picture on the renderer. Against it: the distance
// between I-frames of the services in the same file (the least a viewer waits for a picture at
// a random moment is up to one such distance); the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "graph/digital/cdtvctrl.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "outside/tsdump/ts_dump_filter.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/tuned_device.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"

namespace {

namespace fs = std::filesystem;

constexpr int kGop = 12;
constexpr double kRate = 25;
double g_switchMs = 0;

// The two-service multiplex and a paced catalogue with it; empty without ffmpeg.
std::string MakeMultiplex() {
  setenv("CORVEXA_HEADLESS", "1", 1);
  fs::path home = MakeProcessHome("bench-decoder-switch");
  fs::path ts = home / "two.ts";
  std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=720x576:rate=25:duration=6 -f lavfi -i "
                     "sine=frequency=440:sample_rate=48000:duration=6 -map 0:v -map 1:a -map 0:v -map 1:a "
                     "-c:v:0 mpeg2video -c:v:1 libx264 -preset ultrafast -g " + std::to_string(kGop) +
                     " -b:v 1500k -c:a:0 mp2 -c:a:1 aac -ac 2 -program program_num=1:st=0:st=1 "
                     "-program program_num=2:st=2:st=3 -f mpegts -muxrate 5000000 '" + ts.string() + "'";
  if (std::system(make.c_str()) != 0) return {};
  fs::path catalogue = home / "virtual_tuners.xml";
  FILE* out = std::fopen(catalogue.c_str(), "w");
  if (!out) return {};
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VirtualTuners Paced=\"1\">\n<Card Name=\"Bench Two\" "
               "CardId=\"901\" Standards=\"DVB-T\" Inputs=\"Antenna\"><Mux Standard=\"DVB-T\" Frequency=\"474000\" "
               "Bandwidth=\"8\" File=\"%s\"/></Card>\n</VirtualTuners>\n",
               ts.c_str());
  std::fclose(out);
  setenv("CORVEXA_VIRTUAL_TUNERS", catalogue.c_str(), 1);
  return ts.string();
}

void BM_DecoderSwitchToFirstPicture(benchmark::State& state) {
  if (MakeMultiplex().empty()) return state.SkipWithError("ffmpeg is missing");
  if (RegisterStockClassObjects() != S_OK || RegisterBdaClassObjects() != S_OK || RegisterRendererClasses() != S_OK ||
      RegisterDecoderFilters() != S_OK || RegisterTSDumpFilter() != S_OK || RegisterPsiParserFilter() != S_OK ||
      RegisterWaveEffectFilter() != S_OK || RegisterMakerFilters() != S_OK)
    return state.SkipWithError("cannot register the filters");
  ComPtr<IBaseFilter> device;
  for (auto& [name, moniker] : ListTunerCards())
    if (name == u"Bench Two") moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device));
  if (!device) return state.SkipWithError("no virtual card");
  auto* graph = new CDTVCtrl;
  ComPtr<ITuneRequest> request;
  if (FAILED(graph->InitializeEx(nullptr, device.Get(), "Bench Two", nullptr)) ||
      FAILED(graph->CreateDVBTTuneRequest(graph->m_spTuningSpace.Get(), &request, 474000, 8, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1)) ||
      FAILED(graph->PutTuneRequest(request.Get()))) {
    graph->Release();
    return state.SkipWithError("cannot tune");
  }
  // ffmpeg's PMTs: program 1 on 0x1000, program 2 on 0x1001; the mapping takes the streams.
  graph->Run();
  Sleep(1500);
  graph->SetDemuxProgram(0x1000, 1, 0, 0);
  graph->Stop();
  if (graph->PreviewMode() != S_OK) {
    graph->Release();
    return state.SkipWithError("PreviewMode failed");
  }
  IBaseFilter* renderer = graph->ChainFilter(ChainRole::VMR9);
  auto* video = renderer ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer)) : nullptr;
  graph->Run();
  Sleep(2000);
  LONG program = 1;
  double totalMs = 0;
  int switches = 0;
  for (auto _ : state) {
    program = program == 1 ? 2 : 1;
    const ULONGLONG before = video ? video->RenderedCount() : 0;
    const ULONGLONG start = GetTickCount64();
    graph->SetDemuxProgram(program == 1 ? 0x1000 : 0x1001, program, 0, 0);
    while (video && video->RenderedCount() == before && GetTickCount64() - start < 10000) Sleep(2);
    const double ms = static_cast<double>(GetTickCount64() - start);
    state.SetIterationTime(ms / 1000);
    totalMs += ms;
    ++switches;
  }
  g_switchMs = switches ? totalMs / switches : 0;
  graph->Stop();
  graph->CloseVideo();
  graph->UnInitialize();
  graph->Release();
}
BENCHMARK(BM_DecoderSwitchToFirstPicture)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double iFrameMs = 1000.0 * kGop / kRate;
  if (g_switchMs > 0)
    std::printf("decoder switch to first picture: %.0f ms; I-frame distance of the services: %.0f ms; ratio %.2f\n",
                g_switchMs, iFrameMs, g_switchMs / iFrameMs);
  benchmark::Shutdown();
  return 0;
}
