// The device-API module: its class object and registration as an in-process server.
#include <atomic>

#include "interfaces/tessera.h"
#include "outside/deviceapi/device_api.h"
#include "platform/dshow/base/registration.h"

namespace {

// DllGetClassObject hands the address of this counter to the class factory, and DllCanUnloadNow
// answers S_OK only when it reads zero.
std::atomic<LONG> locks{0};

const CFactoryTemplate kTemplates[] = {
    {u"Corvexa Device API", &CLSID_DefaultDeviceAPI, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** pv) {
  // The out pointer is cleared before the class check, so a caller asking for another class gets
  // null along with the error.
  if (!pv) return E_POINTER;
  *pv = nullptr;
  if (clsid != CLSID_DefaultDeviceAPI) return CLASS_E_CLASSNOTAVAILABLE;
  return MakeComObject<ComClassFactory<CDeviceAPI>>(&locks)->QueryInterface(riid, pv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return locks == 0 ? S_OK : S_FALSE; }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // The count 1 must match the entries of kTemplates, here and in DllUnregisterServer, or an added
  // class is left unregistered.
  return AMovieDllRegisterServer2(kTemplates, 1, TRUE, ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)));
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return AMovieDllRegisterServer2(kTemplates, 1, FALSE, ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)));
}
