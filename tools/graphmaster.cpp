// graphmaster: lists the cards the graph broker hands the player, one line per card function
// with its three names, the card identification's model code, the masks the hardware-interface
// object reports and the filters the broker makes for it. The cards are numbered from 0 as the
// other tools number them: the virtual tuner's catalogue first, in its order.
//
//   graphmaster --list
#include <cstdio>
#include <cstring>
#include <string>

#include "interfaces/graph_master_interfaces.h"
#include "outside/graphmaster/graph_master.h"
#include "platform/bda/bda_classes.h"
#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"
#include "platform/win32/utf.h"
#include "tools/tool_args.h"
#include "platform/console/quiet_console.h"

namespace {

constexpr char kHelp[] =
    "graphmaster: the cards the graph broker hands the player, one line per card function, numbered\n"
    "as the other tools number them (the virtual tuner's catalogue first), with their names, the model\n"
    "code, the masks and the filters the broker makes.\n"
    "\n"
    "usage: graphmaster --list [--verbose]\n";

// The input and feature bits by the names the settings pages use.
std::string Features(const ZelkMasks& m) {
  struct Bit {
    int bit;
    bool second;
    const char* name;
  } bits[] = {{0, false, "analog-tuner"}, {1, false, "fm-radio"},  {2, false, "s-video"},  {3, false, "composite"},
              {4, false, "dvb-t"},        {5, false, "dvb-s"},     {6, false, "dvb-c"},    {7, false, "atsc"},
              {15, false, "atsc-qam"},    {22, false, "combined"}, {23, false, "ci-slot"}, {24, false, "dmb-th"},
              {29, false, "component"},   {0, true, "hdmi"},       {2, true, "d-sub"}};
  std::string out;
  for (const Bit& b : bits)
    if (((b.second ? m.mask2 : m.mask) >> b.bit) & 1u) out += (out.empty() ? "" : " ") + std::string(b.name);
  return out.empty() ? "-" : out;
}

int List() {
  ComPtr<IGraphMaster> broker;
  if (CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                       reinterpret_cast<void**>(&broker)) < 0) {
    std::fprintf(stderr, "graphmaster: the graph broker is not available\n");
    return 1;
  }
  const auto& devices = static_cast<CGraphMaster*>(broker.Get())->Devices();
  INT count = 0;
  broker->GetVideoDeviceCount(&count);
  if (count == 0) {
    std::printf("No cards.\n");
    return 1;
  }
  for (INT number = 1; number <= count; ++number) {
    char name[128] = {}, display[128] = {}, device[128] = {};
    broker->GetVideoDeviceNameEx(number, name, 128, display, 128, device, 128);
    const BrokerDevice& d = devices[static_cast<size_t>(number - 1)];
    const ZelkMasks masks = MasksOf(d);
    // The broker counts from 1; the tools' card numbers count from 0.
    std::printf("%d: %s\n", number - 1, name);
    std::printf("   device name   %s\n", device);
    std::printf("   display name  %s\n", display);
    if (d.identified)
      std::printf("   model code    %d\n", d.modelCode);
    else
      std::printf("   model code    - (not one of the maker's cards)\n");
    std::printf("   masks         0x%08X 0x%08X  %s\n", masks.mask, masks.mask2, Features(masks).c_str());
    IBaseFilter* f[5] = {};
    char path[128] = {};
    const HRESULT hr =
        broker->GetVideoDeviceFiltersEx(number, &f[0], &f[1], &f[2], &f[3], &f[4], path, 128, display, 128, 0, 0);
    // The block's slots in the broker's order.
    static const char* const kDigitalSlots[] = {"tuner", "", "", "", ""};
    static const char* const kAnalogSlots[] = {"capture", "crossbar", "tv-tuner", "tv-audio", ""};
    const char* const* slots = d.kind == BrokerDevice::Kind::Digital ? kDigitalSlots : kAnalogSlots;
    std::printf("   filters      ");
    if (hr < 0) std::printf(" (cannot be made now: 0x%08X)", static_cast<unsigned>(hr));
    for (int i = 0; i < 5; ++i) {
      if (!f[i]) continue;
      std::printf(" %s", *slots[i] ? slots[i] : "filter");
      FILTER_INFO info{};
      if (f[i]->QueryFilterInfo(&info) >= 0) {
        if (info.achName[0]) std::printf(" \"%s\"", Utf16ToUtf8(info.achName).c_str());
        if (info.pGraph) info.pGraph->Release();
      }
      f[i]->Release();
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  AnswerHelp(argc, argv, kHelp);
  QuietConsole(TakeVerbose(&argc, argv));
  if (argc != 2 || std::strcmp(argv[1], "--list") != 0) {
    std::fputs(kHelp, stderr);
    return 2;
  }
  RegisterBdaClassObjects();
  RegisterGraphMasterClasses();
  return List();
}
