// Process-local running object table with item monikers: enough for a program to publish an
// object under a display name ("!FilterGraph ...") and for others in the process to find it.
// Not visible to other processes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/combase.h"
#include "platform/com/unknown.h"

DEFINE_GUID(IID_IBindCtx, 0x0000000E, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IMoniker, 0x0000000F, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IRunningObjectTable, 0x00000010, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

struct IBindCtx;  // binding contexts are not used here; callers pass nullptr

// The part of a moniker the table and the device enumerator need: binding to the named object
// or its storage (a property bag), its display name and equality.
struct IMoniker : IUnknown {
  // The object the moniker names, as riidResult. Item monikers answer E_NOTIMPL.
  virtual HRESULT BindToObject(IBindCtx* bindContext, IMoniker* left, REFIID riidResult, void** result) = 0;
  // The named object's storage (IID_IPropertyBag for devices). Item monikers answer E_NOTIMPL.
  virtual HRESULT BindToStorage(IBindCtx* bindContext, IMoniker* left, REFIID riid, void** result) = 0;
  // CoTaskMem string.
  virtual HRESULT GetDisplayName(IBindCtx* bindContext, IMoniker* left, LPOLESTR* displayName) = 0;
  // S_OK when both name the same thing, else S_FALSE.
  virtual HRESULT IsEqual(IMoniker* other) = 0;

 protected:
  ~IMoniker() = default;
};
COM_INTERFACE(IMoniker, IID_IMoniker);

#define ROTFLAGS_REGISTRATIONKEEPSALIVE 0x1u
#define ROTFLAGS_ALLOWANYCLIENT 0x2u

struct IRunningObjectTable : IUnknown {
  // Holds a reference to `object` until Revoke; cookies are nonzero. A name registered twice is
  // kept twice and answered MK_S_MONIKERALREADYREGISTERED.
  virtual HRESULT Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) = 0;
  virtual HRESULT Revoke(DWORD cookie) = 0;  // E_INVALIDARG for an unknown cookie
  virtual HRESULT IsRunning(IMoniker* name) = 0;  // S_OK or S_FALSE
  virtual HRESULT GetObject(IMoniker* name, IUnknown** object) = 0;  // MK_E_UNAVAILABLE when absent

 protected:
  ~IRunningObjectTable() = default;
};
COM_INTERFACE(IRunningObjectTable, IID_IRunningObjectTable);

// The display name is the delimiter followed by the item: ("!", "FilterGraph 1") gives
// "!FilterGraph 1". Item monikers compare their display names case-insensitively (ASCII).
HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker);
// reserved must be 0. The table lives as long as the process.
HRESULT GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);

CORVEXA_EXPORT_END
