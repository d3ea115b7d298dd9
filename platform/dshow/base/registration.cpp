/*
 * Registers and removes the classes of a filter module, and serves their class objects, from a
 * table of CFactoryTemplate rows. Registration writes a row's class keys to the registry and then
 * its filter record through CFilterMapper; removal goes the other way round.
 * RegisterInProcessClasses writes no registry keys and announces the class objects to the COM
 * runtime directly.
 */
#include "platform/dshow/base/registration.h"

#include <dlfcn.h>

#include <new>
#include <vector>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfiltermapper.h"
#include "platform/dshow/base/registry_keys.h"
#include "platform/win32/utf.h"

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* pSetup, bool bRegister) {
  if (!pSetup || !pSetup->clsID) return E_POINTER;
  HRESULT hr = S_OK;
  auto* mapper = new CFilterMapper(nullptr, &hr);
  // A new object has no references, so one is taken here; the matching NonDelegatingRelease below
  // destroys the mapper.
  mapper->NonDelegatingAddRef();
  if (bRegister) {
    REGFILTER2 rf2{1, pSetup->dwMerit, pSetup->nPins, pSetup->lpPin, nullptr};
    hr = mapper->RegisterFilter(*pSetup->clsID, pSetup->strName ? pSetup->strName : u"", nullptr,
                                &CLSID_LegacyAmFilterCategory, nullptr, &rf2);
  } else {
    hr = mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *pSetup->clsID);
    if (hr == S_FALSE) hr = S_OK;  // nothing to remove is no failure
  }
  mapper->NonDelegatingRelease();
  return hr;
}

HRESULT AMovieDllGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rClsID, REFIID riid,
                                void** pv) {
  if (!pv) return E_POINTER;
  *pv = nullptr;
  // Checked before the table, so an unsupported interface gives E_NOINTERFACE even for an unknown
  // class.
  if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < count; ++i) {
    if (!templates[i].IsClassID(rClsID)) continue;
    auto* factory = new CClassFactory(&templates[i]);
    // This reference belongs to the caller, who has to release it.
    factory->AddRef();
    *pv = static_cast<IClassFactory*>(factory);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT AMovieDllCanUnloadNow() {
  return CUnknown::ObjectCount() == 0 && CClassFactory::ServerLocks() == 0 ? S_OK : S_FALSE;
}

// Registration stops at the first failure and leaves earlier rows in place; removal carries on
// through the table and returns the first failure it met.
HRESULT AMovieDllRegisterServer2(const CFactoryTemplate* templates, int count, BOOL bRegister,
                                 const std::u16string& modulePath) {
  HRESULT result = S_OK;
  for (int i = 0; i < count; ++i) {
    const CFactoryTemplate& row = templates[i];
    std::u16string key = u"CLSID\\" + RegistryGuidText(*row.m_ClsID);
    if (bRegister) {
      if (RegistryWriteString(HKEY_CLASSES_ROOT, key, u"", row.m_Name ? row.m_Name : u"") != ERROR_SUCCESS ||
          RegistryWriteString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"", modulePath) != ERROR_SUCCESS ||
          RegistryWriteString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel", u"Both") !=
              ERROR_SUCCESS)
        return SELFREG_E_CLASS;
      if (row.m_pAMovieSetup_Filter) {
        HRESULT hr = AMovieSetupRegisterFilter(row.m_pAMovieSetup_Filter, true);
        if (FAILED(hr)) return hr;
      }
    } else {
      // Filter records first, then the classes, each a separate step so one failure
      // does not keep the rest registered.
      if (row.m_pAMovieSetup_Filter) {
        HRESULT hr = AMovieSetupRegisterFilter(row.m_pAMovieSetup_Filter, false);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
      LONG rc = RegistryDeleteAndPrune(HKEY_CLASSES_ROOT, key);
      // A key that is already gone counts as removed.
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && SUCCEEDED(result)) result = SELFREG_E_CLASS;
    }
  }
  return result;
}

HRESULT RegisterInProcessClasses(const CFactoryTemplate* templates, int count) {
  HRESULT result = S_OK;
  for (int i = 0; i < count; ++i) {
    // With nothrow, a failed allocation becomes E_OUTOFMEMORY for this row and the later rows are
    // still tried.
    auto* factory = new (std::nothrow) CClassFactory(&templates[i]);
    HRESULT hr = E_OUTOFMEMORY;
    if (factory) {
      factory->AddRef();
      DWORD cookie = 0;
      hr = CoRegisterClassObject(*templates[i].m_ClsID, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
      factory->Release();  // the runtime keeps its own reference
    }
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

// The address may be any function or object inside the module, as when DllRegisterServer passes
// DllGetClassObject; an address that dladdr cannot place gives an empty path.
std::u16string ModulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return Utf8ToUtf16(info.dli_fname);
}
