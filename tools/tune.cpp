// tune: lists the tuner cards, or tunes one and prints lock and signal each second, writing the
// multiplex to a file.
//
//   tune --list
//   tune [--card NAME|NUMBER] --standard DVB-T --frequency 474000 [--bandwidth 8] [--seconds 10] [--output f.ts]
//   tune --standard ATSC --channel 30        (US air plan; DVB-T: UHF/VHF plan of Europe)
//   tune --standard DVB-S --frequency 11778000 --polarisation V --symbol-rate 27500 [--port 1]
//        [--lnb 9750000,10600000,11700000]
//
// Frequencies in kHz, bandwidth in MHz, symbol rates in kSymbols/s. Without a catalogue in the
// configuration folder the virtual cards come from the build's sample catalogue.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/bda/bda_classes.h"
#include "platform/bda/device_interfaces.h"
#include "platform/bda/tune_settings.h"
#include "platform/bda/tuned_device.h"
#include "platform/bda/tuning_interfaces.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/bda/ctuningspace.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/graph_interfaces.h"
#include "platform/dshow/core/stock_interfaces.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

namespace {

// Zero or empty stands for "not given". An empty `output` also means that Tune builds no file
// writer and never runs the graph.
struct Options {
  bool list = false;
  TuneChoice choice;
  int seconds = 10;
  std::string output;
};

// Printed by both AnswerHelp and Usage; a new option or a changed range in Parse has to be entered
// here too.
constexpr char kHelp[] =
    "tune: lists the tuner cards, or tunes one and prints lock and signal each second, writing the\n"
    "multiplex to a file.\n"
    "\n"
    "usage: tune --list\n"
    "       tune [--card NAME|NUMBER] --standard STD (--frequency KHZ | --channel N) [--bandwidth MHZ]\n"
    "            [--symbol-rate KS] [--modulation N] [--polarisation H|V|L|R] [--port 0-3]\n"
    "            [--lnb LOW,HIGH,SWITCH] [--seconds N] [--output FILE.ts]\n"
    "\n"
    "  --list          the cards, numbered as every tool numbers them: the virtual tuner's catalogue\n"
    "                  first (0 DVB-T, 1 DVB-C, 2 ATSC, 3 DVB-S with the sample catalogue), then Linux DVB\n"
    "  --card          a card by its name or number (default: the first that takes the standard)\n"
    "  --standard STD  DVB-T, DVB-T2, DVB-C, DVB-S, DVB-S2, ATSC, ATSC-QAM, DMB-TH\n"
    "  --channel N     ATSC: the US air plan; DVB-T and DMB-TH: the European UHF/VHF plan\n"
    "  --lnb           oscillators and switch frequency in kHz (default: universal)\n"
    "  --seconds N     how long to watch the signal (default 10)\n"
    "  --output FILE   write the multiplex to FILE\n"
    "  --verbose       also show the graph library's trace and the libraries' messages\n"
    "Frequencies in kHz, bandwidth in MHz, symbol rates in kSymbols/s.\n";

// Returns 2 for a wrong command line, which keeps it apart from the 1 that List and Tune return on
// failure. The text goes to stderr, so stdout holds results alone.
int Usage() {
  std::fputs(kHelp, stderr);
  return 2;
}

// Fills `o` from left to right, so a repeated option overrides the earlier one. An option without
// its value falls through the whole chain: for a final "--card", value() gives null, no later name
// matches and the result is false. --polarisation checks for a length of 1 before strchr, because
// strchr would also find the terminating zero of an empty value.
bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves `i` on to the value, so it must run only after the option's name has matched; the &&
    // in each branch sees to that.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--list") o->list = true;
    else if (a == "--card" && (v = value())) o->choice.card = v;
    else if (a == "--standard" && (v = value())) o->choice.standard = v;
    else if (a == "--frequency" && (v = value())) o->choice.frequencyKHz = ArgNumber("--frequency", v, 1, 99999999);
    else if (a == "--channel" && (v = value())) o->choice.channel = ArgNumber("--channel", v, 1, 999);
    else if (a == "--bandwidth" && (v = value())) o->choice.bandwidthMHz = ArgNumber("--bandwidth", v, 1, 10);
    else if (a == "--symbol-rate" && (v = value())) o->choice.symbolRateKs = ArgNumber("--symbol-rate", v, 1, 100000);
    else if (a == "--modulation" && (v = value())) o->choice.modulation = ArgNumber("--modulation", v, 0, 40);
    else if (a == "--polarisation" && (v = value()) && std::strlen(v) == 1 && std::strchr("HVLR", v[0]))
      o->choice.polarisation = v[0];
    else if (a == "--port" && (v = value())) o->choice.port = ArgNumber("--port", v, 0, 3);
    else if (a == "--lnb" && (v = value())) {
      char tail = 0;
      // The extra %c catches text after the third number: "1,2,3" converts 3 items, "1,2,3x"
      // converts 4 and "1,2" converts 2, so anything but 3 is refused.
      if (std::sscanf(v, "%ld,%ld,%ld%c", &o->choice.lnb[0], &o->choice.lnb[1], &o->choice.lnb[2], &tail) != 3)
        RefuseArguments(std::string("--lnb takes LOW,HIGH,SWITCH in kHz, not \"") + v + "\"");
    } else if (a == "--seconds" && (v = value())) o->seconds = static_cast<int>(ArgNumber("--seconds", v, 1, 86400));
    else if (a == "--output" && (v = value())) o->output = v;
    else return false;
  }
  return true;
}

// Says which catalogue the virtual cards come from when it is not the user's own.
void FindCatalogue() {
  // Compares paths and prints, nothing more; List loads the catalogue for itself.
  const std::string path = VirtualCatalogue::DefaultPath();
  if (path != VirtualCatalogue::UserPath()) std::printf("(virtual cards from %s)\n", path.c_str());
}

// Joins two sources by name: ListTunerCards decides which cards appear and their numbers, and the
// catalogue adds standards, inputs and multiplexes for the virtual ones. Returns 1 when there is
// no card at all.
int List() {
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  std::vector<std::u16string> names;
  for (const auto& card : ListTunerCards()) names.push_back(card.first);
  if (names.empty()) {
    std::printf("No tuner cards (virtual catalogue: %s).\n", VirtualCatalogue::DefaultPath().c_str());
    return 1;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    std::printf("%zu: %s", i, Utf16ToUtf8(names[i]).c_str());
    for (const VirtualCard& card : catalogue.cards) {
      // The break at the end of this block stops at the first catalogue entry with the name, so a
      // second entry of the same name is not shown.
      if (card.name != names[i]) continue;
      std::printf("  (virtual, card id %d;", card.cardId);
      for (DeliverySystem s : card.standards) std::printf(" %s", DeliverySystemName(s));
      std::printf("; inputs");
      for (const auto& input : card.inputs) std::printf(" %s", input.c_str());
      std::printf(")\n");
      for (const VirtualMux& mux : card.muxes) {
        std::printf("     %-8s %9u kHz", DeliverySystemName(mux.system), mux.frequencyKHz);
        // Zero marks a missing polarisation or symbol rate, but port and position use negative
        // values for that, since 0 is valid there: port 0 prints " port 0" and -1 prints nothing.
        if (mux.polarisation) std::printf(" %c", mux.polarisation);
        if (mux.symbolRateKs) std::printf(" %u kS/s", mux.symbolRateKs);
        if (mux.port >= 0) std::printf(" port %d", mux.port);
        if (mux.position >= 0) std::printf(" position %d", mux.position);
        // The temporary path lives until the end of the full expression, so the pointer from
        // c_str() stays valid during printf.
        std::printf("  %s\n", std::filesystem::path(mux.file).filename().c_str());
      }
      break;
    }
    if (names[i].empty()) std::printf("\n");
  }
  return 0;
}

// Gives the first input pin in enumeration order, connected or not, and null when the filter has
// none. That suits the file writer, which has a single input.
ComPtr<IPin> InputOf(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    if (dir == PINDIR_INPUT) return pin;
  }
  return nullptr;
}

// Builds the graph, opens the device into it, attaches a file writer if asked, and then polls the
// signal once a second. The return value tells whether this could be set up and run; a signal that
// never locks still gives 0.
int Tune(const Options& o) {
  ComPtr<IGraphBuilder> graph;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)))) {
    std::fprintf(stderr, "tune: cannot make the graph\n");
    return 1;
  }
  TunedDevice tuned;
  std::string error;
  if (FAILED(OpenTunedDevice(o.choice, graph.Get(), &tuned, &error))) {
    std::fprintf(stderr, "tune: %s (try tune --list)\n", error.c_str());
    return 1;
  }
  std::printf("%s: %s\n", Utf16ToUtf8(tuned.name).c_str(), o.choice.standard.c_str());
  ComPtr<IBaseFilter> writer;
  if (!o.output.empty()) {
    // Removing an earlier file first makes the byte count printed at the end belong to this run. A
    // file that does not exist is no error here.
    std::filesystem::remove(o.output);
    CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer));
    auto sink = writer.As<IFileSinkFilter>();
    std::u16string path = Utf8ToUtf16(std::filesystem::absolute(o.output).string());
    if (!sink || FAILED(sink->SetFileName(path.c_str(), nullptr))) {
      std::fprintf(stderr, "tune: cannot write %s\n", o.output.c_str());
      return 1;
    }
    // The writer has to be in the graph before its pin can be connected.
    graph->AddFilter(writer.Get(), u"File writer");
    // ConnectDirect puts no other filter between the pins, so the writer receives the multiplex
    // just as the transport pin delivers it.
    if (FAILED(graph->ConnectDirect(tuned.transport.Get(), InputOf(writer.Get()).Get(), nullptr))) {
      std::fprintf(stderr, "tune: cannot connect the file writer\n");
      return 1;
    }
  }
  ComPtr<IBDA_SignalStatistics> statistics = tuned.statistics;
  auto control = graph.As<IMediaControl>();
  // Running the graph serves the writer; without one the loop below reads the statistics of the
  // tuned device and nothing is started.
  if (writer && FAILED(control->Run())) {
    std::fprintf(stderr, "tune: the graph does not run\n");
    return 1;
  }
  for (int second = 1; second <= o.seconds; ++second) {
    // The wait comes first, so the line marked 1 shows the state after about one second of tuning.
    Sleep(1000);
    // Reset on each pass, so a reading that fails without writing shows as "no lock" or 0% and not
    // as the previous second's value. A device without statistics prints the same zeros.
    BOOLEAN locked = 0, present = 0;
    LONG strength = 0, quality = 0;
    if (statistics) {
      statistics->get_SignalLocked(&locked);
      statistics->get_SignalPresent(&present);
      statistics->get_SignalStrength(&strength);
      statistics->get_SignalQuality(&quality);
    }
    std::printf("%3d s  %s  signal %3d%%  quality %3d%%\n", second, locked ? "locked   " : "no lock  ", strength, quality);
    // A piped stdout is usually block-buffered; flushing makes each line appear in its own second.
    std::fflush(stdout);
  }
  // Stops the writer before the file is measured, so that the size is taken after writing has
  // ended.
  if (writer) control->Stop();
  if (!o.output.empty()) {
    std::error_code ec;
    std::printf("wrote %ju bytes to %s\n", static_cast<uintmax_t>(std::filesystem::file_size(o.output, ec)), o.output.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Help and --verbose are dealt with before Parse, which knows neither and would refuse them.
  // TakeVerbose gets argc by address, so the count is tested after it.
  AnswerHelp(argc, argv, kHelp);
  QuietConsole(TakeVerbose(&argc, argv));
  Options o;
  if (argc < 2 || !Parse(argc, argv, &o)) return Usage();
  FindCatalogue();
  // Tune creates the filter graph and the file writer by CLSID, so the classes are registered
  // before either mode starts.
  RegisterStockClassObjects();
  RegisterBdaClassObjects();
  if (o.list) return List();
  // Either a frequency or a channel will do. Parse passes 1 as the lower limit for both, which
  // leaves 0 free to mean "not given". --list was answered above and so needs no standard.
  if (o.choice.standard.empty() || (!o.choice.frequencyKHz && !o.choice.channel)) return Usage();
  return Tune(o);
}
