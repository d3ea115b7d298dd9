// Q410Graph: the graph library's exports and its load-time log set-up.
#include <climits>
#include <cstdlib>

#include "graph/analog/analog_graph_object.h"
#include "graph/core/graph_log.h"
#include "graph/core/graph_server.h"
#include "graph/digital/cdtvctrl.h"
#include "platform/dshow/base/registration.h"
#include "platform/win32/utf.h"

namespace {

// The library's static initialisation: the logs open (and rotate) when the library loads.
struct LoadTimeLog {
  LoadTimeLog() {
    GraphLogLoad();
    RegisterAnalogGraphObject();
    RegisterDigitalGraphObject();
  }
  ~LoadTimeLog() { GraphLogUnload(); }
} g_loadTimeLog;

}  // namespace

#define Q410_EXPORT extern "C" __attribute__((visibility("default")))

Q410_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return GraphServerGetClassObject(clsid, riid, ppv);
}

Q410_EXPORT HRESULT DllCanUnloadNow() { return GraphServerCanUnloadNow(); }

Q410_EXPORT HRESULT DllRegisterServer() {
  // The loader may know the library by a relative name; the registry needs the real path.
  std::string loaded = Utf16ToUtf8(ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject)));
  char real[PATH_MAX];
  std::u16string path = Utf8ToUtf16(::realpath(loaded.c_str(), real) ? real : loaded.c_str());
  return GraphServerRegister(path);
}

Q410_EXPORT HRESULT DllUnregisterServer() { return GraphServerUnregister(); }
