// dtvctl: the digital graph object on a virtual card (or a real one), headless-friendly.
//
//   dtvctl --list
//   dtvctl --card N|NAME [--frequency kHz] [--program N] [--seconds S] [--png OUT.png]
//          [--scan-only] [--blind-scan [--stop-after N]] [--cable-plan 0|1] [--channel N]
//          [--switch N] [--services MASK] [--teletext PAGE] [--subtitle INDEX] [--screen OUT.png]
//          [--subprograms N]
//
// Picks the card, initialises the object through InitializeEx (card identification, front end,
// transport-stream chain, PSI parser), scan-tunes the multiplex through the program-control
// setter, prints the program list the object built, tunes the chosen program through the setter
// (a service change on the same carrier), builds the preview mode and runs it; then prints the
// filters and the per-renderer counts, and with --png writes the first decoded picture.
// --scan-only stops after the list; --blind-scan sweeps a DVB-S card's dish and prints the
// object's reports; --channel tunes an ATSC card by physical channel (QAM under --cable-plan).
// --switch N tunes a second program while the graph runs, then the first again, each for the same
// time; --services sets the stream features (1 captions, 2 teletext, 4 DVB subtitles, 8 MHEG) and
// --teletext / --subtitle choose what they show; --screen gives the picture a window and saves
// what the window shows; --subprograms N decodes N more services of the multiplex in chains of
// their own (multi-view), each muted but the first, and saves each chain's picture as BMP.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "graph/core/graph_log.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"
#include "graph/digital/cdtvctrl.h"

#include "graph/psi/program_records.h"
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
#include "tools/digital_stand_ins.h"
#include "tools/dtvctl_modes.h"
#include "tools/png_snapshot.h"

namespace {

// One program of the object's list, in the newest form of its family.
struct Program {
  // The service id for DVB or the program number for ATSC; `--program` and `--switch` are matched
  // against it. A video or audio PID of 0 is taken by main to mean the program has no such stream.
  LONG number = 0, pmtPid = 0, videoPid = 0, audioPid = 0;
  // Set from the record's stream types (video 2, audio 3) for the DVB families; the ATSC branch
  // leaves both false.
  bool h264 = false, aac = false;
  std::string name;
  // ReadPrograms fills just the record of the object's own network type and TuneProgram passes
  // that same record back to the setter, so the other two stay zeroed.
  DVBTProgramInfoWEx dvbt{};
  DVBSProgramInfoWEx dvbs{};
  ATSCProgramInfoWEx2 atsc{};
};

// The scan tune: all identifiers 9 (DVB) or an empty channel with no PIDs (ATSC).
HRESULT ScanTune(CDTVCtrl* graph, const VirtualMux* mux, LONG frequencyKHz, LONG channel, LONG* modulation) {
  // A cable multiplex on a T/C demodulator: switched to cable, tuned by the DVB-C record.
  ComPtr<IDtvSystem> system;
  // The tests run in order because the last one has an effect: SetDtvSystem switches the
  // demodulator to cable. It is reached for a DVB-C multiplex alone; when the object lacks the
  // interface or refuses the switch, the tune goes on by network type below.
  if (mux && mux->system == DeliverySystem::DvbC &&
      SUCCEEDED(graph->QueryInterface(IID_IDtvSystem, reinterpret_cast<void**>(&system))) &&
      SUCCEEDED(system->SetDtvSystem(kDtvSystemDvbC))) {
    ComPtr<IDVBCProgramControl> cable;
    // The demodulator is already on cable here, so a missing cable setter ends the tune instead of
    // falling through to the terrestrial record.
    if (FAILED(graph->QueryInterface(IID_IDVBCProgramControl, reinterpret_cast<void**>(&cable)))) return E_NOINTERFACE;
    DVBCProgramInfo p{};
    p.Frequency = frequencyKHz;
    p.SymbolRate = static_cast<LONG>(mux->symbolRateKs);
    p.Modulation = mux->modulation;
    p.ONID = p.TSID = p.SID = 9;
    return cable->SetDVBCProgram(p);
  }
  switch (graph->NetworkType()) {
    case kNetworkDVBT:
    case kNetworkDVBC: {
      DVBTProgramInfoWEx p{};
      p.Frequency = frequencyKHz;
      // A multiplex that is unknown or states no bandwidth is tuned as 8 MHz.
      p.BandWidth = mux && mux->bandwidthMHz ? static_cast<LONG>(mux->bandwidthMHz) : 8;
      p.ONID = p.TSID = p.SID = 9;
      return static_cast<IDVBTProgramControl3*>(graph)->SetDVBTProgram(p);
    }
    case kNetworkDVBS: {
      DVBSProgramInfoWEx p{};
      p.Frequency = frequencyKHz;
      // Without a catalogue entry the tune assumes 27500 kS/s. Below, a polarisation other than
      // 'V' is taken as horizontal.
      p.SymbolRate = mux ? static_cast<LONG>(mux->symbolRateKs) : 27500;
      p.Polarisation = mux && mux->polarisation == 'V' ? BDA_POLARISATION_LINEAR_V : BDA_POLARISATION_LINEAR_H;
      // The oscillators and switch point of a universal LNB, in kHz: a carrier at 10700000 is
      // under the switch point and uses the low oscillator, which puts it at 950000 on the cable,
      // while one at 12000000 uses the high one and lands at 1400000.
      p.LNBLow = 9750000;
      p.LNBHigh = 10600000;
      p.LNBSwitch = 11700000;
      // A negative port in the catalogue means none is given and becomes input 0.
      p.InputRange = mux && mux->port >= 0 ? mux->port : 0;
      p.ONID = p.TSID = p.SID = 9;
      return static_cast<IDVBSProgramControl3*>(graph)->SetDVBSProgram(p);
    }
    case kNetworkATSC: {
      ATSCProgramInfoWEx2 p{};
      p.Frequency = frequencyKHz;
      // Channel 0 means `--channel` was not given and goes out as -1. The frequency is filled in
      // either way, so with `--channel` the setter gets both.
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
  // Waits for the parser by polling: 3000 tries 10 ms apart, about 30 seconds at the least. A
  // failed call counts as not ready yet. After the last try the list is read anyway, so a silent
  // carrier normally ends in an empty list and not in an error.
  BOOL ok = FALSE;
  for (int i = 0; i < 3000 && !ok; ++i) {
    if (FAILED(graph->IsParsingProgramOK(&ok)) || !ok) Sleep(10);
  }
  std::vector<Program> programs;
  // Starts at zero so that a count call that fails without writing it gives an empty list.
  LONG count = 0;
  switch (graph->NetworkType()) {
    case kNetworkDVBT:
    case kNetworkDVBC:
      graph->GetDVBTProgramInfoCountWEx(&count);
      for (LONG i = 0; i < count; ++i) {
        Program p;
        // An entry the object does not return with S_OK is left out, so positions in the result
        // can differ from the object's own indices. Later code goes by program number, not by
        // position.
        if (graph->GetDVBTProgramInfoWEx(i, &p.dvbt) != S_OK) continue;
        p.number = p.dvbt.SID;
        p.pmtPid = p.dvbt.PMTPID;
        p.videoPid = p.dvbt.VideoPID;
        p.audioPid = p.dvbt.AudioPID;
        p.h264 = p.dvbt.VideoType == 2;
        p.aac = p.dvbt.AudioType == 3;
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
        p.h264 = p.dvbs.VideoType == 2;
        p.aac = p.dvbs.AudioType == 3;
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
        // The long name is preferred; when its first character is zero the short name is used,
        // with that field's smaller limit of 15 characters.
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
  // The record goes back exactly as the object listed it, with the real identifiers and PIDs in
  // place of the scan's 9s. The cable types share the DVB-T record here, as they do in
  // ReadPrograms.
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

// The blind scan's reports, printed as they come (on the device's thread).
struct BlindScanLog {
  // Guards both fields below: the device's thread writes them in OnBlindScan while BlindScan polls
  // them from the main thread.
  std::mutex mutex;
  std::vector<int> events;
  bool stopped = false;
};

// `context` is the BlindScanLog that BlindScan handed over as the last argument of
// StartBlindScan3.
void OnBlindScan(INT event, INT value, DVBSProgramInfoWEx program, void* context) {
  // Indexed by the event code, 1 to 6, with an empty entry for 0. Code 4 is NEWFREQFOUND, the one
  // BlindScan counts for `--stop-after`. Codes outside the range print as "?".
  static const char* const kNames[] = {"", "START", "STOP", "PROGRESS", "NEWFREQFOUND", "PARSINGPROG", "PROGRAM"};
  auto* log = static_cast<BlindScanLog*>(context);
  std::lock_guard<std::mutex> lock(log->mutex);
  // Progress events are recorded too, although they are not printed.
  log->events.push_back(event);
  if (event == BLINDSCAN_PROGRAM)
    std::printf("blind scan: PROGRAM %d kHz SID %d PMT %d \"%s\"\n", static_cast<int>(program.Frequency),
                static_cast<int>(program.SID), static_cast<int>(program.PMTPID),
                Utf16ToUtf8(TextFieldView(program.ServiceName, 260)).c_str());
  else if (event != BLINDSCAN_PROGRESS)
    std::printf("blind scan: %s %d\n", event >= 1 && event <= 6 ? kNames[event] : "?", static_cast<int>(value));
  // This flag is what ends the polling loop in BlindScan. It is set under the lock and after the
  // line is printed, so the STOP report is out before the scan is wound up.
  if (event == BLINDSCAN_STOP) log->stopped = true;
  // Pushes each report out at once even when the output goes to a pipe or a file, where it would
  // otherwise sit in the buffer.
  std::fflush(stdout);
}

// `stopAfter` transponders found (0: none), the scan is stopped from this thread.
int BlindScan(CDTVCtrl* graph, const VirtualCard* card, int stopAfter) {
  ComPtr<IDVBSBlindScanControl3> scan;
  if (FAILED(graph->QueryInterface(IID_IDVBSBlindScanControl3, reinterpret_cast<void**>(&scan)))) return 1;
  // The sweep for a real card, or for a virtual one without multiplexes: 10.7 to 12.75 GHz at
  // 27500 kS/s on port 0.
  INT low = 10700000, high = 12750000, rate = 27500, port = 0;
  if (card && !card->muxes.empty()) {
    // For a virtual card the range shrinks to the span of its multiplexes: carriers at 11000000,
    // 12500000 and 11700000 give 11000000 to 12500000. Symbol rate and port come from the first
    // multiplex and hold for the whole sweep.
    low = high = static_cast<INT>(card->muxes.front().frequencyKHz);
    for (const VirtualMux& mux : card->muxes) {
      low = std::min<INT>(low, static_cast<INT>(mux.frequencyKHz));
      high = std::max<INT>(high, static_cast<INT>(mux.frequencyKHz));
    }
    rate = static_cast<INT>(card->muxes.front().symbolRateKs);
    port = card->muxes.front().port >= 0 ? card->muxes.front().port : 0;
  }
  // The device's thread writes here through a plain pointer, so it has to outlive the scan.
  BlindScanLog log;
  graph->Run();
  // The second argument is 1 to start; the same call with 0 and otherwise equal arguments stops
  // the scan further down.
  HRESULT hr = scan->StartBlindScan3(&OnBlindScan, 1, low, high, 1000, rate, port, 3, &log);
  std::printf("blind scan %d-%d kHz port %d: 0x%08X\n", low, high, port, static_cast<unsigned>(hr));
  if (FAILED(hr)) return 1;
  bool stopping = false;
  // Polls every 10 ms for up to 60000 rounds, so the scan gets at least ten minutes before it is
  // given up.
  for (int i = 0; i < 60000; ++i) {
    // The decision is taken under the lock but acted on after it is released. The callback takes
    // the same mutex, so a stop call that waited for a report to be delivered would hang if it
    // were made with the lock held.
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(log.mutex);
      if (log.stopped) break;
      // Counts the NEWFREQFOUND events: with `--stop-after 2` the second one triggers the stop.
      // `stopping` keeps the request from being sent again in later rounds, while the loop goes on
      // until the STOP report arrives.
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
  // Success means that the STOP report came, whether the sweep finished or was cut short; running
  // out of rounds counts as failure.
  return log.stopped ? 0 : 1;
}

// A top-level window for the picture (in memory when headless).
HWND CreateScreenWindow(LONG width, LONG height) {
  WNDCLASSEXW wc{};
  // The structure's size has to be filled in, as RegisterClassExW checks it.
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"dtvctl";
  RegisterClassExW(&wc);
  // A popup without a frame, so the client area is exactly the size asked for and the saved
  // picture has no border.
  return CreateWindowExW(0, u"dtvctl", u"dtvctl", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                         nullptr);
}

// Empties the message queue without blocking, then rests 5 ms. Main calls it in a short loop so
// that pending paint messages reach the window before its contents are saved.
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
  // Walks every filter and its pins. With no graph, nothing is printed.
  ComPtr<IEnumFilters> filters;
  if (!graph || FAILED(graph->EnumFilters(&filters))) return;
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    // QueryFilterInfo returns the graph with a reference added; if it were kept, the graph would
    // not go away at teardown.
    if (info.pGraph) info.pGraph->Release();
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    while (pins && pins->Next(1, &pin, nullptr) == S_OK) {
      PIN_DIRECTION direction;
      ComPtr<IPin> peer;
      // Only output pins are followed, so a connection is printed once and not again from its
      // receiving end. ConnectedTo gives something other than S_OK on an unconnected pin.
      if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT || pin->ConnectedTo(&peer) != S_OK) continue;
      PIN_INFO peerInfo{};
      peer->QueryPinInfo(&peerInfo);
      FILTER_INFO downstream{};
      // QueryPinInfo adds a reference on the owning filter, given back once its name has been
      // read. Without an owner the downstream name prints empty.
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
  // Null tells main that the object has no multi-view, and it then skips the report and the
  // freeing.
  ComPtr<IDTVSubProgram2> sub;
  if (FAILED(graph->QueryInterface(IID_IDTVSubProgram2, reinterpret_cast<void**>(&sub)))) return nullptr;
  std::printf("Init1TMP(%d): 0x%08X\n", count, static_cast<unsigned>(sub->Init1TMP(count)));
  INT listed = 0;
  SubProgramInfoW* list = nullptr;
  sub->Get1TMPServiceInfoW(&listed, &list);
  // The list comes back in memory the caller has to free, so the entries wanted are copied out
  // before CoTaskMemFree.
  std::vector<SubProgramInfoW> others;
  for (INT i = 0; i < listed; ++i)
    if (list[i].ProgramNumber != mainProgram) others.push_back(list[i]);
  CoTaskMemFree(list);
  // With fewer programs than chains the programs repeat: two others and three chains give programs
  // 0, 1 and 0. With no other program the chains are left without a service.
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
  // Stays true for zero chains; one failed capture turns it false for good.
  bool pictures = true;
  for (INT i = 0; i < count; ++i) {
    // -1 in the output shows that the call did not deliver a value.
    INT muted = -1, tracks = -1;
    sub->Get1TMPMute(i, &muted);
    sub->Get1TMPAudioCount(i, &tracks);
    // The chain number and extension are appended to the whole name: base "out.png" gives
    // "out.png.0.bmp", an empty base "subprogram.0.bmp".
    std::string bmp = (base.empty() ? std::string("subprogram") : base) + "." + std::to_string(i) + ".bmp";
    HRESULT hr = sub->Capture1TMPImage2File(i, bmp.c_str());
    std::printf("sub-program %d: muted %d, %d audio track(s), picture %s: 0x%08X\n", static_cast<int>(i),
                static_cast<int>(muted), static_cast<int>(tracks), bmp.c_str(), static_cast<unsigned>(hr));
    // The capture has already been made by this point, so a failure does not keep the remaining
    // chains from being saved.
    pictures = pictures && SUCCEEDED(hr);
  }
  return pictures;
}

// Captions switched on when the chain has a caption decoder (before the first picture, so the
// first caption counts).
void ShowCaptions(CDTVCtrl* graph) {
  // A chain without caption support is no error: nothing is printed and the run goes on.
  ComPtr<IClosedCaptionControl> captions;
  LONG supported = 0;
  if (SUCCEEDED(graph->QueryInterface(IID_IClosedCaptionControl, reinterpret_cast<void**>(&captions))) &&
      SUCCEEDED(captions->IsClosedCaptionSupported(&supported)) && supported)
    std::printf("captions on: 0x%08X\n", static_cast<unsigned>(captions->EnableClosedCaption(1)));
}

// The teletext page and DVB subtitle the host asked for, on the running graph.
void ShowDataServices(CDTVCtrl* graph, LONG teletextPage, LONG subtitle) {
  // Page 0 means that no page was asked for; valid pages start at 100.
  if (teletextPage) {
    ComPtr<ITeletextPageControl> page;
    // As the player's teletext page does: shown on the video, then the page chosen.
    if (SUCCEEDED(graph->QueryInterface(IID_ITeletextPageControl, reinterpret_cast<void**>(&page)))) {
      page->SetTeletextDisplayMode(1);
      std::printf("teletext page %d: 0x%08X\n", static_cast<int>(teletextPage),
                  static_cast<unsigned>(page->SetTeletextCurrentPage(teletextPage, 0)));
    }
  }
  // Index 0 is a real subtitle, so -1 stands for "not asked for".
  if (subtitle >= 0) {
    ComPtr<IDVBSubtitleControl> subtitles;
    LONG count = 0;
    if (SUCCEEDED(graph->QueryInterface(IID_IDVBSubtitleControl, reinterpret_cast<void**>(&subtitles)))) {
      // The available subtitles are listed before one is chosen, so the user sees the valid
      // indices even when the choice fails.
      subtitles->GetDVBSubtitlePageCount(&count);
      for (LONG i = 0; i < count; ++i) {
        // Zeroed and one byte longer than a three-letter language code, so the text is terminated
        // when printed.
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

constexpr char kHelp[] =
    "dtvctl: the digital graph object on a tuner card, headless-friendly: initialise, scan-tune the\n"
    "multiplex, list its programs, tune one, preview it and print the filters and what the renderers got.\n"
    "\n"
    "usage: dtvctl --list                       the cards, numbered as every tool numbers them\n"
    "       dtvctl --card N|NAME [options]\n"
    "       dtvctl record --card N|NAME --format ID --out FILE [--split MB] [--downscale 1-4]\n"
    "       dtvctl timeshift --card N|NAME --engine 1|2|3 --out FILE [--save]\n"
    "       dtvctl net --card N|NAME --transport 1|2|3 --format ID --out FILE [--record] [--size WxH]\n"
    "\n"
    "  --frequency KHZ     the card's multiplex at this frequency (default: its first)\n"
    "  --program N         the program to tune (default: the list's first)\n"
    "  --seconds S         how long to run (default 2)\n"
    "  --png OUT.png       write the first decoded picture\n"
    "  --scan-only         stop after the program list\n"
    "  --blind-scan        sweep a DVB-S card's dish [--stop-after N reports]\n"
    "  --channel N         tune an ATSC card by physical channel [--cable-plan 0|1]\n"
    "  --switch N          tune program N while running, then the first again\n"
    "  --services MASK     stream features: 1 captions, 2 teletext, 4 DVB subtitles, 8 MHEG\n"
    "  --teletext PAGE     the teletext page to show (100 to 899)\n"
    "  --subtitle INDEX    the subtitle to show\n"
    "  --screen OUT.png    show the picture in a window and save what it shows\n"
    "  --subprograms N     decode N more services in sub-program chains\n"
    "  --verbose           also show the graph library's trace and the libraries' messages\n"
    "\n"
    "Record formats (--format ID): 0-5 the program as broadcast, video and sound in an MPEG program\n"
    "stream (H.264 or AAC into MP4); 6 and 7 its sound alone; 8 Windows Media by system profile;\n"
    "9 H.264 and AAC in MP4 (transcoded when the program is MPEG-2); 10 Windows Media by profile.\n"
    "Time-shift engines: 1 kbxts2 in the chain, 2 the stream-buffer engine, 3 multiplexer and TimeShift\n"
    "filter. Network transports: 1 RTSP, 2 HTTP, 3 Windows Media.\n";

// Exit status 2 marks a wrong command line, apart from 1 for a run that failed.
int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  // Has to take `--verbose` out of the arguments, because the loop below does not know it and
  // would answer with the usage text.
  QuietConsole(TakeVerbose(&argc, argv));
  std::string card, png, screen;
  LONG frequency = 0, channel = 0, cablePlan = -1;
  // 0 means not given for both: the first program with video is chosen, and no switch is made.
  LONG programNumber = 0, switchTo = 0;
  int stopAfter = 0;
  double seconds = 2;
  bool list = false, scanOnly = false, blindScan = false;
  // -1 means not given, since 0 is a valid service mask (all features off) and a valid subtitle
  // index.
  LONG services = -1, teletextPage = 0, subtitle = -1;
  INT subprograms = 0;
  ModeCommand mode;
  int first = 1;
  // A mode is recognised as the first argument only; the options then start at argv[2], as in
  // `dtvctl record --card 0`.
  if (argc > 1 && (std::string(argv[1]) == "record" || std::string(argv[1]) == "timeshift" || std::string(argv[1]) == "net"))
    mode.name = argv[first++];
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    // Gives the argument after the current one and steps past it, or null at the end of the line.
    // On null the option's condition fails and the chain normally runs on to Usage.
    // ParseModeOption gets it as an untyped pointer plus a lambda without captures that casts it
    // back, since a plain function pointer cannot carry the captured state.
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* value = nullptr;
    if (arg == "--list") list = true;
    else if (arg == "--scan-only") scanOnly = true;
    else if (arg == "--blind-scan") blindScan = true;
    else if (arg == "--stop-after" && (value = next())) stopAfter = static_cast<int>(ArgNumber("--stop-after", value, 1, 9999));
    else if (arg == "--card" && (value = next())) card = value;
    else if (arg == "--frequency" && (value = next())) frequency = ArgNumber("--frequency", value, 1, 99999999);
    else if (arg == "--channel" && (value = next())) channel = ArgNumber("--channel", value, 1, 999);
    else if (arg == "--cable-plan" && (value = next())) cablePlan = ArgNumber("--cable-plan", value, 0, 1);
    else if (arg == "--program" && (value = next())) programNumber = ArgNumber("--program", value, 1, 0xFFFF);
    else if (arg == "--seconds" && (value = next())) seconds = ArgDecimal("--seconds", value, 0, 3600);
    else if (arg == "--png" && (value = next())) png = value;
    else if (arg == "--screen" && (value = next())) screen = value;
    else if (arg == "--subprograms" && (value = next())) subprograms = static_cast<INT>(ArgNumber("--subprograms", value, 0, 16));
    else if (arg == "--switch" && (value = next())) switchTo = ArgNumber("--switch", value, 1, 0xFFFF);
    else if (arg == "--services" && (value = next())) services = ArgNumber("--services", value, 0, 15, 0);
    else if (arg == "--teletext" && (value = next())) teletextPage = ArgNumber("--teletext", value, 100, 899, 10);
    else if (arg == "--subtitle" && (value = next())) subtitle = ArgNumber("--subtitle", value, 0, 99);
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
  RegisterDigitalStandIns();
  const auto cards = ListTunerCards();
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  // Without `--card` the cards are still listed, followed by the usage text and status 2; with
  // `--list` alone the status is 0.
  if (list || card.empty()) {
    for (size_t i = 0; i < cards.size(); ++i) std::printf("%zu: %s\n", i, Utf16ToUtf8(cards[i].first).c_str());
    return list ? 0 : Usage();
  }
  // The list's size stands for "no match". A card matches by its exact name or by its number as
  // `--list` prints it; should several match, the last one wins.
  size_t chosen = cards.size();
  for (size_t i = 0; i < cards.size(); ++i)
    if (Utf16ToUtf8(cards[i].first) == card || std::to_string(i) == card) chosen = i;
  if (chosen == cards.size()) {
    std::fprintf(stderr, "dtvctl: no card \"%s\" (dtvctl --list shows them)\n", card.c_str());
    return 1;
  }
  const std::u16string name = cards[chosen].first;
  // Both pointers lead into `catalogue`, which therefore has to stay alive and unchanged. For a
  // real card they stay null, and the tune relies on the command line and ScanTune's defaults.
  const VirtualCard* virtualCard = nullptr;
  const VirtualMux* mux = nullptr;
  for (const VirtualCard& c : catalogue.cards)
    if (c.name == name) virtualCard = &c;
  // The first multiplex is the default. If `--frequency` matches none of the card's, it stays
  // selected, and its symbol rate, modulation and so on are used with the frequency given.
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

  // Reference counted: the teardown at the end gives it up with Release, not delete.
  auto* graph = new CDTVCtrl;
  // Failure until proven otherwise, so a `break` below needs no status of its own.
  int status = 1;
  // A loop that runs once: `break` leaves at any step and still reaches the teardown after it.
  do {
    HRESULT hr = graph->InitializeEx(nullptr, device.Get(), Utf16ToUtf8(name).c_str(), nullptr);
    std::printf("InitializeEx: 0x%08X, network type %d, card id %d, device API %s\n", static_cast<unsigned>(hr),
                static_cast<int>(graph->NetworkType()), static_cast<int>(graph->CardId()),
                graph->DeviceAPI() ? "yes" : "no");
    if (FAILED(hr)) break;
    // Branches off before the scan tune, as the sweep does its own tuning.
    if (blindScan) {
      status = BlindScan(graph, virtualCard, stopAfter);
      break;
    }
    // ScanTune uses this for ATSC alone; 8VSB is assumed when the multiplex names no modulation.
    LONG modulation = mux && mux->modulation != BDA_MOD_NOT_SET ? mux->modulation : BDA_MOD_8VSB;
    // Cable mode and plan have to be in place before the scan tune, which acts on the channel
    // number at once.
    if (cablePlan >= 0) {
      graph->SetCableMode(1);
      graph->SetCablePlan(cablePlan);
    }
    // Taken before the scan tune, so the time to the first picture printed at the end includes the
    // program parse and the building of the chain.
    const ULONGLONG tuneTick = GetTickCount64();
    hr = ScanTune(graph, mux, frequency, channel, &modulation);
    std::printf("scan tune %d kHz%s: 0x%08X\n", static_cast<int>(frequency),
                channel ? (" channel " + std::to_string(channel)).c_str() : "", static_cast<unsigned>(hr));
    if (FAILED(hr)) break;
    // The parser sees data only while the graph runs. It is stopped again before a chain is built.
    graph->Run();
    std::vector<Program> programs = ReadPrograms(graph);
    graph->Stop();
    // Reads back the frequency the object holds after the tune, which is of most use when the card
    // was tuned by `--channel`.
    if (graph->NetworkType() == kNetworkATSC) {
      ATSCProgramInfoWEx2 current{};
      graph->GetATSCProgramWEx2(&current);
      std::printf("tuned: %d kHz\n", static_cast<int>(current.Frequency));
    }
    for (const Program& p : programs)
      std::printf("program %d: PMT PID %d, video PID %d, audio PID %d, \"%s\"\n", static_cast<int>(p.number),
                  static_cast<int>(p.pmtPid), static_cast<int>(p.videoPid), static_cast<int>(p.audioPid),
                  p.name.c_str());
    // A scan that found no programs is a failure.
    if (scanOnly) {
      status = programs.empty() ? 1 : 0;
      break;
    }
    // Points into `programs`, which must not change from here on. Without `--program` the first
    // entry with video is taken: of 101 with video PID 0 and 102 with video PID 512, it is 102. A
    // number given explicitly is taken even without video.
    const Program* program = nullptr;
    for (const Program& p : programs)
      if (!program && (programNumber ? p.number == programNumber : p.videoPid != 0)) program = &p;
    if (!program) {
      std::fprintf(stderr, "dtvctl: no program %d\n", static_cast<int>(programNumber));
      break;
    }
    // The program is set while the graph runs (the mapping reads the PMT then).
    ITuneRequest* scanned = graph->m_spTuneRequest.Get();
    // Compares the tune request's address with the one left by the scan: the same object means
    // that the tuner was left alone and only the service changed. The old pointer is compared and
    // not dereferenced, so it may be stale.
    auto tune = [&] {
      const HRESULT tuned = TuneProgram(graph, *program);
      std::printf("tune program %d: 0x%08X, retuned: %s\n", static_cast<int>(program->number),
                  static_cast<unsigned>(tuned), graph->m_spTuneRequest.Get() == scanned ? "no" : "yes");
      return tuned;
    };
    // Set before either kind of chain is built, since the features are a property of the chain to
    // come.
    if (services >= 0) graph->m_nDataServices = services;
    if (!mode.name.empty()) {
      // A mode's chain is built for the coding the program's PMT gives: the program is set first,
      // as the player's preview of it would have before a recording starts.
      graph->Run();
      hr = tune();
      graph->Stop();
      if (FAILED(hr)) break;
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
    // The first role present wins, in this order; a chain without any of them leaves `renderer`
    // null, and the run then counts as failed.
    for (ChainRole role : {ChainRole::VMR9, ChainRole::VMR7, ChainRole::EVR, ChainRole::OverlayMixer})
      if (!renderer) renderer = graph->ChainFilter(role);
    IBaseFilter* sound = graph->ChainFilter(ChainRole::DSoundRenderer);
    // The cast goes down to the in-process class to reach its counters. It is unchecked, so it
    // holds only while the filters in these roles derive from CRendererBase; a foreign renderer
    // here would be undefined behaviour.
    auto* video = renderer ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(renderer)) : nullptr;
    auto* audio = sound ? static_cast<CRendererBase*>(static_cast<CBaseFilter*>(sound)) : nullptr;
    HWND window = nullptr;
    if (!screen.empty()) {
      // The window is attached before the graph runs, so the first pictures already have a place
      // to go.
      window = CreateScreenWindow(720, 576);
      graph->SetParentWindow(window, TRUE, WS_CHILD | WS_VISIBLE);
      graph->SetVideoRect(0, 0, 720, 576);
    }
    ComPtr<IDTVSubProgram2> multiView;
    if (subprograms > 0) multiView = StartSubPrograms(graph, subprograms, static_cast<WORD>(program->number));
    // As the player starts a preview: the chain is built and runs, then the program is set on the
    // running graph; what the tuner sends meanwhile (the first I-frame among it) is kept.
    hr = graph->Run();
    std::printf("Run: 0x%08X\n", static_cast<unsigned>(hr));
    // A failed Run or a failed tune both end up in `hr`, which sets `aborted` below.
    if (SUCCEEDED(hr)) hr = tune();
    ShowCaptions(graph);
    ShowDataServices(graph, teletextPage, subtitle);
    ULONGLONG firstFrame = 0;
    // Counted from after the tune, so a slow tune does not eat into the time asked for. With
    // `--seconds 0` the loop does not run and no first-picture time is printed.
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    bool aborted = FAILED(hr);
    while (GetTickCount64() < end) {
      // Noted in steps of about 5 ms, which limits the precision of the time printed.
      if (!firstFrame && video && video->RenderedCount() > 0) firstFrame = GetTickCount64();
      // GraphAborted stands first so that it is asked in every round; in the other order it would
      // be skipped once the flag is set. A later "no" does not clear the flag.
      aborted = GraphAborted(graph) || aborted;
      Sleep(5);
    }
    // Stays true when no switch was asked for, so it does not weigh on the exit status then.
    bool switched = true;
    if (switchTo) {
      const Program* other = nullptr;
      for (const Program& p : programs)
        if (p.number == switchTo) other = &p;
      // With program 101 running and `--switch 102`, 102 is tuned and watched for the full time,
      // then 101 again. An unknown number leaves the loop at once and makes `switched` false
      // below.
      for (const Program* p : {other, program}) {
        if (!other) break;
        // The renderers' counters keep growing over the whole run, so the part after the switch is
        // found by difference.
        const ULONGLONG pictures = video ? video->RenderedCount() : 0, buffers = audio ? audio->RenderedCount() : 0;
        const ULONGLONG start = GetTickCount64();
        // As the host tunes while running: the program setter maps it on the running graph.
        hr = TuneProgram(graph, *p);
        Sleep(static_cast<DWORD>(seconds * 1000));
        const ULONGLONG morePictures = (video ? video->RenderedCount() : 0) - pictures;
        const ULONGLONG moreBuffers = (audio ? audio->RenderedCount() : 0) - buffers;
        // The sleep is taken off the elapsed time to leave the setter's own: 2150 ms in all with
        // `--seconds 2` prints 150 ms.
        std::printf("switch to program %d (%s, %s): 0x%08X in %llu ms, %llu more pictures, %llu more buffers\n",
                    static_cast<int>(p->number), p->h264 ? "H.264" : "MPEG-2", p->aac ? "AAC" : "MPEG audio",
                    static_cast<unsigned>(hr),
                    static_cast<unsigned long long>(GetTickCount64() - start - static_cast<ULONGLONG>(seconds * 1000)),
                    static_cast<unsigned long long>(morePictures), static_cast<unsigned long long>(moreBuffers));
        PrintLinks(graph->GraphBuilder());
        // Pictures must have arrived after each switch, and sound too unless the program has no
        // audio PID.
        switched = switched && SUCCEEDED(hr) && morePictures > 0 && (!p->audioPid || moreBuffers > 0);
      }
      switched = switched && other;
    }
    // The result is only printed; a picture that could not be written does not change the exit
    // status.
    if (!png.empty()) {
      ComPtr<IBasicVideo> basic;
      bool written = renderer && SUCCEEDED(renderer->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&basic))) &&
                     WritePng(basic.Get(), png);
      std::printf("png %s: %s\n", png.c_str(), written ? "written" : "no picture");
    }
    if (IBaseFilter* teletext = graph->ChainFilter(ChainRole::Teletext)) {
      // Prints the first two lines of the page: in "A\nB\nC" the second line break is at 3, giving
      // "A\nB". With fewer breaks the search ends at npos and the whole text is kept.
      std::string text = static_cast<CTeletextFilter*>(static_cast<CBaseFilter*>(teletext))->PageText();
      std::printf("teletext text: %s\n", text.substr(0, text.find('\n', text.find('\n') + 1)).c_str());
    }
    ComPtr<IBaseFilter> captionDecoder;
    if (SUCCEEDED(graph->GraphBuilder()->FindFilterByName(kDTVCCDecoderName, &captionDecoder)) && captionDecoder) {
      std::string text = static_cast<CLine21Decoder*>(static_cast<CBaseFilter*>(captionDecoder.Get()))->PageText();
      // The caption's rows on one line, blank rows left out.
      std::string shown;
      // Runs of blanks shrink to one space and leading ones are dropped: "  HI\n\n  YOU " becomes
      // "HI YOU" once the trailing space is removed. Zero bytes count as blanks, as one in the
      // middle would end the printed string early.
      for (char c : text) {
        const bool blank = c == '\0' || c == '\n' || c == ' ';
        if (blank && (shown.empty() || shown.back() == ' ')) continue;
        shown += blank ? ' ' : c;
      }
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      std::printf("caption text: %s\n", shown.c_str());
    }
    if (window) {
      // Twenty rounds of at least 5 ms give the window about a tenth of a second to paint. This is
      // done before the graph stops.
      for (int i = 0; i < 20; ++i) PumpMessages();
      std::printf("screen %s: %s\n", screen.c_str(), SaveWindowPng(window, screen) ? "written" : "not written");
    }
    if (multiView) {
      // A missing sub-program picture is reported through `switched`, so it fails the run even
      // when no switch was asked for. The BMP names build on the `--screen` name if given, else on
      // the `--png` name.
      if (!ReportSubPrograms(multiView.Get(), screen.empty() ? png : screen)) switched = false;
    }
    graph->Stop();
    // The chains are freed once the graph has stopped and no longer feeds them.
    if (multiView) multiView->Free1TMP();
    // The renderer pointers are borrowed from the chain, so their counters are read before
    // CloseVideo below.
    std::printf("video renderer: %llu pictures shown, %llu dropped\n",
                static_cast<unsigned long long>(video ? video->RenderedCount() : 0),
                static_cast<unsigned long long>(video ? video->DroppedCount() : 0));
    std::printf("audio renderer: %llu buffers played\n",
                static_cast<unsigned long long>(audio ? audio->RenderedCount() : 0));
    if (firstFrame) std::printf("tune to first picture: %llu ms\n", static_cast<unsigned long long>(firstFrame - tuneTick));
    // Success needs a graph that did not abort, good switches and sub-program pictures where asked
    // for, at least one picture shown, and sound if the program has an audio PID. A program
    // without video therefore ends with status 1.
    status = !aborted && !GraphAborted(graph) && switched && video && video->RenderedCount() > 0 &&
                     (!program->audioPid || (audio && audio->RenderedCount() > 0))
                 ? 0
                 : 1;
  } while (false);
  // Reached from every `break` too, so these calls also follow a failed InitializeEx. The
  // interface pointers declared inside the loop body are gone by now, leaving Release as the last
  // step on the object.
  graph->CloseVideo();
  graph->UnInitialize();
  graph->Release();
  return status;
}
