// The storage behind one CallArgs entry, shared by the argument list and the wire code.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <vector>

#include "platform/com/marshal.h"

struct CallArgs::Value {
  Value() { VariantInit(&variant); }
  ~Value();
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;

  ArgKind kind = ArgKind::Int32In;
  DWORD u32 = 0;
  void* out = nullptr;  // the caller's out pointer (proxy side)
  BSTR bstr = nullptr;
  bool ownsBstr = false;
  const VARIANT* inVariant = nullptr;  // proxy side
  VARIANT variant;                     // stub side
  bool ownsVariant = false;
  GUID guid = GUID_NULL;
  std::vector<BYTE> bytes;
  IUnknown* iface = nullptr;  // held with one reference
  void* outIface = nullptr;   // stub side: what the object handed out, one reference
  const DISPPARAMS* inDispParams = nullptr;
  DISPPARAMS dispParams{};
  std::vector<VARIANT> dispArgs;
  std::vector<DISPID> dispNames;
};

CORVEXA_EXPORT_END
