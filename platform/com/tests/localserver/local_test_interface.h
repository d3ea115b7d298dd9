// The interface the local-server tests call across processes: one method per argument kind,
// plus methods that misbehave on purpose (hang, die mid-call, take their time).
#pragma once

#include <unistd.h>

#include <vector>

#include "platform/com/marshal.h"

// {4B3C1A52-7D0E-4A8B-9E61-2F5C3D7A9B10}
DEFINE_GUID(CLSID_LocalTestObject, 0x4b3c1a52, 0x7d0e, 0x4a8b, 0x9e, 0x61, 0x2f, 0x5c, 0x3d, 0x7a, 0x9b, 0x10);
// {4B3C1A53-7D0E-4A8B-9E61-2F5C3D7A9B10}
DEFINE_GUID(IID_ILocalTest, 0x4b3c1a53, 0x7d0e, 0x4a8b, 0x9e, 0x61, 0x2f, 0x5c, 0x3d, 0x7a, 0x9b, 0x10);
// An older id of ILocalTest that the server answers but no proxy class names: its proxy is the
// ILocalTest one. {4B3C1A55-7D0E-4A8B-9E61-2F5C3D7A9B10}
DEFINE_GUID(IID_ILocalTestOlder, 0x4b3c1a55, 0x7d0e, 0x4a8b, 0x9e, 0x61, 0x2f, 0x5c, 0x3d, 0x7a, 0x9b, 0x10);
// The event interface its connection point offers. {4B3C1A54-7D0E-4A8B-9E61-2F5C3D7A9B10}
DEFINE_GUID(DIID_LocalTestEvents, 0x4b3c1a54, 0x7d0e, 0x4a8b, 0x9e, 0x61, 0x2f, 0x5c, 0x3d, 0x7a, 0x9b, 0x10);

// The number beside each method is its vtable slot; 0 to 2 belong to IUnknown. The order here, the
// slots in kLocalTestTable, the numbers passed to Call in LocalTestProxy and the cases in
// LocalTestStub must agree. A new method goes at the end and into all four places, otherwise a
// call lands on another method.
struct ILocalTest : IUnknown {
  virtual HRESULT Add(LONG a, LONG b, LONG* sum) = 0;                        // 3
  virtual HRESULT Echo(BSTR text, BSTR* reply) = 0;                          // 4: "echo:" + text
  virtual HRESULT EchoVariant(const VARIANT* value, VARIANT* reply) = 0;     // 5: the same value
  virtual HRESULT Reverse(const BYTE* in8, BYTE* out8) = 0;                  // 6: 8 bytes reversed
  virtual HRESULT ProcessId(LONG* pid) = 0;                                  // 7
  virtual HRESULT Hang() = 0;                                                // 8: answers after 30 s
  virtual HRESULT Die() = 0;                                                 // 9: the server ends mid-call
  virtual HRESULT Slow(LONG ms) = 0;                                         // 10
  virtual HRESULT Fire(LONG value) = 0;                                      // 11: DISPID 1 (value) to sinks
  virtual HRESULT CallBack(IDispatch* target, LONG value) = 0;               // 12: target DISPID 2 (value)
  virtual HRESULT Keep(IUnknown* object) = 0;                                // 13: held until release
  virtual HRESULT FireBytes(LONG size) = 0;  // 14: DISPID 3 to sinks, a byte array of `size` bytes (i * 7 + 1)
  virtual HRESULT Refuse(LONG code, LONG* reason, BSTR* text) = 0;  // 15: E_FAIL, *reason = code, *text set

 protected:
  // Protected, so nobody can delete an object through this interface; its lifetime is ruled by
  // Release.
  ~ILocalTest() = default;
};
COM_INTERFACE(ILocalTest, IID_ILocalTest);

// Describes each method for the marshaller: slot, name and argument kinds in declaration order.
// The position in the list is the index the stub reads with, so Refuse has code at 0, reason at 1
// and text at 2. Buffers give their size in bytes, and interface arguments the id they are passed
// as.
inline const InterfaceTable kLocalTestTable{
    IID_ILocalTest,
    "ILocalTest",
    {
        {3, "Add", {{ArgKind::Int32In}, {ArgKind::Int32In}, {ArgKind::Int32Out}}},
        {4, "Echo", {{ArgKind::BstrIn}, {ArgKind::BstrOut}}},
        {5, "EchoVariant", {{ArgKind::VariantIn}, {ArgKind::VariantOut}}},
        {6, "Reverse", {{ArgKind::BufferIn, 8}, {ArgKind::BufferOut, 8}}},
        {7, "ProcessId", {{ArgKind::Int32Out}}},
        {8, "Hang", {}},
        {9, "Die", {}},
        {10, "Slow", {{ArgKind::Int32In}}},
        {11, "Fire", {{ArgKind::Int32In}}},
        {12, "CallBack", {{ArgKind::InterfaceIn, 0, IID_IDispatch}, {ArgKind::Int32In}}},
        {13, "Keep", {{ArgKind::InterfaceIn, 0, IID_IUnknown}}},
        {14, "FireBytes", {{ArgKind::Int32In}}},
        {15, "Refuse", {{ArgKind::Int32In}, {ArgKind::Int32Out}, {ArgKind::BstrOut}}},
    }};

// The client's side. Each method adds its arguments to a CallArgs in the order of the table,
// outputs included, and Call sends them under the method's slot. The HRESULT of Call is what the
// caller sees, so it may be a transport error as well as the object's own answer.
class LocalTestProxy : public ComProxy<ILocalTest> {
 public:
  using ComProxy::ComProxy;
  HRESULT Add(LONG x, LONG y, LONG* sum) override {
    CallArgs a;
    // The bits travel unchanged: -7 goes out as 0xFFFFFFF9 and the stub's cast back to LONG makes
    // it -7 again.
    a.In32(static_cast<DWORD>(x));
    a.In32(static_cast<DWORD>(y));
    a.Out32(sum);
    return Call(3, a);
  }
  HRESULT Echo(BSTR text, BSTR* reply) override {
    CallArgs a;
    a.InBstr(text);
    a.OutBstr(reply);
    return Call(4, a);
  }
  HRESULT EchoVariant(const VARIANT* value, VARIANT* reply) override {
    CallArgs a;
    a.InVariant(value);
    a.OutVariant(reply);
    return Call(5, a);
  }
  HRESULT Reverse(const BYTE* in8, BYTE* out8) override {
    CallArgs a;
    // Both sizes must match the 8 given for Reverse in the table.
    a.InBuffer(in8, 8);
    a.OutBuffer(out8, 8);
    return Call(6, a);
  }
  HRESULT ProcessId(LONG* pid) override {
    CallArgs a;
    a.Out32(pid);
    return Call(7, a);
  }
  HRESULT Hang() override {
    CallArgs a;
    return Call(8, a);
  }
  HRESULT Die() override {
    CallArgs a;
    return Call(9, a);
  }
  HRESULT Slow(LONG ms) override {
    CallArgs a;
    a.In32(static_cast<DWORD>(ms));
    return Call(10, a);
  }
  HRESULT Fire(LONG value) override {
    CallArgs a;
    a.In32(static_cast<DWORD>(value));
    return Call(11, a);
  }
  HRESULT CallBack(IDispatch* target, LONG value) override {
    CallArgs a;
    a.InInterface(target);
    a.In32(static_cast<DWORD>(value));
    return Call(12, a);
  }
  HRESULT Keep(IUnknown* object) override {
    CallArgs a;
    a.InInterface(object);
    return Call(13, a);
  }
  HRESULT FireBytes(LONG size) override {
    CallArgs a;
    a.In32(static_cast<DWORD>(size));
    return Call(14, a);
  }
  HRESULT Refuse(LONG code, LONG* reason, BSTR* text) override {
    CallArgs a;
    a.In32(static_cast<DWORD>(code));
    a.Out32(reason);
    a.OutBstr(text);
    return Call(15, a);
  }
};

// The server's side: turns a slot and its arguments back into a call on the real object. Indexes
// count inputs and outputs together, so Add reads 0 and 1 and writes its sum through 2.
inline HRESULT LocalTestStub(IUnknown* object, UINT slot, CallArgs& a) {
  // static_cast checks nothing, so `object` must already point at the ILocalTest part of the
  // object.
  auto* p = static_cast<ILocalTest*>(object);
  switch (slot) {
    case 3: return p->Add(static_cast<LONG>(a.Int32(0)), static_cast<LONG>(a.Int32(1)), reinterpret_cast<LONG*>(a.Int32Out(2)));
    case 4: return p->Echo(a.Bstr(0), a.BstrOut(1));
    case 5: return p->EchoVariant(a.Variant(0), a.VariantOut(1));
    case 6: return p->Reverse(a.Buffer(0), a.Buffer(1));
    case 7: return p->ProcessId(reinterpret_cast<LONG*>(a.Int32Out(0)));
    case 8: return p->Hang();
    case 9: return p->Die();
    case 10: return p->Slow(static_cast<LONG>(a.Int32(0)));
    case 11: return p->Fire(static_cast<LONG>(a.Int32(0)));
    // This downcast relies on the table naming IID_IDispatch for the argument; Keep asks for
    // IID_IUnknown and needs no cast.
    case 12: return p->CallBack(static_cast<IDispatch*>(a.Interface(0)), static_cast<LONG>(a.Int32(1)));
    case 13: return p->Keep(a.Interface(0));
    case 14: return p->FireBytes(static_cast<LONG>(a.Int32(0)));
    case 15: return p->Refuse(static_cast<LONG>(a.Int32(0)), reinterpret_cast<LONG*>(a.Int32Out(1)), a.BstrOut(2));
    // Slots outside 3 to 15 get an error instead of a call.
    default: return E_NOTIMPL;
  }
}

// Run by client and server alike before they create or serve the object. The older id gets the
// same methods, proxy and stub under a table of its own.
inline void RegisterLocalTestMarshaller() {
  // Static because the registration is given its address, which must stay valid after this
  // function returns.
  static const InterfaceTable older{IID_ILocalTestOlder, "ILocalTestOlder", kLocalTestTable.methods};
  RegisterInterfaceMarshaller({&kLocalTestTable, MakeComProxy<LocalTestProxy>, LocalTestStub});
  RegisterInterfaceMarshaller({&older, MakeComProxy<LocalTestProxy>, LocalTestStub});
}

// The bytes FireBytes sends.
inline std::vector<BYTE> LocalTestBytes(LONG size) {
  // size must not be negative: the cast would turn -1 into an enormous length. FireBytes checks
  // this before it calls.
  std::vector<BYTE> bytes(static_cast<size_t>(size));
  // Cut to 8 bits: the bytes run 1, 8, 15 and so on, byte 36 is 253 and byte 37 is 260 - 256 = 4.
  // The pattern repeats after 256 bytes, so a shifted or lost piece shows up in a comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7 + 1);
  return bytes;
}
