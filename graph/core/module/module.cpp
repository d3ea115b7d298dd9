// Q410Graph: the graph library's exports and its load-time log set-up.
#include "graph/core/graph_log.h"
#include "graph/core/graph_server.h"
#include "platform/dshow/base/registration.h"

namespace {

// The library's static initialisation: the logs open (and rotate) when the library loads.
struct LoadTimeLog {
  LoadTimeLog() { GraphLogLoad(); }
  ~LoadTimeLog() { GraphLogUnload(); }
} g_loadTimeLog;

}  // namespace

#define Q410_EXPORT extern "C" __attribute__((visibility("default")))

Q410_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GraphServerGetClassObject(clsid, riid, ppv);
}

Q410_EXPORT HRESULT DllCanUnloadNow() { return GraphServerCanUnloadNow(); }

Q410_EXPORT HRESULT DllRegisterServer() {
  return GraphServerRegister(ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)));
}

Q410_EXPORT HRESULT DllUnregisterServer() { return GraphServerUnregister(); }
