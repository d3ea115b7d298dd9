// A DVD title played through the DVD Navigator, the maker's MPEG-2 video and AC-3 decoders and
// null renderers, with no clock (unpaced), against ffmpeg decoding the same title's VOB files to
// nothing with the same decoder threads. The sample disc's title is nine seconds of 720x480 MPEG-2
// with AC-3; each side's runs are printed as min/median/max and the ratio ffmpeg time / graph
// time of the medians, of the fastest and of the slowest runs (goal: at least 0.8), by wall-clock
// time and by CPU time (every thread of the graph's process against ffmpeg's own), which a loaded
// machine disturbs far less.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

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

// Each timed run's wall-clock and CPU seconds.
struct Runs {
  std::vector<double> wall, cpu;
};
// The graph from nothing (built, the disc opened, the title played), as ffmpeg's process is timed
// from its start; ffmpeg's start alone (opened, probed, one picture decoded).
Runs g_graph, g_ffmpeg, g_ffmpegStart;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The CPU seconds of every finished child (and theirs) waited for so far.
double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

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
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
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
    graph->Run();
    // The title ends in its menu's still, not in an end of stream: done when every picture came
    // (the decoder may hold the last one back for the next).
    const auto limit = start + std::chrono::seconds(120);
    while (video->SampleCount() + 1 < static_cast<ULONGLONG>(frames) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto end = std::chrono::steady_clock::now();
    const double cpuEnd = ProcessCpuSeconds();
    g_graph.wall.push_back(std::chrono::duration<double>(end - start).count());
    g_graph.cpu.push_back(cpuEnd - cpuStart);
    state.PauseTiming();
    if (video->SampleCount() + 1 < static_cast<ULONGLONG>(frames)) state.SkipWithError("the title did not play through");
    graph->Stop();
    state.counters["pictures"] = static_cast<double>(video->SampleCount());
    state.ResumeTiming();
  }
}

void RunFfmpeg(benchmark::State& state, const std::string& options, Runs* runs) {
  const std::string vobs = TitleVobs(Discs());
  if (vobs.empty()) return state.SkipWithError("no sample disc");
  const std::string command = "ffmpeg -hide_banner -loglevel quiet -threads " + std::to_string(kThreads) +
                              " -i 'concat:" + vobs + "' " + options + " -f null - 2>/dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    runs->wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    runs->cpu.push_back(ChildrenCpuSeconds() - cpuStart);
  }
}

void BM_Ffmpeg(benchmark::State& state) { RunFfmpeg(state, "", &g_ffmpeg); }
void BM_FfmpegStart(benchmark::State& state) { RunFfmpeg(state, "-frames:v 1", &g_ffmpegStart); }

BENCHMARK(BM_Navigator)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_FfmpegStart)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_graph.wall.empty() || g_ffmpeg.wall.empty()) return 0;
  const auto report = [](const char* what, std::vector<double> graph, std::vector<double> ffmpeg) {
    std::sort(graph.begin(), graph.end());
    std::sort(ffmpeg.begin(), ffmpeg.end());
    const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf("dvd title from nothing, %s: graph ms min/median/max %.1f/%.1f/%.1f, ffmpeg ms %.1f/%.1f/%.1f; ffmpeg / graph = "
                "%.2f of the medians (fastest runs %.2f, slowest %.2f)\n",
                what, graph.front() * 1e3, median(graph) * 1e3, graph.back() * 1e3, ffmpeg.front() * 1e3,
                median(ffmpeg) * 1e3, ffmpeg.back() * 1e3, median(ffmpeg) / median(graph),
                ffmpeg.front() / graph.front(), ffmpeg.back() / graph.back());
  };
  std::printf("goal: ffmpeg / graph at least 0.8\n");
  report("CPU", g_graph.cpu, g_ffmpeg.cpu);
  report("wall-clock", g_graph.wall, g_ffmpeg.wall);
  // ffmpeg's start, open and probe are part of its figure; what it costs is printed beside, and the
  // ratio of the medians without it.
  if (!g_ffmpegStart.cpu.empty()) {
    std::vector<double> start = g_ffmpegStart.cpu, graph = g_graph.cpu, ffmpeg = g_ffmpeg.cpu;
    for (auto* v : {&start, &graph, &ffmpeg}) std::sort(v->begin(), v->end());
    const double s = start[start.size() / 2];
    std::printf("ffmpeg's start (opened, probed, one picture) CPU ms median %.1f; without it ffmpeg / graph = %.2f of "
                "the CPU medians\n",
                s * 1e3, (ffmpeg[ffmpeg.size() / 2] - s) / graph[graph.size() / 2]);
  }
  return 0;
}
