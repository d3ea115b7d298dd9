// Filter registration: records in the registry store that intelligent connect reads, and the
// module helpers behind DllRegisterServer / DllUnregisterServer / DllGetClassObject.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/dshow/base/cfactorytemplate.h"

// Writes (bRegister) or removes the filter's record through the filter mapper.
HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER* pSetup, bool bRegister);

// The class object of the row whose class identifier matches; CLASS_E_CLASSNOTAVAILABLE otherwise.
HRESULT AMovieDllGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID rClsID, REFIID riid,
                                void** pv);
// S_OK when the module holds no live objects and no server locks.
HRESULT AMovieDllCanUnloadNow();
// Registers (or removes) every row: the class as an in-process server of modulePath
// (HKEY_CLASSES_ROOT\CLSID\{clsid}, InprocServer32, threading model "Both") and, for rows with
// a registration record, the filter with the mapper.
HRESULT AMovieDllRegisterServer2(const CFactoryTemplate* templates, int count, BOOL bRegister,
                                 const std::u16string& modulePath);
// Makes every row's class object known to CoCreateInstance in this process. All rows are tried;
// the first failure is returned.
HRESULT RegisterInProcessClasses(const CFactoryTemplate* templates, int count);
// Path of the loaded module that holds `address`.
std::u16string ModulePathOf(const void* address);

// The four exports of a filter module over its class table.
#define CORVEXA_FILTER_MODULE_EXPORTS(templates, count)                                            \
  extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID c, REFIID i, \
                                                                              void** pv) {        \
    return AMovieDllGetClassObject(templates, count, c, i, pv);                                   \
  }                                                                                                \
  extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {                    \
    return AMovieDllCanUnloadNow();                                                                \
  }                                                                                                \
  extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {                  \
    return AMovieDllRegisterServer2(templates, count, TRUE,                                        \
                                    ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject))); \
  }                                                                                                \
  extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {                \
    return AMovieDllRegisterServer2(templates, count, FALSE,                                       \
                                    ModulePathOf(reinterpret_cast<const void*>(&DllGetClassObject))); \
  }

CORVEXA_EXPORT_END
