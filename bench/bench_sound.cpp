// The sound path's cost: a service's sound through our chain (file source, demultiplexer on the
// audio PID, the maker's audio decoder, the audio renderer on the SDL output) against
// `ffplay -nodisp -autoexit` picking the same PID, both on SDL's `disk` audio driver, each writing
// into a file of its own. Streams made with ffmpeg as the sample multiplexes are
// (tools/make_sample_muxes.py: 720x576 MPEG-2 with MP2, 720x480 MPEG-2 with AC-3, the same with
// AAC; 128 kbit/s stereo at 48 kHz, a 3 Mbit/s multiplex, audio on PID 0x201), 20 s long. Both
// are paced by the device as a listener's would be: the disk driver sleeps a buffer's time after
// each write. Our chain runs in this process (its CPU is this process's, SDL's device thread
// included; its libraries are loaded once), ffplay as a child (loading its libraries every run);
// rounds alternate so that a busy moment of the machine falls on both alike. Printed: CPU per
// second of sound, ours over ffplay's, for the whole run and steady (a 2 s run's CPU taken off
// each player's, so that ffplay's start-up does not flatter us), min / median / max of the
// rounds, goal at most 1.0; and the seconds of tone each wrote with the breaks in it (gaps, cuts),
// so that a chain that plays nothing or plays it broken cannot pass for cheap.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "interfaces/decoder_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/demux_pin_types.h"
#include "platform/win32/utf.h"

namespace {

constexpr int kRounds = 5;
constexpr int kSeconds = 20;
// The short play beside each long one: what is left after its start and end is the sound's cost.
constexpr int kShortSeconds = 2;
constexpr unsigned kAudioPid = 0x201;
constexpr double kBytesPerSecond = 48000.0 * 2 * 2;  // what both devices open: 48 kHz stereo, 16 bits

struct Stream {
  const char* name;
  const char* picture;  // lavfi's testsrc size and rate
  const char* audioCodec;
  const GUID* subtype;
  const CLSID* decoder;
};

const Stream kStreams[] = {
    {"dvb-mp2", "size=720x576:rate=25", "mp2", &MEDIASUBTYPE_MPEG2_AUDIO, &CLSID_CorvexaAudioDecoder},
    {"atsc-ac3", "size=720x480:rate=30000/1001", "ac3", &MEDIASUBTYPE_DOLBY_AC3, &CLSID_CorvexaAudioDecoder},
    {"dvb-aac", "size=720x576:rate=25", "aac", &MEDIASUBTYPE_RAW_AAC1, &CLSID_CorvexaAACDecoder},
};

// The stream, `seconds` long, one service made with the sample multiplexes' settings
// (make_sample_muxes.py); empty when ffmpeg fails.
std::string StreamFile(const Stream& s, int seconds) {
  const std::string duration = std::to_string(seconds);
  return RepeatedFfmpegFile(
      "corvexa-bench-sound-" + std::string(s.name) + "-" + duration + "s", ".ts",
      "-f lavfi -i testsrc=duration=" + duration + ":" + s.picture +
          " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + duration + " -c:a " + s.audioCodec +
          " -c:v mpeg2video -b:v 1600k -maxrate 1800k -bufsize 1000k -g 12 -b:a 128k -ac 2 -f mpegts "
          "-muxrate 3000000 -pcr_period 30 -mpegts_pmt_start_pid 0x100 -mpegts_start_pid 0x200",
      1);
}

// CPU seconds (user + system) this process or its ended children have used.
double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// What a disk driver's file holds (48 kHz stereo 16-bit frames): the seconds of tone (frames
// with a sample off zero) and the breaks in it, a gap of silence or a cut, found where the left
// channel stops following the 440 Hz sine (x[n+1] = 2 cos(w) x[n] - x[n-1]); breaks closer than
// 10 ms count once. A clean play has at most two, its start and its end.
struct Heard {
  double toneSeconds = 0;
  int breaks = 0;
};
Heard Listen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> frames(data.size() / 4 * 2);
  std::memcpy(frames.data(), data.data(), frames.size() * 2);
  Heard heard;
  size_t tone = 0;
  int peak = 1;
  for (size_t i = 0; i < frames.size(); i += 2) {
    if (frames[i] != 0 || frames[i + 1] != 0) ++tone;
    peak = std::max(peak, std::abs(static_cast<int>(frames[i])));
  }
  heard.toneSeconds = static_cast<double>(tone) * 4 / kBytesPerSecond;
  const double step = 2 * std::cos(2 * M_PI * 440 / 48000);
  const size_t count = frames.size() / 2, apart = 480;
  size_t last = 0;
  bool any = false;
  for (size_t n = 1; n + 1 < count; ++n) {
    const double off = frames[2 * (n + 1)] - step * frames[2 * n] + frames[2 * (n - 1)];
    if (std::abs(off) <= 0.1 * peak) continue;
    if (!any || n - last > apart) ++heard.breaks;
    any = true;
    last = n;
  }
  return heard;
}

template <class T>
ComPtr<T> Make() {
  HRESULT hr = S_OK;
  return ComPtr<T>(new T(nullptr, &hr));
}

// Our chain plays the file's sound to its end on the installed SDL output, its device writing to
// `heard`; false when the graph does not build or complete.
bool PlayOurs(const Stream& s, const std::string& path, const std::string& heard) {
  setenv("SDL_DISKAUDIOFILE", heard.c_str(), 1);  // read when the device opens, with the graph's first stream
  auto graph = Make<CFilterGraph>();
  auto source = Make<CFilePushSource>();
  auto demux = Make<CMpeg2Demultiplexer>();
  if (source->Load(Utf8ToUtf16(path).c_str()) != S_OK) return false;
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(demux.Get(), u"Demux");
  if (graph->ConnectDirect(source->GetPin(0), demux->GetPin(0), nullptr) != S_OK) return false;
  CMediaType mt = DemuxAudioPinType(*s.subtype);
  ComPtr<IPin> pin;
  std::u16string pinName = u"Audio";
  if (demux->CreateOutputPin(&mt, pinName.data(), &pin) != S_OK) return false;
  ComPtr<IMPEG2PIDMap> map;
  ULONG pid = kAudioPid;
  if (pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map)) != S_OK ||
      map->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM) != S_OK)
    return false;
  ComPtr<IBaseFilter> decoder, renderer;
  if (CoCreateInstance(*s.decoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void**>(&decoder)) != S_OK ||
      CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void**>(&renderer)) != S_OK)
    return false;
  auto* decoderFilter = static_cast<CAvDecoderFilter*>(decoder.Get());
  graph->AddFilter(decoder.Get(), u"Audio Decoder");
  graph->AddFilter(renderer.Get(), u"Audio Renderer");
  if (graph->ConnectDirect(pin.Get(), decoderFilter->GetPin(0), nullptr) != S_OK ||
      graph->ConnectDirect(decoderFilter->GetPin(1), static_cast<CBaseFilter*>(renderer.Get())->GetPin(0), nullptr) !=
          S_OK)
    return false;
  // As the player's radio does: the sound alone on its own time line.
  static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer.Get()))->SetTimeBase(std::make_shared<CStreamTimeBase>());
  graph->Run();
  LONG code = 0;
  graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code);
  graph->Stop();
  return code == EC_COMPLETE;
}

struct Rounds {
  std::vector<double> ours, ffplay, ratio, oursSteady, ffplaySteady, steadyRatio;
  std::vector<double> oursTone, ffplayTone, oursBreaks, ffplayBreaks;
};
std::map<std::string, Rounds> g_rounds;

void BM_Sound(benchmark::State& state) {
  const Stream& s = kStreams[state.range(0)];
  state.SetLabel(s.name);
  const std::string path = StreamFile(s, kSeconds), shortPath = StreamFile(s, kShortSeconds);
  if (path.empty() || shortPath.empty()) return state.SkipWithError("no test stream (ffmpeg missing?)");
  const std::string oursHeard = BenchTempFolder() + "/corvexa-bench-sound-ours.raw";
  const std::string ffplayHeard = BenchTempFolder() + "/corvexa-bench-sound-ffplay.raw";
  auto ffplay = [&](const std::string& file) {
    return "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + Quoted(ffplayHeard) +
           " ffplay -hide_banner -loglevel quiet -nodisp -autoexit -ast i:" + std::to_string(kAudioPid) + " " +
           Quoted(file) + " > /dev/null 2>&1";
  };
  // CPU seconds of each player on `file`; negative when one fails.
  auto playBoth = [&](const std::string& file, double* ours, double* theirs) {
    const double start = CpuSeconds(RUSAGE_SELF);
    const bool played = PlayOurs(s, file, oursHeard);
    *ours = played ? CpuSeconds(RUSAGE_SELF) - start : -1;
    const double childStart = CpuSeconds(RUSAGE_CHILDREN);
    const int rc = std::system(ffplay(file).c_str());
    *theirs = rc == 0 ? CpuSeconds(RUSAGE_CHILDREN) - childStart : -1;
    return *ours > 0 && *theirs > 0;
  };
  Rounds& r = g_rounds[s.name];
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      double ours = 0, theirs = 0, oursShort = 0, theirsShort = 0;
      if (!playBoth(path, &ours, &theirs)) return state.SkipWithError("a player failed");
      const Heard oursHeardNow = Listen(oursHeard), ffplayHeardNow = Listen(ffplayHeard);
      if (!playBoth(shortPath, &oursShort, &theirsShort)) return state.SkipWithError("a player failed");
      r.ours.push_back(ours / kSeconds);
      r.ffplay.push_back(theirs / kSeconds);
      r.ratio.push_back(ours / theirs);
      const double oursSteady = (ours - oursShort) / (kSeconds - kShortSeconds);
      const double theirsSteady = (theirs - theirsShort) / (kSeconds - kShortSeconds);
      r.oursSteady.push_back(oursSteady);
      r.ffplaySteady.push_back(theirsSteady);
      r.steadyRatio.push_back(theirsSteady > 0 ? oursSteady / theirsSteady : 0);
      r.oursTone.push_back(oursHeardNow.toneSeconds);
      r.ffplayTone.push_back(ffplayHeardNow.toneSeconds);
      r.oursBreaks.push_back(oursHeardNow.breaks);
      r.ffplayBreaks.push_back(ffplayHeardNow.breaks);
    }
  }
  std::remove(oursHeard.c_str());
  std::remove(ffplayHeard.c_str());
  state.counters["ours_cpu_per_s"] = Median(r.ours);
  state.counters["ffplay_cpu_per_s"] = Median(r.ffplay);
  state.counters["ours_per_ffplay"] = Median(r.ratio);
  state.counters["steady_ours_per_ffplay"] = Median(r.steadyRatio);
}
BENCHMARK(BM_Sound)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Both players on SDL's disk driver: a device that paces itself and keeps what it is given.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  benchmark::Initialize(&argc, argv);
  if (RegisterDecoderFilters() != S_OK || RegisterRendererClasses() != S_OK) {
    std::fprintf(stderr, "cannot register the decoders and renderers\n");
    return 1;
  }
  auto output = InstallSdlAudioOutput();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nCPU per second of sound on SDL's disk driver, %d alternating rounds of %d s (min / median / max);\n"
              "whole: the run with its start and end; steady: beyond a %d s run's, the sound's own cost:\n",
              kRounds, kSeconds, kShortSeconds);
  for (const Stream& s : kStreams) {
    const Rounds& r = g_rounds[s.name];
    if (r.ratio.empty()) continue;
    auto [low, high] = std::minmax_element(r.ratio.begin(), r.ratio.end());
    std::printf("%-9s whole:  ours %.4f s/s, ffplay %.4f s/s; ours / ffplay CPU = %.2f / %.2f / %.2f (goal: at most 1.0)\n",
                s.name, Median(r.ours), Median(r.ffplay), *low, Median(r.ratio), *high);
    auto [steadyLow, steadyHigh] = std::minmax_element(r.steadyRatio.begin(), r.steadyRatio.end());
    std::printf("%-9s steady: ours %.4f s/s, ffplay %.4f s/s; ours / ffplay CPU = %.2f / %.2f / %.2f (goal: at most 1.0)\n",
                s.name, Median(r.oursSteady), Median(r.ffplaySteady), *steadyLow, Median(r.steadyRatio), *steadyHigh);
    std::printf("%-9s tone written: ours %.2f s, ffplay %.2f s of %d s; breaks in it: ours %.0f, ffplay %.0f "
                "(median; a clean play has at most 2, start and end)\n",
                s.name, Median(r.oursTone), Median(r.ffplayTone), kSeconds, Median(r.oursBreaks),
                Median(r.ffplayBreaks));
  }
  return 0;
}
