// multiview FILE.ts VIDEO:AUDIO[:h264] VIDEO:AUDIO[:h264] [--png OUT.png] [--seconds N]
//
// Multi-program viewing as the digital graph does it: the transport-stream file from the file
// source into an Infinite Pin Tee, and one sub-program chain per program given by its video and
// audio PIDs (hex; ":h264" for H.264 video), the first on the VMR-9 and the second on the EVR,
// side by side in one parent window, with the first program's sound (there is one sound device).
// With --png it shows nothing on screen: it writes
// what the parent window shows, once both pictures are up, and exits. Otherwise it plays for N
// seconds (default: until the window is closed).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "graph/core/cbasegraph.h"
#include "graph/psi/stream/dtv_stream.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/present/present.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct ProgramArg {
  LONG video = 0, audio = 0;
  int h264 = 0;
};

bool ParseProgram(const std::string& text, ProgramArg* out) {
  char* end = nullptr;
  out->video = static_cast<LONG>(std::strtol(text.c_str(), &end, 16));
  if (*end != ':') return false;
  out->audio = static_cast<LONG>(std::strtol(end + 1, &end, 16));
  out->h264 = std::string(end) == ":h264";
  return out->video > 0 && (*end == 0 || out->h264);
}

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Keys and clicks in the chains' windows arrive here too: Escape or q ends playing.
  if ((message == WM_KEYDOWN && wParam == VK_ESCAPE) || (message == WM_CHAR && (wParam == 'q' || wParam == 'Q')) ||
      message == WM_CLOSE) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool PumpFor(int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return true;
}

constexpr char kHelp[] =
    "multiview: two programs of one transport-stream file in sub-program chains behind an Infinite Pin\n"
    "Tee, the first on the VMR-9 and the second on the EVR, side by side in one window with the first\n"
    "program's sound.\n"
    "\n"
    "usage: multiview FILE.ts VIDEO:AUDIO[:h264] VIDEO:AUDIO[:h264] [--png OUT.png] [--seconds N]\n"
    "  VIDEO:AUDIO    a program's video and audio PIDs in hex (:h264 for H.264 video), e.g. 100:101\n"
    "  --png OUT.png  show nothing: write the window once both pictures are up, and exit\n"
    "  --seconds N    play for N seconds (default: until the window is closed)\n"
    "  --verbose      also show the graph library's trace and the libraries' messages\n";

// Each chain's renderers on a time line of its own from its first sample, as the digital graph
// gives them: a broadcast's time stamps are hours from zero.
void GiveOwnTimeLine(CDTVStream& chain) {
  auto base = std::make_shared<CStreamTimeBase>();
  CMSFilters& stock = chain.StockFilters();
  for (ComPtr<IBaseFilter> filter : {stock.GetVMR(), stock.GetEVR(), stock.GetAudioRenderer()})
    if (filter) static_cast<CRendererBase*>(static_cast<CBaseFilter*>(filter.Get()))->SetTimeBase(base);
}

// Whether the chain has a picture to hand over.
bool HasPicture(CDTVStream& chain) {
  BYTE* image = nullptr;
  int supported = 0;
  const bool got = chain.IsCaptureImageSupported(&supported) == S_OK && chain.CaptureImage(&image) == S_OK;
  CoTaskMemFree(image);
  return got;
}

int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

// What the file's first megabytes hold of each PID, so a file without the programs is named at
// once instead of waiting for pictures that cannot come.
std::string MissingStreams(const std::string& path, const std::vector<ProgramArg>& programs) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes(4 * 1024 * 1024);
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  // The packet grid: three sync bytes 188 bytes apart, as a stray 0x47 in other bytes is not.
  size_t start = 0;
  auto sync = [&](size_t at) { return at < bytes.size() && bytes[at] == 0x47; };
  while (start < 188 && !(sync(start) && sync(start + 188) && sync(start + 376))) ++start;
  if (start == 188) return "holds no transport-stream packets";
  std::vector<bool> seen(0x2000);
  for (size_t at = start; at + 188 <= bytes.size(); at += 188)
    if (bytes[at] == 0x47)
      seen[((static_cast<unsigned char>(bytes[at + 1]) & 0x1F) << 8) | static_cast<unsigned char>(bytes[at + 2])] = true;
  for (const ProgramArg& p : programs) {
    char pid[64];
    std::snprintf(pid, sizeof pid, "has no packets of video PID 0x%lX", static_cast<unsigned long>(p.video));
    if (p.video >= 0x2000 || !seen[static_cast<size_t>(p.video)]) return pid;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  QuietConsole(TakeVerbose(&argc, argv));
  std::string file, png;
  std::vector<ProgramArg> programs;
  int seconds = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    ProgramArg program;
    if (arg == "--png" && i + 1 < argc) {
      png = argv[++i];
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = static_cast<int>(ArgNumber("--seconds", argv[++i], 1, 86400));
    } else if (file.empty() && !arg.empty() && arg[0] != '-') {
      file = arg;
    } else if (ParseProgram(arg, &program)) {
      programs.push_back(program);
    } else {
      return Usage();
    }
  }
  if (file.empty() || programs.size() != 2) return Usage();
  RequireInputFile(file);
  if (!png.empty()) RequireOutputFile(png);
  if (const std::string missing = MissingStreams(file, programs); !missing.empty()) {
    std::fprintf(stderr, "multiview: %s %s\n", file.c_str(), missing.c_str());
    return 1;
  }
  if (RegisterWaveEffectFilter() != S_OK || RegisterStockClassObjects() != S_OK || RegisterRendererClasses() != S_OK ||
      RegisterDecoderFilters() != S_OK) {
    std::fprintf(stderr, "multiview: cannot register the filters\n");
    return 1;
  }
  auto audioOutput = png.empty() ? InstallSdlAudioOutput() : nullptr;
  // Held while playing, so the device stays open; without one the sound is consumed at its pace.
  std::unique_ptr<IAudioStream> soundCheck = audioOutput ? OpenAudioStream(48000, 2) : nullptr;
  if (audioOutput && !soundCheck) {
    std::fprintf(stderr, "multiview: no sound device: playing without sound\n");
    audioOutput.reset();
  }
  if (png.empty() && !StartPresenter()) {
    std::fprintf(stderr, "multiview: no display to show the pictures on (try --png)\n");
    return 1;
  }

  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> tee;
  HRESULT hr = S_OK;
  ComPtr<CFilePushSource> source;
  source.Attach(new CFilePushSource(nullptr, &hr));
  source->AddRef();
  if (CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                       reinterpret_cast<void**>(&graph)) != S_OK ||
      CoCreateInstance(CLSID_InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       reinterpret_cast<void**>(&tee)) != S_OK ||
      source->Load(Utf8ToUtf16(file).c_str()) != S_OK) {
    std::fprintf(stderr, "multiview: cannot open %s\n", file.c_str());
    return 1;
  }
  // Small chunks keep what is in flight short, as a tuner's delivery does.
  source->SetChunking(188 * 32, 8);
  graph->AddFilter(source.Get(), u"File Source");
  graph->AddFilter(tee.Get(), u"Transport Stream Splitter");
  ComPtr<IPin> sourceOut, teeIn;
  CBaseGraph::GetPin(source.Get(), PINDIR_OUTPUT, 0, &sourceOut);
  CBaseGraph::GetPin(tee.Get(), PINDIR_INPUT, 0, &teeIn);
  if (graph->ConnectDirect(sourceOut.Get(), teeIn.Get(), nullptr) != S_OK) {
    std::fprintf(stderr, "multiview: the splitter does not take the stream\n");
    return 1;
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ParentProc;
  wc.lpszClassName = u"multiview";
  RegisterClassExW(&wc);
  HWND parent = CreateWindowExW(0, u"multiview", u"multiview", WS_POPUP | WS_VISIBLE, 0, 0, 2 * kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);

  CDTVStream chains[2];
  const int renderers[2] = {3, 4};  // VMR-9, EVR
  for (int i = 0; i < 2; ++i) {
    ComPtr<IPin> free;
    CBaseGraph::GetPinByMediaType(tee.Get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, &free);
    hr = chains[i].ConnectStream(graph.Get(), free.Get(), renderers[i], 1, u"", 1, u"");
    if (FAILED(hr)) {
      std::fprintf(stderr, "multiview: chain %d cannot be built (0x%08X)\n", i + 1, static_cast<unsigned>(hr));
      return 1;
    }
    SubProgramInfoW program{};
    program.VideoPID = programs[i].video;
    program.AudioPID = programs[i].audio;
    // Every audio renderer plays into the one sound device: the second program is shown silent.
    if (i == 1 && audioOutput && program.AudioPID) {
      std::fprintf(stderr, "multiview: the second program plays without sound\n");
      program.AudioPID = 0;
    }
    program.ProgramNumber = i + 1;
    chains[i].SetProgramW(program, programs[i].h264);
    chains[i].SetParentWindow(parent, 1, WS_CHILD);
    chains[i].SetVideoRect(i * kWidth, 0, (i + 1) * kWidth, kHeight);
    GiveOwnTimeLine(chains[i]);
  }
  ComPtr<IMediaControl> control;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  control->Run();

  int result = 0;
  if (!png.empty()) {
    // Both pictures are up once each chain has handed over a picture and the screen shows them.
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i) {
      PumpFor(200);
      up = true;
      for (CDTVStream& chain : chains) up = up && HasPicture(chain);
    }
    // Then the renderers draw a little later: wait until both halves of the window show something.
    bool drawn = false;
    for (int i = 0; i < 50 && up && !drawn; ++i) {
      PumpFor(200);
      PaintPending();
      drawn = ScreenPixel(kWidth / 2, kHeight / 2) != 0 && ScreenPixel(kWidth + kWidth / 2, kHeight / 2) != 0;
    }
    // A window still black in either half is no picture of the programs.
    if (!up || !drawn) {
      std::fprintf(stderr, "multiview: no pictures decoded from %s\n", file.c_str());
      result = 1;
    } else if (!SaveWindowPng(parent, png)) {
      std::fprintf(stderr, "multiview: cannot write %s\n", png.c_str());
      result = 1;
    }
  } else {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (PumpFor(100) && IsWindow(parent) && (seconds == 0 || std::chrono::steady_clock::now() < end)) {
    }
    // A chain that drew nothing is a failure the caller hears of.
    for (int i = 0; i < 2; ++i)
      if (!HasPicture(chains[i])) {
        std::fprintf(stderr, "multiview: program %d showed no picture\n", i + 1);
        result = 1;
      }
  }
  control->Stop();
  for (CDTVStream& chain : chains) chain.CloseStream();
  if (IsWindow(parent)) DestroyWindow(parent);
  if (png.empty()) StopPresenter();
  return result;
}
