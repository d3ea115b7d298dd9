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
// configuration folder the build's sample catalogue is used when there is one.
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

namespace {

struct Options {
  bool list = false;
  std::string card;
  std::string standard;
  long frequencyKHz = 0;
  long channel = 0;
  long bandwidthMHz = 8;
  long symbolRateKs = 0;
  long modulation = -1;
  char polarisation = 0;
  long port = -1;
  long lnb[3] = {-1, -1, -1};
  int seconds = 10;
  std::string output;
};

int Usage() {
  std::fprintf(stderr,
               "usage: tune --list\n"
               "       tune [--card NAME|NUMBER] --standard STD (--frequency KHZ | --channel N) [--bandwidth MHZ]\n"
               "            [--symbol-rate KS] [--modulation N] [--polarisation H|V|L|R] [--port 0-3]\n"
               "            [--lnb LOW,HIGH,SWITCH] [--seconds N] [--output FILE.ts]\n"
               "STD: DVB-T, DVB-T2, DVB-C, DVB-S, DVB-S2, ATSC, ATSC-QAM, DMB-TH\n");
  return 2;
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--list") o->list = true;
    else if (a == "--card" && (v = value())) o->card = v;
    else if (a == "--standard" && (v = value())) o->standard = v;
    else if (a == "--frequency" && (v = value())) o->frequencyKHz = std::strtol(v, nullptr, 10);
    else if (a == "--channel" && (v = value())) o->channel = std::strtol(v, nullptr, 10);
    else if (a == "--bandwidth" && (v = value())) o->bandwidthMHz = std::strtol(v, nullptr, 10);
    else if (a == "--symbol-rate" && (v = value())) o->symbolRateKs = std::strtol(v, nullptr, 10);
    else if (a == "--modulation" && (v = value())) o->modulation = std::strtol(v, nullptr, 10);
    else if (a == "--polarisation" && (v = value())) o->polarisation = v[0];
    else if (a == "--port" && (v = value())) o->port = std::strtol(v, nullptr, 10);
    else if (a == "--lnb" && (v = value())) std::sscanf(v, "%ld,%ld,%ld", &o->lnb[0], &o->lnb[1], &o->lnb[2]);
    else if (a == "--seconds" && (v = value())) o->seconds = std::atoi(v);
    else if (a == "--output" && (v = value())) o->output = v;
    else return false;
  }
  return true;
}

// A catalogue is there, or the build's samples are offered instead.
void FindCatalogue() {
  if (std::filesystem::exists(VirtualCatalogue::DefaultPath())) return;
#ifdef CORVEXA_SAMPLE_MUXES
  const std::string samples = std::string(CORVEXA_SAMPLE_MUXES) + "/virtual_tuners.xml";
  if (std::filesystem::exists(samples)) {
    setenv("CORVEXA_VIRTUAL_TUNERS", samples.c_str(), 1);
    std::printf("(no catalogue in the configuration folder: using the samples in %s)\n", CORVEXA_SAMPLE_MUXES);
  }
#endif
}

std::vector<ComPtr<IMoniker>> Cards(std::vector<std::u16string>* names) {
  std::vector<ComPtr<IMoniker>> out;
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)))) return out;
  ComPtr<IEnumMoniker> monikers;
  if (devices->CreateClassEnumerator(KSCATEGORY_BDA_NETWORK_TUNER, &monikers, 0) != S_OK) return out;
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT value;
    VariantInit(&value);
    std::u16string name;
    if (bag && SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) name = value.bstrVal;
    VariantClear(&value);
    names->push_back(name);
    out.push_back(moniker);
  }
  return out;
}

int List() {
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  std::vector<std::u16string> names;
  auto cards = Cards(&names);
  if (cards.empty()) {
    std::printf("No tuner cards (virtual catalogue: %s).\n", VirtualCatalogue::DefaultPath().c_str());
    return 1;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    std::printf("%zu: %s", i, Utf16ToUtf8(names[i]).c_str());
    for (const VirtualCard& card : catalogue.cards) {
      if (card.name != names[i]) continue;
      std::printf("  (virtual, card id %d;", card.cardId);
      for (DeliverySystem s : card.standards) std::printf(" %s", DeliverySystemName(s));
      std::printf("; inputs");
      for (const auto& input : card.inputs) std::printf(" %s", input.c_str());
      std::printf(")\n");
      for (const VirtualMux& mux : card.muxes) {
        std::printf("     %-8s %9u kHz", DeliverySystemName(mux.system), mux.frequencyKHz);
        if (mux.polarisation) std::printf(" %c", mux.polarisation);
        if (mux.symbolRateKs) std::printf(" %u kS/s", mux.symbolRateKs);
        if (mux.port >= 0) std::printf(" port %d", mux.port);
        std::printf("  %s\n", std::filesystem::path(mux.file).filename().c_str());
      }
      break;
    }
    if (names[i].empty()) std::printf("\n");
  }
  return 0;
}

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    if (dir == wanted) return pin;
  }
  return nullptr;
}

struct Plan {
  const GUID* provider;
  const CLSID* space;
  TuningSpaceKind kind;
  const CLSID* locator;
};

bool PlanFor(DeliverySystem system, Plan* plan) {
  switch (system) {
    case DeliverySystem::DvbT: case DeliverySystem::DvbT2: case DeliverySystem::Dtmb:
      *plan = {&CLSID_DVBTNetworkProvider, &CLSID_DVBTuningSpace, TuningSpaceKind::Dvb, &CLSID_DVBTLocator};
      return true;
    case DeliverySystem::DvbS: case DeliverySystem::DvbS2:
      *plan = {&CLSID_DVBSNetworkProvider, &CLSID_DVBSTuningSpace, TuningSpaceKind::DvbS, &CLSID_DVBSLocator};
      return true;
    case DeliverySystem::DvbC:
      *plan = {&CLSID_NetworkProvider, &CLSID_DVBTuningSpace, TuningSpaceKind::Dvb, &CLSID_DVBCLocator};
      return true;
    case DeliverySystem::Atsc: case DeliverySystem::AtscQam:
      *plan = {&CLSID_NetworkProvider, &CLSID_ATSCTuningSpace, TuningSpaceKind::Atsc, &CLSID_ATSCLocator};
      return true;
    default:
      return false;
  }
}

// European UHF and VHF band III channel plans in kHz.
long DvbTChannelKHz(long channel) {
  if (channel >= 21 && channel <= 69) return 474000 + 8000 * (channel - 21);
  if (channel >= 5 && channel <= 12) return 177500 + 7000 * (channel - 5);
  return 0;
}

ComPtr<ITuneRequest> MakeRequest(const Options& o, DeliverySystem system, const Plan& plan, ComPtr<ITuningSpace>* spaceOut) {
  ComPtr<ITuningSpace> space;
  if (FAILED(CoCreateInstance(*plan.space, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&space)))) return nullptr;
  BSTR name = SysAllocString(u"tune");
  space->put_UniqueName(name);
  SysFreeString(name);
  space->put__NetworkType(system == DeliverySystem::DvbC ? CLSID_DVBCNetworkProvider : *plan.provider);
  if (auto dvbs = space.As<IDVBSTuningSpace>()) {
    dvbs->put_LowOscillator(o.lnb[0]);
    dvbs->put_HighOscillator(o.lnb[1]);
    dvbs->put_LNBSwitch(o.lnb[2]);
    std::u16string range = Utf8ToUtf16(std::to_string(o.port));
    BSTR text = SysAllocString(range.c_str());
    dvbs->put_InputRange(text);
    SysFreeString(text);
  }
  ComPtr<ITuneRequest> request;
  if (FAILED(space->CreateTuneRequest(&request))) return nullptr;
  ComPtr<ILocator> locator;
  if (FAILED(CoCreateInstance(*plan.locator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&locator)))) return nullptr;
  long kHz = o.frequencyKHz;
  if (!kHz && o.channel && plan.kind == TuningSpaceKind::Dvb) kHz = DvbTChannelKHz(o.channel);
  if (kHz) locator->put_CarrierFrequency(kHz);
  if (o.symbolRateKs) locator->put_SymbolRate(o.symbolRateKs);
  ModulationType modulation = static_cast<ModulationType>(o.modulation);
  if (system == DeliverySystem::AtscQam && o.modulation < 0) modulation = BDA_MOD_256QAM;
  if (modulation != BDA_MOD_NOT_SET) locator->put_Modulation(modulation);
  if (auto t = locator.As<IDVBTLocator>()) t->put_Bandwidth(o.bandwidthMHz);
  if (auto s = locator.As<IDVBSLocator>()) {
    const char p = o.polarisation;
    s->put_SignalPolarisation(p == 'H' ? BDA_POLARISATION_LINEAR_H
                              : p == 'V' ? BDA_POLARISATION_LINEAR_V
                              : p == 'L' ? BDA_POLARISATION_CIRCULAR_L
                              : p == 'R' ? BDA_POLARISATION_CIRCULAR_R
                                         : BDA_POLARISATION_NOT_SET);
  }
  if (auto a = locator.As<IATSCLocator>()) a->put_PhysicalChannel(o.channel ? o.channel : -1);
  if (auto atsc = request.As<IATSCChannelTuneRequest>()) {
    atsc->put_Channel(-1);
    atsc->put_MinorChannel(-1);
  }
  request->put_Locator(locator.Get());
  *spaceOut = space;
  return request;
}

int Tune(const Options& o) {
  auto system = DeliverySystemFromName(o.standard);
  Plan plan;
  if (!system || !PlanFor(*system, &plan)) {
    std::fprintf(stderr, "tune: unknown standard \"%s\"\n", o.standard.c_str());
    return 2;
  }
  std::vector<std::u16string> names;
  auto cards = Cards(&names);
  int chosen = -1;
  for (size_t i = 0; i < names.size(); ++i) {
    if (o.card.empty() || Utf16ToUtf8(names[i]) == o.card || std::to_string(i) == o.card) {
      chosen = static_cast<int>(i);
      break;
    }
  }
  if (chosen < 0) {
    std::fprintf(stderr, "tune: no card \"%s\" (try tune --list)\n", o.card.c_str());
    return 1;
  }
  ComPtr<IBaseFilter> device;
  cards[static_cast<size_t>(chosen)]->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&device));
  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> provider;
  if (!device || FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph))) ||
      FAILED(CoCreateInstance(*plan.provider, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&provider)))) {
    std::fprintf(stderr, "tune: cannot make the graph\n");
    return 1;
  }
  graph->AddFilter(device.Get(), names[static_cast<size_t>(chosen)].c_str());
  graph->AddFilter(provider.Get(), u"Network Provider");
  if (FAILED(graph->ConnectDirect(PinOf(provider.Get(), PINDIR_OUTPUT).Get(), PinOf(device.Get(), PINDIR_INPUT).Get(), nullptr))) {
    std::fprintf(stderr, "tune: %s does not take %s\n", Utf16ToUtf8(names[static_cast<size_t>(chosen)]).c_str(), o.standard.c_str());
    return 1;
  }
  ComPtr<ITuningSpace> space;
  ComPtr<ITuneRequest> request = MakeRequest(o, *system, plan, std::addressof(space));
  auto tuner = provider.As<ITuner>();
  HRESULT hr = request ? tuner->put_TuneRequest(request.Get()) : E_INVALIDARG;
  if (FAILED(hr)) {
    std::fprintf(stderr, "tune: the card refused these parameters (0x%08X)\n", static_cast<unsigned>(hr));
    return 1;
  }
  ComPtr<IBaseFilter> writer;
  ComPtr<IPin> transport;
  ComPtr<IEnumPins> pins;
  device->EnumPins(&pins);
  for (ComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK;) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    if (dir == PINDIR_OUTPUT) transport = pin;
  }
  if (!o.output.empty()) {
    std::filesystem::remove(o.output);
    CoCreateInstance(CLSID_FileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&writer));
    auto sink = writer.As<IFileSinkFilter>();
    std::u16string path = Utf8ToUtf16(std::filesystem::absolute(o.output).string());
    if (!sink || FAILED(sink->SetFileName(path.c_str(), nullptr))) {
      std::fprintf(stderr, "tune: cannot write %s\n", o.output.c_str());
      return 1;
    }
    graph->AddFilter(writer.Get(), u"File writer");
    if (FAILED(graph->ConnectDirect(transport.Get(), PinOf(writer.Get(), PINDIR_INPUT).Get(), nullptr))) {
      std::fprintf(stderr, "tune: cannot connect the file writer\n");
      return 1;
    }
  }
  ComPtr<IUnknown> node;
  ComPtr<IBDA_SignalStatistics> statistics;
  if (auto topology = device.As<IBDA_Topology>(); topology && SUCCEEDED(topology->GetControlNode(0, 1, 0, &node)))
    statistics = node.As<IBDA_SignalStatistics>();
  auto control = graph.As<IMediaControl>();
  if (writer && FAILED(control->Run())) {
    std::fprintf(stderr, "tune: the graph does not run\n");
    return 1;
  }
  for (int second = 1; second <= o.seconds; ++second) {
    Sleep(1000);
    BOOLEAN locked = 0, present = 0;
    LONG strength = 0, quality = 0;
    if (statistics) {
      statistics->get_SignalLocked(&locked);
      statistics->get_SignalPresent(&present);
      statistics->get_SignalStrength(&strength);
      statistics->get_SignalQuality(&quality);
    }
    std::printf("%3d s  %s  signal %3d%%  quality %3d%%\n", second, locked ? "locked   " : "no lock  ", strength, quality);
    std::fflush(stdout);
  }
  if (writer) control->Stop();
  if (!o.output.empty()) {
    std::error_code ec;
    std::printf("wrote %ju bytes to %s\n", static_cast<uintmax_t>(std::filesystem::file_size(o.output, ec)), o.output.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (argc < 2 || !Parse(argc, argv, &o)) return Usage();
  FindCatalogue();
  RegisterStockClassObjects();
  RegisterBdaClassObjects();
  if (o.list) return List();
  if (o.standard.empty() || (!o.frequencyKHz && !o.channel)) return Usage();
  return Tune(o);
}
