/*
 * Registers the factories of the BDA classes and builds the device list behind two enumerator
 * categories. Each call of ListBdaDevices reads the virtual catalogue and the device tree again
 * and returns entries with a create callback. The tuner back end and its filter are made only when
 * that callback runs, and a Linux entry asks for its kernel at that moment too, so a factory
 * installed after listing still takes effect.
 */
#include "platform/bda/bda_classes.h"

#include <cstdio>
#include <memory>
#include <iterator>
#include <mutex>

#include "platform/bda/bda_uuids.h"
#include "platform/bda/cbdadevicefilter.h"
#include "platform/bda/cnetworkprovider.h"
#include "platform/bda/ctuningspacecontainer.h"
#include "platform/bda/linux_dvb_tuner.h"
#include "platform/udev/device_tree.h"
#include "platform/bda/virtual_catalogue.h"
#include "platform/bda/virtual_tuner.h"
#include "platform/com/combase.h"
#include "platform/dshow/base/registration.h"
#include "platform/win32/utf.h"

namespace {

const CFactoryTemplate kProviders[] = {
    {u"Microsoft Network Provider", &CLSID_NetworkProvider, CNetworkProvider::CreateGeneric, nullptr, nullptr},
    {u"Microsoft ATSC Network Provider", &CLSID_ATSCNetworkProvider, CNetworkProvider::CreateAtsc, nullptr, nullptr},
    {u"Microsoft DVBT Network Provider", &CLSID_DVBTNetworkProvider, CNetworkProvider::CreateDvbT, nullptr, nullptr},
    {u"Microsoft DVBS Network Provider", &CLSID_DVBSNetworkProvider, CNetworkProvider::CreateDvbS, nullptr, nullptr},
    {u"Microsoft DVBC Network Provider", &CLSID_DVBCNetworkProvider, CNetworkProvider::CreateDvbC, nullptr, nullptr},
};

// Fixing the kind as a template argument gives each tuning space a type with a default
// constructor, which RegisterFactory can then tie to its own CLSID.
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

// One factory serves any number of creations. The cookie is not kept, so the registration cannot
// be revoked later.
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
    // Copied, because the catalogue is local to this function and the callback runs after it has
    // gone.
    const VirtualCard card = catalogue.cards[i];
    const bool paced = catalogue.paced;
    DeviceEntry entry;
    entry.friendlyName = card.name;
    // The index keeps paths apart when names repeat: two cards called Demo become virtual:0:Demo
    // and virtual:1:Demo. Reordering the catalogue therefore changes the paths.
    entry.devicePath = u"virtual:" + Utf8ToUtf16(std::to_string(i)) + u":" + card.name;
    entry.create = [card, paced](REFIID riid, void** ppv) -> HRESULT {
      ComPtr<IBaseFilter> filter =
          CreateBdaDeviceFilter(card.name, card.standards, std::make_unique<VirtualTuner>(card, paced));
      if (!filter) return E_OUTOFMEMORY;
      // The caller gets a reference of its own here; the local one is dropped on return, so a
      // refused interface also frees the new filter.
      return filter->QueryInterface(riid, ppv);
    };
    out.push_back(std::move(entry));
  }
  return out;
}

// Guards kernelFactory, which may be replaced while another thread binds a device.
std::mutex kernelMutex;
std::function<std::unique_ptr<DvbKernel>()> kernelFactory;

std::unique_ptr<DvbKernel> NewKernel() {
  // Held while the factory runs, so a factory must not call SetDvbKernelFactory: the mutex is not
  // recursive and the thread would block itself.
  std::lock_guard<std::mutex> lock(kernelMutex);
  return kernelFactory ? kernelFactory() : MakeSystemDvbKernel();
}

// "dvb0.frontend1" gives adapter 0, frontend 1.
bool FrontendNumbers(const std::string& sysname, int* adapter, int* frontend) {
  return std::sscanf(sysname.c_str(), "dvb%d.frontend%d", adapter, frontend) == 2;
}

std::vector<DeviceEntry> ListLinuxAdapters() {
  std::vector<DeviceEntry> out;
  for (const UdevDevice& device : SystemDeviceTree().Enumerate("dvb")) {
    int adapter = 0, frontend = 0;
    // The dvb subsystem also has demux, dvr and net nodes. A name such as dvb0.demux0 yields only
    // one number and is passed over.
    if (!FrontendNumbers(device.sysname, &adapter, &frontend)) continue;
    const std::string folder = "/dev/dvb/adapter" + std::to_string(adapter);
    std::string name = !device.product.empty() ? device.product : "DVB adapter " + std::to_string(adapter);
    // Frontend 0 bears the plain card name and later ones a suffix, so a card with two is listed
    // as the name and the name with #1.
    if (frontend > 0) name += " #" + std::to_string(frontend);
    DeviceEntry entry;
    entry.friendlyName = Utf8ToUtf16(name);
    entry.devicePath = Utf8ToUtf16(device.devnode.empty() ? folder + "/frontend" + std::to_string(frontend) : device.devnode);
    const std::u16string friendly = entry.friendlyName;
    entry.create = [folder, frontend, friendly](REFIID riid, void** ppv) -> HRESULT {
      auto tuner = std::make_unique<LinuxDvbTuner>(folder, frontend, NewKernel());
      std::string frontendName;
      std::vector<DeliverySystem> systems;
      // Probing has to come before the tuner is moved into the filter, which needs the systems
      // found. A frontend that cannot be probed is still listed, but binding it fails.
      if (!tuner->Probe(&frontendName, &systems) || systems.empty()) return E_FAIL;
      ComPtr<IBaseFilter> filter = CreateBdaDeviceFilter(friendly, systems, std::move(tuner));
      if (!filter) return E_OUTOFMEMORY;
      return filter->QueryInterface(riid, ppv);
    };
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

std::vector<DeviceEntry> ListBdaDevices() {
  std::vector<DeviceEntry> out = ListVirtualCards();
  std::vector<DeviceEntry> adapters = ListLinuxAdapters();
  out.insert(out.end(), adapters.begin(), adapters.end());
  return out;
}

// Applies to devices bound from now on; tuners already made keep the kernel they were given.
void SetDvbKernelFactory(std::function<std::unique_ptr<DvbKernel>()> factory) {
  std::lock_guard<std::mutex> lock(kernelMutex);
  kernelFactory = std::move(factory);
}

HRESULT RegisterBdaClassObjects() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    // Remembers the first failure and lets the remaining registrations go on, so one class that
    // fails does not take the others with it. The result is static so that later calls return the
    // same answer.
    auto keep = [](HRESULT hr) {
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    };
    keep(RegisterInProcessClasses(kProviders, static_cast<int>(std::size(kProviders))));
    keep(RegisterFactory<CTuningSpaceContainer>(CLSID_SystemTuningSpaces));
    keep(RegisterFactory<CTuningSpaceOf<TuningSpaceKind::Dvb>>(CLSID_DVBTuningSpace));
    keep(RegisterFactory<CTuningSpaceOf<TuningSpaceKind::DvbS>>(CLSID_DVBSTuningSpace));
    keep(RegisterFactory<CTuningSpaceOf<TuningSpaceKind::Atsc>>(CLSID_ATSCTuningSpace));
    keep(RegisterFactory<CLocatorOf<LocatorKind::DvbT>>(CLSID_DVBTLocator));
    keep(RegisterFactory<CLocatorOf<LocatorKind::DvbS>>(CLSID_DVBSLocator));
    keep(RegisterFactory<CLocatorOf<LocatorKind::DvbC>>(CLSID_DVBCLocator));
    keep(RegisterFactory<CLocatorOf<LocatorKind::Atsc>>(CLSID_ATSCLocator));
    keep(RegisterDeviceEnumClassObject());
    // Both categories get the same function, so a card is listed in each.
    RegisterDeviceSource(KSCATEGORY_BDA_NETWORK_TUNER, ListBdaDevices);
    RegisterDeviceSource(KSCATEGORY_BDA_RECEIVER_COMPONENT, ListBdaDevices);
  });
  return result;
}
