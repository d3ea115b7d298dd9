// Calls across processes. Each marshalled interface is declared once by a table of its slots
// and argument kinds; a proxy (the caller's side) and a stub (the object's side) are checked
// against that table, so the two sides cannot drift apart.
//
//   const InterfaceTable kFooTable{IID_IFoo, "IFoo", {{3, "Ping", {{ArgKind::Int32In}}}}};
//   class FooProxy : public ComProxy<IFoo> {
//     HRESULT Ping(LONG v) override { CallArgs a; a.In32(v); return Call(3, a); }
//   };
//   HRESULT FooStub(IUnknown* p, UINT slot, CallArgs& a) {
//     return static_cast<IFoo*>(p)->Ping(a.Int32(0));   // only slot 3 reaches here
//   }
//   RegisterInterfaceMarshaller({&kFooTable, MakeComProxy<FooProxy>, FooStub});
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/com/oleauto.h"

enum class ArgKind : BYTE {
  Int32In = 1,
  Int32Out,      // DWORD*/LONG*/UINT*
  BstrIn,
  BstrOut,       // BSTR*, the caller frees
  VariantIn,
  VariantOut,    // VARIANT*, the caller clears
  GuidIn,        // REFGUID
  BufferIn,      // fixed size from the table
  BufferOut,
  InterfaceIn,   // IUnknown-derived pointer; the table's iid says which interface crosses
  InterfaceOut,  // void**; the interface asked for is the table's iid, or the call's GuidIn
  DispParamsIn,  // DISPPARAMS* (VT_EMPTY/NULL/I2/I4/UI1/UI4/BOOL/ERROR/BSTR/UNKNOWN values)
};

struct ArgShape {
  ArgKind kind;
  UINT size = 0;        // BufferIn/BufferOut bytes
  IID iid = GUID_NULL;  // InterfaceIn/Out; GUID_NULL for InterfaceOut: the call's first GuidIn
};

struct MethodShape {
  UINT slot;  // vtable position, IUnknown's QueryInterface being 0
  const char* name;
  std::vector<ArgShape> args;
};

struct InterfaceTable {
  IID iid;
  const char* name;
  std::vector<MethodShape> methods;  // slots that cross processes; others answer E_NOTIMPL
  const MethodShape* Find(UINT slot) const {
    for (const MethodShape& m : methods)
      if (m.slot == slot) return &m;
    return nullptr;
  }
};

// The arguments of one call. The proxy fills it with In*/Out* in the table's order; the stub
// reads the decoded values by index with the getters.
class CallArgs {
 public:
  CallArgs();
  ~CallArgs();
  CallArgs(const CallArgs&) = delete;
  CallArgs& operator=(const CallArgs&) = delete;

  // Proxy side.
  void In32(DWORD value);
  void Out32(void* value);  // 4 bytes
  void InBstr(BSTR text);
  void OutBstr(BSTR* text);
  void InVariant(const VARIANT* value);
  void OutVariant(VARIANT* value);
  void InGuid(REFGUID guid);
  void InBuffer(const void* bytes, UINT size);
  void OutBuffer(void* bytes, UINT size);
  void InInterface(IUnknown* object);
  void OutInterface(void** object);
  void InDispParams(const DISPPARAMS* params);

  // Stub side. Pointers stay valid until the call returns.
  DWORD Int32(size_t i) const;
  BSTR Bstr(size_t i) const;
  VARIANT* Variant(size_t i);
  const GUID& Guid(size_t i) const;
  BYTE* Buffer(size_t i);
  IUnknown* Interface(size_t i) const;  // already the table's interface (cast it), or null
  DWORD* Int32Out(size_t i);
  BSTR* BstrOut(size_t i);
  VARIANT* VariantOut(size_t i);
  void** InterfaceOut(size_t i);
  DISPPARAMS* DispParams(size_t i);

  struct Value;
  std::vector<std::unique_ptr<Value>>& Values() { return values_; }

 private:
  std::vector<std::unique_ptr<Value>> values_;
};

// The far end of a proxy: one reference on an object in another process.
class RemoteRef;
HRESULT RemoteCall(RemoteRef& ref, const IID& iid, UINT slot, CallArgs& args);
// QueryInterface across: a new proxy for the remote object's `riid`.
HRESULT RemoteQueryInterface(RemoteRef& ref, REFIID riid, void** ppv);

using ProxyMaker = IUnknown* (*)(std::shared_ptr<RemoteRef> ref);  // the interface, one reference
using StubInvoker = HRESULT (*)(IUnknown* object, UINT slot, CallArgs& args);
struct InterfaceMarshaller {
  const InterfaceTable* table;
  ProxyMaker makeProxy;
  StubInvoker invoke;
};
// Later registrations of the same IID replace earlier ones. IDispatch and the connection-point
// interfaces are registered by the runtime.
void RegisterInterfaceMarshaller(const InterfaceMarshaller& marshaller);

// A proxy for interface I: IUnknown and I (with its bases) answer here, anything else is asked
// of the far object. Counts stay local; the last Release gives back the far reference.
template <class I>
class ComProxy : public ComObject<I> {
 public:
  explicit ComProxy(std::shared_ptr<RemoteRef> ref) : ref_(std::move(ref)) {}

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    HRESULT hr = ComObject<I>::NonDelegatingQueryInterface(riid, ppv);
    if (hr != E_NOINTERFACE) return hr;
    return RemoteQueryInterface(*ref_, riid, ppv);
  }

 protected:
  HRESULT Call(UINT slot, CallArgs& args) { return RemoteCall(*ref_, IidOf<I>(), slot, args); }
  // For one C++ interface served under several ids (older versions with the same slots).
  HRESULT CallAs(const IID& iid, UINT slot, CallArgs& args) { return RemoteCall(*ref_, iid, slot, args); }

 private:
  std::shared_ptr<RemoteRef> ref_;
};

template <class P>
IUnknown* MakeComProxy(std::shared_ptr<RemoteRef> ref) {
  P* proxy = new P(std::move(ref));
  return proxy->GetInnerUnknown();
}

CORVEXA_EXPORT_END
