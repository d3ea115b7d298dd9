// Automation and connection points: IDispatch with DISPPARAMS, and the connection-point
// interfaces through which an object calls its clients' sinks.
#pragma once

#include "platform/win32/export.h"
// Declares the automation and connection-point types that event sources, sinks and the
// cross-process proxies share. A client asks a container for the connection point of an event
// interface and hands it a sink, which the source later calls through Invoke. The order of the
// virtual methods is part of the contract: counting the three IUnknown methods first gives the
// slot numbers by which the marshalling tables address them.
CORVEXA_EXPORT_BEGIN

#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

using DISPID = LONG;
using LCID = DWORD;

// Each value is a bit of its own, so a caller can combine them in the flags of Invoke.
enum : WORD {
  DISPATCH_METHOD = 0x1,
  DISPATCH_PROPERTYGET = 0x2,
  DISPATCH_PROPERTYPUT = 0x4,
  DISPATCH_PROPERTYPUTREF = 0x8,
};

// For a call f(1, 2), rgvarg[0] holds 2 and rgvarg[1] holds 1.
struct DISPPARAMS {
  VARIANTARG* rgvarg;  // last argument first, as Windows orders them
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  void* pfnDeferredFillIn;
  SCODE scode;
};

struct ITypeInfo;

DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
DEFINE_GUID(IID_IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D,
            0x07);
DEFINE_GUID(IID_IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// Slots run from 3 for GetTypeInfoCount to 6 for Invoke; moving or inserting a method would send
// remote calls to the wrong one.
struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* exception, UINT* argError) = 0;

 protected:
  // Protected and not virtual, so users of the interface cannot delete it and have to end their
  // use with Release.
  ~IDispatch() = default;
};
COM_INTERFACE(IDispatch, IID_IDispatch);

struct IConnectionPointContainer;
struct IEnumConnections;
struct IEnumConnectionPoints;

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

 protected:
  ~IConnectionPoint() = default;
};
COM_INTERFACE(IConnectionPoint, IID_IConnectionPoint);

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};
COM_INTERFACE(IConnectionPointContainer, IID_IConnectionPointContainer);

CORVEXA_EXPORT_END
