// The object runtime: task memory, initialisation, the class registry (in-process factories
// and modules registered under HKEY_CLASSES_ROOT\CLSID), identifier text helpers.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// Task memory: what one side allocates and the other frees across interfaces.
void* CoTaskMemAlloc(SIZE_T size);
void* CoTaskMemRealloc(void* p, SIZE_T size);
void CoTaskMemFree(void* p);

enum : DWORD {
  COINIT_MULTITHREADED = 0x0,
  COINIT_APARTMENTTHREADED = 0x2,
  COINIT_DISABLE_OLE1DDE = 0x4,
  COINIT_SPEED_OVER_MEMORY = 0x8,
};

// Per-thread nesting: S_OK the first time on a thread, S_FALSE again; RPC_E_CHANGED_MODE when
// the threading model differs from the thread's first call. Creation works without it too.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();

// The calling thread's apartment: CO_E_NOTINITIALIZED on a thread without CoInitialize(Ex).
enum APTTYPE : INT { APTTYPE_CURRENT = -1, APTTYPE_STA = 0, APTTYPE_MTA = 1, APTTYPE_NA = 2, APTTYPE_MAINSTA = 3 };
enum APTTYPEQUALIFIER : INT { APTTYPEQUALIFIER_NONE = 0 };
HRESULT CoGetApartmentType(APTTYPE* type, APTTYPEQUALIFIER* qualifier);

enum : DWORD {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
  CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
  CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
  CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
};

enum : DWORD {
  REGCLS_SINGLEUSE = 0,
  REGCLS_MULTIPLEUSE = 1,
  REGCLS_MULTI_SEPARATE = 2,
};

// Module exports looked up by name after dlopen.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**);
using LPFNCANUNLOADNOW = HRESULT (*)();
using LPFNREGISTERSERVER = HRESULT (*)();

// Registers a class object (usually an IClassFactory) made by the program; it is asked before
// the registry. The runtime keeps a reference until CoRevokeClassObject. Cookies are nonzero.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD clsContext, DWORD flags,
                              DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// Program-registered class object, else HKCR\CLSID\{clsid}\InprocServer32 (default value: the
// module path) loaded with dlopen and asked through DllGetClassObject. REGDB_E_CLASSNOTREG
// when neither knows the class; CO_E_DLLNOTFOUND when the module does not load;
// CO_E_ERRORINDLL when it has no DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsContext, void* serverInfo, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** ppv);

// Unloads the modules whose DllCanUnloadNow answers S_OK. Modules stay loaded until then. The
// registry forgets them and calls dlclose, but glibc keeps a library mapped when it has unique
// symbols, which every module has (the inline identifiers of DEFINE_GUID): code and statics of a
// module stay valid for the rest of the process, so objects it made (the running object table,
// if a module asked for it first) outlive the "unload" safely.
void CoFreeUnusedLibraries();
void CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD reserved);
// Number of modules currently loaded by the class registry (for tests and diagnostics).
size_t CoLoadedModuleCount();

// Programmatic identifiers: HKCR\<ProgID>\CLSID and HKCR\CLSID\{clsid}\ProgID.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);  // CoTaskMem string

// Braced text form. StringFromGUID2 returns the characters written including the zero, or 0
// when the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int capacity);
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);  // CoTaskMem string
HRESULT StringFromIID(REFIID iid, LPOLESTR* text);
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);  // CO_E_CLASSSTRING when malformed
HRESULT IIDFromString(LPCOLESTR text, IID* iid);        // E_INVALIDARG when malformed
// A new random (version 4) identifier.
HRESULT CoCreateGuid(GUID* guid);

CORVEXA_EXPORT_END
