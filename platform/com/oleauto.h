// BSTR and VARIANT. A BSTR points at UTF-16 text preceded by a 4-byte byte length and followed
// by a zero character; the text may hold zeros of its own, so lengths come from the prefix.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/combase.h"
#include "platform/com/unknown.h"

using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);              // nullptr text gives nullptr
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // length in characters; text may be null
BSTR SysAllocStringByteLen(const char* bytes, UINT length);  // length in bytes; bytes may be null
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);      // characters, embedded zeros included; 0 for nullptr
UINT SysStringByteLen(BSTR text);  // bytes
// Replace *text with a copy of `source`; TRUE on success. Returns FALSE and keeps *text when
// memory runs out.
INT SysReAllocString(BSTR* text, const OLECHAR* source);
INT SysReAllocStringLen(BSTR* text, const OLECHAR* source, UINT length);

using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using SCODE = LONG;
#define VARIANT_TRUE (static_cast<VARIANT_BOOL>(-1))
#define VARIANT_FALSE (static_cast<VARIANT_BOOL>(0))

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_BSTR = 8,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_UI4 = 19,
  VT_ARRAY = 0x2000,  // with VT_UI1: a one-dimensional byte array, the only array this layer has
};

// One-dimensional arrays laid out as on Windows; made by SafeArrayCreateVector.
struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};
// A zeroed vector of `count` elements of type `vt` (VT_UI1 only); nullptr for another type or
// when memory runs out.
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
// DISP_E_ARRAYISLOCKED while it is accessed; nullptr is accepted.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);

// Same size and field offsets as on Windows (vt at 0, value at 8).
struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    ULONG ulVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    LONGLONG llVal;
    SAFEARRAY* parray;
    struct {
      void* pvRecord;
      void* pRecInfo;
    } recordSpace;  // keeps the 16-byte value area Windows has
  };
};
static_assert(sizeof(VARIANT) == 24 || sizeof(void*) != 8);
using VARIANTARG = VARIANT;

#define V_VT(v) ((v)->vt)
#define V_I2(v) ((v)->iVal)
#define V_I4(v) ((v)->lVal)
#define V_UI1(v) ((v)->bVal)
#define V_UI4(v) ((v)->ulVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_ERROR(v) ((v)->scode)
#define V_ARRAY(v) ((v)->parray)

// VariantChangeType flags.
enum : USHORT {
  VARIANT_NOVALUEPROP = 0x1,
  VARIANT_ALPHABOOL = 0x2,  // VT_BOOL to text as "True"/"False" instead of "-1"/"0"
};

void VariantInit(VARIANT* v);
// Frees what the variant owns (string, interface reference, array) and leaves it VT_EMPTY.
// DISP_E_BADVARTYPE for a type this layer does not know (the variant is left as it was).
HRESULT VariantClear(VARIANT* v);
// Deep copy: strings and arrays are duplicated, interfaces get a reference. dest is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* source);
// Converts among VT_EMPTY, VT_I2, VT_I4, VT_UI1, VT_UI4, VT_BOOL, VT_BSTR (and VT_UNKNOWN to
// itself). dest may be source. Numbers out of the target's range: DISP_E_OVERFLOW; text that is
// not a whole number (or "True"/"False" for VT_BOOL): DISP_E_TYPEMISMATCH; dest is untouched on
// failure. VARIANT_TRUE is -1 and keeps its bit pattern in unsigned targets.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT flags, VARTYPE vt);

// A new VT_ARRAY | VT_UI1 variant holding a copy of `size` bytes.
HRESULT VariantFromBytes(const void* bytes, ULONG size, VARIANT* v);
// S_OK and the byte count when `v` is a one-dimensional byte array; DISP_E_TYPEMISMATCH
// otherwise. `bytes` (may be null) receives a pointer into the array, valid while v lives.
HRESULT VariantByteArray(const VARIANT* v, const BYTE** bytes, ULONG* size);

CORVEXA_EXPORT_END
