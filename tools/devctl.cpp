// devctl: the player's device layer (factory, control layer, device classes, states, guide) on
// the cards the broker lists, headless-friendly.
//
//   devctl --list                       the cards, numbered as the virtual tuner's catalogue lists them
//   devctl scan N                       tune every multiplex of card N in scan mode, write its list
//   devctl preview N [--program SID] [--seconds S] [--png OUT.png]
//   devctl record N [--program SID] --seconds S OUT.mpg  (an MPEG program stream)
//   devctl epg                          the guide cache "epg.dat" as this user's player keeps it
//   devctl diseqc N STEP...             DiSEqC switch and positioner steps (devctl_diseqc.cpp)
//   devctl input N TYPE:NUMBER | timeshift N TYPE:NUMBER | replug N
//                                       an input's picture, time-shift, a card plugged in again
//                                       (devctl_player.cpp)
//
// Without --program, preview and record take the list's first program.
// Each card's program list ("devctl_programs_<card name>.txt") and "epg.dat" live in the
// configuration folder, with the registry; epg reads the cache and changes nothing.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "outside/encoders/recording_filters.h"
#include "platform/bda/bda_types.h"
#include "platform/bda/tune_settings.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/present/present.h"
#include "platform/user/message.h"
#include "platform/user/screen.h"
#include "platform/user/window.h"
#include "platform/win32/debug.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"
#include "player/device/control/vyl_control.h"
#include "player/device/testing/broker_graph_rig.h"
#include "tools/devctl_preview.h"
#include "tools/png_snapshot.h"
#include "outside/volutrix/volutrix.h"
#include "tools/devctl_diseqc.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"
#include "tools/devctl_list.h"
#include "tools/devctl_player.h"
#include "tools/devctl_session.h"

using namespace KORVAN::CONTROL;

namespace {

constexpr INT kVideoWidth = 720, kVideoHeight = 576;
constexpr int kLockTimeMs = 2000;  // how long a tuner may take to lock on a transponder

constexpr char kHelp[] =
    "devctl: the player's device layer (factory, control layer, device classes, states, guide) on the\n"
    "cards the graph broker lists, driven as the player drives it.\n"
    "\n"
    "usage: devctl --list                 the cards, numbered as the virtual tuner's catalogue lists them\n"
    "       devctl scan N                 tune every multiplex of card N in scan mode; the programs go to\n"
    "                                     the card's own list in the configuration folder\n"
    "       devctl preview N [--program SID] [--seconds S] [--png OUT.png]\n"
    "       devctl record N [--program SID] [--seconds S] OUT.mpg\n"
    "                                     record format 1: an MPEG program stream of video and sound\n"
    "       devctl epg                    the guide cache \"epg.dat\" in the configuration folder\n"
    "       devctl diseqc N STEP... [--seconds S] [--png OUT.png]\n"
    "                                     STEP: --port P --type T | --goto NN | --reference | --tune KHZ:POL[:KS]\n"
    "       devctl input N TYPE:NUMBER    an input's picture, by the type and number --list shows\n"
    "       devctl timeshift N TYPE:NUMBER [--buffer PATH]\n"
    "                                     time-shift on that input; the buffer path it reports\n"
    "       devctl replug N               the card unplugged and plugged in again, then its preview\n"
    "\n"
    "  --program SID  the program of the scan's list (default: its first)\n"
    "  --seconds S    how long to preview or record (default 5)\n"
    "  --verbose      also show the device layer's log, the graph library's trace and the libraries' messages\n"
    "  --help         this text\n"
    "The configuration folder is $CORVEXA_HOME, else $XDG_CONFIG_HOME/corvexa, else ~/.config/corvexa.\n";

struct Options {
  std::string command;
  INT card = -1;
  LONG program = 0;
  int seconds = 5;
  std::string png, out;
};

int List(CVylControl& vyl) {
  std::printf("%d device(s)\n", vyl.GetDeviceCount());
  for (INT i = 0; i < vyl.GetDeviceCount(); ++i) {
    TVDevice* device = vyl.GetControllayer()->Device(i);
    std::printf("%d: %s [%s] inputs:", CardOfDevice(vyl, i), vyl.GetDeviceDisplayName(i).ToUtf8().c_str(),
                CString(device->GetClassName()).ToUtf8().c_str());
    // Each input with the type and number the wrapper selects it by.
    for (const InputSourceEntry& e : vyl.GetInSources(i, false))
      std::printf(" %s(%d:%d)", e.name.ToUtf8().c_str(), e.type, e.index);
    std::printf("\n");
  }
  return 0;
}

// digital input (a DVB-T demodulator finds DMB-TH by itself).
INT InputFor(CVylControl& vyl, INT card, const VirtualMux& mux) {
  if (mux.system == DeliverySystem::DvbC)
    for (const InputSourceEntry& e : vyl.GetInSources(card, false))
      if (e.type == kInputDVBC) return e.type;
  return FirstSource(vyl, card, true);
}

int Scan(CVylControl& vyl, const Options& o) {
  CardInfo card;
  vyl.GetCardInfo(o.card, &card, false);
  const VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  std::vector<const VirtualMux*> muxes;
  for (const VirtualCard& virtualCard : catalogue.cards)
    if (CString(virtualCard.name.c_str()) == card.GetName())
      for (const VirtualMux& mux : virtualCard.muxes) muxes.push_back(&mux);
  const std::string listPath = ListPath(card.GetName());
  std::ofstream list(listPath);
  int found = 0;
  // Input by input, as the scan page runs it: the preview graph of the input, then each of its
  // multiplexes tuned while it runs.
  std::vector<INT> inputs;
  for (const VirtualMux* mux : muxes)
    if (std::find(inputs.begin(), inputs.end(), InputFor(vyl, o.card, *mux)) == inputs.end())
      inputs.push_back(InputFor(vyl, o.card, *mux));
  for (INT input : inputs) {
    CommParams params;
    if (!SelectDigitalSource(vyl, o.card, &params, input) || !StartRunningPreview(vyl, o.card, params)) return 1;
    for (const VirtualMux* mux : muxes) {
      if (InputFor(vyl, o.card, *mux) != input) continue;
      BaseProgramInfo scan;
      scan.tuning.frequency = static_cast<LONG>(mux->frequencyKHz);
      scan.tuning.bandwidth = static_cast<LONG>(mux->bandwidthMHz);
      scan.networkid = scan.tstreamid = scan.serviceid = 9;  // a DVB scan request
      scan.RFCh = -1;  // ATSC: tuned by the frequency (no channel set, no PID mapped: a scan request)
      if (input == kInputDVBC) {
        scan.SymbolRate = static_cast<LONG>(mux->symbolRateKs);
        scan.Modulation = mux->modulation;
      } else if (IsSatellite(mux->system)) {
        // What the card's universal LNB and its switch need: the transponder's symbol rate,
        // polarisation and the switch port it hangs on (a dish position is not the switch's).
        scan.SetLnbLow(9750000);
        scan.SetLnbHigh(10600000);
        scan.SetLnbSwitch(11700000);
        scan.SetSymbolRate(static_cast<LONG>(mux->symbolRateKs));
        const bool vertical = mux->polarisation == 'V' || mux->polarisation == 'R';
        scan.SetPolarisation(mux->polarisation ? (vertical ? BDA_POLARISATION_LINEAR_V : BDA_POLARISATION_LINEAR_H)
                                               : BDA_POLARISATION_NOT_SET);
        scan.SetInput(mux->port >= 0 ? mux->port : 0);
      }
      Controllayer& layer = *vyl.GetControllayer();
      if (!layer.SetInChannel(o.card, scan, 0)) {
        std::printf("mux %u: tune refused\n", mux->frequencyKHz);
        continue;
      }
      // A frequency that does not lock is said so within the tuner's lock time, not after the
      // program list's 10 s.
      INT present = 0, strength = 0;
      const auto lockBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockTimeMs);
      for (;;) {
        layer.GetSignalPresent(o.card, &present, &strength);  // may itself wait a while
        if (present || std::chrono::steady_clock::now() >= lockBy) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (!present) {
        std::printf("mux %u: no lock\n", mux->frequencyKHz);
        continue;
      }
      INT parsed = 0, count = 0;
      for (int i = 0; i < 100 && !parsed; ++i) {
        layer.CheckProgramParsingOK(o.card, &parsed, &count);
        if (!parsed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::printf("mux %u: %d program(s)\n", mux->frequencyKHz, count);
      for (INT p = 0; p < count; ++p) {
        BaseProgramInfo program;
        if (!layer.GetCurrentProgram(o.card, p, &program)) continue;
        list << ProgramLine(program, input) << '\n';
        std::printf("  %ld %s\n", static_cast<long>(program.GetServiceId()), program.GetDisplayName().ToUtf8().c_str());
        ++found;
      }
    }
    vyl.StopDevice(o.card);
  }
  std::printf("%d program(s) written to %s\n", found, listPath.c_str());
  return found ? 0 : 1;
}

// The device's snapshot (a bitmap file in memory) as a PNG.
bool SnapshotPng(CVylControl& vyl, INT card, const std::string& path) {
  BYTE* image = nullptr;
  if (!vyl.CaptureImage(card, &image) || !image) return false;
  constexpr size_t kFileHeader = 14;
  DWORD total = 0;
  std::memcpy(&total, image + 2, 4);
  const bool written = total > kFileHeader && WriteDibPng(image + kFileHeader, total - kFileHeader, path);
  CoTaskMemFree(image);
  return written;
}

int Preview(CVylControl& vyl, const Options& o) {
  BaseProgramInfo program;
  CommParams params;
  if (!TuneProgram(vyl, o.card, o.program, &program, &params)) return 1;
  // With a display the picture goes to a window of the main window's video size, as the player's.
  HWND window = nullptr;
  if (!IsHeadless() && StartPresenter()) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"devctl";
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, u"devctl", u"devctl", WS_POPUP | WS_VISIBLE, 0, 0, kVideoWidth, kVideoHeight, nullptr,
                             nullptr, nullptr, nullptr);
    vyl.SetVideoWindowHandle(o.card, window);
  }
  const RECT rect{0, 0, kVideoWidth, kVideoHeight};
  if (!StartRunningPreview(vyl, o.card, params, window ? &rect : nullptr)) return 1;
  std::printf("preview: %s (state %d)%s\n", program.GetDisplayName().ToUtf8().c_str(), vyl.GetCurrentStateID(o.card),
              window ? " in a window" : "");
  std::fflush(stdout);
  for (const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(o.seconds) * 1000; GetTickCount64() < end;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (window && !IsWindow(window)) break;  // closed (its button, Ctrl-C, SIGTERM): the preview ends
    Sleep(10);
  }
  if (!o.png.empty()) std::printf("snapshot %s: %s\n", o.png.c_str(), SnapshotPng(vyl, o.card, o.png) ? "saved" : "failed");
  for (CEpgList* list : vyl.GetEpgList())
    std::printf("guide %ld/%ld: %d event(s)\n", static_cast<long>(list->frequency), static_cast<long>(list->serviceId),
                list->GetCount());
  vyl.StopDevice(o.card);
  if (window) {
    if (IsWindow(window)) DestroyWindow(window);
    StopPresenter();
  }
  return 0;
}

int Record(CVylControl& vyl, const Options& o) {
  BaseProgramInfo program;
  CommParams params;
  if (!TuneProgram(vyl, o.card, o.program, &program, &params) || !StartProgramRecord(vyl, o.card, o.out, 0))
    return 1;
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  vyl.StopDevice(o.card);
  std::printf("recorded %s\n", o.out.c_str());
  return 0;
}

// Reads the cache and changes nothing: a damaged one is reported and left where it is.
int Epg() {
  EpgLists lists;
  const CString path = Home() + u"/epg.dat";
  const StoredFileLoad read = PeekEpgCache(path, lists);
  if (read.status == StoredFileLoad::damaged)
    std::fprintf(stderr, "%s is damaged: %d list(s) read before the damage, the file left as it is\n",
                 path.ToUtf8().c_str(), static_cast<int>(lists.size()));
  for (const auto& list : lists) {
    std::printf("service %ld on %ld: %d event(s)\n", static_cast<long>(list->serviceId),
                static_cast<long>(list->frequency), list->GetCount());
    // As psidump prints an EIT event: start in UTC, duration, name.
    for (const CEpgEntry& e : list->Snapshot()) {
      const std::time_t start = static_cast<std::time_t>(e.start.GetTime());
      std::tm utc{};
      gmtime_r(&start, &utc);
      char when[32];
      std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &utc);
      std::printf("  %s UTC +%llds %s\n", when, static_cast<long long>(e.end.GetTime() - e.start.GetTime()),
                  e.title.ToUtf8().c_str());
    }
  }
  return read.status == StoredFileLoad::damaged ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  // --verbose is DEVCTL_LOG=1: the layer's log, the trace and the libraries' lines.
  if (TakeVerbose(&argc, argv)) setenv("DEVCTL_LOG", "1", 1);
  const char* log = std::getenv("DEVCTL_LOG");
  QuietConsole(log && *log == '1');
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&] { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--list") o.command = "list";
    else if (a == "--program") o.program = ArgNumber("--program", next(), 1, 0xFFFF);
    else if (a == "--seconds") o.seconds = static_cast<int>(ArgNumber("--seconds", next(), 1, 3600));
    else if (a == "--png") o.png = next();
    else if (o.command.empty()) o.command = a;
    else if (o.command != "list" && o.command != "epg" && i == 2) o.card = static_cast<INT>(ArgNumber("the card", a.c_str(), 0, 99));
    else o.out = a;
  }
  if (o.command.empty()) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  constexpr const char* kCommands[] = {"list", "epg", "scan", "preview", "record", "diseqc", "input", "timeshift", "replug"};
  if (std::none_of(std::begin(kCommands), std::end(kCommands), [&](const char* c) { return o.command == c; }))
    RefuseArguments("no command \"" + o.command + "\"");
  if (o.command != "list" && o.command != "epg" && o.card < 0) RefuseArguments(o.command + " takes a card number");
  if (o.command == "record") RequireOutputFile(o.out);
  if (!o.png.empty()) RequireOutputFile(o.png);
  if (o.command == "epg") return Epg();
  Setup();
  CVylControl vyl;
  if (!vyl.Initialize(nullptr, Home(), kVolutrixChangeMessage, u"Corvexa TV Player", nullptr, u"")) {
    std::fprintf(stderr, "device layer did not start\n");
    return 1;
  }
  if (o.command == "list") return List(vyl);
  // The commands take the catalogue's card number; from here on it is the layer's device index,
  // in o.card and in argv[2] for the commands that read their own arguments.
  INT device = -1;
  for (INT i = 0; i < vyl.GetDeviceCount(); ++i)
    if (CardOfDevice(vyl, i) == o.card) device = i;
  if (device < 0) {
    std::fprintf(stderr, "devctl: card %d has no device in the device layer (devctl --list shows the cards)\n", o.card);
    return 1;
  }
  o.card = device;
  std::string deviceArgument = std::to_string(device);
  argv[2] = deviceArgument.data();
  if (o.command == "diseqc") return DevctlDiseqc(vyl, argc, argv);
  if (o.command == "input" || o.command == "timeshift" || o.command == "replug") return DevctlPlayer(vyl, argc, argv);
  if (o.command == "scan") return Scan(vyl, o);
  if (o.command == "preview") return Preview(vyl, o);
  if (o.command == "record") return Record(vyl, o);
  std::fprintf(stderr, "unknown command %s\n", o.command.c_str());
  return 2;
}
