// The remote-control service: the receiver hands it each key, and it raises the key in every
// advised event sink (the player's). Served by a local server program of its own.
#pragma once

#include "platform/com/marshal.h"

// {D56DCE4D-C4AF-438E-A86D-C355F2664B24}
DEFINE_GUID(CLSID_ZelkRemoteService, 0xD56DCE4D, 0xC4AF, 0x438E, 0xA8, 0x6D, 0xC3, 0x55, 0xF2, 0x66, 0x4B, 0x24);
// {CF52E9A5-F2E0-4AB9-AF6D-52AF7AAE1AE4}
DEFINE_GUID(IID_IZelkRemoteService, 0xCF52E9A5, 0xF2E0, 0x4AB9, 0xAF, 0x6D, 0x52, 0xAF, 0x7A, 0xAE, 0x1A, 0xE4);
// The event interface: DISPID 1 with (key code, message number, third value), three VT_I4.
// {6EC509E3-78E2-4FCB-93A4-035A1DA24AC9}
DEFINE_GUID(DIID_ZelkRemoteEvents, 0x6EC509E3, 0x78E2, 0x4FCB, 0x93, 0xA4, 0x03, 0x5A, 0x1D, 0xA2, 0x4A, 0xC9);

// The sink tells the event by this number, so it has to stay equal to the DISPID of the event
// interface described above.
inline constexpr DISPID kRemoteDataDispid = 1;
// Down and up share one DISPID and are told apart by the message number, the second of the three
// event values.
inline constexpr LONG kRemoteKeyDownMessage = 1225;
inline constexpr LONG kRemoteKeyUpMessage = 1226;

// Only positions 9, 17, 18 and 24 are used by anyone; the others keep the table's places.
struct IZelkRemoteService : IUnknown {
  // The placeholders are pure virtual, so an implementation has to define them all. Each takes up
  // one vtable slot; dropping Reserved3 would move SetDefaultPath from 9 to 8 and send calls to
  // the wrong method.
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT SetDefaultPath(BSTR path) = 0;  // 9
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT Reserved11() = 0;
  virtual HRESULT Reserved12() = 0;
  virtual HRESULT Reserved13() = 0;
  virtual HRESULT Reserved14() = 0;
  virtual HRESULT Reserved15() = 0;
  virtual HRESULT Reserved16() = 0;
  virtual HRESULT Initialize() = 0;    // 17
  virtual HRESULT Uninitialize() = 0;  // 18
  virtual HRESULT Reserved19() = 0;
  virtual HRESULT Reserved20() = 0;
  virtual HRESULT Reserved21() = 0;
  virtual HRESULT Reserved22() = 0;
  virtual HRESULT Reserved23() = 0;
  virtual HRESULT SetHIDData(LONG key) = 0;  // 24

 protected:
  ~IZelkRemoteService() = default;
};
COM_INTERFACE(IZelkRemoteService, IID_IZelkRemoteService);

// Describes only the four slots that cross the process boundary. The same numbers appear in the
// proxy's Call lines and in the stub's switch, and the argument kinds must match what the proxy
// packs and the stub unpacks; a change to one needs the same change in the other two.
inline const InterfaceTable kZelkRemoteServiceTable{IID_IZelkRemoteService,
                                                    "IZelkRemoteService",
                                                    {
                                                        {9, "SetDefaultPath", {{ArgKind::BstrIn}}},
                                                        {17, "Initialize", {}},
                                                        {18, "Uninitialize", {}},
                                                        {24, "SetHIDData", {{ArgKind::Int32In}}},
                                                    }};

class ZelkRemoteServiceProxy : public ComProxy<IZelkRemoteService> {
 public:
  using ComProxy::ComProxy;
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetDefaultPath(BSTR path) override {
    CallArgs a;
    // Becomes argument 0, which the stub reads back as Bstr(0).
    a.InBstr(path);
    return Call(9, a);
  }
  HRESULT Reserved10() override { return E_NOTIMPL; }
  HRESULT Reserved11() override { return E_NOTIMPL; }
  HRESULT Reserved12() override { return E_NOTIMPL; }
  HRESULT Reserved13() override { return E_NOTIMPL; }
  HRESULT Reserved14() override { return E_NOTIMPL; }
  HRESULT Reserved15() override { return E_NOTIMPL; }
  HRESULT Reserved16() override { return E_NOTIMPL; }
  HRESULT Initialize() override {
    // Stays empty to match the empty argument list in the table, but Call still takes one.
    CallArgs a;
    return Call(17, a);
  }
  HRESULT Uninitialize() override {
    CallArgs a;
    return Call(18, a);
  }
  HRESULT Reserved19() override { return E_NOTIMPL; }
  HRESULT Reserved20() override { return E_NOTIMPL; }
  HRESULT Reserved21() override { return E_NOTIMPL; }
  HRESULT Reserved22() override { return E_NOTIMPL; }
  HRESULT Reserved23() override { return E_NOTIMPL; }
  HRESULT SetHIDData(LONG key) override {
    CallArgs a;
    // The cast keeps the bit pattern and the stub casts back to LONG, so a key of -1 travels as
    // 0xFFFFFFFF and arrives as -1.
    a.In32(static_cast<DWORD>(key));
    return Call(24, a);
  }
};

// The server side: unpacks the arguments and calls the real object. The downcast is unchecked, so
// the pointer passed in must already be the object's IZelkRemoteService interface.
inline HRESULT ZelkRemoteServiceStub(IUnknown* object, UINT slot, CallArgs& a) {
  auto* p = static_cast<IZelkRemoteService*>(object);
  switch (slot) {
    case 9: return p->SetDefaultPath(a.Bstr(0));
    case 17: return p->Initialize();
    case 18: return p->Uninitialize();
    case 24: return p->SetHIDData(static_cast<LONG>(a.Int32(0)));
    // Reserved slots end here with the same answer the proxy gives for them.
    default: return E_NOTIMPL;
  }
}

// Both sides call this once before the service is created or served.
inline void RegisterZelkRemoteServiceMarshaller() {
  // Ties the table, the proxy factory and the stub together as one entry for the interface.
  RegisterInterfaceMarshaller({&kZelkRemoteServiceTable, MakeComProxy<ZelkRemoteServiceProxy>, ZelkRemoteServiceStub});
}
