// A module serving one class with two interfaces, for the class registry tests.
#include <dlfcn.h>

#include <atomic>
#include <string>

#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/com/rot.h"
#include "platform/com/tests/module/test_interfaces.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// DllCanUnloadNow reads these two counts. TestObject changes the first in its constructor and
// destructor, and the class factory gets the address of the second. They are atomic because the
// class registers as "Both", so different threads may create and release objects.
std::atomic<LONG> liveObjects{0};
std::atomic<LONG> serverLocks{0};

class TestObject : public ComObject<ITestCounter, ITestName> {
 public:
  explicit TestObject(IUnknown* outer) : ComObject(outer) { ++liveObjects; }
  ~TestObject() override { --liveObjects; }

  LONG Increment() override { return ++value_; }
  const char16_t* Name() override { return u"test object"; }

 private:
  LONG value_ = 0;
};

// Creates the key when it is missing, and a null name writes its default value. The size is in
// bytes and includes the terminator: u"Both" gives (4 + 1) * 2 = 10.
void setString(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

// Asks the loader which file holds this function's own address, so the answer is the module's path
// and not the host program's. Empty when the lookup fails.
std::u16string ownPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ownPath), &info) == 0 || !info.dli_fname) return {};
  return Utf8ToUtf16(info.dli_fname);
}

}  // namespace

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_ComTestObject) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new ComClassFactory<TestObject>(&serverLocks);
  HRESULT hr = factory->QueryInterface(riid, ppv);
  // Drops the reference from creation. After a successful QueryInterface the caller's reference
  // keeps the factory alive; after a failed one nothing else holds it.
  factory->Release();
  return hr;
}

extern "C" HRESULT DllCanUnloadNow() {
  return liveObjects == 0 && serverLocks == 0 ? S_OK : S_FALSE;
}

// Links both ways: the class key names the ProgID, and the ProgID key leads back to the class
// through its CLSID subkey.
extern "C" HRESULT DllRegisterServer() {
  std::u16string classKey = u"CLSID\\" + GuidToString(CLSID_ComTestObject);
  setString(HKEY_CLASSES_ROOT, classKey, nullptr, u"Corvexa COM Test Object");
  setString(HKEY_CLASSES_ROOT, classKey + u"\\InprocServer32", nullptr, ownPath());
  setString(HKEY_CLASSES_ROOT, classKey + u"\\InprocServer32", u"ThreadingModel", u"Both");
  setString(HKEY_CLASSES_ROOT, classKey + u"\\ProgID", nullptr, kComTestProgId);
  setString(HKEY_CLASSES_ROOT, kComTestProgId, nullptr, u"Corvexa COM Test Object");
  setString(HKEY_CLASSES_ROOT, std::u16string(kComTestProgId) + u"\\CLSID", nullptr, GuidToString(CLSID_ComTestObject));
  return S_OK;
}

// Removes the two top keys written by DllRegisterServer, with their subkeys. The delete results
// are ignored, so a second call also returns S_OK.
extern "C" HRESULT DllUnregisterServer() {
  std::u16string classKey = u"CLSID\\" + GuidToString(CLSID_ComTestObject);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, kComTestProgId);
  return S_OK;
}

// Probes for the tests: run the runtime calls from inside the module, through its own copy of
// the platform libraries, to show that it shares the program's class registry and table.
extern "C" HRESULT ComTestCreateFromModule(REFCLSID clsid, IUnknown** object) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(object));
}

extern "C" HRESULT ComTestPublishFromModule(IUnknown* object, const char16_t* name, DWORD* cookie) {
  IRunningObjectTable* table = nullptr;
  HRESULT hr = GetRunningObjectTable(0, &table);
  if (FAILED(hr)) return hr;
  IMoniker* moniker = nullptr;
  hr = CreateItemMoniker(u"!", name, &moniker);
  if (SUCCEEDED(hr)) {
    hr = table->Register(0, object, moniker, cookie);
    // Released whether or not Register succeeded, and hr still carries Register's result to the
    // caller.
    moniker->Release();
  }
  table->Release();
  return hr;
}
