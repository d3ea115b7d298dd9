// atvctl's feature commands: time-shift over the stream buffer (pause, seek back, resume),
// captions, teletext and the network sender, each on the virtual card.
//
//   atvctl timeshift [--engine 1|2] [--save FILE] [--png-before P] [--png-after P] [--unpaced]
//   atvctl captions [--png P] [--seconds S]        (NTSC, line 21 on the renderer)
//   atvctl teletext [--png P] [--seconds S]        (PAL, page 100 on the renderer)
//   atvctl net [--pal] --transport N --format N [--record FILE] [--output FILE] [--seconds S] [--profile N|audio]
#include "tools/atvctl_features.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "graph/analog/catvctrl.h"
#include "graph/analog/record_formats.h"
#include "interfaces/graph_control_interfaces.h"
#include "interfaces/tessera.h"
#include "interfaces/wm_profile_info.h"
#include "interfaces/graph_feature_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdtvccdecoder.h"
#include "outside/decoders/cteletextfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/dshow/render/cline21decoder.h"
#include "platform/win32/utf.h"
#include "tools/analog_stand_ins.h"
#include "tools/tool_args.h"

namespace {

int g_featureCardId = 0;

int FeatureCardIdentity(const char*, const char*, int* cardModelId, GUID* deviceApiClass) {
  *cardModelId = g_featureCardId;
  *deviceApiClass = CLSID_DefaultDeviceAPI;
  return 1;
}

struct Options {
  LONG engine = 2;
  LONG transport = 2, format = 1;
  std::string save, pngBefore, pngAfter, png, record, output, profile;
  double seconds = 2;
  bool unpaced = false;
  bool pal = false;  // net: the card on PAL-B instead of NTSC
};

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    auto take = [&](std::string* to) { return v ? (*to = v, ++i, true) : false; };
    if (arg == "--unpaced") o->unpaced = true;
    else if (arg == "--pal") o->pal = true;
    else if (arg == "--engine" && v) o->engine = ArgNumber("--engine", v, 1, 2), ++i;
    else if (arg == "--transport" && v) o->transport = ArgNumber("--transport", v, 1, 3), ++i;
    else if (arg == "--format" && v) o->format = ArgNumber("--format", v, 0, 10), ++i;
    else if (arg == "--seconds" && v) o->seconds = ArgDecimal("--seconds", v, 0, 600), ++i;
    else if (arg == "--save") { if (!take(&o->save)) return false; }
    else if (arg == "--png-before") { if (!take(&o->pngBefore)) return false; }
    else if (arg == "--png-after") { if (!take(&o->pngAfter)) return false; }
    else if (arg == "--png") { if (!take(&o->png)) return false; }
    else if (arg == "--record") { if (!take(&o->record)) return false; }
    else if (arg == "--output") { if (!take(&o->output)) return false; }
    else if (arg == "--profile") { if (!take(&o->profile)) return false; }
    else return false;
  }
  return o->seconds >= 0 && o->seconds <= 600;
}

// The analog object on a fresh virtual card, initialised as the player does it.
struct Session {
  std::shared_ptr<VirtualAnalogCard> card;
  AnalogCardFilters filters;
  ComPtr<CATVCtrl> object;

  bool Open(bool pal, bool paced, LONG cardId) {
    g_featureCardId = cardId;
    AnalogCard description = BuiltInAnalogCard();
    description.paced = paced;
    if (pal) description.standard = AnalogStandardFromName("PAL-B").value_or(description.standard);
    card = std::make_shared<VirtualAnalogCard>(description);
    filters = CreateAnalogCardFilters(card);
    object.Attach(new CATVCtrl);
    const std::string name = Utf16ToUtf8(description.name);
    const std::string path = "virtual:0:" + name;
    HRESULT hr = object->InitializeEx(filters.capture.Get(), filters.crossbar.Get(), filters.tvAudio.Get(),
                                      filters.tvTuner.Get(), name.c_str(), path.c_str());
    if (FAILED(hr)) std::fprintf(stderr, "atvctl: InitializeEx failed, 0x%X\n", static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
  }
  ~Session() {
    if (!object) return;
    object->CloseVideo();
    object->UnInitialize();
  }
};

bool SaveBitmapAsPng(const std::string& bmp, const std::string& png) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(bmp.c_str(), nullptr);
  if (!picture) return false;
  const bool ok = gdk_pixbuf_save(picture, png.c_str(), "png", nullptr, nullptr);
  g_object_unref(picture);
  std::remove(bmp.c_str());
  return ok;
}

// The picture on the renderer as PNG (the playback object's while it plays the buffer).
bool SavePicture(CATVCtrl& object, const std::string& png) {
  const std::string bmp = png + ".bmp";
  const std::u16string wide = Utf8ToUtf16(bmp);
  HRESULT hr = E_FAIL;
  if (object.m_spTimeshiftPlayback) {
    ComPtr<ILiveControl2> live;
    if (SUCCEEDED(object.m_spTimeshiftPlayback->QueryInterface(IID_ILiveControl2, reinterpret_cast<void**>(&live))))
      hr = live->SaveSnapshotW(wide.c_str());
  } else {
    hr = object.SaveCurrentImage(wide.c_str());
  }
  return SUCCEEDED(hr) && SaveBitmapAsPng(bmp, png);
}

// The graph's filters with their connected pins, as "name(in/out connected)".
void PrintGraph(CATVCtrl& object) {
  std::printf("graph:");
  ComPtr<IEnumFilters> filters;
  if (!object.GraphBuilder() || FAILED(object.GraphBuilder()->EnumFilters(&filters))) return;
  ComPtr<IBaseFilter> filter;
  ULONG fetched = 0;
  while (filters->Next(1, &filter, &fetched) == S_OK && filter) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    int connected = 0, pins = 0;
    ComPtr<IEnumPins> all;
    filter->EnumPins(&all);
    ComPtr<IPin> pin;
    while (all && all->Next(1, &pin, nullptr) == S_OK && pin) {
      ComPtr<IPin> peer;
      ++pins;
      if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) ++connected;
      pin.Reset();
    }
    std::printf(" [%s %d/%d]", Utf16ToUtf8(info.achName).c_str(), connected, pins);
    filter.Reset();
  }
  std::printf("\n");
}

// An unpaced card sends its VBI lines far ahead of the pictures, so a caption or teletext picture
// would wait for a video frame of its time that comes only much later: the VBI pin stops at
// `seconds` of stream time and the pictures catch up with what it sent.
void StopVbiAt(CATVCtrl& object, double seconds) {
  ComPtr<IPin> vbi;
  object.m_spCaptureBuilder->FindPin(object.m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, FALSE,
                                     0, &vbi);
  ComPtr<IAMStreamControl> control;
  if (vbi && SUCCEEDED(vbi->QueryInterface(IID_IAMStreamControl, reinterpret_cast<void**>(&control)))) {
    const REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(seconds * 10000000);
    control->StopAt(&stop, FALSE, 0);
  }
}

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

RecordFormatParams MpegBlock(LONG code, const std::string& file, LONG width, LONG height, LONG kbps) {
  RecordFormatParams params{};
  params.kind = code;
  std::u16string name = Utf8ToUtf16(file);
  if (name.size() > 259) name.resize(259);
  std::memcpy(params.outputPath, name.data(), name.size() * sizeof(WCHAR));
  LONG section[13] = {width, height, 0, 0, kbps, 0, 0, 1, 15, 3, 44100, 224, 1};
  std::memcpy(params.part.bytes, section, sizeof section);
  return params;
}

int Timeshift(const Options& o) {
  Session session;
  if (!session.Open(false, !o.unpaced, 0)) return 1;
  CATVCtrl& object = *session.object;
  object.m_FilterSettings.m_nTimeshiftEngine = o.engine;
  object.m_FilterSettings.m_nVideoRenderer = 3;
  const std::string folder = std::filesystem::temp_directory_path().string() + "/atvctl-timeshift-" +
                             std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(folder);
  const std::string file = o.save.empty() ? folder + "buffer.mpg" : o.save;
  HRESULT hr = object.TimeshiftMode(0, kInputSourceTuner, 1, 1, MpegBlock(1, file, 352, 240, 2000),
                                    o.save.empty() ? 0 : 1, 0, 0, 0);
  if (FAILED(hr)) {
    std::fprintf(stderr, "atvctl: TimeshiftMode failed, 0x%X\n", static_cast<unsigned>(hr));
    return 1;
  }
  std::printf("filters:");
  for (const auto& name : object.m_vecFilterNames) std::printf(" [%s]", Utf16ToUtf8(name).c_str());
  std::printf("\nengine %ld: %s\n", static_cast<long>(o.engine),
              object.m_spTimeshiftPlayback ? "stream buffer, playback object" : "TimeShift filter");
  if (FAILED(hr = object.Run())) {
    std::fprintf(stderr, "atvctl: Run failed, 0x%X\n", static_cast<unsigned>(hr));
    return 1;
  }
  // Buffer a little more than the seek reaches back.
  LONG buffered = 0, position = 0;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(90)) {
    object.GetTotalBufferTime(&buffered);
    object.GetReadPos(&position);
    if (buffered >= 12 && position >= 11) break;
    Wait(0.1);
  }
  std::printf("buffered %ld s, playing at %ld s\n", static_cast<long>(buffered), static_cast<long>(position));
  if (!o.pngBefore.empty() && !SavePicture(object, o.pngBefore)) std::fprintf(stderr, "atvctl: no picture before\n");
  const HRESULT paused = object.PauseTimeshift();
  LONG before = 0;
  object.GetReadPos(&before);
  const HRESULT seek = object.SetReadPos(before - 10 > 0 ? before - 10 : 0);
  LONG after = 0;
  object.GetReadPos(&after);
  const HRESULT resumed = object.ResumeTimeshift();
  std::printf("pause 0x%X, seek 0x%X, resume 0x%X: position %ld s -> %ld s (%ld s back)\n",
              static_cast<unsigned>(paused), static_cast<unsigned>(seek), static_cast<unsigned>(resumed),
              static_cast<long>(before), static_cast<long>(after), static_cast<long>(before - after));
  Wait(2);  // the picture from the new place
  if (!o.pngAfter.empty() && !SavePicture(object, o.pngAfter)) std::fprintf(stderr, "atvctl: no picture after\n");
  hr = object.Stop();
  std::printf("stop: 0x%X, playback object %s\n", static_cast<unsigned>(hr),
              object.m_spTimeshiftPlayback ? "kept" : "gone");
  object.CloseVideo();
  std::filesystem::remove_all(folder);
  return before - after >= 9 ? 0 : 1;
}

int Preview(const Options& o, bool pal, LONG cardId, Session& session) {
  if (!session.Open(pal, !o.unpaced, cardId)) return 1;
  session.object->m_FilterSettings.m_nVideoRenderer = 3;
  // A small picture keeps the paced capture in time even in a sanitizer build, so the caption
  // and teletext pictures meet the video frames of their own time.
  session.object->SetPreviewSizeOverride(1, PreviewSizeOverride{4, 0, 0});
  HRESULT hr = session.object->PreviewMode(kInputSourceTuner, 0, pal ? 0 : 1, 1);
  if (FAILED(hr)) {
    std::fprintf(stderr, "atvctl: PreviewMode failed, 0x%X\n", static_cast<unsigned>(hr));
    return 1;
  }
  return 0;
}

// The text a viewer reads on the picture, from the filter that draws it (null when the graph
// has no such filter): the caption decoder's rows on one line, or the teletext page's first rows.
IBaseFilter* FilterNamed(CATVCtrl& object, const char16_t* name, ComPtr<IBaseFilter>& held) {
  if (!object.GraphBuilder() || FAILED(object.GraphBuilder()->FindFilterByName(name, &held)) || !held) return nullptr;
  return held.Get();
}

void PrintCaptionText(CATVCtrl& object) {
  ComPtr<IBaseFilter> held;
  IBaseFilter* decoder = FilterNamed(object, kDTVCCDecoderName, held);
  if (!decoder) return;
  const std::string text = static_cast<CLine21Decoder*>(static_cast<CBaseFilter*>(decoder))->PageText();
  std::string shown;
  for (char c : text) {
    const bool blank = c == '\0' || c == '\n' || c == ' ';
    if (blank && (shown.empty() || shown.back() == ' ')) continue;
    shown += blank ? ' ' : c;
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  std::printf("caption text: %s\n", shown.c_str());
}

void PrintTeletextText(CATVCtrl& object) {
  ComPtr<IBaseFilter> held;
  IBaseFilter* filter = FilterNamed(object, kTeletextFilterName, held);
  if (!filter) return;
  const std::string text = static_cast<CTeletextFilter*>(static_cast<CBaseFilter*>(filter))->PageText();
  std::string shown = text.substr(0, text.find('\n', text.find('\n') + 1));
  for (char& c : shown)
    if (c == '\n') c = ' ';
  std::printf("teletext text: %s\n", shown.c_str());
}

int Captions(const Options& o) {
  Session session;
  if (Preview(o, false, 0, session)) return 1;
  CATVCtrl& object = *session.object;
  object.Run();
  LONG supported = 0, standard = 0;
  object.IsClosedCaptionSupported(&supported);
  object.GetDecoderTVFormat(&standard);
  std::printf("supported %ld (standard 0x%lX)\n", static_cast<long>(supported), static_cast<unsigned long>(standard));
  const HRESULT hr = object.EnableClosedCaption(1);
  if (o.unpaced) StopVbiAt(object, o.seconds / 2);
  LONG enabled = 0;
  object.IsClosedCaptionEnable(&enabled);
  std::printf("captions: 0x%X, enabled %ld\n", static_cast<unsigned>(hr), static_cast<long>(enabled));
  PrintGraph(object);
  Wait(o.seconds);
  PrintCaptionText(object);
  if (!o.png.empty() && !SavePicture(object, o.png)) std::fprintf(stderr, "atvctl: no picture\n");
  return SUCCEEDED(hr) && enabled ? 0 : 1;
}

int Teletext(const Options& o) {
  Session session;
  if (Preview(o, true, 0, session)) return 1;
  CATVCtrl& object = *session.object;
  object.Run();
  LONG supported = 0, standard = 0;
  object.IsSupportTeletext(&supported);
  object.GetDecoderTVFormat(&standard);
  std::printf("supported %ld (standard 0x%lX)\n", static_cast<long>(supported), static_cast<unsigned long>(standard));
  const HRESULT hr = object.EnableTeletext(1);
  if (o.unpaced) StopVbiAt(object, o.seconds / 2);
  LONG enabled = 0;
  object.IsTeletextEnable(&enabled);
  object.PassTeletextValues(0x100, 0, 1);  // our filter: page 100, any subpage, shown
  std::printf("teletext: 0x%X, enabled %ld\n", static_cast<unsigned>(hr), static_cast<long>(enabled));
  PrintGraph(object);
  Wait(o.seconds);
  PrintTeletextText(object);
  if (!o.png.empty() && !SavePicture(object, o.png)) std::fprintf(stderr, "atvctl: no picture\n");
  return SUCCEEDED(hr) && enabled ? 0 : 1;
}

template <size_t N>
void CopyName(std::u16string_view name, WCHAR (&to)[N]) {
  const size_t n = std::min(name.size(), N - 1);
  std::copy_n(name.data(), n, to);
  to[n] = 0;
}

int Net(const Options& o) {
  ComPtr<IWMProfile> custom;  // format 10's profile outlives the session that streams it
  Session session;
  if (!session.Open(o.pal, !o.unpaced, 0)) return 1;
  CATVCtrl& object = *session.object;
  NetStreamParams params{};
  params.transport = o.transport;
  params.format = o.format;
  for (LONG i = 0; i < 8; ++i) params.senderParams[i] = i + 1;
  // The format's section as the record store lays it out, so the builders read what the player
  // hands them: MPEG values, the AVI block with its compressor names, or the WAV block.
  if (o.format == kRecordAvi) {
    AviRecordParams avi{320, 240, 0, 48000, 16, 2, 75, 48000, 16, 2, 0, {}, {}};
    CopyName(u"None", avi.videoCodecName);
    CopyName(u"PCM", avi.audioCodecName);
    std::memcpy(params.formatParams, &avi, sizeof avi);
  } else if (o.format == kRecordWav) {
    WavRecordParams wav{48000, 16, 2, 48000, 16, 2, 0, {}};
    CopyName(u"PCM", wav.audioCodecName);
    std::memcpy(params.formatParams, &wav, sizeof wav);
  } else if (o.format == kRecordWmGuid || o.format == kRecordWmProfile) {
    // Windows Media: the system profile's GUID (8) or the loaded profile itself (10), as the
    // player's record store hands them on; without one the sender finds no profile.
    WMProfileInfo info{};
    if (!PickProfile(object, o.profile, &info)) {
      std::fprintf(stderr, "atvctl: no Windows Media system profile '%s'\n", o.profile.c_str());
      return 1;
    }
    std::printf("profile: %s (%ux%u%s)\n", Utf16ToUtf8(info.name).c_str(), info.videoWidth, info.videoHeight,
                info.hasVideo ? "" : ", sound only");
    if (o.format == kRecordWmGuid) {
      std::memcpy(params.formatParams, &info.profileId, sizeof info.profileId);
    } else {
      ComPtr<IWMProfileManager> manager;
      if (FAILED(WMCreateProfileManager(&manager)) || FAILED(manager->LoadProfileByID(info.profileId, &custom))) {
        std::fprintf(stderr, "atvctl: the profile does not load\n");
        return 1;
      }
      IWMProfile* pointer = custom.Get();
      std::memcpy(params.formatParams, &pointer, sizeof pointer);
    }
  } else {
    LONG section[13] = {352, 240, 0, 0, 2000, 0, 0, 1, 15, 3, 48000, 224, 1};
    std::memcpy(params.formatParams, section, sizeof section);
  }
  std::u16string record = Utf8ToUtf16(o.record);
  std::memcpy(params.fileName, record.data(), std::min<size_t>(record.size(), 259) * sizeof(WCHAR));
  ClearMakerTrace();
  HRESULT hr = o.record.empty() ? object.NetPreviewModeW(0, kInputSourceTuner, 1, 1, params)
                                : object.NetRecordModeW(0, kInputSourceTuner, 1, 1, 2000, params);
  std::printf("%s: 0x%X\n", o.record.empty() ? "NetPreviewModeW" : "NetRecordModeW", static_cast<unsigned>(hr));
  if (FAILED(hr)) return 1;
  // What the sender was told, in order.
  for (const MakerCall& call : MakerTrace()) {
    if (call.filter != CLSID_CorvexaAmsSender) continue;
    const char* face = call.iid == IID_IAmsTransport ? "control" : call.iid == IID_IAmsStream ? "wm" : "rtsp";
    std::printf("sender %s method %u (", face, call.position);
    for (size_t i = 0; i < call.args.size(); ++i) std::printf("%s%lld", i ? ", " : "", static_cast<long long>(call.args[i].value));
    std::printf(")\n");
  }
  // The stand-in passes input 0 through: a file writer behind it keeps what was sent.
  ComPtr<IBaseFilter> sender = object.m_ZelkFilters.GetAmsSender();
  if (!o.output.empty() && sender) {
    ComPtr<IBaseFilter> writer;
    CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&writer));
    ComPtr<IFileSinkFilter> sink;
    if (writer && SUCCEEDED(writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)))) {
      const std::u16string out = Utf8ToUtf16(o.output);
      sink->SetFileName(out.c_str(), nullptr);
      object.GraphBuilder()->AddFilter(writer.Get(), u"Sent stream");
      ComPtr<IPin> from, to;
      CBaseGraph::GetPin(sender.Get(), PINDIR_OUTPUT, 0, &from);
      CBaseGraph::GetPin(writer.Get(), PINDIR_INPUT, 0, &to);
      if (from && to) object.GraphBuilder()->ConnectDirect(from.Get(), to.Get(), nullptr);
    }
  }
  object.Run();
  Wait(o.seconds);
  object.Stop();
  return 0;
}

}  // namespace

bool IsAtvctlFeature(const char* command) {
  const std::string c = command ? command : "";
  return c == "timeshift" || c == "captions" || c == "teletext" || c == "net";
}

int RunAtvctlFeature(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: atvctl timeshift|captions|teletext|net [options] (see atvctl_features.cpp)\n");
    return 2;
  }
  setenv("CORVEXA_HEADLESS", "1", 0);
  RegisterAnalogStandIns(&FeatureCardIdentity);
  RegisterRecordingFilters();
  // The stock record chain (WAV Dest, file writers, AVI Mux) and the installed compressors the
  // network streams take by name, as the player has them.
  if (RegisterRecordClassObjects() != S_OK || RegisterCompressorClasses() != S_OK) {
    std::fprintf(stderr, "atvctl: the record chain's filters could not be registered\n");
    return 1;
  }
  RegisterDecoderFilters();
  RegisterDtvccDecoder();
  RegisterTeletextFilter();
  RegisterSbePlaybackClass();
  const std::string command = argv[1];
  if (command == "timeshift") return Timeshift(o);
  if (command == "captions") return Captions(o);
  if (command == "teletext") return Teletext(o);
  return Net(o);
}
