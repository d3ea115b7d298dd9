// The system device enumerator: devices listed by category (BDA tuners and receivers, capture
// sources), each as a moniker that binds to its filter and to a property bag with its
// "FriendlyName" and "DevicePath". The layers that own devices register a source per category.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <string>
#include <vector>

#include "platform/com/oleauto.h"
#include "platform/com/rot.h"

DEFINE_GUID(CLSID_SystemDeviceEnum, 0x62BE5D10, 0x60EB, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_ICreateDevEnum, 0x29840822, 0x5B84, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);
DEFINE_GUID(IID_IEnumMoniker, 0x00000102, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IPropertyBag, 0x55272A00, 0x42CB, 0x11CE, 0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51);

struct IErrorLog;  // never used here; callers pass nullptr

struct IEnumMoniker : IUnknown {
  virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** copy) = 0;

 protected:
  ~IEnumMoniker() = default;
};
COM_INTERFACE(IEnumMoniker, IID_IEnumMoniker);

struct IPropertyBag : IUnknown {
  // Fills `value` (cleared first) with a copy; E_INVALIDARG for a name the bag does not hold.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* errorLog) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

 protected:
  ~IPropertyBag() = default;
};
COM_INTERFACE(IPropertyBag, IID_IPropertyBag);

struct ICreateDevEnum : IUnknown {
  // S_FALSE with a null enumerator when the category has no device.
  virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) = 0;

 protected:
  ~ICreateDevEnum() = default;
};
COM_INTERFACE(ICreateDevEnum, IID_ICreateDevEnum);

// One device as a source lists it.
struct DeviceEntry {
  std::u16string friendlyName;
  std::u16string devicePath;
  // Makes the device's filter; asked for riid.
  std::function<HRESULT(REFIID riid, void** ppv)> create;
  // What opening its property bag answers: a failure stands for an entry whose bag is damaged.
  HRESULT storageResult = S_OK;
};

using DeviceSource = std::function<std::vector<DeviceEntry>()>;

// Adds a source of devices for `category`, asked on each enumeration; returns a nonzero cookie.
DWORD RegisterDeviceSource(REFGUID category, DeviceSource source);
void RevokeDeviceSource(DWORD cookie);

// Makes CLSID_SystemDeviceEnum creatable in this process (once; later calls do nothing).
HRESULT RegisterDeviceEnumClassObject();

CORVEXA_EXPORT_END
