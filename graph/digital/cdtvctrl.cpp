#include "graph/digital/cdtvctrl.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "graph/core/graph_log.h"
#include "graph/core/graph_server.h"
#include "graph/psi/program_control.h"
#include "interfaces/tessera.h"
#include "platform/bda/bda_uuids.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/win32/clock.h"

namespace {

int TesseraIdentification(const char* name, const char* path, int* cardId, GUID* deviceApiClass) {
  static ZELK_GetTesseraExFn exported = [] {
    const char* module = std::getenv("CORVEXA_TESSERA_MODULE");
    void* handle = ::dlopen(module && *module ? module : "Tessera.so", RTLD_NOW | RTLD_LOCAL);
    return handle ? reinterpret_cast<ZELK_GetTesseraExFn>(::dlsym(handle, kTesseraExport)) : nullptr;
  }();
  if (!exported) return 0;
  return exported(name, path, nullptr, cardId, deviceApiClass, nullptr);
}

std::atomic<DtvCardIdentification> g_identification{nullptr};

bool HasHardwareInit(LONG cardId) { return cardId == 110 || cardId == 502 || cardId == 145 || cardId == 606; }

// On Linux the three-flag gate of the generic provider reads: the BDA layer registers one.
bool GenericProviderRegistered() {
  ComPtr<IBaseFilter> provider;
  return SUCCEEDED(CoCreateInstance(CLSID_NetworkProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    reinterpret_cast<void**>(&provider)));
}

}  // namespace

void SetDtvCardIdentification(DtvCardIdentification identification) { g_identification = identification; }

DtvCardIdentification GetDtvCardIdentification() {
  DtvCardIdentification set = g_identification.load();
  return set ? set : &TesseraIdentification;
}

std::atomic<int> CDTVCtrl::s_colorKeyCount{0};

CDTVCtrl::CDTVCtrl() { LogMessage(1, "[DTV][CDTVCtrl][ENTRY]"); }

CDTVCtrl::~CDTVCtrl() {
  LogMessage(1, "[DTV][~CDTVCtrl][ENTRY]");
  CDTVCtrl::UnInitialize();
  m_spDeviceAPI.Reset();
}

// ---- QueryInterface ----

HRESULT CDTVCtrl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // A gated identifier whose card condition fails goes on to the build graph like any other.
  if (const DtvInterfaceRow* row = FindDtvInterfaceRow(DtvCtrlInterfaceRows(), riid);
      row && DtvCardConditionHolds(row->condition, m_nCardId) &&
      DtvConditionHolds(row->condition, NetworkType(), nullptr)) {
    if (void* face = Face(row->face)) {
      *ppv = face;
      AddRef();
      return S_OK;
    }
  }
  return CDTVBuildGraph::QueryInterface(riid, ppv);
}

void* CDTVCtrl::Face(DtvFace face) {
  switch (face) {
    case DtvFace::BlindScanControl3:
      return static_cast<IDVBSBlindScanControl3*>(this);
    case DtvFace::DiseqcCmd:
      return static_cast<IDiseqcCmd*>(this);
    case DtvFace::CiCaSupport:
      return static_cast<ICiCaSupport*>(this);
    case DtvFace::ZelkCaCtrl:
      return static_cast<IZelkCaCtrl*>(this);
    case DtvFace::DVBCProgramControl:
      return static_cast<IDVBCProgramControl*>(&m_cableFace);
    case DtvFace::DtvSystem:
      return static_cast<IDtvSystem*>(&m_cableFace);
    default:
      return CDTVBuildGraph::Face(face);
  }
}

// ---- Initialisation ----

HRESULT CDTVCtrl::Initialize(IBaseFilter* firstFilter, IBaseFilter* deviceFilter, const char* deviceName) {
  LogMessage(1, "[DTV][Initialize][ENTRY]");
  return InitializeEx(firstFilter, deviceFilter, deviceName, nullptr);
}

HRESULT CDTVCtrl::InitializeEx(IBaseFilter* firstFilter, IBaseFilter* deviceFilter, const char* deviceName,
                               const char* devicePath) {
  LogMessage(1, "[DTV][InitializeEx][ENTRY]");
  if (!deviceFilter) return E_POINTER;
  std::string path = devicePath ? devicePath : "";
  if (path.size() > 259) path.resize(259);

  int cardId = m_nCardId;
  GUID deviceClass{};
  GetDtvCardIdentification()(deviceName ? deviceName : "", path.c_str(), &cardId, &deviceClass);
  m_nCardId = cardId;

  if (HasHardwareInit(m_nCardId)) {
    m_spDeviceAPI.Reset();
    if (SUCCEEDED(CoCreateInstance(deviceClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceAPI,
                                   reinterpret_cast<void**>(&m_spDeviceAPI))) &&
        m_spDeviceAPI) {
      HRESULT hr = m_spDeviceAPI->HWInitEx(path.c_str(), firstFilter, nullptr, nullptr, nullptr, deviceFilter);
      if (hr != 0) {
        LogMessage(1, "[DTV][InitializeEx][ERROR]: DeviceAPI HWInitEx fail, 0x%X", static_cast<unsigned>(hr));
        m_spDeviceAPI->HWUnInit();
        m_spDeviceAPI.Reset();
      }
    } else {
      m_spDeviceAPI.Reset();
    }
  }

  std::vector<LONG> types;
  if (GenericProviderRegistered()) types.push_back(kNetworkGeneric);
  for (LONG type : {kNetworkDVBT, kNetworkDVBS, kNetworkDVBC, kNetworkATSC}) types.push_back(type);
  HRESULT built = E_FAIL;
  for (LONG type : types) {
    SetNetworkType(type);
    built = BuildFrontEnd(deviceFilter, deviceName ? deviceName : "");
    if (built >= 0) break;
    // The trial's own tear-down, not the object's UnInitialize.
    CDTVBuildGraph::TearDownFrontEnd();
  }
  if (built < 0) {
    LogMessage(1, "[DTV][InitializeEx][ERROR]: Initial Digital Graph fail, 0x%X", static_cast<unsigned>(built));
    return built;
  }

  // The stream features of each built type: captions on ATSC; teletext, DVB subtitles and DSMCC.
  static constexpr struct {
    LONG type;
    LONG dataServices;
    const char* line;
  } kBuiltTypes[] = {
      {kNetworkATSC, 1, "[DTV][InitializeEx][DEBUG]: ATSC Graph"},
      {kNetworkDVBT, 14, "[DTV][InitializeEx][DEBUG]: DVBT Graph"},
      {kNetworkDVBS, 14, "[DTV][InitializeEx][DEBUG]: DVBS Graph"},
      {kNetworkDVBC, 14, "[DTV][InitializeEx][DEBUG]: DVBC Graph"},
  };
  const auto* kind = std::find_if(std::begin(kBuiltTypes), std::end(kBuiltTypes),
                                  [&](const auto& row) { return row.type == NetworkType(); });
  if (kind == std::end(kBuiltTypes)) {
    LogMessage(0, "[DTV][InitializeEx][ERROR]: device not support BDA");
    UnInitialize();
    return E_FAIL;
  }
  m_nDataServices = kind->dataServices;
  LogMessage(1, "%s", kind->line);

  ConnectTIF();
  ConnectSectionsTables();
  HRESULT result = ConnectPSIParser();

  m_spDtvConfig.Reset();
  ComPtr<IDeviceDtvInit> init;
  if (SUCCEEDED(CoCreateInstance(deviceClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDeviceDtvInit,
                                 reinterpret_cast<void**>(&init))) &&
      init) {
    IUnknown* tuner = m_spTunerFilter ? static_cast<IUnknown*>(m_spTunerFilter.Get())
                                      : static_cast<IUnknown*>(m_spDeviceFilter.Get());
    if (init->InitDtv(tuner, 0) == 0 &&
        FAILED(init->QueryInterface(IID_IZelkDtvConfig, reinterpret_cast<void**>(&m_spDtvConfig))))
      LogMessage(0, "[DTV][InitializeEx][ERROR]: QueryInterface IZelkDtvConfig Failure!");
  }
  return result;
}

HRESULT CDTVCtrl::UnInitialize() {
  LogMessage(1, "[DTV][UnInitialize][ENTRY]");
  static_cast<ISubDigitalGraph3*>(this)->CloseVideo();
  m_spDtvConfig.Reset();
  if (m_spDeviceAPI) {
    m_spDeviceAPI->HWUnInit();
    m_spDeviceAPI.Reset();
  }
  return CDTVBuildGraph::TearDownFrontEnd();
}

HRESULT CDTVCtrl::CloseVideo() {
  LogMessage(1, "[DTV][CloseVideo][ENTRY]");
  return CDTVBuildGraph::CloseVideo();
}

// ---- Run and the colour key ----

HRESULT CDTVCtrl::Run() {
  LogMessage(1, "[DTV][Run][ENTRY]");
  if (m_spTimeshiftPlayback && m_nTimeshiftMode == 2) {
    HRESULT hr = CDTVBuildGraph::Run();
    if (NetworkType() == kNetworkATSC) {
      HRESULT reset = ResetATSCCableFrequency(false);
      LONG physical;
      {
        std::lock_guard<std::mutex> lock(m_programLock);
        physical = m_ATSCProgram.PhysicalChannel;
      }
      if (physical == -1) hr = reset;
    }
    RefreshDemuxPids(true);
    return hr;
  }
  if (!m_pMediaControl) return CDTVBuildGraph::Run();
  OAFilterState state = State_Stopped;
  m_pMediaControl->GetState(INFINITE, &state);
  if (state == State_Running) return S_OK;
  // The maker's video decoder hears 0 (its notification slot) before the graph pauses.
  m_ZelkFilters.SetDecoderDeinterlaceMode(0);
  if (state == State_Paused) {
    m_ZelkFilters.SetStreamCountState(0);
    m_pMediaControl->StopWhenReady();
  }
  // The cable reset and the PID refresh while the graph stands: once it pauses, the
  // demultiplexer's thread may hold its lock on a full queue until the graph runs, and a PID map
  // read would wait for it for ever.
  if (NetworkType() == kNetworkATSC) ResetATSCCableFrequency(true);
  RefreshDemuxPids(false);
  // The graph starts again from stopped: the renderers take a fresh common time line before the
  // pause lets the first sample through (one taken without it waits for its raw time stamp, hours
  // away on a broadcast), and the base's Run cannot see the stop after the pause.
  ShareRendererTimeBase();
  TellMultiplexer(1);  // while the graph still stands
  LogMessage(1, "[DTV][Run][DEBUG]: before PAUSE");
  CBaseGraph::Pause();
  LogMessage(1, "[DTV][Run][DEBUG]: end PAUSE");
  return CDTVBuildGraph::Run();
}

namespace {

// The base's colour-key query once the live controls declare it; none before.
template <class Base>
HRESULT BaseColorKey(Base* self, DWORD* colour) {
  if constexpr (requires { self->Base::GetColorKey(colour); })
    return self->Base::GetColorKey(colour);
  else
    return colour ? E_NOTIMPL : E_POINTER;
}

}  // namespace

HRESULT CDTVCtrl::GetColorKey(DWORD* colour) {
  if (NetworkType() == kNetworkDVBS) {
    int count = s_colorKeyCount.load();
    while (count < 4) {
      if (s_colorKeyCount.compare_exchange_weak(count, count + 1)) {
        if (colour) *colour = 0x00100010;
        return S_OK;
      }
    }
  }
  return BaseColorKey<CDTVBuildGraph>(this, colour);
}

// ---- Conditional access faces ----

HRESULT CDTVCtrl::GetCiCaSupportLib(LONG* kind) { return Programs().ca.GetCiCaSupportLib(kind); }
HRESULT CDTVCtrl::ZelkCaInit() { return Programs().ca.ZelkCaInit(); }
HRESULT CDTVCtrl::ZelkCaClose() { return Programs().ca.ZelkCaClose(); }
HRESULT CDTVCtrl::ZelkCaSetStatusCallback(ZelkCaCallback callback, LONG userValue) {
  return Programs().ca.ZelkCaSetStatusCallback(callback, userValue);
}
HRESULT CDTVCtrl::ZelkCaEnterMenu(BYTE slot) { return Programs().ca.ZelkCaEnterMenu(slot); }
HRESULT CDTVCtrl::ZelkCaCloseMenu(BYTE slot) { return Programs().ca.ZelkCaCloseMenu(slot); }
HRESULT CDTVCtrl::ZelkCaSendCurrentAnswerText(BYTE slot, const char* text, BYTE length) {
  return Programs().ca.ZelkCaSendCurrentAnswerText(slot, text, length);
}
HRESULT CDTVCtrl::ZelkCaSendSelectedChoice(BYTE slot, BYTE choice) {
  return Programs().ca.ZelkCaSendSelectedChoice(slot, choice);
}
HRESULT CDTVCtrl::ZelkCaSetMmiDataCallback(ZelkCaCallback callback, LONG userValue) {
  return Programs().ca.ZelkCaSetMmiDataCallback(callback, userValue);
}

void CDTVCtrl::SettleSleep(DWORD milliseconds) {
  // The wait is for the tuner to lock: it ends when the tuner says so. A tuner that reports no
  // lock state gets the whole wait. The polls fall on steps counted from the wait's start, so the
  // wait ends by its start plus `milliseconds` however long a poll takes or however late a step
  // wakes.
  constexpr uint64_t kStepMs = 10;
  const uint64_t start = ClockTickMs();
  const uint64_t end = start + milliseconds;
  ClockCondition steps;
  for (;;) {
    BOOL locked = FALSE;
    const bool reports = SUCCEEDED(GetSignalStatistics(nullptr, &locked, nullptr, nullptr));
    if (reports && locked) return;
    const uint64_t now = ClockTickMs();
    if (now >= end) return;
    const uint64_t until = reports ? std::min(end, start + ((now - start) / kStepMs + 1) * kStepMs) : end;
    std::unique_lock<std::mutex> lock(steps.Mutex());
    steps.WaitUntil(lock, until, [] { return false; });
  }
}

void RegisterDigitalGraphObject() {
  SetDigitalGraphCreator([]() -> CGraphObject* { return new (std::nothrow) CDTVCtrl; });
}
