// CDTVCtrl: the creatable digital graph object the library's class factory hands out: the card
// identified through Tessera with its device-API object, the front end built by trial of network
// types, tuning by program record, the DVB-S blind scan, DiSEqC, country and signal, and the CI
// status relay. Its own few gated interfaces head the one QueryInterface table.
#pragma once

#include <atomic>
#include <mutex>

#include "graph/digital/cdtvbuildgraph.h"
#include "graph/digital/dtv_cable_face.h"
#include "interfaces/ca_module_interfaces.h"
#include "interfaces/device_api_interfaces.h"
#include "interfaces/program_control_interfaces.h"
#include "interfaces/satellite_interfaces.h"

// The card identification (Tessera's export in its graph-object form): nonzero for a maker's
// card; fills the card id and the class of its device-API object.
using DtvCardIdentification = int (*)(const char* name, const char* path, int* cardId, GUID* deviceApiClass);
void SetDtvCardIdentification(DtvCardIdentification identification);
DtvCardIdentification GetDtvCardIdentification();

// Cable channels 1 to 158 in Hz: plan 1 the harmonically related carriers, any other the
// standard plan. 0 outside 1-158.
LONG CableChannelFrequency(LONG channel, LONG plan);
// The tuner firmware variant of a telephone country code.
INT FirmwareVariantForCountry(LONG countryCode);

class CDTVCtrl : public CDTVBuildGraph,
                 public IDVBSBlindScanControl3,
                 public IDiseqcCmd,
                 public ICiCaSupport,
                 public IZelkCaCtrl,
                 private DtvCableOwner {
 public:
  CDTVCtrl();
  ~CDTVCtrl() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return CGraphObject::AddRef(); }
  ULONG Release() override { return CGraphObject::Release(); }

  // ISubDigitalGraph3
  HRESULT Initialize(IBaseFilter* firstFilter, IBaseFilter* deviceFilter, const char* deviceName) override;
  HRESULT InitializeEx(IBaseFilter* firstFilter, IBaseFilter* deviceFilter, const char* deviceName,
                       const char* devicePath) override;
  HRESULT UnInitialize() override;
  // Every virtual tear-down of the front end is the object's UnInitialize (the trial of
  // InitializeEx tears down the base's directly).
  HRESULT TearDownFrontEnd() override { return UnInitialize(); }
  HRESULT CloseVideo() override;
  // IBaseGraph slot 3.
  HRESULT Run() override;
  // ILiveControl3 slot 12: the first four calls of the process on a DVB-S graph give the fixed
  // key, later ones the renderer's.
  virtual HRESULT GetColorKey(DWORD* colour);

  // IDTVControl slots 5 to 7.
  HRESULT GetSignalPresent(LONG* present, LONG* strength) override;
  HRESULT GetSignalQuality(LONG* quality) override;
  HRESULT SetCountry(LONG code) override;

  // The tuning setters.
  HRESULT SetDVBTProgramA(DVBTProgramInfo program) override;
  HRESULT SetDVBTProgramW(DVBTProgramInfoW program) override;
  HRESULT SetDVBTProgram(DVBTProgramInfoWEx program) override;
  HRESULT SetDVBSProgramA(DVBSProgramInfo program) override;
  HRESULT SetDVBSProgramW(DVBSProgramInfoW program) override;
  HRESULT SetDVBSProgram(DVBSProgramInfoWEx program) override;
  HRESULT SetATSCProgram(ATSCProgramInfo program) override;
  HRESULT SetATSCProgram2(ATSCProgramInfoW program) override;
  HRESULT SetATSCProgramWEx(ATSCProgramInfoWEx program) override;
  HRESULT SetATSCProgramWEx2(ATSCProgramInfoWEx2 program) override;

  // IDVBSBlindScanControl3
  HRESULT StartBlindScan(BlindScanCallbackA callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6,
                         void* context) override;
  HRESULT StartBlindScan2(BlindScanCallbackW callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6,
                          void* context) override;
  HRESULT StartBlindScan3(BlindScanCallbackWEx callback, INT run, INT p1, INT p2, INT p3, INT p4, INT p5, INT p6,
                          void* context) override;
  // The device's report (context: the object).
  static void BlindScanCallback(INT code, INT a, INT b, INT c, INT d, INT e, INT f, INT g, void* context);
  void ProcessBlindScanCallback(INT code, const INT (&values)[7]);

  // IDiseqcCmd
  HRESULT SetDiSEqCToneBurst(LONG burst) override;
  HRESULT SetDiSEqCRepeats(LONG repeats) override;
  HRESULT SendDiSEqCCommand(DiseqcPacket packet) override;
  HRESULT ReceiveDiSEqCCommand(DiseqcPacket* packet) override;

  // ICiCaSupport and IZelkCaCtrl: the program parts' conditional access.
  HRESULT GetCiCaSupportLib(LONG* kind) override;
  HRESULT ZelkCaInit() override;
  HRESULT ZelkCaClose() override;
  HRESULT ZelkCaSetStatusCallback(ZelkCaCallback callback, LONG userValue) override;
  HRESULT ZelkCaEnterMenu(BYTE slot) override;
  HRESULT ZelkCaCloseMenu(BYTE slot) override;
  HRESULT ZelkCaSendCurrentAnswerText(BYTE slot, const char* text, BYTE length) override;
  HRESULT ZelkCaSendSelectedChoice(BYTE slot, BYTE choice) override;
  HRESULT ZelkCaSetMmiDataCallback(ZelkCaCallback callback, LONG userValue) override;

  // Read-outs for tools and tests.
  LONG CardId() const { return m_nCardId; }
  IDeviceAPI* DeviceAPI() const { return m_spDeviceAPI.Get(); }
  LONG ModulationChanged() const { return m_bModulationChanged; }
  // The process-wide colour-key counter (tests reset it).
  static std::atomic<int> s_colorKeyCount;

 protected:
  void* Face(DtvFace face) override;
  // The settle waits of the setters, at most `milliseconds`, over as soon as the tuner locks
  // (tests count them instead of waiting).
  virtual void SettleSleep(DWORD milliseconds);
  // Before a CI status reaches the host: a first byte of 1 hands the device the CI value and
  // sets CI mode 2, 3 sets mode 0.
  void AdjustCIMode(const BYTE* status) override;
  // The tuner's frequency multiplier (a tuner may report 0).
  virtual HRESULT ReadFrequencyMultiplier(LONG* multiplier) { return GetFrequencyMultiplier(multiplier); }

 protected:
  // The frequency by the tuner's multiplier (1000 when it reports none): false for 0, logged.
  bool FrequencyByMultiplier(LONGLONG hertzTimesUnit, LONG* frequency, const char* errorText);
  HRESULT ResetATSCCableFrequency(bool runBase);
  void RefreshDemuxPids(bool playbackPath);
  // The common body of the four ATSC setters.
  enum class AtscVersion { A, W, WEx, WEx2 };
  HRESULT SetATSC(const ATSCProgramInfoWEx2& program, AtscVersion version);
  HRESULT SetBlindScan(int version, void* callback, INT run, const INT (&params)[6], void* context);
  HRESULT AfterServiceChange(LONG sid, LONG onid, LONG tsid, LONG pmtPid, LONG videoPid, LONG audioPid);
  // A retune's end: the service mapped, then the tuner's settle wait.
  HRESULT MapThenSettle(LONG sid, LONG onid, LONG tsid, LONG pmtPid, LONG videoPid, LONG audioPid);
  void MapAgainIfLockedWithoutPmt(LONG pmtPid, LONG programNumber, LONG videoPid, LONG audioPid);
  // The device-API object's interface; empty without the object or the interface.
  template <class Interface>
  ComPtr<Interface> DeviceInterface() {
    ComPtr<Interface> result;
    if (m_spDeviceAPI) m_spDeviceAPI->QueryInterface(IidOf<Interface>(), reinterpret_cast<void**>(&result));
    return result;
  }

  ComPtr<IDeviceAPI> m_spDeviceAPI;
  ComPtr<IZelkDtvConfig> m_spDtvConfig;
  std::atomic<LONG> m_bBlindScanRun{0};
  std::mutex m_blindScanLock;  // context, parameters and callbacks
  void* m_pBlindScanContext = nullptr;
  INT m_BlindScanParams[6] = {};
  BlindScanCallbackA m_pfnBlindScanA = nullptr;
  BlindScanCallbackW m_pfnBlindScanW = nullptr;
  BlindScanCallbackWEx m_pfnBlindScanWEx = nullptr;
  LONG m_bModulationChanged = 0;
  LONG m_nCardId = 0;
  INT m_nCIValue = -1;

 private:
  // Cable on a card that also takes DVB-T: told by a DVB-C request; a cable-only card by its front
  // end's frequency.
  HRESULT TuneCable(LONG frequency);
  IUnknown* CableOwner() override { return static_cast<IDVBSBlindScanControl3*>(this); }
  IDVBTProgramControl3* CableTerrestrial() override { return static_cast<IDVBTProgramControl3*>(this); }
  LONG CableNetworkType() override { return NetworkType(); }
  HRESULT CableSwitchNetwork(LONG networkType) override;
  LONG CableSupportedSystems() override;
  HRESULT CableSelectDmbTh(bool dmbTh) override;
  bool CableDmbThSelected() override;

  CDtvCableFace m_cableFace{*this};
};

// Makes the class factory create CDTVCtrl for the digital identifiers.
void RegisterDigitalGraphObject();
