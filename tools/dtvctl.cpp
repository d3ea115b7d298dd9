// dtvctl: the digital graph object on a virtual card (or a real one), headless-friendly.
//
//   dtvctl --list
//   dtvctl --card N|NAME [--frequency kHz] [--program N] [--seconds S] [--png OUT.png]
//          [--scan-only] [--blind-scan [--stop-after N]] [--cable-plan 0|1] [--channel N]
//
// Picks the card, initialises the object through InitializeEx (card identification, front end,
// transport-stream chain, PSI parser), scan-tunes the multiplex through the program-control
// setter, prints the program list the object built, tunes the chosen program through the setter
// (a service change on the same carrier), builds the preview mode and runs it; then prints the
// filters and the per-renderer counts, and with --png writes the first decoded picture.
// --scan-only stops after the list; --blind-scan sweeps a DVB-S card's dish and prints the
// object's reports; --channel tunes an ATSC card by physical channel (QAM under --cable-plan).
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvctrl.h"

#include "graph/psi/program_records.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "outside/tsdump/ts_dump_filter.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/bda/bda_classes.h"
#include "platform/bda/tuned_device.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "tools/digital_stand_ins.h"
#include "tools/dtvctl_modes.h"
#include "tools/png_snapshot.h"

namespace {

// One program of the object's list, in the newest form of its family.
struct Program {
  LONG number = 0, pmtPid = 0, videoPid = 0, audioPid = 0;
  bool ac3 = false;
  std::string name;
  DVBTProgramInfoWEx dvbt{};
  DVBSProgramInfoWEx dvbs{};
  ATSCProgramInfoWEx2 atsc{};
};

// The scan tune: all identifiers 9 (DVB) or an empty channel with no PIDs (ATSC).
HRESULT ScanTune(CDTVCtrl* graph, const VirtualMux* mux, LONG frequencyKHz, LONG channel, LONG* modulation) {
  switch (graph->NetworkType()) {
    case kNetworkDVBT:
    case kNetworkDVBC: {
      DVBTProgramInfoWEx p{};
      p.Frequency = frequencyKHz;
      p.BandWidth = mux && mux->bandwidthMHz ? static_cast<LONG>(mux->bandwidthMHz) : 8;
      p.ONID = p.TSID = p.SID = 9;
      return static_cast<IDVBTProgramControl3*>(graph)->SetDVBTProgram(p);
    }
    case kNetworkDVBS: {
      DVBSProgramInfoWEx p{};
      p.Frequency = frequencyKHz;
      p.SymbolRate = mux ? static_cast<LONG>(mux->symbolRateKs) : 27500;
      p.Polarisation = mux && mux->polarisation == 'V' ? BDA_POLARISATION_LINEAR_V : BDA_POLARISATION_LINEAR_H;
      p.LNBLow = 9750000;
      p.LNBHigh = 10600000;
      p.LNBSwitch = 11700000;
      p.InputRange = mux && mux->port >= 0 ? mux->port : 0;
      p.ONID = p.TSID = p.SID = 9;
      return static_cast<IDVBSProgramControl3*>(graph)->SetDVBSProgram(p);
    }
    case kNetworkATSC: {
      ATSCProgramInfoWEx2 p{};
      p.Frequency = frequencyKHz;
      p.PhysicalChannel = channel ? channel : -1;
      p.Modulation = *modulation;
      return static_cast<IATSCProgramControl4*>(graph)->SetATSCProgramWEx2(p);
    }
    default:
      return E_NOTIMPL;
  }
}

// The object's program list once the parse is done (the graph runs meanwhile).
std::vector<Program> ReadPrograms(CDTVCtrl* graph) {
  BOOL ok = FALSE;
  for (int i = 0; i < 3000 && !ok; ++i) {
    if (FAILED(graph->IsParsingProgramOK(&ok)) || !ok) Sleep(10);
  }
  std::vector<Program> programs;
  LONG count = 0;
  switch (graph->NetworkType()) {
    case kNetworkDVBT:
    case kNetworkDVBC:
      graph->GetDVBTProgramInfoCountWEx(&count);
      for (LONG i = 0; i < count; ++i) {
        Program p;
        if (graph->GetDVBTProgramInfoWEx(i, &p.dvbt) != S_OK) continue;
        p.number = p.dvbt.SID;
        p.pmtPid = p.dvbt.PMTPID;
        p.videoPid = p.dvbt.VideoPID;
        p.audioPid = p.dvbt.AudioPID;
        p.ac3 = p.dvbt.AudioType == 2;
        p.name = Utf16ToUtf8(TextFieldView(p.dvbt.ServiceName, 260));
        programs.push_back(p);
      }
      break;
    case kNetworkDVBS:
      graph->GetDVBSProgramInfoCountWEx(&count);
      for (LONG i = 0; i < count; ++i) {
        Program p;
        if (graph->GetDVBSProgramInfoWEx(i, &p.dvbs) != S_OK) continue;
        p.number = p.dvbs.SID;
        p.pmtPid = p.dvbs.PMTPID;
        p.videoPid = p.dvbs.VideoPID;
        p.audioPid = p.dvbs.AudioPID;
        p.ac3 = p.dvbs.AudioType == 2;
        p.name = Utf16ToUtf8(TextFieldView(p.dvbs.ServiceName, 260));
        programs.push_back(p);
      }
      break;
    case kNetworkATSC:
      graph->GetATSCProgramInfoCountWEx2(&count);
      for (LONG i = 0; i < count; ++i) {
        Program p;
        if (graph->GetATSCProgramInfoWEx2(i, &p.atsc) != S_OK) continue;
        p.number = p.atsc.ProgramNumber;
        p.pmtPid = p.atsc.PMTPID;
        p.videoPid = p.atsc.VideoPID;
        p.audioPid = p.atsc.AudioPID;
        p.ac3 = true;
        p.name = Utf16ToUtf8(TextFieldView(p.atsc.LongName[0] ? p.atsc.LongName : p.atsc.ShortName,
                                           p.atsc.LongName[0] ? 260 : 15));
        programs.push_back(p);
      }
      break;
    default:
      break;
  }
  return programs;
}

// The program through its family's setter: same carrier, so a service change.
HRESULT TuneProgram(CDTVCtrl* graph, const Program& p) {
  switch (graph->NetworkType()) {
    case kNetworkDVBT:
    case kNetworkDVBC:
      return static_cast<IDVBTProgramControl3*>(graph)->SetDVBTProgram(p.dvbt);
    case kNetworkDVBS:
      return static_cast<IDVBSProgramControl3*>(graph)->SetDVBSProgram(p.dvbs);
    case kNetworkATSC:
      return static_cast<IATSCProgramControl4*>(graph)->SetATSCProgramWEx2(p.atsc);
    default:
      return E_NOTIMPL;
  }
}

// AC-3 rides the MPEG audio output; its subtype tells the decoder.
void MarkAc3(CDTVCtrl* graph) {
  CMediaType type;
  graph->MakeDemuxOutputType(DemuxOutput::MpegAudio, &type);
  type.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
  std::u16string pinName = u"Audio";
  if (auto demux = graph->m_spDemux.As<IMpeg2Demultiplexer>()) demux->SetOutputPinMediaType(pinName.data(), &type);
}

// The blind scan's reports, printed as they come (on the device's thread).
struct BlindScanLog {
  std::mutex mutex;
  std::vector<int> events;
  bool stopped = false;
};

void OnBlindScan(INT event, INT value, DVBSProgramInfoWEx program, void* context) {
  static const char* const kNames[] = {"", "START", "STOP", "PROGRESS", "NEWFREQFOUND", "PARSINGPROG", "PROGRAM"};
  auto* log = static_cast<BlindScanLog*>(context);
  std::lock_guard<std::mutex> lock(log->mutex);
  log->events.push_back(event);
  if (event == BLINDSCAN_PROGRAM)
    std::printf("blind scan: PROGRAM %d kHz SID %d PMT %d \"%s\"\n", static_cast<int>(program.Frequency),
                static_cast<int>(program.SID), static_cast<int>(program.PMTPID),
                Utf16ToUtf8(TextFieldView(program.ServiceName, 260)).c_str());
  else if (event != BLINDSCAN_PROGRESS)
    std::printf("blind scan: %s %d\n", event >= 1 && event <= 6 ? kNames[event] : "?", static_cast<int>(value));
  if (event == BLINDSCAN_STOP) log->stopped = true;
  std::fflush(stdout);
}

// `stopAfter` transponders found (0: none), the scan is stopped from this thread.
int BlindScan(CDTVCtrl* graph, const VirtualCard* card, int stopAfter) {
  ComPtr<IDVBSBlindScanControl3> scan;
  if (FAILED(graph->QueryInterface(IID_IDVBSBlindScanControl3, reinterpret_cast<void**>(&scan)))) return 1;
  INT low = 10700000, high = 12750000, rate = 27500, port = 0;
  if (card && !card->muxes.empty()) {
    low = high = static_cast<INT>(card->muxes.front().frequencyKHz);
    for (const VirtualMux& mux : card->muxes) {
      low = std::min<INT>(low, static_cast<INT>(mux.frequencyKHz));
      high = std::max<INT>(high, static_cast<INT>(mux.frequencyKHz));
    }
    rate = static_cast<INT>(card->muxes.front().symbolRateKs);
    port = card->muxes.front().port >= 0 ? card->muxes.front().port : 0;
  }
  BlindScanLog log;
  graph->Run();
  HRESULT hr = scan->StartBlindScan3(&OnBlindScan, 1, low, high, 1000, rate, port, 3, &log);
  std::printf("blind scan %d-%d kHz port %d: 0x%08X\n", low, high, port, static_cast<unsigned>(hr));
  if (FAILED(hr)) return 1;
  bool stopping = false;
  for (int i = 0; i < 60000; ++i) {
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      if (log.stopped) break;
      stop = stopAfter > 0 && !stopping && std::count(log.events.begin(), log.events.end(), 4) >= stopAfter;
    }
    if (stop) {
      stopping = true;
      hr = scan->StartBlindScan3(&OnBlindScan, 0, low, high, 1000, rate, port, 3, &log);
      std::printf("blind scan stop: 0x%08X\n", static_cast<unsigned>(hr));
    }
    Sleep(10);
  }
  graph->Stop();
  std::lock_guard<std::mutex> lock(log.mutex);
  return log.stopped ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: dtvctl --list\n"
               "       dtvctl --card N|NAME [--frequency kHz] [--program N] [--seconds S] [--png OUT.png]\n"
               "              [--scan-only] [--blind-scan [--stop-after N]] [--cable-plan 0|1] [--channel N]\n"
               "       dtvctl record|timeshift|net --card N|NAME --out FILE [mode options] (tools/README.md)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string card, png;
  LONG frequency = 0, channel = 0, cablePlan = -1;
  LONG programNumber = 0;
  int stopAfter = 0;
  double seconds = 2;
  bool list = false, scanOnly = false, blindScan = false;
  ModeCommand mode;
  int first = 1;
  if (argc > 1 && (std::string(argv[1]) == "record" || std::string(argv[1]) == "timeshift" || std::string(argv[1]) == "net"))
    mode.name = argv[first++];
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* value = nullptr;
    if (arg == "--list") list = true;
    else if (arg == "--scan-only") scanOnly = true;
    else if (arg == "--blind-scan") blindScan = true;
    else if (arg == "--stop-after" && (value = next())) stopAfter = std::atoi(value);
    else if (arg == "--card" && (value = next())) card = value;
    else if (arg == "--frequency" && (value = next())) frequency = std::atol(value);
    else if (arg == "--channel" && (value = next())) channel = std::atol(value);
    else if (arg == "--cable-plan" && (value = next())) cablePlan = std::atol(value);
    else if (arg == "--program" && (value = next())) programNumber = std::atol(value);
    else if (arg == "--seconds" && (value = next())) seconds = std::atof(value);
    else if (arg == "--png" && (value = next())) png = value;
    else if (!mode.name.empty() &&
             ParseModeOption(&mode, arg, [](void* n) { return (*static_cast<decltype(next)*>(n))(); }, &next))
      continue;
    else return Usage();
  }
  // The modes' real encoders and multiplexers first: the maker library serves stand-ins otherwise.
  if (!RegisterModeClasses(mode) || RegisterStockClassObjects() != S_OK || RegisterBdaClassObjects() != S_OK || RegisterRendererClasses() != S_OK ||
      RegisterDecoderFilters() != S_OK || RegisterTSDumpFilter() != S_OK || RegisterPsiParserFilter() != S_OK ||
      // The real Wave Effect before the maker library, which would serve a recording stand-in.
      RegisterWaveEffectFilter() != S_OK || RegisterMakerFilters() != S_OK) {
    std::fprintf(stderr, "dtvctl: cannot register the filters\n");
    return 1;
  }
  RegisterDigitalStandIns();
  const auto cards = ListTunerCards();
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  if (list || card.empty()) {
    for (size_t i = 0; i < cards.size(); ++i) std::printf("%zu: %s\n", i, Utf16ToUtf8(cards[i].first).c_str());
    return list ? 0 : Usage();
  }
  size_t chosen = cards.size();
  for (size_t i = 0; i < cards.size(); ++i)
    if (Utf16ToUtf8(cards[i].first) == card || std::to_string(i) == card) chosen = i;
  if (chosen == cards.size()) {
    std::fprintf(stderr, "dtvctl: no card \"%s\" (dtvctl --list)\n", card.c_str());
    return 1;
  }
  const std::u16string name = cards[chosen].first;
  const VirtualCard* virtualCard = nullptr;
  const VirtualMux* mux = nullptr;
  for (const VirtualCard& c : catalogue.cards)
    if (c.name == name) virtualCard = &c;
  if (virtualCard && !virtualCard->muxes.empty()) mux = &virtualCard->muxes.front();
  if (virtualCard && frequency)
    for (const VirtualMux& m : virtualCard->muxes)
      if (static_cast<LONG>(m.frequencyKHz) == frequency) mux = &m;
  if (!frequency && mux) frequency = static_cast<LONG>(mux->frequencyKHz);
  ComPtr<IBaseFilter> device;
  if (FAILED(cards[chosen].second->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device)))) {
    std::fprintf(stderr, "dtvctl: cannot open %s\n", Utf16ToUtf8(name).c_str());
    return 1;
  }

  auto* graph = new CDTVCtrl;
  int status = 1;
  do {
    HRESULT hr = graph->InitializeEx(nullptr, device.Get(), Utf16ToUtf8(name).c_str(), nullptr);
    std::printf("InitializeEx: 0x%08X, network type %d, card id %d, device API %s\n", static_cast<unsigned>(hr),
                static_cast<int>(graph->NetworkType()), static_cast<int>(graph->CardId()),
                graph->DeviceAPI() ? "yes" : "no");
    if (FAILED(hr)) break;
    if (blindScan) {
      status = BlindScan(graph, virtualCard, stopAfter);
      break;
    }
    LONG modulation = mux && mux->modulation != BDA_MOD_NOT_SET ? mux->modulation : BDA_MOD_8VSB;
    if (cablePlan >= 0) {
      graph->SetCableMode(1);
      graph->SetCablePlan(cablePlan);
    }
    const ULONGLONG tuneTick = GetTickCount64();
    hr = ScanTune(graph, mux, frequency, channel, &modulation);
    std::printf("scan tune %d kHz%s: 0x%08X\n", static_cast<int>(frequency),
                channel ? (" channel " + std::to_string(channel)).c_str() : "", static_cast<unsigned>(hr));
    if (FAILED(hr)) break;
    graph->Run();
    std::vector<Program> programs = ReadPrograms(graph);
    graph->Stop();
    if (graph->NetworkType() == kNetworkATSC) {
      ATSCProgramInfoWEx2 current{};
      graph->GetATSCProgramWEx2(&current);
      std::printf("tuned: %d kHz\n", static_cast<int>(current.Frequency));
    }
    for (const Program& p : programs)
      std::printf("program %d: PMT PID %d, video PID %d, audio PID %d, \"%s\"\n", static_cast<int>(p.number),
                  static_cast<int>(p.pmtPid), static_cast<int>(p.videoPid), static_cast<int>(p.audioPid),
                  p.name.c_str());
    if (scanOnly) {
      status = programs.empty() ? 1 : 0;
      break;
    }
    const Program* program = nullptr;
    for (const Program& p : programs)
      if (!program && (programNumber ? p.number == programNumber : p.videoPid != 0)) program = &p;
    if (!program) {
      std::fprintf(stderr, "dtvctl: no program %d\n", static_cast<int>(programNumber));
      break;
    }
    // As a host tunes: the program is set while the graph runs (the mapping reads the PMT then).
    graph->Run();
    ITuneRequest* scanned = graph->m_spTuneRequest.Get();
    hr = TuneProgram(graph, *program);
    std::printf("tune program %d: 0x%08X, retuned: %s\n", static_cast<int>(program->number),
                static_cast<unsigned>(hr), graph->m_spTuneRequest.Get() == scanned ? "no" : "yes");
    if (SUCCEEDED(hr) && program->ac3) MarkAc3(graph);
    graph->Stop();
    if (FAILED(hr)) break;
    if (!mode.name.empty()) {
      status = RunModeCommand(graph, mode, seconds);
      break;
    }
    hr = graph->PreviewMode();
    std::printf("PreviewMode: 0x%08X\n", static_cast<unsigned>(hr));
    if (FAILED(hr)) break;
    LONG count = 0;
    graph->GetFilterCount(&count);
    for (const std::string& filterName : graph->m_vecFilterNames) std::printf("  filter: %s\n", filterName.c_str());
    IBaseFilter* renderer = nullptr;
    for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
      if (!renderer) renderer = graph->ChainFilter(role);
    IBaseFilter* sound = graph->ChainFilter(ChainRole::DSoundRenderer);
    auto* video = renderer ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer)) : nullptr;
    auto* audio = sound ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(sound)) : nullptr;
    hr = graph->Run();
    std::printf("Run: 0x%08X\n", static_cast<unsigned>(hr));
    ULONGLONG firstFrame = 0;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (GetTickCount64() < end) {
      if (!firstFrame && video && video->RenderedCount() > 0) firstFrame = GetTickCount64();
      Sleep(5);
    }
    if (!png.empty()) {
      ComPtr<IBasicVideo> basic;
      bool written = renderer && SUCCEEDED(renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic))) &&
                     WritePng(basic.Get(), png);
      std::printf("png %s: %s\n", png.c_str(), written ? "written" : "no picture");
    }
    graph->Stop();
    std::printf("video renderer: %llu pictures shown, %llu dropped\n",
                static_cast<unsigned long long>(video ? video->RenderedCount() : 0),
                static_cast<unsigned long long>(video ? video->DroppedCount() : 0));
    std::printf("audio renderer: %llu buffers played\n",
                static_cast<unsigned long long>(audio ? audio->RenderedCount() : 0));
    if (firstFrame) std::printf("tune to first picture: %llu ms\n", static_cast<unsigned long long>(firstFrame - tuneTick));
    status = video && video->RenderedCount() > 0 && (!program->audioPid || (audio && audio->RenderedCount() > 0)) ? 0 : 1;
  } while (false);
  graph->CloseVideo();
  graph->UnInitialize();
  graph->Release();
  return status;
}
