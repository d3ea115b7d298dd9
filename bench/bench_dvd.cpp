// A DVD title played through the DVD Navigator, the maker's MPEG-2 video and AC-3 decoders and
// null renderers, with no clock (unpaced), against ffmpeg decoding the same title's VOB files to
// nothing with the same decoder threads. The sample disc's title is nine seconds of 720x480 MPEG-2
// with AC-3; each side's runs are printed as min/median/max and the ratio ffmpeg time / graph
// time of the medians, of the fastest and of the slowest runs (goal: at least 0.8).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/base/cbasepin.h"
#include "platform/dshow/core/dvd_interfaces.h"
#include "platform/dshow/dvdnav/dvd_navigator.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/stock/cnullrenderer.h"

namespace {

constexpr int kThreads = 4;

std::string Discs() {
  const std::string discs = SAMPLE_DISCS;
  if (!std::filesystem::exists(discs + "/discs.done"))
    std::system((std::string(MAKE_SAMPLE_DISCS) + " '" + discs + "'").c_str());
  return discs;
}

// The title's pictures as ffprobe counts them in its VOB files.
int TitleFrames(const std::string& vobs) {
  std::string out;
  FILE* pipe = popen(("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                      "-of default=nw=1:nk=1 'concat:" + vobs + "'").c_str(), "r");
  if (pipe == nullptr) return 0;
  char chunk[64];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
  pclose(pipe);
  return std::atoi(out.c_str());
}

std::string TitleVobs(const std::string& discs) {
  std::string list;
  for (int part = 1; part <= 9; ++part) {
    const std::string vob = discs + "/dvd_folder/VIDEO_TS/VTS_01_" + std::to_string(part) + ".VOB";
    if (!std::filesystem::exists(vob)) break;
    list += (list.empty() ? "" : "|") + vob;
  }
  return list;
}

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

// Each timed run's seconds.
std::vector<double> g_graph, g_ffmpeg;

void Branch(CFilterGraph* graph, IBaseFilter* navigator, const char16_t* pin, const CLSID& decoderClass,
            ComPtr<CNullRenderer>& renderer) {
  ComPtr<IPin> out;
  navigator->FindPin(pin, &out);
  ComPtr<IBaseFilter> decoder;
  CoCreateInstance(decoderClass, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&decoder));
  auto* filter = static_cast<CAvDecoderFilter*>(decoder.Get());
  filter->SetThreadCount(kThreads);
  renderer = Make<CNullRenderer>();
  const std::u16string name = pin;
  graph->AddFilter(decoder.Get(), (name + u" decoder").c_str());
  graph->AddFilter(renderer.Get(), (name + u" renderer").c_str());
  graph->ConnectDirect(out.Get(), filter->GetPin(0), nullptr);
  graph->ConnectDirect(filter->GetPin(1), renderer->GetPin(0), nullptr);
}

void BM_Navigator(benchmark::State& state) {
  const std::string discs = Discs();
  const int frames = TitleFrames(TitleVobs(discs));
  if (frames <= 0) return state.SkipWithError("no sample disc (ffmpeg, dvdauthor or genisoimage missing?)");
  RegisterDecoderFilters();
  RegisterDvdNavigatorClass();
  for (auto _ : state) {
    state.PauseTiming();
    auto graph = Make<CFilterGraph>();
    graph->SetSyncSource(nullptr);  // unpaced
    ComPtr<IBaseFilter> navigator;
    navigator.Attach(CreateDvdNavigator());
    graph->AddFilter(navigator.Get(), u"DVD Navigator");
    ComPtr<CNullRenderer> video, audio;
    Branch(graph.Get(), navigator.Get(), u"Video", CLSID_CorvexaVideoDecoder, video);
    Branch(graph.Get(), navigator.Get(), u"Audio", CLSID_CorvexaAudioDecoder, audio);
    ComPtr<IDvdControl2> control;
    navigator->QueryInterface(IID_IDvdControl2, reinterpret_cast<void**>(&control));
    const std::string folder = discs + "/dvd_folder";
    control->SetDVDDirectory(std::u16string(folder.begin(), folder.end()).c_str());
    control->PlayTitle(1, 0, nullptr);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    graph->Run();
    // The title ends in its menu's still, not in an end of stream: done when every picture came
    // (the decoder may hold the last one back for the next).
    const auto limit = start + std::chrono::seconds(120);
    while (video->SampleCount() + 1 < static_cast<ULONGLONG>(frames) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    g_graph.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.PauseTiming();
    if (video->SampleCount() + 1 < static_cast<ULONGLONG>(frames)) state.SkipWithError("the title did not play through");
    graph->Stop();
    state.counters["pictures"] = static_cast<double>(video->SampleCount());
    state.ResumeTiming();
  }
}

void BM_Ffmpeg(benchmark::State& state) {
  const std::string vobs = TitleVobs(Discs());
  if (vobs.empty()) return state.SkipWithError("no sample disc");
  const std::string command = "ffmpeg -hide_banner -loglevel quiet -threads " + std::to_string(kThreads) +
                              " -i 'concat:" + vobs + "' -f null - 2>/dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    g_ffmpeg.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

BENCHMARK(BM_Navigator)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_graph.empty() || g_ffmpeg.empty()) return 0;
  std::sort(g_graph.begin(), g_graph.end());
  std::sort(g_ffmpeg.begin(), g_ffmpeg.end());
  const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
  std::printf("dvd title: graph ms min/median/max %.1f/%.1f/%.1f, ffmpeg ms %.1f/%.1f/%.1f\n", g_graph.front() * 1e3,
              median(g_graph) * 1e3, g_graph.back() * 1e3, g_ffmpeg.front() * 1e3, median(g_ffmpeg) * 1e3,
              g_ffmpeg.back() * 1e3);
  std::printf("dvd title: ffmpeg time / graph time = %.2f of the medians (fastest runs %.2f, slowest %.2f; goal: at least 0.8)\n",
              median(g_ffmpeg) / median(g_graph), g_ffmpeg.front() / g_graph.front(), g_ffmpeg.back() / g_graph.back());
  return 0;
}
