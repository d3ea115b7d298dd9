// The outside status server the player tells of its start and end: one call, slot 9, with a
// VARIANT_BOOL (VARIANT_FALSE when the player starts, VARIANT_TRUE when it ends). Served by a
// local server program of its own; the player relies on nothing it answers.
#pragma once

#include "platform/com/marshal.h"
#include "platform/com/oleauto.h"

// {49117530-E431-4BB5-8698-47EAF627AF53}
DEFINE_GUID(CLSID_ZelkStatusServer, 0x49117530, 0xE431, 0x4BB5, 0x86, 0x98, 0x47, 0xEA, 0xF6, 0x27, 0xAF, 0x53);
// {BC699089-B57A-4649-B2C4-107A9BECF672}
DEFINE_GUID(IID_IZelkStatusServer, 0xBC699089, 0xB57A, 0x4649, 0xB2, 0xC4, 0x10, 0x7A, 0x9B, 0xEC, 0xF6, 0x72);

// Slots 3 to 8 keep their places; nobody calls them.
struct IZelkStatusServer : IUnknown {
  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT SetPlayerStatus(VARIANT_BOOL ending) = 0;  // 9

 protected:
  ~IZelkStatusServer() = default;
};
COM_INTERFACE(IZelkStatusServer, IID_IZelkStatusServer);

inline const InterfaceTable kZelkStatusServerTable{
    IID_IZelkStatusServer, "IZelkStatusServer", {{9, "SetPlayerStatus", {{ArgKind::Int32In}}}}};

class ZelkStatusServerProxy : public ComProxy<IZelkStatusServer> {
 public:
  using ComProxy::ComProxy;
  HRESULT Reserved3() override { return E_NOTIMPL; }
  HRESULT Reserved4() override { return E_NOTIMPL; }
  HRESULT Reserved5() override { return E_NOTIMPL; }
  HRESULT Reserved6() override { return E_NOTIMPL; }
  HRESULT Reserved7() override { return E_NOTIMPL; }
  HRESULT Reserved8() override { return E_NOTIMPL; }
  HRESULT SetPlayerStatus(VARIANT_BOOL ending) override {
    CallArgs a;
    a.In32(static_cast<DWORD>(static_cast<LONG>(ending)));
    return Call(9, a);
  }
};

inline HRESULT ZelkStatusServerStub(IUnknown* object, UINT slot, CallArgs& a) {
  auto* p = static_cast<IZelkStatusServer*>(object);
  if (slot == 9) return p->SetPlayerStatus(static_cast<VARIANT_BOOL>(static_cast<LONG>(a.Int32(0))));
  return E_NOTIMPL;
}

// Both sides call this once before the server is created or served.
inline void RegisterZelkStatusServerMarshaller() {
  RegisterInterfaceMarshaller({&kZelkStatusServerTable, MakeComProxy<ZelkStatusServerProxy>, ZelkStatusServerStub});
}
