// atvctl: drives the graph library's analog object as the player does, headless: initialise on
// the virtual analog card (or a video4linux card by its node), route the source, preview, run for
// a while, set colours, tune, and close. It says what reached the renderers and the card and can
// save the picture as PNG.
//
//   atvctl record --format N ...: a recording instead (atvctl_record.cpp)
//   atvctl [--v4l2 /dev/videoN] [--pal] [--sound] [--source N] [--chain N] [--renderer N]
//          [--card-id N] [--channel N] [--tune N] [--seconds S] [--png OUT.png] [--unpaced]
//          [--colour brightness|contrast|hue|saturation|sharpness|gain=VALUE]...
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graph/analog/analog_graph_object.h"
#include "graph/analog/catvctrl.h"
#include "graph/core/graph_server.h"
#include "interfaces/tessera.h"
#include "outside/analogdevice/analog_device_control.h"
#include "outside/makerfilters/maker_filters.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/cv4l2capture.h"
#include "platform/analog/cv4l2controls.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/core/videoprocamp.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/win32/utf.h"
#include "tools/analog_stand_ins.h"
#include "tools/atvctl_features.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

namespace {

constexpr char kHelp[] =
    "atvctl: the graph library's analog object on the virtual analog card (or a video4linux card), as\n"
    "the player drives it, headless: initialise, route the source, preview, run, set colours, tune and\n"
    "close, saying what reached the renderers; or a recording, time-shift, captions, teletext or the\n"
    "network sender.\n"
    "\n"
    "usage: atvctl [--v4l2 /dev/videoN] [--pal] [--sound] [--source N] [--chain N] [--renderer N]\n"
    "              [--card-id N] [--channel N] [--tune N] [--seconds S] [--png OUT.png] [--unpaced]\n"
    "              [--colour brightness|contrast|hue|saturation|sharpness|gain=VALUE]...\n"
    "       atvctl record --format N [--pal] [--out FILE] [--seconds S | --wall S] [--split MB] [--bitrate KBPS]\n"
    "                     [--card-id N] [--size WxH] [--video-codec NAME] [--audio-codec NAME]\n"
    "                     [--profile N|audio] [--sound-card] [--fm]\n"
    "       atvctl timeshift [--engine 1|2] [--save FILE] [--png-before P] [--png-after P] [--unpaced]\n"
    "       atvctl captions|teletext [--png P] [--seconds S]\n"
    "       atvctl net [--pal] --transport N --format N [--record FILE] [--output FILE] [--seconds S] [--profile N|audio]\n"
    "\n"
    "  --unpaced   hand the card's frames out at once (a slow build drops late paced frames)\n"
    "  --verbose   also show the graph library's trace and the libraries' messages\n"
    "\n"
    "Record formats (--format N): 0 MPEG-1, 1 MPEG-2, 2 VCD, 3 SVCD, 4 DVD (MPEG program streams, .mpg),\n"
    "5 AVI (--video-codec, --audio-codec), 6 MP3, 7 WAV (--audio-codec), 8 Windows Media by system profile\n"
    "(--profile), 9 H.264 and AAC in MP4 (--split), 10 Windows Media by profile (.wmv).\n";

int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

// The renderer's picture (a bitmap file in task memory) as PNG, through gdk-pixbuf.
bool SavePng(const BYTE* bitmap, size_t size, const std::string& path) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
  if (!loader) return false;
  // Closing tells the loader that the data is complete; the picture is taken only when both the
  // write and the close succeeded.
  bool ok = gdk_pixbuf_loader_write(loader, bitmap, size, nullptr) && gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* picture = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  ok = picture && gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
  // The picture was borrowed from the loader, so this must stay after the save.
  g_object_unref(loader);
  return ok;
}

// The current picture's size, or 0 x 0 when none has arrived.
SIZE PictureSize(CATVCtrl& object, BYTE** keep = nullptr, size_t* keptSize = nullptr) {
  // The bitmap is handed over in task memory. With keep set it passes to the caller, who must free
  // it; otherwise it is freed here after the headers are read.
  BYTE* image = nullptr;
  if (FAILED(object.GetCurrentImage(&image)) || !image) return {0, 0};
  BITMAPINFOHEADER header{};
  // The info header follows the 14-byte file header. It is copied out because offset 14 is not
  // aligned for its 4-byte fields.
  std::memcpy(&header, image + 14, sizeof header);
  uint32_t fileSize = 0;
  // The file size stands after the two letters that open a bitmap file and covers headers and
  // pixels together, the length SavePng has to pass on.
  std::memcpy(&fileSize, image + 2, 4);
  if (keep) {
    *keep = image;
    *keptSize = fileSize;
  } else {
    CoTaskMemFree(image);
  }
  // A bitmap stored top row first has a negative height, so -480 is reported as 480.
  return {header.biWidth, header.biHeight < 0 ? -header.biHeight : header.biHeight};
}

// The colour controls by name, numbered as VideoProcAmpProperty.
constexpr struct {
  const char* name;
  LONG property;
} kColours[] = {{"brightness", VideoProcAmp_Brightness}, {"contrast", VideoProcAmp_Contrast},
                {"hue", VideoProcAmp_Hue},               {"saturation", VideoProcAmp_Saturation},
                {"sharpness", VideoProcAmp_Sharpness},   {"gain", VideoProcAmp_Gain}};

// One --colour request. The name points at the literal in kColours, not into the argument text, so
// it stays valid after parsing.
struct ColourSetting {
  const char* name;
  LONG property, value;
};

// Reads NAME=VALUE and adds one entry to out, or returns false and leaves out as it was. For
// "hue=-10" the sign is at index 3, the name is the 3 letters before it and the value is -10.
bool ParseColour(const std::string& text, std::vector<ColourSetting>* out) {
  const size_t equals = text.find('=');
  // Refuses text without an equals sign and text that ends in one, such as "hue=", which strtol
  // would otherwise read as 0.
  if (equals == std::string::npos || equals + 1 >= text.size()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str() + equals + 1, &end, 10);
  // The number must reach the end of the text: "hue=5x" stops at the x and is refused.
  if (*end != '\0') return false;
  // The whole part before the equals sign must match, so a shortened name such as "hu" finds
  // nothing.
  for (const auto& c : kColours)
    if (text.compare(0, equals, c.name) == 0) {
      out->push_back({c.name, c.property, static_cast<LONG>(value)});
      return true;
    }
  return false;
}

}  // namespace

int AtvctlRecord(int argc, char** argv);  // atvctl_record.cpp

// Picks a capture source, gives its filters to the library's analog object, and takes that object
// through initialise, route, preview and run. Colours, tuning and the PNG are handled while it
// runs; stop, close and uninitialise follow in that order. Failures before the run return at once,
// later ones only change the exit code.
int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  QuietConsole(TakeVerbose(&argc, argv));
  // The subcommands have options of their own and must be recognised before the loop below, which
  // would reject them.
  if (argc > 1 && IsAtvctlFeature(argv[1])) return RunAtvctlFeature(argc, argv);
  // Shifted by one, so that "record" takes the place of the program name and the options start at
  // index 1 there too.
  if (argc > 1 && std::strcmp(argv[1], "record") == 0) return AtvctlRecord(argc - 1, argv + 1);
  std::string v4l2, png;
  bool pal = false, sound = false, unpaced = false;
  // -1 means that no channel was asked for, as 0 is accepted as a number. channel is set before
  // the preview, tune while the graph runs.
  LONG source = 1, chain = 1, renderer = 0, channel = -1, tune = -1;
  double seconds = 2;
  std::vector<ColourSetting> colours;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next word and moves i past it, or gives null at the end. A known option without
    // its value then matches no branch and ends in Usage.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--pal") pal = true;
    else if (arg == "--unpaced") unpaced = true;
    else if (arg == "--sound") sound = true;
    else if (arg == "--v4l2" && (v = value())) v4l2 = v;
    else if (arg == "--png" && (v = value())) png = v;
    else if (arg == "--source" && (v = value())) source = ArgNumber("--source", v, 0, 99);
    else if (arg == "--chain" && (v = value())) chain = ArgNumber("--chain", v, 0, 99);
    else if (arg == "--renderer" && (v = value())) renderer = ArgNumber("--renderer", v, 0, 99);
    else if (arg == "--card-id" && (v = value())) g_standInCardId = static_cast<int>(ArgNumber("--card-id", v, 0, 99999));
    else if (arg == "--channel" && (v = value())) channel = ArgNumber("--channel", v, 0, 999);
    else if (arg == "--tune" && (v = value())) tune = ArgNumber("--tune", v, 0, 999);
    else if (arg == "--seconds" && (v = value())) seconds = ArgDecimal("--seconds", v, 0, 3600);
    else if (arg == "--colour" && (v = value()) && ParseColour(v, &colours)) continue;
    else return Usage();
  }
  if (seconds < 0 || seconds > 3600) return Usage();
  // The final 0 keeps a value that the environment already has, so the caller can override it.
  setenv("CORVEXA_HEADLESS", "1", 0);

  // The card's device-API object: the analog device control stands in for the maker's.
  RegisterAnalogStandIns(&StandInCardIdentity);
  RegisterAnalogGraphObject();

  ComPtr<IBaseFilter> capture, crossbar, tvAudio, tuner;
  std::shared_ptr<VirtualAnalogCard> card;
  std::string name, path;
  if (!v4l2.empty()) {
    // The card's VBI and radio nodes, where udev knows the node.
    std::string vbi, radio;
    // A node that is not in the list leaves both names empty, and the filters are still made from
    // the node given.
    for (const V4l2DeviceEntry& entry : FindV4l2Devices(SystemDeviceTree()))
      if (entry.devnode == v4l2) vbi = entry.vbiNode, radio = entry.radioNode;
    capture = CreateV4l2CaptureFilter(v4l2, vbi);
    V4l2CardFilters controls = CreateV4l2CardFilters(v4l2, radio);
    crossbar = controls.crossbar, tvAudio = controls.tvAudio, tuner = controls.tvTuner;
    name = v4l2, path = v4l2;
  } else {
    // A copy, changed before the card is built from it. If the name PAL-B is not known, the
    // built-in standard stays.
    AnalogCard description = BuiltInAnalogCard();
    description.paced = !unpaced;
    if (pal) description.standard = AnalogStandardFromName("PAL-B").value_or(description.standard);
    card = std::make_shared<VirtualAnalogCard>(description);
    AnalogCardFilters filters = CreateAnalogCardFilters(card);
    capture = filters.capture, crossbar = filters.crossbar, tvAudio = filters.tvAudio, tuner = filters.tvTuner;
    // The comma fixes the order: name is set first and path is then built from it.
    name = Utf16ToUtf8(description.name), path = "virtual:0:" + name;
  }
  // Serves both branches. Only the capture filter is required here; the crossbar, sound and tuner
  // filters go on to InitializeEx without a test.
  if (!capture) {
    std::fprintf(stderr, "atvctl: no capture filter for %s\n", v4l2.empty() ? "the virtual card" : v4l2.c_str());
    return 1;
  }

  ComPtr<ISubAnalogGraph4> graph = CreateAnalogGraphFromLibrary();
  if (!graph) return 1;
  // The cast is not checked and relies on the library's object being a CATVCtrl. It gives access
  // to members outside the interface; graph holds the reference, so object is valid only as long
  // as graph is.
  auto* object = static_cast<CATVCtrl*>(graph.Get());
  HRESULT hr = graph->InitializeEx(capture.Get(), crossbar.Get(), tvAudio.Get(), tuner.Get(), name.c_str(),
                                   path.c_str());
  if (FAILED(hr)) {
    std::fprintf(stderr, "atvctl: InitializeEx failed, 0x%X\n", static_cast<unsigned>(hr));
    return 1;
  }
  // The source on the card's crossbar first, as the player routes it before a preview.
  if (source >= kInputSourceTuner && source <= 3 && FAILED(object->SetInputSource(source, 1)))
    std::fprintf(stderr, "atvctl: the card has no input of type %ld\n", static_cast<long>(source));
  // Done before PreviewMode, so the preview is started with the channel already requested.
  if (channel >= 0) object->SetTunerChannel(channel);
  object->m_FilterSettings.m_nVideoRenderer = renderer;
  // The third argument is 0 for PAL and 1 otherwise; the fourth asks for sound.
  hr = graph->PreviewMode(source, chain, pal ? 0 : 1, sound ? 1 : 0);
  if (FAILED(hr)) {
    std::fprintf(stderr, "atvctl: PreviewMode failed, 0x%X\n", static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("filters:");
  for (const auto& filter : object->m_vecFilterNames) std::printf(" [%s]", Utf16ToUtf8(filter).c_str());
  std::printf("\n");
  if (FAILED(object->Run())) {
    std::fprintf(stderr, "atvctl: Run failed\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  SIZE size{0, 0};
  // Runs for the time asked and then on until a picture has come. With --seconds 0 the first
  // picture ends it; with --seconds 60 and no picture it gives up after about 10 seconds.
  while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds) || size.cx == 0) {
    // Nothing is kept, so each pass frees its bitmap. The size of the last pass decides the report
    // and the exit code.
    size = PictureSize(*object);
    if (size.cx == 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Radio has no picture to report; the exit code below makes the same exception.
  if (source != kInputSourceFmRadio) std::printf("picture: %ldx%ld\n", static_cast<long>(size.cx), static_cast<long>(size.cy));
  if (sound)
    std::printf("sound: %s\n", object->m_nAudioRenderInUse == 1   ? "WaveOut Audio Render"
                               : object->m_nAudioRenderInUse == 2 ? "DirectSound Audio Render"
                                                                  : "none");
  // Each value is read back after it is set, so the output shows what the control now holds beside
  // what was asked. When reading fails, that part is left out.
  for (const ColourSetting& c : colours) {
    hr = object->SetColorControlValues(c.property, c.value, VideoProcAmp_Flags_Manual);
    LONG now = 0, flags = 0;
    const HRESULT read = object->GetColorControlValues(c.property, &now, &flags);
    std::printf("colour %s %ld: 0x%X", c.name, static_cast<long>(c.value), static_cast<unsigned>(hr));
    if (SUCCEEDED(read)) std::printf(", now %ld", static_cast<long>(now));
    std::printf("\n");
  }
  if (tune >= 0) {
    // Measures only the SetTunerChannel call, on a clock that changes to the system time do not
    // move.
    const auto before = std::chrono::steady_clock::now();
    hr = object->SetTunerChannel(tune);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
    std::printf("tuned channel %ld: 0x%X after %.0f ms\n", static_cast<long>(tune), static_cast<unsigned>(hr), ms);
  }
  int result = 0;
  if (!png.empty()) {
    BYTE* image = nullptr;
    size_t imageSize = 0;
    // Fetches a new picture, because the loop kept none, and does so before Stop while the graph
    // is still running.
    PictureSize(*object, &image, &imageSize);
    if (!image || !SavePng(image, imageSize, png)) {
      std::fprintf(stderr, "atvctl: no picture to save\n");
      // Remembered instead of returned, so that the graph is still stopped and closed after a
      // failed save.
      result = 1;
    }
    // The bitmap was kept for this block, which has to free it whether or not the save worked.
    if (image) CoTaskMemFree(image);
  }
  object->Stop();
  graph->CloseVideo();
  // Asked between closing and uninitialising, so it shows what CloseVideo alone left behind.
  std::printf("closed: %s\n", object->GraphBuilder() ? "graph kept" : "graph empty");
  graph->UnInitialize();
  // A run without a picture fails even when nothing else did, except for radio.
  if (source != kInputSourceFmRadio && size.cx == 0) return 1;
  return result;
}
