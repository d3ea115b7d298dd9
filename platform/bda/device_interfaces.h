// Interfaces of a BDA device filter: its topology and control nodes, the property set on its
// pins, the DiSEqC pass-through, and what a network provider asks of the device it feeds.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/bda/bda_types.h"
#include "platform/bda/bda_uuids.h"
#include "platform/com/unknown.h"

struct ITuneRequest;

struct IBDA_Topology : IUnknown {
  virtual HRESULT GetNodeTypes(ULONG* count, ULONG maxCount, ULONG* types) = 0;
  // Node A: input 0 to output 1, type 0 (the tuner); node B: input 1 to output 0, type 0 (the
  // demodulator). E_INVALIDARG for any other triple.
  virtual HRESULT GetControlNode(ULONG inputPinId, ULONG outputPinId, ULONG nodeType, IUnknown** node) = 0;

 protected:
  ~IBDA_Topology() = default;
};

// Frequency in units of the multiplier (Hz per unit, 1000 unless set), bandwidth in MHz, range:
// the dish switch port (0-3; -1 none).
struct IBDA_FrequencyFilter : IUnknown {
  virtual HRESULT put_Autotune(ULONG transponder) = 0;
  virtual HRESULT get_Autotune(ULONG* transponder) = 0;
  virtual HRESULT put_Frequency(ULONG frequency) = 0;
  virtual HRESULT get_Frequency(ULONG* frequency) = 0;
  virtual HRESULT put_Polarity(Polarisation polarity) = 0;
  virtual HRESULT get_Polarity(Polarisation* polarity) = 0;
  virtual HRESULT put_Range(ULONG range) = 0;
  virtual HRESULT get_Range(ULONG* range) = 0;
  virtual HRESULT put_Bandwidth(ULONG mhz) = 0;
  virtual HRESULT get_Bandwidth(ULONG* mhz) = 0;
  virtual HRESULT put_FrequencyMultiplier(ULONG multiplier) = 0;
  virtual HRESULT get_FrequencyMultiplier(ULONG* multiplier) = 0;

 protected:
  ~IBDA_FrequencyFilter() = default;
};

// Strength and quality in 0-100.
struct IBDA_SignalStatistics : IUnknown {
  virtual HRESULT put_SignalStrength(LONG strength) = 0;
  virtual HRESULT get_SignalStrength(LONG* strength) = 0;
  virtual HRESULT put_SignalQuality(LONG quality) = 0;
  virtual HRESULT get_SignalQuality(LONG* quality) = 0;
  virtual HRESULT put_SignalPresent(BOOLEAN present) = 0;
  virtual HRESULT get_SignalPresent(BOOLEAN* present) = 0;
  virtual HRESULT put_SignalLocked(BOOLEAN locked) = 0;
  virtual HRESULT get_SignalLocked(BOOLEAN* locked) = 0;
  virtual HRESULT put_SampleTime(LONG ms) = 0;
  virtual HRESULT get_SampleTime(LONG* ms) = 0;

 protected:
  ~IBDA_SignalStatistics() = default;
};

struct IBDA_DigitalDemodulator : IUnknown {
  virtual HRESULT put_ModulationType(ModulationType* modulation) = 0;
  virtual HRESULT get_ModulationType(ModulationType* modulation) = 0;
  virtual HRESULT put_InnerFECMethod(FECMethod* fec) = 0;
  virtual HRESULT get_InnerFECMethod(FECMethod* fec) = 0;
  virtual HRESULT put_InnerFECRate(BinaryConvolutionCodeRate* rate) = 0;
  virtual HRESULT get_InnerFECRate(BinaryConvolutionCodeRate* rate) = 0;
  virtual HRESULT put_OuterFECMethod(FECMethod* fec) = 0;
  virtual HRESULT get_OuterFECMethod(FECMethod* fec) = 0;
  virtual HRESULT put_OuterFECRate(BinaryConvolutionCodeRate* rate) = 0;
  virtual HRESULT get_OuterFECRate(BinaryConvolutionCodeRate* rate) = 0;
  virtual HRESULT put_SymbolRate(ULONG* rate) = 0;
  virtual HRESULT get_SymbolRate(ULONG* rate) = 0;
  virtual HRESULT put_SpectralInversion(SpectralInversion* inversion) = 0;
  virtual HRESULT get_SpectralInversion(SpectralInversion* inversion) = 0;

 protected:
  ~IBDA_DigitalDemodulator() = default;
};

// Oscillator and switch frequencies in kHz.
struct IBDA_LNBInfo : IUnknown {
  virtual HRESULT put_LocalOscilatorFrequencyLowBand(ULONG kHz) = 0;
  virtual HRESULT get_LocalOscilatorFrequencyLowBand(ULONG* kHz) = 0;
  virtual HRESULT put_LocalOscilatorFrequencyHighBand(ULONG kHz) = 0;
  virtual HRESULT get_LocalOscilatorFrequencyHighBand(ULONG* kHz) = 0;
  virtual HRESULT put_HighLowSwitchFrequency(ULONG kHz) = 0;
  virtual HRESULT get_HighLowSwitchFrequency(ULONG* kHz) = 0;

 protected:
  ~IBDA_LNBInfo() = default;
};

// DiSEqC pass-through: messages of 3 to 8 bytes (a back end may accept fewer: Linux takes 6 and
// refuses longer ones, never cutting them), tone burst (0 none, 1 A, 2 B) and repeats.
struct IBDA_DiseqCommand : IUnknown {
  virtual HRESULT put_EnableDiseqCommands(BOOLEAN enable) = 0;
  virtual HRESULT put_DiseqLNBSource(ULONG source) = 0;
  virtual HRESULT put_DiseqUseToneBurst(BOOLEAN useToneBurst) = 0;
  virtual HRESULT put_DiseqRepeats(ULONG repeats) = 0;
  virtual HRESULT put_DiseqSendCommand(ULONG requestId, ULONG length, BYTE* command) = 0;
  virtual HRESULT get_DiseqResponse(ULONG requestId, ULONG* length, BYTE* response) = 0;

 protected:
  ~IBDA_DiseqCommand() = default;
};

struct IKsPropertySet : IUnknown {
  virtual HRESULT Set(REFGUID propertySet, DWORD id, void* instance, DWORD instanceLength, void* data,
                      DWORD dataLength) = 0;
  virtual HRESULT Get(REFGUID propertySet, DWORD id, void* instance, DWORD instanceLength, void* data,
                      DWORD dataLength, DWORD* returned) = 0;
  // KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET; E_PROP_ID_UNSUPPORTED / E_PROP_SET_UNSUPPORTED.
  virtual HRESULT QuerySupported(REFGUID propertySet, DWORD id, DWORD* support) = 0;

 protected:
  ~IKsPropertySet() = default;
};

// Ours: what a network provider asks of the device filter on its output.
struct IBdaTunerDevice : IUnknown {
  // S_OK when the device tunes networks of this type (a provider class identifier; the generic
  // provider's is accepted by every device), else S_FALSE.
  virtual HRESULT SupportsNetworkType(REFGUID networkType) = 0;
  virtual HRESULT TuneRequest(ITuneRequest* request) = 0;
  virtual HRESULT get_SignalStrength(LONG* strength) = 0;

 protected:
  ~IBdaTunerDevice() = default;
};

#define E_PROP_SET_UNSUPPORTED static_cast<HRESULT>(0x80070492u)
#define E_PROP_ID_UNSUPPORTED static_cast<HRESULT>(0x80070490u)

COM_INTERFACE(IBDA_Topology, IID_IBDA_Topology);
COM_INTERFACE(IBDA_FrequencyFilter, IID_IBDA_FrequencyFilter);
COM_INTERFACE(IBDA_SignalStatistics, IID_IBDA_SignalStatistics);
COM_INTERFACE(IBDA_DigitalDemodulator, IID_IBDA_DigitalDemodulator);
COM_INTERFACE(IBDA_LNBInfo, IID_IBDA_LNBInfo);
COM_INTERFACE(IBDA_DiseqCommand, IID_IBDA_DiseqCommand);
COM_INTERFACE(IKsPropertySet, IID_IKsPropertySet);
COM_INTERFACE(IBdaTunerDevice, IID_IBdaTunerDevice);

CORVEXA_EXPORT_END
