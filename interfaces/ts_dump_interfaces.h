// The maker's transport-stream dump filter: its class and its two private interfaces. Slots
// the graph never calls are kept as placeholders so the later ones stay in place.
#pragma once

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"

DEFINE_GUID(CLSID_CorvexaTSDumpFilter, 0x7268AD64, 0x47C6, 0x49D1, 0x83, 0xC6, 0xD4, 0xA7, 0xD2, 0x8C, 0x74, 0xC7);
DEFINE_GUID(IID_ITSDumpFilter, 0x3ADB2DBD, 0x4B1B, 0x4F35, 0x90, 0xA1, 0xBF, 0x4C, 0x84, 0xD4, 0xCF, 0x4D);
DEFINE_GUID(IID_ITSDumpFilter2, 0x3ADB2DBD, 0x4B1B, 0x4F35, 0x90, 0xA1, 0xBF, 0x4C, 0x84, 0xD4, 0xCF, 0x4E);

inline constexpr const char16_t* kTSDumpFilterName = u"Corvexa Dump BDA Transport Stream Filter";

struct ITSDumpFilter : IUnknown {
  // The file the next start writes (UTF-8 path), with the two values the host passes along.
  virtual HRESULT SetDumpFile(const char* fileName, LONG value1, LONG value2) = 0;  // 3
  virtual HRESULT Reserved4() { return E_NOTIMPL; }
  virtual HRESULT Reserved5() { return E_NOTIMPL; }
  virtual HRESULT StartDump() = 0;                           // 6
  virtual HRESULT StopDump() = 0;                            // 7
  virtual HRESULT SetDumpParams(LONG value1, LONG value2) = 0;  // 8

 protected:
  ~ITSDumpFilter() = default;
};
COM_INTERFACE(ITSDumpFilter, IID_ITSDumpFilter);

struct ITSDumpFilter2 : ITSDumpFilter {
  virtual HRESULT Reserved9() { return E_NOTIMPL; }
  virtual HRESULT SetDumpFileEx(const char* fileName, LONG value1, LONG value2) = 0;  // 10

 protected:
  ~ITSDumpFilter2() = default;
};
COM_INTERFACE_BASE(ITSDumpFilter2, IID_ITSDumpFilter2, ITSDumpFilter);
