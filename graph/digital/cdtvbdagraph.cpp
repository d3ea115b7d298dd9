/*
 * Builds and controls the front end of a digital TV graph on Microsoft's BDA interfaces: a network
 * provider, an optional separate tuner filter and the capture device. BuildFrontEnd drives the
 * work. It creates the provider for the network type, finds or creates a tuning space, makes a
 * placeholder tune request, connects the filters, then has the transport chain built and collects
 * the control node interfaces. The Create...TuneRequest methods build requests that PutTuneRequest
 * submits, which needs the tuner interface a build leaves in m_spTuner. The node accessors work on
 * the separate tuner filter when the build found one, and otherwise on the device filter.
 * TearDownFrontEnd drops these references before the base class tears down its part.
 */
#include "graph/digital/cdtvbdagraph.h"

#include <string>
#include <vector>

#include "platform/bda/bda_types.h"
#include "platform/bda/bda_uuids.h"
#include "platform/com/combase.h"
#include "platform/com/oleauto.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/utf.h"

namespace {

// Folds a null filter and a failed lookup into one null result, so callers need only test the
// pointer.
ComPtr<IPin> PinAt(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
  ComPtr<IPin> pin;
  if (!filter || FAILED(CBaseGraph::GetPin(filter, direction, index, &pin))) return nullptr;
  return pin;
}

// Takes the setter as a member pointer so that one helper serves the ITuningSpace text properties.
// The setter's result is ignored.
void PutText(ITuningSpace* space, HRESULT (ITuningSpace::*put)(BSTR), const char16_t* text) {
  BSTR value = SysAllocString(text);
  (space->*put)(value);
  // A BSTR passed as an input argument still belongs to the caller under COM rules, so it is freed
  // here.
  SysFreeString(value);
}

// Works only on requests that offer IDVBTuneRequest; others give E_FAIL. The results of the
// individual setters are not checked.
HRESULT PutDVBIds(ITuneRequest* created, LONG onid, LONG tsid, LONG sid) {
  ComPtr<IDVBTuneRequest> dvbRequest = ComPtr<ITuneRequest>(created).As<IDVBTuneRequest>();
  if (!dvbRequest) return E_FAIL;
  dvbRequest->put_ONID(onid);
  dvbRequest->put_TSID(tsid);
  dvbRequest->put_SID(sid);
  return S_OK;
}

// The cast to void** hides the type from the compiler, so iid must be the interface id of Locator.
// A mismatched pair would compile and hand back a pointer of the wrong type.
template <class Locator>
HRESULT CreateLocator(REFCLSID clsid, REFIID iid, Locator** locator) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, reinterpret_cast<void**>(locator));
}

// Takes plain LONGs so that callers can pass -1, which is the "not set" value in these BDA
// enumerations.
void PutCoding(ILocator* locator, LONG innerFec, LONG innerFecRate, LONG modulation, LONG outerFec,
               LONG outerFecRate) {
  locator->put_InnerFEC(static_cast<FECMethod>(innerFec));
  locator->put_InnerFECRate(static_cast<BinaryConvolutionCodeRate>(innerFecRate));
  locator->put_Modulation(static_cast<ModulationType>(modulation));
  locator->put_OuterFEC(static_cast<FECMethod>(outerFec));
  locator->put_OuterFECRate(static_cast<BinaryConvolutionCodeRate>(outerFecRate));
}

HRESULT SystemTuningSpaces(ITuningSpaceContainer** container) {
  return CoCreateInstance(CLSID_SystemTuningSpaces, nullptr, CLSCTX_INPROC_SERVER, IID_ITuningSpaceContainer,
                          reinterpret_cast<void**>(container));
}

// Sets the four texts that both tuning space creators need. uniqueName is the key FindTuningSpace
// later searches by, so it must match the name used for the lookup.
void NameSpace(ITuningSpace* space, const char16_t* uniqueName, const char16_t* networkType,
               const char16_t* friendlyName) {
  PutText(space, &ITuningSpace::put_FrequencyMapping, u"-1");
  PutText(space, &ITuningSpace::put_UniqueName, uniqueName);
  PutText(space, &ITuningSpace::put_NetworkType, networkType);
  PutText(space, &ITuningSpace::put_FriendlyName, friendlyName);
}

// Adds a new space to the system's spaces and hands back a copy of it.
HRESULT StoreSpace(ITuningSpace* space, ITuningSpace** clone) {
  ComPtr<ITuningSpaceContainer> container;
  HRESULT hr = SystemTuningSpaces(&container);
  if (FAILED(hr)) return hr;
  VARIANT index;
  VariantInit(&index);
  // The index Add returns is not kept, because the space is found again by its unique name.
  if (FAILED(hr = container->Add(space, &index))) return hr;
  return space->Clone(clone);
}

// Last step of the request creators: attaches the locator, then gives the caller the reference
// through Detach. Since *request is written only here, a creator that fails earlier leaves the
// caller's pointer untouched.
HRESULT HandOver(ComPtr<ITuneRequest>& created, ILocator* locator, ITuneRequest** request) {
  created->put_Locator(locator);
  *request = created.Detach();
  return S_OK;
}

// The locator of a tune request, with the values every kind of locator carries.
HRESULT ReadLocator(ITuneRequest* request, LONG* frequency, LONG* modulation, ComPtr<ILocator>& locator) {
  HRESULT hr = request->get_Locator(&locator);
  // A request can report success and still have no locator, which is turned into E_FAIL so that
  // callers may use the locator unchecked after success.
  if (FAILED(hr) || !locator) return FAILED(hr) ? hr : E_FAIL;
  if (frequency) locator->get_CarrierFrequency(frequency);
  if (modulation) {
    // Read through a variable of the enumeration type because the caller's pointer is a LONG*. If
    // the getter fails without writing, the caller receives BDA_MOD_NOT_SET.
    ModulationType value = BDA_MOD_NOT_SET;
    locator->get_Modulation(&value);
    *modulation = value;
  }
  return S_OK;
}

}  // namespace

// The call is qualified because virtual dispatch does not reach further derived classes during
// destruction; this class's own teardown is the one that runs.
CDTVBDAGraph::~CDTVBDAGraph() { CDTVBDAGraph::TearDownFrontEnd(); }

// Only stores the choice; a front end that is already built does not change. The range check
// relies on kNetworkGeneric being the lowest and kNetworkDVBC the highest of the network
// constants.
HRESULT CDTVBDAGraph::SetNetworkType(LONG type) {
  if (type < kNetworkGeneric || type > kNetworkDVBC) return E_INVALIDARG;
  m_nNetworkType.store(type);
  return S_OK;
}

// Resetting an empty pointer does nothing, so this part works after a partial build and when
// called twice. The node interfaces, tuner and filters are let go before the base class runs, so
// this class holds no references to them by then.
HRESULT CDTVBDAGraph::TearDownFrontEnd() {
  for (int node = 0; node < 2; ++node) {
    m_spLNBInfo[node].Reset();
    m_spDemodulator[node].Reset();
    m_spSignalStatistics[node].Reset();
    m_spFrequencyFilter[node].Reset();
  }
  m_spTopology.Reset();
  m_spTuneRequest.Reset();
  m_spTuner.Reset();
  m_spTuningSpace.Reset();
  m_spTunerFilter.Reset();
  m_spNetworkProvider.Reset();
  return CDTVBaseGraph::TearDownFrontEnd();
}

// Drops the old provider first, so that after a failure the member is empty. That lets
// BuildFrontEnd call it again with a second class id.
HRESULT CDTVBDAGraph::CreateProvider(REFCLSID clsid) {
  m_spNetworkProvider.Reset();
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reinterpret_cast<void**>(&m_spNetworkProvider));
}

// ---- Tuning spaces ----

HRESULT CDTVBDAGraph::FindTuningSpace(const char16_t* uniqueName) {
  ComPtr<ITuningSpaceContainer> container;
  HRESULT hr = SystemTuningSpaces(&container);
  if (FAILED(hr)) return hr;
  ComPtr<IEnumTuningSpaces> spaces;
  if (FAILED(hr = container->get_EnumTuningSpaces(&spaces))) return hr;
  ComPtr<ITuningSpace> space;
  // Next gives S_FALSE at the end of the list, which SUCCEEDED would accept, so the test is for
  // S_OK itself.
  while (spaces->Next(1, &space, nullptr) == S_OK) {
    BSTR name = nullptr;
    bool same = SUCCEEDED(space->get_UniqueName(&name)) && name && std::u16string(name) == uniqueName;
    // Freed on every pass, match or not; SysFreeString accepts null, which covers a failed
    // get_UniqueName.
    SysFreeString(name);
    if (same) {
      m_spTuningSpace.Reset();
      // A clone, so that later changes, such as the oscillator values CreateDVBSTuneRequest
      // writes, stay in this graph's copy.
      return space->Clone(&m_spTuningSpace);
    }
  }
  return E_FAIL;
}

// Creates a terrestrial space with a default locator whose fields are mostly "not set", adds it to
// the system's spaces and returns a clone. The real tuning values come later with each tune
// request.
HRESULT CDTVBDAGraph::CreateDVBTTuningSpace(const char16_t* uniqueName, ITuningSpace** clone) {
  if (!clone) return E_POINTER;
  ComPtr<IDVBTuningSpace> space;
  HRESULT hr = CoCreateInstance(CLSID_DVBTuningSpace, nullptr, CLSCTX_INPROC_SERVER, IID_IDVBTuningSpace,
                                reinterpret_cast<void**>(&space));
  if (FAILED(hr)) return hr;
  NameSpace(space.Get(), uniqueName, u"{216C62DF-6D7F-4e9a-8571-05F14EDB766A}", u"UK DVBT");
  space->put_SystemType(DVB_Terrestrial);
  ComPtr<IDVBTLocator> locator;
  // The default locator is optional here: if it cannot be created, the space is stored without
  // one.
  if (SUCCEEDED(CreateLocator(CLSID_DVBTLocator, IID_IDVBTLocator, &locator))) {
    locator->put_CarrierFrequency(m_nPlaceholderFrequency);
    locator->put_Bandwidth(-1);
    locator->put_LPInnerFEC(BDA_FEC_METHOD_NOT_SET);
    locator->put_LPInnerFECRate(BDA_BCC_RATE_NOT_SET);
    locator->put_HAlpha(BDA_HALPHA_NOT_SET);
    locator->put_Guard(BDA_GUARD_NOT_SET);
    locator->put_Mode(BDA_XMIT_MODE_NOT_SET);
    locator->put_OtherFrequencyInUse(VARIANT_FALSE);
    PutCoding(locator.Get(), BDA_FEC_METHOD_NOT_SET, BDA_BCC_RATE_NOT_SET, BDA_MOD_NOT_SET, BDA_FEC_METHOD_NOT_SET,
              BDA_BCC_RATE_NOT_SET);
    locator->put_SymbolRate(-1);
    space->put_DefaultLocator(locator.Get());
  }
  return StoreSpace(space.Get(), clone);
}

// Satellite counterpart of CreateDVBTTuningSpace. It also fills the oscillator, switch and input
// range properties, which belong to the space and not to the locator.
HRESULT CDTVBDAGraph::CreateDVBSTuningSpace(const char16_t* uniqueName, ITuningSpace** clone) {
  if (!clone) return E_POINTER;
  ComPtr<IDVBSTuningSpace> space;
  HRESULT hr = CoCreateInstance(CLSID_DVBSTuningSpace, nullptr, CLSCTX_INPROC_SERVER, IID_IDVBSTuningSpace,
                                reinterpret_cast<void**>(&space));
  if (FAILED(hr)) return hr;
  NameSpace(space.Get(), uniqueName, u"{FA4B375A-45B4-4D45-8440-263957B11623}", u"T-DVBS");
  space->put_SystemType(DVB_Satellite);
  BSTR range = SysAllocString(u"-1");
  space->put_InputRange(range);
  SysFreeString(range);
  // Set to -1 here; CreateDVBSTuneRequest overwrites these three on the space it is given.
  space->put_LowOscillator(-1);
  space->put_HighOscillator(-1);
  space->put_LNBSwitch(-1);
  space->put_SpectralInversion(BDA_SPECTRAL_INVERSION_NOT_SET);
  ComPtr<IDVBSLocator> locator;
  if (SUCCEEDED(CreateLocator(CLSID_DVBSLocator, IID_IDVBSLocator, &locator))) {
    locator->put_CarrierFrequency(m_nPlaceholderFrequency);
    PutCoding(locator.Get(), BDA_FEC_METHOD_NOT_SET, BDA_BCC_RATE_NOT_SET, BDA_MOD_NOT_SET, BDA_FEC_METHOD_NOT_SET,
              BDA_BCC_RATE_NOT_SET);
    locator->put_SymbolRate(-1);
    locator->put_Azimuth(-1);
    locator->put_Elevation(-1);
    locator->put_OrbitalPosition(-1);
    locator->put_SignalPolarisation(BDA_POLARISATION_NOT_SET);
    locator->put_WestPosition(VARIANT_FALSE);
    space->put_DefaultLocator(locator.Get());
  }
  return StoreSpace(space.Get(), clone);
}

// Looks first, so the system's list gets a new space only when no space of that name could be
// found and cloned. Either way success leaves a clone in m_spTuningSpace. The satellite flag
// matters only when a space has to be created.
HRESULT CDTVBDAGraph::FindOrCreateSpace(const char16_t* uniqueName, bool satellite) {
  if (SUCCEEDED(FindTuningSpace(uniqueName))) return S_OK;
  ComPtr<ITuningSpace> clone;
  HRESULT hr = satellite ? CreateDVBSTuningSpace(uniqueName, &clone) : CreateDVBTTuningSpace(uniqueName, &clone);
  if (FAILED(hr)) return hr;
  m_spTuningSpace = clone;
  return S_OK;
}

// ---- Tune requests ----

HRESULT CDTVBDAGraph::CreateDVBTTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG frequency,
                                            LONG bandwidth, LONG symbolRate, LONG onid, LONG tsid, LONG sid,
                                            LONG innerFec, LONG innerFecRate, LONG modulation, LONG outerFec,
                                            LONG outerFecRate, LONG mode) {
  if (!space || !request) return E_POINTER;
  ComPtr<IDVBTuningSpace> dvb;
  // Doubles as the check of the space's kind: a space without the DVB interface, such as an ATSC
  // one, fails here before anything is created.
  HRESULT hr = ComPtr<ITuningSpace>(space).QueryInterface(&dvb);
  if (FAILED(hr)) return hr;
  ComPtr<ITuneRequest> created;
  if (FAILED(hr = dvb->CreateTuneRequest(&created))) return hr;
  if (FAILED(hr = PutDVBIds(created.Get(), onid, tsid, sid))) return hr;
  ComPtr<IDVBTLocator> locator;
  if (FAILED(hr = CreateLocator(CLSID_DVBTLocator, IID_IDVBTLocator, &locator))) return hr;
  locator->put_CarrierFrequency(frequency);
  locator->put_Bandwidth(bandwidth);
  locator->put_SymbolRate(symbolRate);
  PutCoding(locator.Get(), innerFec, innerFecRate, modulation, outerFec, outerFecRate);
  locator->put_Mode(static_cast<TransmissionMode>(mode));
  return HandOver(created, locator.Get(), request);
}

// Cable requests use the general DVB tuning space interface, so only the locator is specific to
// cable. The three ids and the error correction values are passed as -1, leaving frequency, symbol
// rate and modulation as the values that count.
HRESULT CDTVBDAGraph::CreateDVBCTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG frequency,
                                            LONG symbolRate, LONG modulation) {
  if (!space || !request) return E_POINTER;
  ComPtr<IDVBTuningSpace> dvb;
  HRESULT hr = ComPtr<ITuningSpace>(space).QueryInterface(&dvb);
  if (FAILED(hr)) return hr;
  ComPtr<ITuneRequest> created;
  if (FAILED(hr = dvb->CreateTuneRequest(&created))) return hr;
  if (FAILED(hr = PutDVBIds(created.Get(), -1, -1, -1))) return hr;
  ComPtr<IDVBCLocator> locator;
  if (FAILED(hr = CreateLocator(CLSID_DVBCLocator, IID_IDVBCLocator, &locator))) return hr;
  locator->put_CarrierFrequency(frequency);
  locator->put_SymbolRate(symbolRate);
  PutCoding(locator.Get(), -1, -1, modulation, -1, -1);
  return HandOver(created, locator.Get(), request);
}

// Besides building a request, this changes the tuning space passed in: the oscillator and switch
// values are written to it and remain there after the call.
HRESULT CDTVBDAGraph::CreateDVBSTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG frequency,
                                            LONG symbolRate, LONG polarisation, LONG lowOscillator,
                                            LONG highOscillator, LONG lnbSwitch, LONG onid, LONG tsid, LONG sid,
                                            LONG azimuth, LONG elevation, LONG orbitalPosition, LONG westPosition,
                                            LONG innerFec, LONG innerFecRate, LONG modulation, LONG outerFec,
                                            LONG outerFecRate) {
  if (!space || !request) return E_POINTER;
  ComPtr<IDVBSTuningSpace> dvbs;
  HRESULT hr = ComPtr<ITuningSpace>(space).QueryInterface(&dvbs);
  if (FAILED(hr)) return hr;
  // Written before CreateTuneRequest so that the request is made from a space that already holds
  // the new values.
  dvbs->put_LowOscillator(lowOscillator);
  dvbs->put_HighOscillator(highOscillator);
  dvbs->put_LNBSwitch(lnbSwitch);
  ComPtr<ITuneRequest> created;
  if (FAILED(hr = dvbs->CreateTuneRequest(&created))) return hr;
  if (FAILED(hr = PutDVBIds(created.Get(), onid, tsid, sid))) return hr;
  ComPtr<IDVBSLocator> locator;
  if (FAILED(hr = CreateLocator(CLSID_DVBSLocator, IID_IDVBSLocator, &locator))) return hr;
  locator->put_CarrierFrequency(frequency);
  PutCoding(locator.Get(), innerFec, innerFecRate, modulation, outerFec, outerFecRate);
  locator->put_SymbolRate(symbolRate);
  locator->put_Azimuth(azimuth);
  locator->put_Elevation(elevation);
  locator->put_OrbitalPosition(orbitalPosition);
  locator->put_SignalPolarisation(static_cast<Polarisation>(polarisation));
  // COM's VARIANT_TRUE is -1, not 1, so any nonzero input is mapped: westPosition 1 becomes -1,
  // and 0 becomes VARIANT_FALSE.
  locator->put_WestPosition(westPosition ? VARIANT_TRUE : VARIANT_FALSE);
  return HandOver(created, locator.Get(), request);
}

// The virtual channel numbers go on the request, while the physical channel and modulation go on
// its locator.
HRESULT CDTVBDAGraph::CreateATSCTuneRequest(ITuningSpace* space, ITuneRequest** request, LONG physicalChannel,
                                            LONG channel, LONG minorChannel, LONG modulation) {
  if (!space || !request) return E_POINTER;
  ComPtr<IATSCTuningSpace> atsc;
  HRESULT hr = ComPtr<ITuningSpace>(space).QueryInterface(&atsc);
  if (FAILED(hr)) return hr;
  ComPtr<ITuneRequest> created;
  if (FAILED(hr = atsc->CreateTuneRequest(&created))) return hr;
  ComPtr<IATSCChannelTuneRequest> channelRequest = created.As<IATSCChannelTuneRequest>();
  if (!channelRequest) return E_FAIL;
  channelRequest->put_Channel(channel);
  channelRequest->put_MinorChannel(minorChannel);
  ComPtr<IATSCLocator> locator;
  if (FAILED(hr = CreateLocator(CLSID_ATSCLocator, IID_IATSCLocator, &locator))) return hr;
  locator->put_PhysicalChannel(physicalChannel);
  // With -1 the setter is skipped altogether, so a new locator keeps its own initial modulation.
  if (modulation != -1) locator->put_Modulation(static_cast<ModulationType>(modulation));
  return HandOver(created, locator.Get(), request);
}

// Reads back the values of any request that offers IDVBTuneRequest. Null output pointers are
// skipped. The ids are read before the locator, so they may be filled even when a missing locator
// makes the call fail. S_OK does not show that each single getter succeeded.
HRESULT CDTVBDAGraph::GetDVBTTuneValues(ITuneRequest* request, LONG* onid, LONG* tsid, LONG* sid, LONG* frequency,
                                        LONG* bandwidth, LONG* symbolRate, LONG* modulation) {
  if (!request) return E_POINTER;
  ComPtr<IDVBTuneRequest> dvb = ComPtr<ITuneRequest>(request).As<IDVBTuneRequest>();
  if (!dvb) return E_NOINTERFACE;
  if (onid) dvb->get_ONID(onid);
  if (tsid) dvb->get_TSID(tsid);
  if (sid) dvb->get_SID(sid);
  ComPtr<ILocator> locator;
  if (HRESULT hr = ReadLocator(request, frequency, modulation, locator); FAILED(hr)) return hr;
  if (symbolRate) locator->get_SymbolRate(symbolRate);
  if (bandwidth) {
    // Bandwidth exists only on a terrestrial locator; for other kinds the caller's variable is
    // left as it was, so it should be initialised before the call.
    if (auto t = locator.As<IDVBTLocator>()) t->get_Bandwidth(bandwidth);
  }
  return S_OK;
}

// Follows the same pattern as GetDVBTTuneValues: null outputs are skipped, and the channel numbers
// are read before the locator is needed.
HRESULT CDTVBDAGraph::GetATSCTuneValues(ITuneRequest* request, LONG* major, LONG* minor, LONG* physical,
                                        LONG* frequency, LONG* modulation) {
  if (!request) return E_POINTER;
  ComPtr<IATSCChannelTuneRequest> atsc = ComPtr<ITuneRequest>(request).As<IATSCChannelTuneRequest>();
  if (!atsc) return E_NOINTERFACE;
  if (major) atsc->get_Channel(major);
  if (minor) atsc->get_MinorChannel(minor);
  ComPtr<ILocator> locator;
  if (HRESULT hr = ReadLocator(request, frequency, modulation, locator); FAILED(hr)) return hr;
  if (physical) {
    // Left unwritten when the locator is not an ATSC one, still with S_OK.
    if (auto a = locator.As<IATSCLocator>()) a->get_PhysicalChannel(physical);
  }
  return S_OK;
}

// Needs m_spTuner, which BuildFrontEnd obtains from the provider; before that the result is
// E_POINTER, the same as for a null request. The request is not stored in m_spTuneRequest.
HRESULT CDTVBDAGraph::PutTuneRequest(ITuneRequest* request) {
  if (!m_spTuner || !request) return E_POINTER;
  return m_spTuner->put_TuneRequest(request);
}

// Makes a stand-by request from m_spTuningSpace, so the space must be selected first. The old
// request is dropped at the start, and for types without a case here the member stays empty and
// the result is S_OK.
HRESULT CDTVBDAGraph::PlaceholderRequest(LONG type) {
  m_spTuneRequest.Reset();
  switch (type) {
    case kNetworkATSC:
      // 46 is the physical channel; the -1 values are channel, minor channel and modulation, so
      // the modulation setter is skipped.
      return CreateATSCTuneRequest(m_spTuningSpace.Get(), &m_spTuneRequest, 46, -1, -1, -1);
    case kNetworkDVBT:
      // In parameter order: bandwidth 6, symbol rate 6, then 9 for each of the three ids, and -1
      // for the coding values and mode.
      return CreateDVBTTuneRequest(m_spTuningSpace.Get(), &m_spTuneRequest, m_nPlaceholderFrequency, 6, 6, 9, 9, 9, -1,
                                   -1, -1, -1, -1, -1);
    case kNetworkDVBS:
      return CreateDVBSTuneRequest(m_spTuningSpace.Get(), &m_spTuneRequest, m_nPlaceholderFrequency, -1, -1, 9, 9, 9,
                                   -1, -1, -1, -1, -1, -1, 0, -1, -1, -1, -1, -1);
    default:
      return S_OK;
  }
}

// ---- Building ----

HRESULT CDTVBDAGraph::ConnectProviderToDevice(const char* deviceName) {
  ComPtr<IPin> providerOut = PinAt(m_spNetworkProvider.Get(), PINDIR_OUTPUT, 0);
  ComPtr<IPin> deviceIn = PinAt(m_spDeviceFilter.Get(), PINDIR_INPUT, 0);
  if (providerOut && deviceIn && SUCCEEDED(m_pGraphBuilder->ConnectDirect(providerOut.Get(), deviceIn.Get(), nullptr)))
    return S_OK;
  // A separate tuner filter between provider and device.
  ComPtr<ICreateDevEnum> devices;
  if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                              reinterpret_cast<void**>(&devices))))
    return E_FAIL;
  ComPtr<IEnumMoniker> monikers;
  // An empty category gives S_FALSE and no enumerator, so anything other than S_OK ends the
  // search.
  if (devices->CreateClassEnumerator(KSCATEGORY_BDA_NETWORK_TUNER, &monikers, 0) != S_OK) return E_FAIL;
  const std::u16string device = Utf8ToUtf16(deviceName);
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT value;
    VariantInit(&value);
    std::u16string name;
    // The name is copied into a string because VariantClear frees the BSTR next.
    if (bag && SUCCEEDED(bag->Read(u"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR) name = value.bstrVal;
    VariantClear(&value);
    // The capture device itself may be listed in this category, and the two named filters are
    // passed over as well, so none of them is tried as the tuner.
    if (name == device || name == u"BDA MPE Filter" || name == u"BDA Slip De-Framer") continue;
    m_spTunerFilter.Reset();
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&m_spTunerFilter))))
      continue;
    // A filter has to be in the graph before its pins can be connected, so each candidate is added
    // first and removed again if it does not fit.
    if (FAILED(m_pGraphBuilder->AddFilter(m_spTunerFilter.Get(), name.c_str()))) {
      m_spTunerFilter.Reset();
      continue;
    }
    ComPtr<IPin> tunerIn = PinAt(m_spTunerFilter.Get(), PINDIR_INPUT, 0);
    ComPtr<IPin> tunerOut = PinAt(m_spTunerFilter.Get(), PINDIR_OUTPUT, 0);
    if (providerOut && tunerIn && tunerOut && deviceIn &&
        SUCCEEDED(m_pGraphBuilder->ConnectDirect(providerOut.Get(), tunerIn.Get(), nullptr)) &&
        SUCCEEDED(m_pGraphBuilder->ConnectDirect(tunerOut.Get(), deviceIn.Get(), nullptr)))
      return S_OK;
    // Also undoes half a connection: if provider to tuner worked but tuner to device failed,
    // removing the filter disconnects the provider's pin so the next candidate can use it.
    m_pGraphBuilder->RemoveFilter(m_spTunerFilter.Get());
    m_spTunerFilter.Reset();
  }
  return E_FAIL;
}

// The steps depend on their order: provider, tuning space, placeholder request, filter connection,
// transport chain, control nodes. An error return leaves the members filled so far in place until
// TearDownFrontEnd releases them.
HRESULT CDTVBDAGraph::BuildFrontEnd(IUnknown* deviceFilter, const char* deviceName) {
  HRESULT hr = CDTVBaseGraph::BuildFrontEnd(deviceFilter, deviceName);
  if (FAILED(hr)) return hr;
  const LONG type = NetworkType();
  switch (type) {
    case kNetworkATSC:
      // The general provider is tried first, and the ATSC one only if that fails. Only the second
      // failure is returned.
      if (FAILED(CreateProvider(CLSID_NetworkProvider)) && FAILED(hr = CreateProvider(CLSID_ATSCNetworkProvider)))
        return hr;
      // The ATSC space must already exist on the system; unlike the DVB cases, none is created.
      if (FAILED(hr = FindTuningSpace(u"ATSC"))) return hr;
      break;
    case kNetworkDVBT:
      if (FAILED(hr = CreateProvider(CLSID_DVBTNetworkProvider))) return hr;
      if (FAILED(hr = FindOrCreateSpace(u"MYDVBT", false))) return hr;
      break;
    case kNetworkDVBS:
      if (FAILED(hr = CreateProvider(CLSID_DVBSNetworkProvider))) return hr;
      if (FAILED(hr = FindOrCreateSpace(u"MYDVBS", true))) return hr;
      break;
    case kNetworkDVBC:
      // Cable cannot be chosen directly, but the detection for the generic type further down can
      // still arrive at it.
      return E_NOTIMPL;
    case kNetworkGeneric:
      if (FAILED(hr = CreateProvider(CLSID_NetworkProvider))) return hr;
      break;
    default:
      return E_FAIL;
  }
  // The generic type has no tuning space at this point, so its request is made after detection.
  if (type != kNetworkGeneric && FAILED(hr = PlaceholderRequest(type))) return hr;
  if (FAILED(hr = m_pGraphBuilder->AddFilter(m_spNetworkProvider.Get(), u"Network Provider"))) return hr;
  if (FAILED(hr = m_spNetworkProvider.QueryInterface(&m_spTuner))) return hr;
  if (type == kNetworkDVBT || type == kNetworkDVBS) {
    // A failed first attempt is repeated once, and only the second result can end the build. When
    // the first succeeds, the && stops and no second call is made.
    if (FAILED(m_spTuner->put_TuneRequest(m_spTuneRequest.Get())) &&
        FAILED(hr = m_spTuner->put_TuneRequest(m_spTuneRequest.Get())))
      return hr;
  }
  if (FAILED(hr = ConnectProviderToDevice(deviceName))) return hr;
  // Generic case: the network type is worked out from the tuning spaces that the connected
  // provider lists, then the matching space and placeholder request are set up as in the fixed
  // cases.
  if (type == kNetworkGeneric) {
    if (FAILED(hr = FindOrCreateSpace(u"MYDVBS", true))) return hr;
    ComPtr<IEnumTuningSpaces> spaces;
    if (FAILED(hr = m_spTuner->EnumTuningSpaces(&spaces)) || !spaces) return FAILED(hr) ? hr : E_FAIL;
    ComPtr<ITuningSpace> space;
    LONG found = kNetworkGeneric;
    // Looks at five spaces at most and stops at the first known type. If the first space has an
    // unknown type and the second is ATSC, the loop ends with i at 2 and does not fetch a third,
    // since found is tested before Next. A space whose type cannot be read still counts towards
    // the five.
    for (int i = 0; i < 5 && found == kNetworkGeneric && spaces->Next(1, &space, nullptr) == S_OK; ++i) {
      GUID network{};
      if (FAILED(space->get__NetworkType(&network))) continue;
      // A tuning space reports its network type as the class id of its provider, so the two can be
      // compared directly.
      if (network == CLSID_DVBTNetworkProvider)
        found = kNetworkDVBT;
      else if (network == CLSID_DVBCNetworkProvider)
        found = kNetworkDVBC;
      else if (network == CLSID_DVBSNetworkProvider)
        found = kNetworkDVBS;
      else if (network == CLSID_ATSCNetworkProvider)
        found = kNetworkATSC;
    }
    if (found == kNetworkGeneric) return E_FAIL;
    // Replaces the generic setting with the detected one, while the local type keeps its old value
    // for the rest of this call.
    m_nNetworkType.store(found);
    if (found == kNetworkATSC)
      hr = FindTuningSpace(u"ATSC");
    else if (found == kNetworkDVBT)
      hr = FindOrCreateSpace(u"MYDVBT", false);
    else if (found == kNetworkDVBS)
      hr = FindOrCreateSpace(u"MYDVBS", true);
    if (FAILED(hr)) return hr;
    if (found != kNetworkDVBC && FAILED(hr = PlaceholderRequest(found))) return hr;
  }
  ComPtr<IPin> transport;
  // Drivers may label the transport output with either subtype, so the BDA one is tried first and
  // the general MPEG-2 one second. Only the second lookup's error is returned.
  if (FAILED(CBaseGraph::GetPinByMediaType(m_spDeviceFilter.Get(), PINDIR_OUTPUT, &MEDIATYPE_Stream,
                                           &KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT, TRUE, &transport)) &&
      FAILED(hr = CBaseGraph::GetPinByMediaType(m_spDeviceFilter.Get(), PINDIR_OUTPUT, &MEDIATYPE_Stream,
                                                &MEDIASUBTYPE_MPEG2_TRANSPORT, TRUE, &transport)))
    return hr;
  // Kept in its own variable and returned at the end, so that a success code other than S_OK still
  // reaches the caller.
  HRESULT chain = BuildTransportChain(transport.Get());
  if (FAILED(chain)) return chain;
  IBaseFilter* topologyFilter = m_spTunerFilter ? m_spTunerFilter.Get() : m_spDeviceFilter.Get();
  // From here on nothing can fail the build: without a topology or a node, the matching pointers
  // stay empty and their users must test for that.
  if (SUCCEEDED(ComPtr<IBaseFilter>(topologyFilter).QueryInterface(&m_spTopology))) {
    // The node is asked for with both pin orders: slot 0 uses pins 0 and 1, slot 1 uses pins 1 and
    // 0. One slot may stay empty.
    const ULONG pins[2][2] = {{0, 1}, {1, 0}};
    for (int n = 0; n < 2; ++n) {
      ComPtr<IUnknown> node;
      if (FAILED(m_spTopology->GetControlNode(pins[n][0], pins[n][1], 0, &node)) || !node) continue;
      // One node may offer several of these interfaces; those it lacks become null.
      m_spFrequencyFilter[n] = node.As<IBDA_FrequencyFilter>();
      m_spSignalStatistics[n] = node.As<IBDA_SignalStatistics>();
      m_spDemodulator[n] = node.As<IBDA_DigitalDemodulator>();
      m_spLNBInfo[n] = node.As<IBDA_LNBInfo>();
    }
  }
  return chain;
}

// ---- Node accessors ----

HRESULT CDTVBDAGraph::SetNodeProperty(REFGUID set, DWORD id, LONG value, bool preferOutputPin) {
  IBaseFilter* filter = m_spTunerFilter ? m_spTunerFilter.Get() : m_spDeviceFilter.Get();
  if (!filter) return S_OK;
  std::vector<ComPtr<IPin>> pins;
  // The output pin is tried ahead of the input pin only when a separate tuner filter exists; the
  // capture device's output is not tried.
  if (preferOutputPin && m_spTunerFilter) pins.push_back(PinAt(filter, PINDIR_OUTPUT, 0));
  pins.push_back(PinAt(filter, PINDIR_INPUT, 0));
  HRESULT hr = S_OK;
  for (auto& pin : pins) {
    if (!pin) continue;
    ComPtr<IKsPropertySet> properties = pin.As<IKsPropertySet>();
    if (!properties) continue;
    DWORD support = 0;
    if (FAILED(properties->QuerySupported(set, id, &support)) || !(support & KSPROPERTY_SUPPORT_SET)) continue;
    BYTE instance[32] = {};
    return properties->Set(set, id, instance, sizeof(instance), &value, sizeof(value));
  }
  return hr;
}

// Asks only the first input pin, also for values that were set through the output pin. No filter
// or an unsupported property gives S_OK with *value untouched, so callers should initialise it.
HRESULT CDTVBDAGraph::GetNodeProperty(REFGUID set, DWORD id, LONG* value) {
  if (!value) return E_POINTER;
  IBaseFilter* filter = m_spTunerFilter ? m_spTunerFilter.Get() : m_spDeviceFilter.Get();
  if (!filter) return S_OK;
  ComPtr<IPin> pin = PinAt(filter, PINDIR_INPUT, 0);
  if (!pin) return E_FAIL;
  ComPtr<IKsPropertySet> properties = pin.As<IKsPropertySet>();
  if (!properties) return E_NOINTERFACE;
  DWORD support = 0;
  if (FAILED(properties->QuerySupported(set, id, &support)) || !(support & KSPROPERTY_SUPPORT_GET)) return S_OK;
  BYTE instance[32] = {};
  DWORD returned = 0;
  return properties->Get(set, id, instance, sizeof(instance), value, sizeof(*value), &returned);
}

// Uses a vendor's own property set. On devices without it, SetNodeProperty skips the call and
// reports S_OK.
HRESULT CDTVBDAGraph::SetTerrestrialDmbTh(LONG v) {
  return SetNodeProperty(KSPROPSETID_CorvexaTerrestrialSystem, KSPROPERTY_CORVEXA_DMBTH, v);
}
HRESULT CDTVBDAGraph::GetTerrestrialDmbTh(LONG* v) {
  return GetNodeProperty(KSPROPSETID_CorvexaTerrestrialSystem, KSPROPERTY_CORVEXA_DMBTH, v);
}
HRESULT CDTVBDAGraph::SetTunerFrequency(LONG v) { return SetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, v); }
HRESULT CDTVBDAGraph::GetTunerFrequency(LONG* v) { return GetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY, v); }
HRESULT CDTVBDAGraph::SetTunerPolarity(LONG v) { return SetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, v); }
HRESULT CDTVBDAGraph::GetTunerPolarity(LONG* v) { return GetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_POLARITY, v); }
HRESULT CDTVBDAGraph::SetTunerRange(LONG v) { return SetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_RANGE, v); }
HRESULT CDTVBDAGraph::GetTunerRange(LONG* v) { return GetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_RANGE, v); }
HRESULT CDTVBDAGraph::SetTunerBandwidth(LONG v) { return SetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, v); }
HRESULT CDTVBDAGraph::GetTunerBandwidth(LONG* v) { return GetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_BANDWIDTH, v); }
HRESULT CDTVBDAGraph::SetFrequencyMultiplier(LONG v) { return SetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, v); }
HRESULT CDTVBDAGraph::GetFrequencyMultiplier(LONG* v) { return GetNodeProperty(KSPROPSETID_BdaFrequencyFilter, KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER, v); }
// The only setter that asks for the tuner's output pin first; if that pin does not support it, the
// input pin is tried.
HRESULT CDTVBDAGraph::SetModulationType(LONG v) { return SetNodeProperty(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_MODULATION_TYPE, v, true); }
HRESULT CDTVBDAGraph::GetModulationType(LONG* v) { return GetNodeProperty(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_MODULATION_TYPE, v); }
HRESULT CDTVBDAGraph::SetSymbolRate(LONG v) { return SetNodeProperty(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, v); }
HRESULT CDTVBDAGraph::GetSymbolRate(LONG* v) { return GetNodeProperty(KSPROPSETID_BdaDigitalDemodulator, KSPROPERTY_BDA_SYMBOL_RATE, v); }

// Stops at the first failure, so earlier values may already be set. An unsupported property counts
// as success and does not stop the sequence.
HRESULT CDTVBDAGraph::SetLNBInfo(LONG low, LONG high, LONG lnbSwitch) {
  HRESULT hr = SetNodeProperty(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND, low);
  if (SUCCEEDED(hr)) hr = SetNodeProperty(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND, high);
  if (SUCCEEDED(hr)) hr = SetNodeProperty(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY, lnbSwitch);
  return hr;
}

// All three pointers are required: a null one gives E_POINTER and ends the sequence, with the
// earlier values already read.
HRESULT CDTVBDAGraph::GetLNBInfo(LONG* low, LONG* high, LONG* lnbSwitch) {
  HRESULT hr = GetNodeProperty(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_LOW_BAND, low);
  if (SUCCEEDED(hr)) hr = GetNodeProperty(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_LOF_HIGH_BAND, high);
  if (SUCCEEDED(hr)) hr = GetNodeProperty(KSPROPSETID_BdaLNBInfo, KSPROPERTY_BDA_LNB_SWITCH_FREQUENCY, lnbSwitch);
  return hr;
}

// Each value is asked for separately and may come from a different node. One that no node can
// supply makes the result E_FAIL, but the others are still filled in. For example, if slot 0 fails
// on the lock state and slot 1 answers, the call can still return S_OK.
HRESULT CDTVBDAGraph::GetSignalStatistics(BOOL* present, BOOL* locked, LONG* strength, LONG* quality) {
  bool missing = false;
  auto ask = [&](auto get, auto* out) {
    // A null output means the caller does not want the value, so it does not count as missing.
    if (!out) return;
    for (auto& node : m_spSignalStatistics) {
      if (node && SUCCEEDED(get(node.Get(), out))) return;
    }
    missing = true;
  };
  ask([](IBDA_SignalStatistics* s, BOOL* out) {
        // The interface writes a one-byte BOOLEAN, while the caller's BOOL is four bytes, so the
        // value goes through a local variable.
        BOOLEAN value = 0;
        HRESULT hr = s->get_SignalPresent(&value);
        *out = value ? TRUE : FALSE;
        return hr;
      },
      present);
  ask([](IBDA_SignalStatistics* s, BOOL* out) {
        BOOLEAN value = 0;
        HRESULT hr = s->get_SignalLocked(&value);
        *out = value ? TRUE : FALSE;
        return hr;
      },
      locked);
  ask([](IBDA_SignalStatistics* s, LONG* out) { return s->get_SignalStrength(out); }, strength);
  ask([](IBDA_SignalStatistics* s, LONG* out) { return s->get_SignalQuality(out); }, quality);
  return missing ? E_FAIL : S_OK;
}
