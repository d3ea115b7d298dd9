/*
 * Keeps a host's tuning space and tune request and forwards tuning to the device filter behind the
 * output pin. The class identifier given at construction doubles as the network type: it decides
 * which spaces are accepted and which media subtype the pin offers. A request is cloned, completed
 * with a carrier if it is an ATSC channel, stored under m_lock and then passed to the connected
 * device outside the lock. The device is looked up through the pin connection on each call, so no
 * pointer to it is kept.
 */
#include "platform/bda/cnetworkprovider.h"

#include "platform/bda/bda_uuids.h"
#include "platform/bda/ctuningspacecontainer.h"
#include "platform/bda/tune_settings.h"

namespace {

// networkType is compared with both the provider's class and the stored spaces; the other fields
// fill the space that is made when no stored one matches.
struct StandardSpace {
  const GUID* networkType;
  TuningSpaceKind kind;
  LONG systemType;
  const char16_t* name;
};

// What a provider offers for a network type no stored space covers.
constexpr StandardSpace kStandardSpaces[] = {
    {&CLSID_DVBTNetworkProvider, TuningSpaceKind::Dvb, DVB_Terrestrial, u"DVB-T"},
    {&CLSID_DVBCNetworkProvider, TuningSpaceKind::Dvb, DVB_Cable, u"DVB-C"},
    {&CLSID_DVBSNetworkProvider, TuningSpaceKind::DvbS, DVB_Satellite, u"DVB-S"},
    {&CLSID_ATSCNetworkProvider, TuningSpaceKind::Atsc, DVB_Terrestrial, u"ATSC"},
};

}  // namespace

// provider_ is a plain back pointer: the provider owns this pin, so it must not hold a reference
// to its owner.
CProviderOutputPin::CProviderOutputPin(CNetworkProvider* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("CProviderOutputPin", filter, lock, phr, u"Antenna Out"), provider_(filter) {}

HRESULT CProviderOutputPin::CheckMediaType(const CMediaType* pmt) {
  // The subtype must be the provider's own class, so a DVB-T provider does not connect with a
  // DVB-C type. S_FALSE is the refusal, so a caller must compare with S_OK rather than use
  // SUCCEEDED.
  return *pmt->Type() == KSDATAFORMAT_TYPE_BDA_ANTENNA && *pmt->Subtype() == provider_->NetworkType() ? S_OK : S_FALSE;
}

HRESULT CProviderOutputPin::GetMediaType(int position, CMediaType* mediaType) {
  if (position < 0) return E_INVALIDARG;
  // Position 0 is the single type offered.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  mediaType->InitMediaType();
  mediaType->SetType(&KSDATAFORMAT_TYPE_BDA_ANTENNA);
  mediaType->SetSubtype(&provider_->NetworkType());
  return S_OK;
}

HRESULT CProviderOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  // Nothing streams over this connection: it only says which device the provider tunes.
  ALLOCATOR_PROPERTIES want = *properties;
  // Only missing values are filled in, because an allocator needs a positive size, count and
  // alignment. A request of all zeros becomes one buffer of 4 bytes with alignment 1; larger
  // wishes of the peer are kept.
  if (want.cbBuffer <= 0) want.cbBuffer = 4;
  if (want.cBuffers <= 0) want.cBuffers = 1;
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(&want, &actual);
}

CNetworkProvider::CNetworkProvider(REFCLSID clsid, IUnknown* outer, HRESULT* phr)
    : CBaseFilter("CNetworkProvider", outer, &m_lock, clsid, phr) {
  HRESULT hr = S_OK;
  output_ = std::make_unique<CProviderOutputPin>(this, &m_lock, &hr);
  // phr is written only on failure, so an error already reported by the base class is not
  // overwritten with success.
  if (phr && FAILED(hr)) *phr = hr;
}

CNetworkProvider::~CNetworkProvider() = default;

// The five factories differ only in the class identifier. This one passes CLSID_NetworkProvider,
// which the checks below treat as accepting every network type.
CUnknown* CNetworkProvider::CreateGeneric(IUnknown* outer, HRESULT* phr) {
  return new CNetworkProvider(CLSID_NetworkProvider, outer, phr);
}
CUnknown* CNetworkProvider::CreateAtsc(IUnknown* outer, HRESULT* phr) {
  return new CNetworkProvider(CLSID_ATSCNetworkProvider, outer, phr);
}
CUnknown* CNetworkProvider::CreateDvbT(IUnknown* outer, HRESULT* phr) {
  return new CNetworkProvider(CLSID_DVBTNetworkProvider, outer, phr);
}
CUnknown* CNetworkProvider::CreateDvbS(IUnknown* outer, HRESULT* phr) {
  return new CNetworkProvider(CLSID_DVBSNetworkProvider, outer, phr);
}
CUnknown* CNetworkProvider::CreateDvbC(IUnknown* outer, HRESULT* phr) {
  return new CNetworkProvider(CLSID_DVBCNetworkProvider, outer, phr);
}

HRESULT CNetworkProvider::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // ITuner is the only interface added here; the rest is left to the base filter.
  if (riid == IID_ITuner) return GetInterface(static_cast<ITuner*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

ComPtr<IBdaTunerDevice> CNetworkProvider::ConnectedDevice() {
  IPin* peer = output_->GetConnected();
  if (!peer) return nullptr;
  PIN_INFO info{};
  if (FAILED(peer->QueryPinInfo(&info)) || !info.pFilter) return nullptr;
  ComPtr<IBaseFilter> filter;
  // QueryPinInfo returns pFilter with a reference added. Attach takes that reference over without
  // adding another, so it is released when filter goes out of scope.
  filter.Attach(info.pFilter);
  // Null as well when the connected filter is not a tuner device, so callers treat that like no
  // connection.
  return filter.As<IBdaTunerDevice>();
}

HRESULT CNetworkProvider::get_TuningSpace(ITuningSpace** space) {
  if (!space) return E_POINTER;
  *space = nullptr;
  CAutoLock lock(&m_lock);
  // No space yet is S_FALSE with a null pointer, so success alone does not mean a space was
  // returned.
  if (!space_) return S_FALSE;
  return space_->Clone(space);
}

HRESULT CNetworkProvider::put_TuningSpace(ITuningSpace* space) {
  CAutoLock lock(&m_lock);
  // Null clears the stored space; the last tune request stays.
  if (!space) {
    space_ = nullptr;
    return S_OK;
  }
  GUID networkType = GUID_NULL;
  space->get__NetworkType(&networkType);
  // If the network type cannot be read it remains GUID_NULL, which a provider for one network
  // refuses. The generic provider skips this check.
  if (m_clsid != CLSID_NetworkProvider && networkType != m_clsid) return E_INVALIDARG;
  ComPtr<ITuningSpace> copy;
  HRESULT hr = space->Clone(&copy);
  // The old space is replaced only once the clone has succeeded. The device is not tuned here.
  if (SUCCEEDED(hr)) space_ = copy;
  return hr;
}

HRESULT CNetworkProvider::EnumTuningSpaces(IEnumTuningSpaces** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  ComPtr<IBdaTunerDevice> device = ConnectedDevice();
  // A space has to suit the provider's class and, if a device is connected, the device too. Only
  // S_OK counts as support; without a device the class alone decides.
  auto usable = [&](const GUID& networkType) {
    if (m_clsid != CLSID_NetworkProvider && networkType != m_clsid) return false;
    return !device || device->SupportsNetworkType(networkType) == S_OK;
  };
  std::vector<ComPtr<CTuningSpace>> spaces;
  for (auto& space : CTuningSpaceContainer::LoadAll())
    if (usable(space->Values().networkType)) spaces.push_back(space);
  // A network the device tunes but no stored space describes still gets a space of its kind.
  for (const auto& standard : kStandardSpaces) {
    // For example, an unconnected generic provider with just a DVB-C space stored returns that one
    // plus new DVB-T, DVB-S and ATSC spaces, four in total. The new ones are only handed out, not
    // stored here.
    if (!usable(*standard.networkType)) continue;
    bool covered = false;
    for (auto& space : spaces) covered |= space->Values().networkType == *standard.networkType;
    if (covered) continue;
    auto space = CTuningSpace::Create(standard.kind);
    space->Values().uniqueName = standard.name;
    space->Values().friendlyName = standard.name;
    space->Values().networkType = *standard.networkType;
    space->Values().systemType = standard.systemType;
    spaces.push_back(space);
  }
  *enumerator = MakeTuningSpaceEnumerator(std::move(spaces)).Detach();
  return S_OK;
}

HRESULT CNetworkProvider::get_TuneRequest(ITuneRequest** request) {
  if (!request) return E_POINTER;
  *request = nullptr;
  CAutoLock lock(&m_lock);
  // Unlike a missing tuning space, a missing request is a failure code.
  if (!request_) return E_FAIL;
  return request_->Clone(request);
}

HRESULT CNetworkProvider::put_TuneRequest(ITuneRequest* request) {
  if (!request) return E_POINTER;
  // Working on a clone keeps the carrier added below out of the caller's own request, and later
  // changes by the caller out of request_.
  ComPtr<ITuneRequest> copy;
  HRESULT hr = request->Clone(&copy);
  if (FAILED(hr)) return hr;
  // An ATSC request by physical channel gets the channel's carrier, so the host reads back the
  // frequency it tuned.
  ComPtr<ILocator> locator;
  if (SUCCEEDED(copy->get_Locator(&locator)) && locator) {
    if (auto atsc = locator.As<IATSCLocator>()) {
      LONG kHz = -1, channel = -1;
      atsc->get_CarrierFrequency(&kHz);
      atsc->get_PhysicalChannel(&channel);
      ModulationType modulation = BDA_MOD_NOT_SET;
      atsc->get_Modulation(&modulation);
      // Channel numbers map to these carriers only for over-the-air ATSC, which uses 8VSB; an
      // unset modulation is taken as air too, while a QAM request is left alone.
      const bool air = modulation == BDA_MOD_NOT_SET || modulation == BDA_MOD_8VSB;
      // A carrier the host supplied wins; -1 and 0 both count as missing. A channel without a
      // positive carrier leaves the request unchanged.
      if (kHz <= 0 && air && AtscAirChannelHz(channel) > 0) {
        // Locators hold kHz, so a carrier of 473000000 Hz would be stored as 473000.
        atsc->put_CarrierFrequency(static_cast<LONG>(AtscAirChannelHz(channel) / 1000));
        copy->put_Locator(locator.Get());
      }
    }
  }
  {
    // The lock covers only the stored state and is released before the device is called, so a slow
    // tune does not block the getters. The request is kept even if the device then rejects it.
    CAutoLock lock(&m_lock);
    request_ = copy;
    ComPtr<ITuningSpace> space;
    // A space carried by the request becomes the current one; a request without one leaves space_
    // as it was.
    if (SUCCEEDED(copy->get_TuningSpace(&space)) && space) space_ = space;
  }
  // Unconnected, the request waits for the device.
  ComPtr<IBdaTunerDevice> device = ConnectedDevice();
  if (!device) return S_OK;
  return device->TuneRequest(copy.Get());
}

HRESULT CNetworkProvider::Validate(ITuneRequest* request) {
  if (!request) return E_POINTER;
  TuneSettings settings;
  // The check is a trial conversion whose settings are thrown away; neither the stored state nor
  // the device is touched.
  return TuneSettingsFromRequest(request, {}, &settings);
}

HRESULT CNetworkProvider::get_SignalStrength(LONG* strength) {
  if (!strength) return E_POINTER;
  ComPtr<IBdaTunerDevice> device = ConnectedDevice();
  // Without a device the call still succeeds and reports -1.
  if (!device) {
    *strength = -1;
    return S_OK;
  }
  return device->get_SignalStrength(strength);
}

HRESULT CNetworkProvider::TriggerSignalEvents(LONG) { return S_OK; }
