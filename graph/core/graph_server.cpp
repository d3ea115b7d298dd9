/*
 * Serves the graph class to COM and writes or removes its registry entries.
 * GraphServerGetClassObject hands out a CFactory, whose CreateInstance picks the analog or digital
 * creator by the requested identifier, so a creator must be installed before its objects can be
 * made. Lock calls and live graph objects are counted separately, and GraphServerCanUnloadNow
 * needs both at zero. Registration runs through a table of rows, and removal deletes whole key
 * trees.
 */
#include "graph/core/graph_server.h"

#include <new>

#include "graph/core/graph_objects.h"
#include "platform/com/combase.h"
#include "platform/win32/registry.h"

namespace {

std::atomic<LONG> g_serverLocks{0};
// The digital object lives above the core; the module installs its maker at load.
std::atomic<DigitalGraphCreator> g_digitalCreator{nullptr};

// The key path is this literal, while the CLSID rows are formatted from CLSID_Q410Graph; a change
// of class identifier has to reach both.
constexpr const char16_t* kClassKey = u"CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}";
constexpr const char16_t* kDescription = u"Corvexa Q410 Graph COM";

struct RegistrationRow {
  std::u16string key;
  const char16_t* valueName;  // null: the default value
  std::u16string data;
};

std::u16string ClassString() {
  // A GUID in braces is 38 characters, 39 with its terminating zero, so it fits.
  WCHAR text[40];
  StringFromGUID2(CLSID_Q410Graph, text, 40);
  return text;
}

bool WriteRow(const RegistrationRow& row) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, row.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and includes the terminating zero: "Both" is (4 + 1) * 2 = 10.
  LONG result = RegSetValueExW(key, row.valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(row.data.c_str()),
                               static_cast<DWORD>((row.data.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

// Removes the children before the key itself, because RegDeleteKeyW refuses a key that still has
// subkeys. A key that does not open returns its error with nothing deleted.
LONG DeleteSubtree(HKEY parent, const std::u16string& name) {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (result != ERROR_SUCCESS) return result;
  for (;;) {
    WCHAR child[257];
    DWORD length = 257;
    // Index 0 each time: deleting a child moves the next one into its place, so a rising index
    // would skip keys.
    if (RegEnumKeyExW(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    result = DeleteSubtree(key, std::u16string(child, length));
    // Stopping here also ends the loop, which would otherwise meet the same undeletable child at
    // index 0 again.
    if (result != ERROR_SUCCESS) {
      RegCloseKey(key);
      return result;
    }
  }
  RegCloseKey(key);
  return RegDeleteKeyW(parent, name.c_str());
}

}  // namespace

HRESULT CFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CFactory::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG CFactory::Release() {
  LONG count = --m_refCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

namespace {
std::atomic<AnalogGraphCreator> g_analogCreator{nullptr};
}  // namespace

void SetAnalogGraphCreator(AnalogGraphCreator creator) { g_analogCreator.store(creator); }

// IID_IUnknown alone selects the analog object. An identifier outside both families gives E_FAIL
// before anything is made, and *ppv stays null on each failure past the pointer check.
HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An outer object with IID_IUnknown is ignored: the object is made plain.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  CGraphObject* object = nullptr;
  if (riid == IID_IUnknown || riid == IID_ISubAnalogGraph || riid == IID_ISubAnalogGraph2) {
    AnalogGraphCreator create = g_analogCreator.load();
    if (!create) return CLASS_E_CLASSNOTAVAILABLE;
    object = create();
  } else if (riid == IID_ISubDigitalGraph || riid == IID_ISubDigitalGraph2) {
    DigitalGraphCreator create = g_digitalCreator.load();
    if (!create) return CLASS_E_CLASSNOTAVAILABLE;
    object = create();
  }
  else
    return E_FAIL;
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  // Drops the maker's reference: after a successful query the count goes from 2 to 1 and the
  // caller owns the object; after a failed one it goes from 1 to 0 and the object is destroyed.
  object->Release();
  return hr;
}

HRESULT CFactory::LockServer(BOOL lock) {
  if (lock)
    ++g_serverLocks;
  else
    --g_serverLocks;
  return S_OK;
}

void SetDigitalGraphCreator(DigitalGraphCreator creator) { g_digitalCreator.store(creator); }

HRESULT GraphServerGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_Q410Graph) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) CFactory;
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  factory->Release();
  return hr;
}

// Factories are not counted, so a client that keeps only a factory holds the library through
// LockServer.
HRESULT GraphServerCanUnloadNow() { return g_serverLocks == 0 && GraphObjectsAlive() == 0 ? S_OK : S_FALSE; }

HRESULT GraphServerRegister(const std::u16string& modulePath) {
  const std::u16string classKey = kClassKey;
  const std::u16string classString = ClassString();
  const RegistrationRow rows[] = {
      {classKey, nullptr, kDescription},
      {classKey + u"\\InprocServer32", nullptr, modulePath},
      {classKey + u"\\InprocServer32", u"ThreadingModel", u"Both"},
      {classKey + u"\\ProgID", nullptr, u"Q410Graph.COM.1"},
      {classKey + u"\\VersionIndependentProgID", nullptr, u"Q410Graph.COM"},
      {u"Q410Graph.COM", nullptr, kDescription},
      {u"Q410Graph.COM\\CLSID", nullptr, classString},
      {u"Q410Graph.COM\\CurVer", nullptr, u"Q410Graph.COM.1"},
      {u"Q410Graph.COM.1", nullptr, kDescription},
      {u"Q410Graph.COM.1\\CLSID", nullptr, classString},
  };
  bool allWritten = !modulePath.empty();
  // WriteRow stands on the left so that it runs even after an earlier row failed. An empty path
  // still writes the rows but gives SELFREG_E_CLASS.
  for (const auto& row : rows) allWritten = WriteRow(row) && allWritten;
  return allWritten ? S_OK : SELFREG_E_CLASS;
}

// When the class also has a LocalServer32 key, only InprocServer32 goes, and the class key and the
// ProgIDs stay for that server. Otherwise all three trees are deleted. Deletion results are not
// looked at, so repeating the call on absent keys still gives S_OK.
HRESULT GraphServerUnregister() {
  const std::u16string classKey = kClassKey;
  HKEY local = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (classKey + u"\\LocalServer32").c_str(), 0, KEY_ALL_ACCESS, &local) ==
      ERROR_SUCCESS) {
    RegCloseKey(local);
    HKEY classHandle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), 0, KEY_ALL_ACCESS, &classHandle) == ERROR_SUCCESS) {
      DeleteSubtree(classHandle, u"InprocServer32");
      RegCloseKey(classHandle);
    }
    return S_OK;
  }
  DeleteSubtree(HKEY_CLASSES_ROOT, classKey);
  DeleteSubtree(HKEY_CLASSES_ROOT, u"Q410Graph.COM");
  DeleteSubtree(HKEY_CLASSES_ROOT, u"Q410Graph.COM.1");
  return S_OK;
}
