// dtvctl: the digital graph object on a virtual card (or a real one), headless-friendly.
//
//   dtvctl --list
//   dtvctl --card N|NAME [--frequency kHz] [--program N] [--seconds S] [--png OUT.png]
//          [--switch N] [--services MASK] [--teletext PAGE] [--subtitle INDEX] [--screen OUT.png]
//          [--subprograms N]
//
// Picks the card, initialises the object (front end, transport-stream chain, PSI parser), puts a
// tune request on the front end, waits for the program's PMT, maps its video and audio on the
// demultiplexer, builds the preview mode and runs it; then prints the filters, the per-renderer
// counts and the log lines, and with --png writes the first decoded picture. --switch maps a
// second program while the graph runs (its decoders are switched when its coding differs), then
// the first again, each for the same time; --services sets the stream features (1 captions,
// 2 teletext, 4 DVB subtitles, 8 MHEG) and --teletext / --subtitle choose what they show;
// --screen gives the picture a window and saves what the window shows (captions, teletext and
// subtitles over the video); --subprograms N decodes N more services of the multiplex in chains
// of their own (multi-view), each muted but the first, and saves each chain's picture as BMP.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graph/core/graph_log.h"
#include "graph/digital/cdtvctrl.h"
#include "graph/digital/dtv_initialize.h"
#include "graph/psi/psi_parse.h"
#include "interfaces/digital_feature_interfaces.h"
#include "interfaces/graph_feature_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdtvccdecoder.h"
#include "outside/decoders/cdvbsubtitlefilter.h"
#include "outside/decoders/cteletextfilter.h"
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
#include "platform/dshow/render/cline21decoder.h"
#include "platform/dshow/render/crendererbase.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "tools/dtvctl_modes.h"
#include "tools/png_snapshot.h"

namespace {

struct Program {
  WORD number = 0, pmtPid = 0;
  WORD videoPid = 0, audioPid = 0;
  bool h264 = false, aac = false, ac3 = false;
};

// The chosen program (0: the first) of the multiplex the PSI parser has seen.
bool ReadProgram(IPSIParserFilter* psi, WORD wanted, Program* out) {
  PSISectionHandle pat{};
  if (FAILED(psi->GetPATSection(0, &pat)) || !pat.Section) return false;
  CPSIParse parse;
  PATInfo info;
  bool parsed = parse.ParsePAT(pat.Section, pat.Length, info);
  psi->ReleasePATSection(&pat);
  if (!parsed) return false;
  for (const PATEntry& entry : info.Programs) {
    if (entry.ProgramNumber == 0 || (wanted && entry.ProgramNumber != wanted)) continue;
    PSISectionHandle pmtHandle{};
    if (FAILED(psi->GetPMTSection(static_cast<WORD>(entry.PID), static_cast<WORD>(entry.ProgramNumber), &pmtHandle)) ||
        !pmtHandle.Section)
      return false;
    PMTInfo pmt;
    bool ok = parse.ParsePMT(pmtHandle.Section, pmtHandle.Length, pmt);
    psi->ReleasePMTSection(&pmtHandle);
    if (!ok) return false;
    Program p;
    p.number = static_cast<WORD>(entry.ProgramNumber);
    p.pmtPid = static_cast<WORD>(entry.PID);
    for (const PMTStream& e : pmt.Streams) {
      if (!p.videoPid && (e.StreamType == 0x01 || e.StreamType == 0x02 || e.StreamType == 0x1B)) {
        p.videoPid = static_cast<WORD>(e.ElementaryPID);
        p.h264 = e.StreamType == 0x1B;
      } else if (!p.audioPid && (e.StreamType == 0x03 || e.StreamType == 0x04 || e.StreamType == 0x0F ||
                                 e.StreamType == 0x81 || (e.StreamType == 0x06 && e.AC3))) {
        p.audioPid = static_cast<WORD>(e.ElementaryPID);
        p.aac = e.StreamType == 0x0F;
        p.ac3 = e.StreamType == 0x81 || e.StreamType == 0x06;
      }
    }
    *out = p;
    return p.videoPid || p.audioPid;
  }
  return false;
}

// The program on the demultiplexer through the object's SetDemuxProgram.
HRESULT MapProgram(CDTVCtrl* graph, const Program& p) {
  HRESULT hr = graph->SetDemuxProgram(p.pmtPid, p.number, p.videoPid, p.audioPid);
  if (FAILED(hr) || !p.ac3) return hr;
  // AC-3 rides the MPEG audio output; its subtype tells the decoder.
  CMediaType type;
  graph->MakeDemuxOutputType(DemuxOutput::MpegAudio, &type);
  type.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
  std::u16string pinName = u"Audio";
  if (auto demux = graph->m_spDemux.As<IMpeg2Demultiplexer>()) demux->SetOutputPinMediaType(pinName.data(), &type);
  return hr;
}

HRESULT Tune(CDTVCtrl* graph, const VirtualMux* mux, LONG frequencyKHz) {
  ComPtr<ITuneRequest> request;
  HRESULT hr = E_FAIL;
  switch (graph->NetworkType()) {
    case kNetworkDVBT:
      hr = graph->CreateDVBTTuneRequest(graph->m_spTuningSpace.Get(), &request, frequencyKHz,
                                        mux && mux->bandwidthMHz ? static_cast<LONG>(mux->bandwidthMHz) : 8, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1);
      break;
    case kNetworkDVBS:
      hr = graph->CreateDVBSTuneRequest(graph->m_spTuningSpace.Get(), &request, frequencyKHz,
                                        mux ? static_cast<LONG>(mux->symbolRateKs) : -1,
                                        mux && mux->polarisation == 'V' ? BDA_POLARISATION_LINEAR_V
                                                                       : BDA_POLARISATION_LINEAR_H,
                                        9750000, 10600000, 11700000, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1);
      break;
    case kNetworkATSC:
      hr = graph->CreateATSCTuneRequest(graph->m_spTuningSpace.Get(), &request, -1, -1, -1, -1);
      if (SUCCEEDED(hr)) {
        ComPtr<ILocator> locator;
        if (SUCCEEDED(request->get_Locator(&locator)) && locator) {
          locator->put_CarrierFrequency(frequencyKHz);
          request->put_Locator(locator.Get());
        }
      }
      break;
    default:
      return E_NOTIMPL;
  }
  if (FAILED(hr)) return hr;
  return graph->PutTuneRequest(request.Get());
}

// A top-level window for the picture (in memory when headless).
HWND CreateScreenWindow(LONG width, LONG height) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"dtvctl";
  RegisterClassExW(&wc);
  return CreateWindowExW(0, u"dtvctl", u"dtvctl", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                         nullptr);
}

void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  Sleep(5);
}

// Each filter's links: "A -> B" per connected output.
void PrintLinks(IGraphBuilder* graph) {
  ComPtr<IEnumFilters> filters;
  if (!graph || FAILED(graph->EnumFilters(&filters))) return;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    if (info.pGraph) info.pGraph->Release();
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    while (pins && pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_DIRECTION direction;
      ComPtr<IPin> peer;
      if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT || pin->ConnectedTo(&peer) != S_OK) continue;
      PIN_INFO peerInfo{};
      peer->QueryPinInfo(&peerInfo);
      FILTER_INFO downstream{};
      if (peerInfo.pFilter) {
        peerInfo.pFilter->QueryFilterInfo(&downstream);
        if (downstream.pGraph) downstream.pGraph->Release();
        peerInfo.pFilter->Release();
      }
      std::printf("  link: %s -> %s\n", Utf16ToUtf8(info.achName).c_str(), Utf16ToUtf8(downstream.achName).c_str());
    }
  }
}

// N sub-program chains on the programs with video other than the main one (stopped graph).
ComPtr<IDTVSubProgram2> StartSubPrograms(CDTVCtrl* graph, INT count, WORD mainProgram) {
  ComPtr<IDTVSubProgram2> sub;
  if (FAILED(graph->QueryInterface(IID_IDTVSubProgram2, reinterpret_cast<void**>(&sub)))) return nullptr;
  std::printf("Init1TMP(%d): 0x%08X\n", count, static_cast<unsigned>(sub->Init1TMP(count)));
  INT listed = 0;
  SubProgramInfoW* list = nullptr;
  sub->Get1TMPServiceInfoW(&listed, &list);
  std::vector<SubProgramInfoW> others;
  for (INT i = 0; i < listed; ++i)
    if (list[i].ProgramNumber != mainProgram) others.push_back(list[i]);
  CoTaskMemFree(list);
  for (INT i = 0; i < count && !others.empty(); ++i) {
    const SubProgramInfoW& p = others[static_cast<size_t>(i) % others.size()];
    HRESULT hr = sub->Set1TMPServiceW(i, p);
    sub->Set1TMPVideoRect(i, 0, 0, 360, 288);
    // One sound at a time: the main program's.
    sub->Set1TMPMute(i, TRUE);
    std::printf("sub-program %d: program %d (video PID %d, audio PID %d): 0x%08X\n", static_cast<int>(i),
                static_cast<int>(p.ProgramNumber), static_cast<int>(p.VideoPID), static_cast<int>(p.AudioPID),
                static_cast<unsigned>(hr));
  }
  return sub;
}

// Each chain's mute, audio tracks and picture (BMP beside `base`); false when a picture is missing.
bool ReportSubPrograms(IDTVSubProgram2* sub, const std::string& base) {
  INT count = 0;
  if (FAILED(sub->Get1TMPNumber(&count))) return false;
  bool pictures = true;
  for (INT i = 0; i < count; ++i) {
    INT muted = -1, tracks = -1;
    sub->Get1TMPMute(i, &muted);
    sub->Get1TMPAudioCount(i, &tracks);
    std::string bmp = (base.empty() ? std::string("subprogram") : base) + "." + std::to_string(i) + ".bmp";
    HRESULT hr = sub->Capture1TMPImage2File(i, bmp.c_str());
    std::printf("sub-program %d: muted %d, %d audio track(s), picture %s: 0x%08X\n", static_cast<int>(i),
                static_cast<int>(muted), static_cast<int>(tracks), bmp.c_str(), static_cast<unsigned>(hr));
    pictures = pictures && SUCCEEDED(hr);
  }
  return pictures;
}

// Captions switched on when the chain has a caption decoder (before the first picture, so the
// first caption counts).
void ShowCaptions(CDTVCtrl* graph) {
  ComPtr<IClosedCaptionControl> captions;
  LONG supported = 0;
  if (SUCCEEDED(graph->QueryInterface(IID_IClosedCaptionControl, reinterpret_cast<void**>(&captions))) &&
      SUCCEEDED(captions->IsClosedCaptionSupported(&supported)) && supported)
    std::printf("captions on: 0x%08X\n", static_cast<unsigned>(captions->EnableClosedCaption(1)));
}

// The teletext page and DVB subtitle the host asked for, on the running graph.
void ShowDataServices(CDTVCtrl* graph, LONG teletextPage, LONG subtitle) {
  if (teletextPage) {
    ComPtr<ITeletextPageControl> page;
    if (SUCCEEDED(graph->QueryInterface(IID_ITeletextPageControl, reinterpret_cast<void**>(&page))))
      std::printf("teletext page %X: 0x%08X\n", static_cast<unsigned>(teletextPage),
                  static_cast<unsigned>(page->SetTeletextCurrentPage(teletextPage, 0)));
  }
  if (subtitle >= 0) {
    ComPtr<IDVBSubtitleControl> subtitles;
    LONG count = 0;
    if (SUCCEEDED(graph->QueryInterface(IID_IDVBSubtitleControl, reinterpret_cast<void**>(&subtitles)))) {
      subtitles->GetDVBSubtitlePageCount(&count);
      for (LONG i = 0; i < count; ++i) {
        BYTE language[4] = {};
        subtitles->GetDVBSubtitlePage(static_cast<ULONG>(i), language);
        std::printf("subtitle %d: %s\n", static_cast<int>(i), reinterpret_cast<char*>(language));
      }
      std::printf("subtitle %d: 0x%08X\n", static_cast<int>(subtitle),
                  static_cast<unsigned>(subtitles->SetDVBSubtitlePage(static_cast<ULONG>(subtitle))));
      subtitles->EnableDVBSubtitle(1);
    }
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: dtvctl --list\n"
               "       dtvctl --card N|NAME [--frequency kHz] [--program N] [--seconds S] [--png OUT.png]\n"
               "              [--switch N] [--services MASK] [--teletext PAGE] [--subtitle INDEX] [--screen OUT.png]\n"
               "              [--subprograms N]\n"
               "       dtvctl record|timeshift|net --card N|NAME --out FILE [mode options] (tools/README.md)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string card, png, screen;
  LONG frequency = 0;
  WORD programNumber = 0;
  double seconds = 2;
  bool list = false;
  WORD switchTo = 0;
  LONG services = -1, teletextPage = 0, subtitle = -1;
  INT subprograms = 0;
  ModeCommand mode;
  int first = 1;
  if (argc > 1 && (std::string(argv[1]) == "record" || std::string(argv[1]) == "timeshift" || std::string(argv[1]) == "net"))
    mode.name = argv[first++];
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* value = nullptr;
    if (arg == "--list") list = true;
    else if (arg == "--card" && (value = next())) card = value;
    else if (arg == "--frequency" && (value = next())) frequency = std::atol(value);
    else if (arg == "--program" && (value = next())) programNumber = static_cast<WORD>(std::atoi(value));
    else if (arg == "--seconds" && (value = next())) seconds = std::atof(value);
    else if (arg == "--png" && (value = next())) png = value;
    else if (arg == "--screen" && (value = next())) screen = value;
    else if (arg == "--subprograms" && (value = next())) subprograms = std::atoi(value);
    else if (arg == "--switch" && (value = next())) switchTo = static_cast<WORD>(std::atoi(value));
    else if (arg == "--services" && (value = next())) services = std::strtol(value, nullptr, 0);
    else if (arg == "--teletext" && (value = next())) teletextPage = std::strtol(value, nullptr, 16);
    else if (arg == "--subtitle" && (value = next())) subtitle = std::atoi(value);
    else if (!mode.name.empty() &&
             ParseModeOption(&mode, arg, [](void* n) { return (*static_cast<decltype(next)*>(n))(); }, &next))
      continue;
    else return Usage();
  }
  // The modes' real encoders and multiplexers first: the maker library serves stand-ins otherwise.
  if (!RegisterModeClasses(mode) || RegisterStockClassObjects() != S_OK || RegisterBdaClassObjects() != S_OK || RegisterRendererClasses() != S_OK ||
      RegisterDecoderFilters() != S_OK || RegisterTSDumpFilter() != S_OK || RegisterPsiParserFilter() != S_OK ||
      RegisterTeletextFilter() != S_OK || RegisterDvbSubtitleFilter() != S_OK || RegisterDtvccDecoder() != S_OK ||
      // The real Wave Effect before the maker library, which would serve a recording stand-in.
      RegisterWaveEffectFilter() != S_OK || RegisterMakerFilters() != S_OK) {
    std::fprintf(stderr, "dtvctl: cannot register the filters\n");
    return 1;
  }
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
  const VirtualMux* mux = nullptr;
  for (const VirtualCard& virtualCard : catalogue.cards)
    if (virtualCard.name == name && !virtualCard.muxes.empty()) mux = &virtualCard.muxes.front();
  if (!frequency && mux) frequency = static_cast<LONG>(mux->frequencyKHz);
  ComPtr<IBaseFilter> device;
  if (FAILED(cards[chosen].second->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device)))) {
    std::fprintf(stderr, "dtvctl: cannot open %s\n", Utf16ToUtf8(name).c_str());
    return 1;
  }

  auto* graph = new CDTVCtrl;
  int status = 1;
  do {
    HRESULT hr = InitializeDigitalFrontEnd(graph, device.Get(), Utf16ToUtf8(name).c_str());
    std::printf("initialise: 0x%08X, network type %d\n", static_cast<unsigned>(hr), static_cast<int>(graph->NetworkType()));
    if (FAILED(hr)) break;
    const ULONGLONG tuneTick = GetTickCount64();
    hr = Tune(graph, mux, frequency);
    std::printf("tune %d kHz: 0x%08X\n", static_cast<int>(frequency), static_cast<unsigned>(hr));
    if (FAILED(hr)) break;
    graph->Run();
    Program program;
    bool found = false;
    for (int i = 0; i < 500 && !found; ++i) {
      found = graph->m_spPSIParserCtrl && ReadProgram(graph->m_spPSIParserCtrl.Get(), programNumber, &program);
      if (!found) Sleep(10);
    }
    if (!found) {
      graph->Stop();
      std::fprintf(stderr, "dtvctl: no PMT for program %u\n", programNumber);
      break;
    }
    std::printf("program %u: video PID %u (%s), audio PID %u (%s)\n", program.number, program.videoPid,
                program.h264 ? "H.264" : "MPEG-2", program.audioPid,
                program.aac ? "AAC" : program.ac3 ? "AC-3" : "MPEG audio");
    // As a host tunes: the program is mapped while the graph runs (the mapping reads the PMT then).
    hr = MapProgram(graph, program);
    graph->Stop();
    if (FAILED(hr)) {
      std::fprintf(stderr, "dtvctl: SetDemuxProgram: 0x%08X\n", static_cast<unsigned>(hr));
      break;
    }
    if (services >= 0) graph->m_nDataServices = services;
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
    PrintLinks(graph->GraphBuilder());
    IBaseFilter* renderer = nullptr;
    for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
      if (!renderer) renderer = graph->ChainFilter(role);
    IBaseFilter* sound = graph->ChainFilter(ChainRole::DSoundRenderer);
    auto* video = renderer ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer)) : nullptr;
    auto* audio = sound ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(sound)) : nullptr;
    HWND window = nullptr;
    if (!screen.empty()) {
      window = CreateScreenWindow(720, 576);
      graph->SetParentWindow(window, TRUE, WS_CHILD | WS_VISIBLE);
      graph->SetVideoRect(0, 0, 720, 576);
    }
    ComPtr<IDTVSubProgram2> multiView;
    if (subprograms > 0) multiView = StartSubPrograms(graph, subprograms, program.number);
    ShowCaptions(graph);
    hr = graph->Run();
    std::printf("Run: 0x%08X\n", static_cast<unsigned>(hr));
    ShowDataServices(graph, teletextPage, subtitle);
    ULONGLONG firstFrame = 0;
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    while (GetTickCount64() < end) {
      if (!firstFrame && video && video->RenderedCount() > 0) firstFrame = GetTickCount64();
      Sleep(5);
    }
    bool switched = true;
    if (switchTo) {
      Program other;
      const bool read = ReadProgram(graph->m_spPSIParserCtrl.Get(), switchTo, &other);
      for (const Program* p : {&other, &program}) {
        if (!read) break;
        const ULONGLONG pictures = video ? video->RenderedCount() : 0, buffers = audio ? audio->RenderedCount() : 0;
        const ULONGLONG start = GetTickCount64();
        // As the host tunes while running: the mapping stops the graph, switches and runs it.
        hr = MapProgram(graph, *p);
        Sleep(static_cast<DWORD>(seconds * 1000));
        const ULONGLONG morePictures = (video ? video->RenderedCount() : 0) - pictures;
        const ULONGLONG moreBuffers = (audio ? audio->RenderedCount() : 0) - buffers;
        std::printf("switch to program %u (%s, %s): 0x%08X in %llu ms, %llu more pictures, %llu more buffers\n",
                    p->number, p->h264 ? "H.264" : "MPEG-2", p->aac ? "AAC" : "MPEG audio", static_cast<unsigned>(hr),
                    static_cast<unsigned long long>(GetTickCount64() - start - static_cast<ULONGLONG>(seconds * 1000)),
                    static_cast<unsigned long long>(morePictures), static_cast<unsigned long long>(moreBuffers));
        PrintLinks(graph->GraphBuilder());
        switched = switched && SUCCEEDED(hr) && morePictures > 0 && (!p->audioPid || moreBuffers > 0);
      }
      switched = switched && read;
    }
    if (!png.empty()) {
      ComPtr<IBasicVideo> basic;
      bool written = renderer && SUCCEEDED(renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic))) &&
                     WritePng(basic.Get(), png);
      std::printf("png %s: %s\n", png.c_str(), written ? "written" : "no picture");
    }
    if (IBaseFilter* teletext = graph->ChainFilter(ChainRole::Teletext)) {
      std::string text = static_cast<CTeletextFilter*>(static_cast<CBaseFilter*>(teletext))->PageText();
      std::printf("teletext text: %s\n", text.substr(0, text.find('\n', text.find('\n') + 1)).c_str());
    }
    ComPtr<IBaseFilter> captionDecoder;
    if (SUCCEEDED(graph->GraphBuilder()->FindFilterByName(kDTVCCDecoderName, &captionDecoder)) && captionDecoder) {
      std::string text = static_cast<CLine21Decoder*>(static_cast<CBaseFilter*>(captionDecoder.Get()))->PageText();
      // The caption's rows on one line, blank rows left out.
      std::string shown;
      for (char c : text) {
        const bool blank = c == '\0' || c == '\n' || c == ' ';
        if (blank && (shown.empty() || shown.back() == ' ')) continue;
        shown += blank ? ' ' : c;
      }
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      std::printf("caption text: %s\n", shown.c_str());
    }
    if (window) {
      for (int i = 0; i < 20; ++i) PumpMessages();
      std::printf("screen %s: %s\n", screen.c_str(), SaveWindowPng(window, screen) ? "written" : "not written");
    }
    if (multiView) {
      if (!ReportSubPrograms(multiView.Get(), screen.empty() ? png : screen)) switched = false;
    }
    graph->Stop();
    if (multiView) multiView->Free1TMP();
    std::printf("video renderer: %llu pictures shown, %llu dropped\n",
                static_cast<unsigned long long>(video ? video->RenderedCount() : 0),
                static_cast<unsigned long long>(video ? video->DroppedCount() : 0));
    std::printf("audio renderer: %llu buffers played\n",
                static_cast<unsigned long long>(audio ? audio->RenderedCount() : 0));
    if (firstFrame) std::printf("tune to first picture: %llu ms\n", static_cast<unsigned long long>(firstFrame - tuneTick));
    status = switched && video && video->RenderedCount() > 0 &&
                     (!program.audioPid || (audio && audio->RenderedCount() > 0))
                 ? 0
                 : 1;
  } while (false);
  graph->CloseVideo();
  graph->UnInitialize();
  graph->Release();
  return status;
}
