// atvctl record: the analog object's RecordMode on the virtual analog card, as the player starts a
// recording, for a length of stream time; prints the files written and the recorded position.
//
//   atvctl record --format N [--pal] [--out FILE] [--seconds S | --wall S] [--split MB] [--bitrate KBPS]
//                 [--card-id N]
//                 [--size WxH] [--video-codec NAME] [--audio-codec NAME] [--profile N|audio]
//                 [--sound-card] [--fm] [--unpaced]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "graph/analog/analog_graph_object.h"
#include "graph/analog/catvctrl.h"
#include "graph/analog/record_formats.h"
#include "graph/core/graph_server.h"
#include "graph/core/msfilters.h"
#include "interfaces/tessera.h"
#include "outside/encoders/recording_filters.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_outcome.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/win32/utf.h"
#include "tools/analog_stand_ins.h"
#include "tools/atvctl_features.h"
#include "tools/tool_args.h"

namespace {

int RecordUsage() {
  std::fprintf(stderr,
               "usage: atvctl record --format N [--pal] [--out FILE] [--seconds S | --wall S] [--split MB] [--bitrate KBPS]\n"
               "                     [--card-id N]\n"
               "                     [--size WxH] [--video-codec NAME] [--audio-codec NAME] [--profile N|audio]\n"
               "                     [--sound-card] [--fm] [--unpaced]\n");
  return 2;
}

struct Request {
  LONG format = -1;
  bool pal = false, fm = false, soundCard = false;
  std::string out;
  double seconds = 2;
  bool wall = false;  // seconds of wall time: a timer split stops and runs the card again
  bool unpaced = false;  // no graph clock: the preview renderers do not hold the recording to real time
  LONG splitMB = 0;
  LONG bitRate = 0;  // kbit/s of the MPEG and H.264 video; 0: the tool's default
  LONG width = 0, height = 0;
  std::u16string videoCodec = u"None", audioCodec = u"PCM";
  std::string profile;  // index into the system profiles with audio, or "audio"
};

void PutText(RecordFormatParams& block, size_t offset, const std::u16string& text) {
  const size_t length = std::min<size_t>(text.size(), 127);
  std::memset(block.part.bytes + offset, 0, 256);
  std::memcpy(block.part.bytes + offset, text.data(), length * 2);
}

const char* Extension(LONG format, const std::u16string& audioCodec) {
  switch (format) {
    case kRecordAvi: return "avi";
    case kRecordMp3: return "mp3";
    case kRecordWav: return CATVCtrl::IsMP3EncoderName(audioCodec) ? "mp3" : "wav";
    case kRecordWmGuid: case kRecordWmProfile: return "wmv";
    case kRecordH264: return "mp4";
    default: return "mpg";
  }
}

bool FillBlock(const Request& r, CATVCtrl& object, RecordFormatParams& block, ComPtr<IWMProfile>& custom) {
  const bool ntsc = !r.pal;
  block.kind = r.format;
  auto set = [&](int index, LONG value) { SetRecordBlockValue(block, index, value); };
  switch (r.format) {
    case kRecordMpeg1: case kRecordMpeg2: case kRecordVcd: case kRecordSvcd: case kRecordDvd: {
      const bool mpeg1 = r.format == kRecordMpeg1;
      set(0, r.width ? r.width : mpeg1 ? 352 : 720);
      set(1, r.height ? r.height : mpeg1 ? (ntsc ? 240 : 288) : (ntsc ? 480 : 576));
      set(4, r.bitRate ? r.bitRate : mpeg1 ? 1500 : 4000);
      set(6, 0);
      set(7, 1);
      set(8, 15);
      set(9, 3);
      set(10, r.format == kRecordDvd ? 48000 : 44100);
      set(11, 224);
      set(12, 0);
      return true;
    }
    case kRecordAvi:
      set(0, r.width ? r.width : 320);
      set(1, r.height ? r.height : 240);
      set(2, 0);
      set(3, 48000), set(4, 16), set(5, 2);
      set(6, 75);
      set(7, 48000), set(8, 16), set(9, 2), set(10, 0);
      PutText(block, 44, r.videoCodec);
      PutText(block, 300, r.audioCodec);
      return true;
    case kRecordMp3:
      set(0, 44100), set(1, 16), set(2, 2);
      return true;
    case kRecordWav:
      set(0, 48000), set(1, 16), set(2, 2);
      set(3, 48000), set(4, 16), set(5, 2), set(6, 0);
      PutText(block, 28, r.audioCodec);
      return true;
    case kRecordWmGuid: case kRecordWmProfile: {
      WMProfileInfo info{};
      if (!PickProfile(object, r.profile, &info)) return false;
      std::printf("profile: %s (%ux%u%s)\n", Utf16ToUtf8(info.name).c_str(), info.videoWidth, info.videoHeight,
                  info.hasVideo ? "" : ", sound only");
      if (r.format == kRecordWmGuid) {
        std::memcpy(block.part.bytes, &info.profileId, sizeof info.profileId);
        return true;
      }
      ComPtr<IWMProfileManager> manager;
      if (FAILED(WMCreateProfileManager(&manager)) || FAILED(manager->LoadProfileByID(info.profileId, &custom)))
        return false;
      IWMProfile* pointer = custom.Get();
      std::memcpy(block.part.bytes, &pointer, sizeof pointer);
      return true;
    }
    case kRecordH264:
      set(0, r.width ? r.width : 640);
      set(1, r.height ? r.height : (ntsc ? 480 : 576));
      set(2, 2);            // main profile
      set(3, 7);            // level 3.0
      set(6, r.bitRate ? r.bitRate : 1500);
      set(9, ntsc ? 4 : 2); // the standard's frame rate
      set(12, 9);           // 48000 Hz
      set(15, 7);           // 128000 bit/s
      set(18, 3);           // video and sound
      return true;
    default:
      return false;
  }
}

// The card's pins end at the recorded length of stream time (the unpaced card has no clock).
HRESULT StopCaptureAt(IBaseFilter* capture, double seconds) {
  const REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(seconds * 10000000.0);
  for (const char16_t* name : {u"Capture", u"Audio"}) {
    ComPtr<IPin> pin;
    capture->FindPin(name, &pin);
    ComPtr<IAMStreamControl> control;
    if (!pin || FAILED(pin->QueryInterface(IID_IAMStreamControl, reinterpret_cast<void**>(&control))) || !control)
      return E_NOINTERFACE;
    HRESULT hr = control->StopAt(&stop, FALSE, 0);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace

// The Windows Media profile the request names: the n-th system profile with sound, or the first
// without pictures.
bool PickProfile(CATVCtrl& object, const std::string& which, WMProfileInfo* picked) {
  LONG count = 0;
  WMProfileInfo* records = nullptr;
  if (object.GetSystemProfile(&count, &records) != S_OK) return false;
  // "audio": the first without pictures; a number n: the n-th with pictures (0 by default).
  const bool audio = which == "audio";
  int wanted = audio || which.empty() ? 0 : std::atoi(which.c_str());
  bool found = false;
  for (LONG i = 0; i < count && !found; ++i) {
    if ((records[i].hasVideo == 0) != audio) continue;
    if (wanted-- == 0) {
      *picked = records[i];
      found = true;
    }
  }
  CoTaskMemFree(records);
  return found;
}

int AtvctlRecord(int argc, char** argv) {
  Request r;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--pal") r.pal = true;
    else if (arg == "--fm") r.fm = true;
    else if (arg == "--unpaced") r.unpaced = true;
    else if (arg == "--sound-card") r.soundCard = true;
    else if (arg == "--format" && (v = value())) r.format = ArgNumber("--format", v, 0, 10);
    else if (arg == "--out" && (v = value())) r.out = v;
    else if (arg == "--seconds" && (v = value())) r.seconds = ArgDecimal("--seconds", v, 0.04, 3600);
    else if (arg == "--wall" && (v = value())) r.seconds = ArgDecimal("--wall", v, 0.04, 3600), r.wall = true;
    else if (arg == "--split" && (v = value())) r.splitMB = static_cast<LONG>(ArgNumber("--split", v, 0, 1000000));
    else if (arg == "--bitrate" && (v = value())) r.bitRate = static_cast<LONG>(ArgNumber("--bitrate", v, 1, 100000));
    else if (arg == "--card-id" && (v = value())) g_standInCardId = static_cast<int>(ArgNumber("--card-id", v, 0, 99999));
    else if (arg == "--size" && (v = value())) std::sscanf(v, "%dx%d", &r.width, &r.height);
    else if (arg == "--video-codec" && (v = value())) r.videoCodec = Utf8ToUtf16(v);
    else if (arg == "--audio-codec" && (v = value())) r.audioCodec = Utf8ToUtf16(v);
    else if (arg == "--profile" && (v = value())) r.profile = v;
    else return RecordUsage();
  }
  if (r.format < 0 || r.format > 10 || r.seconds <= 0 || r.seconds > 3600) return RecordUsage();
  if (r.out.empty()) r.out = std::string("record.") + Extension(r.format, r.audioCodec);
  setenv("CORVEXA_HEADLESS", "1", 0);

  RegisterAnalogStandIns(&StandInCardIdentity);
  RegisterRecordingFilters();
  RegisterRecordClassObjects();
  RegisterCompressorClasses();
  RegisterAnalogGraphObject();

  AnalogCard description = BuiltInAnalogCard();
  description.paced = false;  // as fast as the chain takes it; the length is stream time
  if (r.pal) description.standard = AnalogStandardFromName("PAL-B").value_or(description.standard);
  auto card = std::make_shared<VirtualAnalogCard>(description);
  card->SetChannel(3);  // moving bars with the frame counter and a 1 kHz tone
  AnalogCardFilters filters = CreateAnalogCardFilters(card);
  const std::string name = Utf16ToUtf8(description.name), path = "virtual:0:" + name;

  ComPtr<ISubAnalogGraph4> graph = CreateAnalogGraphFromLibrary();
  if (!graph) return 1;
  auto* object = static_cast<CATVCtrl*>(graph.Get());
  HRESULT hr = graph->InitializeEx(filters.capture.Get(), filters.crossbar.Get(), filters.tvAudio.Get(),
                                   filters.tvTuner.Get(), name.c_str(), path.c_str());
  if (FAILED(hr)) {
    std::fprintf(stderr, "atvctl: InitializeEx failed, 0x%X\n", static_cast<unsigned>(hr));
    return 1;
  }
  RecordFormatParams block{};
  ComPtr<IWMProfile> custom;
  if (!FillBlock(r, *object, block, custom)) {
    std::fprintf(stderr, "atvctl: no record block for format %ld\n", static_cast<long>(r.format));
    return 1;
  }
  const std::u16string file = Utf8ToUtf16(r.out);
  std::memcpy(block.outputPath, file.c_str(), std::min<size_t>(file.size(), 259) * 2);
  const LONG source = r.fm ? kInputSourceFmRadio : kInputSourceTuner;
  hr = graph->RecordMode(1, source, r.pal ? 0 : 1, r.soundCard ? 0 : 1, r.splitMB, block, 0);
  if (FAILED(hr)) {
    std::fprintf(stderr, "atvctl: RecordMode failed, 0x%X\n", static_cast<unsigned>(hr));
    graph->UnInitialize();
    return 1;
  }
  std::printf("filters:");
  for (const auto& filter : object->m_vecFilterNames) std::printf(" [%s]", Utf16ToUtf8(filter).c_str());
  std::printf("\n");
  ComPtr<IMediaFilter> clocked;
  if (r.unpaced && SUCCEEDED(object->GraphBuilder()->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&clocked))))
    clocked->SetSyncSource(nullptr);
  if (!r.wall && FAILED(StopCaptureAt(filters.capture.Get(), r.seconds))) {
    std::fprintf(stderr, "atvctl: the recording did not start\n");
    return 1;
  }
  hr = object->Run();
  if (FAILED(hr)) {
    // Most often the writer could not open the file (a missing folder, no write permission).
    std::fprintf(stderr, "atvctl: the recording did not start, 0x%X: cannot write %s\n", static_cast<unsigned>(hr),
                 r.out.c_str());
    graph->CloseVideo();
    graph->UnInitialize();
    return 1;
  }
  ComPtr<IMediaEvent> events;
  object->GraphBuilder()->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
  // Every event is looked at: a writer's error ends the recording as surely as its end does.
  const RecordOutcome outcome =
      WaitForRecording(events.Get(), r.wall ? static_cast<DWORD>(r.seconds * 1000) : 120000);
  const bool complete = outcome.ended && !outcome.Failed();
  double position = 0;
  object->GetCurrentPosition(&position);
  WCHAR current[260] = {};
  object->GetRecordFileNameW(current, 260);
  object->Stop();
  std::printf("recorded: %s (%s), position %.2f s, last file %s\n", r.out.c_str(),
              complete ? "complete" : outcome.Failed() ? "failed" : "stopped", position, Utf16ToUtf8(current).c_str());
  graph->CloseVideo();
  graph->UnInitialize();
  if (outcome.Failed()) {
    std::fprintf(stderr, "atvctl: the recording failed: %s\n", RecordingFailureText(outcome).c_str());
    return 1;
  }
  return complete || r.wall ? 0 : 1;
}
