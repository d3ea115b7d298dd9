// The tuning model: tuning spaces and their container, tune requests, locators and the network
// provider's ITuner. Methods keep the published order (the automation slots are left out: these
// interfaces derive from IUnknown here).
#pragma once

#include "platform/win32/export.h"
// Lays down the COM contracts by which a tuning is described and handed to a network provider; it
// holds signatures and IID bindings but no behaviour. A tuning space stands for a kind of network
// and makes tune requests, a request carries a locator with the physical parameters, and the tuner
// is given the request. The container stores spaces and the enumerator walks them. Callers and
// implementations meet through the vtable, so the order of the virtual methods is part of the
// contract: a method inserted, moved or removed shifts the slots behind it, in derived interfaces
// too.
CORVEXA_EXPORT_BEGIN

#include "platform/bda/bda_types.h"
#include "platform/bda/bda_uuids.h"
#include "platform/com/oleauto.h"

struct ILocator;
// Declared ahead because spaces and requests name each other: CreateTuneRequest hands out a
// request, and get_TuningSpace on the request hands out a space.
struct ITuneRequest;
struct IEnumTuningSpaces;

// The usual COM ownership holds here: a BSTR handed out is the caller's to free with
// SysFreeString, an interface pointer handed out carries a reference the caller releases, and
// arguments passed in stay the caller's.
struct ITuningSpace : IUnknown {
  virtual HRESULT get_UniqueName(BSTR* name) = 0;
  virtual HRESULT put_UniqueName(BSTR name) = 0;
  virtual HRESULT get_FriendlyName(BSTR* name) = 0;
  virtual HRESULT put_FriendlyName(BSTR name) = 0;
  virtual HRESULT get_CLSID(BSTR* spaceClsid) = 0;
  virtual HRESULT get_NetworkType(BSTR* networkTypeGuid) = 0;
  virtual HRESULT put_NetworkType(BSTR networkTypeGuid) = 0;
  // The network type again, as a binary GUID; the accessors with one underscore carry it as text
  // in a BSTR.
  virtual HRESULT get__NetworkType(GUID* networkType) = 0;
  virtual HRESULT put__NetworkType(REFCLSID networkType) = 0;
  // The result is typed as the base request. A caller that wants channel or service numbers
  // queries it for IChannelTuneRequest, IATSCChannelTuneRequest or IDVBTuneRequest.
  virtual HRESULT CreateTuneRequest(ITuneRequest** request) = 0;
  virtual HRESULT get_FrequencyMapping(BSTR* mapping) = 0;
  virtual HRESULT put_FrequencyMapping(BSTR mapping) = 0;
  virtual HRESULT get_DefaultLocator(ILocator** locator) = 0;
  virtual HRESULT put_DefaultLocator(ILocator* locator) = 0;
  virtual HRESULT Clone(ITuningSpace** copy) = 0;

 protected:
  // Protected, so deleting through an interface pointer does not compile and lifetime stays with
  // Release. Not virtual, because a virtual destructor would take vtable slots of its own and
  // shift the methods of derived interfaces.
  ~ITuningSpace() = default;
};

struct IDVBTuningSpace : ITuningSpace {
  virtual HRESULT get_SystemType(DVBSystemType* type) = 0;
  virtual HRESULT put_SystemType(DVBSystemType type) = 0;

 protected:
  ~IDVBTuningSpace() = default;
};

// Extends by derivation under an IID of its own: the two methods land behind the inherited slots,
// so callers that know only IDVBTuningSpace are not disturbed.
struct IDVBTuningSpace2 : IDVBTuningSpace {
  virtual HRESULT get_NetworkID(LONG* id) = 0;
  virtual HRESULT put_NetworkID(LONG id) = 0;

 protected:
  ~IDVBTuningSpace2() = default;
};

// Oscillator and switch frequencies in kHz; the input range picks the dish switch port.
struct IDVBSTuningSpace : IDVBTuningSpace2 {
  virtual HRESULT get_LowOscillator(LONG* kHz) = 0;
  virtual HRESULT put_LowOscillator(LONG kHz) = 0;
  virtual HRESULT get_HighOscillator(LONG* kHz) = 0;
  virtual HRESULT put_HighOscillator(LONG kHz) = 0;
  // With a universal LNB the oscillators are 9750000 and 10600000 and the switch is 11700000. A
  // carrier at 11778000 lies above the switch, so the high oscillator applies and the tuner sees
  // 11778000 - 10600000 = 1178000 kHz.
  virtual HRESULT get_LNBSwitch(LONG* kHz) = 0;
  virtual HRESULT put_LNBSwitch(LONG kHz) = 0;
  virtual HRESULT get_InputRange(BSTR* range) = 0;
  virtual HRESULT put_InputRange(BSTR range) = 0;
  virtual HRESULT get_SpectralInversion(SpectralInversion* inversion) = 0;
  virtual HRESULT put_SpectralInversion(SpectralInversion inversion) = 0;

 protected:
  ~IDVBSTuningSpace() = default;
};

// Limits for two different numbers: the minor channel is held by IATSCChannelTuneRequest, the
// physical channel by IATSCLocator.
struct IATSCTuningSpace : ITuningSpace {
  virtual HRESULT get_MinMinorChannel(LONG* value) = 0;
  virtual HRESULT put_MinMinorChannel(LONG value) = 0;
  virtual HRESULT get_MaxMinorChannel(LONG* value) = 0;
  virtual HRESULT put_MaxMinorChannel(LONG value) = 0;
  virtual HRESULT get_MinPhysicalChannel(LONG* value) = 0;
  virtual HRESULT put_MinPhysicalChannel(LONG value) = 0;
  virtual HRESULT get_MaxPhysicalChannel(LONG* value) = 0;
  virtual HRESULT put_MaxPhysicalChannel(LONG value) = 0;

 protected:
  ~IATSCTuningSpace() = default;
};

// Follows the COM enumerator pattern: Next returns S_FALSE when it delivers fewer than count,
// fetched may be null only when count is 1, and the caller releases the spaces delivered. Clone
// copies the position as well.
struct IEnumTuningSpaces : IUnknown {
  virtual HRESULT Next(ULONG count, ITuningSpace** spaces, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumTuningSpaces** copy) = 0;

 protected:
  ~IEnumTuningSpaces() = default;
};

// The system's tuning spaces, kept in the registry store. Indexes are the 1-based positions
// given at Add; the unique name is unique.
struct ITuningSpaceContainer : IUnknown {
  virtual HRESULT get_Count(LONG* count) = 0;
  // By index (VT_I4) or by unique name (VT_BSTR); a clone.
  virtual HRESULT get_Item(VARIANT index, ITuningSpace** space) = 0;
  virtual HRESULT put_Item(VARIANT index, ITuningSpace* space) = 0;
  virtual HRESULT FindID(ITuningSpace* space, LONG* id) = 0;
  // Stores a copy; HRESULT_FROM_WIN32(ERROR_DUP_NAME) when the unique name is taken. newIndex
  // (in: wanted index or VT_EMPTY; out: VT_I4 index given) may be null.
  virtual HRESULT Add(ITuningSpace* space, VARIANT* newIndex) = 0;
  virtual HRESULT get_EnumTuningSpaces(IEnumTuningSpaces** enumerator) = 0;
  // The VARIANT comes by value, but a BSTR inside it still belongs to the caller, who clears it
  // after the call.
  virtual HRESULT Remove(VARIANT index) = 0;

 protected:
  ~ITuningSpaceContainer() = default;
};

// Frequencies in kHz, symbol rates in kSymbols/s.
struct ILocator : IUnknown {
  // The unit matters for range: 11778000 kHz fits a 32-bit LONG, while the same carrier in Hz
  // would overflow it. TuneSettings counts in Hz, so a frequency passing between the two is scaled
  // by 1000.
  virtual HRESULT get_CarrierFrequency(LONG* kHz) = 0;
  virtual HRESULT put_CarrierFrequency(LONG kHz) = 0;
  virtual HRESULT get_InnerFEC(FECMethod* fec) = 0;
  virtual HRESULT put_InnerFEC(FECMethod fec) = 0;
  virtual HRESULT get_InnerFECRate(BinaryConvolutionCodeRate* rate) = 0;
  virtual HRESULT put_InnerFECRate(BinaryConvolutionCodeRate rate) = 0;
  virtual HRESULT get_OuterFEC(FECMethod* fec) = 0;
  virtual HRESULT put_OuterFEC(FECMethod fec) = 0;
  virtual HRESULT get_OuterFECRate(BinaryConvolutionCodeRate* rate) = 0;
  virtual HRESULT put_OuterFECRate(BinaryConvolutionCodeRate rate) = 0;
  virtual HRESULT get_Modulation(ModulationType* modulation) = 0;
  virtual HRESULT put_Modulation(ModulationType modulation) = 0;
  virtual HRESULT get_SymbolRate(LONG* rate) = 0;
  virtual HRESULT put_SymbolRate(LONG rate) = 0;
  virtual HRESULT Clone(ILocator** copy) = 0;

 protected:
  ~ILocator() = default;
};

// Adds no methods, so its vtable is that of ILocator; what it adds is an IID that QueryInterface
// can tell apart.
struct IDigitalLocator : ILocator {
 protected:
  ~IDigitalLocator() = default;
};

struct IATSCLocator : IDigitalLocator {
  virtual HRESULT get_PhysicalChannel(LONG* channel) = 0;
  virtual HRESULT put_PhysicalChannel(LONG channel) = 0;
  virtual HRESULT get_TSID(LONG* tsid) = 0;
  virtual HRESULT put_TSID(LONG tsid) = 0;

 protected:
  ~IATSCLocator() = default;
};

// Bandwidth in MHz.
struct IDVBTLocator : IDigitalLocator {
  virtual HRESULT get_Bandwidth(LONG* mhz) = 0;
  virtual HRESULT put_Bandwidth(LONG mhz) = 0;
  // Hierarchical DVB-T carries two streams with separate code rates. The inherited inner FEC
  // serves the high priority stream, this pair the low priority one.
  virtual HRESULT get_LPInnerFEC(FECMethod* fec) = 0;
  virtual HRESULT put_LPInnerFEC(FECMethod fec) = 0;
  virtual HRESULT get_LPInnerFECRate(BinaryConvolutionCodeRate* rate) = 0;
  virtual HRESULT put_LPInnerFECRate(BinaryConvolutionCodeRate rate) = 0;
  virtual HRESULT get_HAlpha(HierarchyAlpha* alpha) = 0;
  virtual HRESULT put_HAlpha(HierarchyAlpha alpha) = 0;
  virtual HRESULT get_Guard(GuardInterval* guard) = 0;
  virtual HRESULT put_Guard(GuardInterval guard) = 0;
  virtual HRESULT get_Mode(TransmissionMode* mode) = 0;
  virtual HRESULT put_Mode(TransmissionMode mode) = 0;
  // A VARIANT_BOOL is true as -1 (VARIANT_TRUE), not 1, so set it from the constants and test it
  // against VARIANT_FALSE.
  virtual HRESULT get_OtherFrequencyInUse(VARIANT_BOOL* inUse) = 0;
  virtual HRESULT put_OtherFrequencyInUse(VARIANT_BOOL inUse) = 0;

 protected:
  ~IDVBTLocator() = default;
};

struct IDVBSLocator : IDigitalLocator {
  virtual HRESULT get_SignalPolarisation(Polarisation* polarisation) = 0;
  virtual HRESULT put_SignalPolarisation(Polarisation polarisation) = 0;
  virtual HRESULT get_WestPosition(VARIANT_BOOL* west) = 0;
  virtual HRESULT put_WestPosition(VARIANT_BOOL west) = 0;
  // Read together with WestPosition, which says on which side of Greenwich the position counts.
  // The virtual catalogue differs: its Longitude is one signed number, west negative.
  virtual HRESULT get_OrbitalPosition(LONG* position) = 0;
  virtual HRESULT put_OrbitalPosition(LONG position) = 0;
  virtual HRESULT get_Azimuth(LONG* azimuth) = 0;
  virtual HRESULT put_Azimuth(LONG azimuth) = 0;
  virtual HRESULT get_Elevation(LONG* elevation) = 0;
  virtual HRESULT put_Elevation(LONG elevation) = 0;

 protected:
  ~IDVBSLocator() = default;
};

// Empty like IDigitalLocator: carrier, modulation and symbol rate, which a cable tune needs, are
// already in ILocator.
struct IDVBCLocator : IDigitalLocator {
 protected:
  ~IDVBCLocator() = default;
};

// There is a getter for the space but no setter, so through this interface a request cannot be
// moved to another space; ask the other space for a new one.
struct ITuneRequest : IUnknown {
  virtual HRESULT get_TuningSpace(ITuningSpace** space) = 0;
  virtual HRESULT Clone(ITuneRequest** copy) = 0;
  virtual HRESULT get_Locator(ILocator** locator) = 0;
  virtual HRESULT put_Locator(ILocator* locator) = 0;

 protected:
  ~ITuneRequest() = default;
};

struct IChannelTuneRequest : ITuneRequest {
  virtual HRESULT get_Channel(LONG* channel) = 0;
  virtual HRESULT put_Channel(LONG channel) = 0;

 protected:
  ~IChannelTuneRequest() = default;
};

// A viewer's channel 7.1 is Channel 7 with MinorChannel 1. The physical channel that is really
// tuned is a separate number, on IATSCLocator.
struct IATSCChannelTuneRequest : IChannelTuneRequest {
  virtual HRESULT get_MinorChannel(LONG* channel) = 0;
  virtual HRESULT put_MinorChannel(LONG channel) = 0;

 protected:
  ~IATSCChannelTuneRequest() = default;
};

// These numbers name a service inside a multiplex; where to tune comes from the request's locator.
struct IDVBTuneRequest : ITuneRequest {
  virtual HRESULT get_ONID(LONG* onid) = 0;
  virtual HRESULT put_ONID(LONG onid) = 0;
  virtual HRESULT get_TSID(LONG* tsid) = 0;
  virtual HRESULT put_TSID(LONG tsid) = 0;
  virtual HRESULT get_SID(LONG* sid) = 0;
  virtual HRESULT put_SID(LONG sid) = 0;

 protected:
  ~IDVBTuneRequest() = default;
};

struct ITuner : IUnknown {
  virtual HRESULT get_TuningSpace(ITuningSpace** space) = 0;
  virtual HRESULT put_TuningSpace(ITuningSpace* space) = 0;
  // The tuning spaces the connected device can use (all of the provider's kind when unconnected).
  virtual HRESULT EnumTuningSpaces(IEnumTuningSpaces** enumerator) = 0;
  // Since put_TuneRequest keeps a clone, changing the object passed to it earlier has no effect on
  // the tuner; put the changed request again.
  virtual HRESULT get_TuneRequest(ITuneRequest** request) = 0;
  // Keeps a clone and, when a device is connected, tunes it.
  virtual HRESULT put_TuneRequest(ITuneRequest* request) = 0;
  virtual HRESULT Validate(ITuneRequest* request) = 0;
  // Strength in 0-100 (a negative value when no signal is present).
  virtual HRESULT get_SignalStrength(LONG* strength) = 0;
  virtual HRESULT TriggerSignalEvents(LONG intervalMs) = 0;

 protected:
  ~ITuner() = default;
};

COM_INTERFACE(ITuningSpace, IID_ITuningSpace);
// The third argument repeats the direct base from the declaration above, so a change of base has
// to be made in both places.
COM_INTERFACE_BASE(IDVBTuningSpace, IID_IDVBTuningSpace, ITuningSpace);
COM_INTERFACE_BASE(IDVBTuningSpace2, IID_IDVBTuningSpace2, IDVBTuningSpace);
COM_INTERFACE_BASE(IDVBSTuningSpace, IID_IDVBSTuningSpace, IDVBTuningSpace2);
COM_INTERFACE_BASE(IATSCTuningSpace, IID_IATSCTuningSpace, ITuningSpace);
COM_INTERFACE(IEnumTuningSpaces, IID_IEnumTuningSpaces);
COM_INTERFACE(ITuningSpaceContainer, IID_ITuningSpaceContainer);
COM_INTERFACE(ILocator, IID_ILocator);
COM_INTERFACE_BASE(IDigitalLocator, IID_IDigitalLocator, ILocator);
COM_INTERFACE_BASE(IATSCLocator, IID_IATSCLocator, IDigitalLocator);
COM_INTERFACE_BASE(IDVBTLocator, IID_IDVBTLocator, IDigitalLocator);
COM_INTERFACE_BASE(IDVBSLocator, IID_IDVBSLocator, IDigitalLocator);
COM_INTERFACE_BASE(IDVBCLocator, IID_IDVBCLocator, IDigitalLocator);
COM_INTERFACE(ITuneRequest, IID_ITuneRequest);
COM_INTERFACE_BASE(IChannelTuneRequest, IID_IChannelTuneRequest, ITuneRequest);
COM_INTERFACE_BASE(IATSCChannelTuneRequest, IID_IATSCChannelTuneRequest, IChannelTuneRequest);
COM_INTERFACE_BASE(IDVBTuneRequest, IID_IDVBTuneRequest, ITuneRequest);
COM_INTERFACE(ITuner, IID_ITuner);

CORVEXA_EXPORT_END
