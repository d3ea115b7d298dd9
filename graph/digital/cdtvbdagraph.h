// CDTVBDAGraph: the BDA front end: network provider and tuning space for the network type,
// placeholder tune request, provider to device (or through a separate tuner filter), the
// device's transport-stream output handed to the chain, and the control-node interfaces
// through which tuning values and signal statistics are set and read.
#pragma once

#include <atomic>

#include "graph/digital/cdtvbasegraph.h"
#include "platform/bda/device_interfaces.h"
#include "platform/bda/tuning_interfaces.h"

// 0 generic provider, 1 ATSC, 2 DVB-T (and DMB-TH), 3 DVB-S, 4 DVB-C.
enum DtvNetworkType : LONG { kNetworkGeneric = 0, kNetworkATSC = 1, kNetworkDVBT = 2, kNetworkDVBS = 3, kNetworkDVBC = 4 };

class CDTVBDAGraph : public CDTVBaseGraph {
 public:
  CDTVBDAGraph() = default;
  ~CDTVBDAGraph() override;

  // Outside 0..4 the type is refused and the member kept.
  HRESULT SetNetworkType(LONG type);
  LONG NetworkType() const { return m_nNetworkType.load(); }
  LONG GetNetworkType() const { return NetworkType(); }

  HRESULT BuildFrontEnd(IUnknown* deviceFilter, const char* deviceName) override;
  HRESULT TearDownFrontEnd() override;

  // Tuning spaces by unique name; a found one is kept (as a clone) in m_spTuningSpace.
  HRESULT FindTuningSpace(const char16_t* uniqueName);
  HRESULT CreateDVBTTuningSpace(const char16_t* uniqueName, ITuningSpace** clone);
  HRESULT CreateDVBSTuningSpace(const char16_t* uniqueName, ITuningSpace** clone);

  HRESULT CreateDVBTTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG frequency, LONG bandwidth,
                                LONG symbolRate, LONG onid, LONG tsid, LONG sid, LONG innerFec, LONG innerFecRate,
                                LONG modulation, LONG outerFec, LONG outerFecRate, LONG mode);
  // A cable request on a DVB tuning space: frequency (kHz), symbol rate (kS/s) and modulation, -1
  // where unknown.
  HRESULT CreateDVBCTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG frequency, LONG symbolRate,
                                LONG modulation);
  HRESULT CreateDVBSTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG frequency, LONG symbolRate,
                                LONG polarisation, LONG lowOscillator, LONG highOscillator, LONG lnbSwitch, LONG onid,
                                LONG tsid, LONG sid, LONG azimuth, LONG elevation, LONG orbitalPosition,
                                LONG westPosition, LONG innerFec, LONG innerFecRate, LONG modulation, LONG outerFec,
                                LONG outerFecRate);
  HRESULT CreateATSCTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG physicalChannel, LONG channel,
                                LONG minorChannel, LONG modulation);
  HRESULT GetDVBTTuneValues(ITuneRequest* request, LONG* onid, LONG* tsid, LONG* sid, LONG* frequency,
                            LONG* bandwidth, LONG* symbolRate, LONG* modulation);
  HRESULT GetATSCTuneValues(ITuneRequest* request, LONG* major, LONG* minor, LONG* physical, LONG* frequency,
                            LONG* modulation);
  // Puts a tune request on the provider's tuner.
  HRESULT PutTuneRequest(ITuneRequest* request);

  // Control-node properties through IKsPropertySet on the tuner's (or device's) input pin.
  HRESULT SetTunerFrequency(LONG value);
  HRESULT GetTunerFrequency(LONG* value);
  HRESULT SetTunerPolarity(LONG value);
  HRESULT GetTunerPolarity(LONG* value);
  HRESULT SetTunerRange(LONG value);
  HRESULT GetTunerRange(LONG* value);
  HRESULT SetTunerBandwidth(LONG value);
  HRESULT GetTunerBandwidth(LONG* value);
  HRESULT SetFrequencyMultiplier(LONG value);
  HRESULT GetFrequencyMultiplier(LONG* value);
  HRESULT SetModulationType(LONG value);
  HRESULT GetModulationType(LONG* value);
  HRESULT SetSymbolRate(LONG value);
  HRESULT GetSymbolRate(LONG* value);
  // A dual terrestrial demodulator's system: 1 DMB-TH, 0 DVB-T (ours; platform/bda).
  HRESULT SetTerrestrialDmbTh(LONG value);
  HRESULT GetTerrestrialDmbTh(LONG* value);
  HRESULT SetLNBInfo(LONG lowOscillator, LONG highOscillator, LONG lnbSwitch);
  HRESULT GetLNBInfo(LONG* lowOscillator, LONG* highOscillator, LONG* lnbSwitch);

  // Each wanted value from node A, else node B. A value neither node gave fails the call.
  HRESULT GetSignalStatistics(BOOL* present, BOOL* locked, LONG* strength, LONG* quality);

  ComPtr<IBaseFilter> m_spNetworkProvider;
  ComPtr<IBaseFilter> m_spTunerFilter;
  ComPtr<ITuningSpace> m_spTuningSpace;
  ComPtr<ITuner> m_spTuner;
  ComPtr<ITuneRequest> m_spTuneRequest;
  ComPtr<IBDA_Topology> m_spTopology;
  ComPtr<IBDA_FrequencyFilter> m_spFrequencyFilter[2];
  ComPtr<IBDA_SignalStatistics> m_spSignalStatistics[2];
  ComPtr<IBDA_DigitalDemodulator> m_spDemodulator[2];
  ComPtr<IBDA_LNBInfo> m_spLNBInfo[2];
  LONG m_nPlaceholderFrequency = 123350;

 protected:
  std::atomic<LONG> m_nNetworkType{kNetworkDVBT};

 private:
  HRESULT CreateProvider(REFCLSID clsid);
  HRESULT FindOrCreateSpace(const char16_t* uniqueName, bool satellite);
  HRESULT PlaceholderRequest(LONG type);
  HRESULT ConnectProviderToDevice(const char* deviceName);
  HRESULT SetNodeProperty(REFGUID set, DWORD id, LONG value, bool preferOutputPin = false);
  HRESULT GetNodeProperty(REFGUID set, DWORD id, LONG* value);
};
