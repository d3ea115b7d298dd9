#include "platform/com/combase.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/win32/module_file.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

// ---- task memory ----

void* CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }

void* CoTaskMemRealloc(void* p, SIZE_T size) { return std::realloc(p, size == 0 ? 1 : size); }

void CoTaskMemFree(void* p) { std::free(p); }

// ---- initialisation ----

namespace {

struct ThreadInit {
  int count = 0;
  DWORD model = 0;
};
thread_local ThreadInit threadInit;

}  // namespace

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD coinit) {
  DWORD model = coinit & COINIT_APARTMENTTHREADED;
  if (threadInit.count > 0) {
    if (threadInit.model != model) return RPC_E_CHANGED_MODE;
    ++threadInit.count;
    return S_FALSE;
  }
  threadInit.model = model;
  threadInit.count = 1;
  return S_OK;
}

void CoUninitialize() {
  if (threadInit.count > 0) --threadInit.count;
}

HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier) {
  if (!type || !qualifier) return E_INVALIDARG;
  *qualifier = APTTYPEQUALIFIER_NONE;
  if (threadInit.count == 0) {
    *type = APTTYPE_CURRENT;
    return CO_E_NOTINITIALIZED;
  }
  *type = threadInit.model == COINIT_APARTMENTTHREADED ? APTTYPE_STA : APTTYPE_MTA;
  return S_OK;
}

// ---- class registry ----

namespace comdetail {
HRESULT StartLocalServerListener(REFCLSID clsid, DWORD cookie);
void StopLocalServerListener(DWORD cookie);
HRESULT CreateLocalServerInstance(REFCLSID clsid, REFIID riid, void** ppv);
}  // namespace comdetail

namespace {

struct ClassEntry {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
};

struct LoadedModule {
  void* handle = nullptr;
  LPFNGETCLASSOBJECT getClassObject = nullptr;
  LPFNCANUNLOADNOW canUnloadNow = nullptr;
  int callsInProgress = 0;  // DllGetClassObject running: not to be unloaded meanwhile
};

struct ClassRegistry {
  std::mutex mutex;
  std::vector<ClassEntry> classes;
  DWORD nextCookie = 1;
  std::map<std::string, LoadedModule> modules;  // by path as registered
};

}  // namespace

namespace {

// One per process (this library is shared by every module). Never destroyed: loaded modules and
// registered objects may be used until the process ends.
ClassRegistry& classRegistry() {
  static ClassRegistry* registry = new ClassRegistry;
  return *registry;
}

// The default (unnamed) string value of HKCR\<path>, without its terminating zeros.
std::optional<std::u16string> readClassesRootString(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  std::optional<std::u16string> result;
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    std::u16string text(size / sizeof(WCHAR), u'\0');
    if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
        ERROR_SUCCESS) {
      text.resize(size / sizeof(WCHAR));
      while (!text.empty() && text.back() == u'\0') text.pop_back();
      result = std::move(text);
    }
  }
  RegCloseKey(key);
  return result;
}

std::u16string classKeyPath(REFCLSID clsid) { return u"CLSID\\" + GuidToString(clsid); }

// Loads (or finds) the module and marks a call in progress; nullptr with hr set on failure.
LoadedModule* acquireModule(const std::string& path, HRESULT* hr) {
  ClassRegistry& r = classRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.modules.find(path);
  if (it == r.modules.end()) {
    // A bare name is searched by the loader; a path is looked at first, as the loader would die
    // on a damaged file.
    std::string why;
    if (path.find('/') != std::string::npos && access(path.c_str(), F_OK) == 0 && !ModuleFileIsWhole(path, &why)) {
      std::fprintf(stderr, "com: module %s is damaged: %s\n", path.c_str(), why.c_str());
      *hr = CO_E_ERRORINDLL;
      return nullptr;
    }
    // Freed modules stay mapped: code a module left behind (a table, a callback, a destructor run
    // at exit) stays callable. g++ builds got this by chance (unique symbols pin a library); say it.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
      std::fprintf(stderr, "com: cannot load module %s: %s\n", path.c_str(), dlerror());
      *hr = CO_E_DLLNOTFOUND;
      return nullptr;
    }
    LoadedModule module;
    module.handle = handle;
    module.getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(handle, "DllGetClassObject"));
    module.canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(handle, "DllCanUnloadNow"));
    if (!module.getClassObject) {
      std::fprintf(stderr, "com: module %s has no DllGetClassObject\n", path.c_str());
      dlclose(handle);
      *hr = CO_E_ERRORINDLL;
      return nullptr;
    }
    it = r.modules.emplace(path, module).first;
  }
  ++it->second.callsInProgress;
  return &it->second;  // std::map nodes stay put while other modules come and go
}

void releaseModule(LoadedModule* module) {
  std::lock_guard lock(classRegistry().mutex);
  --module->callsInProgress;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsContext, DWORD, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!classObject) return E_INVALIDARG;
  ClassRegistry& r = classRegistry();
  classObject->AddRef();
  std::unique_lock lock(r.mutex);
  DWORD assigned = r.nextCookie++;
  if (r.nextCookie == 0) r.nextCookie = 1;
  r.classes.push_back({assigned, clsid, classObject});
  *cookie = assigned;
  lock.unlock();
  // Served to other processes from now on: clients find it by its socket.
  if (clsContext & CLSCTX_LOCAL_SERVER) {
    HRESULT hr = comdetail::StartLocalServerListener(clsid, assigned);
    if (FAILED(hr)) {
      CoRevokeClassObject(assigned);
      *cookie = 0;
      return hr;
    }
  }
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
  comdetail::StopLocalServerListener(cookie);
  IUnknown* object = nullptr;
  {
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.classes.begin(); it != r.classes.end(); ++it) {
      if (it->cookie == cookie) {
        object = it->object;
        r.classes.erase(it);
        break;
      }
    }
  }
  if (!object) return CO_E_OBJNOTREG;
  object->Release();  // outside the lock: the object's destructor may call back in
  return S_OK;
}

namespace {

// The class object for clsid. When it comes from a module, *pinned is that module, kept from
// unloading until the caller hands it to releaseModule.
HRESULT getClassObject(REFCLSID clsid, DWORD clsContext, REFIID riid, void** ppv, LoadedModule** pinned) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  *pinned = nullptr;

  IUnknown* registered = nullptr;
  {
    ClassRegistry& r = classRegistry();
    std::lock_guard lock(r.mutex);
    for (const ClassEntry& entry : r.classes) {
      if (entry.clsid == clsid) {
        registered = entry.object;
        registered->AddRef();
        break;
      }
    }
  }
  if (registered) {
    HRESULT hr = registered->QueryInterface(riid, ppv);
    registered->Release();
    return hr;
  }

  if (!(clsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  std::optional<std::u16string> path = readClassesRootString(classKeyPath(clsid) + u"\\InprocServer32");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;

  HRESULT hr = S_OK;
  LoadedModule* module = acquireModule(Utf16ToUtf8(*path), &hr);
  if (!module) return hr;
  *pinned = module;
  return module->getClassObject(clsid, riid, ppv);
}

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void*, REFIID riid, void** ppv) {
  LoadedModule* pinned = nullptr;
  HRESULT hr = getClassObject(clsid, clsContext, riid, ppv, &pinned);
  // As on Windows, a class object alone does not keep its module loaded: holders that
  // outlive a CoFreeUnusedLibraries call use LockServer.
  if (pinned) releaseModule(pinned);
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The module stays pinned until the factory is gone, so a concurrent CoFreeUnusedLibraries
  // cannot unload it between DllGetClassObject and the new object counting as live.
  LoadedModule* pinned = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = getClassObject(clsid, clsContext, IID_IClassFactory, reinterpret_cast<void**>(&factory), &pinned);
  if (SUCCEEDED(hr)) {
    hr = factory->CreateInstance(outer, riid, ppv);
    factory->Release();
  }
  if (pinned) releaseModule(pinned);
  // Not known in this process: a server program may serve it (no aggregation across processes).
  if (hr == REGDB_E_CLASSNOTREG && (clsContext & CLSCTX_LOCAL_SERVER)) {
    if (outer) return CLASS_E_NOAGGREGATION;
    hr = comdetail::CreateLocalServerInstance(clsid, riid, ppv);
  }
  return hr;
}

void CoFreeUnusedLibraries() {
  ClassRegistry& r = classRegistry();
  std::lock_guard lock(r.mutex);
  for (auto it = r.modules.begin(); it != r.modules.end();) {
    LoadedModule& module = it->second;
    // A module without DllCanUnloadNow cannot say it is idle, so it stays.
    if (module.callsInProgress == 0 && module.canUnloadNow && module.canUnloadNow() == S_OK) {
      dlclose(module.handle);
      it = r.modules.erase(it);
    } else {
      ++it;
    }
  }
}

void CoFreeUnusedLibrariesEx(DWORD, DWORD) { CoFreeUnusedLibraries(); }

size_t CoLoadedModuleCount() {
  ClassRegistry& r = classRegistry();
  std::lock_guard lock(r.mutex);
  return r.modules.size();
}

// ---- programmatic identifiers and text forms ----

namespace {

LPOLESTR taskMemString(std::u16string_view text) {
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!out) return nullptr;
  std::memcpy(out, text.data(), text.size() * sizeof(OLECHAR));
  out[text.size()] = 0;
  return out;
}

std::u16string_view terminated(LPCOLESTR text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return {text, n};
}

}  // namespace

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  std::u16string_view name = terminated(progId);
  if (name.empty()) return CO_E_CLASSSTRING;
  std::optional<std::u16string> text = readClassesRootString(std::u16string(name) + u"\\CLSID");
  if (!text) return CO_E_CLASSSTRING;
  std::optional<GUID> parsed = GuidFromString(*text);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (!progId) return E_INVALIDARG;
  *progId = nullptr;
  std::optional<std::u16string> text = readClassesRootString(classKeyPath(clsid) + u"\\ProgID");
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  *progId = taskMemString(*text);
  return *progId ? S_OK : E_OUTOFMEMORY;
}

int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity) {
  std::u16string text = GuidToString(guid);
  if (!buffer || capacity < static_cast<int>(text.size()) + 1) return 0;
  std::memcpy(buffer, text.data(), text.size() * sizeof(OLECHAR));
  buffer[text.size()] = 0;
  return static_cast<int>(text.size()) + 1;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  *text = taskMemString(GuidToString(clsid));
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromCLSID(iid, text); }

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!clsid) return E_INVALIDARG;
  *clsid = GUID_NULL;
  if (!text) return S_OK;  // a null string names the null class, as Windows allows
  std::u16string_view s = terminated(text);
  if (s.size() != 38) return CO_E_CLASSSTRING;  // braced form only
  std::optional<GUID> parsed = GuidFromString(s);
  if (!parsed) return CO_E_CLASSSTRING;
  *clsid = *parsed;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  HRESULT hr = CLSIDFromString(text, iid);
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  static std::mutex mutex;
  static std::random_device device;
  BYTE bytes[16];
  {
    std::lock_guard lock(mutex);
    for (int i = 0; i < 16; i += 4) {
      uint32_t word = device();
      std::memcpy(bytes + i, &word, 4);
    }
  }
  std::memcpy(guid, bytes, 16);
  guid->Data3 = static_cast<WORD>((guid->Data3 & 0x0FFF) | 0x4000);          // version 4
  guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);        // RFC 4122 variant
  return S_OK;
}
