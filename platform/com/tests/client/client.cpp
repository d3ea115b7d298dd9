// Creates the test module's class by CLSID in a process of its own.
//   com_test_client create   -> 0 when creation, both interfaces, identity and unloading work
//   com_test_client absent   -> 0 when creation fails with REGDB_E_CLASSNOTREG
#include <cstdio>
#include <cstring>

#include "platform/com/com.h"
#include "platform/com/tests/module/test_interfaces.h"

namespace {

// Failed checks are counted instead of ending the run, so one run reports each of them; the exit
// status is derived from this count.
int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

int create() {
  ITestCounter* counter = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ComTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter,
                                reinterpret_cast<void**>(&counter));
  check(hr == S_OK && counter != nullptr, "CoCreateInstance by CLSID");
  // The steps below call through counter, so there is nothing left to test without it.
  if (!counter) return 1;
  check(CoLoadedModuleCount() == 1, "module loaded");

  ITestName* name = nullptr;
  check(counter->QueryInterface(IID_ITestName, reinterpret_cast<void**>(&name)) == S_OK, "second interface");
  IUnknown* fromCounter = nullptr;
  IUnknown* fromName = nullptr;
  // COM decides identity by comparing IUnknown pointers, so asking through either interface must
  // give the same address.
  counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromCounter));
  if (name) name->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromName));
  check(fromCounter != nullptr && fromCounter == fromName, "one identity behind both interfaces");
  // && runs left to right, so the two calls must return 1 and then 2 from the same object.
  check(counter->Increment() == 1 && counter->Increment() == 2, "counter state");
  check(name && std::u16string(name->Name()) == u"test object", "name");

  CLSID byProgId{};
  check(CLSIDFromProgID(kComTestProgId, &byProgId) == S_OK && byProgId == CLSID_ComTestObject, "CLSIDFromProgID");
  LPOLESTR progId = nullptr;
  check(ProgIDFromCLSID(CLSID_ComTestObject, &progId) == S_OK && progId && std::u16string(progId) == kComTestProgId,
        "ProgIDFromCLSID");
  // The string was allocated for the caller by ProgIDFromCLSID.
  CoTaskMemFree(progId);

  // Four references are out: counter, name and the two IUnknown pointers.
  if (fromCounter) fromCounter->Release();
  if (fromName) fromName->Release();
  if (name) name->Release();
  // The counter reference is still out, so this sweep has to leave the module in place.
  CoFreeUnusedLibraries();
  check(CoLoadedModuleCount() == 1, "a live object keeps the module loaded");
  // Three of the four references went above. A zero here shows that no QueryInterface left an
  // extra one behind.
  check(counter->Release() == 0, "last release reaches zero");
  CoFreeUnusedLibraries();
  check(CoLoadedModuleCount() == 0, "module unloaded once DllCanUnloadNow allows it");
  return failures == 0 ? 0 : 1;
}

int absent() {
  IUnknown* object = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_ComTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&object));
  // Printed before the check so that a failing run shows which code came back.
  std::printf("CoCreateInstance: 0x%08X\n", static_cast<unsigned>(hr));
  check(hr == REGDB_E_CLASSNOTREG && object == nullptr, "unregistered class is not found");
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 means a wrong command line, here or for an unknown word below; 1 means that a check
  // failed.
  if (argc != 2) return 2;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  int status = 2;
  if (std::strcmp(argv[1], "create") == 0) status = create();
  if (std::strcmp(argv[1], "absent") == 0) status = absent();
  CoUninitialize();
  return status;
}
