// The scheduler service (`ZelkScheduleService`, a local server) as the player binds it: its
// class, `IScheduleService` under its current and two older ids (same slots), and the dispatch
// events it raises in the player's sink. One slot table declares the interface, its proxy, its
// stub and the marshalling table, so caller and service cannot disagree on a slot.
#pragma once

#include "interfaces/schedule_record.h"
#include "platform/com/marshal.h"

// {7A250EA2-1268-4485-A095-A9BD2CA2CDD1}
DEFINE_GUID(CLSID_ZelkScheduleService, 0x7A250EA2, 0x1268, 0x4485, 0xA0, 0x95, 0xA9, 0xBD, 0x2C, 0xA2, 0xCD, 0xD1);
// {11DFDD38-FD59-41D7-ABE5-DD077391A49A}
DEFINE_GUID(IID_IScheduleService, 0x11DFDD38, 0xFD59, 0x41D7, 0xAB, 0xE5, 0xDD, 0x07, 0x73, 0x91, 0xA4, 0x9A);
// {9956EC9D-F4FC-4E7D-8392-83223C8EFFEB}
DEFINE_GUID(IID_IScheduleServiceOlder1, 0x9956EC9D, 0xF4FC, 0x4E7D, 0x83, 0x92, 0x83, 0x22, 0x3C, 0x8E, 0xFF, 0xEB);
// {3F9E616E-0D08-4121-A659-B8157C164FC4}
DEFINE_GUID(IID_IScheduleServiceOlder2, 0x3F9E616E, 0x0D08, 0x4121, 0xA6, 0x59, 0xB8, 0x15, 0x7C, 0x16, 0x4F, 0xC4);
// {C229AA37-5D04-446D-A560-E03292DFFBD5}
DEFINE_GUID(DIID_IScheduleServiceEvents, 0xC229AA37, 0x5D04, 0x446D, 0xA5, 0x60, 0xE0, 0x32, 0x92, 0xDF, 0xFB, 0xD5);

// Events: "OnActiveSchedule" carries the record as a 5304-byte byte array (VT_ARRAY | VT_UI1),
// since an address means nothing in another process; "OnInvokeCloseAP" has no arguments.
inline constexpr DISPID kDispidOnActiveSchedule = 5;
inline constexpr DISPID kDispidOnInvokeCloseAP = 3;

// Argument kinds of the slot table: NONE (no argument), I32 (LONG in), O32 (LONG* out),
// BSTRI (BSTR in), RECI (const ScheduleRecord* in), RECO (ScheduleRecord* out, caller's buffer).
// M(slot, name, first, second, third) for a method, R(slot) for a slot nobody calls.
#define SCHEDULE_SERVICE_SLOTS(M, R)                       \
  R(3) R(4) R(5) R(6)                                      \
  M(7, GetScheduleCount, O32, NONE, NONE)                  \
  M(8, RemoveSchedule, BSTRI, NONE, NONE)                  \
  R(9) R(10) R(11) R(12)                                   \
  M(13, Initialize, NONE, NONE, NONE)                      \
  M(14, Uninitialize, NONE, NONE, NONE)                    \
  R(15)                                                    \
  M(16, SetWakeUp, I32, NONE, NONE)                        \
  R(17)                                                    \
  M(18, SetBeginApPath, BSTRI, NONE, NONE)                 \
  M(19, GetSleepTime, O32, O32, NONE)                      \
  M(20, SetSleepTime, I32, I32, NONE)                      \
  M(21, CancelSleepTime, NONE, NONE, NONE)                 \
  R(22) R(23) R(24) R(25) R(26) R(27)                      \
  M(28, UpdateSchedule, RECI, I32, O32)                    \
  M(29, AddSchedule, RECI, O32, NONE)                      \
  R(30)                                                    \
  M(31, GetScheduleAt, I32, RECO, NONE)                    \
  M(32, CheckAddingSchedule, RECI, O32, NONE)

// Parameter types: the first without a comma, the others with one.
#define SCHEDULE_P1_NONE(n)
#define SCHEDULE_P1_I32(n) LONG a##n
#define SCHEDULE_P1_O32(n) LONG* a##n
#define SCHEDULE_P1_BSTRI(n) BSTR a##n
#define SCHEDULE_P1_RECI(n) const ScheduleRecord* a##n
#define SCHEDULE_P1_RECO(n) ScheduleRecord* a##n
#define SCHEDULE_PN_NONE(n)
#define SCHEDULE_PN_I32(n) , LONG a##n
#define SCHEDULE_PN_O32(n) , LONG* a##n
#define SCHEDULE_PN_BSTRI(n) , BSTR a##n
#define SCHEDULE_PN_RECI(n) , const ScheduleRecord* a##n
#define SCHEDULE_PN_RECO(n) , ScheduleRecord* a##n
#define SCHEDULE_PARAMS(x, y, z) SCHEDULE_P1_##x(0) SCHEDULE_PN_##y(1) SCHEDULE_PN_##z(2)
// Argument names as a call passes them on.
#define SCHEDULE_A1_NONE(n)
#define SCHEDULE_A1_I32(n) a##n
#define SCHEDULE_AN_NONE(n)
#define SCHEDULE_AN_I32(n) , a##n
#define SCHEDULE_A1_O32 SCHEDULE_A1_I32
#define SCHEDULE_A1_BSTRI SCHEDULE_A1_I32
#define SCHEDULE_A1_RECI SCHEDULE_A1_I32
#define SCHEDULE_A1_RECO SCHEDULE_A1_I32
#define SCHEDULE_AN_O32 SCHEDULE_AN_I32
#define SCHEDULE_AN_BSTRI SCHEDULE_AN_I32
#define SCHEDULE_AN_RECI SCHEDULE_AN_I32
#define SCHEDULE_AN_RECO SCHEDULE_AN_I32
// Proxy side: a null out pointer is refused before anything crosses.
#define SCHEDULE_PUSH_NONE(n)
#define SCHEDULE_PUSH_I32(n) a.In32(static_cast<DWORD>(a##n));
#define SCHEDULE_PUSH_O32(n) \
  if (!a##n) return E_POINTER; \
  a.Out32(a##n);
#define SCHEDULE_PUSH_BSTRI(n) a.InBstr(a##n);
#define SCHEDULE_PUSH_RECI(n) \
  if (!a##n) return E_POINTER; \
  a.InBuffer(a##n, sizeof(ScheduleRecord));
#define SCHEDULE_PUSH_RECO(n) \
  if (!a##n) return E_POINTER; \
  a.OutBuffer(a##n, sizeof(ScheduleRecord));
// Stub side: the decoded value of argument n.
#define SCHEDULE_GET1_NONE(n)
#define SCHEDULE_GET1_I32(n) static_cast<LONG>(a.Int32(n))
#define SCHEDULE_GET1_O32(n) reinterpret_cast<LONG*>(a.Int32Out(n))
#define SCHEDULE_GET1_BSTRI(n) a.Bstr(n)
#define SCHEDULE_GET1_RECI(n) reinterpret_cast<const ScheduleRecord*>(a.Buffer(n))
#define SCHEDULE_GET1_RECO(n) reinterpret_cast<ScheduleRecord*>(a.Buffer(n))
#define SCHEDULE_GETN_NONE(n)
#define SCHEDULE_GETN_I32(n) , SCHEDULE_GET1_I32(n)
#define SCHEDULE_GETN_O32(n) , SCHEDULE_GET1_O32(n)
#define SCHEDULE_GETN_BSTRI(n) , SCHEDULE_GET1_BSTRI(n)
#define SCHEDULE_GETN_RECI(n) , SCHEDULE_GET1_RECI(n)
#define SCHEDULE_GETN_RECO(n) , SCHEDULE_GET1_RECO(n)
// Marshalling shapes.
#define SCHEDULE_SHAPE_NONE
#define SCHEDULE_SHAPE_I32 ArgShape{ArgKind::Int32In},
#define SCHEDULE_SHAPE_O32 ArgShape{ArgKind::Int32Out},
#define SCHEDULE_SHAPE_BSTRI ArgShape{ArgKind::BstrIn},
#define SCHEDULE_SHAPE_RECI ArgShape{ArgKind::BufferIn, sizeof(ScheduleRecord)},
#define SCHEDULE_SHAPE_RECO ArgShape{ArgKind::BufferOut, sizeof(ScheduleRecord)},

struct IScheduleService : IUnknown {
#define SCHEDULE_DECLARE(slot, name, x, y, z) virtual HRESULT name(SCHEDULE_PARAMS(x, y, z)) = 0;
#define SCHEDULE_DECLARE_RESERVED(slot) virtual HRESULT Reserved##slot() = 0;
  SCHEDULE_SERVICE_SLOTS(SCHEDULE_DECLARE, SCHEDULE_DECLARE_RESERVED)
#undef SCHEDULE_DECLARE
#undef SCHEDULE_DECLARE_RESERVED

 protected:
  ~IScheduleService() = default;
};
COM_INTERFACE(IScheduleService, IID_IScheduleService);

namespace schedule_service_detail {
// The table lists slots 3.. in order with no gap, so a slot number is also the vtable place.
#define SCHEDULE_SLOT_NUMBER(slot, ...) slot,
#define SCHEDULE_RESERVED_NUMBER(slot) slot,
inline constexpr UINT kSlots[] = {SCHEDULE_SERVICE_SLOTS(SCHEDULE_SLOT_NUMBER, SCHEDULE_RESERVED_NUMBER)};
#undef SCHEDULE_SLOT_NUMBER
#undef SCHEDULE_RESERVED_NUMBER
constexpr bool slotsInOrder() {
  for (UINT i = 0; i < sizeof kSlots / sizeof kSlots[0]; ++i)
    if (kSlots[i] != i + 3) return false;
  return true;
}
static_assert(slotsInOrder(), "the slot table must list every slot from 3 in order");
}  // namespace schedule_service_detail

// Service objects that serve none of the reserved slots derive from this.
template <class Base>
struct ScheduleServiceReservedSlots : Base {
  using Base::Base;
#define SCHEDULE_NOTHING(...)
#define SCHEDULE_RESERVED_BODY(slot) \
  HRESULT Reserved##slot() override { return E_NOTIMPL; }
  SCHEDULE_SERVICE_SLOTS(SCHEDULE_NOTHING, SCHEDULE_RESERVED_BODY)
#undef SCHEDULE_RESERVED_BODY
};

inline InterfaceTable ScheduleServiceTable(const IID& iid) {
#define SCHEDULE_METHOD_SHAPE(slot, name, x, y, z) \
  MethodShape{slot, #name, std::vector<ArgShape>{SCHEDULE_SHAPE_##x SCHEDULE_SHAPE_##y SCHEDULE_SHAPE_##z}},
  return InterfaceTable{iid, "IScheduleService", {SCHEDULE_SERVICE_SLOTS(SCHEDULE_METHOD_SHAPE, SCHEDULE_NOTHING)}};
#undef SCHEDULE_METHOD_SHAPE
}

// The proxy calls under the id it was made for, so an older service answers it.
template <const IID& Iid>
class ScheduleServiceProxy : public ScheduleServiceReservedSlots<ComProxy<IScheduleService>> {
 public:
  using ScheduleServiceReservedSlots<ComProxy<IScheduleService>>::ScheduleServiceReservedSlots;
  // Made for an older id, it answers that id too: the far side would only send another proxy.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (ppv && riid == Iid) {
      *ppv = static_cast<IScheduleService*>(this);
      this->AddRef();
      return S_OK;
    }
    return ScheduleServiceReservedSlots<ComProxy<IScheduleService>>::NonDelegatingQueryInterface(riid, ppv);
  }
#define SCHEDULE_PROXY_METHOD(slot, name, x, y, z)          \
  HRESULT name(SCHEDULE_PARAMS(x, y, z)) override {         \
    CallArgs a;                                             \
    SCHEDULE_PUSH_##x(0) SCHEDULE_PUSH_##y(1) SCHEDULE_PUSH_##z(2) \
    return this->CallAs(Iid, slot, a);                      \
  }
  SCHEDULE_SERVICE_SLOTS(SCHEDULE_PROXY_METHOD, SCHEDULE_NOTHING)
#undef SCHEDULE_PROXY_METHOD
};

inline HRESULT ScheduleServiceStub(IUnknown* object, UINT slot, CallArgs& a) {
  auto* p = static_cast<IScheduleService*>(object);
  switch (slot) {
#define SCHEDULE_STUB_CASE(slot, name, x, y, z) \
  case slot:                                    \
    return p->name(SCHEDULE_GET1_##x(0) SCHEDULE_GETN_##y(1) SCHEDULE_GETN_##z(2));
    SCHEDULE_SERVICE_SLOTS(SCHEDULE_STUB_CASE, SCHEDULE_NOTHING)
#undef SCHEDULE_STUB_CASE
    default:
      return E_NOTIMPL;
  }
}
#undef SCHEDULE_NOTHING

// Both sides call this once before the service is created or served: the current id and the
// two older ones.
inline void RegisterScheduleServiceMarshaller() {
  static const InterfaceTable tables[] = {ScheduleServiceTable(IID_IScheduleService),
                                          ScheduleServiceTable(IID_IScheduleServiceOlder1),
                                          ScheduleServiceTable(IID_IScheduleServiceOlder2)};
  RegisterInterfaceMarshaller({&tables[0], MakeComProxy<ScheduleServiceProxy<IID_IScheduleService>>, ScheduleServiceStub});
  RegisterInterfaceMarshaller({&tables[1], MakeComProxy<ScheduleServiceProxy<IID_IScheduleServiceOlder1>>, ScheduleServiceStub});
  RegisterInterfaceMarshaller({&tables[2], MakeComProxy<ScheduleServiceProxy<IID_IScheduleServiceOlder2>>, ScheduleServiceStub});
}
