#include "platform/bda/bda_classes.h"

#include <memory>
#include <mutex>

#include "platform/bda/bda_uuids.h"
#include "platform/bda/cbdadevicefilter.h"
#include "platform/bda/cnetworkprovider.h"
#include "platform/bda/ctuningspacecontainer.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/bda/virtual_tuner.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/win32/utf.h"

namespace {

const CFactoryTemplate kProviders[] = {
    {u"Microsoft Network Provider", &CLSID_NetworkProvider, CNetworkProvider::CreateGeneric, nullptr, nullptr},
    {u"Microsoft ATSC Network Provider", &CLSID_ATSCNetworkProvider, CNetworkProvider::CreateAtsc, nullptr, nullptr},
    {u"Microsoft DVBT Network Provider", &CLSID_DVBTNetworkProvider, CNetworkProvider::CreateDvbT, nullptr, nullptr},
    {u"Microsoft DVBS Network Provider", &CLSID_DVBSNetworkProvider, CNetworkProvider::CreateDvbS, nullptr, nullptr},
    {u"Microsoft DVBC Network Provider", &CLSID_DVBCNetworkProvider, CNetworkProvider::CreateDvbC, nullptr, nullptr},
};

template <TuningSpaceKind K>
class CTuningSpaceOf : public CTuningSpace {
 public:
  CTuningSpaceOf() : CTuningSpace(K) {}
};

template <LocatorKind K>
class CLocatorOf : public CLocator {
 public:
  CLocatorOf() : CLocator(K) {}
};

template <class T>
HRESULT RegisterFactory(REFCLSID clsid) {
  auto factory = MakeComObject<ComClassFactory<T>>();
  DWORD cookie = 0;
  return CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

std::vector<DeviceEntry> ListVirtualCards() {
  std::vector<DeviceEntry> out;
  VirtualCatalogue catalogue = VirtualCatalogue::LoadDefault();
  for (size_t i = 0; i < catalogue.cards.size(); ++i) {
    const VirtualCard card = catalogue.cards[i];
    const bool paced = catalogue.paced;
    DeviceEntry entry;
    entry.friendlyName = card.name;
    entry.devicePath = u"virtual:" + Utf8ToUtf16(std::to_string(i)) + u":" + card.name;
    entry.create = [card, paced](REFIID riid, void** ppv) -> HRESULT {
      ComPtr<IBaseFilter> filter =
          CreateBdaDeviceFilter(card.name, card.standards, std::make_unique<VirtualTuner>(card, paced));
      if (!filter) return E_OUTOFMEMORY;
      return filter->QueryInterface(riid, ppv);
    };
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

std::vector<DeviceEntry> ListBdaDevices() { return ListVirtualCards(); }

HRESULT RegisterBdaClassObjects() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    auto keep = [](HRESULT hr) {
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    };
    for (const auto& row : kProviders) {
      auto* factory = new CClassFactory(&row);
      factory->AddRef();
      DWORD cookie = 0;
      keep(CoRegisterClassObject(*row.m_ClsID, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
      factory->Release();
    }
    keep(RegisterFactory<CTuningSpaceContainer>(CLSID_SystemTuningSpaces));
    keep(RegisterFactory<CTuningSpaceOf<TuningSpaceKind::Dvb>>(CLSID_DVBTuningSpace));
    keep(RegisterFactory<CTuningSpaceOf<TuningSpaceKind::DvbS>>(CLSID_DVBSTuningSpace));
    keep(RegisterFactory<CTuningSpaceOf<TuningSpaceKind::Atsc>>(CLSID_ATSCTuningSpace));
    keep(RegisterFactory<CLocatorOf<LocatorKind::DvbT>>(CLSID_DVBTLocator));
    keep(RegisterFactory<CLocatorOf<LocatorKind::DvbS>>(CLSID_DVBSLocator));
    keep(RegisterFactory<CLocatorOf<LocatorKind::DvbC>>(CLSID_DVBCLocator));
    keep(RegisterFactory<CLocatorOf<LocatorKind::Atsc>>(CLSID_ATSCLocator));
    keep(RegisterDeviceEnumClassObject());
    RegisterDeviceSource(KSCATEGORY_BDA_NETWORK_TUNER, ListBdaDevices);
    RegisterDeviceSource(KSCATEGORY_BDA_RECEIVER_COMPONENT, ListBdaDevices);
  });
  return result;
}
