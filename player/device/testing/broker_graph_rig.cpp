// The broker rig of the device tests, compiled once.
#include "player/device/testing/broker_graph_rig.h"

#include <dlfcn.h>

#include <memory>
#include <string>

#include "interfaces/tessera.h"
#include "outside/deviceapi/device_api.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdtvccdecoder.h"
#include "outside/decoders/cdvbsubtitlefilter.h"
#include "outside/decoders/cteletextfilter.h"
#include "outside/graphmaster/graph_master.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/psiparser/psi_parser_graph_filter.h"
#include "outside/tsdump/ts_dump_filter.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/bda/bda_classes.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/win32/utf.h"
#include "player/device/playback_states.h"
#include "player/device/preview_state.h"
#include "player/device/record_states.h"
#include "player/device/tv_device.h"

namespace device_testing {

// Once per process: the stock, BDA, renderer, decoder, data-service and analog classes, the maker's filters,
// the card's device-API object (one class for analog and digital cards), and the broker's classes.
void RegisterBrokerStandIns() {
  static const bool done = [] {
    RegisterStockClassObjects();
    RegisterBdaClassObjects();
    RegisterRendererClasses();
    RegisterDecoderFilters();
    // The data-service filters: without them a digital chain has no teletext, DVB subtitles
    // or digital captions however the stream carries them.
    RegisterTeletextFilter();
    RegisterDvbSubtitleFilter();
    RegisterDtvccDecoder();
    RegisterTSDumpFilter();
    RegisterPsiParserFilter();
    RegisterWaveEffectFilter();
    RegisterMakerFilters();
    RegisterAnalogClassObjects();
    auto* factory = new ComClassFactory<CDeviceAPI>();
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_DefaultDeviceAPI, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER, 0,
                          &cookie);
    factory->Release();
    RegisterGraphMasterClasses();
    return true;
  }();
  (void)done;
}

// The graph library module's own registration into the current registry store; the module stays
// loaded. Empty when it worked, else what failed.
std::string RegisterGraphLibrary(const char* modulePath) {
  void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
  if (!module) return dlerror();
  auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
  if (!registerServer) return "no DllRegisterServer";
  return registerServer() == S_OK ? std::string() : "DllRegisterServer failed";
}

BrokerGraphDevice::~BrokerGraphDevice() { DeviceUninitial(); }

BOOL BrokerGraphDevice::DeviceInitial(BOOL) {
  m_pState = std::make_unique<KORVAN::DEVICE::BlankState>();
  const GUID& iid = analog_ ? IID_IGraphMasterAnalogGraph : IID_IGraphMasterDigitalGraph;
  void* object = nullptr;
  if (FAILED(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, iid, &object))) return 0;
  if (analog_) {
    analog = static_cast<IGraphMasterAnalogGraph*>(object);
    initialised = analog->InitializeEx(m_apFilters);
  } else {
    digital = static_cast<IGraphMasterDigitalGraph*>(object);
    initialised = digital->InitializeEx(m_apFilters);
  }
  return SUCCEEDED(initialised);
}

BOOL BrokerGraphDevice::DeviceUninitial() {
  m_pState.reset();
  if (analog) analog->UnInitialize(), analog->Release(), analog = nullptr;
  if (digital) digital->UnInitialize(), digital->Release(), digital = nullptr;
  return 1;
}

BOOL BrokerGraphDevice::ChangeState2(INT id) {
  using namespace KORVAN::DEVICE;
  return SwitchState(&m_pState, id, [&](INT state) -> std::unique_ptr<TVDeviceState> {
    switch (state) {
      case kStateBlank: return std::make_unique<BlankState>();
      case kStatePreview: return analog ? std::make_unique<PreviewState>(analog) : std::make_unique<PreviewState>(digital);
      case kStateRecord: return analog ? std::make_unique<RecordState>(analog) : std::make_unique<RecordState>(digital);
      case kStateTimeShift:
        return analog ? std::make_unique<TimeShiftState>(analog) : std::make_unique<TimeShiftState>(digital);
      case kStatePlayBack: return std::make_unique<PlayBackState>();
      default: return nullptr;
    }
  });
}

// The broker's first device of that kind, created (its filters from the broker); null when the
// broker lists none.
std::unique_ptr<BrokerGraphDevice> MakeBrokerGraphDevice(bool analog) {
  ComPtr<IGraphMaster> broker;
  if (FAILED(CoCreateInstance(CLSID_CorvexaGraphMaster, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphMaster,
                              reinterpret_cast<void**>(&broker))))
    return nullptr;
  const auto& devices = static_cast<CGraphMaster*>(broker.Get())->Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const BrokerDevice& d = devices[i];
    if ((d.kind == BrokerDevice::Kind::Analog) != analog) continue;
    KORVAN::DEVICE::CardInfo card(static_cast<INT>(i), Utf8ToUtf16(d.name).c_str(), Utf8ToUtf16(d.displayName).c_str(),
                                  Utf8ToUtf16(d.deviceName).c_str(), 0, d.modelCode);
    auto device = std::make_unique<BrokerGraphDevice>(card, analog);
    return device->DeviceCreate() ? std::move(device) : nullptr;
  }
  return nullptr;
}

}  // namespace device_testing
