// Proxies and stubs of the interfaces the runtime itself carries across processes: IUnknown,
// IDispatch and the connection points.
#include "platform/com/dispatch.h"
#include "platform/com/marshal.h"

namespace {

// ---- IUnknown: nothing but identity and QueryInterface ----

const InterfaceTable kUnknownTable{IID_IUnknown, "IUnknown", {}};

// Adds no methods of its own. It lets a bare IUnknown pointer cross between processes, as the sink
// given to Advise does.
class UnknownProxy : public ComProxy<IUnknown> {
 public:
  using ComProxy::ComProxy;
};

// The table has no rows, so no slot can be valid here. QueryInterface travels as slot 0 and is
// answered by the receiving connection before a stub is chosen.
HRESULT unknownStub(IUnknown*, UINT, CallArgs&) { return E_NOTIMPL; }

// ---- IDispatch: names one at a time, invocations without exception details ----

const InterfaceTable kDispatchTable{
    IID_IDispatch,
    "IDispatch",
    {
        {3, "GetTypeInfoCount", {{ArgKind::Int32Out}}},
        {5, "GetIDsOfNames", {{ArgKind::GuidIn}, {ArgKind::BstrIn}, {ArgKind::Int32In}, {ArgKind::Int32Out}}},
        {6,
         "Invoke",
         {{ArgKind::Int32In},
          {ArgKind::GuidIn},
          {ArgKind::Int32In},
          {ArgKind::Int32In},
          {ArgKind::DispParamsIn},
          {ArgKind::VariantOut},
          {ArgKind::Int32Out}}},
    }};

// Each method fills CallArgs in the order of its table row, because values are matched to the row
// by position and kind. A changed row needs the same change here and in the indexes that
// dispatchStub uses.
class DispatchProxy : public ComProxy<IDispatch> {
 public:
  using ComProxy::ComProxy;
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    CallArgs a;
    a.Out32(count);
    return Call(3, a);
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;  // type information stays in its process
  }
  // The row carries a single name, so the call costs one round trip per name. A failure does not
  // stop the loop, and the last failing code is returned: if only the second of three names is
  // unknown, ids[1] becomes -1, the other two are filled in and that failure is the result.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      // The wire format needs the length kept with a BSTR, which a plain string pointer lacks; the
      // copy has to stay alive until Call returns.
      BSTR name = SysAllocString(names[i]);
      CallArgs a;
      a.InGuid(riid);
      a.InBstr(name);
      a.In32(lcid);
      a.Out32(&ids[i]);
      HRESULT hr = Call(5, a);
      SysFreeString(name);
      if (FAILED(hr)) {
        ids[i] = -1;  // DISPID_UNKNOWN
        result = hr;
      }
    }
    return result;
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    // The row has a VariantOut whether or not the caller wants a result. Without one the value
    // lands here and is cleared afterwards, so a returned string or object does not leak.
    VARIANT ignored;
    VariantInit(&ignored);
    UINT errorIndex = 0;
    CallArgs a;
    a.In32(static_cast<DWORD>(id));
    a.InGuid(riid);
    a.In32(lcid);
    a.In32(flags);
    a.InDispParams(params);
    a.OutVariant(result ? result : &ignored);
    a.Out32(&errorIndex);
    HRESULT hr = Call(6, a);
    VariantClear(&ignored);
    // The peer sends 32-bit outputs even when the invocation fails, so the argument index can
    // arrive together with the error code.
    if (argError) *argError = errorIndex;
    // The stub passes null for the exception record, so nothing comes back for it; zeroing keeps
    // the caller from reading old contents or freeing stale strings.
    if (exception) *exception = EXCEPINFO{};
    return hr;
  }
};

// The numbers given to a.Int32, a.Guid and the rest are positions in the table row, not parameter
// positions of the method. The static_cast queries nothing, so object must already be the
// IDispatch pointer.
HRESULT dispatchStub(IUnknown* object, UINT slot, CallArgs& a) {
  auto* p = static_cast<IDispatch*>(object);
  switch (slot) {
    case 3:
      return p->GetTypeInfoCount(reinterpret_cast<UINT*>(a.Int32Out(0)));
    case 5: {
      LPOLESTR name = a.Bstr(1);
      // A null name arrives as a null BSTR; the object gets a pointer to an empty string instead,
      // and always exactly one name.
      OLECHAR empty[1] = {0};
      if (!name) name = empty;
      return p->GetIDsOfNames(a.Guid(0), &name, 1, a.Int32(2), reinterpret_cast<DISPID*>(a.Int32Out(3)));
    }
    case 6:
      return p->Invoke(static_cast<DISPID>(a.Int32(0)), a.Guid(1), a.Int32(2), static_cast<WORD>(a.Int32(3)),
                       a.DispParams(4), a.VariantOut(5), nullptr, reinterpret_cast<UINT*>(a.Int32Out(6)));
    default:
      return E_NOTIMPL;
  }
}

// ---- connection points ----

const InterfaceTable kConnectionPointTable{
    IID_IConnectionPoint,
    "IConnectionPoint",
    {
        {3, "GetConnectionInterface", {{ArgKind::BufferOut, sizeof(IID)}}},
        {4, "GetConnectionPointContainer", {{ArgKind::InterfaceOut, 0, IID_IConnectionPointContainer}}},
        {5, "Advise", {{ArgKind::InterfaceIn, 0, IID_IUnknown}, {ArgKind::Int32Out}}},
        {6, "Unadvise", {{ArgKind::Int32In}}},
    }};

// Follows the same rule as DispatchProxy: the values go in by the order of the row in
// kConnectionPointTable.
class ConnectionPointProxy : public ComProxy<IConnectionPoint> {
 public:
  using ComProxy::ComProxy;
  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    CallArgs a;
    a.OutBuffer(iid, sizeof(IID));
    return Call(3, a);
  }
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
    if (!container) return E_POINTER;
    CallArgs a;
    a.OutInterface(reinterpret_cast<void**>(container));
    return Call(4, a);
  }
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override {
    if (!cookie) return E_POINTER;
    CallArgs a;
    // The peer receives a proxy for a sink that lives here, and the events it fires come back over
    // the same connection.
    a.InInterface(sink);
    a.Out32(cookie);
    return Call(5, a);
  }
  HRESULT Unadvise(DWORD cookie) override {
    CallArgs a;
    a.In32(cookie);
    return Call(6, a);
  }
  HRESULT EnumConnections(IEnumConnections** connections) override {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
  }
};

// EnumConnections, slot 7, has neither a row nor a case; the proxy refuses it without sending
// anything.
HRESULT connectionPointStub(IUnknown* object, UINT slot, CallArgs& a) {
  auto* p = static_cast<IConnectionPoint*>(object);
  switch (slot) {
    case 3:
      return p->GetConnectionInterface(reinterpret_cast<IID*>(a.Buffer(0)));
    case 4:
      return p->GetConnectionPointContainer(reinterpret_cast<IConnectionPointContainer**>(a.InterfaceOut(0)));
    case 5:
      return p->Advise(a.Interface(0), a.Int32Out(1));
    case 6:
      return p->Unadvise(a.Int32(0));
    default:
      return E_NOTIMPL;
  }
}

// Slot 3, EnumConnectionPoints, has no row, so the first entry starts at 4.
const InterfaceTable kContainerTable{
    IID_IConnectionPointContainer,
    "IConnectionPointContainer",
    {
        {4, "FindConnectionPoint", {{ArgKind::GuidIn}, {ArgKind::InterfaceOut, 0, IID_IConnectionPoint}}},
    }};

// The point returned by FindConnectionPoint is itself a proxy when it lives in the peer, so Advise
// on it goes through ConnectionPointProxy.
class ContainerProxy : public ComProxy<IConnectionPointContainer> {
 public:
  using ComProxy::ComProxy;
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    CallArgs a;
    a.InGuid(riid);
    a.OutInterface(reinterpret_cast<void**>(point));
    return Call(4, a);
  }
};

HRESULT containerStub(IUnknown* object, UINT slot, CallArgs& a) {
  if (slot != 4) return E_NOTIMPL;
  return static_cast<IConnectionPointContainer*>(object)->FindConnectionPoint(
      a.Guid(0), reinterpret_cast<IConnectionPoint**>(a.InterfaceOut(1)));
}

// Registered when the runtime loads.
const bool registered = [] {
  // The registry keeps the addresses of the tables, so they have static lifetime. They are defined
  // above this initializer, and objects within one source file are initialized in order, so they
  // are complete when it runs.
  RegisterInterfaceMarshaller({&kUnknownTable, MakeComProxy<UnknownProxy>, unknownStub});
  RegisterInterfaceMarshaller({&kDispatchTable, MakeComProxy<DispatchProxy>, dispatchStub});
  RegisterInterfaceMarshaller({&kConnectionPointTable, MakeComProxy<ConnectionPointProxy>, connectionPointStub});
  RegisterInterfaceMarshaller({&kContainerTable, MakeComProxy<ContainerProxy>, containerStub});
  return true;
}();

}  // namespace
